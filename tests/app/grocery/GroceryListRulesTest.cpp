/*
 * Exercises how GroceryList turns parsed recipe ingredient lines into grocery items. A line merges
 * with an existing item of the same ingredient, converted into that item's unit, and a part whose
 * unit does not convert is appended after " + ". New items take the buying unit of the measurement
 * system set through the fixture; in these cases system 1 yields metric units and 2 US ones.
 * Further tests cover where lines come from (a line, a QAction carrying one, a whole recipe), the
 * have-it flag, change signals, lists built from recipes that keep exact sums behind rounded text,
 * and the tab-aligned text form. Lists are compared through describe(), whose strings read "name:
 * amount" in item order.
 */
#include "GroceryFixture.h"
#include "Log.h"

#include <QAction>
#include <QFont>

namespace
{

using GroceryListRulesTest = GroceryFixture;

// One table row: a label printed on failure, the measurement system, the items already on the list
// as name/amount pairs, the recipe line added, and the described items expected in order.
struct AddCase {
    const char* what;
    int system;
    QList<std::pair<const char*, const char*>> existing;
    const char* line;
    QStringList expected;
};

TEST_F(GroceryListRulesTest, AddingALineMergesWithTheItemOfItsIngredient)
{
    // Worked numbers: 12 fl. oz. is 1½ cups, so adding 1 cup gives 2½; 1 qt. plus 2 cups stays in
    // the item's unit as 1½ qt. Weight against volume, a can against a pinch, and a count against
    // a can do not convert, so the new amount becomes a second part of the same item.
    const QList<AddCase> cases {
        { "same unit summed", 2, { { "milk", "2 cups" } }, "1 cup milk", { "milk: 3 cups" } },
        { "decimal amount merges", 2, { { "milk", "1.5 cups" } }, "1 cup milk", { "milk: 2½ cups" } },
        { "fraction amount merges", 2, { { "milk", "1 1/2 cups" } }, "1 cup milk", { "milk: 2½ cups" } },
        { "converted into the item's unit", 2, { { "milk", "12 fl. oz." } }, "1 cup milk",
            { "milk: 2½ cups" } },
        { "first item of the name that converts", 2, { { "milk", "1 qt." }, { "eggs", "2" } }, "2 cups milk",
            { "milk: 1½ qt.", "eggs: 2" } },
        { "a preparation is no other grocery", 2, { { "flour", "2 c." } }, "1 cup sifted flour",
            { "flour: 3 cups" } },
        { "weight and volume listed together", 2, { { "butter", "2 oz." } }, "1 cup butter",
            { "butter: 2 oz. + 1 cup" } },
        { "a can is no pinch", 2, { { "salt", "1 pinch" } }, "1 can salt", { "salt: 1 pinch + 1 can" } },
        { "the part that converts takes the line", 2, { { "salt", "1 pinch + ½ tsp." } }, "1 tsp. salt",
            { "salt: 1 pinch + 1½ tsp." } },
        { "a size kept while the lines agree", 2, { { "egg, large", "2" } }, "2 large eggs, beaten",
            { "egg, large: 4" } },
        { "a size dropped when they do not", 2, { { "egg, large", "2" } }, "1 egg", { "egg: 3" } },
        { "a line without a number adds nothing", 2, { { "salt", "½ tsp." } }, "salt to taste",
            { "salt: ½ tsp." } },
        { "another ingredient stays apart", 2, { { "salt", "½ tsp." } }, "1 tsp. pepper",
            { "salt: ½ tsp.", "pepper: 1 tsp." } },
        { "plain counts add up", 2, { { "egg", "2" } }, "3 eggs", { "egg: 5" } },
        { "an item without an amount counts one", 2, { { "egg", "" } }, "2 eggs", { "egg: 3" } },
        { "a count is no can", 2, { { "tomato", "2" } }, "1 can tomatoes", { "tomato: 2 + 1 can" } },
        { "hand-typed placeholder amount is replaced", 2, { { "milk", "Amount" } }, "1 cup milk",
            { "milk: 1 cup" } },
    };
    setMeasurementSystem(2);
    for (const AddCase& c : cases) {
        // Each row sets its own system, so rows may mix metric and US expectations.
        setMeasurementSystem(c.system);
        // A fresh list per row keeps one row's items from merging into the next.
        GroceryList list;
        for (const auto& [name, amount] : c.existing)
            list.addItem(item(QString::fromUtf8(name), QString::fromUtf8(amount)));
        list.addRecipeIngredient(parsed(QString::fromUtf8(c.line)), false);
        EXPECT_EQ(describe(list), c.expected) << c.what;
    }
}

struct UnitCase {
    int system;
    const char* line;
    const char* expected;
};

TEST_F(GroceryListRulesTest, NewItemsAreBoughtInTheGroceryUnitOfTheMeasurementSystem)
{
    // Metric rounding traced: 1 cup is 236.6 ml, rounded on the 10 step to 240; 3 cups are 709.8
    // ml, on the 25 step 700; 5 cups are 1,183 ml, shown as 1.2 l; 8 oz. is 226.8 g, so 230; 3 oz.
    // is 85.05 g on the 5 step, so 85. In US, 500 g is 17.6 oz., shown as 1.1 lb. A teaspoon stays
    // a teaspoon, and a line without a number ("eggs") gives an item with an empty amount.
    const QList<UnitCase> cases {
        { 1, "1 cup flour", "flour: 240 ml" },
        { 1, "2 tbsp. oil", "oil: 30 ml" },
        { 1, "1 L milk", "milk: 1 l" },
        { 1, "8 oz. cheese", "cheese: 230 g" },
        { 1, "1 tsp. salt", "salt: 1 tsp." },
        { 1, "3 cups flour", "flour: 700 ml" },
        { 1, "5 cups flour", "flour: 1.2 l" },
        { 1, "1/4 cup sugar", "sugar: 60 ml" },
        { 1, "3 oz. butter", "butter: 85 g" },
        { 1, "2 kg potatoes", "potato: 2 kg" },
        { 1, "150 ml cream", "cream: 150 ml" },
        { 1, "12.5 g yeast", "yeast: 15 g" },
        { 1, "7 g yeast", "yeast: 7 g" },
        { 2, "1 cup flour", "flour: 1 cup" },
        { 2, "1/4 tsp. salt", "salt: ¼ tsp." },
        { 2, "1 gal. water", "water: 1 gal." },
        { 2, "1 lb. beef", "beef: 1 lb." },
        { 2, "500 g pasta", "pasta: 1.1 lb." },
        { 2, "2 eggs", "egg: 2" },
        { 2, "eggs", "egg: " },
        { 2, "1/2 onion", "onion: ½" },
        { 2, "1 can tomatoes", "tomato: 1 can" },
    };
    for (const UnitCase& c : cases) {
        setMeasurementSystem(c.system);
        GroceryList list;
        // Every row starts from an empty list, so exactly one item is expected.
        list.addRecipeIngredient(parsed(QString::fromUtf8(c.line)), false);
        EXPECT_EQ(describe(list), QStringList { QString::fromUtf8(c.expected) })
            << c.line << " in " << c.system;
    }
}

TEST_F(GroceryListRulesTest, FluidOuncesStayAVolumeAndMergeAgain)
{
    setMeasurementSystem(2);
    GroceryList list;
    list.addRecipeIngredient(parsed(QStringLiteral("1 cup milk")), false);
    list.addRecipeIngredient(parsed(QStringLiteral("1 cup milk")), false);
    list.addRecipeIngredient(parsed(QStringLiteral("1 oz. milk")), false);
    // The two cup lines merge into 2 cups, while the ounce line is kept as its own part after " +
    // " rather than joining the cups.
    EXPECT_EQ(describe(list), (QStringList { "milk: 2 cups + 1 oz." }));
}

TEST_F(GroceryListRulesTest, AddedItemRemembersItsIngredient)
{
    GroceryList list;
    RecipeIngredientMO* line = parsed(QStringLiteral("2 cups chopped walnuts"));
    list.addRecipeIngredient(line, false);
    ASSERT_EQ(list.countItems(), 1u);
    // Chopped is how to cook it; the shopper buys walnuts.
    EXPECT_EQ(list.items().first().itemName(), QStringLiteral("walnut"));
    // The item stores the URI of the base ingredient's object ID, and the next check resolves it
    // back to that same object.
    EXPECT_EQ(list.items().first().ingredientManagedObjectURL(),
        line->baseIngredient()->objectID().URIRepresentation());
    EXPECT_EQ(list.items().first().ingredientManagedObject(), line->baseIngredient());
}

TEST_F(GroceryListRulesTest, HaveItIsRespectedForRecipesAndIgnoredForOneAskedLine)
{
    setMeasurementSystem(2);
    RecipeMO* recipe = recipeWithLines(QStringLiteral("Pancakes"), { "2 eggs", "1 cup milk" });
    RecipeIngredientMO* milkLine = nullptr;
    // Finds the milk line among the recipe's ingredient lines by its base ingredient's name.
    for (ManagedObject* object : recipe->objectsForKey(QStringLiteral("ingredients"))) {
        auto* line = dynamic_cast<RecipeIngredientMO*>(object);
        if (line->baseIngredient() && line->baseIngredient()->name() == QStringLiteral("milk"))
            milkLine = line;
    }
    ASSERT_TRUE(milkLine);
    // Marking the ingredient as had should make the recipe paths skip it.
    milkLine->baseIngredient()->setHaveIt(true);

    GroceryList list;
    list.addRecipeIngredient(milkLine, false);
    // Adding the had line directly still adds nothing.
    EXPECT_EQ(list.countItems(), 0u);
    // The recipe path skips the had milk but adds the eggs.
    list.addRecipe(QVariant::fromValue<ManagedObject*>(recipe));
    EXPECT_EQ(describe(list), QStringList { "egg: 2" }); // the placeholder line adds nothing either

    QAction action;
    // A menu action carries the line in its data; passed as the sender, this path adds the milk
    // even though it is marked had.
    action.setData(QVariant::fromValue<ManagedObject*>(milkLine));
    list.addRecipeIngredient(QVariant::fromValue<QObject*>(&action));
    EXPECT_EQ(describe(list), (QStringList { "egg: 2", "milk: 1 cup" }));
}

TEST_F(GroceryListRulesTest, MenuSendersThatAreNeitherLineNorRecipeChangeNothing)
{
    GroceryList list;
    int changes = 0;
    QObject::connect(&list, &GroceryList::itemsChanged, &list, [&] { ++changes; });
    // Log::Capture records log output while it lives, so the two refusals can be checked by
    // message.
    Log::Capture log;
    // A plain string is neither an action nor a line, so nothing is added.
    list.addRecipeIngredient(QVariant(QStringLiteral("milk")));
    // An ingredient line handed to addRecipe is not a recipe, and is refused in the same way.
    list.addRecipe(QVariant::fromValue<ManagedObject*>(parsed(QStringLiteral("1 cup milk"))));
    EXPECT_EQ(list.countItems(), 0u);
    // Refused senders must not emit itemsChanged.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to determine ingredient to add to grocery list")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to determine recipe to add to grocery list.")));
}

TEST_F(GroceryListRulesTest, ChangesToTheItemsAreAnnounced)
{
    GroceryList list;
    int changes = 0;
    QObject::connect(&list, &GroceryList::itemsChanged, &list, [&] { ++changes; });
    list.addRecipeIngredient(parsed(QStringLiteral("1 cup milk")), false);
    list.addRecipeIngredient(parsed(QStringLiteral("1 cup milk")), false);
    // The second milk line merged into the first, leaving one item, so removing index 5 is out of
    // range and emits no third change.
    list.removeItemAt(5);
    EXPECT_EQ(changes, 2);
}

// ---- a new list from recipes ----

TEST_F(GroceryListRulesTest, NewListSumsLinesOfOneIngredientWhateverTheirPreparation)
{
    setMeasurementSystem(1);
    RecipeMO* bread
        = recipeWithLines(QStringLiteral("Bread"), { "1 cup flour", "1 cup sifted flour", "2 eggs" });
    RecipeMO* cake = recipeWithLines(QStringLiteral("Cake"),
        { "2 cups flour", "16 tbsp. flour", "1 egg", "100 g sugar", "0.25 kg sugar" });
    // A list from several recipes gets the generic untitled name checked below; a single recipe
    // gets its own name, as the next test shows.
    std::unique_ptr<GroceryList> list = GroceryList::groceryListWithRecipes({ bread, cake });
    ASSERT_TRUE(list);
    // 4 cups and 16 tablespoons of flour are 1,183 ml; 100 g and 0.25 kg of sugar 350 g.
    EXPECT_EQ(describe(*list), (QStringList { "flour: 1.2 l", "egg: 3", "sugar: 350 g" }));
    EXPECT_TRUE(list->name().startsWith(QStringLiteral("Untitled Grocery List (")));
}

TEST_F(GroceryListRulesTest, NewListWritesAmountsAsShoppersReadThemAndAddsOnToTheExactSum)
{
    setMeasurementSystem(2);
    // 12.5 and 12.25 oz. of carrots sum to 24.75 oz., which is 1.546875 lb., written as 1.5 lb.
    RecipeMO* soup = recipeWithLines(
        QStringLiteral("Soup"), { "12.5 oz. carrots", "12.25 oz. carrots", "1 lb. beef", "3 cans beans" });
    std::unique_ptr<GroceryList> list = GroceryList::groceryListWithRecipes({ soup });
    ASSERT_TRUE(list);
    EXPECT_EQ(describe(*list), (QStringList { "carrot: 1.5 lb.", "beef: 1 lb.", "bean: 3 cans" }));
    EXPECT_EQ(list->name(),
        QStringLiteral("Soup Grocery List (%1)").arg(GroceryList::shortDateString(list->date())));

    // A line added later merges with what the list wrote, from the 24.75 oz. behind "1.5 lb.":
    // read back from the text, 1.5 lb. and 2 oz. would make 1.6 lb.
    list->addRecipeIngredient(parsed(QStringLiteral("2 oz. carrots")), false);
    // 24.75 + 2 = 26.75 oz., or 1.671875 lb., so 1.7 lb.
    EXPECT_EQ(list->items().first().amount(), QStringLiteral("1.7 lb."));
    // Kept in the file, the exact sum still counts after reopening.
    GroceryList reopened(list->propertyListRepresentation());
    reopened.addRecipeIngredient(parsed(QStringLiteral("2 oz. carrots")), false);
    EXPECT_EQ(reopened.items().first().amount(), QStringLiteral("1.8 lb."));

    // An amount edited by hand is taken as it reads.
    GroceryItem edited = reopened.items().first();
    edited.setAmount(QStringLiteral("3 lb."));
    reopened.replaceItem(0, edited);
    // After the hand edit the amount is read from its text, 3 lb. or 48 oz.; 8 oz. more is 56 oz.,
    // exactly 3.5 lb.
    reopened.addRecipeIngredient(parsed(QStringLiteral("8 oz. carrots")), false);
    EXPECT_EQ(reopened.items().first().amount(), QStringLiteral("3.5 lb."));
}

TEST_F(GroceryListRulesTest, ARecipeAddedToAListMadeFromAnotherSumsTheExactAmounts)
{
    setMeasurementSystem(1);
    RecipeMO* pancakes = recipeWithLines(
        QStringLiteral("Pancakes"), { "1 1/2 cups all-purpose flour", "¼ teaspoon salt", "1 large egg" });
    RecipeMO* muffins = recipeWithLines(
        QStringLiteral("Muffins"), { "2 cups all-purpose flour", "½ teaspoon salt", "2 large eggs" });
    std::unique_ptr<GroceryList> list = GroceryList::groceryListWithRecipes({ pancakes });
    ASSERT_TRUE(list);
    EXPECT_EQ(
        describe(*list), (QStringList { "all-purpose flour: 350 ml", "salt: ¼ tsp.", "egg, large: 1" }));
    list->addRecipe(QVariant::fromValue<ManagedObject*>(muffins));
    // 3½ cups are 828 ml: 825, where the rounded 350 ml would have made 800.
    EXPECT_EQ(
        describe(*list), (QStringList { "all-purpose flour: 825 ml", "salt: ¾ tsp.", "egg, large: 3" }));
}

TEST_F(GroceryListRulesTest, NewListLeavesOutHadIngredientsAndPlaceholders)
{
    RecipeMO* empty = recipeWithLines(QStringLiteral("Nothing yet"), {});
    // A recipe without lines, like an empty set of recipes, yields no list at all.
    EXPECT_FALSE(GroceryList::groceryListWithRecipes({ empty }));
    EXPECT_FALSE(GroceryList::groceryListWithRecipes({}));

    RecipeMO* had = recipeWithLines(QStringLiteral("Toast"), { "2 slices bread" });
    // Marks every line's base ingredient as had.
    for (ManagedObject* line : had->objectsForKey(QStringLiteral("ingredients"))) {
        if (IngredientMO* ingredient = dynamic_cast<RecipeIngredientMO*>(line)->baseIngredient())
            ingredient->setHaveIt(true);
    }
    std::unique_ptr<GroceryList> list = GroceryList::groceryListWithRecipes({ had });
    ASSERT_TRUE(list); // lines were there, all of them had
    EXPECT_EQ(list->countItems(), 0u);
}

// ---- the list as text ----

TEST_F(GroceryListRulesTest, ListTextLinesUpNamesWithTabsAndLeavesOutHadItems)
{
    GroceryList list(QStringLiteral("Party"), QDateTime::currentDateTime(), {});
    // Each amount is paired with the number of tabs expected between it and the item name in the
    // text.
    const QList<std::pair<QString, int>> amounts {
        { QStringLiteral("3 c"), 5 },
        { QStringLiteral("12 oz"), 5 },
        { QStringLiteral("1234567890"), 3 },
        { QString(25, u'x'), 0 },
        { QString(30, u'y'), 1 },
        { QStringLiteral("Amount"), 5 },
        { QString(), 5 },
    };
    // The text opens with the list name, a blank line, the column headings separated by four tabs,
    // and another blank line.
    QString expected = QStringLiteral("Party\n\nAmount\t\t\t\tItem\n\n");
    int n = 0;
    for (const auto& [amount, tabs] : amounts) {
        const QString name = QStringLiteral("item %1").arg(++n);
        list.addItem(item(name, amount));
        // A bare count past one reads its item in the plural.
        const QString printed = amount == QStringLiteral("1234567890") ? QStringLiteral("items 3") : name;
        // The placeholder amount "Amount" prints as empty but keeps its tabs.
        expected += (amount == QStringLiteral("Amount") ? QString() : amount) + QString(tabs, u'\t') + printed
            + u'\n';
    }
    GroceryItem had = item(QStringLiteral("salt"), QStringLiteral("1 box"));
    // A had item is left out of the text; only the closing newline is added after the items.
    had.setHaveIt(true);
    list.addItem(had);
    expected += u'\n';

    const MutableAttributedString text = list.attributedString();
    EXPECT_EQ(text.string(), expected);
    // Index 0 falls in the title, written in 14 point.
    EXPECT_EQ(text.attributeAtIndex(NSFontAttributeName, 0).value<QFont>().pointSizeF(), 14.0);
    // Index 8 lies inside the heading line, after the five letters of "Party" and two newlines,
    // and that line is bold italic.
    const QFont header = text.attributeAtIndex(NSFontAttributeName, 8).value<QFont>();
    EXPECT_TRUE(header.bold());
    EXPECT_TRUE(header.italic());
}

} // namespace
