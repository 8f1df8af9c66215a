// Objects read together are read on together (faults and to-many members of many objects in one
// query): what a program sees must be exactly what reading them one by one gives.
#include "NotificationCenter.h"
#include "StoreFixture.h"

#include <QMap>

namespace
{

// Collects the names of a recipe's ingredient lines through the recipe's to-many member, so the
// result is the list reached from the recipe's side; a recipe with no lines gives an empty list.
QStringList lineNames(const ManagedObject* recipe)
{
    QStringList names;
    for (const ManagedObject* line : recipe->objectsForKey(QStringLiteral("ingredients")))
        names.append(line->valueForKey(QStringLiteral("name")).toString());
    // The members' order is not relied on, so the names are sorted; for recipe "r0003" the
    // expected list "r0003-line0", "r0003-line1", "r0003-line2" is built in that same order,
    // because j stays below 4.
    names.sort();
    return names;
}

} // namespace

// Fixture helpers that save a small library and then reopen the stack, so the objects the tests
// get back come from the store rather than from the context that inserted them.
class BatchReadingTest : public StoreFixture
{
protected:
    // A category of three saved recipes, read back in a new stack: its members are faults.
    ManagedObject* readBackCategoryOfThree()
    {
        ManagedObject* category = insert(QStringLiteral("Category"));
        category->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
        for (const char* name : { "a", "b", "c" })
            recipe(QString::fromLatin1(name))
                ->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
        // On a failed save the helper returns nullptr, and each caller's ASSERT_TRUE stops the
        // test before it uses it.
        if (!save())
            return nullptr;
        // Reopening drops the context that inserted the objects, so the recipes reached through
        // the category have to be read from the store.
        openStack();
        // value(0) gives nullptr when the fetch finds no category, which the callers' ASSERT_TRUE
        // catches.
        return fetch(QStringLiteral("Category")).value(0);
    }

    // `count` recipes rated 0 to 6, every third in a category of soups, saved and read back in a
    // new stack as faults.
    QList<ManagedObject*> ratedRecipesReadBackAsFaults(int count)
    {
        ManagedObject* soups = insert(QStringLiteral("Category"));
        soups->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
        for (int i = 0; i < count; ++i) {
            ManagedObject* r = recipe(QStringLiteral("r%1").arg(i));
            // Ratings repeat with period 7; for example, r8 gets 1 and r13 gets 6.
            r->setValueForKey(i % 7, QStringLiteral("rating"));
            if (i % 3 == 0)
                r->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
        }
        if (!save())
            return {};
        openStack();
        const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
        // Refreshing without merging turns each fetched recipe back into a fault, so every test
        // starts from faults and not from values the fetch already set.
        for (ManagedObject* r : recipes)
            context->refreshObject(r, false);
        return recipes;
    }
};

TEST_F(BatchReadingTest, ManyObjectsReadInAnyOrderGiveTheirOwnMembersAndValues)
{
    // More recipes than one batched read takes, with 0 to 3 lines each and two collections.
    constexpr int kRecipes = 700;
    QMap<QString, QStringList> expectedLines;
    QMap<QString, QStringList> expectedCollections;
    ManagedObject* even = insert(QStringLiteral("ManualCollection"));
    even->setValueForKey(QStringLiteral("even"), QStringLiteral("name"));
    ManagedObject* tens = insert(QStringLiteral("ManualCollection"));
    tens->setValueForKey(QStringLiteral("tens"), QStringLiteral("name"));
    for (int i = 0; i < kRecipes; ++i) {
        // Zero-padded to four digits; for example, i = 7 gives "r0007".
        const QString name = QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'));
        ManagedObject* r = recipe(name);
        QStringList lines;
        // i % 4 lines per recipe, so r0005 gets one line, "r0005-line0", and r0004 gets none.
        for (int j = 0; j < i % 4; ++j) {
            ManagedObject* line = insert(QStringLiteral("Line"));
            line->setValueForKey(QStringLiteral("%1-line%2").arg(name).arg(j), QStringLiteral("name"));
            line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
            lines.append(line->valueForKey(QStringLiteral("name")).toString());
        }
        expectedLines.insert(name, lines);
        QStringList collections;
        if (i % 2 == 0) {
            r->mutableSetValueForKey(QStringLiteral("collections")).addObject(even);
            collections.append(QStringLiteral("even"));
        }
        if (i % 10 == 0) {
            r->mutableSetValueForKey(QStringLiteral("collections")).addObject(tens);
            collections.append(QStringLiteral("tens"));
        }
        expectedCollections.insert(name, collections);
    }
    ASSERT_TRUE(save());

    openStack();
    QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
    ASSERT_EQ(recipes.size(), kRecipes);
    // Backwards and in strides, so that batches are entered from their middle and their end.
    std::reverse(recipes.begin(), recipes.end());
    // The stride-7 pass visits indices 0, 7, 14, ... then 1, 8, ..., touching each object once out
    // of order; the stride-1 pass then reads all 700 again, now after their rows were already
    // read.
    for (int stride : { 7, 1 }) {
        for (int start = 0; start < stride; ++start) {
            for (qsizetype i = start; i < recipes.size(); i += stride) {
                ManagedObject* r = recipes.at(i);
                const QString name = r->valueForKey(QStringLiteral("name")).toString();
                EXPECT_EQ(lineNames(r), expectedLines.value(name)) << name.toStdString();
                QStringList collections;
                for (const ManagedObject* c : r->objectsForKey(QStringLiteral("collections")))
                    collections.append(c->valueForKey(QStringLiteral("name")).toString());
                collections.sort();
                EXPECT_EQ(collections, expectedCollections.value(name)) << name.toStdString();
                // Each line must point back at the recipe that listed it, so the inverse member
                // read in a batch matches the forward one.
                for (const ManagedObject* line : r->objectsForKey(QStringLiteral("ingredients")))
                    EXPECT_EQ(line->objectForKey(QStringLiteral("recipe")), r);
            }
        }
    }
    // The collections are checked from their own side: 700 / 2 = 350 for "even" and 700 / 10 = 70
    // for "tens".
    for (ManagedObject* c : fetch(QStringLiteral("ManualCollection"))) {
        const bool isEven = c->valueForKey(QStringLiteral("name")).toString() == QLatin1String("even");
        EXPECT_EQ(c->objectsForKey(QStringLiteral("recipes")).size(), isEven ? kRecipes / 2 : kRecipes / 10);
    }
}

TEST_F(BatchReadingTest, PeersReadWithAFaultStayFaultsUntilUsed)
{
    ManagedObject* soups = readBackCategoryOfThree();
    ASSERT_TRUE(soups);
    const QList<ManagedObject*> members = soups->objectsForKey(QStringLiteral("recipes"));
    ASSERT_EQ(members.size(), 3);
    for (ManagedObject* member : members)
        ASSERT_TRUE(member->isFault());

    // Reading one attribute wakes only the first member; awakeFromFetchCount counts its
    // awakenings, and the cast assumes recipe objects are TestRecipe.
    members.at(0)->valueForKey(QStringLiteral("name"));
    EXPECT_EQ(static_cast<TestRecipe*>(members.at(0))->awakeFromFetchCount, 1);
    // The peers stay faults and have not been awoken, even if their rows came along with the first
    // read.
    for (ManagedObject* peer : { members.at(1), members.at(2) }) {
        EXPECT_TRUE(peer->isFault());
        EXPECT_EQ(static_cast<TestRecipe*>(peer)->awakeFromFetchCount, 0);
    }
    QStringList names;
    for (ManagedObject* member : members)
        names.append(member->valueForKey(QStringLiteral("name")).toString());
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    // Each member is awoken exactly once, so a row read ahead does not cause a second awakening
    // when it is later used.
    for (ManagedObject* member : members)
        EXPECT_EQ(static_cast<TestRecipe*>(member)->awakeFromFetchCount, 1);
}

TEST_F(BatchReadingTest, ARowReadAheadIsNotUsedOnceAnotherContextChangedIt)
{
    ManagedObject* soups = readBackCategoryOfThree();
    ASSERT_TRUE(soups);
    QList<ManagedObject*> members = soups->objectsForKey(QStringLiteral("recipes"));
    ASSERT_EQ(members.size(), 3);
    // Reading one reads its peers' rows ahead; they stay faults.
    members.at(0)->valueForKey(QStringLiteral("name"));
    // Picks the first member other than the one already read, which is one whose row was read
    // ahead.
    ManagedObject* changedThere = nullptr;
    for (ManagedObject* member : members) {
        if (member != members.at(0) && !changedThere)
            changedThere = member;
    }
    // The member must still be a fault here; otherwise the merge below would be tested against a
    // live object instead of a stored row.
    ASSERT_TRUE(changedThere && changedThere->isFault());

    auto background = newContext();
    ManagedObject* theirs = background->existingObjectWithID(changedThere->objectID());
    ASSERT_TRUE(theirs);
    theirs->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    // The observer is registered only for the background context's DidSave and is removed when the
    // block ends, so only that save's notification is kept.
    Notification saved;
    {
        ScopedObserver o(NotificationCenter::defaultCenter(),
            NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::DidSaveNotification,
                background.get(), [&saved](const Notification& n) { saved = n; }));
        ASSERT_TRUE(save(background.get()));
    }
    context->mergeChangesFromContextDidSaveNotification(saved);
    // After the merge, the row read ahead (still named as saved) must be set aside, and the merged
    // name must be seen.
    EXPECT_EQ(changedThere->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("renamed"));
    // The unchanged category member still leads back to the same category object.
    EXPECT_EQ(objectOf(changedThere->valueForKey(QStringLiteral("category"))), soups);
}

TEST_F(BatchReadingTest, ValuesOfManyFaultsAreReadWithoutWakingThemAndMatchWhatWakingGives)
{
    // Past one batched read, some in a category; one changed in memory, one member of the list
    // twice and one not saved yet.
    constexpr int kRecipes = 300;
    QList<ManagedObject*> recipes = ratedRecipesReadBackAsFaults(kRecipes);
    ASSERT_EQ(recipes.size(), kRecipes);
    ManagedObject* category = fetch(QStringLiteral("Category")).value(0);
    ASSERT_TRUE(category);
    // A change held only in memory, which the values read must report in place of the stored name.
    ManagedObject* changed = recipes.at(5);
    changed->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
    // Index 300 repeats recipe 7, and index 301 is an object with no row yet.
    recipes.append(recipes.at(7));
    recipes.append(recipe(QStringLiteral("new")));

    // One value per entry, in list order, duplicates included.
    const QVariantList names = context->valuesForKey(recipes, QStringLiteral("name"));
    const QVariantList ratings = context->valuesForKey(recipes, QStringLiteral("rating"));
    ASSERT_EQ(names.size(), recipes.size());
    // Those read with the changed one are at hand; the others come from the store.
    for (ManagedObject* r : recipes) {
        // Apart from the changed and inserted ones, every recipe must still be a fault after two
        // bulk reads, so those values were read without waking the objects.
        if (r != changed && !r->isInserted()) {
            EXPECT_TRUE(r->isFault());
        }
    }
    const QVariantList categories = context->valuesForKey(recipes, QStringLiteral("category"));
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        ManagedObject* r = recipes.at(i);
        // Each bulk value must equal what waking the object gives; the category is read before
        // this loop wakes them.
        EXPECT_EQ(names.at(i).toString(), r->valueForKey(QStringLiteral("name")).toString()) << i;
        EXPECT_EQ(ratings.at(i).toInt(), r->valueForKey(QStringLiteral("rating")).toInt()) << i;
        EXPECT_EQ(objectOf(categories.at(i)), r->objectForKey(QStringLiteral("category"))) << i;
    }
    EXPECT_EQ(names.at(5).toString(), QStringLiteral("changed"));
    EXPECT_EQ(objectOf(categories.at(0)), category);
    // Recipe index 1 has no category (1 % 3 != 0), so its value is an invalid QVariant.
    EXPECT_FALSE(categories.at(1).isValid());
}

TEST_F(BatchReadingTest, SeveralValuesOfManyObjectsComeTogetherAndMatchWhatEachObjectGives)
{
    constexpr int kRecipes = 1500;
    const QList<ManagedObject*> all = ratedRecipesReadBackAsFaults(kRecipes);
    ASSERT_EQ(all.size(), kRecipes);
    // A fifth of the table (its rows looked up by key), and all of it (read in one scan); each with
    // an object changed in memory, one read already (with peers), one not saved yet, one twice and a gap.
    QList<ManagedObject*> fifth;
    // Steps back from index 1499 by 5, giving 300 objects that end at index 4.
    for (qsizetype i = all.size() - 1; i >= 0; i -= 5)
        fifth.append(all.at(i));
    ManagedObject* changed = all.at(4);
    changed->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
    ManagedObject* read = all.at(9);
    // Its peers come with its row, and stay faults.
    read->valueForKey(QStringLiteral("rating"));
    ASSERT_FALSE(read->isFault());
    ManagedObject* unsaved = recipe(QStringLiteral("new"));
    // The objects that are allowed not to be faults; it grows as the loop below wakes objects.
    QSet<ManagedObject*> used { changed, read, unsaved };
    for (const QList<ManagedObject*>& list : { fifth, all }) {
        QList<ManagedObject*> objects = list;
        // Five entries are added at the end: the changed one, the one already read, the unsaved
        // one, a duplicate of entry 1, and a null; so objects.size() - 5 is the changed recipe.
        objects << changed << read << unsaved << objects.at(1) << nullptr;
        const QStringList keys { QStringLiteral("name"), QStringLiteral("rating") };
        // One list per key, each aligned with objects.
        const QList<QVariantList> values = context->valuesForKeys(objects, keys);
        ASSERT_EQ(values.size(), keys.size());
        const QVariantList single = context->valuesForKey(objects, QStringLiteral("name"));
        for (ManagedObject* r : objects) {
            if (r && !used.contains(r)) {
                EXPECT_TRUE(r->isFault());
            }
        }
        // A key that is no attribute: the objects answer for themselves.
        const QList<QVariantList> withCategory
            = context->valuesForKeys(objects, { QStringLiteral("rating"), QStringLiteral("category") });
        for (qsizetype i = 0; i < objects.size(); ++i) {
            ManagedObject* r = objects.at(i);
            if (!r) {
                // A null entry gets an invalid value instead of failing the read.
                EXPECT_FALSE(values.at(0).at(i).isValid());
                continue;
            }
            // Comparing wakes r, so the second pass over the whole table does not expect it to
            // still be a fault.
            used.insert(r);
            EXPECT_EQ(values.at(0).at(i), r->valueForKey(keys.at(0))) << i;
            EXPECT_EQ(values.at(1).at(i), r->valueForKey(keys.at(1))) << i;
            EXPECT_EQ(single.at(i), r->valueForKey(keys.at(0))) << i;
            EXPECT_EQ(withCategory.at(1).at(i), r->valueForKey(QStringLiteral("category"))) << i;
        }
        // The changed name comes from memory, not from the store.
        EXPECT_EQ(values.at(0).at(objects.size() - 5).toString(), QStringLiteral("changed"));
    }
}
