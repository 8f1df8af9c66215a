#include "StringHeight.h"

#include "AttributedString.h"
#include "FontNames.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

QVariantMap withFont(const QFont& font, const ParagraphStyle& style = {})
{
    return { { NSFontAttributeName, QVariant::fromValue(font) },
        { NSParagraphStyleAttributeName, QVariant::fromValue(style) } };
}

// The font's line: ascent and descent, plus leading when the font asks for more room (a
// negative leading does not squeeze lines). Layout rounds metrics to whole pixels.
void expectOneLineOf(const QFont& font, qreal height)
{
    const QFontMetricsF metrics(font);
    EXPECT_NEAR(height, metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading()), 1.0);
}

} // namespace

TEST(StringHeight, EmptyTextHasNoHeight)
{
    const QFont font = FontNames::fontWithName("Helvetica", 12);
    for (const char* text : { "", "(null)" })
        EXPECT_EQ(StringHeight::heightWithAttributes(text, withFont(font), 200), 0.0) << text;
}

TEST(StringHeight, LinesOfTheFont)
{
    const QFont font = FontNames::fontWithName("Helvetica", 12);
    const qreal line = StringHeight::heightWithAttributes("x", withFont(font), 400);
    expectOneLineOf(font, line);
    const QString longText = QString("word ").repeated(60).trimmed();
    struct Case {
        const char* name;
        QString text;
        qreal width;
        int lines;
    };
    const QList<Case> cases = {
        { "fits on one line", "Apple pie", 400, 1 },
        { "explicit line ends", "one\ntwo\r\nthree\rfour", 400, 4 },
        { "trailing line end adds an empty line", "one\n", 400, 2 },
        { "paragraph separator", QString("one") + QChar(QChar::ParagraphSeparator) + "two", 400, 2 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StringHeight::heightWithAttributes(c.text, withFont(font), c.width), c.lines * line)
            << c.name;

    // Wrapping: narrower gives more lines, each a whole line high.
    const qreal wide = StringHeight::heightWithAttributes(longText, withFont(font), 100000);
    const qreal narrow = StringHeight::heightWithAttributes(longText, withFont(font), 100);
    EXPECT_DOUBLE_EQ(wide, line);
    EXPECT_GT(narrow, 3 * line);
    EXPECT_NEAR(std::fmod(narrow, line), 0.0, 1e-6);
}

TEST(StringHeight, ParagraphStyleSpacingAndIndents)
{
    const QFont font = FontNames::fontWithName("Helvetica", 12);
    const qreal line = StringHeight::heightWithAttributes("x", withFont(font), 400);
    ParagraphStyle spaced;
    spaced.lineSpacing = 2;
    spaced.paragraphSpacing = 4;
    // Two paragraphs: the line spacing between the lines and the paragraph spacing after the first.
    EXPECT_DOUBLE_EQ(
        StringHeight::heightWithAttributes("a\nb", withFont(font, spaced), 400), 2 * line + 2 + 4);

    // A head indent as wide as the container leaves each later line its narrowest: more lines.
    const QString text = QString("word ").repeated(20).trimmed();
    ParagraphStyle indented;
    indented.headIndent = 150;
    EXPECT_GT(StringHeight::heightWithAttributes(text, withFont(font, indented), 200),
        StringHeight::heightWithAttributes(text, withFont(font), 200));
}

TEST(StringHeight, DefaultsAndOddWidths)
{
    // Without attributes: the application font.
    const qreal plain = StringHeight::heightWithAttributes("x", {}, 300);
    expectOneLineOf(QGuiApplication::font(), plain);
    // A wrong-typed font value is ignored rather than misread.
    EXPECT_EQ(StringHeight::heightWithAttributes("x", { { NSFontAttributeName, "Helvetica" } }, 300), plain);
    const QFont font = FontNames::fontWithName("Helvetica", 12);
    for (qreal width :
        { 0.0, -5.0, std::numeric_limits<qreal>::quiet_NaN(), std::numeric_limits<qreal>::infinity() }) {
        const qreal height = StringHeight::heightWithAttributes("ab cd", withFont(font), width);
        EXPECT_TRUE(std::isfinite(height) && height > 0) << width;
    }
}
