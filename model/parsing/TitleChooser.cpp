#include "TitleChooser.h"

#include "LineFeatures.h"
#include "LineKinds.h"

#include <QSet>
#include <algorithm>

namespace
{

using Label = LineLabeller::Label;
using Lines = std::vector<LineLabeller::LabelledLine>;

// How far around the head the lines that repeat a candidate's words are looked for.
constexpr int kEchoLines = 120;
// Longer lines are prose, never a name.
constexpr qsizetype kLongestName = 150;
// So many words ending in a full stop are a sentence.
constexpr qsizetype kSentenceWords = 12;
// A selection of the recipe, not a page: its head is most of it.
constexpr int kShortText = 150;
// Shorter words ("of", "a") say nothing of what a recipe is made of.
constexpr qsizetype kBodyWordLength = 3;

const char* bucketOf(double value, std::initializer_list<std::pair<double, const char*>> buckets)
{
    for (const auto& [limit, name] : buckets) {
        if (value <= limit)
            return name;
    }
    return "more";
}

const char* countOf(int count)
{
    return count == 0 ? "0" : count == 1 ? "1" : count == 2 ? "2" : "3+";
}

// Of the lines no list holds, those that may be a name: none of prose ("Creamy Tuscan chicken
// … is a delicious main dish that's ready in 30 minutes!"), nor a row of the page's buttons.
bool mayName(const LineLabeller::LabelledLine& line, QStringView raw, const QString& words)
{
    if ((line.label != Label::Title && line.label != Label::Other && line.label != Label::Description
            && line.label != Label::Note)
        || line.range.length > kLongestName)
        return false;
    const QStringView trimmed = raw.trimmed();
    const bool prose = words.count(u' ') + 1 >= kSentenceWords
        && (LineKinds::endsSentence(trimmed) || trimmed.contains(QLatin1String(". ")));
    return !prose && !LineKinds::isPageWidget(words);
}

// Collects a candidate's features as hashes, and as names when asked.
class Sink
{
public:
    Sink(std::vector<quint64>& hashes, QStringList* names)
        : m_hashes(hashes)
        , m_names(names)
    {
    }
    void add(const QString& name)
    {
        m_hashes.push_back(LineFeatures::hashOf(name));
        if (m_names)
            m_names->append(name);
    }
    void add(const char* name, const char* value)
    {
        add(QString::fromLatin1(name) + u':' + QString::fromLatin1(value));
    }

private:
    std::vector<quint64>& m_hashes;
    QStringList* m_names;
};

// The plain words of the lines [from, to), and how many of those lines repeat or hold each
// candidate's words.
struct Echoes {
    int from = 0;
    QStringList plain;

    const QString& of(int line) const { return plain[line - from]; }
    // Lines other than `line` whose words are the same; and those holding them among others.
    std::pair<int, int> counts(int line) const
    {
        const QString& words = of(line);
        int same = 0;
        int holding = 0;
        if (words.size() < 3)
            return { 0, 0 };
        for (int k = 0; k < int(plain.size()); ++k) {
            if (k == line - from)
                continue;
            if (plain[k] == words)
                ++same;
            else if (plain[k].size() > words.size() && plain[k].contains(words))
                ++holding;
        }
        return { same, holding };
    }
};

// A word as the recipe's body may write it: "meatballs" for "meatball".
QStringView stemOf(QStringView word)
{
    return word.size() > 3 && word.endsWith(u's') ? word.chopped(1) : word;
}

// The words of the recipe's ingredients and steps below the head: a recipe's name speaks of what
// it is made of, where an author's name, a category of the site or a link to another recipe
// mostly does not.
QSet<QString> bodyWordsOf(const Lines& lines, const QString& text, int anchor)
{
    QSet<QString> out;
    const int end = std::min(int(lines.size()), anchor + kEchoLines);
    for (int k = anchor; k < end; ++k) {
        if (lines[k].label != Label::Ingredient && lines[k].label != Label::Step)
            continue;
        const QString words
            = LineKinds::plainWords(QStringView(text).mid(lines[k].range.location, lines[k].range.length));
        for (const QStringView word : QStringView(words).split(u' ', Qt::SkipEmptyParts)) {
            if (word.size() >= kBodyWordLength)
                out.insert(stemOf(word).toString());
        }
    }
    return out;
}

// How many of a line's words the recipe's body holds: none of an author's name or of "Desserts &
// Sweets", most of "Spicy Sausage-and-Cheddar Kolaches". A share, so that long lines gain nothing.
const char* shareInBody(const QString& words, const QSet<QString>& bodyWords)
{
    int found = 0;
    int counted = 0;
    for (const QStringView word : QStringView(words).split(u' ', Qt::SkipEmptyParts)) {
        if (word.size() < kBodyWordLength)
            continue;
        ++counted;
        if (bodyWords.contains(stemOf(word).toString()))
            ++found;
    }
    return counted == 0
        ? "none"
        : bucketOf(double(found) / counted, { { 0, "0" }, { 0.34, "third" }, { 0.67, "two-thirds" } });
}

} // namespace

std::vector<TitleChooser::Candidate> TitleChooser::candidatesOf(
    const Lines& lines, const QString& text, int anchor, std::vector<QStringList>* names)
{
    std::vector<Candidate> out;
    if (names)
        names->clear();
    const int n = int(lines.size());
    anchor = std::clamp(anchor, 0, n);
    const int first = std::max(0, anchor - kHeadLines);
    Echoes echoes;
    echoes.from = std::max(0, first - kEchoLines);
    const int echoEnd = std::min(n, anchor + kEchoLines);
    for (int k = echoes.from; k < echoEnd; ++k)
        echoes.plain << LineKinds::plainWords(
            QStringView(text).mid(lines[k].range.location, lines[k].range.length));

    std::vector<int> indexes;
    for (int i = first; i < anchor; ++i) {
        if (mayName(lines[i], QStringView(text).mid(lines[i].range.location, lines[i].range.length),
                echoes.of(i)))
            indexes.push_back(i);
    }
    // The candidates by how sure the labels are of a title, surest first.
    std::vector<int> bySureness = indexes;
    std::stable_sort(bySureness.begin(), bySureness.end(),
        [&](int a, int b) { return lines[a].titleMargin > lines[b].titleMargin; });
    const bool shortText = n <= kShortText;
    const QSet<QString> bodyWords = bodyWordsOf(lines, text, anchor);
    int titlesBelow = 0;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        const int i = *it;
        const LineLabeller::LabelledLine& line = lines[i];
        Candidate candidate { i, {} };
        if (names)
            names->emplace_back();
        Sink sink(candidate.features, names ? &names->back() : nullptr);
        const QString& words = echoes.of(i);
        const char* const size = shortText ? "part" : "page";
        sink.add("t-bias", size);
        sink.add("t-label", LineLabeller::nameOfLabel(line.label));
        const char* const distance = bucketOf(anchor - i,
            { { 1, "1" }, { 2, "2" }, { 3, "3" }, { 5, "5" }, { 8, "8" }, { 12, "12" }, { 20, "20" } });
        sink.add("t-dist", distance);
        sink.add(QStringLiteral("t-dist-%1:%2").arg(QLatin1StringView(size), QLatin1StringView(distance)));
        sink.add("t-from-top", bucketOf(i, { { 0, "0" }, { 1, "1" }, { 3, "3" }, { 8, "8" } }));
        if (line.label == Label::Title) {
            sink.add("t-title-rank", countOf(titlesBelow));
            ++titlesBelow;
        }
        sink.add("t-margin",
            bucketOf(line.titleMargin,
                { { -16, "-16" }, { -8, "-8" }, { -4, "-4" }, { -2, "-2" }, { 0, "0" }, { 2, "2" },
                    { 4, "4" }, { 8, "8" }, { 16, "16" } }));
        const int sureness = int(std::find(bySureness.begin(), bySureness.end(), i) - bySureness.begin());
        sink.add("t-sureness", countOf(sureness));
        const auto [same, holding] = echoes.counts(i);
        sink.add("t-same", countOf(same));
        sink.add("t-held", countOf(holding));
        // Holds the words of a line the labels call a title: it wraps the name.
        const bool wraps = std::any_of(indexes.begin(), indexes.end(), [&](int k) {
            const QString& other = echoes.of(k);
            return k != i && lines[k].label == Label::Title && other.size() >= 3
                && words.size() > other.size() && words.contains(other);
        });
        if (wraps)
            sink.add("t-wraps", "1");
        if (line.wrapsName)
            sink.add("t-wraps-name", "1");
        if (line.chrome)
            sink.add("t-chrome", "1");
        sink.add("t-kind", LineKinds::nameOfKind(line.kind));
        const int wordCount = words.isEmpty() ? 0 : int(words.count(u' ')) + 1;
        sink.add("t-words",
            bucketOf(
                wordCount, { { 1, "1" }, { 2, "2" }, { 3, "3" }, { 5, "5" }, { 8, "8" }, { 12, "12" } }));
        sink.add("t-in-body", shareInBody(words, bodyWords));
        // What stands right above and below it: a byline under the title, a product under "Made With".
        sink.add("t-above", i > 0 ? LineLabeller::nameOfLabel(lines[i - 1].label) : "top");
        sink.add("t-below", i + 1 < n ? LineLabeller::nameOfLabel(lines[i + 1].label) : "end");
        const QStringView raw = QStringView(text).mid(line.range.location, line.range.length).trimmed();
        if (raw.endsWith(u'?'))
            sink.add("t-question", "1");
        if (raw.contains(u':') || raw.contains(u'|'))
            sink.add("t-colon", "1");
        // The line's own features, as the labels weighed them.
        candidate.features.insert(candidate.features.end(), line.features.begin(), line.features.end());
        out.push_back(std::move(candidate));
    }
    return out;
}

float TitleChooser::scoreOf(const LineLabeller::TitleWeights& weights, const Candidate& candidate)
{
    float score = 0;
    for (const quint64 feature : candidate.features) {
        const auto found = weights.find(feature);
        if (found != weights.end())
            score += found->second;
    }
    return score;
}

int TitleChooser::choose(const LineLabeller::TitleWeights& weights, const std::vector<Candidate>& candidates)
{
    int best = -1;
    float top = 0;
    // Candidates come nearest the anchor first: of equals, the nearest wins.
    for (const Candidate& candidate : candidates) {
        const float score = scoreOf(weights, candidate);
        if (best < 0 || score > top) {
            best = candidate.line;
            top = score;
        }
    }
    return best;
}
