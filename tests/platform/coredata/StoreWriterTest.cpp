#include "StoreWriter.h"

#include "SqlRecording.h"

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
