#include "StoreFixture.h"

#include <QFile>
#include <sqlite3.h>

namespace
{

// The text encoding SQLite reports for the file, read without the store.
QString encodingOfFile(const QString& path)
{
    sqlite3* db = nullptr;
    QString encoding;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            encoding = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return encoding;
}

// A valid surrogate pair (the emoji), then a lone high unit and, at the end, a lone low unit. The
// result is not valid UTF-16, so Qt's toUtf8 cannot serve as the reference for it.
const QString loneSurrogates
    = QString::fromUtf16(u"a\U0001F600b") + QChar(0xD800) + QStringLiteral("z") + QChar(0xDFFF);

} // namespace

TEST(StoreTextTest, EveryStringRoundTripsThroughTheStoresUtf8)
{
    const QString cases[] = {
        QStringLiteral(""),
        QStringLiteral("plain"),
        QStringLiteral("Crème brûlée"),
        QString::fromUtf16(u"\uD7FF\uE000 한국 \U0001F600"), // either side of the surrogates; ED-led Hangul
        loneSurrogates,
        QString(QChar(0xDC00)) + QChar(0xD800), // a low before a high: two lone units, not a pair
        QString(QChar(0xDBFF)),
    };
    for (const QString& text : cases) {
        const QByteArray bytes = utf8Text(text);
        // utf8Text and stringFromUtf8Bytes must undo each other for every case, lone surrogates
        // included.
        EXPECT_EQ(stringFromUtf8Bytes(bytes.constData(), int(bytes.size())), text) << text.toStdString();
        // Only for valid UTF-16 must the bytes also match Qt's own UTF-8.
        if (text.isValidUtf16()) {
            EXPECT_EQ(bytes, text.toUtf8());
        }
    }
    // A null pointer gives a null string, while an empty buffer gives an empty non-null one. The
    // two must stay apart.
    EXPECT_TRUE(stringFromUtf8Bytes(nullptr, 0).isNull());
    EXPECT_FALSE(stringFromUtf8Bytes("", 0).isNull());
}

// Libraries written before the store kept UTF-8 are rewritten when first opened for writing.
class TextEncodingTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        // Set before SetUp so the fixture's new store is created in UTF-16le, then cleared at once
        // so stores opened later use the default.
        PersistentStore::setNewStoreTextEncodingForTesting(QStringLiteral("UTF-16le"));
        StoreFixture::SetUp();
        PersistentStore::setNewStoreTextEncodingForTesting(QString());
    }
    // Cleared again in case SetUp stopped before its own reset.
    void TearDown() override { PersistentStore::setNewStoreTextEncodingForTesting(QString()); }

    // An old library: names of every kind, a line, a category of the word index and a collection.
    void fillOldStore()
    {
        // Precondition: the library really is in the old encoding before it is filled.
        ASSERT_EQ(encodingOfFile(path), QStringLiteral("UTF-16le"));
        for (const QString& name : { QStringLiteral("Crème brûlée"), loneSurrogates, QStringLiteral("") })
            recipe(name);
        ManagedObject* soup = recipe(QStringLiteral("Soup"));
        ManagedObject* line = insert(QStringLiteral("Line"));
        line->setValueForKey(QStringLiteral("2 œufs"), QStringLiteral("text"));
        line->setValueForKey(QVariant::fromValue(soup), QStringLiteral("recipe"));
        ManagedObject* category = insert(QStringLiteral("Category"));
        category->setValueForKey(QStringLiteral("Soupes d'été"), QStringLiteral("name"));
        soup->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
        insert(QStringLiteral("Recipe")); // a name that stays NULL
        ASSERT_TRUE(save());
        // Kept so the tests can check that the rewrite keeps the store's metadata.
        uuid = store->metadata().value(PersistentStore::StoreUUIDKey).toString();
        // Closed so the next openStack opens the file afresh and decides whether to rewrite it.
        closeStack();
    }

    QStringList storedNames()
    {
        QStringList result;
        for (ManagedObject* r : fetchAll(QStringLiteral("Recipe"))) {
            const QVariant name = r->valueForKey(QStringLiteral("name"));
            // A NULL name is shown as "<null>" so it can be told apart from the empty name.
            result.append(name.isNull() ? QStringLiteral("<null>") : name.toString());
        }
        result.sort();
        return result;
    }

    // Sorted the same way as storedNames, so the two lists can be compared directly.
    const QStringList expectedNames = [] {
        QStringList names { QStringLiteral("Crème brûlée"), loneSurrogates, QStringLiteral(""),
            QStringLiteral("Soup"), QStringLiteral("<null>") };
        names.sort();
        return names;
    }();
    QString uuid;
};

TEST_F(TextEncodingTest, AnOldLibraryIsRewrittenAsUtf8WithEverythingItHeld)
{
    ASSERT_NO_FATAL_FAILURE(fillOldStore());
    // Opening for writing is what triggers the rewrite to UTF-8.
    ASSERT_NO_FATAL_FAILURE(openStack());
    EXPECT_EQ(encodingOfFile(path), QStringLiteral("UTF-8"));
    // The temporary ".utf8" file used for the rewrite must be gone afterwards.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".utf8")));
    EXPECT_EQ(store->metadata().value(PersistentStore::StoreUUIDKey).toString(), uuid);
    EXPECT_EQ(storedNames(), expectedNames);

    // Relationships, the word index (made again from the rows) and the name index's order.
    const QList<ManagedObject*> soups = fetch(
        QStringLiteral("Recipe"), QStringLiteral("category.name HASWORDS %@"), { QStringLiteral("ete") });
    ASSERT_EQ(names(soups), QStringList { QStringLiteral("Soup") });
    // ingredients is reached from the recipe side of the Line's recipe relationship.
    const QList<ManagedObject*> lines = soups.first()->objectsForKey(QStringLiteral("ingredients"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first()->valueForKey(QStringLiteral("text")).toString(), QStringLiteral("2 œufs"));
    EXPECT_EQ(names(fetch(
                  QStringLiteral("Recipe"), QStringLiteral("name BEGINSWITH %@"), { QStringLiteral("Cr") })),
        QStringList { QStringLiteral("Crème brûlée") });

    // The rewritten library takes new work and keeps it.
    recipe(QStringLiteral("Tarte Tatin"));
    ASSERT_TRUE(save());
    // Reopening shows that the save after the rewrite lasted: the five old names plus one.
    ASSERT_NO_FATAL_FAILURE(openStack());
    EXPECT_EQ(storedNames().size(), expectedNames.size() + 1);
}

TEST_F(TextEncodingTest, AReadOnlyOldLibraryIsReadAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(fillOldStore());
    // With ReadOnlyOption the store must read the UTF-16le file as it is, word index included.
    ASSERT_NO_FATAL_FAILURE(openStack({ { PersistentStoreCoordinator::ReadOnlyOption, true } }));
    EXPECT_EQ(storedNames(), expectedNames);
    EXPECT_EQ(names(fetch(
                  QStringLiteral("Category"), QStringLiteral("name HASWORDS %@"), { QStringLiteral("ete") })),
        QStringList { QStringLiteral("Soupes d'été") });
    closeStack();
    // The file is checked after closing, to show it was never rewritten.
    EXPECT_EQ(encodingOfFile(path), QStringLiteral("UTF-16le"));
}

TEST_F(TextEncodingTest, WhatAnInterruptedRewriteLeftIsDiscarded)
{
    ASSERT_NO_FATAL_FAILURE(fillOldStore());
    QFile leftover(path + QStringLiteral(".utf8"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    // Writes SQLite's header string followed by a little text, which looks like an interrupted
    // rewrite rather than a whole database.
    leftover.write("SQLite format 3\0 half a file", 28);
    leftover.close();
    ASSERT_NO_FATAL_FAILURE(openStack());
    // The leftover does not stop the rewrite, and it is removed without any of its content being
    // used.
    EXPECT_EQ(encodingOfFile(path), QStringLiteral("UTF-8"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".utf8")));
    EXPECT_EQ(storedNames(), expectedNames);
}
