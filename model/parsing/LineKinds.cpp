/*
 * Sorts a single line of pasted recipe text into a kind by its shape, and answers narrower
 * questions about lines that share its word handling. kindOfLine trims the line, skips leading
 * bullets, reduces the rest to plain words (lower case, single-spaced, punctuation gone) through
 * plainWords and wordViews, looks those words up as a heading, then runs ordered shape tests whose
 * order decides ties. The other predicates take those same plain words, so callers normally get
 * them from kindOfLine's second overload first. Several lookups binary-search static tables, which
 * therefore must stay sorted and in lower case. No mutable state is shared; every table is a
 * function-local constant.
 */
#include "LineKinds.h"

#include <QLatin1String>
#include <QList>
#include <algorithm>
#include <initializer_list>

namespace
{

// Exact, case-sensitive equality with any of the literals; callers pass plain words, so the
// literals are written in lower case.
bool isOneOf(const QString& words, std::initializer_list<const char*> list)
{
    return std::any_of(
        list.begin(), list.end(), [&](const char* item) { return words == QLatin1String(item); });
}

// The characters accepted as a line break, beyond \n and \r.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

// Strips every break at the end, not just one, so "abc\r\n" gives "abc"; breaks inside the line
// are kept.
QStringView LineKinds::withoutLineTerminator(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && isLineTerminator(line.at(end - 1)))
        --end;
    return line.left(end);
}

// Indexed by the enum's value, so the names must follow the order of Kind, and a new Kind needs
// its name at the same place and a matching kKindCount.
const char* LineKinds::nameOfKind(Kind kind)
{
    static const char* const names[kKindCount] = { "blank", "ingredients-heading", "directions-heading",
        "other-heading", "group-heading", "step-label", "amount", "ingredient", "step", "short", "prose" };
    return names[int(kind)];
}

// Punctuation or white space: what separates words.
// The words of wordsInString, as views of the text.
std::vector<QStringView> LineKinds::wordViews(QStringView text)
{
    // Start is -1 while between words. The loop runs one past the end and treats that position as
    // a separator, so a word that reaches the end of the text is still pushed. Empty text, or text
    // of separators only, gives no words.
    std::vector<QStringView> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || separatesWords(text.at(i));
        if (!separator) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            words.push_back(text.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

// Two ranges of single-character fractions, so an amount written as one such character counts as
// an amount.
bool LineKinds::isFractionCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x00BC && u <= 0x00BE) || (u >= 0x2150 && u <= 0x215E);
}

bool LineKinds::isAmountCharacter(QChar c)
{
    return c.isDigit() || isFractionCharacter(c);
}

// The line's words in lower case, without the punctuation around them.
QString LineKinds::plainWords(QStringView line)
{
    // Reserving the line's length is enough, since the result never grows past it except for
    // non-ASCII lowering.
    QString words;
    words.reserve(line.size());
    for (const QStringView word : wordViews(line)) {
        // A single space goes between words and none at the ends, which lets callers count words
        // as spaces plus one.
        if (!words.isEmpty())
            words += u' ';
        // Most words are ASCII: lowered in place, without a string of their own.
        if (std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 128; })) {
            for (const QChar c : word)
                words += c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
        } else {
            words += word.toString().toLower();
        }
    }
    return words;
}

// The table holds plain words, so apostrophes have already split words: "Cook's Notes:" arrives as
// "cook s notes" and matches OtherHeading.
LineKinds::Kind LineKinds::headingKind(const QString& words)
{
    struct Heading {
        QLatin1StringView words;
        Kind kind;
    };
    // Sorted, for the binary search.
    static constexpr Heading headings[] = { { QLatin1StringView("comments"), Kind::OtherHeading },
        { QLatin1StringView("cook s notes"), Kind::OtherHeading },
        { QLatin1StringView("cooking instructions"), Kind::DirectionsHeading },
        { QLatin1StringView("direction"), Kind::DirectionsHeading },
        { QLatin1StringView("directions"), Kind::DirectionsHeading },
        { QLatin1StringView("equipment"), Kind::OtherHeading },
        { QLatin1StringView("equipment needed"), Kind::OtherHeading },
        { QLatin1StringView("faq"), Kind::OtherHeading },
        { QLatin1StringView("how to make"), Kind::DirectionsHeading },
        { QLatin1StringView("how to make it"), Kind::DirectionsHeading },
        { QLatin1StringView("ingredient"), Kind::IngredientsHeading },
        { QLatin1StringView("ingredient list"), Kind::IngredientsHeading },
        { QLatin1StringView("ingredients"), Kind::IngredientsHeading },
        { QLatin1StringView("ingredients list"), Kind::IngredientsHeading },
        { QLatin1StringView("instruction"), Kind::DirectionsHeading },
        { QLatin1StringView("instructions"), Kind::DirectionsHeading },
        { QLatin1StringView("jump to recipe"), Kind::OtherHeading },
        { QLatin1StringView("kitchen equipment"), Kind::OtherHeading },
        { QLatin1StringView("kitchen tools"), Kind::OtherHeading },
        { QLatin1StringView("leave a comment"), Kind::OtherHeading },
        { QLatin1StringView("leave a reply"), Kind::OtherHeading },
        { QLatin1StringView("making it"), Kind::DirectionsHeading },
        { QLatin1StringView("method"), Kind::DirectionsHeading },
        { QLatin1StringView("method of preparation"), Kind::DirectionsHeading },
        { QLatin1StringView("note"), Kind::OtherHeading }, { QLatin1StringView("notes"), Kind::OtherHeading },
        { QLatin1StringView("nutrition"), Kind::OtherHeading },
        { QLatin1StringView("nutrition facts"), Kind::OtherHeading },
        { QLatin1StringView("nutrition information"), Kind::OtherHeading },
        { QLatin1StringView("nutritional information"), Kind::OtherHeading },
        { QLatin1StringView("pin recipe"), Kind::OtherHeading },
        { QLatin1StringView("preparation"), Kind::DirectionsHeading },
        { QLatin1StringView("preparation method"), Kind::DirectionsHeading },
        { QLatin1StringView("print"), Kind::OtherHeading },
        { QLatin1StringView("print recipe"), Kind::OtherHeading },
        { QLatin1StringView("procedure"), Kind::DirectionsHeading },
        { QLatin1StringView("rate this recipe"), Kind::OtherHeading },
        { QLatin1StringView("recipe notes"), Kind::OtherHeading },
        { QLatin1StringView("recipe tips"), Kind::OtherHeading },
        { QLatin1StringView("reviews"), Kind::OtherHeading },
        { QLatin1StringView("save recipe"), Kind::OtherHeading },
        { QLatin1StringView("serving suggestions"), Kind::OtherHeading },
        { QLatin1StringView("share"), Kind::OtherHeading },
        { QLatin1StringView("shopping list"), Kind::IngredientsHeading },
        { QLatin1StringView("special equipment"), Kind::OtherHeading },
        { QLatin1StringView("steps"), Kind::DirectionsHeading },
        { QLatin1StringView("storage"), Kind::OtherHeading },
        { QLatin1StringView("tips"), Kind::OtherHeading },
        { QLatin1StringView("to make"), Kind::DirectionsHeading },
        { QLatin1StringView("video"), Kind::OtherHeading },
        { QLatin1StringView("what you need"), Kind::IngredientsHeading },
        { QLatin1StringView("what you will need"), Kind::IngredientsHeading },
        { QLatin1StringView("you ll need"), Kind::IngredientsHeading },
        { QLatin1StringView("you will need"), Kind::IngredientsHeading } };
    // The comparison is case-sensitive, relying on the input being lowered already. lower_bound
    // finds the first entry not below the words, and the equality test then rejects a near miss
    // such as "ingredients for".
    const auto found = std::lower_bound(std::begin(headings), std::end(headings), words,
        [](const Heading& h, const QString& w) { return QtPrivate::compareStrings(h.words, w) < 0; });
    // Kind::Blank is the "no heading" answer, since a heading can never be blank.
    return found != std::end(headings) && found->words == words ? found->kind : Kind::Blank;
}

bool LineKinds::startsWithAmount(QStringView line)
{
    // Only the first character counts: "2 cups" and "½ cup" qualify, but "(2 cups)" and "about 2
    // cups" do not.
    return !line.isEmpty() && isAmountCharacter(line.front());
}

// "1." or "2)" before the words of a step; "Step 3" too.
bool LineKinds::startsWithStepNumber(QStringView line)
{
    // After "step" (any case) only spaces may come before the digit, so "Step 3" passes while
    // "Steps" and "Stepping" fail.
    qsizetype i = 0;
    if (line.startsWith(QLatin1String("step"), Qt::CaseInsensitive)) {
        i = 4;
        while (i < line.size() && line.at(i) == u' ')
            ++i;
        return i < line.size() && line.at(i).isDigit();
    }
    // The plain form takes one or two digits, then '.' or ')', then a space: "1. Mix" and "12)
    // Bake" pass, "100. Bake" and "1.Mix" fail.
    while (i < line.size() && line.at(i).isDigit())
        ++i;
    return i > 0 && i < 3 && i + 1 < line.size() && (line.at(i) == u'.' || line.at(i) == u')')
        && line.at(i + 1) == u' ';
}

// Reads the last character, so the line must not be empty; kindOfLine only calls it on a body that
// holds a letter or digit.
bool LineKinds::endsSentence(QStringView line)
{
    const QChar last = line.back();
    return last == u'.' || last == u'!' || last == u'?';
}

LineKinds::Kind LineKinds::kindOfLine(QStringView raw)
{
    return kindOfLine(raw, nullptr);
}

LineKinds::Kind LineKinds::kindOfLine(QStringView raw, QString* plain)
{
    // A line with no letter or digit, such as a lone bullet or rule, is Blank.
    const QStringView line = raw.trimmed();
    if (std::none_of(line.begin(), line.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return Kind::Blank;
    // Bullets and check boxes before the words.
    qsizetype start = 0;
    // Skips bullets and check boxes but stops at the first letter, digit, fraction or '(' so a
    // parenthesised amount keeps its opening mark.
    while (start < line.size() && !line.at(start).isLetterOrNumber() && !isFractionCharacter(line.at(start))
        && line.at(start) != u'(')
        ++start;
    const QStringView body = line.mid(start);
    const QString words = plainWords(body);
    if (plain)
        *plain = words;
    // Plain words are single-spaced, so spaces plus one is the word count: "2 cups flour" gives 3.
    const qsizetype wordCount = words.count(u' ') + 1;
    const Kind heading = headingKind(words);
    // Headings are tested before any shape, so "Ingredients" never falls through to Short.
    if (heading != Kind::Blank)
        return heading;
    // A line of amount characters and separators only. "3." becomes "3. " with the added space,
    // which passes startsWithStepNumber and makes a StepLabel; "3" and "1/2" stay Amount, the
    // start of an ingredient split over lines.
    if (std::all_of(body.begin(), body.end(), [](QChar c) {
            return isAmountCharacter(c) || c == u' ' || c == u'/' || c == u'-' || c == u'.' || c == u',';
        }))
        return startsWithStepNumber(body.toString() + u' ') || body.endsWith(u'.') ? Kind::StepLabel
                                                                                   : Kind::Amount;
    // Catches "Step 2" and "Step two" with nothing after them; plain words keep the trailing space
    // check honest.
    if (wordCount <= 2 && words.startsWith(QLatin1String("step ")))
        return Kind::StepLabel;
    const bool sentence = endsSentence(body) || body.contains(QLatin1String(". "));
    // "1. Preheat the oven." has the plain words "1 preheat the oven", four words, so it is a Step
    // before the amount test could call it an Ingredient.
    if (startsWithStepNumber(body) && wordCount >= 3)
        return Kind::Step;
    // "2 cups flour" has a leading digit, 12 characters and no sentence, so it is an Ingredient; a
    // leading number on a full sentence of 14 or more words goes on to the later tests instead.
    if (startsWithAmount(body) && body.size() <= 110 && !(sentence && wordCount >= 14))
        return Kind::Ingredient;
    // A short phrase that is not a sentence and ends in a colon or opens with "for", as in
    // "Topping:" or "For the sauce".
    if (wordCount <= 6 && body.size() <= 40 && !sentence
        && (body.endsWith(u':') || words.startsWith(QLatin1String("for the "))
            || words.startsWith(QLatin1String("for "))
            || words.startsWith(QLatin1String("ingredients for "))))
        return Kind::GroupHeading;
    // A sentence needs three words or 20 characters, so "Enjoy!" falls through to Short.
    if (sentence && (wordCount >= 3 || body.size() >= 20))
        return Kind::Step;
    if (wordCount <= 10 && body.size() <= 70)
        return Kind::Short;
    return Kind::Prose;
}

// Lines that tell about the recipe rather than name it: times, servings, ratings, bylines.
bool LineKinds::isAboutTheRecipe(const QString& words)
{
    // Sorted, for the binary search.
    static constexpr QLatin1StringView markers[]
        = { QLatin1StringView("active"), QLatin1StringView("author"), QLatin1StringView("by"),
              QLatin1StringView("calories"), QLatin1StringView("category"), QLatin1StringView("comments"),
              QLatin1StringView("cook"), QLatin1StringView("cooks"), QLatin1StringView("course"),
              QLatin1StringView("cuisine"), QLatin1StringView("diet"), QLatin1StringView("difficulty"),
              QLatin1StringView("hour"), QLatin1StringView("hours"), QLatin1StringView("hr"),
              QLatin1StringView("hrs"), QLatin1StringView("jump"), QLatin1StringView("kcal"),
              QLatin1StringView("keyword"), QLatin1StringView("keywords"), QLatin1StringView("level"),
              QLatin1StringView("makes"), QLatin1StringView("min"), QLatin1StringView("mins"),
              QLatin1StringView("minutes"), QLatin1StringView("pin"), QLatin1StringView("posted"),
              QLatin1StringView("prep"), QLatin1StringView("print"), QLatin1StringView("published"),
              QLatin1StringView("rating"), QLatin1StringView("ratings"), QLatin1StringView("ready"),
              QLatin1StringView("recipe"), QLatin1StringView("review"), QLatin1StringView("reviews"),
              QLatin1StringView("save"), QLatin1StringView("serves"), QLatin1StringView("serving"),
              QLatin1StringView("servings"), QLatin1StringView("share"), QLatin1StringView("stars"),
              QLatin1StringView("time"), QLatin1StringView("total"), QLatin1StringView("updated"),
              QLatin1StringView("votes"), QLatin1StringView("yield"), QLatin1StringView("yields") };
    // Binary search over markers, which must stay sorted; the final comparison rejects the
    // neighbour lower_bound lands on.
    const auto isMarker = [](QStringView word) {
        const auto found = std::lower_bound(std::begin(markers), std::end(markers), word,
            [](QLatin1StringView m, QStringView w) { return QtPrivate::compareStrings(m, w) < 0; });
        return found != std::end(markers) && QtPrivate::compareStrings(*found, word) == 0;
    };
    const QList<QStringView> list = QStringView(words).split(u' ');
    // A single navigation word such as "Home" or "Recipes" counts on its own.
    if (list.size() == 1 && isOneOf(words, { "recipe", "recipes", "home", "menu", "search" }))
        return true;
    for (const QStringView word : list) {
        // In a line of three or more words, "recipe" is taken as part of a name, so "Chicken Pot
        // Pie Recipe" is not flagged by it, while "Recipe card" still is.
        if (word == QLatin1StringView("recipe") && list.size() > 2)
            continue;
        // The first marker decides. It counts if the line has at most four words, or has any
        // digit: "prep time 15 minutes" does, "by the river cafe special menu" (six words, no
        // digit) does not.
        if (isMarker(word))
            return list.size() <= 4
                || std::any_of(words.begin(), words.end(), [](QChar c) { return c.isDigit(); });
    }
    return false;
}

bool LineKinds::looksLikeName(QStringView line, Kind kind, const QString& words)
{
    // Besides the length bounds, only Short and Ingredient lines qualify, since a name can start
    // with a number.
    if (line.size() < 3 || line.size() > 100)
        return false;
    if (kind != Kind::Short && kind != Kind::Ingredient)
        return false;
    // At least 14 spaces means 15 or more words, too many for a name.
    if (words.isEmpty() || words.count(u' ') >= 14 || isAboutTheRecipe(words))
        return false;
    const QChar last = line.back();
    // A trailing comma, semicolon or colon marks a line that continues or heads a list, and at
    // least three letters rules out codes and numbers.
    return last != u',' && last != u';' && last != u':' && !line.startsWith(u'(')
        && std::count_if(line.begin(), line.end(), [](QChar c) { return c.isLetter(); }) >= 3;
}

bool LineKinds::namesAfterColon(QStringView line)
{
    // Only the first colon is looked at, and a letter must follow it: "Topping:" gives false, "For
    // serving: lemon wedges" true.
    const qsizetype colon = line.indexOf(u':');
    return colon >= 0
        && std::any_of(line.begin() + colon + 1, line.end(), [](QChar c) { return c.isLetter(); });
}

bool LineKinds::isShopLine(const QString& words)
{
    static constexpr QLatin1StringView calls[] = { QLatin1StringView("add to cart"),
        QLatin1StringView("add to basket"), QLatin1StringView("add to bag"), QLatin1StringView("buy now"),
        QLatin1StringView("shop now"), QLatin1StringView("add to shopping list") };
    // Substring matches, so the call may sit anywhere in the line, such as after a product's name.
    if (std::any_of(
            std::begin(calls), std::end(calls), [&](QLatin1StringView call) { return words.contains(call); }))
        return true;
    if (isOneOf(words,
            { "ingredient checklist", "ingredients checklist", "checklist", "shop ingredients",
                "shop this recipe" }))
        return true;
    // "1 tbsp needed", "2 needed": the amount the recipe takes of a product the shop shows.
    const QList<QStringView> list = QStringView(words).split(u' ');
    // Two to four words ending in "needed" and opening with an amount, as in "1 tbsp needed".
    if (list.size() >= 2 && list.size() <= 4 && list.back() == QLatin1StringView("needed")
        && startsWithAmount(list.front()))
        return true;
    return isScaler(words);
}

// The buttons that scale a recipe card ("½x 1x 2x", "1/2x1x2x" read as "1 2x1x2x", "Scale 1X2X3X"):
// two multipliers or more, each an amount and its "x", and nothing else but the word "scale".
bool LineKinds::isScaler(QStringView words)
{
    // "scale" appears in plain words only when lowered, so "Scale 1X2X3X" arrives as "scale
    // 1x2x3x".
    if (words.startsWith(QLatin1StringView("scale ")))
        words = words.mid(6);
    // Amount records whether an amount character has come since the last multiplier, so an "x"
    // without an amount before it fails the line.
    int multipliers = 0;
    bool amount = false;
    for (const QChar c : words) {
        if (c == u' ')
            continue;
        if (isAmountCharacter(c)) {
            amount = true;
        } else if ((c == u'x' || c == u'\u00D7') && amount) {
            ++multipliers;
            amount = false;
        } else {
            return false;
        }
    }
    // A trailing amount with no "x" after it fails, as does a single "1x".
    return multipliers >= 2 && !amount;
}

bool LineKinds::isPageWidget(const QString& words)
{
    // The words a widget shows; of those, the ones it acts or counts with. Sorted, for the
    // binary search.
    static constexpr QLatin1StringView fillers[] = { QLatin1StringView("a"), QLatin1StringView("add"),
        QLatin1StringView("amazon"), QLatin1StringView("and"), QLatin1StringView("cook"),
        QLatin1StringView("favorites"), QLatin1StringView("from"), QLatin1StringView("it"),
        QLatin1StringView("keep"), QLatin1StringView("list"), QLatin1StringView("my"),
        QLatin1StringView("now"), QLatin1StringView("of"), QLatin1StringView("on"), QLatin1StringView("out"),
        QLatin1StringView("recipe"), QLatin1StringView("recipes"), QLatin1StringView("shopping"),
        QLatin1StringView("the"), QLatin1StringView("this"), QLatin1StringView("to"),
        QLatin1StringView("watch") };
    static constexpr QLatin1StringView actions[]
        = { QLatin1StringView("awake"), QLatin1StringView("buy"), QLatin1StringView("comments"),
              QLatin1StringView("email"), QLatin1StringView("jump"), QLatin1StringView("mode"),
              QLatin1StringView("pin"), QLatin1StringView("print"), QLatin1StringView("rate"),
              QLatin1StringView("rating"), QLatin1StringView("ratings"), QLatin1StringView("review"),
              QLatin1StringView("reviews"), QLatin1StringView("save"), QLatin1StringView("screen"),
              QLatin1StringView("share"), QLatin1StringView("stars"), QLatin1StringView("tweet"),
              QLatin1StringView("video"), QLatin1StringView("vote"), QLatin1StringView("votes") };
    // Both tables must stay sorted for binary_search; the generic comparator serves either
    // argument order.
    const auto in = [](const auto& sorted, QStringView word) {
        return std::binary_search(std::begin(sorted), std::end(sorted), word,
            [](auto a, auto b) { return QtPrivate::compareStrings(a, b) < 0; });
    };
    // Skipping empty parts keeps stray double spaces from making empty words.
    const QList<QStringView> list = QStringView(words).split(u' ', Qt::SkipEmptyParts);
    // A word alone ("Print") may be a short name's.
    if (list.size() < 2 || list.size() > 10)
        return false;
    bool acts = false;
    // Each word must be an action, a filler or all digits, and at least one must be an action: "5
    // from 1 vote" passes, "keep it on" does not.
    for (const QStringView word : list) {
        if (in(actions, word))
            acts = true;
        else if (!in(fillers, word)
            && !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
            return false;
    }
    return acts;
}

bool LineKinds::isSiteChrome(const QString& words)
{
    static constexpr QLatin1StringView marks[] = { QLatin1StringView("copyright"),
        QLatin1StringView("all rights reserved"), QLatin1StringView("newsletter"),
        QLatin1StringView("privacy policy"), QLatin1StringView("terms of use"),
        QLatin1StringView("terms and conditions"), QLatin1StringView("cookie policy") };
    // Fewer than 20 spaces, so a long paragraph that merely mentions a newsletter is not chrome;
    // each mark is a substring match anywhere in the line.
    return words.count(u' ') < 20
        && std::any_of(
            std::begin(marks), std::end(marks), [&](QLatin1StringView mark) { return words.contains(mark); });
}

bool LineKinds::wrapsName(const QString& words)
{
    // Apostrophes split words in plain words, so "Let's Make" arrives as "let s make". "pro tip"
    // has no trailing space and so also matches "pro tips", while "tip " needs a word after it.
    static constexpr QLatin1StringView openings[]
        = { QLatin1StringView("recipe "), QLatin1StringView("let s make "), QLatin1StringView("lets make "),
              QLatin1StringView("how to make "), QLatin1StringView("pro tip"), QLatin1StringView("tip ") };
    return std::any_of(std::begin(openings), std::end(openings),
        [&](QLatin1StringView opening) { return words.startsWith(opening); });
}
