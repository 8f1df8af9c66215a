#include "StoreFixture.h"

#include <set>

// The store's count of each recipe's lines: what it tells is what the saved lines are, after
// lines come, go and move, their recipe goes, and whatever made the file.
class MemberCountTest : public StoreFixture
{
protected:
    ManagedObject* line(ManagedObject* owner, const QString& text)
    {
        ManagedObject* l = insert(QStringLiteral("Line"));
        l->setValueForKey(text, QStringLiteral("text"));
        l->setValueForKey(QVariant::fromValue(owner), QStringLiteral("recipe"));
        return l;
    }

    // The recipes the store answers for, by name, with their line counts.
    std::map<QString, qsizetype> counts(const QList<ManagedObject*>& recipes)
    {
        std::map<QString, qsizetype> byName;
        const std::vector<qsizetype> stored
            = context->storedCountsOfMembers(recipes, QStringLiteral("ingredients"));
        EXPECT_TRUE(stored.empty() || qsizetype(stored.size()) == recipes.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            if (stored[i] >= 0)
                byName[recipes.at(qsizetype(i))->valueForKey(QStringLiteral("name")).toString()] = stored[i];
        }
        return byName;
    }

    std::map<QString, qsizetype> countsOfAll() { return counts(fetch(QStringLiteral("Recipe"))); }

    using Counts = std::map<QString, qsizetype>;
};

TEST_F(MemberCountTest, FollowsLinesThatComeGoAndMove)
{
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    ManagedObject* salad = recipe(QStringLiteral("Salad"));
    ManagedObject* stew = recipe(QStringLiteral("Stew"));
    ManagedObject* leek = line(soup, QStringLiteral("leek"));
    ManagedObject* stock = line(soup, QStringLiteral("stock"));
    line(soup, QStringLiteral("salt"));
    line(stew, QStringLiteral("beef"));
    for (int i = 0; i < 40; ++i)
        recipe(QStringLiteral("Empty %1").arg(i, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(save());
    // Asked for a few of many recipes or for all of them.
    EXPECT_EQ(counts({ soup, salad, stew }), (Counts { { "Salad", 0 }, { "Soup", 3 }, { "Stew", 1 } }));
    EXPECT_EQ(countsOfAll().at("Soup"), 3);

    // A new line leaves out only the recipe it joins; a changed one, every recipe.
    line(salad, QStringLiteral("lettuce"));
    EXPECT_EQ(counts({ soup, salad, stew }), (Counts { { "Soup", 3 }, { "Stew", 1 } }));
    ASSERT_TRUE(save());
    leek->setValueForKey(QVariant::fromValue(salad), QStringLiteral("recipe"));
    EXPECT_EQ(counts({ soup, salad, stew }), Counts {});
    context->deleteObject(stock);
    ASSERT_TRUE(save());
    EXPECT_EQ(counts({ soup, salad, stew }), (Counts { { "Salad", 2 }, { "Soup", 1 }, { "Stew", 1 } }));

    // A recipe that goes takes its lines along; one made afterwards starts from none.
    context->deleteObject(stew);
    ASSERT_TRUE(save());
    ManagedObject* pie = recipe(QStringLiteral("Pie"));
    line(pie, QStringLiteral("apples"));
    line(pie, QStringLiteral("pastry"));
    ASSERT_TRUE(save());
    closeStack();
    openStack();
    EXPECT_EQ(counts(fetch(QStringLiteral("Recipe"), QStringLiteral("NOT name BEGINSWITH 'Empty'"))),
        (Counts { { "Pie", 2 }, { "Salad", 2 }, { "Soup", 1 } }));
}

// A store written before the counts (or with them lost) gets them when opened; one opened
// read-only without them counts its lines.
TEST_F(MemberCountTest, AStoreWithoutTheCountsGetsThemWhenOpened)
{
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    line(soup, QStringLiteral("leek"));
    line(soup, QStringLiteral("stock"));
    recipe(QStringLiteral("Salad"));
    ASSERT_TRUE(save());
    const char* dropCounts
        = "DROP TRIGGER counts_t_Line_r_recipe_insert; DROP TRIGGER counts_t_Line_r_recipe_update; "
          "DROP TRIGGER counts_t_Line_r_recipe_delete; DROP TABLE counts_t_Line_r_recipe;";
    ASSERT_NO_FATAL_FAILURE(runOnClosedFile(dropCounts));
    openStack({ { PersistentStoreCoordinator::ReadOnlyOption, true } });
    EXPECT_EQ(countsOfAll(), (Counts { { "Salad", 0 }, { "Soup", 2 } }));

    closeStack();
    openStack();
    EXPECT_EQ(countsOfAll(), (Counts { { "Salad", 0 }, { "Soup", 2 } }));
    line(fetch(QStringLiteral("Recipe"), QStringLiteral("name == 'Salad'")).value(0),
        QStringLiteral("lettuce"));
    ASSERT_TRUE(save());
    EXPECT_EQ(countsOfAll(), (Counts { { "Salad", 1 }, { "Soup", 2 } }));
}

// Which targets the owners' members reach is the same whether the store reads the members of a
// few owners or every member reaching a target (for many owners): here categories, their recipes
// and the recipes' pictures.
TEST_F(MemberCountTest, TargetsReachedAreTheSameForFewOwnersAndForMany)
{
    QList<ManagedObject*> categories;
    QList<ManagedObject*> images;
    for (int i = 0; i < 1200; ++i) {
        ManagedObject* category = insert(QStringLiteral("Category"));
        category->setValueForKey(QStringLiteral("Category %1").arg(i), QStringLiteral("name"));
        categories.append(category);
        for (int j = 0; j < (i % 4 == 1 ? 3 : 1); ++j) {
            ManagedObject* r = recipe(QStringLiteral("Recipe %1.%2").arg(i).arg(j));
            r->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
            if ((i + j) % 3 != 0) {
                ManagedObject* image = insert(QStringLiteral("Image"));
                r->setValueForKey(QVariant::fromValue(image), QStringLiteral("image"));
                if (image && i % 5 != 0)
                    images.append(image);
            }
        }
    }
    ASSERT_TRUE(save());
    using Pairs = std::multiset<std::pair<ManagedObject*, ManagedObject*>>;
    const auto reached = [&](const QList<ManagedObject*>& owners) {
        Pairs pairs;
        const auto found = context->storedTargetsOfMembers(
            owners, QStringLiteral("recipes"), QStringLiteral("image"), images);
        EXPECT_TRUE(found);
        for (const auto& [place, target] :
            found.value_or(std::vector<std::pair<qsizetype, ManagedObject*>>()))
            pairs.insert({ owners.at(place), target });
        return pairs;
    };
    const auto walked = [&](const QList<ManagedObject*>& owners) {
        Pairs pairs;
        for (ManagedObject* owner : owners) {
            for (ManagedObject* r : owner->objectsForKey(QStringLiteral("recipes"))) {
                ManagedObject* image = r->objectForKey(QStringLiteral("image"));
                if (image && images.contains(image))
                    pairs.insert({ owner, image });
            }
        }
        return pairs;
    };
    const QList<ManagedObject*> few = categories.mid(0, 12);
    EXPECT_EQ(reached(few), walked(few));
    EXPECT_FALSE(walked(few).empty());
    EXPECT_EQ(reached(categories), walked(categories));
}

// Saves of many lines while the counts may fall behind (the batches of an opening) set the counts
// aside once for the whole run, not batch after batch: the file's schema changes with the first
// save only. The counts told meanwhile, counted from the lines, are right; they are whole again
// once the run ends, or, when the program ended first (killed), once the store opens again, with
// the lines moved and deleted meanwhile where they went.
TEST_F(MemberCountTest, CountsLeftBehindByARunOfBigSavesAreRightMeanwhileAndAfter)
{
    const auto fileNumber = [this](const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const qint64 number
            = statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return number;
    };
    // Recipes whose stored count is not their lines'.
    const char* wrongCounts
        = "SELECT count(*) FROM t_Recipe r LEFT JOIN counts_t_Line_r_recipe c ON c.owner = r.pk "
          "WHERE ifnull(c.members, 0) != (SELECT count(*) FROM t_Line l WHERE l.r_recipe = r.pk)";
    const char* countsKept = "SELECT count(*) FROM sqlite_master WHERE name = 'counts_t_Line_r_recipe'";
    constexpr int kLines = 300;
    for (const bool killed : { false, true }) {
        SCOPED_TRACE(killed ? "closed behind" : "caught up");
        closeStack();
        path = dir.filePath(killed ? QStringLiteral("Killed.recipedb") : QStringLiteral("CaughtUp.recipedb"));
        openStack();
        ManagedObject* soup = recipe(QStringLiteral("Soup"));
        line(soup, QStringLiteral("leek"));
        ASSERT_TRUE(save());

        context->setWordIndexesMayFallBehind(true);
        qint64 schema = -1;
        for (int batch = 0; batch < 3; ++batch) {
            ManagedObject* owner = recipe(QStringLiteral("Batch %1").arg(batch));
            for (int i = 0; i < kLines; ++i)
                line(owner, QStringLiteral("line %1").arg(i));
            Error error;
            ASSERT_TRUE(context->saveInBackground(nullptr, &error))
                << error.localizedDescription.toStdString();
            ASSERT_TRUE(context->finishBackgroundSave(&error)) << error.localizedDescription.toStdString();
            const qint64 now = fileNumber("PRAGMA schema_version");
            if (batch > 0) {
                EXPECT_EQ(now, schema) << "batch " << batch;
            }
            schema = now;
        }
        EXPECT_EQ(countsOfAll(),
            (Counts { { "Batch 0", kLines }, { "Batch 1", kLines }, { "Batch 2", kLines }, { "Soup", 1 } }));
        ManagedObject* moved
            = fetch(QStringLiteral("Line"), QStringLiteral("recipe.name == 'Batch 0'")).value(0);
        moved->setValueForKey(QVariant::fromValue(soup), QStringLiteral("recipe"));
        context->deleteObject(
            fetch(QStringLiteral("Line"), QStringLiteral("recipe.name == 'Batch 1'")).value(0));
        ASSERT_TRUE(save());
        const Counts after { { "Batch 0", kLines - 1 }, { "Batch 1", kLines - 1 }, { "Batch 2", kLines },
            { "Soup", 2 } };
        EXPECT_EQ(countsOfAll(), after);

        if (killed) {
            closeStack();
            EXPECT_EQ(fileNumber(countsKept), 0);
            openStack();
            soup = fetch(QStringLiteral("Recipe"), QStringLiteral("name == 'Soup'")).value(0);
        } else {
            context->setWordIndexesMayFallBehind(false);
            store->awaitWrites();
        }
        EXPECT_EQ(countsOfAll(), after);
        EXPECT_EQ(fileNumber(countsKept), 1);
        EXPECT_EQ(fileNumber(wrongCounts), 0);
        // Followed by their triggers again.
        line(soup, QStringLiteral("salt"));
        context->deleteObject(
            fetch(QStringLiteral("Line"), QStringLiteral("recipe.name == 'Batch 2'")).value(0));
        ASSERT_TRUE(save());
        EXPECT_EQ(fileNumber(wrongCounts), 0);
        EXPECT_EQ(countsOfAll().at("Soup"), 3);
        EXPECT_EQ(countsOfAll().at("Batch 2"), kLines - 1);
    }
}
