// The plural ending the known-name searches strip, told without a case-insensitive comparison.
#include "ParsingEngine.h"

#include <gtest/gtest.h>

// Escaped words carry characters outside ASCII, so the two ways must agree beyond plain English
// plurals.
TEST(PluralEndingTest, AgreesWithACaseInsensitiveEndsWith)
{
    const char* words[] = { "", "s", "S", "es", "ES", "eS", "e", "tomatoes", "TOMATOES", "onions", "Onion",
        "glass", "\xC5\xBF", "gla\xC5\xBF", "pe\xC5\xBF", "\xC3\xA9s", "caf\xC3\xA9", "x\xF0\x9F\x8D\x8B",
        "is\xE2\x81\x9D" };
    for (const char* utf8 : words) {
        const QString word = QString::fromUtf8(utf8);
        // "es" is tested first because every word ending in "es" also ends in "s": "tomatoes"
        // expects 2, "onions" 1, and "Onion" and the empty word 0.
        const qsizetype expected = word.endsWith(QLatin1String("es"), Qt::CaseInsensitive) ? 2
            : word.endsWith(QLatin1Char('s'), Qt::CaseInsensitive)                         ? 1
                                                                                           : 0;
        // Streaming the raw bytes names the word that disagreed.
        EXPECT_EQ(ParsingEngine::pluralEnding(word), expected) << utf8;
    }
}
