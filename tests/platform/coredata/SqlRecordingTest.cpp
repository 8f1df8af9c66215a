#include "SqlRecording.h"

#include "SqlConnection.h"
#include "SqlStatement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{

// Records `rows` rows (key, text, number) on `recorder` the way a save does: one statement of many
// rows while they last, then one row at a time, with statements that only run in between.
void recordRows(SqlConnection& recorder, SqlRecording& recording, int firstKey, int rows, int perStatement)
{
    recorder.startRecording(&recording);
    QString many = QStringLiteral("INSERT INTO t (k, s, n) VALUES ");
    for (int i = 0; i < perStatement; ++i)
        many += i ? QStringLiteral(",(?,?,?)") : QStringLiteral("(?,?,?)");
    int key = firstKey;
    for (; key + perStatement <= firstKey + rows; key += perStatement) {
        SqlStatement insert = recorder.prepare(many);
        for (int i = 0; i < perStatement; ++i) {
            insert.bindInt64(3 * i + 1, key + i);
            insert.bindText(3 * i + 2, QStringLiteral("line %1 ÿ").arg(key + i));
            if ((key + i) % 3)
                insert.bindDouble(3 * i + 3, (key + i) / 2.0);
        }
        ASSERT_TRUE(insert.run());
        recording.exec(QStringLiteral("UPDATE meta SET runs = runs + 1"));
    }
    for (; key < firstKey + rows; ++key) {
        SqlStatement insert = recorder.prepare(QStringLiteral("INSERT INTO t (k, s, n) VALUES (?,?,?)"));
        insert.bindInt64(1, key);
        insert.bindText(2, QStringLiteral("line %1 ÿ").arg(key));
        if (key % 3)
            insert.bindDouble(3, key / 2.0);
        ASSERT_TRUE(insert.run());
    }
    recorder.stopRecording();
}

void expectRows(SqlConnection& db, int rows)
{
    SqlStatement read = db.prepare(QStringLiteral("SELECT k, s, n FROM t ORDER BY k"));
    int key = 0;
    while (read.step() == SQLITE_ROW) {
        ASSERT_EQ(read.int64(0), key);
        ASSERT_EQ(read.text(1), QStringLiteral("line %1 ÿ").arg(key));
        if (key % 3)
            ASSERT_EQ(read.real(2), key / 2.0);
        else
            ASSERT_EQ(sqlite3_column_type(read.handle(), 2), SQLITE_NULL);
        ++key;
    }
    EXPECT_EQ(key, rows);
}

} // namespace

// A recording kept for the next save, as the store's worker keeps them, plays exactly what each
// save recorded: a batch of many thousand values (more than the recording first has room for,
// runs of any size side by side) and then a small save into the room the batch left.
TEST(SqlRecordingTest, ARecordingKeptForTheNextSavePlaysEachSaveExactly)
{
    const char* schema = "CREATE TABLE t (k INTEGER PRIMARY KEY, s TEXT, n REAL); "
                         "CREATE TABLE meta (runs INTEGER); INSERT INTO meta VALUES (0)";
    SqlConnection recorder;
    SqlConnection writer;
    ASSERT_TRUE(recorder.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    ASSERT_TRUE(writer.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    ASSERT_TRUE(recorder.exec(QString::fromLatin1(schema)));
    ASSERT_TRUE(writer.exec(QString::fromLatin1(schema)));

    SqlRecording recording;
    // 50,000 rows of three values, 150 of them to a statement (the rest of 50 one at a time).
    recordRows(recorder, recording, 0, 50000, 150);
    QString message;
    ASSERT_TRUE(recording.play(writer, &message)) << message.toStdString();
    expectRows(writer, 50000);
    recording.clear();
    EXPECT_TRUE(recording.isEmpty());

    recordRows(recorder, recording, 50000, 700, 32);
    ASSERT_TRUE(recording.play(writer, &message)) << message.toStdString();
    expectRows(writer, 50700);
    SqlStatement runs = writer.prepare(QStringLiteral("SELECT runs FROM meta"));
    ASSERT_EQ(runs.step(), SQLITE_ROW);
    EXPECT_EQ(runs.int64(0), 50000 / 150 + 700 / 32);
}
