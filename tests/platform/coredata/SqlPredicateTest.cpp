/*
 * Checks that recipe fetches and counts whose predicates go to the SQL store give the same objects
 * as evaluating each predicate in memory over every recipe of the context. SetUp saves a fixed
 * library of twelve recipes whose fields, categories, ingredient lines and collections vary with
 * the recipe's index, and keeps them in creation order. Each Case pairs a format and its arguments
 * with whether the compiler should translate it whole. The tests run the same case list against
 * saved state, against unsaved edits to recipes and to objects reached through relationships, and
 * also check SQL ordering, the order of rows found by keys, and nesting too deep for SQL.
 */
#include "PredicateSqlCompiler.h"
#include "StoreFixture.h"

#include <QDateTime>
#include <QTimeZone>
#include <functional>

// Fetches compile what they can to SQL; the answers must be those of the in-memory evaluator.
class SqlPredicateTest : public StoreFixture
{
protected:
    // Builds the shared data; every later index refers to a recipe made here, and changing a
    // modulus below changes which recipes each case matches.
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Two names differ only in case and one carries accents, so case- and
        // diacritic-insensitive comparisons pick out different sets than exact ones.
        const QStringList categoryNames { QStringLiteral("Desserts"), QStringLiteral("déjeuner"),
            QStringLiteral("DESSERTS") };
        QList<ManagedObject*> categories;
        for (const QString& name : categoryNames) {
            ManagedObject* c = insert(QStringLiteral("Category"));
            c->setValueForKey(name, QStringLiteral("name"));
            categories.append(c);
        }
        // Two collections told apart only by kind; recipes join them by index below.
        ManagedObject* library = insert(QStringLiteral("ManualCollection"));
        library->setValueForKey(QStringLiteral("library"), QStringLiteral("kind"));
        ManagedObject* cache = insert(QStringLiteral("ManualCollection"));
        cache->setValueForKey(QStringLiteral("cache"), QStringLiteral("kind"));
        // Index 5 has no name at all and index 6 an empty one, index 7 holds a character outside
        // the Basic Multilingual Plane, and index 11 holds a literal star, so nil tests, empty
        // substrings, surrogate pairs and LIKE wildcards all meet real rows.
        const QVariantList names { QStringLiteral("Crème brûlée"), QStringLiteral("creme BRULEE"),
            QStringLiteral("Salmon"), QStringLiteral("salad"), QStringLiteral("Ægg"), QVariant(),
            QStringLiteral(""), QString::fromUtf16(u"a\U0001F600z"), QStringLiteral("a\uFFFDz"),
            QStringLiteral("Zebra cake"), QStringLiteral("zebra"), QStringLiteral("ab*c") };
        for (int i = 0; i < names.size(); ++i) {
            ManagedObject* r = insert(QStringLiteral("Recipe"));
            r->setValueForKey(names.at(i), QStringLiteral("name"));
            // Indexes 3, 7 and 11 get no rating; the others get i % 5, so for example recipe 6 is
            // rated 1 and recipe 8 is rated 3.
            if (i % 4 != 3)
                r->setValueForKey(i % 5, QStringLiteral("rating"));
            // cookTime rises strictly with the index: recipe 5 takes 2.5, recipe 11 takes 5.5.
            r->setValueForKey(i * 0.5, QStringLiteral("cookTime"));
            r->setValueForKey(i % 2 == 0, QStringLiteral("favorite"));
            // Indexes 0, 3, 6 and 9 have no date; each other recipe is dated i days after a fixed
            // UTC instant.
            if (i % 3 != 0)
                r->setValueForKey(
                    QDateTime::fromMSecsSinceEpoch(1600000000000LL + i * 86400000LL, QTimeZone::utc()),
                    QStringLiteral("dateAdded"));
            // Indexes 0, 4 and 8 have no category; recipe 1 gets "déjeuner", recipe 2 "DESSERTS",
            // recipe 3 "Desserts", repeating with i % 3.
            if (i % 4 != 0)
                r->setValueForKey(QVariant::fromValue(categories.at(i % 3)), QStringLiteral("category"));
            // Recipe i gets i % 4 lines taken in turn from "Sugar", "sügar" and "egg", so recipe 3
            // has all three and recipe 4 has none.
            for (int j = 0; j < i % 4; ++j) {
                ManagedObject* line = insert(QStringLiteral("Line"));
                line->setValueForKey(j == 0 ? QStringLiteral("Sugar")
                        : j == 1            ? QStringLiteral("sügar")
                                            : QStringLiteral("egg"),
                    QStringLiteral("text"));
                line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
            }
            // Every third recipe is in the library and every fifth in the cache; recipe 0 is in
            // both, recipes 1, 2, 4, 7, 8 and 11 in none.
            if (i % 3 == 0)
                r->mutableSetValueForKey(QStringLiteral("collections")).addObject(library);
            if (i % 5 == 0)
                r->mutableSetValueForKey(QStringLiteral("collections")).addObject(cache);
            // recipes.at(i) is the recipe built with index i.
            recipes.append(r);
        }
        // An ASSERT here ends SetUp, and the test body does not run against half-saved data.
        ASSERT_TRUE(save());
    }

    struct Case {
        QString format;
        QVariantList args;
        // Even when false, the fetch must still give the evaluator's objects; only the compiler's
        // own report is checked against it.
        bool exact; // compiles to SQL as a whole
    };

    // Comparisons of strings.
    static QList<Case> stringCases()
    {
        // Names include null and empty, so "== nil", "!= nil" and CONTAINS of an empty string are
        // checked against both; the cases marked false are the two LIKE patterns with a
        // single-character wildcard or an escaped star.
        return {
            { QStringLiteral("name == %@"), { QStringLiteral("Salmon") }, true },
            { QStringLiteral("name ==[c] %@"), { QStringLiteral("SALMON") }, true },
            { QStringLiteral("name ==[cd] %@"), { QStringLiteral("CREME brulee") }, true },
            { QStringLiteral("name != %@"), { QStringLiteral("Salmon") }, true },
            { QStringLiteral("NOT (name < %@)"), { QStringLiteral("b") }, true },
            { QStringLiteral("name < %@"), { QStringLiteral("b") }, true },
            { QStringLiteral("name > %@"), { QStringLiteral("a\uFFFF") }, true },
            { QStringLiteral("name >=[c] %@"), { QStringLiteral("s") }, true },
            { QStringLiteral("name == nil"), {}, true },
            { QStringLiteral("name != nil"), {}, true },
            { QStringLiteral("name CONTAINS[cd] %@"), { QStringLiteral("ru") }, true },
            { QStringLiteral("name CONTAINS %@"), { QStringLiteral("") }, true },
            { QStringLiteral("name CONTAINS[cd] %@"), { QStringLiteral("") }, true },
            { QStringLiteral("name BEGINSWITH[c] %@"), { QStringLiteral("SAL") }, true },
            { QStringLiteral("name ENDSWITH[cd] %@"), { QStringLiteral("E") }, true },
            { QStringLiteral("name LIKE[cd] %@"), { QStringLiteral("*rul*") }, true },
            { QStringLiteral("name LIKE[c] %@"), { QStringLiteral("zebra*") }, true },
            { QStringLiteral("name LIKE %@"), { QStringLiteral("*a") }, true },
            { QStringLiteral("name LIKE %@"), { QStringLiteral("*") }, true },
            { QStringLiteral("name LIKE %@"), { QStringLiteral("a?z") }, false },
            { QStringLiteral("name LIKE %@"), { QStringLiteral("ab\\\\*c") }, false },
            { QStringLiteral("name MATCHES %@"), { QStringLiteral("[sS].*") }, true },
            { QStringLiteral("name MATCHES[cd] %@"), { QStringLiteral(".*(?<!\\pL)brulee") }, true },
            { QStringLiteral("name MATCHES[c] %@"), { QStringLiteral("zebra") }, true },
            { QStringLiteral("name MATCHES %@"), { QStringLiteral("(unclosed") }, true },
            { QStringLiteral("NOT name MATCHES %@"), { QStringLiteral(".*a.*") }, true },
            { QStringLiteral("category.name MATCHES[cd] %@"), { QStringLiteral("dej.*") }, true },
            { QStringLiteral("ANY ingredients.text MATCHES[cd] %@"), { QStringLiteral("s.gar") }, true },
            { QStringLiteral("name IN %@"),
                { QVariantList { QStringLiteral("salad"), QStringLiteral("zebra") } }, true },
            { QStringLiteral("name IN[c] %@"), { QVariantList { QStringLiteral("SALAD") } }, true },
        };
    }

    // Numbers, booleans and dates.
    static QList<Case> valueCases()
    {
        // The date of recipe 5, so "dateAdded > middle" matches only recipes 7, 8, 10 and 11: the
        // later ones that carry a date.
        const QDateTime middle
            = QDateTime::fromMSecsSinceEpoch(1600000000000LL + 5 * 86400000LL, QTimeZone::utc());
        // Worked example: "rating == 2" needs i % 5 == 2 and a rating at all, which leaves recipe
        // 2 only, since recipe 7 has none. A string argument against the numeric rating is marked
        // as not compiling whole.
        return {
            { QStringLiteral("rating == 2"), {}, true },
            { QStringLiteral("rating != 2"), {}, true },
            { QStringLiteral("rating == nil"), {}, true },
            { QStringLiteral("rating BETWEEN {1, 3}"), {}, true },
            { QStringLiteral("rating >= 2.5"), {}, true },
            { QStringLiteral("rating == %@"), { QStringLiteral("2") }, false },
            { QStringLiteral("cookTime > 2 AND favorite == YES"), {}, true },
            { QStringLiteral("favorite == NO OR rating == 4"), {}, true },
            { QStringLiteral("dateAdded > %@"), { middle }, true },
            { QStringLiteral("dateAdded == nil"), {}, true },
        };
    }

    // Through the category, the ingredient lines and the collections.
    static QList<Case> relationshipCases()
    {
        // Worked example: "ingredients.@count == 2" matches recipes 2, 6 and 10, and
        // "collections.@count == 0" matches 1, 2, 4, 7, 8 and 11. ALL over lines and a count
        // compared with a string are marked as not compiling whole.
        return {
            { QStringLiteral("category.name ==[cd] %@"), { QStringLiteral("DEJEUNER") }, true },
            { QStringLiteral("category.name BEGINSWITH %@"), { QStringLiteral("D") }, true },
            { QStringLiteral("category == nil"), {}, true },
            { QStringLiteral("NOT category.name == %@"), { QStringLiteral("Desserts") }, true },
            { QStringLiteral("category.name != %@"), { QStringLiteral("Desserts") }, true },
            { QStringLiteral("category.name IN %@"),
                { QVariantList { QStringLiteral("Desserts"), QStringLiteral("déjeuner") } }, true },
            { QStringLiteral("category.name LIKE[cd] %@"), { QStringLiteral("*SS*") }, true },
            { QStringLiteral("NOT category.name CONTAINS %@"), { QStringLiteral("ss") }, true },
            { QStringLiteral("ANY ingredients.recipe.name BEGINSWITH[c] %@"), { QStringLiteral("s") }, true },
            { QStringLiteral("ANY ingredients.recipe.category.name ==[cd] %@"),
                { QStringLiteral("DEJEUNER") }, true },
            { QStringLiteral("NONE ingredients.recipe.name == %@"), { QStringLiteral("Salmon") }, true },
            { QStringLiteral("ANY ingredients.recipe.name IN %@"),
                { QVariantList { QStringLiteral("salad"), QStringLiteral("Salmon") } }, true },
            { QStringLiteral("ANY ingredients.text ==[c] %@"), { QStringLiteral("SUGAR") }, true },
            { QStringLiteral("ANY ingredients.text ==[cd] %@"), { QStringLiteral("SUGAR") }, true },
            { QStringLiteral("NONE ingredients.text == %@"), { QStringLiteral("egg") }, true },
            { QStringLiteral("ALL ingredients.text == %@"), { QStringLiteral("Sugar") }, false },
            { QStringLiteral("ingredients.@count == 2"), {}, true },
            { QStringLiteral("ingredients.@count == 0"), {}, true },
            { QStringLiteral("ingredients.@count != 0"), {}, true },
            { QStringLiteral("collections.@count == 0"), {}, true },
            { QStringLiteral("collections.@count > 0"), {}, true },
            { QStringLiteral("collections.@count > 0.0"), {}, true },
            { QStringLiteral("NOT (collections.@count == 0)"), {}, true },
            { QStringLiteral("collections.@count >= 1"), {}, true },
            { QStringLiteral("collections.@count == %@"), { QStringLiteral("0") }, false },
            { QStringLiteral("ingredients.@count > 0 AND name BEGINSWITH %@"), { QStringLiteral("S") },
                true },
            { QStringLiteral("ANY collections.kind != %@"), { QStringLiteral("cache") }, true },
            { QStringLiteral(
                  "ANY collections.kind == %@ AND (name CONTAINS[cd] %@ OR category.name LIKE[cd] %@)"),
                { QStringLiteral("library"), QStringLiteral("e"), QStringLiteral("*dej*") }, true },
            { QStringLiteral("name CONTAINS[cd] %@ AND name MATCHES %@"),
                { QStringLiteral("a"), QStringLiteral(".*a.*") }, true },
            { QStringLiteral("name CONTAINS[cd] %@ AND name LIKE %@"),
                { QStringLiteral("a"), QStringLiteral("a?z") }, false },
        };
    }

    // Words: the category's name through the store's word index, the recipe's by reading it.
    static QList<Case> wordCases()
    {
        // Single words, a trailing star, two-word strings in either order, a list argument and a
        // lone star are each covered.
        return {
            { QStringLiteral("name HASWORDS %@"), { QStringLiteral("BRULEE") }, true },
            { QStringLiteral("name HASWORDS %@"), { QStringLiteral("sal*") }, true },
            { QStringLiteral("name HASWORDS %@"), { QStringLiteral("sal") }, true },
            { QStringLiteral("name HASWORDS %@"),
                { QVariantList { QStringLiteral("cake"), QStringLiteral("zebra") } }, true },
            { QStringLiteral("name HASWORDS %@"), { QStringLiteral("zebra ca*") }, true },
            { QStringLiteral("name HASWORDS %@"), { QStringLiteral("cake zebra") }, true },
            { QStringLiteral("name HASWORDS %@"), { QStringLiteral("*") }, true },
            { QStringLiteral("category.name HASWORDS %@"), { QStringLiteral("dejeuner") }, true },
            { QStringLiteral("category.name HASWORDS %@"), { QStringLiteral("dess*") }, true },
            { QStringLiteral("category.name HASWORDS %@"), { QStringLiteral("dessert") }, true },
            { QStringLiteral("NOT category.name HASWORDS %@"), { QStringLiteral("desserts") }, true },
            { QStringLiteral("ANY ingredients.recipe.category.name HASWORDS %@"),
                { QVariantList { QStringLiteral("nothing"), QStringLiteral("DÉJ*") } }, true },
        };
    }

    // Sets of keys (word matches, members, to-one targets) combined, with other conditions.
    static QList<Case> keySetCases()
    {
        // Each case joins a word match, a to-many ANY or a member count with plain conditions
        // under AND, OR and NOT, so the key sets have to be intersected, united and negated
        // correctly.
        return {
            { QStringLiteral("ANY ingredients.text ==[c] %@ OR name HASWORDS %@"),
                { QStringLiteral("SUGAR"), QStringLiteral("salad") }, true },
            { QStringLiteral(
                  "(ANY ingredients.text ==[c] %@ OR category.name HASWORDS %@) AND collections.@count > 0"),
                { QStringLiteral("egg"), QStringLiteral("dess*") }, true },
            { QStringLiteral("name HASWORDS %@ AND ANY ingredients.text ==[cd] %@ AND cookTime > 1"),
                { QStringLiteral("zebra"), QStringLiteral("sugar") }, true },
            { QStringLiteral("(name HASWORDS %@ OR category.name BEGINSWITH %@) AND (ANY ingredients.text == "
                             "%@ OR rating == 2)"),
                { QStringLiteral("cake"), QStringLiteral("D"), QStringLiteral("egg") }, true },
            { QStringLiteral("NOT (ANY ingredients.text == %@ OR category.name == %@)"),
                { QStringLiteral("egg"), QStringLiteral("Desserts") }, true },
            { QStringLiteral(
                  "ANY collections.kind == %@ AND (ANY ingredients.text == %@ AND name HASWORDS %@)"),
                { QStringLiteral("cache"), QStringLiteral("egg"), QStringLiteral("brulee") }, true },
            { QStringLiteral("ANY collections.kind == %@ AND name HASWORDS %@"),
                { QStringLiteral("nothing"), QStringLiteral("salmon") }, true },
            { QStringLiteral("ANY ingredients.text ==[c] %@ AND category == nil"), { QStringLiteral("egg") },
                true },
            { QStringLiteral("TRUEPREDICATE"), {}, true },
            { QStringLiteral("FALSEPREDICATE"), {}, true },
        };
    }

    // Every test walks this same list in this order.
    static QList<Case> cases()
    {
        return stringCases() + valueCases() + relationshipCases() + wordCases() + keySetCases();
    }

    // The answer of the evaluator alone, over every recipe of the context.
    QList<ManagedObject*> inMemory(const Predicate& predicate)
    {
        // Reads all recipes with no predicate and filters them here, so the answer follows
        // whatever an unfiltered fetch of the context returns, including the test's unsaved edits;
        // a failed fetch gives an empty list.
        FetchRequest all = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
        QList<ManagedObject*> result;
        const QList<ManagedObject*> everything
            = context->executeFetchRequest(all).value_or(QList<ManagedObject*>());
        for (ManagedObject* object : everything) {
            if (predicate.evaluateWithObject(QVariant::fromValue(object)))
                result.append(object);
        }
        return result;
    }

    QList<ManagedObject*> fetched(const Predicate& predicate)
    {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
        request.setPredicate(predicate);
        auto result = context->executeFetchRequest(request);
        // EXPECT rather than ASSERT, so one failed fetch is reported and the loop goes on with an
        // empty answer.
        EXPECT_TRUE(result);
        return result ? *result : QList<ManagedObject*>();
    }

    static QSet<ManagedObject*> asSet(const QList<ManagedObject*>& list)
    {
        // Fetch and evaluator are compared as sets, where order and repeats don't count.
        return QSet<ManagedObject*>(list.begin(), list.end());
    }

    QList<ManagedObject*> recipes;
};

TEST_F(SqlPredicateTest, SqlAndMemoryGiveTheSameObjects)
{
    const EntityDescription* recipe = model->entityNamed(QStringLiteral("Recipe"));
    for (const Case& c : cases()) {
        QString error;
        // The error text is printed with the format when parsing fails.
        std::optional<Predicate> predicate = Predicate::predicateWithFormat(c.format, c.args, &error);
        ASSERT_TRUE(predicate) << c.format.toStdString() << ": " << error.toStdString();
        // Compiled apart from the fetch, only to read whether it translated whole and the SQL to
        // print on a mismatch.
        const PredicateSqlCompiler::Result compiled
            = PredicateSqlCompiler(*store, recipe).compile(*predicate);
        EXPECT_EQ(compiled.exact, c.exact) << c.format.toStdString() << " -> " << compiled.sql.toStdString();
        const QList<ManagedObject*> expected = inMemory(*predicate);
        EXPECT_EQ(asSet(fetched(*predicate)), asSet(expected))
            << c.format.toStdString() << " -> " << compiled.sql.toStdString();
        // The count path is checked against the same expected size as the fetch.
        FetchRequest count = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
        count.setPredicate(*predicate);
        EXPECT_EQ(context->countForFetchRequest(count), expected.size()) << c.format.toStdString();
    }
}

TEST_F(SqlPredicateTest, UnsavedChangesAreSeenByEveryPath)
{
    // Recipe 2 leaves the saved names and recipe 3 becomes a second "Salmon" match, both only in
    // memory.
    recipes.at(2)->setValueForKey(QStringLiteral("Renamed"), QStringLiteral("name"));
    recipes.at(3)->setValueForKey(QStringLiteral("Salmon too"), QStringLiteral("name"));
    // Recipe 1 has one line, its "Sugar"; turning it to "pepper" changes what the ingredient cases
    // should find.
    ManagedObject* line = recipes.at(1)->objectsForKey(QStringLiteral("ingredients")).value(0);
    ASSERT_TRUE(line);
    line->setValueForKey(QStringLiteral("pepper"), QStringLiteral("text"));
    // An unsaved insert and an unsaved delete of recipe 9 must show up in, and vanish from, both
    // fetch and count.
    ManagedObject* fresh = insert(QStringLiteral("Recipe"));
    fresh->setValueForKey(QStringLiteral("salmon fresh"), QStringLiteral("name"));
    context->deleteObject(recipes.at(9));
    for (const Case& c : cases()) {
        std::optional<Predicate> predicate = Predicate::predicateWithFormat(c.format, c.args);
        ASSERT_TRUE(predicate);
        const QList<ManagedObject*> expected = inMemory(*predicate);
        EXPECT_EQ(asSet(fetched(*predicate)), asSet(expected)) << c.format.toStdString();
        FetchRequest count = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
        count.setPredicate(*predicate);
        EXPECT_EQ(context->countForFetchRequest(count), expected.size()) << c.format.toStdString();
    }
}

// Changes that reach a recipe only through a relationship: the store's rows no longer answer
// for it, yet the rest of the library is still judged by SQL.
TEST_F(SqlPredicateTest, UnsavedChangesThroughRelationshipsAreSeen)
{
    // Recipe 0 is in both collections, so looking among its collections finds either kind; it
    // yields null if none matches.
    auto collection = [this](const QString& kind) -> ManagedObject* {
        for (ManagedObject* c : recipes.at(0)->objectsForKey(QStringLiteral("collections"))) {
            if (c->valueForKey(QStringLiteral("kind")).toString() == kind)
                return c;
        }
        return nullptr;
    };
    const QList<std::pair<const char*, std::function<void()>>> changes {
        { "a line's text",
            [&] {
                // Recipe 5's only line changes from "Sugar" to "egg".
                recipes.at(5)
                    ->objectsForKey(QStringLiteral("ingredients"))
                    .value(0)
                    ->setValueForKey(QStringLiteral("egg"), QStringLiteral("text"));
            } },
        { "a line moved to another recipe",
            [&] {
                // The first of recipe 7's three lines moves to recipe 4, which had none.
                recipes.at(7)
                    ->objectsForKey(QStringLiteral("ingredients"))
                    .value(0)
                    ->setValueForKey(QVariant::fromValue(recipes.at(4)), QStringLiteral("recipe"));
            } },
        { "a new line",
            [&] {
                // Recipe 8 had no lines; this gives it one.
                ManagedObject* line = insert(QStringLiteral("Line"));
                line->setValueForKey(QStringLiteral("Sugar"), QStringLiteral("text"));
                line->setValueForKey(QVariant::fromValue(recipes.at(8)), QStringLiteral("recipe"));
            } },
        { "a deleted line",
            [&] {
                // Removes recipe 6's second line, its "sügar".
                context->deleteObject(recipes.at(6)->objectsForKey(QStringLiteral("ingredients")).value(1));
            } },
        { "a category renamed",
            [&] {
                // Recipe 1's category is shared with recipes 7 and 10, so all three recipes change
                // answers through one renamed object.
                recipes.at(1)
                    ->objectForKey(QStringLiteral("category"))
                    ->setValueForKey(QStringLiteral("Salads"), QStringLiteral("name"));
            } },
        { "a recipe renamed, seen through its own lines",
            [&] { recipes.at(7)->setValueForKey(QStringLiteral("Salmon"), QStringLiteral("name")); } },
        { "a collection's kind",
            [&] {
                // After this no collection has kind "cache", which every collections.kind case
                // must reflect.
                collection(QStringLiteral("cache"))
                    ->setValueForKey(QStringLiteral("library"), QStringLiteral("kind"));
            } },
        { "a recipe added to a collection",
            [&] {
                // Recipe 1 had no collections; it now counts toward collections.@count and the
                // library's kind.
                recipes.at(1)
                    ->mutableSetValueForKey(QStringLiteral("collections"))
                    .addObject(collection(QStringLiteral("library")));
            } },
    };
    // Each change is judged alone: the rollback at the end of the body returns to the saved state
    // before the next one is made.
    for (const auto& [what, change] : changes) {
        change();
        for (const Case& c : cases()) {
            std::optional<Predicate> predicate = Predicate::predicateWithFormat(c.format, c.args);
            ASSERT_TRUE(predicate);
            EXPECT_EQ(asSet(fetched(*predicate)), asSet(inMemory(*predicate)))
                << what << ": " << c.format.toStdString();
        }
        context->rollback();
    }
}

// A target that only gained a member answers as the store says: judging the unsaved changes must
// not read its other members through it (a common ingredient has tens of thousands of lines).
TEST_F(SqlPredicateTest, ATargetThatOnlyGainedAMemberIsNotReadThrough)
{
    // Recipe 1's category is shared with recipes 7 and 10.
    ManagedObject* category = recipes.at(1)->objectForKey(QStringLiteral("category"));
    ASSERT_TRUE(category);
    const QString name = category->valueForKey(QStringLiteral("name")).toString();
    // Refreshed before recipe 4 joins it, so the one unsaved change this category sees is a gained
    // member.
    context->refreshObject(category, false);
    recipes.at(4)->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
    // How many of its recipes are in memory now; judging the fetch must leave this number as it
    // is.
    const qsizetype inMemoryBefore
        = ManagedObjectContext::membersInMemory(category, QStringLiteral("recipes")).size();
    const std::optional<Predicate> predicate
        = Predicate::predicateWithFormat(QStringLiteral("category.name ==[cd] %@"), { name });
    ASSERT_TRUE(predicate);
    EXPECT_EQ(asSet(fetched(*predicate)), asSet(inMemory(*predicate)));
    EXPECT_EQ(
        ManagedObjectContext::membersInMemory(category, QStringLiteral("recipes")).size(), inMemoryBefore);
}

TEST_F(SqlPredicateTest, SqlOrderingMatchesSortDescriptors)
{
    // Ascending, descending, case-insensitive, and two orders with a second key to break ties.
    const QList<QList<SortDescriptor>> orders {
        { SortDescriptor(QStringLiteral("name")) },
        { SortDescriptor(QStringLiteral("name"), false) },
        { SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Selector::CaseInsensitiveCompare) },
        { SortDescriptor(QStringLiteral("rating"), false), SortDescriptor(QStringLiteral("cookTime")) },
        { SortDescriptor(QStringLiteral("dateAdded")), SortDescriptor(QStringLiteral("name")) },
    };
    for (const QList<SortDescriptor>& order : orders) {
        // Each order must translate to an ORDER BY, so the fetch below is sorted by SQL.
        EXPECT_FALSE(store->orderByFor(model->entityNamed(QStringLiteral("Recipe")), order).isEmpty());
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
        request.setSortDescriptors(order);
        const QList<ManagedObject*> bySql
            = context->executeFetchRequest(request).value_or(QList<ManagedObject*>());
        QVariantList objects;
        for (ManagedObject* object : bySql)
            objects.append(QVariant::fromValue(object));
        // Re-sorts the SQL result in memory with the same descriptors to get the order expected.
        const QVariantList inMemory = SortDescriptor::sortedArrayUsingDescriptors(objects, order);
        QList<ManagedObject*> expected;
        for (const QVariant& v : inMemory)
            expected.append(v.value<ManagedObject*>());
        // Ties may differ in order only between equal keys; compare the keys.
        ASSERT_EQ(bySql.size(), expected.size());
        // Positions are compared key by key, so equal keys in a different order still pass.
        for (qsizetype i = 0; i < bySql.size(); ++i) {
            for (const SortDescriptor& descriptor : order)
                EXPECT_EQ(descriptor.compareObject(
                              QVariant::fromValue(bySql.at(i)), QVariant::fromValue(expected.at(i))),
                    0)
                    << descriptor.key().toStdString() << " at " << i;
        }
    }
}

// Rows found through sets of keys come as any fetch's: in the order asked, else in the order made,
// whether their objects are in memory already or still faults.
TEST_F(SqlPredicateTest, RowsFoundByKeysComeInOrder)
{
    const std::optional<Predicate> predicate = Predicate::predicateWithFormat(
        QStringLiteral("ANY ingredients.text ==[cd] %@ OR category.name HASWORDS %@"),
        { QStringLiteral("sugar"), QStringLiteral("desserts") });
    ASSERT_TRUE(predicate);
    QList<ManagedObject*> made;
    // The matching recipes in the order they were made, which an unsorted fetch must reproduce.
    for (ManagedObject* recipe : recipes) {
        if (predicate->evaluateWithObject(QVariant::fromValue(recipe)))
            made.append(recipe);
    }
    // More than four, so each faulting pass below touches several objects.
    ASSERT_GT(made.size(), 4);
    // Every second match becomes a fault, mixing faults with loaded objects in the result.
    for (qsizetype i = 0; i < made.size(); i += 2)
        context->refreshObject(made.at(i), false);
    EXPECT_EQ(fetched(*predicate), made);

    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(*predicate);
    // cookTime rises with the index, so descending by it is exactly the creation order reversed.
    request.setSortDescriptors({ SortDescriptor(QStringLiteral("cookTime"), false) });
    QList<ManagedObject*> descending = made;
    std::reverse(descending.begin(), descending.end());
    // The odd positions are faulted now, so this fetch meets faults in the other places.
    for (qsizetype i = 1; i < made.size(); i += 2)
        context->refreshObject(made.at(i), false);
    EXPECT_EQ(context->executeFetchRequest(request).value_or(QList<ManagedObject*>()), descending);
}

// SQLite's parser has a fixed depth; predicates nested deeper are still answered, in memory.
TEST_F(SqlPredicateTest, DeeplyNestedPredicatesAreAnsweredByFetchAndCount)
{
    // An even count of NOTs is the plain comparison and an odd count its negation.
    const auto nots = [](int depth) {
        return QStringLiteral("NOT ").repeated(depth) + QStringLiteral("(name ==[c] 'salmon')");
    };
    // Each step nests the previous text one level deeper inside an OR and an AND; depth 45 gives
    // 45 levels.
    const auto ors = [](int depth) {
        QString text = QStringLiteral("rating == 1");
        for (int i = 0; i < depth; ++i)
            text = QStringLiteral("(name == 'Salmon' OR (%1)) AND cookTime >= 0").arg(text);
        return text;
    };
    // Depths on both sides of where SQL stops, and one mixing a relationship test with 40 NOTs.
    const QStringList formats = { nots(15), nots(16), nots(64), ors(45), ors(60),
        QStringLiteral("ANY ingredients.text ==[c] 'egg' AND (") + nots(40) + QStringLiteral(")") };
    // Each format is run once on saved rows and once after recipe 2 is renamed "SALMON" in memory
    // only, which the case-insensitive comparison then matches.
    for (bool dirty : { false, true }) {
        if (dirty)
            recipes.at(2)->setValueForKey(QStringLiteral("SALMON"), QStringLiteral("name"));
        for (const QString& format : formats) {
            SCOPED_TRACE(testing::Message() << (dirty ? "unsaved changes: " : "") << format.toStdString());
            QString parseError;
            std::optional<Predicate> predicate = Predicate::predicateWithFormat(format, {}, &parseError);
            ASSERT_TRUE(predicate) << parseError.toStdString();
            FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
            request.setPredicate(*predicate);
            Error error;
            // The error is passed in so its description is printed if the fetch fails.
            const std::optional<QList<ManagedObject*>> result = context->executeFetchRequest(request, &error);
            ASSERT_TRUE(result) << error.localizedDescription.toStdString();
            const QList<ManagedObject*> expected = inMemory(*predicate);
            EXPECT_EQ(asSet(*result), asSet(expected));
            EXPECT_EQ(context->countForFetchRequest(request, &error), expected.size())
                << error.localizedDescription.toStdString();
        }
    }
}
