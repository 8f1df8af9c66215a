#include "KeyBits.h"

#include <gtest/gtest.h>

// Which keys were inserted, whether they lie close together (a bit each) or far apart (sorted),
// with keys outside the range covered and repeats.
TEST(KeyBitsTest, HoldsTheKeysInsertedWithinTheRangeCovered)
{
    struct Case {
        const char* what;
        std::vector<qint64> covered;
        std::vector<qint64> inserted;
    };
    const std::vector<Case> cases {
        { "close", { 1000, 1063, 1064, 1100, 1200, 1300, 1400, 1500 }, { 1500, 1000, 1064, 1064 } },
        { "far apart", { 3, qint64(1) << 40, 7 }, { qint64(1) << 40, 3, 3 } },
        { "none covered", {}, { 5 } },
    };
    for (const Case& c : cases) {
        KeyBits bits;
        bits.cover(c.covered);
        for (const qint64 key : c.inserted)
            bits.insert(key);
        for (const qint64 key : c.covered) {
            const bool in = std::find(c.inserted.begin(), c.inserted.end(), key) != c.inserted.end();
            EXPECT_EQ(bits.contains(key), in) << c.what << " " << key;
        }
        for (const qint64 key : { qint64(-1), qint64(0), qint64(5), qint64(1001), qint64(1) << 41 })
            EXPECT_FALSE(bits.contains(key)) << c.what << " " << key;
    }
}
