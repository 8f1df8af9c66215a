#include "ImportFixture.h"
#include "RecipeIngredientMO.h"
#include "TaggedTextBlockImporter.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

// A recipe whose lists go to the store as rows stores what the same blocks made into objects
// store: every value of every line, step and note, and the same ingredient for each line.
namespace
{

QString shown(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("<null>") : value.toString();
}

class TaggedTextBlockRowsTest : public ImportFixture
{
protected:
    RecipeMO* import(const QVariantMap& blocks, bool asRows)
    {
        TaggedTextBlockImporter importer;
        importer.setListsAsRows(asRows);
        RecipeMO* recipe = importer.recipeFromTaggedTextBlocks(blocks);
        EXPECT_TRUE(recipe);
        return recipe;
    }

    // Each item of the recipe's lists with every value it stores, in index order.
    static QStringList stored(RecipeMO* recipe)
    {
        QStringList items;
        for (ManagedObject* line : recipe->sortedItemsForKey(QStringLiteral("ingredients"))) {
            const ManagedObject* ingredient = line->objectForKey(QStringLiteral("baseIngredient"));
            QStringList values { QStringLiteral("ingredient") };
            for (const char* key : { "index", "displayString", "amount", "measure", "modifier" })
                values.append(shown(line->valueForKey(QString::fromLatin1(key))));
            values.append(ingredient ? ingredient->objectID().URIRepresentation().toString()
                                     : QStringLiteral("<none>"));
            values.append(
                ingredient ? ingredient->valueForKey(QStringLiteral("name")).toString() : QString());
            items.append(values.join(u'|'));
        }
        for (const char* key : { "directions", "notes" }) {
            for (ManagedObject* item : recipe->sortedItemsForKey(QString::fromLatin1(key)))
                items.append(
                    QStringList { QString::fromLatin1(key), shown(item->valueForKey(QStringLiteral("index"))),
                        shown(item->valueForKey(QStringLiteral("text"))) }
                        .join(u'|'));
        }
        return items;
    }

    // Imports each case as rows, then as objects, saves, and compares the pairs after the save
    // and in a context opened afresh on the store; `alsoCheck` runs in each.
    void expectRowsStoreWhatObjectsStore(
        const QList<QVariantMap>& cases, const std::function<void()>& alsoCheck = {})
    {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            for (const bool asRows : { true, false }) {
                RecipeMO* recipe = import(cases[i], asRows);
                ASSERT_TRUE(recipe);
                recipe->setValueForKey(
                    QStringLiteral("%1 %2").arg(asRows ? "rows" : "objects").arg(i), "name");
            }
        }
        ASSERT_TRUE(save());
        for (const char* when : { "saved", "reopened" }) {
            if (alsoCheck)
                alsoCheck();
            for (qsizetype i = 0; i < cases.size(); ++i) {
                RecipeMO* rows = recipeNamed(QStringLiteral("rows %1").arg(i));
                RecipeMO* objects = recipeNamed(QStringLiteral("objects %1").arg(i));
                ASSERT_TRUE(rows && objects);
                const QString expected = stored(objects).join(u'\n');
                EXPECT_FALSE(expected.isEmpty());
                EXPECT_EQ(stored(rows).join(u'\n').toStdString(), expected.toStdString())
                    << "case " << i << " " << when;
            }
            // The placeholders of empty lists are made when read, and never saved.
            context->rollback();
            openStack();
        }
    }

    RecipeMO* recipeNamed(const QString& name)
    {
        for (ManagedObject* recipe : fetchAll("Recipe")) {
            if (recipe->valueForKey("name").toString() == name)
                return dynamic_cast<RecipeMO*>(recipe);
        }
        return nullptr;
    }

    // The lines of an ingredient that belong to recipes made as rows, and as objects.
    std::pair<int, int> linesByMode(const QString& ingredient)
    {
        std::pair<int, int> counts;
        for (ManagedObject* object : fetchAll("Ingredient")) {
            if (object->valueForKey("name").toString() != ingredient)
                continue;
            for (ManagedObject* line : object->objectsForKey("recipeIngredients")) {
                const QString recipe = line->valueForKeyPath("recipe.name").toString();
                counts.first += recipe.startsWith("rows ");
                counts.second += recipe.startsWith("objects ");
            }
        }
        return counts;
    }
};

} // namespace

TEST_F(TaggedTextBlockRowsTest, ListsStoredAsRowsMatchListsStoredAsObjects)
{
    // "flour" is in the library already; the other names are made by the first line naming them.
    insertNamed("Ingredient", "flour");
    ASSERT_TRUE(save());
    IngredientTrie::rebuildIngredientTries();

    const char* directions
        = "1. Preheat the oven\nto 200 degrees.\n2. Mix well\nThen bake\nInstructions\nStep 3\n"
          "Serve warm.";
    const char* notes = "Note: keeps well\nfreezes\n- and then slice";
    const QList<const char*> blocks = {
        "2 cups flour\n1 tbsp sugar\n500 g flour",
        "1 1/2 cups milk\n\xC2\xBD tsp salt\n\xE2\x85\x93 cup (80ml) olive oil\n0.25 l cream",
        "3 zarfuls tea\n2 handfuls of quenelles of pike",
        "2 onions, chopped\n1 cup walnuts, finely chopped\n4 large eggs, beaten",
        "3\ncups boiling water\n1 1/2\n\ncups sugar\n70 g\nflour",
        "For the sauce:\n\xE2\x96\xA2 3 tomatoes\nIngredients\nPRINT RECIPE\n1 kg flour",
        "\xE2\x80\xA2 1 cup sugar\n\n- 2 eggs\n* 3 apples\n\"1 lemon\"\n(1 tsp salt (optional))",
        "2 eggs\n3",
        "200 g cr\xC3\xA8me fra\xC3\xAE"
        "che\n1 Prise Salz\n2 \xE4\xB8\xAA \xE9\xB8\xA1\xE8\x9B\x8B\n"
        "\xC2\xBC tasse de caf\xC3\xA9",
        "salt\npepper to taste\nflour",
    };
    QList<QVariantMap> cases;
    for (const char* block : blocks) {
        cases.append({ { "Ingredients", QString::fromUtf8(block) },
            { "Directions", QString::fromUtf8(directions) }, { "Notes", QString::fromUtf8(notes) } });
    }
    // No lists at all, lists of nothing but headings or marks, and a second block of a list.
    cases.append({ { "Name", "Bare" } });
    cases.append(
        { { "Ingredients", "Ingredients\n---" }, { "Directions", "12.\n\n---" }, { "Notes", "- \n" } });
    cases.append({ { "Ingredients", "1 egg\n2 figs" }, { "ingredients", "3 plums" },
        { "Directions", "Stir." }, { "directions", "Whisk.\nFold." } });
    // Directions join a line that starts a known ingredient.
    cases.append({ { "Directions", "Melt the\nflour slowly\nServe" } });
    // The library's ingredient holds the lines of both kinds among its own.
    ASSERT_NO_FATAL_FAILURE(expectRowsStoreWhatObjectsStore(cases, [&] {
        const auto [rows, objects] = linesByMode("flour");
        EXPECT_EQ(rows, objects);
        EXPECT_EQ(rows, 5);
    }));
}

// Lines converted into the default measurement system are made as objects, in either mode.
TEST_F(TaggedTextBlockRowsTest, ConvertedLinesStoreWhatObjectsStore)
{
    defaults.defaults().setBool(true, KRConvertUnitsToDefaultMeasurementSystem);
    ASSERT_NO_FATAL_FAILURE(expectRowsStoreWhatObjectsStore(
        { { { "Ingredients", "1 cup milk\n2 pounds potatoes\n3 eggs" }, { "Directions", "Boil." } } }));
}

// A recipe taken away before its save (an import that failed half-way) takes its rows with it.
TEST_F(TaggedTextBlockRowsTest, ARecipeDeletedBeforeItsSaveLeavesNoRows)
{
    RecipeMO* recipe = import(
        { { "Ingredients", "2 cups flour\n1 egg" }, { "Directions", "Mix." }, { "Notes", "Keeps." } }, true);
    ASSERT_TRUE(recipe);
    EXPECT_TRUE(context->hasMemberRows(recipe, "ingredients"));
    context->deleteObject(recipe);
    ASSERT_TRUE(save());
    openStack();
    EXPECT_TRUE(fetchAll("Recipe").isEmpty());
    for (const char* entity : { "RecipeIngredient", "Direction", "Note" })
        EXPECT_TRUE(fetchAll(entity).isEmpty()) << entity;
}
