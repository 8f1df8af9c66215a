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

// The index as an earlier program made it, keeping a copy of the folded text, and lacking the row
// "Brunch" that was added without it.
constexpr const char* kIndexKeepingTheText
    = "DROP TRIGGER words_t_Category_insert; DROP TRIGGER words_t_Category_update; "
      "DROP TRIGGER words_t_Category_delete; DROP TABLE words_t_Category; "
      "DELETE FROM meta WHERE key = 'WordIndexFolding'; "
      "INSERT INTO t_Category (pk, ent, a_name) SELECT max(pk) + 1, ent, 'Brunch' FROM t_Category; "
      "CREATE VIRTUAL TABLE words_t_Category USING fts5(\"a_name\", tokenize = 'unicode61 remove_diacritics "
      "0'); "
      "INSERT INTO words_t_Category (rowid, a_name) SELECT pk, lower(a_name) FROM t_Category "
      "WHERE a_name <> 'Brunch'; "
      "CREATE TRIGGER words_t_Category_insert AFTER INSERT ON t_Category BEGIN INSERT INTO words_t_Category "
      "(rowid, a_name) VALUES (new.pk, kfold(new.a_name, 1, 1)); END; "
      "CREATE TRIGGER words_t_Category_update AFTER UPDATE OF a_name ON t_Category BEGIN DELETE FROM "
      "words_t_Category WHERE rowid = old.pk; INSERT INTO words_t_Category (rowid, a_name) VALUES (new.pk, "
      "kfold(new.a_name, 1, 1)); END; "
      "CREATE TRIGGER words_t_Category_delete AFTER DELETE ON t_Category BEGIN DELETE FROM words_t_Category "
      "WHERE rowid = old.pk; END;";

// Read-only, such a library is searched through the index it has; writable, it gets the index
// made anew once, with triggers that take out the words of renamed and deleted rows.
TEST_F(WordIndexTest, AnIndexKeepingTheTextIsMadeAnewWhenOpened)
{
    category(QStringLiteral("Breakfast"));
    category(QStringLiteral("Late breakfast"));
    ASSERT_TRUE(save());
    ASSERT_NO_FATAL_FAILURE(runOnClosedFile(kIndexKeepingTheText));
    ASSERT_NO_FATAL_FAILURE(openStack({ { PersistentStoreCoordinator::ReadOnlyOption, true } }));
    EXPECT_EQ(found(QStringLiteral("breakfast")), QStringList({ "Breakfast", "Late breakfast" }));

    closeStack();
    openStack();
    EXPECT_EQ(found(QStringLiteral("breakfast")), QStringList({ "Breakfast", "Late breakfast" }));
    EXPECT_EQ(found(QStringLiteral("brunch")), QStringList { "Brunch" });
    const QList<ManagedObject*> categories = fetch(QStringLiteral("Category"));
    ASSERT_EQ(names(categories), QStringList({ "Breakfast", "Brunch", "Late breakfast" }));
    context->deleteObject(categories[0]);
    categories[2]->setValueForKey(QStringLiteral("Supper"), QStringLiteral("name"));
    ASSERT_TRUE(save());
    EXPECT_EQ(found(QStringLiteral("breakfast")), QStringList {});
    EXPECT_EQ(found(QStringLiteral("late")), QStringList {});
    EXPECT_EQ(found(QStringLiteral("supper")), QStringList { "Supper" });

    closeStack();
    openStack();
    EXPECT_EQ(found(QStringLiteral("brunch")), QStringList { "Brunch" });
    EXPECT_EQ(found(QStringLiteral("supper")), QStringList { "Supper" });
}

// An index is made anew only when it may hold words its triggers could not take out: here a
// stray row of the index, which survives opening as long as the index is kept.
TEST_F(WordIndexTest, IsMadeAnewOnlyWhenTheFoldingChanged)
{
    category(QStringLiteral("Breakfast"));
    ASSERT_TRUE(save());
    struct Case {
        const char* name;
        const char* change;
        bool madeAnew;
    };
    // In this order: the second finds what the first recorded.
    const Case cases[] {
        { "other folding", "UPDATE meta SET value = 'other' WHERE key = 'WordIndexFolding';", true },
        { "same folding", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(runOnClosedFile(
            (QByteArray(c.change) + "INSERT INTO words_t_Category (rowid, a_name) VALUES (1000000, 'stray');")
                .constData()));
        openStack();
        EXPECT_EQ(found(QStringLiteral("breakfast")), QStringList { "Breakfast" });
        closeStack();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* stray = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                      "SELECT count(*) FROM words_t_Category WHERE words_t_Category MATCH 'stray'", -1,
                      &stray, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stray), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stray, 0), c.madeAnew ? 0 : 1);
        sqlite3_finalize(stray);
        sqlite3_close(db);
        openStack();
    }
}

// Saves of many rows made while the index may fall behind leave it behind: a word still finds every
// row, from the text. Renames and deletions meanwhile, of rows the index holds and of rows it does
// not, leave no stray word once it has caught up: in the background when the run of saves ends,
// or, when the program ended first (killed), made anew as the store opens.
TEST_F(WordIndexTest, AnIndexLeftBehindFindsEveryRowAndCatchesUpOrIsMadeAnewWhenOpened)
{
    const EntityDescription* entity = model->entityNamed(QStringLiteral("Category"));
    // Every category, through the index or the text, whichever the store has.
    const auto anyway = [this](const QString& phrase) {
        return names(fetch(QStringLiteral("Category"), QStringLiteral("name HASWORDS %@"), { phrase }));
    };
    const auto fileRows = [this](const char* sql) {
        QStringList rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    };
    constexpr int kMany = 300;
    for (const bool killed : { false, true }) {
        SCOPED_TRACE(killed ? "closed behind" : "caught up");
        closeStack();
        path = dir.filePath(killed ? QStringLiteral("Killed.recipedb") : QStringLiteral("CaughtUp.recipedb"));
        openStack();
        for (int i = 1; i <= kMany; ++i)
            category(QStringLiteral("Old %1").arg(i));
        ASSERT_TRUE(save());
        const QStringList triggers
            = (closeStack(), fileRows("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
        openStack();
        ASSERT_TRUE(store->holdsWordsOfEveryRow(entity));

        context->setWordIndexesMayFallBehind(true);
        for (int i = 1; i <= kMany; ++i)
            category(QStringLiteral("New %1").arg(i));
        Error error;
        ASSERT_TRUE(context->saveInBackground(nullptr, &error)) << error.localizedDescription.toStdString();
        ASSERT_TRUE(context->finishBackgroundSave(&error)) << error.localizedDescription.toStdString();
        EXPECT_FALSE(store->holdsWordsOfEveryRow(entity));
        EXPECT_EQ(anyway(QStringLiteral("new 7")), QStringList { "New 7" });
        EXPECT_EQ(anyway(QStringLiteral("old 7")), QStringList { "Old 7" });

        fetch(QStringLiteral("Category"), QStringLiteral("name == 'Old 1'"))
            .value(0)
            ->setValueForKey(QStringLiteral("Renamed old"), QStringLiteral("name"));
        fetch(QStringLiteral("Category"), QStringLiteral("name == 'New 1'"))
            .value(0)
            ->setValueForKey(QStringLiteral("Renamed new"), QStringLiteral("name"));
        context->deleteObject(fetch(QStringLiteral("Category"), QStringLiteral("name == 'Old 2'")).value(0));
        context->deleteObject(fetch(QStringLiteral("Category"), QStringLiteral("name == 'New 2'")).value(0));
        category(QStringLiteral("Late one"));
        ASSERT_TRUE(save());
        EXPECT_EQ(anyway(QStringLiteral("renamed")), QStringList({ "Renamed new", "Renamed old" }));

        if (killed) {
            closeStack();
            EXPECT_EQ(fileRows("SELECT key FROM meta WHERE key LIKE 'WordIndexFillBehind.%'"),
                QStringList { "WordIndexFillBehind.words_t_Category" });
            openStack();
        } else {
            context->setWordIndexesMayFallBehind(false);
            store->awaitWrites();
        }
        EXPECT_TRUE(store->holdsWordsOfEveryRow(entity));
        EXPECT_EQ(found(QStringLiteral("renamed")), QStringList({ "Renamed new", "Renamed old" }));
        for (const char* gone : { "old 1", "old 2", "new 1", "new 2" })
            EXPECT_EQ(found(QString::fromLatin1(gone)), QStringList {}) << gone;
        EXPECT_EQ(found(QStringLiteral("new 3")), QStringList { "New 3" });
        EXPECT_EQ(found(QStringLiteral("old 3")), QStringList { "Old 3" });
        EXPECT_EQ(found(QStringLiteral("late")), QStringList { "Late one" });
        EXPECT_EQ(found(QStringLiteral("new")).size(), kMany - 1);
        EXPECT_EQ(found(QStringLiteral("old")).size(), kMany - 1);

        // The index is followed by its own triggers again, and no longer behind.
        closeStack();
        EXPECT_EQ(fileRows("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"), triggers);
        EXPECT_EQ(fileRows("SELECT key FROM meta WHERE key LIKE 'WordIndexFill%'"), QStringList {});
        openStack();
        category(QStringLiteral("Supper"));
        ASSERT_TRUE(save());
        EXPECT_EQ(found(QStringLiteral("supper")), QStringList { "Supper" });
    }
}
