// A long import lets go of the saved objects only their links hold, and the graph stays whole:
// what was let go comes back from the store when read, and what someone may still hold stays.
#include "StoreFixture.h"
#include "UndoManager.h"

class ReleaseObjectsTest : public StoreFixture
{
protected:
    static QStringList lineTexts(const ManagedObject* recipe)
    {
        return names(recipe->objectsForKey(QStringLiteral("ingredients")), QStringLiteral("text"));
    }

    // A saved recipe of three lines and a picture; returns its items.
    QList<ManagedObject*> savedRecipeWithItems()
    {
        soup = recipe(QStringLiteral("Soup"));
        QList<ManagedObject*> items;
        for (const char* text : { "1 leek", "2 carrots", "salt" }) {
            ManagedObject* line = insert(QStringLiteral("Line"));
            line->setValueForKey(QString::fromLatin1(text), QStringLiteral("text"));
            line->setValueForKey(QVariant::fromValue(soup), QStringLiteral("recipe"));
            items.append(line);
        }
        ManagedObject* image = insert(QStringLiteral("Image"));
        image->setValueForKey(QByteArray("png"), QStringLiteral("data"));
        soup->setValueForKey(QVariant::fromValue(image), QStringLiteral("image"));
        items.append(image);
        EXPECT_TRUE(save());
        return items;
    }

    ManagedObject* soup = nullptr;
};

TEST_F(ReleaseObjectsTest, SavedItemsAreLetGoAndComeBackFromTheStore)
{
    const QList<ManagedObject*> items = savedRecipeWithItems();
    ASSERT_EQ(soup->objectsForKey(QStringLiteral("ingredients")).size(), 3); // loaded: it held them
    const qsizetype registered = context->registeredObjects().size();

    EXPECT_TRUE(context->releaseObjects(items + items).isEmpty());
    EXPECT_EQ(context->registeredObjects().size(), registered - items.size());
    EXPECT_FALSE(soup->hasChanges());

    EXPECT_EQ(lineTexts(soup),
        (QStringList { QStringLiteral("1 leek"), QStringLiteral("2 carrots"), QStringLiteral("salt") }));
    ManagedObject* image = soup->objectForKey(QStringLiteral("image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->valueForKey(QStringLiteral("data")).toByteArray(), QByteArray("png"));
    EXPECT_EQ(objectOf(image->valueForKey(QStringLiteral("recipe"))), soup);
    for (ManagedObject* line : soup->objectsForKey(QStringLiteral("ingredients")))
        EXPECT_EQ(objectOf(line->valueForKey(QStringLiteral("recipe"))), soup);

    // The objects read again are whole: a change to one is saved.
    soup->objectsForKey(QStringLiteral("ingredients"))
        .value(0)
        ->setValueForKey(QStringLiteral("3 leeks"), QStringLiteral("text"));
    ASSERT_TRUE(save());
    openStack();
    EXPECT_EQ(lineTexts(fetch(QStringLiteral("Recipe")).value(0)).size(), 3);
    EXPECT_TRUE(lineTexts(fetch(QStringLiteral("Recipe")).value(0)).contains(QStringLiteral("3 leeks")));
}

TEST_F(ReleaseObjectsTest, WhatMayStillBeHeldIsKept)
{
    const QList<ManagedObject*> items = savedRecipeWithItems();
    ManagedObject* line = items.first();
    UndoManager undo;
    const struct {
        const char* why;
        std::function<void()> arrange;
        QList<ManagedObject*> offered;
        std::function<void()> restore;
    } cases[] = {
        { "the context has unsaved changes",
            [this] { soup->setValueForKey(QStringLiteral("Broth"), QStringLiteral("name")); }, items,
            [this] { context->rollback(); } },
        { "undo records", [this, &undo] { context->setUndoManager(&undo); }, items,
            [this] { context->setUndoManager(nullptr); } },
        { "a recipe holds its members", [] {}, { soup }, [] {} },
        { "an observer holds it",
            [line] {
                line->addObserver(QStringLiteral("text"),
                    [](ManagedObject*, const QString&, const QVariant&, const QVariant&) {});
            },
            { line }, [] {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.arrange();
        EXPECT_EQ(context->releaseObjects(c.offered), c.offered);
        c.restore();
    }
    EXPECT_EQ(lineTexts(soup),
        (QStringList { QStringLiteral("1 leek"), QStringLiteral("2 carrots"), QStringLiteral("salt") }));
    EXPECT_EQ(line->valueForKey(QStringLiteral("text")).toString(), QStringLiteral("1 leek"));
}

// What a launch read stays in SQLite's page cache until the store gives it back; the store reads
// the same afterwards.
TEST_F(ReleaseObjectsTest, TheStoresPageCacheIsGivenBackAndReadAgain)
{
    for (int i = 0; i < 3000; ++i)
        recipe(QStringLiteral("Recipe %1 with a name long enough to fill a few pages").arg(i));
    ASSERT_TRUE(save());
    openStack();
    ASSERT_EQ(fetch(QStringLiteral("Recipe")).size(), 3000);
    PersistentStore* store = coordinator->persistentStores().value(0);
    ASSERT_NE(store, nullptr);
    const sqlite3_int64 before = sqlite3_memory_used();
    store->releaseMemory();
    EXPECT_LT(sqlite3_memory_used(), before - 100 * 1024);
    openStack();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), 3000);
}
