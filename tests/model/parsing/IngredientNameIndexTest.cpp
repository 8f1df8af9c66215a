#include "IngredientNameIndex.h"

#include "KRTrieBucket.h"
#include "KnownNameSearch.h"
#include "OFTrie.h"
#include "WordListSearch.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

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
    QList<KnownMention> mentions;
    KnownNameSearch::appendMentions(text, QStringView(), index, *WordListSearch::of({}), mentions, nullptr);
    QStringList names;
    for (const KnownMention& mention : mentions)
        names.append(mention.name);
    return names;
}

// Keys that share beginnings, end in plural endings and differ in case, added while they are
// asked for (the table grows under them): each is found as the trie finds it, in any case, and
// a key of several words is begun by each of its first words.
TEST(IngredientNameIndexTest, HoldsWhatTheTrieHoldsAsKeysAreAdded)
{
    OFTrie trie(false);
    IngredientNameIndex index;
    QRandomGenerator random(424242);
    const QString keyAlphabet = QStringLiteral("abesSAE \u00C9\u00E9");
    for (int round = 0; round < 3000; ++round) {
        const QString name = randomText(random, keyAlphabet, 1 + random.bounded(8));
        if (!trie.bucketForString(name)) {
            ASSERT_TRUE(trie.addBucket(KRTrieBucket::bucketWithObject(name), name));
            index.setPlainName(name);
        }
        const qsizetype space = name.indexOf(u' ', 1);
        if (space > 0 && !name[space - 1].isSpace()) {
            std::vector<char16_t> folded;
            IngredientNameIndex::fold(name.left(space), folded);
            quint64 hash = IngredientNameIndex::emptyHash;
            for (const char16_t unit : folded)
                hash = IngredientNameIndex::hashOn(hash, unit);
            ASSERT_TRUE(index.beginsLongerKey(hash)) << qPrintable(name);
        }
        const QString asked = randomText(random, keyAlphabet, 1 + random.bounded(4));
        for (const QString& key : { name, name.toUpper(), asked }) {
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
        (QStringList { QStringLiteral("Onions"), QStringLiteral("Leek"), QStringLiteral("salt") }));
}

} // namespace
