/*
 * Tests store queries that return row keys directly instead of objects. The first keysOf helper
 * parses a predicate, holds the coordinator's lock and asks the store for the keys of saved rows
 * that match. The second keysOf turns fetched objects into sorted reference keys. Each case
 * compares the store's answer with an ordinary fetch that uses an equivalent predicate, so the
 * word index, a key set and a scan are all checked against the same ground truth. The second test
 * checks that loadMembersReaching reports each member together with its owner and the target it
 * reaches.
 */
#include "RelationshipDescription.h"
#include "StoreFixture.h"

#include <QMutexLocker>
#include <tuple>

// Keys read straight from the store for an index of its own: the saved rows only, whether the word
// index, a key set or a scan answers, sub-entities included; and the members reaching targets with
// their owners.
class StoredKeysTest : public StoreFixture
{
protected:
    // wanted, when set, is passed to the store as a per-key filter. The result is compared with a
    // sorted list, so the keys are expected in ascending order.
    std::optional<std::vector<qint64>> keysOf(const QString& entity, const QString& format,
        const QVariantList& args, const std::function<bool(qint64)>& wanted = {})
    {
        const std::optional<Predicate> predicate = Predicate::predicateWithFormat(format, args);
        EXPECT_TRUE(predicate) << format.toStdString();
        // The store is only queried with the coordinator's lock held, as in the second test.
        QMutexLocker lock(&coordinator->lock());
        return store->keysOfRowsMatching(model->entityNamed(entity), *predicate, wanted);
    }

    // Sorting makes the comparison independent of the order in which the fetch returned the
    // objects.
    static std::vector<qint64> keysOf(const QList<ManagedObject*>& objects)
    {
        std::vector<qint64> keys;
        for (ManagedObject* object : objects)
            keys.push_back(object->objectID().referenceKey());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

TEST_F(StoredKeysTest, KeysOfTheSavedRowsThePredicateHoldsFor)
{
    // By the expected answers, "soups" matches Soups and Winter Soups but not Soup Bowls. A list
    // of words matches a row holding any one of them.
    for (const char* name : { "Soups", "Winter Soups", "Salads", "Soup Bowls" })
        insert(QStringLiteral("Category"))->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
    recipe(QStringLiteral("Leek Soup"))->setValueForKey(4, QStringLiteral("rating"));
    recipe(QStringLiteral("Stew"))->setValueForKey(2, QStringLiteral("rating"));
    recipe(QStringLiteral("Pie"))->setValueForKey(5, QStringLiteral("rating"));
    // A ManualCollection and a Folder share the name Autumn, so the query on Collection must cover
    // both sub-entities (checked at the end).
    insert(QStringLiteral("ManualCollection"))
        ->setValueForKey(QStringLiteral("Autumn"), QStringLiteral("name"));
    insert(QStringLiteral("Folder"))->setValueForKey(QStringLiteral("Autumn"), QStringLiteral("name"));
    insert(QStringLiteral("ManualCollection"))
        ->setValueForKey(QStringLiteral("Spring"), QStringLiteral("name"));
    // Only rows saved up to here count. The unsaved "Cold Soups" below would match "soups" but
    // must not appear.
    ASSERT_TRUE(save());
    // Unsaved: not the store's to tell.
    insert(QStringLiteral("Category"))->setValueForKey(QStringLiteral("Cold Soups"), QStringLiteral("name"));

    struct Case {
        QString entity;
        QString format;
        QVariantList args;
        QString expected; // the same rows as a fetch of saved objects finds
    };
    const QList<Case> cases {
        { "Category", "name HASWORDS %@", { QStringList { "soups" } }, "name IN {'Soups', 'Winter Soups'}" },
        { "Category", "name HASWORDS %@", { QStringList { "soup", "salads" } },
            "name IN {'Salads', 'Soup Bowls'}" },
        { "Recipe", "rating >= 4", {}, "rating >= 4" },
        { "Collection", "name == 'Autumn'", {}, "name == 'Autumn'" },
        { "Recipe", "name == 'Nothing'", {}, "name == 'Nothing'" },
        { "Recipe", "name HASWORDS %@ OR rating >= 4", { QStringList { "stew" } },
            "name == 'Stew' OR rating >= 4" },
    };
    for (const Case& c : cases) {
        // A failed query gives no optional at all, which stops this case.
        const std::optional<std::vector<qint64>> keys = keysOf(c.entity, c.format, c.args);
        ASSERT_TRUE(keys) << c.format.toStdString();
        EXPECT_EQ(*keys, keysOf(fetch(c.entity, c.expected))) << c.format.toStdString();
        // A caller that wants only some of them gets those, whichever way the store finds them.
        std::vector<qint64> odd;
        // Keeps the odd keys from the unfiltered answer. The store, given the same rule as wanted,
        // must return exactly these.
        std::copy_if(keys->begin(), keys->end(), std::back_inserter(odd), [](qint64 k) { return k % 2; });
        EXPECT_EQ(keysOf(c.entity, c.format, c.args, [](qint64 k) { return k % 2 != 0; }), odd)
            << c.format.toStdString();
    }
    // Both Autumn rows, one from each sub-entity of Collection.
    EXPECT_EQ(keysOf(QStringLiteral("Collection"), QStringLiteral("name == 'Autumn'"), {})->size(), 2u);
}

TEST_F(StoredKeysTest, MembersReachingTargetsComeWithTheirOwners)
{
    ManagedObject* soups = insert(QStringLiteral("Category"));
    soups->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
    std::vector<ManagedObject*> images;
    for (int i = 0; i < 3; ++i)
        images.push_back(insert(QStringLiteral("Image")));
    ManagedObject* leek = recipe(QStringLiteral("Leek Soup"));
    ManagedObject* loose = recipe(QStringLiteral("Loose"));
    ManagedObject* bare = recipe(QStringLiteral("Bare"));
    leek->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    leek->setValueForKey(QVariant::fromValue(images[0]), QStringLiteral("image"));
    loose->setValueForKey(QVariant::fromValue(images[1]), QStringLiteral("image"));
    bare->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    // bare reaches images[2], but that key is not among the targets below, so bare must not be
    // reported.
    bare->setValueForKey(QVariant::fromValue(images[2]), QStringLiteral("image")); // not asked for
    ASSERT_TRUE(save());
    const auto key = [](ManagedObject* object) { return object->objectID().referenceKey(); };
    const RelationshipDescription* recipes
        = model->entityNamed(QStringLiteral("Category"))->relationshipNamed(QStringLiteral("recipes"));
    const RelationshipDescription* image
        = model->entityNamed(QStringLiteral("Recipe"))->relationshipNamed(QStringLiteral("image"));
    std::vector<std::tuple<qint64, qint64, qint64>> found;
    {
        QMutexLocker lock(&coordinator->lock());
        // More targets than a batch holds, most of them reached by nothing.
        QList<qint64> targets;
        // Starting one past images[2]'s key keeps it out, and three batches' worth forces the
        // store to read in several batches.
        for (qint64 k = 1; k <= 3 * PersistentStore::kReadBatchSize; ++k)
            targets.append(k + key(images[2]));
        // The two targets that are really reached come last, after all the batches.
        targets.append({ key(images[0]), key(images[1]) });
        ASSERT_TRUE(store->loadMembersReaching(targets, recipes, image,
            [&](qint64 member, qint64 owner, qint64 target) { found.emplace_back(member, owner, target); }));
    }
    // The callback's order is not fixed, so both sides are sorted before comparing.
    std::sort(found.begin(), found.end());
    std::vector<std::tuple<qint64, qint64, qint64>> expected { { key(leek), key(soups), key(images[0]) },
        { key(loose), -1, key(images[1]) } };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}
