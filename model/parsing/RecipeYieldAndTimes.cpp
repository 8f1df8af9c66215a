#include "RecipeYieldAndTimes.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{

struct Token {
    enum Type { Number, Word, Mark } type;
    qsizetype start = 0;
    qsizetype end = 0;
    QString word; // lower case, for words
    double value = 0; // for numbers
};

double fractionValue(QChar c)
{
    switch (c.unicode()) {
    case 0x00BC:
        return 0.25;
    case 0x00BD:
        return 0.5;
    case 0x00BE:
        return 0.75;
    case 0x2153:
        return 1.0 / 3;
    case 0x2154:
        return 2.0 / 3;
    case 0x215B:
        return 0.125;
    default:
        return -1;
    }
}

// A run of digits at `i`, its value; i is moved past it.
double digitsAt(QStringView text, qsizetype& i)
{
    double value = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).digitValue() >= 0) {
        value = value * 10 + text.at(i).digitValue();
        ++i;
    }
    return value;
}

// A number at `i` ("25", "1.5", "1/2", "1 1/2", "1½", "½"); i is moved past it.
double numberAt(QStringView text, qsizetype& i)
{
    if (fractionValue(text.at(i)) >= 0)
        return fractionValue(text.at(i++));
    double value = digitsAt(text, i);
    const auto digitAfter = [&](qsizetype k) { return k < text.size() && text.at(k).isDigit(); };
    if (i + 1 < text.size() && (text.at(i) == u'.' || text.at(i) == u',') && digitAfter(i + 1)) {
        qsizetype k = i + 1;
        const qsizetype from = k;
        const double decimals = digitsAt(text, k);
        value += decimals / std::pow(10.0, double(k - from));
        i = k;
    } else if (i + 1 < text.size() && text.at(i) == u'/' && digitAfter(i + 1)) {
        qsizetype k = i + 1;
        const double denominator = digitsAt(text, k);
        if (denominator > 0) {
            value /= denominator;
            i = k;
        }
    }
    // A whole number and its fraction: "1 1/2", "1½".
    qsizetype k = i;
    while (k < text.size() && text.at(k) == u' ')
        ++k;
    if (k < text.size() && fractionValue(text.at(k)) >= 0) {
        value += fractionValue(text.at(k));
        i = k + 1;
    } else if (k > i && digitAfter(k)) {
        qsizetype m = k;
        const double numerator = digitsAt(text, m);
        if (m + 1 < text.size() && text.at(m) == u'/' && digitAfter(m + 1)) {
            ++m;
            const double denominator = digitsAt(text, m);
            if (denominator > numerator && denominator > 0) {
                value += numerator / denominator;
                i = m;
            }
        }
    }
    return value;
}

std::vector<Token> tokensOf(QStringView text)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            tokens.push_back({ Token::Mark, i, i + 1, {}, 0 });
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c.isDigit() || fractionValue(c) >= 0) {
            Token token { Token::Number, i, i, {}, 0 };
            token.value = numberAt(text, i);
            token.end = i;
            tokens.push_back(token);
        } else if (c.isLetter()) {
            Token token { Token::Word, i, i, {}, 0 };
            // "minutesTotal", as a page's text runs two labels together, is two words.
            ++i;
            while (i < text.size() && (text.at(i).isLetter() || text.at(i).isMark())
                && !(text.at(i).isUpper() && text.at(i - 1).isLower()))
                ++i;
            token.end = i;
            token.word = text.mid(token.start, i - token.start).toString().toLower();
            tokens.push_back(token);
        } else {
            tokens.push_back({ Token::Mark, i, i + 1, {}, 0 });
            ++i;
        }
    }
    return tokens;
}

bool isOneOf(const QString& word, std::initializer_list<const char*> list)
{
    return std::any_of(
        list.begin(), list.end(), [&](const char* item) { return word == QLatin1String(item); });
}

// Minutes in one of the unit, 0 for a word that is no unit of time.
double minutesInUnit(const QString& word)
{
    if (isOneOf(word, { "m", "min", "mins", "minute", "minutes", "mn", "minuten" }))
        return 1;
    if (isOneOf(word, { "h", "hr", "hrs", "hour", "hours", "std" }))
        return 60;
    if (isOneOf(word, { "d", "day", "days" }))
        return 24 * 60;
    if (isOneOf(word, { "s", "sec", "secs", "second", "seconds" }))
        return 1.0 / 60;
    return 0;
}

enum class Label { None, Yield, Prep, Cook, Total, Other };

Label labelOfWord(const QString& word)
{
    if (isOneOf(word,
            { "serves", "servings", "serving", "yield", "yields", "makes", "portions", "portion", "feeds" }))
        return Label::Yield;
    if (isOneOf(word, { "prep", "preparation", "prepping", "active", "hands" }))
        return Label::Prep;
    if (isOneOf(word, { "cook", "cooking", "bake", "baking", "roast", "roasting", "grill", "grilling" }))
        return Label::Cook;
    if (isOneOf(word, { "total", "ready", "overall" }))
        return Label::Total;
    if (isOneOf(word,
            { "rest", "resting", "chill", "chilling", "marinate", "marinating", "marinade", "inactive",
                "rise", "rising", "proof", "proofing", "freeze", "freezing", "soak", "soaking", "cool",
                "cooling", "setting", "additional", "wait", "waiting", "standing", "stand", "refrigerate",
                "refrigeration", "fridge" }))
        return Label::Other;
    return Label::None;
}

bool isYieldNoun(const QString& word)
{
    return isOneOf(word, { "servings", "serving", "people", "persons", "portions", "portion" });
}

int numberWordValue(const QString& word)
{
    static const char* const words[] = { "one", "two", "three", "four", "five", "six", "seven", "eight",
        "nine", "ten", "eleven", "twelve" };
    for (int n = 0; n < 12; ++n) {
        if (word == QLatin1String(words[n]))
            return n + 1;
    }
    return word == QLatin1String("dozen") ? 12 : 0;
}

// "PT1H25M" and the like, as "85 minutes", so that they read as any other duration.
QString withIsoDurationsSpelled(QStringView text)
{
    static const QRegularExpression iso(QStringLiteral(
        "\\bP(?:(\\d+)D)?(?:T(?:(\\d+(?:\\.\\d+)?)H)?(?:(\\d+(?:\\.\\d+)?)M)?(?:(\\d+(?:\\.\\d+)?)S)?)?\\b"));
    QString out;
    qsizetype from = 0;
    const QString whole = text.toString();
    QRegularExpressionMatchIterator matches = iso.globalMatch(whole);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedLength() < 3)
            continue;
        const double minutes = match.captured(1).toDouble() * 24 * 60 + match.captured(2).toDouble() * 60
            + match.captured(3).toDouble() + match.captured(4).toDouble() / 60;
        out += whole.mid(from, match.capturedStart() - from);
        out += QStringLiteral(" %1 minutes ").arg(qlonglong(std::llround(minutes)));
        from = match.capturedEnd();
    }
    return out + whole.mid(from);
}

// "Prep Time: 00:20", "Cook Time: 1:05", as some cards write a duration after its label, and
// "1:15 h" with the unit of its hours after it: hours and minutes spelled, so that they read as
// any other duration. A clock's time ("at 10:30 am") has no such label before it.
QString withClockDurationsSpelled(const QString& text)
{
    static const QRegularExpression clock(
        QStringLiteral("(\\b(?:time|prep|cook|total)\\s*:?\\s*)(\\d{1,2}):([0-5]\\d)\\b(?!\\s*[ap]\\.?m\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hours(QStringLiteral("\\b(\\d{1,2}):([0-5]\\d)\\s*(?:h|hrs?|hours?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(u':'))
        return text;
    QString out = text;
    out.replace(hours, QStringLiteral("\\1 hours \\2 minutes"));
    out.replace(clock, QStringLiteral("\\1\\2 hours \\3 minutes"));
    return out;
}

class Reader
{
public:
    // `labelledOnly`: a yield only after a word that says so.
    Reader(QStringView line, RecipeYieldAndTimes::Field field, bool labelledOnly = false)
        : m_text(withClockDurationsSpelled(withIsoDurationsSpelled(line)))
        , m_tokens(tokensOf(m_text))
        , m_field(field)
        , m_labelledOnly(labelledOnly)
    {
    }

    // `label` is what the words so far said the next value is of: a label on a line of its own
    // ("Prep Time", then "15 mins") tells of the line after.
    void read(RecipeYieldAndTimes& values, int& unlabelled, Label& label)
    {
        for (std::size_t i = 0; i < m_tokens.size();) {
            const Token& token = m_tokens[i];
            if (token.type == Token::Mark) {
                if (endsStatement(token))
                    label = Label::None;
                ++i;
            } else if (token.type == Token::Word) {
                label = wordLabel(token.word, label);
                if (label == Label::Yield && values.yield.isEmpty() && numberWordValue(token.word) > 0) {
                    values.yield = yieldFrom(i, &i);
                    label = Label::None;
                    continue;
                }
                ++i;
            } else {
                i = readNumber(i, label, values, unlabelled);
            }
        }
    }

private:
    Label wordLabel(const QString& word, Label label) const
    {
        const Label said = labelOfWord(word);
        if (said != Label::None)
            return said;
        // "Time: 40 minutes" says nothing of what the time is of: the whole.
        if (label == Label::None && isOneOf(word, { "time", "times" }))
            return Label::Total;
        return label;
    }

    bool isMark(const Token& token, std::initializer_list<char16_t> marks) const
    {
        if (token.type != Token::Mark)
            return false;
        const char16_t c = m_text.at(token.start).unicode();
        return std::find(marks.begin(), marks.end(), c) != marks.end();
    }

    bool endsStatement(const Token& token) const
    {
        return isMark(token, { u'.', u';', u'|', 0x2022, 0x00B7 });
    }

    // The duration whose first number is at `i`, in minutes, and the token after it; -1 when
    // none starts there. Pieces add up ("1 hour 25 mins", "1 hour and 25 minutes"); of a range
    // ("10-15 minutes", "1 to 2 hours") the longer end counts.
    double durationAt(std::size_t i, std::size_t* next) const
    {
        double total = -1;
        std::size_t k = i;
        while (k < m_tokens.size() && m_tokens[k].type == Token::Number) {
            std::size_t unit = k + 1;
            // A unit on the line after its number.
            if (unit + 1 < m_tokens.size() && isMark(m_tokens[unit], { u'\n' }))
                ++unit;
            // A range: the first end takes the second's unit.
            if (unit + 1 < m_tokens.size() && m_tokens[unit + 1].type == Token::Number
                && (isMark(m_tokens[unit], { u'-', 0x2013, 0x2014 })
                    || (m_tokens[unit].type == Token::Word && m_tokens[unit].word == QLatin1String("to")))) {
                k = unit + 1;
                continue;
            }
            if (unit >= m_tokens.size() || m_tokens[unit].type != Token::Word)
                break;
            const double perUnit = minutesInUnit(m_tokens[unit].word);
            if (perUnit <= 0)
                break;
            total = std::max(total, 0.0) + m_tokens[k].value * perUnit;
            k = unit + 1;
            // The unit again, shortened, as recipe cards print it ("1 hour hr 45 minutes mins"),
            // maybe each piece on a line of its own.
            std::size_t after = k;
            while (after < m_tokens.size() && isMark(m_tokens[after], { u'\n' }))
                ++after;
            if (after < m_tokens.size() && m_tokens[after].type == Token::Word
                && minutesInUnit(m_tokens[after].word) == perUnit) {
                k = ++after;
                while (after < m_tokens.size() && isMark(m_tokens[after], { u'\n' }))
                    ++after;
                if (after < m_tokens.size() && m_tokens[after].type == Token::Number)
                    k = after;
            }
            // "1 hour and 25 minutes", "1 hour, 25 minutes"
            if (k + 2 < m_tokens.size() && m_tokens[k + 1].type == Token::Number
                && ((m_tokens[k].type == Token::Word && m_tokens[k].word == QLatin1String("and"))
                    || isMark(m_tokens[k], { u',', u'+' })))
                ++k;
        }
        if (next)
            *next = total >= 0 ? k : i + 1;
        return total;
    }

    // The yield's text from its number at `i` to the end of what it says: a mark that ends a
    // statement or a list item, or a word of time or nutrition.
    QString yieldFrom(std::size_t i, std::size_t* next) const
    {
        std::size_t k = i + 1;
        int depth = 0;
        for (; k < m_tokens.size(); ++k) {
            const Token& token = m_tokens[k];
            if (isMark(token, { u'(' }))
                ++depth;
            else if (isMark(token, { u')' }))
                depth = std::max(0, depth - 1);
            else if (isMark(token, { u'\n' })
                || (depth == 0 && (endsStatement(token) || isMark(token, { u',', u'/' }))))
                break;
            // A scaler's "1x" beside the yield.
            if (token.type == Token::Number && k + 1 < m_tokens.size() && m_tokens[k + 1].type == Token::Word
                && m_tokens[k + 1].word == QLatin1String("x"))
                break;
            if (token.type == Token::Word) {
                const Label label = labelOfWord(token.word);
                if (label != Label::None && label != Label::Yield)
                    break;
                // "x" of a scaler, the word of another label ("Author:").
                if (isOneOf(token.word, { "time", "x" })
                    || (k + 1 < m_tokens.size() && isMark(m_tokens[k + 1], { u':' })))
                    break;
            }
            if (token.type == Token::Number && durationAt(k, nullptr) >= 0)
                break;
        }
        *next = k;
        qsizetype end = m_tokens[k - 1].end;
        QString text = m_text.mid(m_tokens[i].start, end - m_tokens[i].start).trimmed();
        // An opening parenthesis the yield's end cut off from its close.
        if (text.count(u'(') > text.count(u')'))
            text = text.left(text.lastIndexOf(u'(')).trimmed();
        while (!text.isEmpty() && (text.back() == u':' || text.back() == u'-'))
            text.chop(1);
        return text.trimmed();
    }

    std::size_t readNumber(std::size_t i, Label& label, RecipeYieldAndTimes& values, int& unlabelled) const
    {
        std::size_t next = i + 1;
        const double duration = durationAt(i, &next);
        if (duration >= 0) {
            const int minutes = int(std::lround(duration));
            Label of = label;
            // "10 mins prep": the words after say what it was.
            if (of == Label::None && next < m_tokens.size() && m_tokens[next].type == Token::Word) {
                const Label after = labelOfWord(m_tokens[next].word);
                if (after != Label::None && after != Label::Yield) {
                    of = after;
                    ++next;
                }
            }
            int* field = of == Label::Prep ? &values.prepMinutes
                : of == Label::Cook        ? &values.cookMinutes
                : of == Label::Total       ? &values.totalMinutes
                : of == Label::None        ? &unlabelled
                                           : nullptr;
            if (field && *field < 0)
                *field = minutes;
            return next;
        }
        const bool nounAfter = i + 1 < m_tokens.size() && m_tokens[i + 1].type == Token::Word
            && isYieldNoun(m_tokens[i + 1].word);
        const bool yieldHere = label == Label::Yield
            || (!m_labelledOnly && label == Label::None
                && (m_field == RecipeYieldAndTimes::Field::Yield || nounAfter));
        if (yieldHere && values.yield.isEmpty() && m_tokens[i].value > 0) {
            values.yield = yieldFrom(i, &next);
            label = Label::None;
        }
        return next;
    }

    const QString m_text;
    const std::vector<Token> m_tokens;
    const RecipeYieldAndTimes::Field m_field;
    const bool m_labelledOnly;
};

} // namespace

bool RecipeYieldAndTimes::isValueFragment(QStringView line)
{
    const std::vector<Token> tokens = tokensOf(line);
    if (tokens.empty() || line.trimmed().size() > 24)
        return false;
    // A yield's noun only beside its number: "Servings" alone is the label.
    const bool number = std::any_of(
        tokens.begin(), tokens.end(), [](const Token& token) { return token.type == Token::Number; });
    return std::all_of(tokens.begin(), tokens.end(), [&](const Token& token) {
        if (token.type == Token::Number)
            return true;
        if (token.type == Token::Word)
            return minutesInUnit(token.word) > 0 || (number && isYieldNoun(token.word));
        const QChar mark = line.at(token.start);
        return mark == u':' || mark == u'-' || mark == u'+';
    });
}

QStringView RecipeYieldAndTimes::beforeNutrition(QStringView line)
{
    const QString lower = line.toString().toLower();
    qsizetype end = line.size();
    for (const char* phrase : { "per serving", "nutrition" }) {
        const qsizetype at = lower.indexOf(QLatin1String(phrase));
        if (at >= 0)
            end = std::min(end, at);
    }
    for (const Token& token : tokensOf(lower)) {
        if (token.start >= end)
            break;
        if (token.type == Token::Word
            && isOneOf(token.word,
                { "calories", "calorie", "kcal", "cal", "kj", "protein", "proteins", "carbohydrates",
                    "carbohydrate", "carbs", "fat", "fats", "sodium", "cholesterol", "fiber", "fibre",
                    "sugar", "sugars", "potassium", "calcium", "iron" })) {
            end = token.start;
            break;
        }
    }
    return line.left(end);
}

bool RecipeYieldAndTimes::isNutritionLine(QStringView line)
{
    return beforeNutrition(line).size() < line.size();
}

bool RecipeYieldAndTimes::statesYieldBeforeNutrition(QStringView line)
{
    const QStringView before = beforeNutrition(line);
    return before.size() < line.size() && !ofText(before, Field::Time).yield.isEmpty();
}

int RecipeYieldAndTimes::labelledTimeCount(QStringView text)
{
    RecipeYieldAndTimes values;
    int unlabelled = -1;
    Label label = Label::None;
    Reader(beforeNutrition(text), Field::Time, true).read(values, unlabelled, label);
    return (values.prepMinutes >= 0 ? 1 : 0) + (values.cookMinutes >= 0 ? 1 : 0)
        + (values.totalMinutes >= 0 ? 1 : 0);
}

QString RecipeYieldAndTimes::labelledYield(QStringView text)
{
    RecipeYieldAndTimes values;
    int unlabelled = -1;
    Label label = Label::None;
    Reader(beforeNutrition(text), Field::Time, true).read(values, unlabelled, label);
    return values.yield;
}

RecipeYieldAndTimes RecipeYieldAndTimes::ofText(QStringView text, Field field)
{
    RecipeYieldAndTimes values;
    int unlabelled = -1;
    Label label = Label::None;
    // The lines read as one: pages set a label, its number and its unit on lines of their own
    // ("Cook Time" / "1" / "hour"). Nutrition lines are left out.
    static const QRegularExpression lineEnds(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    QStringList kept;
    for (const QString& line : text.toString().split(lineEnds)) {
        // A card's run-together line ("Servings: 8 servings Calories: 594kcal") keeps its yield.
        const QStringView before = beforeNutrition(line);
        if (!before.trimmed().isEmpty())
            kept.append(before.toString());
    }
    Reader(kept.join(u'\n'), field).read(values, unlabelled, label);
    if (values.totalMinutes < 0 && unlabelled >= 0)
        values.totalMinutes = unlabelled;
    if (values.totalMinutes < 0 && (values.prepMinutes >= 0 || values.cookMinutes >= 0))
        values.totalMinutes = std::max(values.prepMinutes, 0) + std::max(values.cookMinutes, 0);
    return values;
}

int RecipeYieldAndTimes::minutesOfText(QStringView text)
{
    RecipeYieldAndTimes values;
    int unlabelled = -1;
    Label label = Label::None;
    Reader(text, Field::Time).read(values, unlabelled, label);
    for (const int minutes : { unlabelled, values.totalMinutes, values.prepMinutes, values.cookMinutes }) {
        if (minutes >= 0)
            return minutes;
    }
    return -1;
}

QString RecipeYieldAndTimes::durationText(int minutes)
{
    if (minutes < 0)
        return {};
    const int days = minutes / (24 * 60);
    const int hours = minutes / 60 % 24;
    const int rest = minutes % 60;
    QStringList parts;
    const auto add = [&](int count, const char* one, const char* many) {
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    add(days, "day", "days");
    add(hours, "hour", "hours");
    add(rest, "minute", "minutes");
    return parts.isEmpty() ? QStringLiteral("0 minutes") : parts.join(u' ');
}
