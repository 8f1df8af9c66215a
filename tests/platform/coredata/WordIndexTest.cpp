#include "PredicateSqlCompiler.h"
#include "StoreFixture.h"
#include "UndoManager.h"

// The store's word index of category names: what a word finds is what the saved names hold, after
// any change, an undone one included, and whatever made the file.
class WordIndexTest : public StoreFixture
{
protected:
    void TearDown() override
    {
        if (context)
            context->setUndoManager(nullptr);
    }

    ManagedObject* category(const QString& name)
    {
        ManagedObject* c = insert(QStringLiteral("Category"));
        c->setValueForKey(name, QStringLiteral("name"));
        return c;
    }

    // The categories the store finds for the phrase, by its index alone (no unsaved change).
    QStringList found(const QString& phrase)
    {
        EXPECT_FALSE(context->hasChanges());
        const Predicate predicate
            = *Predicate::predicateWithFormat(QStringLiteral("name HASWORDS %@"), { phrase });
        const PredicateSqlCompiler::Result sql
            = PredicateSqlCompiler(*store, model->entityNamed(QStringLiteral("Category"))).compile(predicate);
        EXPECT_TRUE(sql.exact && sql.sql.contains(QStringLiteral("words_"))) << sql.sql.toStdString();
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Category"));
        request.setPredicate(predicate);
        request.setSortDescriptors({ SortDescriptor(QStringLiteral("name")) });
        return names(context->executeFetchRequest(request).value_or(QList<ManagedObject*>()));
    }

    // Runs SQL on the closed store's file and opens it again.
    void onFile(const char* sql)
    {
        ASSERT_NO_FATAL_FAILURE(runOnClosedFile(sql));
        openStack();
    }
};

TEST_F(WordIndexTest, FollowsInsertsRenamesDeletesAndUndo)
{
    UndoManager undo;
    context->setUndoManager(&undo);
    category(QStringLiteral("Soupes d'été"));
    ManagedObject* cakes = category(QStringLiteral("Cakes & Tarts"));
    ManagedObject* stews = category(QStringLiteral("Winter stews"));
    undo.endUndoGrouping();
    ASSERT_TRUE(save());
    EXPECT_EQ(found(QStringLiteral("ETE")), QStringList { "Soupes d'été" });
    EXPECT_EQ(found(QStringLiteral("tart")), QStringList {}); // a whole word unless it ends in "*"
    EXPECT_EQ(found(QStringLiteral("tart*")), QStringList { "Cakes & Tarts" });
    EXPECT_EQ(found(QStringLiteral("winter stews")), QStringList { "Winter stews" });

    undo.beginUndoGrouping();
    cakes->setValueForKey(QStringLiteral("Pies"), QStringLiteral("name"));
    context->deleteObject(stews);
    undo.endUndoGrouping();
    ASSERT_TRUE(save());
    EXPECT_EQ(found(QStringLiteral("cakes")), QStringList {});
    EXPECT_EQ(found(QStringLiteral("pies")), QStringList { "Pies" });
    EXPECT_EQ(found(QStringLiteral("stews")), QStringList {});

    undo.undo();
    ASSERT_TRUE(save());
    EXPECT_EQ(found(QStringLiteral("pies")), QStringList {});
    EXPECT_EQ(found(QStringLiteral("cakes")), QStringList { "Cakes & Tarts" });
    EXPECT_EQ(found(QStringLiteral("stews")), QStringList { "Winter stews" });

    context->setUndoManager(nullptr);
    closeStack();
    openStack();
    EXPECT_EQ(found(QStringLiteral("cakes")), QStringList { "Cakes & Tarts" });
}

// A store written before the index (or with its index lost) gets it filled when opened.
TEST_F(WordIndexTest, AStoreWithoutTheIndexGetsItWhenOpened)
{
    category(QStringLiteral("Breakfast"));
    category(QStringLiteral("Late breakfast"));
    ASSERT_TRUE(save());
    ASSERT_NO_FATAL_FAILURE(
        onFile("DROP TRIGGER words_t_Category_insert; DROP TRIGGER words_t_Category_update; "
               "DROP TRIGGER words_t_Category_delete; DROP TABLE words_t_Category;"
               "INSERT INTO t_Category (pk, ent, a_name) SELECT max(pk) + 1, ent, 'Brunch' "
               "FROM t_Category;"));
    EXPECT_EQ(found(QStringLiteral("breakfast")), QStringList({ "Breakfast", "Late breakfast" }));
    EXPECT_EQ(found(QStringLiteral("brunch")), QStringList { "Brunch" });

    // and kept in step from then on.
    category(QStringLiteral("Supper"));
    ASSERT_TRUE(save());
    EXPECT_EQ(found(QStringLiteral("supper")), QStringList { "Supper" });
}
