/*
 * Tests of search terms: their text is held lower-cased and a change is announced only when the
 * text differs, comma splitting keeps empty pieces and the flags, a copy becomes a user term,
 * terms are built from model objects, and predicates are built from term lists. Each predicate
 * case is checked twice: once as the store fetches it and once as it evaluates in memory over
 * every recipe, and both must give the same sorted names. The fixture builds recipes with an
 * optional category and cuisine and one ingredient line per given name. It reuses one Ingredient
 * object per name through a per-test cache.
 */
#include "SearchTerm.h"

#include "EntityDescription.h"
#include "Log.h"
#include "ModelStoreFixture.h"
#include "PredicateSqlCompiler.h"
#include "RecipeMO.h"
#include "SearchTermAdditions.h"

#include <gtest/gtest.h>

namespace
{

class SearchTermTest : public ModelStoreFixture
{
protected:
    // A recipe with the given single fields and ingredient lines of the given base ingredients.
    ManagedObject* recipe(
        const QString& name, const QString& category, const QString& cuisine, const QStringList& ingredients)
    {
        // Lines are numbered from 1 in the order given, so a recipe's ingredient order matches the
        // list passed in.
        ManagedObject* r = RecipeMO::insertNewRecipeWithoutPlaceholderItems(context.get());
        r->setValueForKey(name, "name");
        // An empty category or cuisine leaves the relation unset, so such a recipe has nothing
        // there for a term to match.
        if (!category.isEmpty())
            r->setValueForKey(QVariant::fromValue(insertNamed("Category", category)), "category");
        if (!cuisine.isEmpty())
            r->setValueForKey(QVariant::fromValue(insertNamed("Cuisine", cuisine)), "cuisine");
        int index = 1;
        for (const QString& ingredient : ingredients) {
            ManagedObject* line = insert("RecipeIngredient");
            line->setValueForKey(QVariant::fromValue(ingredientNamed(ingredient)), "baseIngredient");
            line->setValueForKey(index++, "index");
            line->setValueForKey(QVariant::fromValue(r), "recipe");
        }
        return r;
    }
    ManagedObject* ingredientNamed(const QString& name)
    {
        // Inserts an Ingredient only the first time a name is seen, so a repeated name, such as
        // "basil" in two recipes, links both lines to one object.
        if (!ingredients.contains(name))
            ingredients.insert(name, insertNamed("Ingredient", name));
        return ingredients.value(name);
    }

    // Each name maps to its one Ingredient object; the cache starts empty for each test because
    // the fixture is built anew.
    QHash<QString, ManagedObject*> ingredients;
};

// Any object the model reads by key that is not a managed object.
class PlainValue : public KeyValueCoding
{
public:
    // Answers the same text for every key; being no managed object, it drives searchTermWithObject
    // down its unhandled-class path.
    QVariant valueForKey(const QString&) const override { return QStringLiteral("basil"); }
};

} // namespace

TEST_F(SearchTermTest, TextIsHeldLowerCasedAndAnEqualTextAnnouncesNothing)
{
    // The second argument sets searchSubstitutions, which the description later reports as NO once
    // it is turned off.
    auto term = SearchTerm::searchTermWithSearchString("Chicken Soup", true);
    EXPECT_EQ(term->searchString(), "chicken soup");
    QStringList announced;
    term->addObserver([&](const QString& key) { announced.append(key); });
    // This text differs from the held one only in case, so it lowers to the same text and no
    // observer is called.
    term->setSearchString("CHICKEN soup");
    EXPECT_TRUE(announced.isEmpty());
    term->setSearchString("Leek");
    term->setSubstitutionType(SearchTerm::SubstituteOfTerm);
    term->setSearchSubstitutions(false);
    // Each of the three changes is announced once, in the order the setters ran.
    EXPECT_EQ(announced, QStringList({ "searchString", "substitutionType", "searchSubstitutions" }));
    EXPECT_EQ(term->searchString(), "leek");
    EXPECT_EQ(term->description(), "Search string: leek, Search substitutions: NO");
}

TEST_F(SearchTermTest, CommaSplitKeepsEmptyPiecesAndTheFlags)
{
    // Splitting on "," gives "eggs", " milk ", "" and "". The expectation shows the spaces around
    // "milk" removed and both trailing empty pieces kept.
    auto term = SearchTerm::searchTermWithSearchString("eggs, milk ,,", true);
    term->setSubstitutionType(SearchTerm::TermSubstitutesFor);
    const SearchTermList pieces = term->separateSearchTermOnString(",");
    QStringList texts;
    for (const auto& piece : pieces) {
        texts.append(piece->searchString());
        EXPECT_TRUE(piece->searchSubstitutions());
        EXPECT_EQ(piece->substitutionType(), SearchTerm::TermSubstitutesFor);
    }
    EXPECT_EQ(texts, QStringList({ "eggs", "milk", "", "" }));
    // The expected text keeps the trailing space and newline while the leading tab is gone.
    EXPECT_EQ(SearchTerm("\tone \n").separateSearchTermOnString(",").at(0)->searchString(), "one \n");
}

TEST_F(SearchTermTest, CopyIsAUserTerm)
{
    SearchTerm term("Basil", true);
    term.setSubstitutionType(SearchTerm::TermSubstitutesFor);
    // The copy keeps the text and the substitutions flag but not the TermSubstitutesFor type.
    const auto copy = term.copy();
    EXPECT_EQ(copy->searchString(), "basil");
    EXPECT_TRUE(copy->searchSubstitutions());
    EXPECT_EQ(copy->substitutionType(), SearchTerm::UserTerm);
}

TEST_F(SearchTermTest, IngredientNameInAnyCommaPiece)
{
    // The store holds the standard ingredient names as well; these are not among them.
    ingredientNamed("eggz");
    // A case is expected to match only when some comma piece equals one of these names whole.
    // "eggzz" is longer than "eggz" and fails, as do an empty text, a lone comma and "(null)".
    ingredientNamed("basilz");
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = { { "eggz,basilz", true }, { "gravel,basilz", true }, { "eggz", true },
        { "gravel, sand", false }, { ",", false }, { "", false }, { "(null)", false }, { "eggzz", false } };
    for (const Case& c : cases)
        EXPECT_EQ(SearchTerm(c.text).hasIngredientNameInSearchString(), c.expected) << c.text;
}

TEST_F(SearchTermTest, TermFromModelObjects)
{
    // A recipe, category, cuisine or ingredient gives its lower-cased name. An ingredient line
    // gives its base ingredient's name, with substitutions off.
    ManagedObject* soup = recipe("Leek Soup", "Soups", "French", { "leek" });
    EXPECT_EQ(SearchTerm::searchTermWithObject(soup)->searchString(), "leek soup");
    EXPECT_EQ(SearchTerm::searchTermWithObject(soup->objectForKey("category"))->searchString(), "soups");
    EXPECT_EQ(SearchTerm::searchTermWithObject(soup->objectForKey("cuisine"))->searchString(), "french");
    EXPECT_EQ(SearchTerm::searchTermWithObject(ingredients.value("leek"))->searchString(), "leek");
    const auto line = SearchTerm::searchTermWithObject(soup->objectsForKey("ingredients").value(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->searchString(), "leek");
    EXPECT_FALSE(line->searchSubstitutions());

    // Each of the two unsupported objects yields nullptr and exactly one log line, in this order.
    Log::Capture log;
    EXPECT_EQ(SearchTerm::searchTermWithObject(insertNamed("Kitchen", "Home")), nullptr);
    PlainValue plain;
    EXPECT_EQ(SearchTerm::searchTermWithObject(&plain), nullptr);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(
        log.lines().at(0), "+[SearchTerm searchTermWithObject:]: unknown coredata entity type: Kitchen");
    EXPECT_TRUE(
        log.lines().at(1).startsWith("+[SearchTerm searchTermWithObject:]: unhandled object class: "));
}

// The recipe predicate, both as the store answers it in SQL and as it is evaluated in memory.
TEST_F(SearchTermTest, RecipePredicateTable)
{
    recipe("Salmon Teriyaki", "Fish", "Japanese", { "salmon", "soy sauce" });
    recipe("Green Salad", "Sides", "", { "lettuce" });
    // The ingredient named "sal*" is Mystery's only link to "sal", which is why it appears in both
    // the "sal*" and "sal" cases.
    recipe("Mystery", "", "", { "sal*" });
    recipe("Salt Crust", "", "", { "salt" });
    recipe("Crème Brûlée", "Dessert", "French", { "cream", "sugar" });
    recipe("Pad Kra Pao", "Mains", "Thai", { "Basil", "chicken" });
    recipe("Pesto", "Sauces", "Italian", { "basil", "pine nuts" });
    // Inserted without a name, this recipe shows as "Untitled Recipe" and is found only by the
    // empty term.
    insert("Recipe"); // the placeholder name
    ASSERT_TRUE(save());

    struct Case {
        QStringList terms;
        QStringList expected;
    };
    // Each term becomes one SearchTerm, and every term must match (an AND), so "salmon" with
    // "thai" finds nothing.
    const QList<Case> cases {
        // Wildcards reach names, not ingredients: an ingredient matches only by its words.
        { { "sal*" }, { "Green Salad", "Mystery", "Salmon Teriyaki", "Salt Crust" } },
        { { "sal" }, { "Green Salad", "Mystery", "Salmon Teriyaki", "Salt Crust" } }, // "*" ends a word
        { { "basil" }, { "Pad Kra Pao", "Pesto" } }, // the ingredient's case is ignored
        { { "thai" }, { "Pad Kra Pao" } }, // cuisine, case ignored
        { { "DESSERT" }, { "Crème Brûlée" } }, // category
        { { "creme brulee" }, { "Crème Brûlée" } }, // diacritics ignored
        { { "s?lad" }, { "Green Salad" } },
        { { "salmon", "japanese" }, { "Salmon Teriyaki" } },
        { { "salmon", "thai" }, {} },
        { { "pesto", "" }, { "Pesto" } }, // an empty piece does not narrow
        { { "" },
            { "Crème Brûlée", "Green Salad", "Mystery", "Pad Kra Pao", "Pesto", "Salmon Teriyaki",
                "Salt Crust", "Untitled Recipe" } },
    };
    for (const Case& c : cases) {
        SearchTermList terms;
        for (const QString& text : c.terms)
            terms.append(std::make_shared<SearchTerm>(text));
        const Predicate predicate = SearchTermAdditions::andPredicateFromSearchTerms(terms);
        FetchRequest request = FetchRequest::fetchRequestWithEntityName("Recipe");
        request.setPredicate(predicate);
        // Sorting by name lets the fetched list compare directly with the alphabetical
        // expectation; the in-memory list is sorted separately below.
        request.setSortDescriptors({ SortDescriptor("name") });
        const auto fetched = context->executeFetchRequest(request);
        ASSERT_TRUE(fetched);
        QStringList names;
        for (ManagedObject* r : *fetched)
            names.append(r->valueForKey("name").toString());
        EXPECT_EQ(names, c.expected) << c.terms.join('|').toStdString();
        QStringList evaluated;
        // Every recipe in the context is evaluated in memory, so any gap between the SQL
        // translation and the in-memory evaluation shows up as a differing list.
        for (ManagedObject* r : fetchAll("Recipe")) {
            if (predicate.evaluateWithObject(QVariant::fromValue(r)))
                evaluated.append(r->valueForKey("name").toString());
        }
        evaluated.sort();
        EXPECT_EQ(evaluated, c.expected) << c.terms.join('|').toStdString();
    }
}

// What a cook means by the words typed: an ingredient is found by any whole word of its name,
// singular or plural, but not inside a longer word ("egg" is no eggplant, "butter" no butternut);
// every word of a field must be found, each anywhere in the recipe.
TEST_F(SearchTermTest, WordsOfATermMatchWholeWordsOfIngredientsAndEachMustBeFound)
{
    // The near-miss ingredients (butternut squash, chickpeas, eggplant) share a prefix with
    // searched words, so only whole-word matching keeps them out.
    recipe("Pancakes", "Breakfast", "American", { "unsalted butter", "egg", "all-purpose flour" });
    recipe("Onion Soup", "Soups", "French", { "butter", "yellow onions" });
    recipe("Tagine", "Mains", "Moroccan", { "butternut squash", "chickpeas", "preserved lemon" });
    recipe("Thighs", "Mains", "Japanese", { "boneless chicken thighs", "sugar" });
    recipe("Scones", "Baking", "English", { "caster sugar", "lemon juice", "Crème fraîche" });
    recipe("Moussaka", "Mains", "Greek", { "eggplant", "tomatoes" });
    recipe("Compote", "Desserts", "", { "blueberries", "Sugar (caster)" });
    ASSERT_TRUE(save());

    struct Case {
        QString text;
        QStringList expected;
    };
    const QList<Case> cases {
        { "butter", { "Onion Soup", "Pancakes" } }, // not butternut squash
        { "chicken", { "Thighs" } }, // a word inside a longer name; not chickpeas
        { "egg", { "Pancakes" } }, // not eggplant
        { "eggs", { "Pancakes" } }, // plural and singular are one word
        { "onion", { "Onion Soup" } },
        { "tomato", { "Moussaka" } },
        { "blueberry", { "Compote" } },
        { "chickpea", { "Tagine" } },
        { "lemon sugar", { "Scones" } }, // both words, in different ingredients
        { "sugar lemon", { "Scones" } },
        { "lemon squash", { "Tagine" } },
        { "lemon breakfast", {} },
        { "butter american", { "Pancakes" } }, // a word may be found in the cuisine
        { "sugar desserts", { "Compote" } }, // or the category, and "(caster)" bounds a word
        { "creme", { "Scones" } }, // diacritics and case ignored
        { "unsalted butter", { "Pancakes" } },
        { "purpose flour", { "Pancakes" } }, // a hyphen bounds a word
        { "  butter   ", { "Onion Soup", "Pancakes" } },
    };
    // The Recipe entity lets the compiler resolve the predicate's key paths to the store's tables.
    const EntityDescription* entity = model->entityNamed("Recipe");
    for (const Case& c : cases) {
        const Predicate predicate
            = SearchTermAdditions::andPredicateFromSearchTerms({ std::make_shared<SearchTerm>(c.text) });
        // The store answers it whole, without reading the library into memory.
        EXPECT_TRUE(PredicateSqlCompiler(*store, entity).compile(predicate).exact) << c.text.toStdString();
        FetchRequest request = FetchRequest::fetchRequestWithEntityName("Recipe");
        request.setPredicate(predicate);
        request.setSortDescriptors({ SortDescriptor("name") });
        const auto fetched = context->executeFetchRequest(request);
        ASSERT_TRUE(fetched);
        QStringList names;
        for (ManagedObject* r : *fetched)
            names.append(r->valueForKey("name").toString());
        EXPECT_EQ(names, c.expected) << c.text.toStdString();
        QStringList evaluated;
        for (ManagedObject* r : fetchAll("Recipe")) {
            if (predicate.evaluateWithObject(QVariant::fromValue(r)))
                evaluated.append(r->valueForKey("name").toString());
        }
        evaluated.sort();
        EXPECT_EQ(evaluated, c.expected) << c.text.toStdString();
    }
}

TEST_F(SearchTermTest, EmptyTermListsAndTheUnusedOnlineUserPredicate)
{
    recipe("Pesto", "", "", { "basil" });
    ManagedObject* pesto = fetchAll("Recipe").value(0);
    // An empty AND list holds for any recipe and an empty OR list for none. An OR holds as soon as
    // one term matches, here "basil" after "nothing" fails.
    EXPECT_TRUE(
        SearchTermAdditions::andPredicateFromSearchTerms({}).evaluateWithObject(QVariant::fromValue(pesto)));
    EXPECT_FALSE(
        SearchTermAdditions::orPredicateFromSearchTerms({}).evaluateWithObject(QVariant::fromValue(pesto)));
    EXPECT_TRUE(SearchTermAdditions::orPredicateFromSearchTerms(
        { std::make_shared<SearchTerm>("nothing"), std::make_shared<SearchTerm>("basil") })
                    .evaluateWithObject(QVariant::fromValue(pesto)));
    Log::Capture log;
    // This predicate builder returns an empty predicate and logs its call once, whatever user ID
    // it is given.
    EXPECT_FALSE(SearchTermAdditions::predicateForSearchByOnlineUserID(5));
    EXPECT_EQ(log.lines(), QStringList({ "Called predicateForSearchByOnlineUserID:" }));
}
