#include "IngredientNameIndex.h"

#include "KRTrieBucket.h"
#include "OFTrie.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <numeric>

namespace
{

QString randomText(QRandomGenerator& random, const QString& alphabet, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(random.bounded(int(alphabet.size()))));
    return text;
}

QStringList heldNames(const IngredientNameIndex& index, const QString& text)
{
    std::vector<char16_t> folded;
    IngredientNameIndex::fold(text, folded);
    std::vector<qsizetype> starts(folded.size());
    std::iota(starts.begin(), starts.end(), 0);
    std::vector<IngredientNameIndex::Entry> entries;
    index.liveEntriesHeldBy(folded, starts, entries);
    QStringList names;
    for (const IngredientNameIndex::Entry entry : entries)
        names.append(index.name(entry));
    return names;
}

// Keys that share beginnings, end in plural endings and differ in case, added while texts are
// searched, so that tails split and stems land in nodes made after them.
TEST(IngredientNameIndexTest, HoldsWhatTheTrieHoldsAsKeysAreAdded)
{
    OFTrie trie(false);
    IngredientNameIndex index;
    QRandomGenerator random(424242);
    const QString keyAlphabet = QStringLiteral("abesSAE \u00C9\u00E9");
    const QString textAlphabet = QStringLiteral("abesSAE ,\u00C9\u00E9\u205D");
    for (int round = 0; round < 3000; ++round) {
        if (round % 3 == 0) {
            const QString name = randomText(random, keyAlphabet, 1 + random.bounded(6));
            if (!trie.bucketForString(name)) {
                ASSERT_TRUE(trie.addBucket(KRTrieBucket::bucketWithObject(name), name));
                index.setPlainName(name);
            }
        }
        const QString text = randomText(random, textAlphabet, random.bounded(30));
        SCOPED_TRACE(qPrintable(text));
        QStringList expected;
        for (const OFTrieBucket* bucket : trie.bucketsHeldByText(text))
            expected.append(static_cast<const KRTrieBucket*>(bucket)->objectValue().toString());
        ASSERT_EQ(heldNames(index, text), expected);
        for (const QString& key : { text, text.left(3), text.toUpper().left(2) }) {
            const OFTrieBucket* bucket = trie.bucketForString(key);
            const IngredientNameIndex::Entry entry = index.entryForKey(key);
            ASSERT_EQ(entry >= 0, bucket != nullptr) << qPrintable(key);
            if (bucket) {
                ASSERT_EQ(
                    index.name(entry), static_cast<const KRTrieBucket*>(bucket)->objectValue().toString());
            }
        }
    }
}

// A key whose ingredient is gone or was renamed away stays in the index but is held by no text,
// and naming it again brings it back.
TEST(IngredientNameIndexTest, EntriesWithoutAnIngredientAreNotHeld)
{
    IngredientNameIndex index;
    index.setPlainName(QStringLiteral("Onions"));
    index.setName(QStringLiteral("leek"), nullptr);
    index.setPlainName(QStringLiteral("salt"));
    EXPECT_EQ(heldNames(index, QStringLiteral("2 onion, 1 LEEK, salt")),
        (QStringList { QStringLiteral("Onions"), QStringLiteral("salt") }));
    EXPECT_GE(index.entryForKey(QStringLiteral("LEEK")), 0);
    EXPECT_FALSE(index.isLive(index.entryForKey(QStringLiteral("LEEK"))));
    index.setPlainName(QStringLiteral("Leek"));
    EXPECT_EQ(heldNames(index, QStringLiteral("2 onion, 1 LEEK, salt")),
        (QStringList { QStringLiteral("Leek"), QStringLiteral("Onions"), QStringLiteral("salt") }));
}

} // namespace
