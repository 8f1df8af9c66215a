#include "IngredientLineScoring.h"
#include "IngredientNameIndex.h"
#include "KnownNameSearch.h"
#include "ParsingEngine.h"
#include "UnitsEngine.h"
#include "WordListSearch.h"

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

struct Found {
    QString name;
    qsizetype at;
    qsizetype length;

    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found)
{
    return out << found.name.toStdString() << '@' << found.at << '+' << found.length;
}

// The known ingredients of a text found the plain way: every run of whole words, from every word
// that is no unit name, asked for as it stands, without a plural ending, with the other one and
// with one; longer names
// first, then the first place, each keeping its place unless a name before took part of it.
QList<Found> plainKnownIngredients(
    const QString& text, const IngredientNameIndex& index, const QStringList& units)
{
    const QSet<QString> unitWords(units.begin(), units.end());
    QList<std::pair<qsizetype, qsizetype>> words;
    for (qsizetype i = 0, start = -1; i <= text.size(); ++i) {
        const bool separator
            = i == text.size() || text[i].isPunct() || text[i].isSpace() || text[i] == u'\u205D';
        if (!separator && start < 0)
            start = i;
        if (separator && start >= 0) {
            words.append({ start, i });
            start = -1;
        }
    }
    QList<Found> candidates;
    const auto ask = [&](const QString& key, qsizetype at, qsizetype length) {
        const IngredientNameIndex::Entry entry = index.entryForKey(key);
        if (entry >= 0 && index.isLive(entry))
            candidates.append({ index.name(entry), at, length });
    };
    for (qsizetype first = 0; first < words.size(); ++first) {
        if (unitWords.contains(text.mid(words[first].first, words[first].second - words[first].first)))
            continue;
        for (qsizetype last = first; last < words.size(); ++last) {
            const qsizetype at = words[first].first;
            const QString window = text.mid(at, words[last].second - at);
            const bool endsS = window.endsWith(u's', Qt::CaseInsensitive) && window.size() > 1;
            const bool endsES
                = endsS && window.endsWith(QLatin1String("es"), Qt::CaseInsensitive) && window.size() > 2;
            ask(window, at, window.size());
            if (endsS)
                ask(window.chopped(1), at, window.size() - 1);
            if (endsES) {
                ask(window.chopped(2), at, window.size() - 2);
                ask(window.chopped(2) + u's', at, window.size());
            }
            if (endsS)
                ask(window.chopped(1) + QLatin1String("es"), at, window.size());
            ask(window + u's', at, window.size());
            ask(window + QLatin1String("es"), at, window.size());
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Found& a, const Found& b) {
        return a.name.size() != b.name.size() ? a.name.size() > b.name.size() : a.at < b.at;
    });
    QList<Found> mentions;
    QList<bool> claimed(text.size(), false);
    for (const Found& c : candidates) {
        if (std::any_of(claimed.begin() + c.at, claimed.begin() + c.at + c.length, [](bool b) { return b; }))
            continue;
        std::fill(claimed.begin() + c.at, claimed.begin() + c.at + c.length, true);
        mentions.append(c);
    }
    return mentions;
}

// Plain names alone, without the shipped list.
std::shared_ptr<IngredientLineScoring::PlainNames> plainNames(const QStringList& list)
{
    auto names = std::make_shared<IngredientLineScoring::PlainNames>();
    for (const QString& name : list)
        IngredientLineScoring::addIngredientName(*names, name);
    return names;
}

QList<Found> searched(const QString& text, const IngredientNameIndex& index, const QStringList& units)
{
    QList<KnownMention> mentions;
    std::vector<Range> places;
    KnownNameSearch::appendMentions(
        text, QStringView(), index, *WordListSearch::of(units), mentions, &places);
    EXPECT_EQ(places.size(), std::size_t(mentions.size()));
    QList<Found> found;
    for (qsizetype i = 0; i < mentions.size(); ++i) {
        EXPECT_EQ(mentions[i].key, mentions[i].name);
        found.append({ mentions[i].name, places[std::size_t(i)].location, places[std::size_t(i)].length });
    }
    return found;
}

// Names of one and more words that begin alike, hold one another, end in plural endings and differ
// in case, over the few characters the texts are made of, added between the texts; the texts hold
// other scripts, marks, unit words and long runs.
TEST(KnownIngredientsSearchTest, MentionsAreTheWholeWordRunsTheIndexHoldsLongerFirst)
{
    IngredientNameIndex index;
    for (const char* name : { "ab", "abs", "Abes", "ba", "b a", "aab", "es", "bas", "sab a", "a,b", "bab",
             "absa", "s", "e a", "abab", "sea", "a b a b", "ab-ab" })
        index.setPlainName(QString::fromUtf8(name));
    const QStringList units { "e", "as", "Cup" };
    const QString alphabet = QStringLiteral("abseABS ,-\u00E9\u00C9\u205D");
    QRandomGenerator random(1357911);
    for (int round = 0; round < 3000; ++round) {
        if (round % 2 == 0) {
            QString name;
            for (int i = 0, length = 1 + random.bounded(7); i < length; ++i)
                name.append(alphabet.at(random.bounded(int(alphabet.size()) - 1)));
            index.setPlainName(name);
        }
        QString text;
        const int length = round % 10 == 0 ? 240 + random.bounded(400) : random.bounded(40);
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(random.bounded(int(alphabet.size()))));
        SCOPED_TRACE(qPrintable(text));
        ASSERT_EQ(searched(text, index, units), plainKnownIngredients(text, index, units));
    }
}

// What a cook reads in a line: a name inside another word is no mention, a plural on either side
// is, and punctuation around or inside a name does not hide it.
TEST(KnownIngredientsSearchTest, NamesAreFoundAsWholeWordsOnly)
{
    const auto names = plainNames({ "ale", "butter", "cheese", "onions", "tomatoes", "flour", "olive oil",
        "oil", "sun-dried tomatoes", "half-and-half", "rice", "ice", "mangos" });
    const ParsingEngine::KnownIngredients known = IngredientLineScoring::knownIngredientsOf(names);
    const QStringList units { "cup", "cups", "tbsp" };
    const struct {
        const char* text;
        QStringList mentions;
    } cases[] = {
        { "2 cups kale, chopped", {} },
        { "1 cup buttermilk", {} },
        { "1 cup butter and buttermilk", { "butter" } },
        { "3 cheeses, grated", { "cheese" } },
        { "1 onion", { "onions" } },
        { "1 tomato", { "tomatoes" } },
        { "2 mangoes", { "mangos" } },
        { "2 cups (flour), sifted", { "flour" } },
        { "flour,", { "flour" } },
        { "3 tbsp olive oil or oil", { "olive oil", "oil" } },
        { "1/2 cup sun-dried tomatoes", { "sun-dried tomatoes" } },
        { "1 cup half-and-half", { "half-and-half" } },
        { "1 cup rice or ice", { "rice", "ice" } },
        { "2 cups licorice", {} },
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const KnownMention& mention :
            ParsingEngine::knownIngredientsInString(QString::fromUtf8(c.text), known, units))
            found << mention.name;
        EXPECT_EQ(found, c.mentions) << c.text;
    }
}

// A parsed line names the ingredient the cook reads, not one hidden inside another word.
TEST(KnownIngredientsSearchTest, ALineNamesNoIngredientHiddenInAnotherWord)
{
    // The application's units, as a library has them, so that "cup" is read as one.
    if (!UnitsEngine::defaultEngine().unitNames().contains(QStringLiteral("cup")))
        UnitsEngine::defaultEngine().loadUnits(QString());
    const auto names = plainNames({ "ale", "butter", "cheese", "kale" });
    const IngredientLineParser parser = IngredientLineScoring::lineParser(names);
    const struct {
        const char* line;
        const char* ingredient;
        IngredientLineParser::IngredientKind kind;
    } cases[] = {
        { "1 cup buttermilk", "buttermilk", IngredientLineParser::IngredientKind::New },
        { "2 cups curly kale", "kale", IngredientLineParser::IngredientKind::Known },
        { "2 cheeses", "cheese", IngredientLineParser::IngredientKind::Known },
        { "1 bottle pale ale", "ale", IngredientLineParser::IngredientKind::Known },
    };
    for (const auto& c : cases) {
        const IngredientLineParser::Result result = parser.parse(QString::fromUtf8(c.line));
        EXPECT_EQ(result.ingredient, QString::fromUtf8(c.ingredient)) << c.line;
        EXPECT_EQ(result.ingredientKind, c.kind) << c.line;
    }
}

} // namespace
