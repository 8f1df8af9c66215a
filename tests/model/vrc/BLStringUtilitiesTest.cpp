/*
 * Checks the BLStringUtilities line and whitespace helpers and BLStringRange. lineArray splits
 * text into lines that keep their own terminators, trimming leading whitespace and dropping
 * trailing blank content. lineArrayRanges gives where each kept line sits in the text. The
 * whitespace predicates decide which characters count as blank for these helpers.
 */
#include "BLStringUtilities.h"

#include "BLStringRange.h"
#include "Log.h"

#include <gtest/gtest.h>

using namespace BLStringUtilities;

TEST(BLStringUtilities, LineArray)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // Each line keeps its break: "\r\n" is one break, a lone "\r" another, and U+2028, U+2029 and
    // U+0085 end lines too. Leading spaces, tabs and no-break spaces go, and an empty line
    // survives as its bare break. A final line with no break is trimmed at both ends and dropped
    // if nothing is left.
    const Case cases[] = {
        { QString(), {} },
        { QStringLiteral("one\n   two"), { QStringLiteral("one\n"), QStringLiteral("two") } },
        { QStringLiteral("one\n \t "), { QStringLiteral("one\n") } },
        { QStringLiteral("a\r\nb\rc\nd"),
            { QStringLiteral("a\r\n"), QStringLiteral("b\r"), QStringLiteral("c\n"), QStringLiteral("d") } },
        { QStringLiteral("a\n\n\t b\n"),
            { QStringLiteral("a\n"), QStringLiteral("\n"), QStringLiteral("b\n") } },
        { QStringLiteral("  x  \n  y  "), { QStringLiteral("x  \n"), QStringLiteral("y") } },
        { QStringLiteral("a\u2028b\u2029c\u0085d"),
            { QStringLiteral("a\u2028"), QStringLiteral("b\u2029"), QStringLiteral("c\u0085"),
                QStringLiteral("d") } },
        { QStringLiteral("\r\r"), { QStringLiteral("\r"), QStringLiteral("\r") } },
        // A last line that reads as a missing value goes like a blank one; with its break it stays.
        { QStringLiteral("a\n(null)"), { QStringLiteral("a\n") } },
        { QStringLiteral("(null)\n"), { QStringLiteral("(null)\n") } },
        { QStringLiteral("\u00A0no-break\u3000\n"), { QStringLiteral("no-break\u3000\n") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineArray(c.text), c.lines) << c.text.toStdString();
}

TEST(BLStringUtilities, LineArrayRangesPointAtEachKeptLine)
{
    const QString text = QStringLiteral("a\r\n  b\n\n\tc  ");
    const QList<Range> ranges = lineArrayRanges(text);
    // Each range is a location then a length in the original text. "b\n" starts at 5, after
    // "a\r\n" and two spaces, and the last range covers only the "c" of "c  ".
    EXPECT_EQ(ranges, (QList<Range> { { 0, 3 }, { 5, 2 }, { 7, 1 }, { 9, 1 } }));
    const QStringList lines = lineArray(text);
    ASSERT_EQ(lines.size(), ranges.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(text.mid(ranges[i].location, ranges[i].length), lines[i]) << i;
}

TEST(BLStringUtilities, LineCount)
{
    // Counts differ from lineArray. "a\n   " counts two lines, though lineArray drops the blank
    // last one, and "a\r\rb" is three because each "\r" ends a line.
    const std::pair<QString, qsizetype> cases[] = {
        { QString(), 0 },
        { QStringLiteral("one\ntwo"), 2 },
        { QStringLiteral("one\n"), 1 },
        { QStringLiteral("one\r\n"), 1 },
        { QStringLiteral("\n"), 1 },
        { QStringLiteral("a\r\rb"), 3 },
        { QStringLiteral("a\n   "), 2 },
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(lineCount(text), count) << text.toStdString();
}

// ASCII is told without the Unicode tables; both ways must agree with them.
TEST(BLStringUtilities, WhitespaceIsTheSpaceSeparatorsTabAndLineBreaks)
{
    struct Case {
        char16_t unit;
        bool whitespace;
        bool orNewline;
    };
    // Only space separators and tab are whitespace. Line and paragraph separators, vertical tab,
    // form feed, "\r", "\n" and U+0085 are whitespace only when newlines count. U+001C to U+001F,
    // DEL, U+0080 and zero-width space are neither.
    const Case cases[] = {
        { u' ', true, true },
        { u'\t', true, true },
        { u'\n', false, true },
        { u'\v', false, true },
        { u'\f', false, true },
        { u'\r', false, true },
        { u'\u0085', false, true },
        { u'\u00A0', true, true },
        { u'\u2003', true, true },
        { u'\u3000', true, true },
        { u'\u2028', false, true },
        { u'\u2029', false, true },
        { u'a', false, false },
        { u'0', false, false },
        { u'\u001C', false, false },
        { u'\u001F', false, false },
        { u'\u007F', false, false },
        { u'\u0080', false, false },
        { u'\u200B', false, false },
        { u'\0', false, false },
        { u'~', false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.unit));
        EXPECT_EQ(isWhitespace(QChar(c.unit)), c.whitespace);
        EXPECT_EQ(isWhitespaceOrNewline(QChar(c.unit)), c.orNewline);
    }
    // The trim works on a view and strips both kinds from both ends, ideographic space and
    // vertical tab included.
    EXPECT_EQ(viewByTrimmingWhitespaceAndNewlines(u"\u3000\v NAME:Soup\u00A0\r\n"), u"NAME:Soup");
    EXPECT_EQ(lineArray(QStringLiteral(" \t ING:1\u2028\u00A0DIR:1 \n")),
        QStringList({ QStringLiteral("ING:1\u2028"), QStringLiteral("DIR:1 \n") }));
}

TEST(BLStringUtilities, StringWithSubstitute)
{
    const auto space = [](QChar c) { return isWhitespaceOrNewline(c); };
    // Each matching character is replaced by the whole substitute, so "__" widens the text and an
    // empty substitute removes the character.
    EXPECT_EQ(stringWithSubstitute(QStringLiteral("red lentil\tsoup\n"), QStringLiteral("+"), space),
        QStringLiteral("red+lentil+soup+"));
    EXPECT_EQ(
        stringWithSubstitute(QStringLiteral("a b"), QStringLiteral("__"), space), QStringLiteral("a__b"));
    EXPECT_EQ(stringWithSubstitute(QStringLiteral("a b"), QString(), space), QStringLiteral("ab"));

    const QString untouched = QStringLiteral("lentils");
    const QString same = stringWithSubstitute(untouched, QStringLiteral("+"), space);
    // With nothing to replace, the result shares the input's buffer; equal constData shows no copy
    // was made.
    EXPECT_EQ(same.constData(), untouched.constData());
}

TEST(BLStringRange, WholeTextOrNothing)
{
    EXPECT_EQ(BLStringRange(QStringLiteral("soup")), (Range { 0, 4 }));
    EXPECT_EQ(BLStringRange(AttributedString(QStringLiteral("stew"))), (Range { 0, 4 }));
    EXPECT_EQ(BLStringRange(QVariant(QStringLiteral("broth"))), (Range { 0, 5 }));
    EXPECT_EQ(BLStringRange(QVariant::fromValue(AttributedString(QStringLiteral("ab")))), (Range { 0, 2 }));

    Log::Capture capture;
    // Any other QVariant, an integer or an invalid one, gives nullopt, and each such call logs one
    // line.
    EXPECT_EQ(BLStringRange(QVariant(42)), std::nullopt);
    EXPECT_EQ(BLStringRange(QVariant()), std::nullopt);
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.lines()[0].contains(QStringLiteral("is not of type NSAttributedString or NSString")));
}
