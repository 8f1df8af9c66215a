#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// What a line of pasted recipe text is by its shape alone: a heading, an amount-led line, a
// sentence... The block finders and the line labeller's features start from it.
class LineKinds
{
public:
    enum class Kind {
        Blank, // nothing readable, or a lone bullet or check box
        IngredientsHeading, // "Ingredients"
        DirectionsHeading, // "Instructions", "Method"
        OtherHeading, // "Notes", "Print Recipe", "Nutrition": ends a block
        GroupHeading, // "For the sauce", "Topping:" inside a block
        StepLabel, // "Step 2", "3." on a line of its own
        Amount, // "3" on a line of its own, before the rest of its ingredient line
        Ingredient, // begins with an amount and is not a sentence
        Step, // a sentence, or a numbered line of words
        Short, // a few words that are none of these
        Prose, // a long line that is none of these
    };
    static constexpr int kKindCount = int(Kind::Prose) + 1;

    static Kind kindOfLine(QStringView raw);
    // The same, with the plain words of the line past its bullets (empty for a blank line).
    static Kind kindOfLine(QStringView raw, QString* plain);
    static const char* nameOfKind(Kind kind);

    // Punctuation or white space: what separates words. Inline, since word splitting asks it of
    // every character: ASCII answers from masks of the same tests, which Unicode does not change.
    static bool separatesWords(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < 128)
            return (asciiSeparators[u >> 6] >> (u & 63)) & 1;
        // The mark the line parser masks pieces with: most of the non-ASCII its lines hold.
        if (u == 0x205D)
            return true;
        return c.isPunct() || c.isSpace();
    }
    // The stretches between separators, as views of the text.
    static std::vector<QStringView> wordViews(QStringView text);
    // The line's words in lower case, single-spaced, without the punctuation around them.
    static QString plainWords(QStringView line);
    // The heading a line's plain words make; Kind::Blank when they make none.
    static Kind headingKind(const QString& words);
    static bool isFractionCharacter(QChar c);
    static bool isAmountCharacter(QChar c);
    static bool startsWithAmount(QStringView line);
    // "1." or "2)" before the words of a step; "Step 3" too.
    static bool startsWithStepNumber(QStringView line);
    static bool endsSentence(QStringView line);
    // Times, servings, ratings, bylines: words that tell about the recipe rather than name it.
    static bool isAboutTheRecipe(const QString& words);
    // A shop's or a page widget's line among the ingredients, naming none: "… add to cart",
    // "Ingredient Checklist", "1 tbsp needed", a card's scaling buttons. Takes plain words.
    static bool isShopLine(const QString& words);
    // The buttons that scale a recipe card ("1/2x 1x 2x", "Scale 1X2X3X"), one of the widget's
    // lines isShopLine finds. Takes plain words.
    static bool isScaler(QStringView words);
    // An item that names what it is after a colon ("For serving: lemon wedges", "optional
    // sweetener: maple syrup"): no group's heading, which ends at its colon.
    static bool namesAfterColon(QStringView line);
    // A row of the page's buttons or a widget's summary, naming nothing: "Print Recipe Pin Recipe",
    // "Keep Screen On", "Buy on Amazon", "5 from 1 vote". Takes plain words.
    static bool isPageWidget(const QString& words);
    // The site around the recipe: a copyright line, a newsletter's call, the legal links. Takes
    // plain words.
    static bool isSiteChrome(const QString& words);
    // A line that reads like a title and is none: a heading that wraps the name in words of its
    // own ("Recipe: …", "Let's Make …"), or a tip. Takes plain words.
    static bool wrapsName(const QString& words);
    // A trimmed line that could be a recipe's name, its kind and plain words known: a few words,
    // not a heading, an item or a time.
    static bool looksLikeName(QStringView line, Kind kind, const QString& words);
    // The line without the break that ends it.
    static QStringView withoutLineTerminator(QStringView line);

private:
    // QChar::isPunct() || QChar::isSpace() of each ASCII unit, as bits.
    static constexpr quint64 asciiSeparators[2] = { 0x8c00f7ef00003e00ULL, 0x28000000b8000001ULL };
};
