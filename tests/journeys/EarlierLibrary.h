#pragma once

#include <QString>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

// What the version before the device receipts had: no receipt column, another model.
inline constexpr const char* kEarlierVersion
    = "DROP INDEX IF EXISTS i_t_Recipe_a_deviceReceipt; "
      "ALTER TABLE t_Recipe DROP COLUMN a_deviceReceipt; "
      "UPDATE meta SET value = 'an earlier model' WHERE key = 'KitchoraModelVersionHash';";

// Runs SQL on the closed library file; the first row's first column of the last statement, as text.
inline QString onFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The indexes of names compare in code point order: for UTF-8, the bytes'.
    sqlite3_create_collation(
        db, "KCP", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
            const int compared = std::memcmp(a, b, size_t(std::min(n1, n2)));
            return compared != 0 ? compared : n1 - n2;
        });
    QString answer;
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(
                  db, sql,
                  [](void* out, int, char** values, char**) {
                      *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
                      return 0;
                  },
                  &answer, &message),
        SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return answer;
}
