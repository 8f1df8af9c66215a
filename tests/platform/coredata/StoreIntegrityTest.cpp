/*
 * Tests checking a store's file for damage, what an opening does once damage is found, and copying
 * the readable rows into a new file. SetUp leaves kRecipes saved recipes in a closed file at
 * `path`; each test may then damage that file in place, by overwriting page headers or putting
 * rows out of order, and reopens it through openWith with the options that checked builds. The
 * check runs before the opening returns, or on a worker thread when the file is above the
 * background threshold. In that case the first save waits for the check, and damage makes the
 * store read-only and is reported to the damage handler, which the tests expect to have run once
 * the virtual clock is advanced. Tests compare the file's bytes before and after to show that
 * nothing was written into a damaged or unchecked file.
 */
#include "StoreIntegrity.h"

#include "CoreDataErrors.h"
#include "HeldIntegrityChecks.h"
#include "StoreDamage.h"
#include "StoreFixture.h"
#include "StoreRecovery.h"
#include "VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace
{

// What a store of an earlier model holds: another model's version hash.
constexpr const char* kEarlierModel
    = "UPDATE meta SET value = 'an earlier model' WHERE key = 'KitchoraModelVersionHash';";

// Each test starts from the closed file rather than an open stack, so it can change the bytes
// before any opening sees them.
class StoreIntegrityTest : public StoreFixture
{
protected:
    // Enough long-named recipes that the file spans many pages: damagePages needs more than 12,
    // and the recovery test expects losing three pages to cost under a tenth of the rows.
    static constexpr int kRecipes = 3000;

    void SetUp() override
    {
        StoreFixture::SetUp();
        for (int i = 0; i < kRecipes; ++i)
            recipe(QStringLiteral("Recipe %1 with a name long enough to fill a few pages").arg(i));
        // Saved and closed so the tests can read and overwrite the file's bytes directly; store is
        // cleared so no test uses a pointer from the closed stack.
        ASSERT_TRUE(save());
        closeStack();
        store = nullptr;
    }

    // Waits for any work still queued on the global thread pool, so none of it outlives the test
    // and its temporary folder.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // The headers of three b-tree pages in the middle of the file overwritten, as a bad disk or a
    // stray write leaves them; the first page, which lists the tables, stays whole.
    void damagePages()
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The page count assumes 4096-byte pages. With more than 12 pages, the pages at a third, a
        // half and two thirds are distinct and stay clear of page 0; for example, 45 pages gives
        // pages 15, 22 and 30.
        const qint64 pages = file.size() / 4096;
        ASSERT_GT(pages, 12);
        for (qint64 page : { pages / 3, pages / 2, 2 * pages / 3 }) {
            file.seek(page * 4096);
            // Sixteen 0xff bytes cover the start of each chosen page, where a b-tree page keeps
            // its type and cell count, so SQLite can no longer read that page as a b-tree page.
            file.write(QByteArray(16, '\xff'));
        }
    }

    // The :: reaches the free function of the same name, which this member otherwise hides.
    void disorderRows() { ASSERT_TRUE(::disorderRows(path)); }

    // Closes whatever is open, then adds the store at `path` to a fresh coordinator with
    // `options`. On success a new context is made for fetch and save; on failure the coordinator
    // fills `error` and nullptr is returned.
    PersistentStore* openWith(const QVariantMap& options, Error* error)
    {
        closeStack();
        coordinator = std::make_unique<PersistentStoreCoordinator>(model.get());
        store = coordinator->addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, QString(), path, options, error);
        if (store)
            context = newContext();
        return store;
    }

    // Options that ask for an integrity check on opening. With `backgroundAbove` set, files larger
    // than that size are checked on a worker thread instead, so checked(0) makes every file count
    // as large.
    static QVariantMap checked(std::optional<qint64> backgroundAbove = std::nullopt)
    {
        QVariantMap options { { PersistentStoreCoordinator::CheckIntegrityOption, true } };
        if (backgroundAbove)
            options.insert(
                PersistentStoreCoordinator::CheckIntegrityInBackgroundAboveOption, *backgroundAbove);
        return options;
    }

    // The store openWith last added, or nullptr after a close or a refused opening.
    PersistentStore* store = nullptr;
};

TEST_F(StoreIntegrityTest, AWholeStoreChecksWholeAndOpens)
{
    // A file that SetUp left whole reports intact, opens with the check, and still takes a save.
    const StoreIntegrity::Report report = StoreIntegrity::check(path);
    EXPECT_TRUE(report.intact()) << report.summary().toStdString();
    Error error;
    ASSERT_TRUE(openWith(checked(), &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), kRecipes);
    recipe(QStringLiteral("After the check"));
    EXPECT_TRUE(save());
}

TEST_F(StoreIntegrityTest, DamagedPagesAreFoundAndTheFileIsNotOpenedNorWritten)
{
    damagePages();
    const QByteArray damaged = fileBytes(path);
    const StoreIntegrity::Report report = StoreIntegrity::check(path);
    // checked means the check itself ran to its end, so the damage has to show up in problems
    // rather than as a reason in unreadable.
    ASSERT_TRUE(report.checked) << report.unreadable.toStdString();
    EXPECT_FALSE(report.problems.isEmpty());

    Error error;
    // Refused with the corrupt-file code, a message naming the file and the problems in userInfo.
    EXPECT_FALSE(openWith(checked(), &error));
    EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreCorruptFileError);
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("Test.recipedb")))
        << error.localizedDescription.toStdString();
    EXPECT_FALSE(error.userInfo.value(CoreDataErrors::integrityProblemsKey).toStringList().isEmpty());
    // The refusal leaves the bytes unchanged, and no companion or copy appears beside the file.
    EXPECT_EQ(fileBytes(path), damaged);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("Test.recipedb") });
}

TEST_F(StoreIntegrityTest, RowsOutOfOrderAreFoundNotCalledWholeAndRecoveredEveryOne)
{
    disorderRows();
    const QByteArray damaged = fileBytes(path);
    const StoreIntegrity::Report report = StoreIntegrity::check(path);
    ASSERT_TRUE(report.checked) << report.unreadable.toStdString();
    // Exactly three problems are expected, and each is a readable line that names the disorder and
    // carries no *** marker.
    ASSERT_EQ(report.problems.size(), 3) << report.summary().toStdString();
    for (const QString& problem : report.problems) {
        EXPECT_TRUE(problem.contains(QStringLiteral("out of order"))) << problem.toStdString();
        EXPECT_FALSE(problem.contains(QStringLiteral("***"))) << problem.toStdString();
    }

    // Rows out of order are not called whole: the checked opening refuses the file and leaves it
    // byte for byte as it was.
    Error error;
    EXPECT_FALSE(openWith(checked(), &error));
    EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreCorruptFileError);
    EXPECT_EQ(fileBytes(path), damaged);

    const QString recovered = dir.filePath(QStringLiteral("Recovered.recipedb"));
    // Recovery writes every readable row into a new file that checks intact. Disordered rows still
    // read, so reopening the copy finds all kRecipes.
    const StoreRecovery::Result result = StoreRecovery::copyReadableRows(path, recovered);
    ASSERT_TRUE(result.made) << result.failure.toStdString();
    EXPECT_TRUE(StoreIntegrity::check(recovered).intact());
    path = recovered;
    ASSERT_TRUE(openWith(checked(), &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), kRecipes);
}

TEST_F(StoreIntegrityTest, ALargeStoreCheckedWhileItOpensWritesNothingOnceFoundDamaged)
{
    damagePages();
    const QByteArray damaged = fileBytes(path);
    // The damage handler is expected to have run only after advance(0) has been called on this
    // clock.
    VirtualClock clock;
    QStringList told;
    Error error;
    // Every file counts as large: the check runs on a worker thread and the save waits for it.
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    // The handler is set after the opening returns, while the background check may still be
    // running.
    coordinator->setDamageHandler([&told](const QString& at, const StoreIntegrity::Report&) { told << at; });
    recipe(QStringLiteral("Written to a damaged file"));
    // The save waits for the background check, which finds the damaged pages, so the save fails,
    // the store turns read-only and the message names the damage.
    EXPECT_FALSE(context->save(&error));
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("damaged")))
        << error.localizedDescription.toStdString();
    clock.advance(0);
    EXPECT_EQ(told, QStringList { path });
    closeStack();
    // Even after the close, the damaged file keeps its bytes.
    EXPECT_EQ(fileBytes(path), damaged);
}

TEST_F(StoreIntegrityTest, AWholeStoreCheckedWhileItOpensSavesAsAlways)
{
    Error error;
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    recipe(QStringLiteral("After the check"));
    EXPECT_TRUE(save());
    // The save waited for the check, so the check has finished by now and found nothing, and the
    // store stays writable.
    EXPECT_TRUE(store->takeFinishedIntegrityCheck());
    EXPECT_FALSE(store->isReadOnly());
}

// A store closed while its check still runs (a quit soon after the start, nothing left to save)
// stops the check rather than waiting for it; the next opening checks the file again, and its
// first save waits for that check as always.
TEST_F(StoreIntegrityTest, AStoreClosedWhileItsCheckRunsStopsItAndTheNextOpeningChecksAgain)
{
    // The counters record checks begun and stopped. While holding is set, a check does not end, so
    // the close below meets it still running.
    HeldIntegrityChecks checks;
    checks.holding = true;
    Error error;
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    // The held check has not finished, so there is nothing to take yet.
    EXPECT_FALSE(store->takeFinishedIntegrityCheck());
    closeStack();
    store = nullptr;
    // The close stopped the running check rather than waiting for it.
    EXPECT_EQ(checks.stopped, 1);

    checks.holding = false;
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    recipe(QStringLiteral("Saved after the check"));
    EXPECT_TRUE(save());
    // A second check was begun: the new opening checks the file again rather than trusting the
    // stopped one.
    EXPECT_EQ(checks.begun, 2);
    EXPECT_TRUE(store->takeFinishedIntegrityCheck());
    EXPECT_FALSE(store->isReadOnly());
    EXPECT_EQ(checks.stopped, 1);
    closeStack();
    // A plain checked opening confirms that the save made after the second check reached the file.
    ASSERT_TRUE(openWith(checked(), &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), kRecipes + 1);
}

// An older store in log mode is upgraded while its check runs: the upgrade waits in the log, so a
// close before the check has ended leaves the file as it was, and the next opening checks it again
// and keeps the upgrade once the file is found whole.
TEST_F(StoreIntegrityTest, AnOlderStoreUpgradesWhileItsCheckRunsAndItsFileWaitsForTheCheck)
{
    // The store now carries another model's version hash, so the opening upgrades it.
    runOnClosedFile(kEarlierModel);
    const QByteArray older = fileBytes(path);
    HeldIntegrityChecks checks;
    checks.holding = true;
    Error error;
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    // One check was begun while the upgrade ran, so the opening went ahead without waiting for the
    // check to end.
    EXPECT_EQ(checks.begun, 1) << "the upgrade waited for the check";
    // Rows read through the upgrade even before the check ends.
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), kRecipes);
    closeStack();
    store = nullptr;
    EXPECT_EQ(checks.stopped, 1);
    // The main file keeps its older bytes because the upgrade stayed in the log while the check
    // was held.
    EXPECT_EQ(fileBytes(path), older) << "the upgrade was written into a file not yet checked";

    checks.holding = false;
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    recipe(QStringLiteral("Saved after the check"));
    EXPECT_TRUE(save());
    closeStack();
    store = nullptr;
    // After a save that followed a finished check, the upgrade reaches the main file. A size of at
    // most 0 accepts a log that was emptied or removed, since QFileInfo reports 0 for a missing
    // file.
    EXPECT_NE(fileBytes(path), older);
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    const std::optional<QVariantMap> metadata = PersistentStore::readMetadata(path, &error);
    ASSERT_TRUE(metadata);
    // The stored hash no longer names the earlier model, so the upgrade was kept.
    EXPECT_NE(
        metadata->value(PersistentStore::ModelVersionHashKey).toString(), QStringLiteral("an earlier model"));
    ASSERT_TRUE(openWith(checked(), &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), kRecipes + 1);
}

// Found damaged after the upgrade, the older store writes no more and its file keeps its bytes;
// every row still reads, upgraded, through the log.
TEST_F(StoreIntegrityTest, ADamagedOlderStoreUpgradedWhileItsCheckRunsKeepsItsFileAndEveryRow)
{
    runOnClosedFile(kEarlierModel);
    // An older model and rows out of order together: the opening upgrades a file that its check
    // will find damaged.
    disorderRows();
    const QByteArray damaged = fileBytes(path);
    VirtualClock clock;
    QStringList told;
    Error error;
    ASSERT_TRUE(openWith(checked(0), &error)) << error.localizedDescription.toStdString();
    coordinator->setDamageHandler([&told](const QString& at, const StoreIntegrity::Report&) { told << at; });
    // Waiting for the background check lets it find the disorder, and the store is read-only
    // before any save is tried.
    store->awaitIntegrityCheck();
    EXPECT_TRUE(store->isReadOnly());
    recipe(QStringLiteral("Written to a damaged file"));
    EXPECT_FALSE(context->save(&error));
    clock.advance(0);
    EXPECT_EQ(told, QStringList { path });
    closeStack();
    store = nullptr;
    // Nothing reached the main file, neither the upgrade nor the new recipe.
    EXPECT_EQ(fileBytes(path), damaged);

    const QString recovered = dir.filePath(QStringLiteral("Recovered.recipedb"));
    // Recovery from the damaged older file still yields every recipe, upgraded, in a store that
    // opens with the check.
    const StoreRecovery::Result result = StoreRecovery::copyReadableRows(path, recovered);
    ASSERT_TRUE(result.made) << result.failure.toStdString();
    path = recovered;
    ASSERT_TRUE(openWith(checked(), &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), kRecipes);
}

TEST_F(StoreIntegrityTest, AnUnreadableObjectOfADamagedStoreStopsItsWrites)
{
    Error error;
    // Opened without a check, then damaged while open, so only noting an unreadable object can
    // lead to the damage being found.
    ASSERT_TRUE(openWith({}, &error)) << error.localizedDescription.toStdString();
    damagePages();
    const QByteArray damaged = fileBytes(path);
    VirtualClock clock;
    int told = 0;
    coordinator->setDamageHandler([&told](const QString&, const StoreIntegrity::Report&) { ++told; });
    // The first note starts a check of the file. The second is ignored, so the handler is told
    // once.
    store->noteUnreadableObject();
    store->noteUnreadableObject(); // checked once
    clock.advance(0);
    EXPECT_EQ(told, 1);
    // The damage found through the note makes the store refuse writes, as a check on opening
    // would.
    EXPECT_TRUE(store->isReadOnly());
    recipe(QStringLiteral("Written to a damaged file"));
    EXPECT_FALSE(context->save(&error));
    closeStack();
    EXPECT_EQ(fileBytes(path), damaged);
}

TEST_F(StoreIntegrityTest, AnUnreadableObjectOfAWholeStoreChangesNothing)
{
    Error error;
    ASSERT_TRUE(openWith({}, &error));
    // A note about a whole file finds nothing, so the store stays writable.
    store->noteUnreadableObject();
    EXPECT_FALSE(store->isReadOnly());
    recipe(QStringLiteral("Still saved"));
    EXPECT_TRUE(save());
}

TEST_F(StoreIntegrityTest, CopiesAsideKeepTheBytesUnderNamesOfTheirOwn)
{
    damagePages();
    const QByteArray original = fileBytes(path);
    QString message;
    const QString first = StoreIntegrity::copyAside(path, QStringLiteral("damaged"), &message);
    ASSERT_FALSE(first.isEmpty()) << message.toStdString();
    // A copy is named after the store with the reason in parentheses and keeps the store's
    // extension.
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("Test (damaged ")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".recipedb")));
    EXPECT_EQ(fileBytes(first), original);
    // The same bytes are kept once, however often they are set aside.
    EXPECT_EQ(StoreIntegrity::copyAside(path, QStringLiteral("damaged"), &message), first);
    // Two files remain: the store and its single copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // Bytes that changed since get a copy of their own, under a name of its own.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        // Eight bytes changed in the middle of the file make its contents differ from the first
        // copy's.
        file.write(QByteArray(8, '\x01'));
    }
    const QByteArray changed = fileBytes(path);
    const QString second = StoreIntegrity::copyAside(path, QStringLiteral("damaged"), &message);
    ASSERT_FALSE(second.isEmpty()) << message.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(fileBytes(first), original);
    EXPECT_EQ(fileBytes(second), changed);
    EXPECT_EQ(fileBytes(path), changed);

    // moveAside keeps the changed bytes under a new name and removes the file from its path.
    const QString moved = StoreIntegrity::moveAside(path, QStringLiteral("unreadable"), &message);
    ASSERT_FALSE(moved.isEmpty()) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(fileBytes(moved), changed);
}

TEST_F(StoreIntegrityTest, RecoveryCopiesEveryRowThatReadsIntoAStoreThatOpens)
{
    struct Case {
        const char* name;
        bool damaged;
    };
    // Whole runs before damaged on the same file, and path is restored after each case, so the
    // damaged case damages the file that SetUp left.
    for (const Case& c : { Case { "whole", false }, Case { "damaged", true } }) {
        SCOPED_TRACE(c.name);
        if (c.damaged)
            damagePages();
        const QByteArray before = fileBytes(path);
        const QString recovered = dir.filePath(QStringLiteral("Recovered.recipedb"));
        const StoreRecovery::Result result = StoreRecovery::copyReadableRows(path, recovered);
        ASSERT_TRUE(result.made) << result.failure.toStdString();
        // tablesCut is empty exactly when the file was not damaged.
        EXPECT_EQ(result.tablesCut.isEmpty(), !c.damaged);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_TRUE(StoreIntegrity::check(recovered).intact());

        const QString original = path;
        path = recovered;
        Error error;
        ASSERT_TRUE(openWith(checked(), &error)) << error.localizedDescription.toStdString();
        const qsizetype count = fetch(QStringLiteral("Recipe")).size();
        if (c.damaged) {
            // Three pages of names at most are lost, and the table's indexes still count them.
            EXPECT_LT(count, kRecipes);
            EXPECT_GT(count, kRecipes * 9 / 10);
            const QString table = StoreRecovery::tableOfEntity(QStringLiteral("Recipe"));
            ASSERT_TRUE(result.rowsMissed.contains(table)) << result.tablesCut.join(u',').toStdString();
            // Rows missed plus rows copied add up to every recipe, so the result accounts for each
            // row that was lost.
            EXPECT_EQ(count + result.rowsMissed.value(table), kRecipes);
        } else {
            EXPECT_EQ(count, kRecipes);
        }
        // The recovered store takes a save like any other.
        recipe(QStringLiteral("Saved into the recovered store"));
        EXPECT_TRUE(save());
        closeStack();
        path = original;
    }
}

} // namespace
