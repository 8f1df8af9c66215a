/*
 * Checks the plain text and attributes that HTMLReader::attributedStringFromHTML makes of pages:
 * broken markup read from fixture files, content a browser hides, block and inline layout with
 * fonts and paragraph styles, deep or empty input, and a real recipe page when the evaluation data
 * is present. The helpers read a file, take the resulting string, or look up the font or paragraph
 * style at the first place a word occurs.
 */
#include "HTMLReader.h"

#include "EvaluationData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <gtest/gtest.h>

namespace
{

// Answers an empty array when the file cannot be opened, so a missing fixture shows up as empty
// data rather than an error.
QByteArray readData(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixture names are joined to the KITCHORA_TEST_DATA directory given at build time.
QByteArray testData(const char* name)
{
    return readData(QStringLiteral(KITCHORA_TEST_DATA "/") + QLatin1String(name));
}

QString textOf(const QByteArray& html)
{
    return HTMLReader::attributedStringFromHTML(html).string();
}

// Looks up the attribute at the first occurrence of the word, so a test checks the run that holds
// that word and not any later repeat of it.
QFont fontAt(const AttributedString& string, const QString& word)
{
    return string.attributeAtIndex(NSFontAttributeName, string.string().indexOf(word)).value<QFont>();
}

// Same lookup as fontAt, but for the paragraph style, whose indents and spacing the layout test
// compares.
ParagraphStyle paragraphAt(const AttributedString& string, const QString& word)
{
    return string.attributeAtIndex(NSParagraphStyleAttributeName, string.string().indexOf(word))
        .value<ParagraphStyle>();
}

} // namespace

// Pages every browser shows in full, in the shapes that lost text before.
TEST(HTMLReaderTest, BrokenPagesKeepAllTheirVisibleText)
{
    // Each fixture is paired with the full text a browser shows, lines joined by '\n'.
    struct Case {
        const char* fixture;
        QString text;
    };
    const Case cases[] = {
        { "script-less-than.html", QStringLiteral("Pancakes\n1 cup flour\n1 egg\nWhisk, then fry.") },
        { "link-without-slash.html",
            QStringLiteral("Lemon Curd\n3 lemons\nStir over a low heat until thick.") },
        { "stray-quote.html", QStringLiteral("Ingredients\n2 carrots\n1 onion\nMethod\nChop.\nSimmer.") },
    };
    for (const Case& c : cases) {
        // The trace names the fixture, so a failure inside the loop tells which page lost text.
        SCOPED_TRACE(c.fixture);
        const QByteArray html = testData(c.fixture);
        // Stops this case if the fixture did not load, since the empty-page result would otherwise
        // be compared against the expected text.
        ASSERT_FALSE(html.isEmpty());
        EXPECT_EQ(textOf(html), c.text);
    }
}

TEST(HTMLReaderTest, ScriptsStylesAndHiddenElementsShowNoText)
{
    // Each hidden form is checked on its own: the hidden attribute, aria-hidden, display:none with
    // spaces and !important, visibility:hidden, template, noscript, SVG content, style and script
    // (with a '<' in the script), the closed part of details, a hidden span inside a paragraph, a
    // comment and select options. Only the four "shown" parts should remain, and display:block
    // must not be taken for display:none.
    const QByteArray html = "<body><p>shown 1</p>"
                            "<p hidden>hidden attribute</p>"
                            "<div aria-hidden=\"true\">aria</div>"
                            "<p style=\"color: red; display : none !important\">display none</p>"
                            "<p style=\"visibility:hidden\">invisible</p>"
                            "<template><p>template</p></template>"
                            "<noscript>enable scripts</noscript>"
                            "<svg><text>icon</text><title>svg title</title></svg>"
                            "<style>.x{}</style><script>if (a<b) x();</script>"
                            "<details><summary>shown 2</summary>closed details</details>"
                            "<p>shown <span hidden>not </span>3<!-- comment --></p>"
                            "<select><option>choice</option></select>"
                            "<p style=\"display:block\">shown 4</p></body>";
    EXPECT_EQ(textOf(html), QStringLiteral("shown 1\nshown 2\nshown 3\nshown 4"));
}

TEST(HTMLReaderTest, HeadingsListsAndTableRowsAreLinesWithTheirFaces)
{
    // Covers collapsed runs of spaces, nested blocks splitting a line, nested lists, table cells,
    // br, and pre keeping its own whitespace.
    const QByteArray html
        = "<h2>Lemon  Tart</h2>\n<div>  A <em>quick</em>\n  tart. <div>Inner</div> after</div>"
          "<ul><li>2 lemons<ul><li>zested</li></ul></li><li><p>100 g</p><p>sugar</p></li></ul>"
          "<table><tr><th>Flour</th><td> 200 g </td></tr><tr><td></td><td>Butter</td></tr></table>"
          "<p>Bake<br>at 180<br></p><pre>line 1\n  line 2</pre><span>end</span>";
    const AttributedString string = HTMLReader::attributedStringFromHTML(html);
    // Table cells are joined by a tab, but the empty first cell of the second row adds none, so
    // that row reads "Butter". A br becomes U+2028 inside its paragraph, and the br at the end of
    // the paragraph adds nothing.
    EXPECT_EQ(string.string(),
        QStringLiteral(
            "Lemon Tart\nA quick tart.\nInner\nafter\n2 lemons\nzested\n100 g\nsugar\nFlour\t200 g\n"
            "Butter\nBake\u2028at 180\nline 1\n  line 2\nend"));
    EXPECT_TRUE(fontAt(string, QStringLiteral("Lemon")).bold());
    EXPECT_GT(fontAt(string, QStringLiteral("Lemon")).pointSizeF(),
        fontAt(string, QStringLiteral("tart.")).pointSizeF());
    EXPECT_TRUE(fontAt(string, QStringLiteral("quick")).italic());
    EXPECT_FALSE(fontAt(string, QStringLiteral("tart.")).italic());
    EXPECT_TRUE(fontAt(string, QStringLiteral("Flour")).bold());
    // The nested item "zested" must be indented further than its parent item, which must itself be
    // indented.
    EXPECT_GT(paragraphAt(string, QStringLiteral("zested")).headIndent,
        paragraphAt(string, QStringLiteral("2 lemons")).headIndent);
    EXPECT_GT(paragraphAt(string, QStringLiteral("2 lemons")).headIndent, 0);
    EXPECT_GT(paragraphAt(string, QStringLiteral("Bake")).paragraphSpacing, 0);
}

// Nesting as deep as a page can go, and nothing at all, give text and no crash.
TEST(HTMLReaderTest, DeepNestingAndEmptyPages)
{
    // 5000 unclosed div and span pairs make 10000 open elements; the reader must still return the
    // text and must not crash.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<div><span>";
    deep += "deep";
    EXPECT_EQ(textOf(deep), QStringLiteral("deep"));
    // Empty input and a body holding only whitespace both give an empty string.
    EXPECT_EQ(textOf(QByteArray()), QString());
    EXPECT_EQ(textOf("<html><head></head><body> \n </body></html>"), QString());
}

// A real page, checked against what a browser shows of it.
TEST(HTMLReaderTest, RealPageReadsAsABrowserShowsIt)
{
    const QString page = evaluationDataPath(
        QStringLiteral("recipes/recipe-scrapers/html-fixtures/cdkitchen.com__cdkitchen_1.html"));
    // The evaluation data lives outside the test data, so the test is skipped rather than failed
    // when it is absent.
    if (page.isEmpty())
        GTEST_SKIP() << "the evaluation data is not beside the checkout";
    const AttributedString string = HTMLReader::attributedStringFromHTML(readData(page));
    const QString text = string.string();
    // Ingredient lines are joined by U+2028 inside one block, while headings and sections start
    // new lines with '\n'.
    for (const QString& shown : {
             QStringLiteral("\nVeal Steak Vesuvio\n"),
             QStringLiteral("\ningredients\n2 veal shoulder arm or blade steaks, cut 1 inch thick\u2028"
                            "2 baking potatoes, cut lengthwise into 8 wedges\u2028"),
             QStringLiteral("\u2028Seasoning\u20282 tablespoons olive oil\u2028"),
             QStringLiteral(
                 "\ndirections\nCombine seasoning ingredients. Brush 1/2 of seasoning on veal steaks."),
             QStringLiteral("Carve veal; season with salt. Serve with potatoes, lemon and peas.\n"),
         }) {
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
    }
    // Neither word may appear in the visible text.
    EXPECT_FALSE(text.contains(QStringLiteral("function")));
    EXPECT_FALSE(text.contains(QStringLiteral("PT45M")));
    EXPECT_TRUE(fontAt(string, QStringLiteral("Veal Steak Vesuvio")).bold());
}
