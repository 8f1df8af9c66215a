/*
 * Tests the application controller's quit path against a model in which a Kitchen's name is
 * mandatory. The fixture rewrites the bundled model JSON into a temporary folder, and each test
 * builds a controller through makeController or launch. On such a model a save fails validation
 * for each nameless kitchen. The controller repairs that by deleting the incomplete objects, or
 * reports it through the recording presenter's alerts and errors when it cannot. Further tests
 * cover the will-terminate work (units file, outline disclosure state, uploader flag) and the
 * removal of recipes that belong to no collection.
 */
#include "ControllerFixture.h"
#include "CoreDataErrors.h"
#include "EntityDescription.h"
#include "Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

namespace
{

// Fixture that owns a scratch folder for the rewritten model file and a helper for inserting
// kitchens into the fixture's context.
class QuitTest : public ControllerFixture
{
public:
    // The library model with a Kitchen's name made mandatory, so that a nameless kitchen fails
    // validation with "missing mandatory property".
    QString modelWithMandatoryKitchenName()
    {
        // The model is read from the Qt resource system, so no file on disk is needed for the
        // source.
        QFile resource(QStringLiteral(":/Kitchora.model.json"));
        EXPECT_TRUE(resource.open(QIODevice::ReadOnly));
        // QJsonObject and QJsonArray hand out copies, so every level that is changed below has to
        // be written back into its parent, up to root.
        QJsonObject root = QJsonDocument::fromJson(resource.readAll()).object();
        QJsonArray entities = root.value(QStringLiteral("entities")).toArray();
        // Every entity is visited, but only those named Kitchen are touched; if none matched, the
        // file would be written out unchanged and no save would fail validation.
        for (qsizetype i = 0; i < entities.size(); ++i) {
            QJsonObject entity = entities.at(i).toObject();
            if (entity.value(QStringLiteral("name")).toString() != QStringLiteral("Kitchen"))
                continue;
            QJsonArray attributes = entity.value(QStringLiteral("attributes")).toArray();
            for (qsizetype j = 0; j < attributes.size(); ++j) {
                QJsonObject attribute = attributes.at(j).toObject();
                // Only the attribute called "name" gets optional set to false; any other attribute
                // is written back as it was.
                if (attribute.value(QStringLiteral("name")).toString() == QStringLiteral("name"))
                    attribute.insert(QStringLiteral("optional"), false);
                // Assigning the copy back is what makes the insert above reach the array.
                attributes[j] = attribute;
            }
            entity.insert(QStringLiteral("attributes"), attributes);
            entities[i] = entity;
        }
        root.insert(QStringLiteral("entities"), entities);
        // The same path inside root_ is overwritten each time this is called, which SaveAndQuit
        // does once per case.
        const QString path = root_.filePath(QStringLiteral("model.json"));
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void; a failed open is recorded and the path is still returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
        return path;
    }

    // A null name (the default) leaves the name unset, which is what makes the kitchen fail
    // validation; an empty but non-null string would still be stored as the name.
    ManagedObject* insertKitchen(const QString& name = QString())
    {
        ManagedObject* kitchen
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Kitchen"), context());
        if (!name.isNull())
            kitchen->setValueForKey(name, QStringLiteral("name"));
        return kitchen;
    }

    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir root_;
};

// Builds the validation error that the injected saves hand back; with an object it is listed in
// userInfo under validationObjectKey, and with nullptr the error names no object at all, so there
// is nothing the controller could delete to repair it.
Error missingProperty(ManagedObject* object)
{
    Error error { CoreDataErrors::domain, CoreDataErrors::ValidationMissingMandatoryProperty,
        QStringLiteral("name of Kitchen is required."), {} };
    if (object)
        error.userInfo.insert(CoreDataErrors::validationObjectKey, QVariant::fromValue(object));
    return error;
}

// Table-driven: each case prepares the context, optionally swaps in a failing save, queues the
// alert answers, then checks each reply to a quit request and how many alerts and errors the
// presenter saw.
TEST_F(QuitTest, SaveAndQuit)
{
    using Reply = KitchoraController::TerminateReply;
    // alerts and errors are the expected total counts on the recording presenter across all quit
    // attempts of one case.
    struct Case {
        const char* name;
        std::function<void(QuitTest&)> arrange;
        // Injected save failure; none: the store's own save.
        std::function<bool(ManagedObjectContext&, Error*)> save;
        QList<int> answers; // alert answers: 0 don't quit (the default), 1 quit anyway
        QList<Reply> replies; // one per quit attempt
        int alerts;
        int errors;
    };
    // For example, in "several missing properties" two nameless kitchens and one named Thai are
    // inserted; both nameless ones are repaired in one go, so the quit proceeds with no alert; in
    // "keeps coming back" every save adds a fresh nameless kitchen, so repairs never finish and
    // the controller must give up and ask, and the answer 0 keeps the app running.
    const Case cases[] = {
        { "no changes", [](QuitTest&) {}, {}, {}, { Reply::Now }, 0, 0 },
        { "clean save", [](QuitTest& t) { t.insertKitchen(QStringLiteral("French")); }, {}, {},
            { Reply::Now }, 0, 0 },
        { "one missing property is repaired without asking", [](QuitTest& t) { t.insertKitchen(); }, {}, {},
            { Reply::Now }, 0, 0 },
        { "several missing properties are repaired together without asking",
            [](QuitTest& t) {
                t.insertKitchen();
                t.insertKitchen();
                t.insertKitchen(QStringLiteral("Thai"));
            },
            {}, {}, { Reply::Now }, 0, 0 },
        { "missing property naming no object is reported, not retried forever",
            [](QuitTest& t) { t.insertKitchen(); },
            [](ManagedObjectContext&, Error* error) {
                *error = missingProperty(nullptr);
                // Fails on every call, so the controller cannot get past this error by retrying;
                // the queued answer 1 lets the quit proceed anyway.
                return false;
            },
            { 1 }, { Reply::Now }, 1, 0 },
        { "missing property that keeps coming back stops after a bounded number of repairs",
            [](QuitTest& t) { t.insertKitchen(); },
            [](ManagedObjectContext& context, Error* error) {
                *error = missingProperty(
                    EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Kitchen"), &context));
                // Each call inserts a new nameless kitchen into the context and names it in the
                // error, so each repair is followed by another failure of the same kind.
                return false;
            },
            { 0 }, { Reply::Cancel }, 1, 0 },
        { "another error asks; Cancel stays", [](QuitTest& t) { t.insertKitchen(QStringLiteral("Thai")); },
            [](ManagedObjectContext&, Error* error) {
                *error = Error { CoreDataErrors::domain, CoreDataErrors::PersistentStoreSaveError,
                    QStringLiteral("disk full"), {} };
                // An error that is not a missing property is not repaired; it goes straight to an
                // alert, and the answer 0 cancels the quit.
                return false;
            },
            { 0 }, { Reply::Cancel }, 1, 0 },
        { "an edit that cannot be committed is reported and the quit cancelled",
            [](QuitTest& t) {
                t.insertKitchen(QStringLiteral("Thai"));
                // With commits off, the pending edit in the window cannot be ended, so the quit is
                // cancelled with one presenter error and no save attempt or alert.
                t.window.commits = false;
            },
            {}, {}, { Reply::Cancel }, 0, 1 },
    };
    // Presenter, window flag, controller and store file are all reset per case, so no count,
    // answer or saved kitchen leaks into the next one.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh presenter empties both the recorded alerts and errors and the answer queue.
        presenter = RecordingPresenter();
        // Restored here because the last case turns commits off.
        window.commits = true;
        // The previous controller must be gone before makeController builds a new one on the same
        // store.
        controller.reset();
        KitchoraController::Environment environment;
        environment.modelFile = modelWithMandatoryKitchenName();
        // An empty function for the cases that have no injected save, leaving the store's own save
        // in place.
        environment.saveMainContext = test.save;
        KitchoraController& c = makeController(environment);
        ASSERT_NE(c.managedObjectContext(), nullptr);
        test.arrange(*this);
        for (int answer : test.answers)
            presenter.alertAnswers.enqueue(answer);
        // Captures log output for the rest of this iteration.
        Log::Capture log;
        // One quit request per expected reply; every case here lists exactly one.
        for (Reply expected : test.replies)
            EXPECT_EQ(c.applicationShouldTerminate(), expected);
        EXPECT_EQ(presenter.alerts.size(), test.alerts);
        EXPECT_EQ(presenter.errors.size(), test.errors);
        // Only when the real save ran and nothing was reported must the context have been saved
        // clean; an injected save never clears the changes, and a refused commit never saves at
        // all.
        if (!test.save && test.errors == 0) {
            EXPECT_FALSE(context()->hasChanges());
        }
        // Start the next case from an empty store.
        controller.reset();
        // Removes the store file along with its -wal and -shm companions, so the next case opens
        // an empty store.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(KitchoraController::storePath() + QLatin1String(suffix));
    }
}

// Calls saveContext directly: of three kitchens, the two without a name must be deleted and the
// named one kept, and the save must then succeed with no error and no remaining changes.
TEST_F(QuitTest, SeveralValidationErrorsDeleteOnlyTheIncompleteObjects)
{
    KitchoraController::Environment environment;
    environment.modelFile = modelWithMandatoryKitchenName();
    KitchoraController& c = makeController(environment);
    ManagedObject* nameless = insertKitchen();
    ManagedObject* alsoNameless = insertKitchen();
    ManagedObject* named = insertKitchen(QStringLiteral("Thai"));
    // Starts null; saveContext fills it only on failure, which is why isNull is checked after
    // success.
    Error error;
    EXPECT_TRUE(c.saveContext(&error));
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    EXPECT_FALSE(c.managedObjectContext()->hasChanges());
    EXPECT_TRUE(nameless->isDeleted());
    EXPECT_TRUE(alsoNameless->isDeleted());
    EXPECT_FALSE(named->isDeleted());
}

TEST_F(QuitTest, WillTerminateWritesTheUsersFilesAndStopsTheUploader)
{
    // launch gives a controller already through start-up, unlike makeController.
    KitchoraController& c = launch();
    // One expanded row in the outline; the controller is expected to store exactly this list in
    // the defaults.
    window.expanded = { QStringLiteral("Library") };
    c.applicationWillTerminate();
    EXPECT_TRUE(c.uploaderShouldExit());
    // collapsed counts how many times the window was asked to collapse its outline; one call is
    // expected per terminate.
    EXPECT_EQ(window.collapsed, 1);
    // The units file lands in the application support folder under the name units.plist.
    EXPECT_TRUE(QFile::exists(QDir(c.applicationSupportFolder()).filePath(QStringLiteral("units.plist"))));
    EXPECT_EQ(defaults.defaults().arrayForKey(QStringLiteral("OutlineView Disclosure State Collections")),
        QVariantList({ QStringLiteral("Library") }));
}

// A quit with nothing changed writes nothing: the units file stays the file it was (the same
// inode; a write replaces it), and one that differs from the units is written again.
TEST_F(QuitTest, WillTerminateRewritesTheUnitsOnlyWhenTheyDiffer)
{
    KitchoraController& c = launch();
    const QString units = QDir(c.applicationSupportFolder()).filePath(QStringLiteral("units.plist"));
    // Returns 0 when stat fails, so a missing file cannot match a real inode.
    const auto inode = [&units] {
        struct stat status = {};
        return ::stat(QFile::encodeName(units).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    // The first terminate writes the units file; its bytes are kept to compare against later.
    c.applicationWillTerminate();
    QFile file(units);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    const ino_t first = inode();
    // Nothing differs this time, so the file must not be replaced and the inode stays the same.
    c.applicationWillTerminate();
    EXPECT_EQ(inode(), first);

    // Appending a newline makes the file differ from the units, so the next terminate has to write
    // it again.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n");
    file.close();
    c.applicationWillTerminate();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The rewrite restores exactly the bytes of the first write, dropping the appended newline.
    EXPECT_EQ(file.readAll(), written);
}

TEST_F(QuitTest, UnconnectedRecipesAreRemoved)
{
    KitchoraController& c = launch();
    // Inserted with a name but added to no collection, which is what the clean-up looks for.
    ManagedObject* loose
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
    loose->setValueForKey(QStringLiteral("Loose"), QStringLiteral("name"));
    c.cleanupUnconnectedRecipes();
    // Either outcome counts: marked deleted while still in the context, or already gone from the
    // context, as after a save.
    EXPECT_TRUE(loose->isDeleted() || loose->managedObjectContext() == nullptr);
}

// A clean-up that found nothing is not repeated while nothing changes; a recipe taken out of
// its last collection since, saved or not, is found again.
TEST_F(QuitTest, ACleanUpThatFoundNothingLooksAgainOnceSomethingChanged)
{
    KitchoraController& c = launch();
    auto* recipe = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
    recipe->setValueForKey(QStringLiteral("Filed"), QStringLiteral("name"));
    recipe->mutableSetValueForKey(QStringLiteral("collections")).addObject(c.libraryCollection());
    // Saved while in the library, so this first clean-up finds nothing to remove.
    ASSERT_TRUE(context()->save());
    c.cleanupUnconnectedRecipes();
    EXPECT_FALSE(recipe->isDeleted());

    // Removed but not saved; the clean-up must still notice this unsaved change and delete the
    // recipe.
    recipe->mutableSetValueForKey(QStringLiteral("collections")).removeObject(c.libraryCollection());
    c.cleanupUnconnectedRecipes();
    EXPECT_TRUE(recipe->isDeleted() || recipe->managedObjectContext() == nullptr);

    // Taken out of its collection and saved by another context, as a background task would.
    auto* saved = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
    saved->setValueForKey(QStringLiteral("Saved loose"), QStringLiteral("name"));
    saved->mutableSetValueForKey(QStringLiteral("collections")).addObject(c.libraryCollection());
    ASSERT_TRUE(context()->save());
    // Another clean-up that finds nothing, so a further one would be skipped unless a change is
    // noticed.
    c.cleanupUnconnectedRecipes();
    // A second context on the same coordinator makes the change outside the main context, leaving
    // the main context with no pending change of its own.
    ManagedObjectContext background;
    background.setPersistentStoreCoordinator(c.persistentStoreCoordinator());
    // objectWithID maps the main context's objects into the background context by their IDs; the
    // library collection is mapped the same way below.
    ManagedObject* there = background.objectWithID(saved->objectID());
    ASSERT_TRUE(there);
    there->mutableSetValueForKey(QStringLiteral("collections"))
        .removeObject(background.objectWithID(c.libraryCollection()->objectID()));
    ASSERT_TRUE(background.save());
    c.cleanupUnconnectedRecipes();
    // A fresh reader context counts straight from the store, so a count of 0 means the clean-up's
    // deletion was saved, not just made in the main context.
    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(c.persistentStoreCoordinator());
    FetchRequest loose = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    loose.setPredicate(
        *Predicate::predicateWithFormat(QStringLiteral("name == %@"), { QStringLiteral("Saved loose") }));
    EXPECT_EQ(reader.countForFetchRequest(loose), 0);
}

} // namespace
