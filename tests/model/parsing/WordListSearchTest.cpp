// A few words looked for in a short text, and the folding every line search compares with.
#include "WordListSearch.h"

#include "ArraySearch.h"

#include <gtest/gtest.h>

namespace
{

// Texts with the characters whose folding is special: case, a long s and a Kelvin sign that fold
// into ASCII, a general punctuation mark that has no case, a fraction and a pair of surrogates.
QStringList foldingTexts()
{
    return { QStringLiteral("2 Cups FLOUR, sifted"),
        QString::fromUtf8("\xC5\xBF"
                          "alt and \xE2\x84\xAA"
                          "ale"),
        QString::fromUtf8("1\xE2\x81\x9D\xE2\x81\x9D"
                          "cups \xE2\x80\x93 sugar"),
        QString::fromUtf8("\xC2\xBD tsp \xC3\x89PICES \xF0\x9F\x8D\x8B lemon"), QStringLiteral("aaaa") };
}

} // namespace

TEST(WordListSearchTest, FoldGivesEachUnitAsArraySearchFoldsIt)
{
    for (const QString& text : foldingTexts()) {
        WordListSearch::Folded folded;
        WordListSearch::fold(text, folded);
        ASSERT_EQ(folded.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            EXPECT_EQ(folded[i], ArraySearch::foldedUnit(text, i)) << qPrintable(text) << " at " << i;
    }
}

TEST(WordListSearchTest, FlatOccurrencesAreThoseOfEachWord)
{
    const QStringList words { QStringLiteral("salt"),
        QString::fromUtf8("\xC5\xBF"
                          "ALT"),
        QStringLiteral("kale"), QStringLiteral("cups"),
        QString::fromUtf8("\xE2\x81\x9D"
                          "cups"),
        QStringLiteral("aa"), QStringLiteral("a"), QString(), QStringLiteral("flour, sifted and more"),
        QString::fromUtf8("\xC3\xA9pices"), QString::fromUtf8("\xF0\x9F\x8D\x8B"), QStringLiteral("FLOUR") };
    const std::vector<QStringView> views(words.begin(), words.end());
    for (const QString& text : foldingTexts()) {
        const QList<QList<qsizetype>> expected = WordListSearch::occurrencesOfEach(text, words);
        std::vector<qsizetype> positions { -1 }; // appended to, not replaced
        std::vector<qsizetype> counts;
        WordListSearch::appendOccurrencesOfEach(text, views, positions, counts);
        ASSERT_EQ(counts.size(), std::size_t(words.size())) << qPrintable(text);
        std::size_t at = 1;
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QList<qsizetype> found(
                positions.begin() + at, positions.begin() + at + counts[std::size_t(w)]);
            EXPECT_EQ(found, expected.at(w)) << qPrintable(text) << " / " << qPrintable(words.at(w));
            at += std::size_t(counts[std::size_t(w)]);
        }
        EXPECT_EQ(at, positions.size());
    }
}
