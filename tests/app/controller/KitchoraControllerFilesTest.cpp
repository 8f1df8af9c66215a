/*
 * Tests of how the controller opens card files, recipe metadata files and database packages,
 * whether they come from File > Open, from other programs, or in batches for large card files.
 * OpenFilesTest launches the fixture's controller, counts collection-content notifications, and
 * offers helpers that write cards, metadata property lists and saved recipes, and read names back
 * from collections. Each test calls openFiles or a related action and advances the fake clock to
 * run what was posted for the next pass of the run loop. It then checks the store, Recent Imports,
 * undo, alerts and errors. ManyCardsTest opens one file of 2500 cards and steps it through its
 * batches and background saves, sometimes while a second SQLite connection locks the file.
 */
#include "CardFileImport.h"
#include "ControllerFixture.h"
#include "EntityDescription.h"
#include "FakeMGImportProgress.h"
#include "FetchRequest.h"
#include "HostileFiles.h"
#include "InputBudget.h"
#include "MGDatabaseGenerator.h"
#include "MGImporter.h"
#include "NotificationCenter.h"
#include "OutsideFile.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "PropertyList.h"
#include "RecipeCollection.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <sqlite3.h>

namespace
{

class OpenFilesTest : public ControllerFixture
{
public:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        launch();
        observer = NotificationCenter::defaultCenter().addObserver(KRCollectionContentChangedNotification,
            nullptr, [this](const Notification&) { ++contentChanges; });
    }
    void TearDown() override
    {
        // The observer is removed before the fixture tears down, because its lambda captures this.
        NotificationCenter::defaultCenter().removeObserver(observer);
        ControllerFixture::TearDown();
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile closes, flushing its bytes, when it goes out of scope as this returns, so the
        // path can be opened at once.
        return path;
    }

    static QByteArray cards(const QStringList& names)
    {
        QByteArray text;
        for (const QString& name : names)
            text += "BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:" + name.toUtf8()
                + "\nING:1:1;cup;;flour;1 cup flour\nDIR:1:Stir.\nEND:VRECIPECARD\n";
        return text;
    }

    QString metadataFile(const QString& name, const QString& uri)
    {
        const QString path = root.filePath(name);
        // The property list holds only coreDataObjectID, which names the recipe by the URI of its
        // object ID.
        EXPECT_TRUE(PropertyList::writePropertyList(
            QVariantMap { { QStringLiteral("coreDataObjectID"), uri } }, path, PropertyList::Format::Xml));
        return path;
    }

    QStringList namesIn(ManagedObject* collection)
    {
        QStringList names;
        for (ManagedObject* recipe :
            collection->mutableSetValueForKey(QStringLiteral("recipes")).allObjects())
            names.append(recipe->valueForKey(QStringLiteral("name")).toString());
        // Sorted so that comparisons ignore the collection's order.
        names.sort();
        return names;
    }

    ManagedObject* savedRecipe(const QString& name)
    {
        ManagedObject* recipe
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
        recipe->setValueForKey(name, QStringLiteral("name"));
        recipe->mutableSetValueForKey(QStringLiteral("collections"))
            .addObject(controller->libraryCollection());
        Error error;
        // Saved so the store already holds the recipe before the opening under test.
        EXPECT_TRUE(context()->save(&error));
        return recipe;
    }

    qint64 recipeCount()
    {
        return context()->countForFetchRequest(
            FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")));
    }

    NotificationCenter::Token observer = 0;
    int contentChanges = 0;
};

TEST_F(OpenFilesTest, SupportedExtensionsInOrder)
{
    // The order is pinned: card files, then metadata, then database packages.
    EXPECT_EQ(KitchoraController::supportedFileExtensions(),
        QStringList(
            { QStringLiteral("vrc"), QStringLiteral("recipemetadata"), QStringLiteral("mgdatabase") }));
}

TEST_F(OpenFilesTest, CardFileInUpperCaseJoinsLibraryAndRecentImports)
{
    // The upper-case extension must still be recognised as a card file.
    controller->openFiles(
        { writeFile(QStringLiteral("Two.VRC"), cards({ QStringLiteral("Soup"), QStringLiteral("Stew") })) });

    EXPECT_EQ(namesIn(controller->importedCollection()),
        QStringList({ QStringLiteral("Soup"), QStringLiteral("Stew") }));
    EXPECT_TRUE(namesIn(controller->libraryCollection()).contains(QStringLiteral("Stew")));
    // One opening gives one notification, however many cards it holds.
    EXPECT_EQ(contentChanges, 1);
    EXPECT_TRUE(presenter.errors.isEmpty());
    EXPECT_TRUE(presenter.alerts.isEmpty());
}

TEST_F(OpenFilesTest, MoreRecipesThanRecentImportsKeepsEmptiesItFirst)
{
    // Recent Imports keeps two: one old card, then three new ones. Old drops out and only two of
    // the three stay, while the library keeps all four.
    defaults.defaults().setInteger(2, KRSavedImportsCount);
    controller->openFiles({ writeFile(QStringLiteral("old.vrc"), cards({ QStringLiteral("Old") })) });
    ASSERT_EQ(namesIn(controller->importedCollection()), QStringList({ QStringLiteral("Old") }));

    controller->openFiles({ writeFile(QStringLiteral("three.vrc"),
        cards({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") })) });

    const QStringList recent = namesIn(controller->importedCollection());
    EXPECT_FALSE(recent.contains(QStringLiteral("Old")));
    EXPECT_EQ(recent.size(), 2); // trimmed to the newest two of the three
    EXPECT_TRUE(namesIn(controller->libraryCollection()).contains(QStringLiteral("Old")));
}

// An opened card file is one step of the library's undo: undoing it takes all its recipes out
// again, redoing brings them back, and the steps before it stay as they were.
TEST_F(OpenFilesTest, OpeningIsOneUndoStepAfterTheEarlierOnes)
{
    ManagedObject* soup = savedRecipe(QStringLiteral("Soup"));
    UndoManager* undo = controller->undoManager();
    ASSERT_NE(undo, nullptr);
    // Starting from an empty undo stack, so that at the end canUndo shows that only the rename and
    // the opening were steps.
    undo->removeAllActions();
    // The step the launch's changes opened ends with the event, as the event loop would end it.
    QCoreApplication::sendPostedEvents();
    // The rename is its own explicit group, the step before the opening.
    undo->beginUndoGrouping();
    soup->setValueForKey(QStringLiteral("Leek Soup"), QStringLiteral("name"));
    undo->endUndoGrouping();
    const qint64 before = recipeCount();

    controller->openFiles(
        { writeFile(QStringLiteral("two.vrc"), cards({ QStringLiteral("Pie"), QStringLiteral("Tart") })) });
    // Runs what the opening posted, then the posted events that close its undo group.
    clock.advance(0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(recipeCount(), before + 2);
    // Undo registration must be back on once the opening is done.
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());

    // The first undo removes both opened recipes but leaves the rename in place.
    undo->undo();
    EXPECT_EQ(recipeCount(), before);
    EXPECT_FALSE(namesIn(controller->libraryCollection()).contains(QStringLiteral("Pie")));
    EXPECT_EQ(soup->valueForKey(QStringLiteral("name")), QStringLiteral("Leek Soup"));

    undo->redo();
    EXPECT_EQ(recipeCount(), before + 2);
    EXPECT_TRUE(namesIn(controller->importedCollection()).contains(QStringLiteral("Tart")));

    // Undoing the opening again and then the rename leaves nothing to undo, and saving leaves the
    // count where it began.
    undo->undo();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(soup->valueForKey(QStringLiteral("name")), QStringLiteral("Soup"));
    EXPECT_FALSE(undo->canUndo());
    Error error;
    EXPECT_TRUE(context()->save(&error));
    EXPECT_EQ(recipeCount(), before);
}

TEST_F(OpenFilesTest, MetadataFileShowsItsRecipeAfterTheCardsOfTheSameOpening)
{
    ManagedObject* soup = savedRecipe(QStringLiteral("Soup"));
    const QString metadata = metadataFile(
        QStringLiteral("Soup.recipemetadata"), soup->objectID().URIRepresentation().toString());

    // The metadata file is listed first, yet its recipe is shown after the card import;
    // window.shown stays empty until the clock advances.
    controller->openFiles(
        { metadata, writeFile(QStringLiteral("pie.vrc"), cards({ QStringLiteral("Pie") })) });
    EXPECT_TRUE(window.shown.isEmpty()); // on the next pass of the run loop
    clock.advance(0);

    EXPECT_EQ(window.shown, QList<ManagedObject*>({ soup }));
    EXPECT_TRUE(namesIn(controller->importedCollection()).contains(QStringLiteral("Pie")));
    EXPECT_TRUE(presenter.alerts.isEmpty());
}

// Each metadata file names nothing this library holds: the alert, and no other change.
TEST_F(OpenFilesTest, MetadataFileWithoutItsRecipeAlertsAndChangesNothing)
{
    ManagedObject* gone = savedRecipe(QStringLiteral("Gone"));
    const QString goneURI = gone->objectID().URIRepresentation().toString();
    context()->deleteObject(gone);
    Error error;
    ASSERT_TRUE(context()->save(&error));
    const QString collectionURI = controller->libraryCollection()->objectID().URIRepresentation().toString();

    // Each case reaches the same alert by a different route: a deleted recipe, an object that is a
    // collection, a URI of another store, a string that is no URI, a truncated property list, a
    // dictionary without the key, and a file that is not there.
    const QList<std::pair<const char*, QString>> cases = {
        { "deleted recipe", metadataFile(QStringLiteral("gone.recipemetadata"), goneURI) },
        { "not a recipe", metadataFile(QStringLiteral("library.recipemetadata"), collectionURI) },
        { "foreign store",
            metadataFile(QStringLiteral("foreign.recipemetadata"),
                QStringLiteral("x-coredata://0000-1111/Recipe/p1")) },
        { "malformed address",
            metadataFile(QStringLiteral("bad.recipemetadata"), QStringLiteral("::: not a uri")) },
        { "broken property list",
            writeFile(QStringLiteral("broken.recipemetadata"), "<?xml version=\"1.0\"?><plist><dict><key>") },
        { "empty dictionary",
            writeFile(QStringLiteral("empty.recipemetadata"),
                PropertyList::dataWithPropertyList(QVariantMap(), PropertyList::Format::Xml)) },
        { "missing file", root.filePath(QStringLiteral("nowhere.recipemetadata")) },
    };
    const qint64 before = recipeCount();
    for (const auto& [label, path] : cases) {
        SCOPED_TRACE(label);
        presenter.alerts.clear();
        controller->openFiles({ path });
        // The alert comes on the next pass, so the clock is advanced before checking.
        clock.advance(0);
        ASSERT_EQ(presenter.alerts.size(), 1);
        EXPECT_EQ(presenter.alerts.first().message,
            QStringLiteral("Unable to find original recipe, it may have been deleted."));
        EXPECT_EQ(presenter.alerts.first().buttons, QStringList({ QStringLiteral("OK") }));
    }
    EXPECT_TRUE(window.shown.isEmpty());
    EXPECT_EQ(recipeCount(), before);
    EXPECT_FALSE(context()->hasChanges());
    // Failed openings still post one content notification each, seven in all.
    EXPECT_EQ(contentChanges, int(cases.size()));
}

TEST_F(OpenFilesTest, UnreadableOrBrokenCardFilesAreReportedAndAddNothing)
{
    ManagedObject* kept = savedRecipe(QStringLiteral("Kept"));
    const qint64 before = recipeCount();
    const QList<std::pair<const char*, QString>> cases = {
        { "missing file", root.filePath(QStringLiteral("nowhere.vrc")) },
        { "a folder", root.path() + QStringLiteral("/folder.vrc") },
        { "card cut short",
            writeFile(QStringLiteral("short.vrc"),
                "BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Half\nING:1:1;cup;;flour;1 cup flour\n") },
        { "no card at all", writeFile(QStringLiteral("text.vrc"), "just some words\n") },
    };
    // The folder is made after the list is built, since the list holds only its path.
    QDir(root.path()).mkdir(QStringLiteral("folder.vrc"));
    for (const auto& [label, path] : cases) {
        SCOPED_TRACE(label);
        presenter.errors.clear();
        controller->openFiles({ path });
        ASSERT_EQ(presenter.errors.size(), 1);
        // Each error names the file that failed.
        EXPECT_TRUE(presenter.errors.first().localizedDescription.contains(QFileInfo(path).fileName()));
    }
    EXPECT_EQ(recipeCount(), before);
    // A failed opening must not touch recipes that were already there.
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(namesIn(controller->importedCollection()), QStringList());
}

TEST_F(OpenFilesTest, HostileCardAndMetadataFilesAreRefusedByNameAndStoreNothing)
{
    const qint64 before = recipeCount();
    // Each door pairs an extension with the byte budget the controller may read from that kind of
    // file.
    const struct {
        const char* extension;
        qint64 budget;
    } doors[] = { { "vrc", InputBudget::kCardFile }, { "recipemetadata", InputBudget::kMetadataFile } };
    for (const auto& door : doors) {
        for (const HostileFile& hostile : hostileFiles()) {
            // A missing metadata file names no recipe: that alert has its own test.
            if (QByteArray(door.extension) == "recipemetadata" && QByteArray(hostile.name) == "missing")
                continue;
            // The multi-argument arg fills %1, %2 and %3 in one pass, so the %1 inside "Pie %1 %n
            // %s" stays literal: for the kind "missing" and vrc the name is "missing Pie %1 %n
            // %s.vrc".
            const QString name = QStringLiteral("%1 %2.%3")
                                     .arg(QLatin1String(hostile.name), QStringLiteral("Pie %1 %n %s"),
                                         QLatin1String(door.extension));
            SCOPED_TRACE(name.toStdString());
            const QString path = makeHostileFile(root.path(), QLatin1String(hostile.name), name, door.budget);
            presenter.errors.clear();
            const qint64 read = OutsideFile::bytesRead();

            controller->openFiles({ path });
            // Advanced so that anything a metadata file posts for the next pass is also seen.
            clock.advance(0);

            ASSERT_EQ(presenter.errors.size(), 1);
            const QString message = presenter.errors.first().localizedDescription;
            EXPECT_TRUE(message.contains(name)) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(hostile.messageHolds))) << message.toStdString();
            // A refusal is one error that names the file, never the not-found alert.
            EXPECT_TRUE(presenter.alerts.isEmpty());
            // At most the door's budget plus one byte is read from each file.
            EXPECT_LE(OutsideFile::bytesRead() - read, door.budget + 1);
            EXPECT_EQ(recipeCount(), before);
            EXPECT_FALSE(context()->hasChanges());
            QFile::remove(path);
            // rmdir removes a folder of that name if the hostile maker made one, and does nothing
            // otherwise.
            QDir(root.path()).rmdir(name);
        }
    }
    // None of the refused files reached Recent Imports.
    EXPECT_EQ(namesIn(controller->importedCollection()), QStringList());
}

TEST_F(OpenFilesTest, ACardsNameLikeAFormatStringIsKeptExactlyThroughOpenAndStore)
{
    const QString name = QStringLiteral("Pie %1 and %2 %n %s");
    // Both the file name and the card's name carry format placeholders that must come through
    // unchanged.
    controller->openFiles({ writeFile(QStringLiteral("%1 %n.vrc"), cards({ name })) });
    EXPECT_TRUE(presenter.errors.isEmpty());
    EXPECT_EQ(namesIn(controller->importedCollection()), QStringList({ name }));
    // No unsaved changes remain, because the opening saved.
    EXPECT_FALSE(context()->hasChanges());

    // Launching again reads the store afresh, so the name is checked as stored, not as held in
    // memory.
    launch(); // the store read again
    EXPECT_TRUE(namesIn(controller->libraryCollection()).contains(name));
}

// Files another program handed over: every failure is told in one message that does not wait,
// no alert or error sheet holds the sender, and what could be read is opened with its name intact.
TEST_F(OpenFilesTest, HandedFilesTellTheirFailuresWithoutAnAlert)
{
    const QString name = QStringLiteral("Pie %1 and %2 %n %s");
    QDir(root.path()).mkdir(QStringLiteral("folder.vrc"));
    const QString good = writeFile(name + QStringLiteral(".vrc"), cards({ name }));
    const QStringList failing = {
        root.path() + QStringLiteral("/folder.vrc"),
        root.filePath(QStringLiteral("Missing %1 %2 %n %s.vrc")),
        root.filePath(QStringLiteral("nowhere.recipemetadata")),
        root.filePath(QStringLiteral("Old.mgdatabase")),
    };

    // The readable file comes last, after all the failures.
    controller->openHandedFiles(QStringList(failing) << good);
    clock.advance(0);

    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_TRUE(presenter.errors.isEmpty());
    // All four failures go into one message rather than alerts or error sheets.
    ASSERT_EQ(presenter.messages.size(), 1);
    const QString message = presenter.messages.first();
    // The two card-file failures are named; the metadata and database failures show up through
    // their reasons.
    for (const QString& fileName :
        { QStringLiteral("folder.vrc"), QStringLiteral("Missing %1 %2 %n %s.vrc") })
        EXPECT_TRUE(message.contains(fileName)) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("Unable to find original recipe"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("not available"))) << qPrintable(message);
    EXPECT_EQ(namesIn(controller->importedCollection()), QStringList { name });

    // Many missing files make one message, not a window each.
    presenter.messages.clear();
    QStringList missing;
    for (int i = 0; i < 20; ++i)
        missing.append(root.filePath(QStringLiteral("gone %1.vrc").arg(i)));
    controller->openHandedFiles(missing);
    ASSERT_EQ(presenter.messages.size(), 1);
    // For 20 missing files, "15 more" pins how many of the 20 go unnamed in the message.
    EXPECT_TRUE(presenter.messages.first().contains(QStringLiteral("15 more")))
        << qPrintable(presenter.messages.first());
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_TRUE(presenter.errors.isEmpty());

    // File > Open and the command line still alert as before.
    controller->openFiles({ root.filePath(QStringLiteral("nowhere.vrc")) });
    EXPECT_EQ(presenter.errors.size(), 1);
}

TEST_F(OpenFilesTest, DatabasePackageWithoutImporterTellsTheUser)
{
    // The upper-case package name is recognised; notes.txt raises no second alert.
    controller->openFiles(
        { root.filePath(QStringLiteral("Old.MGDATABASE")), root.filePath(QStringLiteral("notes.txt")) });

    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(presenter.alerts.first().message.contains(QStringLiteral("not available")));
    // The opening still posts exactly one notification.
    EXPECT_EQ(contentChanges, 1);
}

// An available importer that only records the paths it is handed.
class RecordingDatabaseImport : public DatabaseImportService
{
public:
    bool isAvailable() const override { return true; }
    void importMGDatabaseAtPath(const QString& path) override { paths.append(path); }
    QStringList paths;
};

TEST_F(OpenFilesTest, DatabasePackageGoesToTheImporter)
{
    RecordingDatabaseImport importer;
    // The controller is replaced without launching; the package reaches the importer by its path
    // alone, and no alert follows.
    controller.reset();
    KitchoraController::Neighbours neighbours;
    neighbours.databaseImport = &importer;
    controller
        = std::make_unique<KitchoraController>(presenter, neighbours, KitchoraController::Environment());
    const QString package = root.filePath(QStringLiteral("Recipes.mgdatabase"));

    controller->openFiles({ package });

    EXPECT_EQ(importer.paths, QStringList({ package }));
    EXPECT_TRUE(presenter.alerts.isEmpty());
}

// File > Import MacGourmet Database…: the panel takes the package whole or the database file in it,
// and the import runs from either; what cannot be imported is shown with the reason.
TEST_F(OpenFilesTest, DatabaseImportFromThePanelTakesThePackageOrTheFileInside)
{
    FakeMGImportProgress progress;
    // The importer works on the controller's store, made before it is handed to the controller.
    makeController();
    // The importer keeps a reference to the controller, so the controller is made first, then told
    // of the importer through databaseImport and setNeighbours, and only then launched.
    MGImporter importer(progress, *controller);
    databaseImport = &importer;
    controller->setNeighbours(neighbours());
    launchMade();
    const QString package = root.filePath(QStringLiteral("Kitchen.mgdatabase"));
    MGDatabaseGenerator::Recipe soup;
    soup.recipeID = 1;
    soup.columns = { { QStringLiteral("name"), QStringLiteral("Imported Soup") } };
    QString written;
    // Writes a package holding one recipe; on failure, written carries the reason into the test's
    // failure message.
    ASSERT_TRUE(MGDatabaseGenerator::writePackage(package, { soup }, &written)) << written.toStdString();
    const QString notes = writeFile(QStringLiteral("notes.txt"), "not a database");

    struct Case {
        const char* label;
        QString chosen;
        bool imports;
        const char* reason;
    };
    // The two good choices import one recipe each; the text file and the folder each fail with
    // their reason quoted.
    const QList<Case> cases = {
        { "the package", package, true, "" },
        { "the database file inside it", MGDatabaseGenerator::databasePath(package), true, "" },
        { "a text file", notes, false, "is not a MacGourmet database" },
        { "a folder without the database", root.filePath(QStringLiteral("data")), false,
            "holds no MacGourmet database" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        presenter.errors.clear();
        presenter.openPanels.clear();
        const qint64 before = recipeCount();
        presenter.openAnswers.enqueue({ c.chosen });

        controller->importMacGourmetAction();
        // The import has ended by the next pass of the run loop, so isImporting is false and, for
        // good choices, the store is saved.
        clock.advance(0);

        ASSERT_EQ(presenter.openPanels.size(), 1);
        const Presenter::OpenPanel& panel = presenter.openPanels.first();
        EXPECT_EQ(panel.title, QStringLiteral("Find MacGourmet Database"));
        EXPECT_TRUE(panel.fileTypes.contains(QStringLiteral("mgdatabase")));
        EXPECT_TRUE(panel.fileTypes.contains(QStringLiteral("mgdb")));
        // Only mgdatabase is treated as a package that the user picks whole.
        EXPECT_EQ(panel.packageTypes, QStringList { QStringLiteral("mgdatabase") });
        EXPECT_FALSE(importer.isImporting());
        if (c.imports) {
            EXPECT_TRUE(presenter.errors.isEmpty());
            EXPECT_EQ(recipeCount(), before + 1);
            EXPECT_FALSE(context()->hasChanges());
        } else {
            ASSERT_EQ(presenter.errors.size(), 1);
            EXPECT_TRUE(presenter.errors.first().localizedDescription.contains(QString::fromUtf8(c.reason)))
                << presenter.errors.first().localizedDescription.toStdString();
            EXPECT_EQ(recipeCount(), before);
        }
    }
    // The controller holds the importer, a local of this test, so the controller is destroyed
    // before the importer goes out of scope.
    controller.reset();
}

class ManyCardsTest : public OpenFilesTest
{
public:
    void SetUp() override
    {
        // Set before the base SetUp, which launches the controller, so the fake progress is in
        // place for it.
        importProgress = &progress;
        OpenFilesTest::SetUp();
        QByteArray text;
        for (int i = 1; i <= kCards; ++i)
            text += cards({ QStringLiteral("Dish %1").arg(i, 4, 10, QChar(u'0')) });
        path = writeFile(QStringLiteral("many.vrc"), text);
        before = recipeCount();
    }

    // Runs the opening to its end: the write of each batch's save is waited for, and what its end
    // posts then runs.
    void runOpening()
    {
        clock.advance(0);
        // Each pass waits for the running background save, then advances the clock so the next
        // batch runs; the loop stops once no import is running.
        while (controller->runningCardFileImport()) {
            context()->finishBackgroundSave();
            clock.advance(0);
        }
    }

    static constexpr int kCards = 2500;
    FakeMGImportProgress progress;
    QString path;
    qint64 before = 0;
};

// A card file of thousands of recipes is read a batch per pass of the run loop under the sheet, and
// the recipes end up saved, in the library and selected in the list.
TEST_F(ManyCardsTest, OpenInBatchesUnderTheSheetThenSavedAndSelected)
{
    controller->openFiles({ path });

    // The first batch at once; the rest waits for the run loop, with the sheet up.
    EXPECT_EQ(recipeCount(), before + qint64(CardFileImport::kBatchSize));
    ASSERT_NE(controller->runningCardFileImport(), nullptr);
    EXPECT_TRUE(progress.sheetUp);
    EXPECT_FALSE(progress.menusEnabled);
    // One progress value so far, above zero and below the maximum.
    ASSERT_EQ(progress.values.size(), 1);
    EXPECT_GT(progress.values.first(), 0);
    EXPECT_LT(progress.values.first(), progress.maximum);
    // Selection waits for the opening's end.
    EXPECT_TRUE(window.selectedAfterOpening.isEmpty());

    runOpening();

    EXPECT_EQ(controller->runningCardFileImport(), nullptr);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_FALSE(progress.sheetUp);
    EXPECT_TRUE(progress.menusEnabled);
    // At least one progress value per batch less one, and never going backwards.
    EXPECT_GE(progress.values.size(), kCards / int(CardFileImport::kBatchSize) - 1);
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(recipeCount(), before + kCards);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(namesIn(controller->libraryCollection()).size(), before + kCards);
    EXPECT_TRUE(presenter.errors.isEmpty());
    EXPECT_TRUE(presenter.alerts.isEmpty());
    ASSERT_EQ(window.selectedAfterOpening.size(), 1);
    const QList<ManagedObject*>& selected = window.selectedAfterOpening.first();
    ASSERT_EQ(selected.size(), kCards);
    // The selection is in card order.
    EXPECT_EQ(selected.first()->valueForKey(QStringLiteral("name")), QStringLiteral("Dish 0001"));
    EXPECT_EQ(selected.last()->valueForKey(QStringLiteral("name")), QStringLiteral("Dish 2500"));
}

// Each batch is saved and let go of while the rest is read, so a big file takes the memory
// of one batch; the whole opening still undoes in one step.
TEST_F(ManyCardsTest, SavedBatchesBecomeFaultsAndTheOpeningUndoesInOneStep)
{
    // Recent Imports keeps them all, so that trimming it (which reads every date) wakes none.
    defaults.defaults().setInteger(kCards + 1, KRSavedImportsCount);
    // An empty undo stack, with the posted events that close the launch's group already run,
    // leaves the opening as the only step.
    controller->undoManager()->removeAllActions();
    QCoreApplication::sendPostedEvents();
    controller->openFiles({ path });
    runOpening();
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(window.selectedAfterOpening.size(), 1);
    const QList<ManagedObject*> opened = window.selectedAfterOpening.first();
    ASSERT_EQ(opened.size(), kCards);
    // Every card, the last batch's too (written on the worker as the opening ends), is let go of
    // once saved; the page wakes what it shows.
    const auto faults
        = std::count_if(opened.begin(), opened.end(), [](ManagedObject* r) { return r->isFault(); });
    // Every opened recipe reports isFault once it is saved.
    EXPECT_EQ(faults, kCards);
    qsizetype loadedLines = 0;
    for (ManagedObject* object : context()->registeredObjects()) {
        if (object->entity()->name() == QStringLiteral("RecipeIngredient") && !object->isFault())
            ++loadedLines;
    }
    // At most one ingredient line may be loaded in the context.
    EXPECT_LE(loadedLines, 1);
    EXPECT_EQ(recipeCount(), before + kCards);

    controller->undoManager()->undo();
    EXPECT_EQ(recipeCount(), before);
    // One undo takes out all 2500 recipes and leaves nothing more to undo; saving then writes the
    // removal.
    EXPECT_FALSE(controller->undoManager()->canUndo());
    Error error;
    EXPECT_TRUE(context()->save(&error));
    EXPECT_EQ(recipeCount(), before);
}

// A full batch is saved on the store's worker connection: the run loop goes on while SQLite writes,
// and the next batch is read and its save recorded meanwhile, to be written after it; the reading
// waits for the first write only once the batch after those two is read.
TEST_F(ManyCardsTest, ABatchIsWrittenOnAWorkerWhileTheNextIsRead)
{
    // Another program holds the file's write lock, so the write waits until it lets go.
    PersistentStoreCoordinator* coordinator = context()->persistentStoreCoordinator();
    const QString file = coordinator->URLForPersistentStore(coordinator->persistentStores().first());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE on a second connection takes SQLite's write lock on the store file, so the
    // controller's writes must wait.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    controller->openFiles({ path });
    clock.advance(0);
    // The background saves have reached kBackgroundSaves, with three save batches counted.
    EXPECT_EQ(context()->backgroundSaveCount(), ManagedObjectContext::kBackgroundSaves);
    EXPECT_NE(controller->runningCardFileImport(), nullptr);
    EXPECT_EQ(recipeCount(), before + 3 * CardFileImport::kSaveBatchSize);
    // A further pass changes nothing, because the reading waits while the writes are blocked.
    clock.advance(0);
    EXPECT_EQ(context()->backgroundSaveCount(), ManagedObjectContext::kBackgroundSaves);
    EXPECT_EQ(recipeCount(), before + 3 * CardFileImport::kSaveBatchSize);

    // Committing releases the lock, and the opening then runs to its end.
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    runOpening();
    EXPECT_EQ(recipeCount(), before + kCards);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(presenter.errors.isEmpty());
}

TEST_F(ManyCardsTest, CancelKeepsAndSavesWhatWasReadAndSaysSo)
{
    // The fake progress cancels at its third call, by which point three batches have been read.
    progress.cancelAtCall = 3;
    controller->openFiles({ path });
    clock.advance(0);

    const int read = 3 * int(CardFileImport::kBatchSize);
    EXPECT_EQ(controller->runningCardFileImport(), nullptr);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_TRUE(progress.menusEnabled);
    EXPECT_EQ(recipeCount(), before + read);
    EXPECT_FALSE(context()->hasChanges());
    // One alert carrying the count of recipes kept.
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().message,
        QStringLiteral("Opening was stopped. The %1 recipes read until then were kept and saved.").arg(read));
    ASSERT_EQ(window.selectedAfterOpening.size(), 1);
    EXPECT_EQ(window.selectedAfterOpening.first().size(), read);
}

// Stopped while two batches are being written, the opening lets go of them once written, as when
// the reading waits for the writes, and the writes' late ends change nothing.
TEST_F(ManyCardsTest, CancelWhileABatchIsWrittenLetsGoOfItOnceWritten)
{
    // Recent Imports keeps them all, so that trimming it (which reads every date) wakes none.
    defaults.defaults().setInteger(kCards + 1, KRSavedImportsCount);
    // Another program holds the file's write lock until the next batch is read, so the first
    // batch's write has not ended when the opening is stopped.
    PersistentStoreCoordinator* coordinator = context()->persistentStoreCoordinator();
    const QString file = coordinator->URLForPersistentStore(coordinator->persistentStores().first());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    controller->openFiles({ path });
    // After one pass, the first write is blocked on the lock.
    clock.advance(0);
    ASSERT_TRUE(context()->isSavingInBackground());
    // The lock is released before the cancel, so the blocked write can finish.
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_NE(controller->runningCardFileImport(), nullptr);
    // Cancel ends the opening at once, even though writes are still pending.
    controller->runningCardFileImport()->cancel();
    EXPECT_EQ(controller->runningCardFileImport(), nullptr);
    // The write's end, told late, changes nothing.
    clock.advance(0);
    QCoreApplication::sendPostedEvents();

    // Three save batches were read: two being written and one recorded.
    const int read = int(3 * CardFileImport::kSaveBatchSize);
    EXPECT_EQ(recipeCount(), before + read);
    EXPECT_FALSE(context()->isSavingInBackground());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(presenter.errors.isEmpty());
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().message,
        QStringLiteral("Opening was stopped. The %1 recipes read until then were kept and saved.").arg(read));
    ASSERT_EQ(window.selectedAfterOpening.size(), 1);
    const QList<ManagedObject*>& opened = window.selectedAfterOpening.first();
    ASSERT_EQ(opened.size(), read);
    // The first two save batches report isFault once they are written, after the cancel.
    const auto faults = std::count_if(opened.begin(), opened.begin() + 2 * CardFileImport::kSaveBatchSize,
        [](ManagedObject* r) { return r->isFault(); });
    EXPECT_EQ(faults, 2 * CardFileImport::kSaveBatchSize);
    EXPECT_EQ(namesIn(controller->libraryCollection()).size(), before + read);
}

// Of thousands of opened recipes Recent Imports holds the newest it keeps, as their saved dates
// order them (equal dates in card order), written with the last batch; undoing the opening takes
// them out and gives Recent Imports back what it held.
TEST_F(ManyCardsTest, RecentImportsHoldsTheNewestAsTheirSavedDatesOrderThemUntilUndone)
{
    constexpr int kept = 30;
    defaults.defaults().setInteger(kept, KRSavedImportsCount);
    // One old card first, so Recent Imports holds Old before the big opening.
    controller->openFiles({ writeFile(QStringLiteral("old.vrc"), cards({ QStringLiteral("Old") })) });
    clock.advance(0);
    ASSERT_EQ(namesIn(controller->importedCollection()), QStringList { QStringLiteral("Old") });
    controller->undoManager()->removeAllActions();
    QCoreApplication::sendPostedEvents();

    controller->openFiles({ path });
    runOpening();
    QCoreApplication::sendPostedEvents();

    EXPECT_FALSE(context()->hasChanges());
    // Two selections, one for each opening.
    ASSERT_EQ(window.selectedAfterOpening.size(), 2);
    const QList<ManagedObject*> opened = window.selectedAfterOpening.last();
    ASSERT_EQ(opened.size(), kCards);
    // The dates as the store has them.
    const QList<ManagedObject*> newest = RecipeCollection::newestRecipes(context(), opened, kept);
    ASSERT_EQ(newest.size(), kept);
    const QList<ManagedObject*> recent
        = controller->importedCollection()->mutableSetValueForKey(QStringLiteral("recipes")).allObjects();
    // Compared as sets, since the relationship's order is not fixed.
    EXPECT_EQ(QSet<ManagedObject*>(recent.cbegin(), recent.cend()),
        QSet<ManagedObject*>(newest.cbegin(), newest.cend()));

    controller->undoManager()->undo();
    EXPECT_EQ(recipeCount(), before + 1);
    // Undo takes out the 2500 and gives Recent Imports back Old alone.
    EXPECT_EQ(namesIn(controller->importedCollection()), QStringList { QStringLiteral("Old") });
    EXPECT_FALSE(controller->undoManager()->canUndo());
}

} // namespace

namespace
{

using AddIngredientTest = OpenFilesTest;

TEST_F(AddIngredientTest, AddFindsOrMakesTheNamedIngredientAndCancelChangesNothing)
{
    // Counts ingredients whose name is exactly the one given, quoted inside the predicate.
    const auto ingredientsNamed = [this](const QString& name) {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Ingredient"));
        request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("name == \"%1\"").arg(name)));
        return context()->countForFetchRequest(request);
    };
    // Two answers are queued, so the third call finds the queue empty.
    presenter.ingredientAnswers.enqueue(QStringLiteral("quokkaberry jam"));
    presenter.ingredientAnswers.enqueue(QStringLiteral("quokkaberry jam"));
    controller->addIngredient();
    EXPECT_EQ(ingredientsNamed(QStringLiteral("quokkaberry jam")), 1);
    controller->addIngredient(); // the same name again: still one
    EXPECT_EQ(ingredientsNamed(QStringLiteral("quokkaberry jam")), 1);
    ASSERT_TRUE(presenter.lastCompletion);
    // The completion handed to the sheet finishes a prefix with the stored name.
    EXPECT_EQ(presenter.lastCompletion(QStringLiteral("quokkaberry j")), QStringLiteral("quokkaberry jam"));

    const qint64 before = context()->countForFetchRequest(
        FetchRequest::fetchRequestWithEntityName(QStringLiteral("Ingredient")));
    // With no answer left the sheet is cancelled and nothing is added.
    controller->addIngredient();
    EXPECT_EQ(context()->countForFetchRequest(
                  FetchRequest::fetchRequestWithEntityName(QStringLiteral("Ingredient"))),
        before);
    // Three sheets were shown, the cancelled one included.
    EXPECT_EQ(presenter.ingredientSheets, 3);
}

} // namespace
