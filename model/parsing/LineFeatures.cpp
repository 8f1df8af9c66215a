#include "LineFeatures.h"

#include "BLStringUtilities.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace
{

// Long lines are prose: their known ingredients are not worth the phrases it takes to find them.
constexpr qsizetype kLongestCountedLine = 160;
// Known ingredients' names are at most this many words long, nearly all.
constexpr int kLongestName = 4;
// The words of a line that are features of their own, and the longest line that is one whole.
constexpr int kBagOfWords = 12;
constexpr qsizetype kWholeLine = 60;
// The longest line whose characters' pattern is a feature.
constexpr qsizetype kPatternedLine = 24;
// No recipe is longer: the lines of a text past these are not labelled, so that a pasted text
// of a million lines costs no more than a long page.
constexpr qsizetype kMaximumLines = 30000;
// How far the amount-led lines before and after a line are counted.
constexpr int kNearLines = 8;
// Lines of up to this many words are looked for again elsewhere in the text.
constexpr int kRepeatedWords = 16;

// Frozen: the shipped weights (resources/line-labels.txt) are keyed by the hashes these make.
// kOffset is one digit short of FNV-1a's published offset basis (14695981039346656037); that
// does the hash no harm, and "correcting" it, or changing the prime or how names are fed in,
// would silently give every feature a key no weight has: every line would come out Other until
// the labeller is trained again.
constexpr quint64 kOffset = 1469598103934665603ULL;
constexpr quint64 kPrime = 1099511628211ULL;

quint64 fnv(quint64 hash, QStringView text)
{
    for (const QChar c : text) {
        hash = (hash ^ (c.unicode() & 0xff)) * kPrime;
        hash = (hash ^ (c.unicode() >> 8)) * kPrime;
    }
    return hash;
}

// The hash of the feature "template:value" (of "template" for an empty value): the template's
// characters one by one, the value's in both their bytes.
quint64 codeOf(QChar c)
{
    return c.unicode();
}
quint64 codeOf(char c)
{
    return uchar(c);
}

template <typename Template> quint64 featureHash(Template name, QStringView value)
{
    quint64 hash = kOffset;
    for (const auto c : name)
        hash = (hash ^ codeOf(c)) * kPrime;
    return value.isEmpty() ? hash : fnv((hash ^ quint64(':')) * kPrime, value);
}

// Words that tell a line's subject, by what they tell.
enum WordTells : unsigned { kTime = 1, kYield = 2, kNutrition = 4 };

// What a word (lower case) tells; 0 for most.
unsigned tellsOfWord(QStringView word)
{
    struct Told {
        QLatin1StringView word;
        unsigned tells;
    };
    // Sorted, for the binary search.
    static constexpr Told told[] = { { QLatin1StringView("calories"), kNutrition },
        { QLatin1StringView("carbohydrates"), kNutrition }, { QLatin1StringView("carbs"), kNutrition },
        { QLatin1StringView("cholesterol"), kNutrition }, { QLatin1StringView("cook"), kTime },
        { QLatin1StringView("fat"), kNutrition }, { QLatin1StringView("fiber"), kNutrition },
        { QLatin1StringView("hour"), kTime }, { QLatin1StringView("hours"), kTime },
        { QLatin1StringView("hr"), kTime }, { QLatin1StringView("hrs"), kTime },
        { QLatin1StringView("kcal"), kNutrition }, { QLatin1StringView("makes"), kYield },
        { QLatin1StringView("min"), kTime }, { QLatin1StringView("mins"), kTime },
        { QLatin1StringView("minute"), kTime }, { QLatin1StringView("minutes"), kTime },
        { QLatin1StringView("nutrition"), kNutrition }, { QLatin1StringView("people"), kYield },
        { QLatin1StringView("portions"), kYield }, { QLatin1StringView("prep"), kTime },
        { QLatin1StringView("protein"), kNutrition }, { QLatin1StringView("serves"), kYield },
        { QLatin1StringView("serving"), kYield }, { QLatin1StringView("servings"), kYield },
        { QLatin1StringView("sodium"), kNutrition }, { QLatin1StringView("sugar"), kNutrition },
        { QLatin1StringView("time"), kTime }, { QLatin1StringView("total"), kTime },
        { QLatin1StringView("yield"), kYield }, { QLatin1StringView("yields"), kYield } };
    if (word.size() < 2 || word.size() > 13)
        return 0;
    const auto found = std::lower_bound(std::begin(told), std::end(told), word,
        [](const Told& t, QStringView w) { return QtPrivate::compareStrings(t.word, w) < 0; });
    return found != std::end(told) && QtPrivate::compareStrings(found->word, word) == 0 ? found->tells : 0;
}

// What a line shows on its own.
struct Shape {
    LineKinds::Kind kind = LineKinds::Kind::Blank;
    bool amount = false; // begins with an amount
    bool stepNumber = false;
    bool bullet = false;
    bool unit = false;
    int ingredients = 0; // known ingredients named, at most 2; -1 for a line too long to count
    int words = 0;
    qsizetype characters = 0;
    QChar last;
    bool titleCase = false; // every word of letters begins with a capital
    bool upperCase = false;
    bool digit = false;
    bool timeWord = false;
    bool yieldWord = false;
    bool nutritionWord = false;
    bool shop = false; // a shop's or widget's line (LineKinds::isShopLine)
    bool chrome = false; // the site around the recipe (LineKinds::isSiteChrome, ©)
    bool wrapsName = false; // "Recipe: …", "Let's Make …", a tip (LineKinds::wrapsName)
    bool link = false;
    bool nameLike = false;
    bool aboutTheRecipe = false;
    QString first; // the first word, lower case
    QString second;
    QString plain; // the line's words, lower case, numbers as "#"
    QString pattern; // a short line's characters by class: "1x" gives "9a", "Scale 1x2x3x" "Aa9a9a9a"
};

// Each run of capitals, small letters, digits, spaces or other characters as one character of
// its class.
QString patternOf(QStringView line)
{
    QString pattern;
    QChar last;
    for (const QChar c : line) {
        const QChar kind = c.isUpper() ? u'A'
            : c.isLetter()             ? u'a'
            : c.isDigit()              ? u'9'
            : c.isSpace()              ? u' '
                                       : u'.';
        if (kind != last)
            pattern += kind;
        last = kind;
    }
    return pattern;
}

Shape shapeOf(QStringView line, const LineFeatures::Lexicon& lexicon)
{
    Shape s;
    const QStringView trimmed = line.trimmed();
    QString plain;
    s.kind = LineKinds::kindOfLine(trimmed, &plain);
    if (s.kind == LineKinds::Kind::Blank)
        return s;
    s.characters = trimmed.size();
    s.last = trimmed.isEmpty() ? QChar() : trimmed.back();
    qsizetype start = 0;
    while (start < trimmed.size() && !trimmed.at(start).isLetterOrNumber()
        && !LineKinds::isFractionCharacter(trimmed.at(start)) && trimmed.at(start) != u'(')
        ++start;
    s.bullet = start > 0;
    const QStringView body = trimmed.mid(start);
    s.amount = LineKinds::startsWithAmount(body);
    s.stepNumber = LineKinds::startsWithStepNumber(body);
    const std::vector<QStringView> words = LineKinds::wordViews(body);
    s.words = int(words.size());
    s.digit = std::any_of(body.begin(), body.end(), [](QChar c) { return c.isDigit(); });
    int capitals = 0;
    int lettered = 0;
    bool lower = false;
    for (const QStringView word : words) {
        if (!word.front().isLetter())
            continue;
        ++lettered;
        capitals += word.front().isUpper() ? 1 : 0;
        lower = lower || std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); });
    }
    s.titleCase = lettered > 0 && capitals == lettered;
    s.upperCase = lettered > 0 && !lower;
    s.link = body.contains(QLatin1String("http")) || body.contains(QLatin1String("www."))
        || body.contains(u'@') || body.contains(u'©');
    s.unit = lexicon.containsMeasure(body.left(std::min<qsizetype>(body.size(), 40)), kLongestName);
    s.ingredients = trimmed.size() > kLongestCountedLine
        ? -1
        : std::min(lexicon.ingredientCount(trimmed, kLongestName), 2);
    s.nameLike = LineKinds::looksLikeName(trimmed, s.kind, plain);
    // Only a few words tell about the recipe rather than make it.
    s.aboutTheRecipe = !plain.isEmpty() && s.words <= 12 && LineKinds::isAboutTheRecipe(plain);
    const qsizetype space = plain.indexOf(u' ');
    s.first = plain.left(space < 0 ? plain.size() : space).left(16);
    if (space >= 0) {
        const qsizetype next = plain.indexOf(u' ', space + 1);
        s.second = plain.mid(space + 1, next < 0 ? -1 : next - space - 1).left(16);
    }
    if (s.first.size() > 0 && s.first.front().isDigit())
        s.first = QStringLiteral("#");
    s.plain.reserve(plain.size());
    unsigned tells = 0;
    for (const QStringView word : LineKinds::wordViews(plain)) {
        if (!s.plain.isEmpty())
            s.plain += u' ';
        s.plain += word.front().isDigit() ? QStringView(u"#") : word;
        tells |= tellsOfWord(word);
    }
    s.timeWord = tells & kTime;
    s.yieldWord = tells & kYield;
    s.shop = LineKinds::isShopLine(plain);
    s.chrome = LineKinds::isSiteChrome(plain) || body.contains(u'\u00A9');
    s.wrapsName = LineKinds::wrapsName(plain);
    s.nutritionWord = tells & kNutrition;
    if (trimmed.size() <= kPatternedLine)
        s.pattern = patternOf(trimmed);
    if (s.second.size() > 0 && s.second.front().isDigit())
        s.second = QStringLiteral("#");
    return s;
}

const char* bucketOf(qsizetype value, std::initializer_list<std::pair<qsizetype, const char*>> buckets)
{
    for (const auto& [limit, name] : buckets) {
        if (value <= limit)
            return name;
    }
    return "more";
}

const char* countBucket(int count)
{
    return count == 0 ? "0" : count <= 2 ? "1-2" : "3+";
}

// Collects one line's features as hashes, and as names when asked.
class Sink
{
public:
    Sink(std::vector<quint64>& hashes, QStringList* names)
        : m_hashes(hashes)
        , m_names(names)
    {
    }
    void add(const char* name, QStringView value = {})
    {
        m_hashes.push_back(featureHash(QLatin1StringView(name), value));
        if (m_names)
            m_names->append(value.isEmpty() ? QString::fromLatin1(name)
                                            : QString::fromLatin1(name) + u':' + value.toString());
    }
    void add(const char* name, const char* value) { add(name, QString::fromLatin1(value)); }

private:
    std::vector<quint64>& m_hashes;
    QStringList* m_names;
};

QString kindName(LineKinds::Kind kind)
{
    return QString::fromLatin1(LineKinds::nameOfKind(kind));
}

void addOwnFeatures(Sink& sink, const Shape& s)
{
    sink.add("bias");
    sink.add("k", kindName(s.kind));
    const std::pair<bool, const char*> flags[] = { { s.amount, "amount" }, { s.stepNumber, "step-number" },
        { s.bullet, "bullet" }, { s.unit, "unit" }, { s.titleCase, "title-case" },
        { s.upperCase, "upper-case" }, { s.digit, "digit" }, { s.timeWord, "time-word" },
        { s.yieldWord, "yield-word" }, { s.nutritionWord, "nutrition-word" }, { s.link, "link" },
        { s.nameLike, "name-like" }, { s.aboutTheRecipe, "about" }, { s.amount && s.unit, "amount+unit" },
        { s.timeWord && s.digit, "time+digit" }, { s.yieldWord && s.digit, "yield+digit" },
        { s.last == u'.', "ends-." }, { s.last == u':', "ends-:" }, { s.last == u')', "ends-)" },
        { s.last == u'!' || s.last == u'?', "ends-!?" }, { s.shop, "shop" }, { s.chrome, "chrome" },
        { s.wrapsName, "wraps-name" } };
    for (const auto& [on, name] : flags) {
        if (on)
            sink.add(name);
    }
    sink.add("i", s.ingredients < 0 ? "long" : s.ingredients == 0 ? "0" : s.ingredients == 1 ? "1" : "2");
    if (s.amount && s.ingredients > 0)
        sink.add("amount+ingredient");
    sink.add("c",
        bucketOf(s.characters,
            { { 3, "3" }, { 10, "10" }, { 25, "25" }, { 50, "50" }, { 80, "80" }, { 120, "120" },
                { 200, "200" }, { 400, "400" } }));
    sink.add("w",
        bucketOf(s.words,
            { { 1, "1" }, { 2, "2" }, { 3, "3" }, { 5, "5" }, { 8, "8" }, { 12, "12" }, { 20, "20" },
                { 40, "40" } }));
    if (!s.first.isEmpty())
        sink.add("f", s.first);
    if (!s.second.isEmpty())
        sink.add("f2", s.first + u' ' + s.second);
    // Its words, and a short line as a whole: the widgets pages repeat ("Cook Mode", "1x"), the
    // words that begin steps or end notes.
    const QStringView plain(s.plain);
    int words = 0;
    for (qsizetype at = 0; at < plain.size() && words < kBagOfWords; ++words) {
        qsizetype end = plain.indexOf(u' ', at);
        if (end < 0)
            end = plain.size();
        sink.add("w", plain.mid(at, end - at));
        at = end + 1;
    }
    if (s.characters <= kWholeLine && !s.plain.isEmpty())
        sink.add("line", s.plain);
    if (!s.pattern.isEmpty())
        sink.add("p", s.pattern);
}

} // namespace

quint64 LineFeatures::hashOf(QStringView name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? featureHash(name, {}) : featureHash(name.left(colon), name.mid(colon + 1));
}

namespace
{

// The non-blank lines of a text (its first kMaximumLines), each with its shape and whether a blank
// line stands before it.
struct ShapedLines {
    std::vector<LineFeatures::Line> lines;
    std::vector<Shape> shapes;
    std::vector<bool> blankBefore;
};

ShapedLines shapedLines(const QString& text, const LineFeatures::Lexicon& lexicon)
{
    ShapedLines out;
    bool blank = true;
    for (qsizetype start = 0, end = 0; start < text.size() && qsizetype(out.lines.size()) < kMaximumLines;
         start = end) {
        end = BLStringUtilities::endOfLine(text, start);
        const QStringView raw = LineKinds::withoutLineTerminator(QStringView(text).mid(start, end - start));
        Shape shape = shapeOf(raw, lexicon);
        if (shape.kind == LineKinds::Kind::Blank) {
            blank = true;
            continue;
        }
        out.lines.push_back(
            { { start, raw.size() }, shape.kind, {}, shape.shop, shape.chrome, shape.wrapsName });
        out.shapes.push_back(std::move(shape));
        out.blankBefore.push_back(blank);
        blank = false;
    }
    return out;
}

// How many of the kNearLines lines before and after each line are of a kind.
struct NearCounts {
    std::vector<int> before;
    std::vector<int> after;
};

NearCounts nearCounts(const std::vector<Shape>& shapes, LineKinds::Kind kind)
{
    const int n = int(shapes.size());
    NearCounts counts { std::vector<int>(n, 0), std::vector<int>(n, 0) };
    for (int i = 0; i < n; ++i) {
        for (int j = std::max(0, i - kNearLines); j < i; ++j)
            counts.before[i] += shapes[j].kind == kind ? 1 : 0;
        for (int j = i + 1; j <= std::min(n - 1, i + kNearLines); ++j)
            counts.after[i] += shapes[j].kind == kind ? 1 : 0;
    }
    return counts;
}

// What the lines around line i show.
void addNeighbourFeatures(Sink& sink, const ShapedLines& shaped, int i)
{
    const std::vector<Shape>& shapes = shaped.shapes;
    const int n = int(shapes.size());
    if (i == 0)
        sink.add("first");
    if (i == n - 1)
        sink.add("last");
    sink.add("pos",
        bucketOf(
            i, { { 0, "0" }, { 1, "1" }, { 2, "2" }, { 4, "4" }, { 8, "8" }, { 16, "16" }, { 40, "40" } }));
    if (shaped.blankBefore[i])
        sink.add("blank-before");
    if (i + 1 < n && shaped.blankBefore[i + 1])
        sink.add("blank-after");
    const auto neighbour = [&](const char* name, int j) {
        sink.add(name, j < 0 || j >= n ? QStringLiteral("none") : kindName(shapes[j].kind));
    };
    neighbour("pk", i - 1);
    neighbour("nk", i + 1);
    neighbour("p2k", i - 2);
    neighbour("n2k", i + 2);
    if (i > 0 && shapes[i - 1].amount)
        sink.add("prev-amount");
    if (i + 1 < n && shapes[i + 1].amount)
        sink.add("next-amount");
    if (i > 0 && shapes[i - 1].stepNumber)
        sink.add("prev-step-number");
    if (i + 1 < n && shapes[i + 1].stepNumber)
        sink.add("next-step-number");
    if (i > 0 && shapes[i - 1].timeWord)
        sink.add("prev-time-word");
}

} // namespace

std::vector<LineFeatures::Line> LineFeatures::linesOf(
    const QString& text, const Lexicon& lexicon, std::vector<QStringList>* names)
{
    ShapedLines shaped = shapedLines(text, lexicon);
    std::vector<Line>& lines = shaped.lines;
    const int n = int(lines.size());
    if (names)
        names->assign(n, {});
    // Where each line's words stand again: a recipe card repeats the page's heading as its title,
    // and a page lists its links again in its footer.
    std::vector<int> seenBefore(n, 0);
    std::vector<int> seenAfter(n, 0);
    {
        QHash<QString, int> last;
        for (int i = 0; i < n; ++i) {
            const Shape& s = shaped.shapes[i];
            if (s.words < 2 || s.words > kRepeatedWords || s.amount || s.plain.isEmpty())
                continue;
            const auto it = last.constFind(s.plain);
            if (it != last.constEnd()) {
                seenBefore[i] = 1;
                seenAfter[*it] = 1;
            }
            last.insert(s.plain, i);
        }
    }
    const NearCounts amounts = nearCounts(shaped.shapes, LineKinds::Kind::Ingredient);
    const NearCounts sentences = nearCounts(shaped.shapes, LineKinds::Kind::Step);
    LineKinds::Kind section = LineKinds::Kind::Blank;
    int sinceHeading = 0;
    for (int i = 0; i < n; ++i) {
        Sink sink(lines[i].features, names ? &(*names)[i] : nullptr);
        const Shape& s = shaped.shapes[i];
        addOwnFeatures(sink, s);
        addNeighbourFeatures(sink, shaped, i);
        if (seenBefore[i])
            sink.add("seen-before");
        if (seenAfter[i])
            sink.add("seen-after");
        sink.add("amounts-before", countBucket(amounts.before[i]));
        sink.add("amounts-after", countBucket(amounts.after[i]));
        sink.add("sentences-before", countBucket(sentences.before[i]));
        sink.add("sentences-after", countBucket(sentences.after[i]));
        sink.add("section", kindName(section));
        sink.add("since-heading",
            bucketOf(sinceHeading,
                { { 0, "0" }, { 1, "1" }, { 2, "2" }, { 5, "5" }, { 15, "15" }, { 40, "40" } }));
        switch (s.kind) {
        case LineKinds::Kind::IngredientsHeading:
        case LineKinds::Kind::DirectionsHeading:
        case LineKinds::Kind::OtherHeading:
            section = s.kind;
            sinceHeading = 0;
            break;
        default:
            ++sinceHeading;
            break;
        }
    }
    return std::move(lines);
}
