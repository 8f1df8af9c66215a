#include "TaggedTextBlockImporter.h"

#include "ImportFixture.h"
#include "IngredientMO.h"
#include "Log.h"
#include "RecipeIngredientMO.h"

#include <gtest/gtest.h>

namespace
{

class TaggedTextBlockImporterTest : public ImportFixture
{
protected:
    RecipeMO* import(const QVariantMap& blocks)
    {
        RecipeMO* recipe = importer.recipeFromTaggedTextBlocks(blocks);
        EXPECT_TRUE(recipe);
        return recipe;
    }

    TaggedTextBlockImporter importer;
};

} // namespace

TEST_F(TaggedTextBlockImporterTest, SingleFieldsByLabel)
{
    struct Case {
        const char* label;
        const char* text;
        const char* key;
        const char* expected;
    };
    const QList<Case> cases = {
        { "Name", "\"Apple Pie\"", "name", "Apple Pie" },
        { "Name", "APPLE PIE", "name", "Apple Pie" },
        { "Name", "apple pie", "name", "Apple Pie" },
        { "Name", "  Name: Apple pie\n", "name", "Apple pie" },
        // A heading that wraps the name gives the name.
        { "Name", "Recipe: Homemade Apple Pie Bars", "name", "Homemade Apple Pie Bars" },
        { "Name", "Let\xE2\x80\x99s Make Creamy Pasta", "name", "Creamy Pasta" },
        { "Name", "Recipe: Homemade Apple Pie Bars Recipe", "name", "Homemade Apple Pie Bars" },
        { "Name", "Chilli con carne recipe", "name", "Chilli con carne" },
        { "Name", "Grandma's Recipe", "name", "Grandma's Recipe" },
        // A wiki's namespace glued to its page's name.
        { "Name", "Cookbook:Pumpkin Pie I", "name", "Pumpkin Pie I" },
        { "Name", "Pho: A Noodle Soup", "name", "Pho: A Noodle Soup" },
        { "Name",
            "\xCB\x9D"
            "Quoted\xCA\xBA",
            "name", "Quoted" },
        { "Category", "apple pie", "category.name", "apple pie" },
        { "Category", "DESSERTS", "category.name", "Desserts" },
        { "Cuisine", "french", "cuisine.name", "french" },
        { "Yield", "two loaves", "yield", "two loaves" },
        { "Yield", "Yield: 2 loaves", "yield", "2 loaves" },
        // A pasted yield or time line gives its value, without the words that say what it is; a
        // label alone gives none.
        { "Yield", "Serves 8", "yield", "8" },
        { "Yield", "Servings: 9", "yield", "9" },
        { "Yield", "Makes 24 cookies", "yield", "24 cookies" },
        { "Yield", "Yields 1 loaf", "yield", "1 loaf" },
        { "Yield", "Serves", "yield", "" },
        { "Time", "an hour", "totalTime", "an hour" },
        { "Time", "Total time: 1 hour", "totalTime", "1 hour" },
        { "Time", "Prep 15 min", "totalTime", "15 minutes" },
        { "Time", "Prep 15 min", "prepTime", "15 minutes" },
        { "Time", "Time", "totalTime", "" },
        { "Time", "Along the way", "totalTime", "" },
        { "Time", "Ready in 40 minutes", "totalTime", "40 minutes" },
        { "Time", "Timer for 5 minutes", "totalTime", "5 minutes" },
        { "Time", "TOTAL30 minutes", "totalTime", "30 minutes" },
        { "From", "grandma", "kitchen.name", "grandma" },
        { "Description", "A TART", "recipeDescription", "A Tart" },
        { "Description", ": flaky and sweet", "recipeDescription", "flaky and sweet" },
        // A label later in the text stays.
        { "Description", "Our description: flaky", "recipeDescription", "Our description: flaky" },
        // The database import passes key paths too.
        { "name", "tarte tatin", "name", "Tarte Tatin" },
        { "yield", "6", "yield", "6" },
    };
    for (const Case& c : cases) {
        RecipeMO* recipe = import({ { QString::fromUtf8(c.label), QString::fromUtf8(c.text) } });
        ASSERT_TRUE(recipe);
        EXPECT_EQ(recipe->valueForKeyPath(QString::fromUtf8(c.key)).toString(), QString::fromUtf8(c.expected))
            << c.label << ": " << c.text;
    }
}

TEST_F(TaggedTextBlockImporterTest, YieldAndTimesAreValuesEachInItsField)
{
    struct Case {
        QVariantMap blocks;
        const char *yield, *prep, *cook, *total;
    };
    const QList<Case> cases = {
        // A nutrition line beside the servings is no yield; each time goes to its own field.
        { { { "Yield", "Servings 6\nCalories 458 kcal" },
              { "Time", "Prep 15 mins / Cook 25 mins / Total 40 mins" } },
            "6", "15 minutes", "25 minutes", "40 minutes" },
        // One sentence holding all three, in the yield's place.
        { { { "Yield", "Serves 4. Prep 10 minutes, cook 25 minutes." } }, "4", "10 minutes", "25 minutes",
            "35 minutes" },
        { { { "Time", "Total Time 1 hour 25 mins" } }, "", "", "", "1 hour 25 minutes" },
        { { { "Yield", "Calories Per Serving: 422 kcal" } }, "", "", "", "" },
    };
    for (const Case& c : cases) {
        RecipeMO* recipe = import(c.blocks);
        ASSERT_TRUE(recipe);
        EXPECT_EQ(recipe->valueForKey("yield").toString(), QString::fromUtf8(c.yield)) << c.yield;
        EXPECT_EQ(recipe->valueForKey("prepTime").toString(), QString::fromUtf8(c.prep)) << c.yield;
        EXPECT_EQ(recipe->valueForKey("cookTime").toString(), QString::fromUtf8(c.cook)) << c.yield;
        EXPECT_EQ(recipe->valueForKey("totalTime").toString(), QString::fromUtf8(c.total)) << c.yield;
    }
}

TEST_F(TaggedTextBlockImporterTest, IngredientLinesDropBulletsAndEmptyLines)
{
    struct Case {
        const char* block;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "Ingredients: 2 cups flour", { "2 cups flour" } },
        { "INGREDIENTS 2 eggs", { "2 eggs" } },
        { "Use these ingredients: flour", { "Use these ingredients: flour" } },
        { "\xE2\x80\xA2 1 cup sugar\n\n- 2 eggs\n***", { "1 cup sugar", "2 eggs" } },
        { "(1 tsp salt (optional))\r\n* 3\t  apples ,", { "1 tsp salt (optional))", "3 apples" } },
        { "\"1 lemon\"\n-- \n...\n", { "1 lemon", "..." } },
    };
    for (const Case& c : cases) {
        RecipeMO* recipe = import({ { "Ingredients", QString::fromUtf8(c.block) } });
        ASSERT_TRUE(recipe);
        EXPECT_EQ(itemTexts(recipe, "ingredients"), c.expected) << c.block;
    }
    // Each line went through the line parser.
    RecipeMO* recipe = import({ { "Ingredients", "2 cups flour" } });
    auto* line = dynamic_cast<RecipeIngredientMO*>(recipe->sortedItemsForKey("ingredients").at(0));
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->baseIngredient());
    EXPECT_EQ(line->baseIngredient()->name(), "flour");
}

TEST_F(TaggedTextBlockImporterTest, DirectionStepsJoinContinuedLines)
{
    // "butter" and "red" start known ingredients; "Then", "Serve" and "In" do not, though "In" begins
    // "instant coffee".
    for (const char* name : { "butter", "red onion", "instant coffee" })
        ASSERT_TRUE(IngredientTrie::ingredientTrieForContext(context.get())->addIngredient(name));
    struct Case {
        const char* block;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "1. Preheat the oven\nto 200 degrees.\n2. Mix well\nThen bake",
            { "Preheat the oven to 200 degrees.", "Mix well", "Then bake" } },
        { "350 degrees for an hour", { "degrees for an hour" } },
        { "Melt  it\nbutter\tand sugar\n\nstir\n", { "Melt it butter and sugar", "stir" } },
        { "Melt the\nButter slowly\nServe", { "Melt the Butter slowly", "Serve" } },
        { "3)  Whisk\t eggs.\nadd milk", { "Whisk eggs.", "add milk" } },
        { "Make the sauce\nIn a bowl, whisk the coffee.",
            { "Make the sauce", "In a bowl, whisk the coffee." } },
        { "Fry the\nRed onion", { "Fry the Red onion" } },
        // No letter at all: the list keeps its empty placeholder step.
        { "12.\n\n---", { "" } },
    };
    for (const Case& c : cases) {
        RecipeMO* recipe = import({ { "Directions", QString::fromUtf8(c.block) } });
        ASSERT_TRUE(recipe);
        EXPECT_EQ(itemTexts(recipe, "directions"), c.expected) << c.block;
    }
}

// Blocks the window found on a page hold its headings and amounts split from their lines. A
// section's heading among the steps stays a line of the method, as the page shows it.
TEST_F(TaggedTextBlockImporterTest, HeadingsAreNotItemsAndALoneAmountJoinsItsLine)
{
    struct Case {
        const char* key;
        const char* block;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "Ingredients", "Ingredients\n2 cups flour\nPRINT RECIPE\n1 cup sugar\nInstructions",
            { "2 cups flour", "1 cup sugar" } },
        { "Ingredients", "For the sauce:\n\xE2\x96\xA2 3 tomatoes\nNotes\n", { "3 tomatoes" } },
        { "Ingredients", "3\ncups boiling water\n1 1/2\n\ncups sugar",
            { "3 cups boiling water", "1 1/2 cups sugar" } },
        // An amount with its units alone, as pages that set the name apart show it.
        { "Ingredients",
            "2\neggs\n1 cup\nmilk\n\xE2\x85\x93 cups (80ml)\nextra-virgin olive oil\n70 g\nflour\n2 "
            "large\neggs",
            { "2 eggs", "1 cup milk", "\xE2\x85\x93 cups (80ml) extra-virgin olive oil", "70 g flour",
                "2 large", "eggs" } },
        // The amount, its unit and the name each on a line of their own.
        { "Ingredients", "\xC2\xBD\ncup\nSemi-Pearled Farro\n1\nTbsp\nApple Cider Vinegar",
            { "\xC2\xBD cup Semi-Pearled Farro", "1 Tbsp Apple Cider Vinegar" } },
        // An amount with its unit over a line with an amount of its own: two ingredients.
        { "Ingredients", "1 clove\n1 cinnamon stick\n\xC2\xBD tsp\ncumin seeds",
            { "1 clove", "1 cinnamon stick", "\xC2\xBD tsp cumin seeds" } },
        // Nothing follows: the amount stays, so no text is lost.
        { "Ingredients", "2 eggs\n3", { "2 eggs", "3" } },
        { "Directions",
            "Instructions\nStep 1\nMix the flour with the water.\nFor the sauce\nSimmer the tomatoes.\n"
            "Notes",
            { "Mix the flour with the water.", "For the sauce", "Simmer the tomatoes." } },
        // The heading stays a line of its own, whatever word starts the next.
        { "Directions", "For the filling:\nWhisk the eggs\nTo serve:\nslice it",
            { "For the filling:", "Whisk the eggs", "To serve:", "slice it" } },
    };
    for (const Case& c : cases) {
        RecipeMO* recipe = import({ { c.key, QString::fromUtf8(c.block) } });
        ASSERT_TRUE(recipe);
        EXPECT_EQ(itemTexts(recipe, c.key == QLatin1String("Directions") ? "directions" : "ingredients"),
            c.expected)
            << c.block << " gave "
            << itemTexts(recipe, c.key == QLatin1String("Directions") ? "directions" : "ingredients")
                   .join(u'|')
                   .toStdString();
    }
}

TEST_F(TaggedTextBlockImporterTest, NotesOnePerLine)
{
    struct Case {
        const char* key;
        const char* block;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "Notes", "Notes: serve warm", { "serve warm" } },
        // The block is trimmed first, so only a line end inside it leaves a space.
        { "Notes", "Note: keeps well\nfreezes\n", { "keeps well", "freezes" } },
        { "Notes", "Notebook", { "book" } },
        { "Notes", "- chill first\n- and then slice", { "chill first ", "and then slice" } },
        { "Notes", "Note", { "Note" } },
        { "Notes", "Note:\nsecond", { "second" } },
    };
    for (const Case& c : cases) {
        RecipeMO* recipe = import({ { c.key, QString::fromUtf8(c.block) } });
        ASSERT_TRUE(recipe);
        EXPECT_EQ(itemTexts(recipe, "notes"), c.expected) << c.block;
    }
}

TEST_F(TaggedTextBlockImporterTest, OnlyNameKeepsOnePlaceholderPerListAndFilesTheRecipe)
{
    RecipeMO* recipe = import(
        { { "Name", "Soup" }, { "recipe_id", "12" }, { "Notes", QVariant(3) }, { "Directions", "  \n " } });
    ASSERT_TRUE(recipe);
    for (const char* key : { "ingredients", "directions", "notes" })
        EXPECT_EQ(itemTexts(recipe, key), QStringList { QString() }) << key;
    EXPECT_TRUE(recipesIn(services.imported).contains(recipe));
    EXPECT_TRUE(recipesIn(services.library).contains(recipe));
    EXPECT_TRUE(recipe->valueForKey("changedSharing").toBool());
    EXPECT_FALSE(recipe->valueForKey("defaultValues").toBool());
    EXPECT_FALSE(recipe->objectForKey("category"));
    EXPECT_TRUE(save());
}

TEST_F(TaggedTextBlockImporterTest, EmptyDictionaryKeepsTheDefaultsOfANewRecipe)
{
    RecipeMO* recipe = import({});
    ASSERT_TRUE(recipe);
    EXPECT_TRUE(recipe->valueForKey("defaultValues").toBool());
    EXPECT_EQ(recipe->objectsForKey("ingredients").size(), 1);
    EXPECT_TRUE(recipesIn(services.imported).contains(recipe));
}

TEST_F(TaggedTextBlockImporterTest, SecondBlockOfAListReplacesTheFirstWithoutStrays)
{
    // "Ingredients" comes before "ingredients" in the dictionary: the later block wins.
    RecipeMO* recipe = import({ { "Ingredients", "1 egg\n2 figs" }, { "ingredients", "3 plums" } });
    ASSERT_TRUE(recipe);
    EXPECT_EQ(itemTexts(recipe, "ingredients"), QStringList { "3 plums" });
    EXPECT_TRUE(save());
    EXPECT_EQ(fetchAll("RecipeIngredient").size(), 1);
}

TEST_F(TaggedTextBlockImporterTest, RecentImportsKeepOnlyTheNewest)
{
    defaults.defaults().setInteger(2, "KRSavedImportsCount");
    QList<RecipeMO*> recipes;
    for (int i = 0; i < 3; ++i) {
        recipes.append(import({ { "Name", QString("Dish %1").arg(i) } }));
        // Added before the next import, a second apart: no two dates tie within a millisecond.
        recipes.last()->setValueForKey(QDateTime::currentDateTime().addSecs(i - 100), "dateAdded");
    }
    import({ { "Name", "Last" } });
    EXPECT_EQ(recipesIn(services.imported).size(), 2);
    EXPECT_FALSE(recipesIn(services.imported).contains(recipes.first()));
    EXPECT_TRUE(recipesIn(services.library).contains(recipes.first()));
}

TEST_F(TaggedTextBlockImporterTest, NoMainContextMakesNothing)
{
    services.context = nullptr;
    Log::Capture log;
    EXPECT_EQ(importer.recipeFromTaggedTextBlocks({ { "Name", "Soup" } }), nullptr);
    EXPECT_TRUE(log.contains("TaggedTextBlockImporter"));
}

// One importer over many recipes finds each category once and hands the same object on; what it
// remembers never outlives a save, a rename or a deletion of that object.
TEST_F(TaggedTextBlockImporterTest, RecipesOfOneCategoryShareItThroughSavesRenamesAndDeletions)
{
    auto categoryOf = [this](const char* name) {
        RecipeMO* recipe = import({ { "Category", name } });
        return recipe ? recipe->objectForKey("category") : nullptr;
    };
    auto named = [this](const QString& name) {
        int count = 0;
        for (ManagedObject* category : fetchAll("Category"))
            count += !category->isDeleted() && category->valueForKey("name").toString() == name;
        return count;
    };
    ManagedObject* soups = categoryOf("Soups");
    ASSERT_TRUE(soups);
    EXPECT_EQ(categoryOf("Soups"), soups);
    EXPECT_NE(categoryOf("Stews"), soups);
    ASSERT_TRUE(save());
    EXPECT_EQ(categoryOf("Soups"), soups);
    EXPECT_EQ(named("Soups"), 1);

    soups->setValueForKey(QStringLiteral("Broths"), "name");
    ManagedObject* again = categoryOf("Soups");
    ASSERT_TRUE(again);
    EXPECT_NE(again, soups);
    EXPECT_EQ(again->valueForKey("name").toString(), "Soups");

    context->deleteObject(again);
    ManagedObject* third = categoryOf("Soups");
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->isDeleted());
    EXPECT_EQ(third->valueForKey("name").toString(), "Soups");
    ASSERT_TRUE(save());
    EXPECT_EQ(named("Soups"), 1);
    EXPECT_EQ(named("Broths"), 1);
}
