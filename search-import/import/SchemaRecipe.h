#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QJsonValue;

// The schema.org Recipe a web page carries for search engines, read plainly: the first Recipe
// found in the page's ld+json scripts (looked for in @graph, in arrays and in nested objects), else
// the page's Recipe microdata (itemprop attributes after an itemtype of Recipe). Text values come without
// HTML tags and with their character references decoded. An ingredient list the data gives twice
// over (in other measures, for another size) comes once, as the page shows it. Malformed data gives no
// recipe; it never throws. Any thread.
class SchemaRecipe
{
public:
    QString name;
    QString description;
    // recipeYield may be a number, a text or several of them ("4", "4 servings").
    QStringList yields;
    // ISO 8601 durations as given ("PT1H30M").
    QString prepTime;
    QString cookTime;
    QString totalTime;
    QStringList ingredients;
    // The steps in order; the names of HowToSections are left out.
    QStringList directions;
    // The names of the HowToSections the steps stand in, in order: the headings a page shows
    // between its steps.
    QStringList directionSections;
    // The tips (HowToTip) given among the steps, in order. schema.org has no notes of a recipe;
    // these are the only text its data names as advice beside the method.
    QStringList notes;

    bool isEmpty() const { return name.isEmpty() && ingredients.isEmpty() && directions.isEmpty(); }

    // The Recipe of a page's HTML; none when no ld+json script holds one.
    static std::optional<SchemaRecipe> fromHtml(const QByteArray& html);
    // The Recipe of the page's microdata.
    static std::optional<SchemaRecipe> fromMicrodata(const QByteArray& html);
    // The Recipe of one JSON-LD document.
    static std::optional<SchemaRecipe> fromJsonLd(const QByteArray& json);
    // The contents of the page's <script type="application/ld+json"> elements, in order.
    static QList<QByteArray> jsonLdScripts(const QByteArray& html);
    // Minutes of an ISO 8601 duration ("PT1H30M" is 90, "P1DT2H" 1560); -1 when it is none. Pages
    // often leave out the T: "P30M" is read as 30 minutes (no recipe takes months), "P1H" as an hour.
    static int minutesOfDuration(const QString& duration);
    // The page's own heading: the text of its <h1>, when all its <h1> elements say the same; empty
    // when it has none, or several that differ.
    static QString mainHeading(const QByteArray& html);
    // The items of each list the page shows (<ul>, <ol>, holding no list of their own), as text,
    // in the page's order; lists of fewer than two items, and a list the page never closes, are
    // left out.
    static QList<QStringList> shownLists(const QByteArray& html);
    // A list given twice over or more (in other measures, for another size) as a page shows it
    // once: its first copy; the list itself when it holds no copies.
    static QStringList listOnce(const QStringList& items);
    // Text shown as a reader sees it: tags gone (block ends become line ends), character
    // references decoded, runs of spaces single.
    static QString plainText(const QString& html);

private:
    static std::optional<SchemaRecipe> fromRecipeObject(const QJsonValue& recipe);
};
