#include "StoreWriter.h"

#include "SqlRecording.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace
{

std::unique_ptr<SqlRecording> recordingOf(const char* sql)
{
    auto recording = std::make_unique<SqlRecording>();
    recording->exec(QString::fromLatin1(sql));
    return recording;
}

} // namespace

// A write no one waits for (an index catching up) comes after the writes started before it, and
// rolls back unplayed when one of them did; a write started after it never depends on it.
TEST(StoreWriterTest, ADetachedWriteFollowsTheWritesBeforeItAndNoLaterWriteDependsOnIt)
{
    struct Case {
        const char* name;
        const char* before;
        const char* detached;
        bool detachedWritten;
        bool afterWritten;
    };
    const Case cases[] {
        { "all written", "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)", true, true },
        { "the detached one fails", "INSERT INTO t VALUES (1)", "INSERT INTO nowhere VALUES (2)", false,
            true },
        { "the one before fails", "INSERT INTO nowhere VALUES (1)", "INSERT INTO t VALUES (2)", false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Writes.db"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);

        std::atomic<int> detachedEnded { 0 };
        std::atomic<bool> detachedWritten { false };
        QString message;
        {
            StoreWriter writer(path, nullptr);
            StoreWriter::Ticket before = 0;
            StoreWriter::Ticket after = 0;
            ASSERT_TRUE(writer.start(recordingOf(c.before), nullptr, &before, &message));
            ASSERT_TRUE(writer.startDetached(
                recordingOf(c.detached),
                [&](bool written) {
                    detachedWritten = written;
                    ++detachedEnded;
                },
                &message));
            ASSERT_TRUE(writer.start(recordingOf("INSERT INTO t VALUES (3)"), nullptr, &after, &message));
            writer.wait(before, &message);
            EXPECT_EQ(writer.wait(after, &message), c.afterWritten) << message.toStdString();
        }
        EXPECT_EQ(detachedEnded, 1);
        EXPECT_EQ(detachedWritten, c.detachedWritten);

        sqlite3_stmt* rows = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE x = 2", -1, &rows, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(rows, 0), c.detachedWritten ? 1 : 0);
        sqlite3_finalize(rows);
        sqlite3_close(db);
    }
}

namespace
{

// playing(): tells the test the statement runs. held(): waits for the test to let it go on.
struct Signals {
    QSemaphore playing;
    QSemaphore release;
};

bool withSignals(SqlConnection& db, Signals* shared)
{
    const auto playing = [](sqlite3_context* context, int, sqlite3_value**) {
        static_cast<Signals*>(sqlite3_user_data(context))->playing.release();
        sqlite3_result_int(context, 1);
    };
    const auto held = [](sqlite3_context* context, int, sqlite3_value**) {
        static_cast<Signals*>(sqlite3_user_data(context))->release.acquire();
        sqlite3_result_int(context, 1);
    };
    return sqlite3_create_function(db.handle(), "playing", 0, SQLITE_UTF8, shared, playing, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_function(db.handle(), "held", 0, SQLITE_UTF8, shared, held, nullptr, nullptr)
        == SQLITE_OK;
}

int rowsOf(const QString& path, const char* where)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* rows = nullptr;
    const QByteArray sql = QByteArray("SELECT count(*) FROM t WHERE ") + where;
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr) == SQLITE_OK
        && sqlite3_step(rows) == SQLITE_ROW)
        count = sqlite3_column_int(rows, 0);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return count;
}

} // namespace

// A store about to close does not wait for a detached write (an index catching up, which the next
// opening does again): the one running rolls back at once, one queued never plays, the saves before
// and after it are written, and a detached write started afterwards plays again.
TEST(StoreWriterTest, AStoreAboutToCloseAbandonsItsDetachedWritesAndKeepsItsSaves)
{
    // Counts to a billion: only an interrupt ends it before the test does.
    const char* const endless = "WITH RECURSIVE c(x) AS (SELECT playing() UNION ALL SELECT x + 1 FROM c "
                                "WHERE x < 1000000000) INSERT INTO t SELECT 2 FROM c WHERE x = 1000000000";
    for (const bool running : { true, false }) {
        SCOPED_TRACE(running ? "running" : "queued");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Writes.db"));
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        Signals shared;
        std::atomic<int> detachedEnded { 0 };
        std::atomic<bool> detachedWritten { true };
        std::atomic<bool> laterWritten { false };
        QString message;
        StoreWriter writer(path, [&shared](SqlConnection& db, QString*) { return withSignals(db, &shared); });
        StoreWriter::Ticket before = 0;
        // Queued: the save before it is held until the writer is told to abandon.
        ASSERT_TRUE(writer.start(recordingOf(running ? "INSERT INTO t VALUES (1)"
                                                     : "INSERT INTO t SELECT 1 WHERE playing() AND held()"),
            nullptr, &before, &message));
        ASSERT_TRUE(writer.startDetached(
            recordingOf(endless),
            [&](bool written) {
                detachedWritten = written;
                ++detachedEnded;
            },
            &message));
        shared.playing.acquire();
        writer.abandonDetached();
        shared.release.release();
        StoreWriter::Ticket after = 0;
        ASSERT_TRUE(writer.start(recordingOf("INSERT INTO t VALUES (3)"), nullptr, &after, &message));
        ASSERT_TRUE(writer.startDetached(
            recordingOf("INSERT INTO t VALUES (4)"), [&](bool written) { laterWritten = written; },
            &message));
        EXPECT_TRUE(writer.wait(before, &message)) << message.toStdString();
        EXPECT_TRUE(writer.wait(after, &message)) << message.toStdString();
        writer.waitForAll();
        EXPECT_EQ(detachedEnded, 1);
        EXPECT_FALSE(detachedWritten);
        EXPECT_TRUE(laterWritten);
        EXPECT_EQ(rowsOf(path, "x = 1"), 1);
        EXPECT_EQ(rowsOf(path, "x = 2"), 0);
        EXPECT_EQ(rowsOf(path, "x IN (3, 4)"), 2);
    }
}

namespace
{

// The default file system with the write-ahead logs' syncs counted: each log file opened keeps the
// real file's methods but its sync.
struct LogSyncs {
    static inline sqlite3_vfs* real = nullptr;
    static inline const sqlite3_io_methods* realMethods = nullptr;
    static inline sqlite3_io_methods counted {};
    static inline sqlite3_vfs vfs {};
    static inline std::atomic<int> count { 0 };

    static int sync(sqlite3_file* file, int flags)
    {
        ++count;
        return realMethods->xSync(file, flags);
    }
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int code = real->xOpen(real, name, file, flags, outFlags);
        if (code == SQLITE_OK && file->pMethods && (flags & SQLITE_OPEN_WAL)) {
            realMethods = file->pMethods;
            counted = *realMethods;
            counted.xSync = sync;
            file->pMethods = &counted;
        }
        return code;
    }
    LogSyncs()
    {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "counting-log-syncs";
        vfs.pNext = nullptr;
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~LogSyncs() { sqlite3_vfs_unregister(&vfs); }
};

} // namespace

// The saves of a run of batches commit without waiting for the disk; once the run ends, its log is
// synced before anything else, and later saves wait for the disk again.
TEST(StoreWriterTest, DeferredSyncsAreMadeOnceWhenTheRunEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Writes.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t (x)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    LogSyncs syncs;
    QString message;
    StoreWriter writer(path, [](SqlConnection& db, QString* why) {
        return db.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL"), why);
    });
    // The first write starts the log, whose header is synced once however the commits go.
    StoreWriter::Ticket first = 0;
    ASSERT_TRUE(writer.start(recordingOf("INSERT INTO t VALUES (1)"), nullptr, &first, &message));
    ASSERT_TRUE(writer.wait(first, &message)) << message.toStdString();
    const int started = syncs.count;
    ASSERT_GE(started, 1);

    ASSERT_TRUE(writer.setSyncDeferred(true, &message));
    std::vector<StoreWriter::Ticket> tickets(3);
    for (StoreWriter::Ticket& ticket : tickets)
        ASSERT_TRUE(writer.start(recordingOf("INSERT INTO t VALUES (1)"), nullptr, &ticket, &message));
    for (const StoreWriter::Ticket ticket : tickets)
        EXPECT_TRUE(writer.wait(ticket, &message)) << message.toStdString();
    EXPECT_EQ(syncs.count, started);

    ASSERT_TRUE(writer.setSyncDeferred(false, &message)) << message.toStdString();
    EXPECT_EQ(syncs.count, started + 1);
    StoreWriter::Ticket later = 0;
    ASSERT_TRUE(writer.start(recordingOf("INSERT INTO t VALUES (2)"), nullptr, &later, &message));
    EXPECT_TRUE(writer.wait(later, &message));
    EXPECT_GE(syncs.count, started + 2);
    EXPECT_EQ(rowsOf(path, "x IN (1, 2)"), 5);
}
