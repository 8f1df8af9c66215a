/*
 * Tests how a store opens when things go wrong: a creation killed at each write, an unwritable
 * folder or file, a file cut or padded, a model version that is not an integer, a full disk, and
 * another library's log lying beside the file. Where a failure has to end or limit the process,
 * the coordinator runs in a forked child: a VFS there exits mid-write, or a file-size limit makes
 * writes fail. The parent then reopens the file through openAt with a fresh coordinator. Most
 * cases compare the file's bytes and its -wal, -shm and -journal companions before and after, to
 * show that a refused or read-only opening leaves the library as it found it.
 */
#include "CoreDataErrors.h"
#include "Log.h"
#include "StoreDamage.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Replaces the file's whole contents, creating the file if it is missing.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Lists which of SQLite's companion files exist beside `path`, by suffix, in a fixed order; an
// empty list means nothing was left behind.
QStringList companionsOf(const QString& path)
{
    QStringList present;
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        if (QFileInfo::exists(path + QString::fromLatin1(suffix)))
            present.append(QString::fromLatin1(suffix));
    }
    return present;
}

// Runs `sql` on an existing file through plain SQLite, without the store, and returns false if the
// opening or any statement fails. Without SQLITE_OPEN_CREATE, a missing file fails rather than
// being made.
bool execRaw(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed even when the opening failed, since sqlite3_open_v2 can still hand back a connection,
    // and closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// A default VFS that ends the process on the main database file's write after the first `budget`,
// as a power cut or a kill would: what was written stays, nothing after it happens.
namespace KillingVfs
{

// The default VFS as found at install; every call not replaced below goes to it.
sqlite3_vfs* base = nullptr;
// A copy of the default VFS, registered under its own name with only xOpen replaced.
sqlite3_vfs vfs;
// The main database file's own methods, which every counted write still goes through.
const sqlite3_io_methods* baseMethods = nullptr;
// A copy of those methods with xWrite replaced by the counting write.
sqlite3_io_methods countingMethods;
// The number of main-file writes still allowed before the process ends.
int budget = 0;

int countedWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    // Counts down once per write and ends the process before a write once none are left.
    // install(0) ends at the first write, and install(n) lets n writes through; _exit skips
    // destructors, so nothing more is written.
    if (budget-- <= 0)
        _exit(0);
    return baseMethods->xWrite(file, data, amount, offset);
}

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = base->xOpen(base, name, file, flags, outFlags);
    // Only main-database files get the counting methods, while journals and logs write normally.
    // The table is copied from the file's own methods at each such open.
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && file->pMethods) {
        baseMethods = file->pMethods;
        countingMethods = *baseMethods;
        countingMethods.xWrite = countedWrite;
        file->pMethods = &countingMethods;
    }
    return rc;
}

void install(int writes)
{
    // sqlite3_vfs_find(nullptr) returns the current default. Registering the copy with 1 makes it
    // the default, so the coordinator's connections in the child use it.
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = "killing";
    vfs.xOpen = open;
    budget = writes;
    sqlite3_vfs_register(&vfs, 1);
}

} // namespace KillingVfs

class StoreOpeningTest : public StoreFixture
{
protected:
    // Clears any fake writability check a test installed, so the next test does not inherit it.
    void TearDown() override { PersistentStore::setWritabilityCheckForTesting(nullptr); }

    // The fixture's store with two recipes, closed.
    void saveSampleAndClose()
    {
        recipe(QStringLiteral("Bread"));
        recipe(QStringLiteral("Soup"));
        ASSERT_TRUE(save());
        closeStack();
    }

    // Hides the fixture's version: the context is reset before the coordinator it works through,
    // and store is cleared because it belonged to that coordinator.
    void closeStack()
    {
        context.reset();
        coordinator.reset();
        store = nullptr;
    }

    // Opens `at` with a fresh coordinator; the store, or nullptr with `error` set.
    PersistentStore* openAt(const QString& at, const QVariantMap& options = {}, Error* error = nullptr)
    {
        closeStack();
        coordinator = std::make_unique<PersistentStoreCoordinator>(model.get());
        store = coordinator->addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, QString(), at, options, error);
        if (store)
            context = newContext();
        return store;
    }

    // Runs `body` in a child process and returns its exit status.
    template <typename Body> int inChild(Body body)
    {
        // The stack is closed before the fork, so neither process holds connections the other
        // opened.
        closeStack();
        const pid_t child = fork();
        if (child == 0)
            body(); // ends the process
        int status = -1;
        // Blocks until the child ends and returns its raw status, to be read with WIFEXITED and
        // WEXITSTATUS.
        waitpid(child, &status, 0);
        return status;
    }
};

TEST_F(StoreOpeningTest, CreationKilledAtAnyWriteReopensAsAWorkingStore)
{
    // A kill at every main-file write of the creation in turn, until one creation completes. The
    // first commit writes the schema's pages with a journal of the empty file; the switch to the
    // write-ahead log then rewrites the header with a journal of the whole file.
    QSet<quint32> hotJournalSizes;
    bool completed = false;
    // Each try lets one more main-file write through than the one before. The loop stops once a
    // child finishes the creation and exits with 1, or after 1000 tries.
    for (int writes = 0; !completed && writes < 1000; ++writes) {
        SCOPED_TRACE(writes);
        // Each try uses a file of its own, so what one kill leaves never mixes with the next try.
        const QString at = dir.filePath(QStringLiteral("Killed%1.recipedb").arg(writes));
        const int status = inChild([&] {
            KillingVfs::install(writes);
            PersistentStoreCoordinator c(model.get());
            const bool created
                = c.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, QString(), at);
            _exit(created ? 1 : 0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        completed = WEXITSTATUS(status) == 1;
        const QByteArray journal = fileBytes(at + QStringLiteral("-journal"));
        // A journal of at least 20 bytes beside a non-empty main file is left over from an
        // unfinished transaction. Its big-endian value at offset 16 is the file's size in pages
        // before that transaction, so 0 marks the first commit's journal of the empty file.
        if (journal.size() >= 20 && QFileInfo(at).size() > 0)
            hotJournalSizes.insert(qFromBigEndian<quint32>(journal.constData() + 16));

        Error error;
        // Whatever the kill left, a normal opening has to recover it into an empty store that
        // takes a save and keeps it across a reopen.
        ASSERT_TRUE(openAt(at, {}, &error)) << error.localizedDescription.toStdString();
        EXPECT_TRUE(fetch(QStringLiteral("Recipe")).isEmpty());
        recipe(QStringLiteral("Bread"));
        ASSERT_TRUE(save());
        ASSERT_TRUE(openAt(at, {}, &error)) << error.localizedDescription.toStdString();
        EXPECT_EQ(names(fetch(QStringLiteral("Recipe"))), QStringList { QStringLiteral("Bread") });
        closeStack();
    }
    EXPECT_TRUE(completed);
    // Both kinds of journal were left behind and recovered.
    EXPECT_TRUE(hotJournalSizes.contains(0));
    EXPECT_GE(hotJournalSizes.size(), 2);
}

TEST_F(StoreOpeningTest, UnwritableLibraryOpensReadOnly)
{
    saveSampleAndClose();
    const QString folder = QFileInfo(path).absolutePath();
    const QString canonical = QFileInfo(path).absoluteFilePath();
    struct Case {
        const char* name;
        QString unwritable; // what the writability check refuses
        QVariantMap options;
        QString reason;
    };
    const QList<Case> cases {
        { "folder", folder, {}, QStringLiteral("The folder “%1” cannot be written.").arg(folder) },
        { "file", canonical, {}, QStringLiteral("The file “Test.recipedb” is read-only.") },
        { "option", QString(), { { PersistentStoreCoordinator::ReadOnlyOption, true } }, QString() },
    };
    const QByteArray before = fileBytes(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString unwritable = c.unwritable;
        // The fake check refuses only the path named by the case. An empty path refuses nothing,
        // which leaves the read-only option as the only cause.
        PersistentStore::setWritabilityCheckForTesting(
            [unwritable](const QString& at) { return QFileInfo(at).absoluteFilePath() != unwritable; });
        Log::Capture log;
        Error error;
        ASSERT_TRUE(openAt(path, c.options, &error)) << error.localizedDescription.toStdString();
        EXPECT_TRUE(store->isReadOnly());
        EXPECT_FALSE(store->readOnlyReason().isEmpty());
        // The option case has no fixed wording for the reason, but it must still give one.
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(store->readOnlyReason(), c.reason);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("read-only"))) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(store->readOnlyReason()));
        EXPECT_EQ(names(fetch(QStringLiteral("Recipe"))),
            (QStringList { QStringLiteral("Bread"), QStringLiteral("Soup") }));
        // A case-insensitive predicate still fetches from a read-only store.
        EXPECT_EQ(fetch(QStringLiteral("Recipe"), QStringLiteral("name ==[c] 'soup'")).size(), 1);
        // A read-only opening leaves no log, shared memory or journal beside the file.
        EXPECT_EQ(companionsOf(path), QStringList());

        recipe(QStringLiteral("Cake"));
        // The refused save names the read-only state and its reason, and the file's bytes stay as
        // they were.
        EXPECT_FALSE(context->save(&error));
        EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreSaveError);
        EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("read-only")))
            << error.localizedDescription.toStdString();
        EXPECT_TRUE(error.localizedDescription.contains(store->readOnlyReason()));
        closeStack();
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(companionsOf(path), QStringList());
    }
    // With the fake removed, the same file opens writable with no reason, so nothing about the
    // read-only opening lingered in the file.
    PersistentStore::setWritabilityCheckForTesting(nullptr);
    ASSERT_TRUE(openAt(path));
    EXPECT_FALSE(store->isReadOnly());
    EXPECT_TRUE(store->readOnlyReason().isEmpty());
}

TEST_F(StoreOpeningTest, ReadOnlyStoreThatNeedsAnUpgradeIsRefused)
{
    saveSampleAndClose();
    // Version 1 makes the file need an upgrade. A read-only opening cannot write the upgrade, so
    // it is refused and the file stays as it was.
    ASSERT_TRUE(execRaw(path, "UPDATE meta SET value = 1 WHERE key = 'KitchoraModelVersion'"));
    const QByteArray before = fileBytes(path);
    Error error;
    EXPECT_FALSE(openAt(path, { { PersistentStoreCoordinator::ReadOnlyOption, true } }, &error));
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("read-only")))
        << error.localizedDescription.toStdString();
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("upgraded")));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(companionsOf(path), QStringList());
}

TEST_F(StoreOpeningTest, LibraryWithoutWritePermissionOpensReadOnly)
{
    // Permission bits do not stop root, so the test would prove nothing when run as root.
    if (geteuid() == 0)
        GTEST_SKIP() << "modes do not stop root from writing";
    saveSampleAndClose();
    const QByteArray before = fileBytes(path);
    struct Case {
        QString protectedPath;
        mode_t mode;
    };
    // First the folder is made 0555, then the file 0444; each is put back before the next case.
    const Case cases[] = { { QFileInfo(path).absolutePath(), 0555 }, { path, 0444 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protectedPath.toStdString());
        const QByteArray name = QFile::encodeName(c.protectedPath);
        struct stat original;
        ASSERT_EQ(stat(name.constData(), &original), 0);
        ASSERT_EQ(chmod(name.constData(), c.mode), 0);
        Error error;
        const bool opened = openAt(path, {}, &error);
        // Everything is gathered before the mode is restored, so a failing assertion cannot leave
        // a path unwritable for the fixture's cleanup.
        const bool readOnly = opened && store->isReadOnly();
        const QStringList found = opened ? names(fetch(QStringLiteral("Recipe"))) : QStringList();
        if (opened)
            recipe(QStringLiteral("Cake"));
        const bool saved = opened && context->save();
        closeStack();
        // Only the permission bits of the saved mode are put back.
        chmod(name.constData(), original.st_mode & 07777);
        ASSERT_TRUE(opened) << error.localizedDescription.toStdString();
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(found, (QStringList { QStringLiteral("Bread"), QStringLiteral("Soup") }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(companionsOf(path), QStringList());
    }
}

TEST_F(StoreOpeningTest, FileOfPartPagesIsRefusedUntouched)
{
    saveSampleAndClose();
    const QByteArray good = fileBytes(path);
    // The saved file is a whole number of 4096-byte pages. The cases cut or pad it by one byte or
    // one page, and each has to be refused with the invalid-type code and stay as written.
    ASSERT_EQ(good.size() % 4096, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases {
        { "one byte short", good.left(good.size() - 1) },
        { "one byte over", good + QByteArray(1, '\0') },
        { "one page short", good.left(good.size() - 4096) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        Error error;
        EXPECT_FALSE(openAt(path, {}, &error));
        EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreInvalidType);
        EXPECT_EQ(error.localizedDescription,
            QStringLiteral("The file “Test.recipedb” is not a library store or is damaged."));
        EXPECT_EQ(fileBytes(path), c.bytes);
        EXPECT_EQ(companionsOf(path), QStringList());
    }
}

TEST_F(StoreOpeningTest, ModelVersionThatIsNoIntegerIsRefusedUntouched)
{
    saveSampleAndClose();
    const QByteArray good = fileBytes(path);
    struct Case {
        const char* value;
        bool opens;
    };
    // Only an integer, stored as text or as a number, opens. Text that is not wholly digits, a
    // real and a blob are refused.
    const Case cases[] = { { "'abc'", false }, { "'2x'", false }, { "''", false }, { "2.5", false },
        { "x'02'", false }, { "'2'", true }, { "2", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts from the good bytes, so no case sees the change the previous one made.
        writeBytes(path, good);
        const QByteArray sql
            = QByteArray("UPDATE meta SET value = ") + c.value + " WHERE key = 'KitchoraModelVersion'";
        ASSERT_TRUE(execRaw(path, sql.constData()));
        const QByteArray before = fileBytes(path);
        Error error;
        PersistentStore* opened = openAt(path, {}, &error);
        EXPECT_EQ(opened != nullptr, c.opens) << error.localizedDescription.toStdString();
        if (c.opens) {
            // The two recipes from saveSampleAndClose, read through a version stored as text or as
            // a number.
            EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), 2);
            closeStack();
            continue;
        }
        EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreInvalidType);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(companionsOf(path), QStringList());
    }
}

TEST_F(StoreOpeningTest, RefusedOpenAndMetadataReadLeaveNoFilesBehind)
{
    saveSampleAndClose();
    const QByteArray good = fileBytes(path);
    // Reading the metadata of a good file leaves no companions beside it.
    EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        PersistentStoreCoordinator::SQLiteStoreType, path));
    EXPECT_EQ(companionsOf(path), QStringList());

    struct Case {
        const char* name;
        const char* sql;
        QVariantMap options;
    };
    const QVariantMap noMigration { { PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption,
        false } };
    // The cases are a missing meta table, version 99, and version 1 with automatic migration
    // turned off; each has to be refused.
    const Case cases[] = {
        { "no metadata", "DROP TABLE meta", {} },
        { "newer model", "UPDATE meta SET value = 99 WHERE key = 'KitchoraModelVersion'", {} },
        { "upgrade not allowed", "UPDATE meta SET value = 1 WHERE key = 'KitchoraModelVersion'",
            noMigration },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, good);
        ASSERT_TRUE(execRaw(path, c.sql));
        // execRaw left no companions, so any found afterwards come from the opening or the
        // metadata read.
        ASSERT_EQ(companionsOf(path), QStringList());
        Error error;
        EXPECT_FALSE(openAt(path, c.options, &error));
        EXPECT_EQ(companionsOf(path), QStringList());
        // A metadata read of the refused file must leave nothing behind either; its result is not
        // needed here.
        PersistentStoreCoordinator::metadataForPersistentStoreOfType(
            PersistentStoreCoordinator::SQLiteStoreType, path);
        EXPECT_EQ(companionsOf(path), QStringList());
    }
}

TEST_F(StoreOpeningTest, StoreThatCannotBeCreatedLeavesNoFile)
{
    const QString at = dir.filePath(QStringLiteral("Full.recipedb"));
    const int status = inChild([&] {
        // With SIGXFSZ ignored, a write past the 4096-byte file-size limit fails with an error
        // instead of the signal killing the child, so the creation fails in the store's own code.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 4096, 4096 };
        setrlimit(RLIMIT_FSIZE, &limit);
        PersistentStoreCoordinator c(model.get());
        Error error;
        const bool opened = c.addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, QString(), at, {}, &error);
        // The child exits with 1 if the store opened, 0 if it was refused with the open error, and
        // 2 for any other refusal.
        _exit(opened ? 1 : error.code == CoreDataErrors::PersistentStoreOpenError ? 0 : 2);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The failed creation leaves neither the store file nor any companion.
    EXPECT_FALSE(QFileInfo::exists(at));
    EXPECT_EQ(companionsOf(at), QStringList());
}

// A full disk at start fails making the log's shared memory, which SQLite calls a disk I/O error;
// the cook is told the disk is full, and the library is left as it was.
TEST_F(StoreOpeningTest, AFullDiskAtOpeningIsToldAsAFullDisk)
{
    saveSampleAndClose();
    const QByteArray before = fileBytes(path);
    const int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        // An 8192-byte file-size limit, with SIGXFSZ ignored as above, makes the opening's writes
        // fail with an error rather than a signal.
        const rlimit limit { 8192, 8192 };
        setrlimit(RLIMIT_FSIZE, &limit);
        PersistentStoreCoordinator c(model.get());
        Error error;
        const bool opened = c.addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, QString(), path, {}, &error);
        // The message goes to stderr so that a failing case shows what the cook was told.
        fprintf(stderr, "%s\n", qPrintable(error.localizedDescription));
        _exit(opened ? 1 : error.localizedDescription.contains(QStringLiteral("the disk is full")) ? 0 : 2);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The refused opening leaves the library's bytes and companions as they were.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(companionsOf(path), QStringList());
}

} // namespace

namespace
{

// A copy of another library taken while it ran keeps its last changes in its log; that log put
// beside this library (a backup restored next to it) must never become its pages.
TEST_F(StoreOpeningTest, AnotherLibrarysLogBesideTheFileIsSetAsideUnapplied)
{
    saveSampleAndClose();
    const QByteArray before = fileBytes(path);
    // A second library saved once keeps its change in its -wal. The log is read before the close,
    // after which it may be emptied.
    const QString other = dir.filePath(QStringLiteral("Other.recipedb"));
    ASSERT_TRUE(openAt(other));
    recipe(QStringLiteral("Only in the other library"));
    ASSERT_TRUE(save());
    const QByteArray otherLog = fileBytes(other + QStringLiteral("-wal"));
    ASSERT_FALSE(otherLog.isEmpty());
    closeStack();

    struct Case {
        const char* name;
        bool readOnly;
    };
    for (const Case& c : { Case { "read-only", true }, Case { "writable", false } }) {
        SCOPED_TRACE(c.name);
        // Each case puts the other library's log beside this file before opening.
        writeBytes(path + QStringLiteral("-wal"), otherLog);
        Error error;
        QVariantMap options;
        if (c.readOnly)
            options.insert(PersistentStoreCoordinator::ReadOnlyOption, true);
        if (c.readOnly) {
            // Nowhere to move it: refused, the file and the log as they were.
            EXPECT_FALSE(openAt(path, options, &error));
            EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("another library")))
                << error.localizedDescription.toStdString();
            EXPECT_EQ(fileBytes(path + QStringLiteral("-wal")), otherLog);
            EXPECT_EQ(fileBytes(path), before);
            continue;
        }
        ASSERT_TRUE(openAt(path, options, &error)) << error.localizedDescription.toStdString();
        // The writable opening moves the foreign log aside and reports where it went, with the
        // log's bytes kept there unchanged.
        const QString aside = store->foreignLogSetAside();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_EQ(fileBytes(aside), otherLog);
        // Only this library's own rows are read; the other library's recipe never becomes one of
        // its pages.
        EXPECT_EQ(names(fetch(QStringLiteral("Recipe"))),
            (QStringList { QStringLiteral("Bread"), QStringLiteral("Soup") }));
        recipe(QStringLiteral("Cake"));
        ASSERT_TRUE(save());
        // After a save and a reopen, no foreign log remains, and the saved recipe shows that the
        // log now in use is this library's own.
        ASSERT_TRUE(openAt(path));
        EXPECT_TRUE(store->foreignLogSetAside().isEmpty());
        EXPECT_EQ(names(fetch(QStringLiteral("Recipe"))),
            (QStringList { QStringLiteral("Bread"), QStringLiteral("Cake"), QStringLiteral("Soup") }));
    }
}

} // namespace
