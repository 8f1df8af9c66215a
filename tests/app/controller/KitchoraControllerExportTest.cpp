/*
 * Tests of the controller's export, web sharing, picture and open actions. ExportTest rebuilds the
 * fixture's controller with only a fake recipe controller and a recording web service, runs the
 * launch calls in the application's order, and adds two recipes, Soup and Stew, to the library.
 * Each test sets the fake current recipe or the window's selection and drives a controller action
 * through the fake presenter's queued answers. It then compares the bytes written or recorded with
 * what the writers produce directly from the same recipes.
 */
#include "ControllerFixture.h"
#include "EntityDescription.h"
#include "HostileFiles.h"
#include "InputBudget.h"
#include "Log.h"
#include "OutsideFile.h"
#include "PersistentStoreCoordinator.h"
#include "RTFWriter.h"
#include "RecipeCollection.h"
#include "RecipeMO.h"
#include "UserDefaults.h"
#include "VRCManagedObjectWriter.h"

#include <QFile>
#include <QImage>

namespace
{

// Records uploads instead of sending them; its plist carries only the recipe's name, which is
// enough for a test to tell which recipe went up.
class RecordingWebRecipeService : public WebRecipeService
{
public:
    QVariantMap plistFromRecipeMO(const ManagedObject* recipe) override
    {
        return { { QStringLiteral("name"), recipe->valueForKey(QStringLiteral("name")) } };
    }
    void uploadRecipePlist(const QVariantMap& plist, bool searchFlag) override
    {
        recipes.append({ plist, searchFlag });
    }
    void uploadImageData(const QByteArray& data, int imageType, const QVariant& recipeID) override
    {
        images.append({ data, imageType, recipeID });
    }
    // One recorded uploadImageData call, kept whole so that a test can check the data, type and
    // recipe ID separately.
    struct Image {
        QByteArray data;
        int type;
        QVariant recipeID;
    };
    QList<std::pair<QVariantMap, bool>> recipes;
    QList<Image> images;
};

class ExportTest : public ControllerFixture
{
public:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The fixture's own controller is dropped first so only one exists; the new one gets just
        // the two neighbours set here, and the Neighbours fields left unset keep their default
        // values.
        controller.reset();
        KitchoraController::Neighbours neighbours;
        neighbours.recipeController = &recipe;
        neighbours.webRecipeService = &web;
        controller
            = std::make_unique<KitchoraController>(presenter, neighbours, KitchoraController::Environment());
        controller->setMainWindowAccess(&window, [this](ManagedObject* r) { usernameSheets.append(r); });
        // Launch runs in the application's order before any recipe is made.
        controller->awakeFromNib();
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        // Runs anything the launch queued with no delay, so each test starts from a settled
        // controller.
        clock.advance(0);
        soup = makeRecipe(QStringLiteral("Soup"));
        stew = makeRecipe(QStringLiteral("Stew"));
    }

    ManagedObject* makeRecipe(const QString& name)
    {
        ManagedObject* r
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
        r->setValueForKey(name, QStringLiteral("name"));
        r->mutableSetValueForKey(QStringLiteral("collections")).addObject(controller->libraryCollection());
        return r;
    }

    static QByteArray utf16WithBom(const QString& text)
    {
        // Two marker bytes followed by the string's UTF-16 code units as they lie in memory, two
        // bytes each: "Soup" gives 2 + 8 = 10 bytes.
        return QByteArray("\xFF\xFE", 2)
            + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a missing export compares equal only to
        // empty data.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    RecordingWebRecipeService web;
    QList<ManagedObject*> usernameSheets;
    ManagedObject* soup = nullptr;
    ManagedObject* stew = nullptr;
};

TEST_F(ExportTest, SelectExportTypeBySender)
{
    using Kind = Presenter::ExportTypeSender::Kind;
    // One sender per case: its kind, the tag it carries, the stored format before and after, and
    // the extension the panel should be made to require.
    struct Case {
        const char* label;
        Kind kind;
        int tag;
        qint64 storedBefore;
        qint64 storedAfter;
        QString required; // empty: none set
    };
    // In these cases the stored numbers pair with extensions as 1 vrc, 2 pdf, 3 rtf and 4 txt. A
    // pop-up or menu item stores its tag, while the save panel and other senders keep what is
    // stored yet still report its extension. Tag 9 is stored but names no extension, so required
    // stays empty.
    const QList<Case> cases = {
        { "pop-up", Kind::PopUp, 3, 1, 3, QStringLiteral("rtf") },
        { "menu item", Kind::MenuItem, 2, 1, 2, QStringLiteral("pdf") },
        { "save panel reads the default", Kind::SavePanel, 3, 4, 4, QStringLiteral("txt") },
        { "other sender keeps the format", Kind::Other, 3, 1, 1, QStringLiteral("vrc") },
        { "tag outside the formats", Kind::PopUp, 9, 1, 9, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        defaults.defaults().setInteger(c.storedBefore, exportFormat);
        QString required;
        // The callback captures required by reference and holds the last extension the controller
        // asked the panel to require.
        Presenter::ExportTypeSender sender { c.kind, c.tag, [&](const QString& e) { required = e; } };
        controller->selectExportType(&sender);
        EXPECT_EQ(defaults.defaults().integerForKey(exportFormat), c.storedAfter);
        EXPECT_EQ(required, c.required);
    }

    defaults.defaults().setInteger(3, exportFormat);
    Log::Capture log;
    // A null sender must change nothing and only write the log line.
    controller->selectExportType(nullptr);
    EXPECT_EQ(defaults.defaults().integerForKey(exportFormat), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("selectExportType: nil sender not accepted.")));
}

TEST_F(ExportTest, CardTextIsUtf16WithByteOrderMarkAndPlainTextIsUtf8)
{
    recipe.current = soup;
    // The expected card comes from the writer itself, so the export is held to the writer's output
    // plus the encoding and nothing more.
    const QString card = VRCManagedObjectWriter().stringFromRecipeManagedObject(soup);
    EXPECT_EQ(controller->exportData(KitchoraController::VRCExportFormat), utf16WithBom(card));
    const QString page = dynamic_cast<RecipeMO*>(soup)->attributedString().string();
    ASSERT_TRUE(page.contains(QStringLiteral("Soup")));
    // The page has its rule (and buttons) as object replacement characters.
    ASSERT_TRUE(page.contains(QChar(QChar::ObjectReplacementCharacter)));
    // The checks below require the page text with its object replacement characters dropped,
    // encoded as UTF-8 with no NUL byte.
    const QByteArray plain = controller->exportData(KitchoraController::TXTExportFormat);
    EXPECT_FALSE(plain.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(plain.contains("\xEF\xBF\xBC"));
    EXPECT_FALSE(plain.contains('\0'));
    EXPECT_EQ(plain, QString(page).remove(QChar(QChar::ObjectReplacementCharacter)).toUtf8());
    // An unknown format number gives empty data, not some default format.
    EXPECT_TRUE(controller->exportData(9).isEmpty());
}

TEST_F(ExportTest, TheExportedCardIsTheStoredRecipeNeverAStaleOneNorAnEditInProgress)
{
    auto* shown = dynamic_cast<RecipeMO*>(soup);
    ManagedObject* direction = shown->sortedItemsForKey(QStringLiteral("directions")).first();
    // The first text is read back through attributedString, so the card has been built with it
    // before the second change.
    direction->setValueForKey(QStringLiteral("Boil the bones."), QStringLiteral("text"));
    ASSERT_TRUE(shown->attributedString().string().contains(QStringLiteral("Boil the bones.")));
    // Set under the card, as an undo or a script does.
    direction->setValueForKey(QStringLiteral("Simmer for an hour."), QStringLiteral("text"));
    recipe.current = soup;
    for (const int format : { KitchoraController::TXTExportFormat, KitchoraController::RTFExportFormat }) {
        SCOPED_TRACE(format);
        recipe.editing = true;
        // The export must read the stored text, so only the second sentence may appear; editing is
        // set true on each pass and must be false afterwards, which shows the edit was committed
        // first.
        const QByteArray data = controller->exportData(format);
        EXPECT_FALSE(recipe.editing);
        // RTF bytes are read as Latin-1 so the plain sentence can be searched for inside them.
        const QString text = format == KitchoraController::TXTExportFormat ? QString::fromUtf8(data)
                                                                           : QString::fromLatin1(data);
        EXPECT_TRUE(text.contains(QStringLiteral("Simmer for an hour."))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Boil the bones.")));
    }
}

TEST_F(ExportTest, SelectedRecipesWithoutCurrentOneAreJoinedByOneNewline)
{
    // No current recipe is set, so the export falls back to the window's selection, in its order:
    // soup then stew.
    window.selected = { soup, stew };
    VRCManagedObjectWriter writer;
    EXPECT_EQ(controller->exportData(KitchoraController::VRCExportFormat),
        utf16WithBom(
            writer.stringFromRecipeManagedObject(soup) + u'\n' + writer.stringFromRecipeManagedObject(stew)));

    // The expected RTF is built the same way: the two pages joined by one newline and written by
    // RTFWriter.
    MutableAttributedString joined(dynamic_cast<RecipeMO*>(soup)->attributedString());
    joined.appendAttributedString(AttributedString(QStringLiteral("\n")));
    joined.appendAttributedString(dynamic_cast<RecipeMO*>(stew)->attributedString());
    const QByteArray rtf = controller->exportData(KitchoraController::RTFExportFormat);
    EXPECT_EQ(rtf, RTFWriter::RTFFromAttributedString(joined));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
}

TEST_F(ExportTest, ExportWritesTheChosenFormatAsAPlainDocument)
{
    recipe.current = soup;
    const QString path = root.filePath(QStringLiteral("Soup.vrc"));
    presenter.exportAnswer = path;
    // popUpTag is the format the fake panel answers with.
    presenter.popUpTag = KitchoraController::VRCExportFormat;

    controller->exportAction();

    // Exactly one panel, titled Export, suggesting the recipe's name without an extension.
    ASSERT_EQ(presenter.exportPanels.size(), 1);
    EXPECT_EQ(presenter.exportPanels.first().suggestedName, QStringLiteral("Soup"));
    EXPECT_EQ(presenter.exportPanels.first().title, QStringLiteral("Export"));
    EXPECT_EQ(readFile(path), controller->exportData(KitchoraController::VRCExportFormat));
    // The mask keeps Qt's owner, group and other bits and drops its user bits, which follow the
    // running user; the file must be read-write for its owner and read-only for everyone else.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, // owner, group, others
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_TRUE(presenter.errors.isEmpty());
}

TEST_F(ExportTest, BeforeAnyFormatWasChosenTheShownFirstOneIsExported)
{
    recipe.current = soup;
    const QString path = root.filePath(QStringLiteral("Soup.vrc"));
    // No popUpTag is set here, so the format is the one the panel showed first.
    presenter.exportAnswer = path;

    controller->exportAction();

    EXPECT_EQ(presenter.exportPanels.first().selectedFormat, int(KitchoraController::VRCExportFormat));
    // The panel was told to require only vrc, the extension of that first format.
    EXPECT_EQ(presenter.requiredFileTypes, QStringList({ QStringLiteral("vrc") }));
    EXPECT_EQ(readFile(path), controller->exportData(KitchoraController::VRCExportFormat));
}

TEST_F(ExportTest, NothingSelectedSuggestsExportedRecipesAndCancelWritesNothing)
{
    // An empty answer is a cancelled panel.
    presenter.exportAnswer.clear();
    controller->exportAction();
    ASSERT_EQ(presenter.exportPanels.size(), 1);
    // With neither a current recipe nor a selection, the suggested name is generic and no file is
    // written.
    EXPECT_EQ(presenter.exportPanels.first().suggestedName, QStringLiteral("Exported Recipes"));
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportTest, PdfIsAPdfDocument)
{
    recipe.current = soup;
    const QString path = root.filePath(QStringLiteral("Soup.pdf"));
    presenter.exportAnswer = path;
    presenter.popUpTag = KitchoraController::PDFExportFormat;

    controller->exportAction();

    const QByteArray pdf = readFile(path);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Either spacing of the page type entry is accepted, since PDF writers differ in it.
    EXPECT_TRUE(pdf.contains("/Type /Page") || pdf.contains("/Type/Page"));
    EXPECT_EQ(presenter.requiredFileTypes.last(), QStringLiteral("pdf"));
}

TEST_F(ExportTest, FailedExportIsShownAndLeavesWhatWasThere)
{
    recipe.current = soup;
    // A folder named Soup.txt stands where the file would go, so writing there fails.
    QDir(root.path()).mkdir(QStringLiteral("Soup.txt"));
    const QList<std::pair<const char*, QString>> paths = {
        { "folder that does not exist", root.filePath(QStringLiteral("missing/Soup.txt")) },
        { "a folder of that name", root.filePath(QStringLiteral("Soup.txt")) },
    };
    // Two bad paths times two formats make four exports, and each one must give exactly one error
    // and log "unable to export".
    for (const auto& [label, path] : paths) {
        for (int format :
            { int(KitchoraController::TXTExportFormat), int(KitchoraController::PDFExportFormat) }) {
            SCOPED_TRACE(std::string(label) + " " + std::to_string(format));
            presenter.errors.clear();
            presenter.exportAnswer = path;
            presenter.popUpTag = format;
            Log::Capture log;
            controller->exportAction();
            EXPECT_EQ(presenter.errors.size(), 1);
            EXPECT_TRUE(log.contains(QStringLiteral("unable to export")));
        }
    }
    // The failed exports neither replaced the folder nor created the missing parent folder.
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("Soup.txt"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("missing"))));
}

TEST_F(ExportTest, SharingWithThePlaceholderNameAsksForANameAndUploadsNothing)
{
    // Marked for sharing, but with no username set yet, so the controller asks for one instead of
    // uploading.
    soup->setValueForKey(true, QStringLiteral("share"));
    recipe.current = soup;
    controller->addToOnline();
    EXPECT_EQ(usernameSheets, QList<ManagedObject*>({ soup }));
    EXPECT_TRUE(web.recipes.isEmpty());

    // With a username stored, the same action uploads the plist with the search flag set.
    defaults.defaults().setObject(QStringLiteral("cook"), KROnlineUsername);
    controller->addToOnline();
    ASSERT_EQ(web.recipes.size(), 1);
    EXPECT_EQ(web.recipes.first().first.value(QStringLiteral("name")), QStringLiteral("Soup"));
    EXPECT_TRUE(web.recipes.first().second);

    // A recipe not marked for sharing, handed in by a menu item, stays home.
    stew->setValueForKey(false, QStringLiteral("share"));
    // Passed in directly, stew is still checked for its share flag and is not uploaded.
    controller->addToOnline(stew);
    EXPECT_EQ(web.recipes.size(), 1);
}

TEST_F(ExportTest, PictureGoesUpOnlyForARecipeTheServiceKnows)
{
    recipe.current = soup;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    RecipeControllerService::setImageOfRecipe(soup, image);
    ASSERT_TRUE(soup->valueForKey(QStringLiteral("hasImage")).toBool());

    controller->addImageToOnline(); // online ID 0: never uploaded
    EXPECT_TRUE(web.images.isEmpty());

    // Once the recipe has an online ID, its image goes up exactly once, tied to that ID, with type
    // 2 and non-empty data.
    soup->setValueForKey(qint64(42), QStringLiteral("onlineID"));
    controller->addImageToOnline();
    ASSERT_EQ(web.images.size(), 1);
    EXPECT_EQ(web.images.first().type, 2);
    EXPECT_EQ(web.images.first().recipeID.toLongLong(), 42);
    EXPECT_FALSE(web.images.first().data.isEmpty());
}

TEST_F(ExportTest, ChosenPictureBecomesTheRecipesAndANonPictureChangesNothing)
{
    recipe.current = soup;
    const QString picture = root.filePath(QStringLiteral("dish.png"));
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    // Each queued answer is what the next open panel returns.
    presenter.openAnswers.enqueue({ picture });
    controller->openImage();
    EXPECT_TRUE(soup->valueForKey(QStringLiteral("hasImage")).toBool());
    EXPECT_EQ(presenter.openPanels.last().title, QStringLiteral("Choose Image"));
    EXPECT_TRUE(presenter.openPanels.last().fileTypes.contains(QStringLiteral("png")));

    // The stored picture bytes are kept to show that the failed and cancelled choices leave them
    // untouched.
    const QByteArray before = soup->valueForKeyPath(QStringLiteral("image.data")).toByteArray();
    // A .png name holding text: the extension alone does not make a picture.
    const QString notPicture = root.filePath(QStringLiteral("notes.png"));
    QFile text(notPicture);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    presenter.openAnswers.enqueue({ notPicture });
    controller->openImage();
    EXPECT_EQ(presenter.errors.size(), 1);
    EXPECT_EQ(soup->valueForKeyPath(QStringLiteral("image.data")).toByteArray(), before);

    controller->openImage(); // cancelled
    EXPECT_EQ(soup->valueForKeyPath(QStringLiteral("image.data")).toByteArray(), before);
}

TEST_F(ExportTest, HostilePictureFilesAreRefusedByNameAndChangeNothing)
{
    recipe.current = soup;
    const QByteArray before = soup->valueForKeyPath(QStringLiteral("image.data")).toByteArray();
    for (const HostileFile& hostile : hostileFiles()) {
        // %1 takes the hostile file's kind and %n stays literal, so the error must quote a name
        // that holds a format placeholder: for the kind "missing" the name is "missing %n.png".
        const QString name = QStringLiteral("%1 %n.png").arg(QLatin1String(hostile.name));
        SCOPED_TRACE(name.toStdString());
        const QString path
            = makeHostileFile(root.path(), QLatin1String(hostile.name), name, InputBudget::kPicture);
        presenter.errors.clear();
        presenter.openAnswers.enqueue({ path });
        // The read counter is sampled before opening; afterwards at most the picture budget plus
        // one byte may have been read from the file.
        const qint64 read = OutsideFile::bytesRead();

        controller->openImage();

        ASSERT_EQ(presenter.errors.size(), 1);
        const QString message = presenter.errors.first().localizedDescription;
        EXPECT_TRUE(message.contains(name)) << message.toStdString();
        // messageHolds is the phrase that each kind of hostile file must put into the error.
        EXPECT_TRUE(message.contains(QLatin1String(hostile.messageHolds))) << message.toStdString();
        EXPECT_LE(OutsideFile::bytesRead() - read, InputBudget::kPicture + 1);
        EXPECT_EQ(soup->valueForKeyPath(QStringLiteral("image.data")).toByteArray(), before);
        // Each file is removed, so the next kind starts without a leftover of the same name.
        QFile::remove(path);
    }
}

TEST_F(ExportTest, OpenActionOpensTheChosenCardsThenSaves)
{
    const QString path = root.filePath(QStringLiteral("pie.vrc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A minimal card with a name and no ingredients or directions.
    file.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Pie\nEND:VRECIPECARD\n");
    file.close();
    presenter.openAnswers.enqueue({ path });

    controller->openAction();

    ASSERT_EQ(presenter.openPanels.size(), 1);
    EXPECT_EQ(presenter.openPanels.first().title, QStringLiteral("Choose Files"));
    // The panel allows several files to be chosen at once.
    EXPECT_TRUE(presenter.openPanels.first().multipleSelection);
    // The opened card has been saved, so no unsaved changes remain.
    EXPECT_FALSE(context()->hasChanges());
    const QList<ManagedObject*> recent
        = controller->importedCollection()->mutableSetValueForKey(QStringLiteral("recipes")).allObjects();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent.first()->valueForKey(QStringLiteral("name")), QStringLiteral("Pie"));
}

} // namespace
