/*
 * Checks HTMLStructuredData::fromHTML, which gathers the bodies of JSON-LD script elements as raw
 * strings and the microdata properties of a page, each with its name, value and the type of the
 * item that holds it. Both are checked in document order, on broken markup, on a fixture file and
 * on empty input.
 */
#include "HTMLStructuredData.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{

// Answers an empty array when the file cannot be opened.
QByteArray readData(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Property = HTMLStructuredData::MicrodataProperty;

} // namespace

// The data stands as written, even where the markup around it is broken.
TEST(HTMLStructuredDataTest, JSONLDScriptsAsWritten)
{
    // The type of the second script is matched after trimming and without regard to case. That
    // script comes after a tag with a stray quote and without a closing head, yet it must still be
    // found. The script without a type is not collected.
    const QByteArray html = "<html><head><link rel=stylesheet href=x.css>"
                            "<script type=\"application/ld+json\">{\"name\": \"Tart <b>&amp;</b>\"}</script>"
                            "<script>var notData = 1;</script>"
                            "<body><ul class=\"x\"\"><li>1 egg</li></ul>"
                            "<script type=\" Application/LD+JSON \">[{\"@graph\": []}]</script>";
    const HTMLStructuredData data = HTMLStructuredData::fromHTML(html);
    ASSERT_EQ(data.jsonLD.size(), 2);
    // The body is kept as written: the tag and "&amp;" inside the JSON string stay undecoded.
    EXPECT_EQ(
        QJsonDocument::fromJson(data.jsonLD[0].toUtf8()).object().value(QStringLiteral("name")).toString(),
        QStringLiteral("Tart <b>&amp;</b>"));
    EXPECT_EQ(data.jsonLD[1], QStringLiteral("[{\"@graph\": []}]"));

    // The fixture's script holds a '<', which must not end the script body early.
    const QByteArray fixture = readData(QStringLiteral(KITCHORA_TEST_DATA "/script-less-than.html"));
    EXPECT_EQ(HTMLStructuredData::fromHTML(fixture).jsonLD,
        QStringList { QStringLiteral("{\"@type\": \"Recipe\", \"name\": \"Pancakes <b>&amp;</b>\"}") });
    EXPECT_TRUE(HTMLStructuredData::fromHTML(QByteArray()).jsonLD.isEmpty());
}

TEST(HTMLStructuredDataTest, MicrodataValuesWithTheirItemType)
{
    // Values come from different places: collapsed and trimmed text for h1, content for meta,
    // datetime for time, src for img and href for a, each taken as written. A hidden element still
    // counts, and "author url" names two properties.
    const QByteArray html
        = "<div itemscope itemtype=\"https://schema.org/Recipe\">"
          "<h1 itemprop=\"name\"> Lemon\n  Tart </h1>"
          "<meta itemprop=\"totalTime\" content=\"PT45M\">"
          "<time itemprop=\"cookTime\" datetime=\"PT30M\">half an hour</time>"
          "<img itemprop=\"image\" src=\"tart.jpg\">"
          "<span itemprop=\"recipeIngredient\" hidden>2 lemons</span>"
          "<ol><li itemprop=\"recipeInstructions\" itemscope itemtype=\"https://schema.org/HowToStep\">"
          "<span itemprop=\"text\">Zest.</span></li></ol>"
          "<a itemprop=\"author url\" href=\"/me\">Me</a>"
          "</div><p itemprop=\"loose\">outside</p>";
    const QString recipe = QStringLiteral("https://schema.org/Recipe");
    // The li is both a property of the recipe and an item of its own, so it gives the recipe its
    // text and its own span carries the HowToStep type. The property outside any item has an empty
    // type.
    const QList<Property> expected {
        { QStringLiteral("name"), QStringLiteral("Lemon Tart"), recipe },
        { QStringLiteral("totalTime"), QStringLiteral("PT45M"), recipe },
        { QStringLiteral("cookTime"), QStringLiteral("PT30M"), recipe },
        { QStringLiteral("image"), QStringLiteral("tart.jpg"), recipe },
        { QStringLiteral("recipeIngredient"), QStringLiteral("2 lemons"), recipe },
        { QStringLiteral("recipeInstructions"), QStringLiteral("Zest."), recipe },
        { QStringLiteral("text"), QStringLiteral("Zest."), QStringLiteral("https://schema.org/HowToStep") },
        { QStringLiteral("author"), QStringLiteral("/me"), recipe },
        { QStringLiteral("url"), QStringLiteral("/me"), recipe },
        { QStringLiteral("loose"), QStringLiteral("outside"), QString() },
    };
    const QList<Property> found = HTMLStructuredData::fromHTML(html).microdata;
    // The sizes are checked first so the loop indexes only entries that both lists have.
    ASSERT_EQ(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].value, expected[i].value);
        EXPECT_EQ(found[i].itemType, expected[i].itemType);
    }
}
