/*
 * Exercises a managed object context against the shared store fixture, which supplies `context`,
 * `coordinator`, `store`, `model`, `path` and `dir` along with the `recipe`, `insert`, `save`,
 * `fetch`, `newContext` and `openStack` helpers. The tests cover undo and redo grouping, the
 * change and save notifications, merging saved changes between contexts and threads, conflicting
 * saves, store removal, reading metadata, refusing damaged files, durability across a killed
 * process, the debug-only thread check, and change lists through repeated deletes and undo. Tests
 * that attach an `UndoManager` declare `DetachUndo` after it, so the context lets go of the
 * manager before the manager is destroyed.
 */
#include "CoreDataErrors.h"
#include "NotificationCenter.h"
#include "StoreDamage.h"
#include "StoreFixture.h"
#include "UndoManager.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// The undo manager must outlive the context's use of it.
struct DetachUndo {
    // A reference to the fixture's pointer rather than to the context itself, so the destructor
    // sees a context that was reset or replaced during the test.
    std::unique_ptr<ManagedObjectContext>& context;
    ~DetachUndo()
    {
        // The context may already be gone, for example after `context.reset()`, and then there is
        // nothing to detach.
        if (context)
            context->setUndoManager(nullptr);
    }
};

} // namespace

using ContextTest = StoreFixture;

// Insertions, an attribute change, a relationship change and a cascading delete each undo and redo
// as whole groups, and undoing a saved insertion removes the object from the store once saved
// again.
TEST_F(ContextTest, UndoAndRedoRestoreTheGraph)
{
    UndoManager undo;
    context->setUndoManager(&undo);
    DetachUndo detach { context };
    ManagedObject* r = recipe(QStringLiteral("first"));
    ManagedObject* line = insert(QStringLiteral("Line"));
    line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
    // Closes the grouping that holds the insertion of the recipe and its line, so later edits undo
    // separately from it.
    undo.endUndoGrouping();
    ASSERT_TRUE(save());

    undo.beginUndoGrouping();
    r->setValueForKey(QStringLiteral("second"), QStringLiteral("name"));
    line->setValueForKey(QVariant(), QStringLiteral("recipe"));
    undo.endUndoGrouping();
    // One undo reverts both the rename and the unlinking, because both were registered inside the
    // same group.
    undo.undo();
    EXPECT_EQ(r->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("first"));
    EXPECT_EQ(objectOf(line->valueForKey(QStringLiteral("recipe"))), r);
    // The inverse side is restored as well: the recipe's ingredients list the line again.
    EXPECT_EQ(r->objectsForKey(QStringLiteral("ingredients")), QList<ManagedObject*> { line });
    undo.redo();
    EXPECT_EQ(r->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("second"));
    EXPECT_TRUE(r->objectsForKey(QStringLiteral("ingredients")).isEmpty());
    // Puts the graph back to the name "first" with the line linked, so the delete below starts
    // from that state.
    undo.undo();

    // Delete with its cascade, undone as one step.
    undo.beginUndoGrouping();
    context->deleteObject(r);
    // Processing pending changes inside the group records the cascade deletion of the line in the
    // same group, so one undo restores both objects.
    context->processPendingChanges();
    undo.endUndoGrouping();
    EXPECT_TRUE(line->isDeleted());
    undo.undo();
    EXPECT_FALSE(r->isDeleted());
    EXPECT_FALSE(line->isDeleted());
    EXPECT_EQ(objectOf(line->valueForKey(QStringLiteral("recipe"))), r);

    // Undoing the first insert after it was saved deletes it again.
    undo.undo();
    undo.undo();
    // Accepts any of three outcomes for the recipe: deleted, detached from its context, or simply
    // not fetched.
    EXPECT_TRUE(r->isDeleted() || r->managedObjectContext() == nullptr
        || !fetch(QStringLiteral("Recipe")).contains(r));
    EXPECT_TRUE(fetch(QStringLiteral("Recipe")).isEmpty());
    // Saving and reopening confirms that the undone insertion is gone from the file, not just from
    // the context.
    ASSERT_TRUE(save());
    openStack();
    EXPECT_TRUE(fetch(QStringLiteral("Recipe")).isEmpty());
}

// Changes made while registration is disabled are not recorded, so undo skips over them and
// reverts only the later rating change.
TEST_F(ContextTest, DisabledRegistrationRecordsNothing)
{
    UndoManager undo;
    context->setUndoManager(&undo);
    DetachUndo detach { context };
    ManagedObject* r = recipe(QStringLiteral("a"));
    undo.endUndoGrouping();
    undo.disableUndoRegistration();
    r->setValueForKey(QStringLiteral("bookkeeping"), QStringLiteral("name"));
    undo.enableUndoRegistration();
    undo.beginUndoGrouping();
    r->setValueForKey(5, QStringLiteral("rating"));
    undo.endUndoGrouping();
    undo.undo();
    // `toLongLong` gives 0 both for a stored zero and for an invalid value, so this passes
    // whichever one undo leaves behind.
    EXPECT_EQ(r->valueForKey(QStringLiteral("rating")).toLongLong(), 0);
    EXPECT_EQ(r->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("bookkeeping"));
}

// The observers are added after the first save, so the two original insertions are not reported.
// Each `ScopedObserver` removes its observer when it goes out of scope.
TEST_F(ContextTest, NotificationsNameTheChangedObjects)
{
    ManagedObject* kept = recipe(QStringLiteral("kept"));
    ManagedObject* doomed = recipe(QStringLiteral("doomed"));
    ASSERT_TRUE(save());
    QList<QVariantMap> changes, saves;
    ScopedObserver a(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::ObjectsDidChangeNotification,
            context.get(), [&changes](const Notification& n) { changes.append(n.userInfo); }));
    ScopedObserver b(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::DidSaveNotification,
            context.get(), [&saves](const Notification& n) { saves.append(n.userInfo); }));
    ManagedObject* added = recipe(QStringLiteral("added"));
    kept->setValueForKey(QStringLiteral("kept2"), QStringLiteral("name"));
    context->deleteObject(doomed);
    // A single pass reports the insert, the update and the delete together in one notification.
    context->processPendingChanges();
    ASSERT_EQ(changes.size(), 1);
    auto members = [](const QVariantMap& info, const QString& key) {
        QList<ManagedObject*> list;
        for (const QVariant& v : info.value(key).toList())
            list.append(v.value<ManagedObject*>());
        return list;
    };
    EXPECT_EQ(
        members(changes.first(), ManagedObjectContext::InsertedObjectsKey), QList<ManagedObject*> { added });
    EXPECT_EQ(
        members(changes.first(), ManagedObjectContext::UpdatedObjectsKey), QList<ManagedObject*> { kept });
    EXPECT_EQ(
        members(changes.first(), ManagedObjectContext::DeletedObjectsKey), QList<ManagedObject*> { doomed });
    // A second pass with nothing pending posts no notification at all.
    context->processPendingChanges();
    EXPECT_EQ(changes.size(), 1); // nothing new, nothing posted
    ASSERT_TRUE(save());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(
        members(saves.first(), ManagedObjectContext::InsertedObjectsKey), QList<ManagedObject*> { added });
    // The saved notification reports the deletion as one object ID under its own key, separately
    // from the inserted objects.
    EXPECT_EQ(saves.first().value(ManagedObjectContext::DeletedObjectIDsKey).toList().size(), 1);
}

// A change made in the same pass as an object's insertion folds into that insertion. A change made
// after the insertion was announced is reported as an update.
TEST_F(ContextTest, ANewObjectChangedAfterItsInsertionWasAnnouncedIsUpdated)
{
    QList<QVariantMap> changes;
    ScopedObserver observer(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::ObjectsDidChangeNotification,
            context.get(), [&changes](const Notification& n) { changes.append(n.userInfo); }));
    ManagedObject* added = recipe(QStringLiteral("new"));
    added->setValueForKey(2, QStringLiteral("rating"));
    context->processPendingChanges();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].value(ManagedObjectContext::InsertedObjectsKey).toList().size(), 1);
    EXPECT_TRUE(changes[0].value(ManagedObjectContext::UpdatedObjectsKey).toList().isEmpty())
        << "changes in the pass of its insertion are part of it";

    // Renamed before any save (a new recipe named on its page): observers hear of it.
    added->setValueForKey(QStringLiteral("named"), QStringLiteral("name"));
    context->processPendingChanges();
    ASSERT_EQ(changes.size(), 2);
    const QVariantList updated = changes[1].value(ManagedObjectContext::UpdatedObjectsKey).toList();
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated.first().value<ManagedObject*>(), added);
    EXPECT_TRUE(changes[1].value(ManagedObjectContext::InsertedObjectsKey).toList().isEmpty());
    ASSERT_TRUE(save());
}

// Merging a saved notification applies the store's changes but keeps this context's own unsaved
// edits: the rating and the new line arrive, the local rename stays, and the deleted object is
// unregistered.
TEST_F(ContextTest, ContextsMergeSavedChangesAndKeepTheirOwn)
{
    ManagedObject* r = recipe(QStringLiteral("shared"));
    r->setValueForKey(1, QStringLiteral("rating"));
    ManagedObject* gone = recipe(QStringLiteral("gone"));
    ASSERT_TRUE(save());

    // A second context on the same coordinator. It registers its own instances of the saved
    // objects, which are distinct from those in `context`.
    auto background = newContext();
    ManagedObject* mine = background->existingObjectWithID(r->objectID());
    ManagedObject* goneThere = background->existingObjectWithID(gone->objectID());
    ASSERT_TRUE(mine && goneThere);
    mine->setValueForKey(QStringLiteral("renamed there"), QStringLiteral("name"));

    r->setValueForKey(5, QStringLiteral("rating"));
    ManagedObject* line = insert(QStringLiteral("Line"));
    line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
    context->deleteObject(gone);
    Notification saved;
    {
        ScopedObserver o(NotificationCenter::defaultCenter(),
            NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::DidSaveNotification,
                context.get(), [&saved](const Notification& n) { saved = n; }));
        ASSERT_TRUE(save());
    }
    background->mergeChangesFromContextDidSaveNotification(saved);
    EXPECT_EQ(mine->valueForKey(QStringLiteral("rating")).toLongLong(), 5);
    EXPECT_EQ(mine->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("renamed there"));
    // The line inserted in the main context reaches the background copy through the inverse
    // relationship.
    EXPECT_EQ(mine->objectsForKey(QStringLiteral("ingredients")).size(), 1);
    EXPECT_EQ(background->objectRegisteredForID(goneThere->objectID()), nullptr);
    EXPECT_EQ(names(fetch(QStringLiteral("Recipe"), {}, {}, background.get())),
        QStringList { QStringLiteral("renamed there") });
    ASSERT_TRUE(save(background.get()));

    // Reopening shows that both contexts' changes reached the file: the rename from the background
    // and the rating from the main context.
    openStack();
    ManagedObject* stored = fetch(QStringLiteral("Recipe")).value(0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("renamed there"));
    EXPECT_EQ(stored->valueForKey(QStringLiteral("rating")).toLongLong(), 5);
}

// Under `PropertyStoreTrump` the stored value wins only for properties that were changed on both
// sides. The name becomes "theirs", while the rating, changed only in this context, stays at 2.
TEST_F(ContextTest, StoreTrumpTakesTheStoredValueOfAPropertyChangedOnBothSides)
{
    ManagedObject* r = recipe(QStringLiteral("original"));
    ASSERT_TRUE(save());
    auto other = newContext();
    other->setMergePolicy(ManagedObjectContext::MergePolicy::PropertyStoreTrump);
    ManagedObject* mine = other->existingObjectWithID(r->objectID());
    mine->setValueForKey(QStringLiteral("mine"), QStringLiteral("name"));
    mine->setValueForKey(2, QStringLiteral("rating"));
    r->setValueForKey(QStringLiteral("theirs"), QStringLiteral("name"));
    Notification saved;
    {
        ScopedObserver o(NotificationCenter::defaultCenter(),
            NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::DidSaveNotification,
                context.get(), [&saved](const Notification& n) { saved = n; }));
        ASSERT_TRUE(save());
    }
    other->mergeChangesFromContextDidSaveNotification(saved);
    EXPECT_EQ(mine->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("theirs"));
    EXPECT_EQ(mine->valueForKey(QStringLiteral("rating")).toLongLong(), 2); // not changed in the store: stays
}

// A context created and used entirely on a worker thread saves through the shared coordinator. The
// main context then merges the notification it captured.
TEST_F(ContextTest, ABackgroundContextSavesAndTheMainContextMerges)
{
    ManagedObject* r = recipe(QStringLiteral("main"));
    ASSERT_TRUE(save());
    const ManagedObjectID id = r->objectID();
    QMutex mutex;
    QList<Notification> saves;
    // A null sender means saves from any context are observed. The callback runs on the worker
    // thread, so the list is guarded by the mutex.
    ScopedObserver o(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            ManagedObjectContext::DidSaveNotification, nullptr, [&](const Notification& n) {
                QMutexLocker lock(&mutex);
                saves.append(n);
            }));
    bool saved = false;
    std::thread worker([&] {
        ManagedObjectContext background;
        background.setPersistentStoreCoordinator(coordinator.get());
        ManagedObject* mine = background.existingObjectWithID(id);
        // If the object cannot be found, the worker returns with `saved` still false, and the
        // assertion after the join reports it.
        if (!mine)
            return;
        mine->setValueForKey(3, QStringLiteral("rating"));
        for (int i = 0; i < 50; ++i)
            recipe(QStringLiteral("from the worker %1").arg(i), &background);
        saved = background.save();
    });
    // Joining makes the worker's writes to `saved` and `saves` visible here.
    worker.join();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saves.size(), 1);
    context->mergeChangesFromContextDidSaveNotification(saves.first());
    EXPECT_EQ(r->valueForKey(QStringLiteral("rating")).toLongLong(), 3);
    // 51 recipes: the one saved before the worker started plus the 50 it inserted.
    EXPECT_EQ(
        context->countForFetchRequest(FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"))),
        51);
}

// Another context deletes and saves the recipe first. Saving an edit to that now-deleted row then
// fails with a store save error, and nothing from the failed save is written.
TEST_F(ContextTest, SavingAnObjectDeletedElsewhereFails)
{
    ManagedObject* r = recipe(QStringLiteral("r"));
    ASSERT_TRUE(save());
    auto other = newContext();
    other->deleteObject(other->existingObjectWithID(r->objectID()));
    ASSERT_TRUE(save(other.get()));
    r->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
    ManagedObject* extra = recipe(QStringLiteral("extra"));
    Error error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreSaveError);
    EXPECT_TRUE(extra->isInserted()); // the whole save was refused
    // The other context finds no recipes, so "extra" was not written either.
    EXPECT_TRUE(fetch(QStringLiteral("Recipe"), {}, {}, other.get()).isEmpty());
}

// Removing the store invalidates its registered objects: they are announced under the invalidated
// key, detached from the context and emptied, and their URIs stop resolving. Adding the store
// again yields new instances that carry the same data.
TEST_F(ContextTest, RemovingTheStoreInvalidatesItsObjects)
{
    ManagedObject* r = recipe(QStringLiteral("r"));
    ASSERT_TRUE(save());
    const QUrl uri = r->objectID().URIRepresentation();
    QList<ManagedObject*> invalidated;
    ScopedObserver o(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            ManagedObjectContext::ObjectsDidChangeNotification, context.get(), [&](const Notification& n) {
                for (const QVariant& v :
                    n.userInfo.value(ManagedObjectContext::InvalidatedObjectsKey).toList())
                    invalidated.append(v.value<ManagedObject*>());
            }));
    Error error;
    ASSERT_TRUE(coordinator->removePersistentStore(store, &error));
    EXPECT_EQ(invalidated, QList<ManagedObject*> { r });
    EXPECT_EQ(r->managedObjectContext(), nullptr);
    EXPECT_FALSE(r->valueForKey(QStringLiteral("name")).isValid());
    EXPECT_TRUE(coordinator->managedObjectIDForURIRepresentation(uri).isNull());
    // Re-adds the store at the same path so that the stored row can be fetched again.
    store = coordinator->addPersistentStoreWithType(
        PersistentStoreCoordinator::SQLiteStoreType, QString(), path, {}, &error);
    ASSERT_TRUE(store) << error.localizedDescription.toStdString();
    const QList<ManagedObject*> again = fetch(QStringLiteral("Recipe"));
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again.first(), r);
    EXPECT_EQ(again.first()->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("r"));
}

// Metadata is read straight from the file at `path`. For a path with no file, the call returns
// nothing and fills in the error.
TEST_F(ContextTest, MetadataIsReadableFromThePath)
{
    auto metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        PersistentStoreCoordinator::SQLiteStoreType, path);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->value(PersistentStore::StoreTypeKey).toString(), QStringLiteral("SQLite"));
    EXPECT_EQ(metadata->value(PersistentStore::StoreUUIDKey).toString(), store->identifier());
    // Version 2 is the model version the fixture opened the store with.
    EXPECT_EQ(metadata->value(PersistentStore::ModelVersionKey).toInt(), 2);
    EXPECT_EQ(metadata->value(PersistentStore::ModelVersionHashKey).toByteArray(), model->versionHash());
    Error error;
    EXPECT_FALSE(PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        PersistentStoreCoordinator::SQLiteStoreType, dir.filePath(QStringLiteral("none")), &error));
    EXPECT_FALSE(error.isNull());
}

// Three files that are not usable stores: plain text, a valid SQLite database with an unrelated
// table, and a truncated, overwritten copy of a real store. Adding each must fail with an error
// that names the file and carries its path, and must leave every byte unchanged.
TEST_F(ContextTest, DamagedOrForeignFilesAreNeverOverwritten)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray foreignDB;
    {
        const QString foreignPath = folder.filePath(QStringLiteral("made.sqlite"));
        SqlConnection db;
        // The comment gives the meaning of the two flags; they are combined so that the file is
        // created if it does not exist.
        ASSERT_TRUE(db.open(foreignPath, 0x00000002 | 0x00000004, nullptr)); // read-write, create
        ASSERT_TRUE(
            db.exec(QStringLiteral("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me')")));
        db.close();
        foreignDB = fileBytes(foreignPath);
    }
    QByteArray truncated = fileBytes(path);
    {
        // The store is removed before its bytes are read, so the copy is taken of the file after
        // the coordinator has let go of it.
        coordinator->removePersistentStore(store);
        store = nullptr;
        truncated = fileBytes(path);
        // Keeps only the first 600 bytes, then overwrites 50 of them starting at offset 100 with
        // 'x'.
        truncated.truncate(600);
        truncated.replace(100, 50, QByteArray(50, 'x'));
    }
    const Case cases[] = {
        { "text.recipedb", QByteArray("just some words, not a database\n").repeated(100) },
        { "foreign.recipedb", foreignDB },
        { "damaged.recipedb", truncated },
    };
    for (const Case& c : cases) {
        const QString target = folder.filePath(QString::fromUtf8(c.name));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // A fresh coordinator for each case, so a store or error from one case cannot affect the
        // next.
        PersistentStoreCoordinator other(model.get());
        Error error;
        EXPECT_FALSE(other.addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, QString(), target, {}, &error))
            << c.name;
        EXPECT_TRUE(error.localizedDescription.contains(QString::fromUtf8(c.name)))
            << error.localizedDescription.toStdString();
        EXPECT_EQ(error.userInfo.value(CoreDataErrors::filePathKey).toString(), target);
        // Comparing the whole file shows that the failed open wrote nothing to it.
        EXPECT_EQ(fileBytes(target), c.bytes) << c.name;
    }
}

// A forked child saves batches until it is killed. After the kill, every batch reported as
// committed must be present in full, and at most one further batch may also be present.
TEST_F(ContextTest, ACrashDuringSaveLosesAtMostThatSave)
{
    // A child saves batches and is killed while saving; every committed batch must survive whole.
    context.reset();
    // The parent drops its context and coordinator, so only the child works on the file while
    // batches are being saved.
    coordinator.reset();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never returns from this branch. It leaves through `_exit`, which skips destructors
    // and exit handlers inherited from the parent, either on a failed save or write, or when it is
    // killed.
    if (child == 0) {
        close(pipeEnds[0]);
        PersistentStoreCoordinator c(model.get());
        c.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, QString(), path);
        ManagedObjectContext ctx;
        ctx.setPersistentStoreCoordinator(&c);
        for (int batch = 1;; ++batch) {
            for (int i = 0; i < 200; ++i) {
                ManagedObject* r
                    = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), &ctx);
                // Each recipe's rating is its batch number, which lets the parent count recipes
                // per batch afterwards.
                r->setValueForKey(batch, QStringLiteral("rating"));
                for (int j = 0; j < 3; ++j) {
                    ManagedObject* line
                        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Line"), &ctx);
                    line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
                }
            }
            if (!ctx.save())
                _exit(3);
            const char committed = 1;
            // One byte is sent per batch, and only after its save returned true.
            if (write(pipeEnds[1], &committed, 1) != 1)
                _exit(4);
        }
    }
    // Closing the parent's write end means reads return 0 once the child dies, which ends the
    // drain loop below.
    close(pipeEnds[1]);
    // Block until three batches are committed, then kill the child while it works on more.
    int committed = 0;
    char byte;
    while (committed < 3 && read(pipeEnds[0], &byte, 1) == 1)
        ++committed;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Collects the bytes the child wrote between the third read and the kill.
    while (read(pipeEnds[0], &byte, 1) == 1)
        ++committed; // batches reported before the kill landed
    close(pipeEnds[0]);
    ASSERT_GE(committed, 3);

    openStack();
    const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
    QHash<qint64, int> perBatch;
    for (ManagedObject* r : recipes) {
        ++perBatch[r->valueForKey(QStringLiteral("rating")).toLongLong()];
        EXPECT_EQ(r->objectsForKey(QStringLiteral("ingredients")).size(), 3);
    }
    // A batch can commit before its byte is written, so the store may hold one batch more than was
    // reported, but never fewer.
    EXPECT_GE(perBatch.size(), committed);
    EXPECT_LE(perBatch.size(), committed + 1);
    for (auto it = perBatch.begin(); it != perBatch.end(); ++it)
        EXPECT_EQ(it.value(), 200) << "batch " << it.key();
    EXPECT_EQ(fetch(QStringLiteral("Line")).size(), recipes.size() * 3);
}

#ifndef NDEBUG
// A model object touched from a thread other than its own aborts in debug builds with a message
// containing "thread other than its own".
TEST_F(ContextTest, UseFromAnotherThreadIsCaughtInDebugBuilds)
{
    // The "threadsafe" style re-runs the test binary for the death statement, so the child runs
    // this test and its fixture setup afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ManagedObject* r = recipe(QStringLiteral("r"));
    // The dying child runs the test afresh and makes a store of its own, which it cannot remove:
    // it is made inside this test's folder, which is.
    const QByteArray temporary = qgetenv("TMPDIR");
    // The child makes its store under TMPDIR, so TMPDIR points into this test's folder. The
    // previous value is restored afterwards, or TMPDIR is unset if it had none.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    EXPECT_DEATH(
        {
            std::thread other([r] { r->setValueForKey(QStringLiteral("x"), QStringLiteral("name")); });
            other.join();
        },
        "thread other than its own");
    if (temporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temporary);
}
#endif

// Many objects leaving the change lists and coming back (deletes and their undo, on new and on
// saved objects): each is listed once, in the order it last joined, and the save writes each once.
TEST_F(ContextTest, ChangeListsHoldEachObjectOnceThroughManyDeletesAndUndo)
{
    // Deleting 100 of the 300 new recipes takes them out of the inserted list rather than listing
    // them as deleted. The 150 saved recipes are listed as deleted in the order they were deleted.
    UndoManager undo;
    context->setUndoManager(&undo);
    DetachUndo detach { context };
    QList<ManagedObject*> saved, fresh;
    for (int i = 0; i < 150; ++i)
        saved.append(recipe(QStringLiteral("saved %1").arg(i)));
    // Closes the group holding the 150 insertions, which are then saved.
    undo.endUndoGrouping();
    ASSERT_TRUE(save());
    for (int i = 0; i < 300; ++i)
        fresh.append(recipe(QStringLiteral("new %1").arg(i)));
    // Closes the group holding the 300 new insertions, separately from the deletes that follow.
    undo.endUndoGrouping();

    undo.beginUndoGrouping();
    for (int i = 0; i < 300; i += 3)
        context->deleteObject(fresh[i]);
    for (ManagedObject* object : saved)
        context->deleteObject(object);
    context->processPendingChanges();
    undo.endUndoGrouping();
    EXPECT_EQ(context->insertedObjects().size(), 200);
    EXPECT_EQ(context->deletedObjects(), saved);

    undo.undo();
    EXPECT_TRUE(context->deletedObjects().isEmpty());
    const QList<ManagedObject*> inserted = context->insertedObjects();
    // Building a set from the list and comparing sizes shows that no object appears twice.
    EXPECT_EQ(QSet<ManagedObject*>(inserted.begin(), inserted.end()).size(), inserted.size());
    ASSERT_EQ(inserted.size(), 300);
    // Those that stayed keep their places ahead of those that came back.
    QList<ManagedObject*> stayed;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0)
            stayed.append(fresh[i]);
    }
    // The 200 survivors, those with an index not divisible by 3, come first. The 100 restored
    // objects follow them because they rejoined last.
    EXPECT_EQ(inserted.mid(0, 200), stayed);

    // Deleted again and brought back once more before saving.
    undo.redo();
    // Redo deletes the same objects again and the following undo brings them back, checking that a
    // second round trip also leaves each listed once.
    undo.undo();
    EXPECT_EQ(context->insertedObjects().size(), 300);
    ASSERT_TRUE(save());
    EXPECT_FALSE(context->hasChanges());
    openStack();
    // 150 saved plus 300 new gives 450 rows, each written once.
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), 450);
}
