/*
 * Checks that dictionaryByRemovingObjectsForKeys returns a map without exactly the listed keys,
 * ignores a key that is absent, returns an equal map for an empty key list, and leaves the input
 * map unchanged.
 */
#include "RemoveAndCreate.h"

#include <gtest/gtest.h>

TEST(RemoveAndCreate, RemovesOnlyTheGivenKeys)
{
    const QVariantMap dictionary { { "a", 1 }, { "b", 2 }, { "c", 3 } };
    EXPECT_EQ(RemoveAndCreate::dictionaryByRemovingObjectsForKeys(dictionary, { "a", "c", "missing" }),
        (QVariantMap { { "b", 2 } }));
    EXPECT_EQ(RemoveAndCreate::dictionaryByRemovingObjectsForKeys(dictionary, {}), dictionary);
    EXPECT_EQ(dictionary.size(), 3); // the receiver is untouched
}
