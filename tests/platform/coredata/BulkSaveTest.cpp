#include "StoreFixture.h"
#include "UndoManager.h"

// A save that adds many rows to a table writes their member counts and words all at once, without
// the triggers: what the store keeps must be what the triggers keep for the same changes made in
// small saves, through further inserts, renames, deletes and undo.
class BulkSaveTest : public StoreFixture
{
protected:
    void TearDown() override
    {
        if (context)
            context->setUndoManager(nullptr);
    }

    // Far more rows to a table than a save writes through the triggers.
    static constexpr int kRecipes = 400;

    void saveEvery(int objects, int* made)
    {
        if (objects > 0 && ++*made % objects == 0) {
            ASSERT_TRUE(save());
        }
    }

    // The library both ways: `smallSaves` saves every few objects, else everything is one save.
    void build(bool smallSaves)
    {
        const int every = smallSaves ? 7 : 0;
        int made = 0;
        for (int i = 0; i < kRecipes; ++i) {
            ManagedObject* category = insert(QStringLiteral("Category"));
            category->setValueForKey(QStringLiteral("Sauces d'été %1").arg(i), QStringLiteral("name"));
            saveEvery(every, &made);
            ManagedObject* r = recipe(QStringLiteral("Recipe %1").arg(i, 3, 10, QLatin1Char('0')));
            if (i % 3 == 0)
                r->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
            for (int j = 0; j < i % 5; ++j) {
                ManagedObject* line = insert(QStringLiteral("Line"));
                line->setValueForKey(QStringLiteral("line %1").arg(j), QStringLiteral("text"));
                // A line without a recipe counts for none.
                if (j != 3)
                    line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
                saveEvery(every, &made);
            }
        }
        ASSERT_TRUE(save());
    }

    // Later changes, the same both ways: a few more lines, a rename, lines and recipes deleted.
    void change()
    {
        const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
        ASSERT_EQ(recipes.size(), kRecipes);
        for (int i = 0; i < 3; ++i) {
            ManagedObject* line = insert(QStringLiteral("Line"));
            line->setValueForKey(QVariant::fromValue(recipes.at(i * 10)), QStringLiteral("recipe"));
        }
        for (ManagedObject* category : fetch(QStringLiteral("Category"), QStringLiteral("name ENDSWITH '7'")))
            category->setValueForKey(QStringLiteral("Winter stews"), QStringLiteral("name"));
        for (ManagedObject* line : fetch(QStringLiteral("Line"), QStringLiteral("text == 'line 1'")))
            context->deleteObject(line);
        for (int i = 1; i < kRecipes; i += 9)
            context->deleteObject(recipes.at(i));
        ASSERT_TRUE(save());
    }

    struct Kept {
        QStringList counts; // recipe name (or its key once gone) and count
        QStringList words; // category name and the words the index holds for it, in order
        QStringList triggers;
        bool operator==(const Kept&) const = default;
    };

    static QStringList rows(sqlite3* db, const char* sql)
    {
        QStringList result;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                row.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
            result.append(row.join(u'|'));
        }
        sqlite3_finalize(statement);
        return result;
    }

    // What the store keeps beside the rows, read from its closed file; the stack opens again.
    Kept kept()
    {
        closeStack();
        Kept result;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        result.counts = rows(db,
            "SELECT coalesce(r.a_name, c.owner), c.members FROM counts_t_Line_r_recipe c "
            "LEFT JOIN t_Recipe r ON r.pk = c.owner ORDER BY 1");
        // The index keeps no copy of the text: its words are read from the index itself.
        EXPECT_EQ(
            sqlite3_exec(db, "CREATE VIRTUAL TABLE temp.v USING fts5vocab(main, words_t_Category, instance)",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        result.words = rows(db,
            "SELECT coalesce(c.a_name, w.doc), group_concat(w.term, ' ') FROM (SELECT doc, term FROM v "
            "ORDER BY doc, offset) w LEFT JOIN t_Category c ON c.pk = w.doc GROUP BY w.doc ORDER BY 1");
        result.triggers
            = rows(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
        sqlite3_close(db);
        openStack();
        return result;
    }

    // Runs the steps on a new store file; what it keeps after each.
    std::vector<Kept> run(const QString& file, bool smallSaves)
    {
        closeStack();
        path = dir.filePath(file);
        openStack();
        std::vector<Kept> states;
        UndoManager undo;
        context->setUndoManager(&undo);
        undo.beginUndoGrouping();
        build(smallSaves);
        undo.endUndoGrouping();
        states.push_back(kept());

        change();
        states.push_back(kept());

        // Undoing the whole library's making takes it out in one save.
        context->setUndoManager(&undo);
        undo.beginUndoGrouping();
        build(false);
        undo.endUndoGrouping();
        context->processPendingChanges();
        undo.undo();
        EXPECT_TRUE(save());
        context->setUndoManager(nullptr);
        states.push_back(kept());
        return states;
    }
};

TEST_F(BulkSaveTest, KeepsWhatTheTriggersKeep)
{
    const std::vector<Kept> bulk = run(QStringLiteral("Bulk.recipedb"), false);
    const std::vector<Kept> small = run(QStringLiteral("Small.recipedb"), true);
    ASSERT_EQ(bulk.size(), small.size());
    for (size_t step = 0; step < bulk.size(); ++step) {
        EXPECT_EQ(bulk[step].counts, small[step].counts) << "step " << step;
        EXPECT_EQ(bulk[step].words, small[step].words) << "step " << step;
        EXPECT_EQ(bulk[step].triggers, small[step].triggers) << "step " << step;
    }
    // The steps changed what is kept, and the index finds words by their folded text.
    EXPECT_EQ(bulk[0].counts.size(), kRecipes - kRecipes / 5);
    EXPECT_TRUE(bulk[0].counts.contains(QStringLiteral("Recipe 004|3")));
    EXPECT_TRUE(bulk[0].words.contains(QStringLiteral("Sauces d'été 12|sauces d ete 12")))
        << bulk[0].words.value(12).toStdString();
    EXPECT_NE(bulk[1].counts, bulk[0].counts);
    EXPECT_NE(bulk[1].words, bulk[0].words);
    EXPECT_EQ(bulk[2].words.size(), bulk[1].words.size());
}
