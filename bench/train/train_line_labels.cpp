// Learns the line labeller's weights from labelled recipe pages and writes them as the resource
// the program loads (scripts/train-line-labels runs it).
//
// The labels of a page's lines come from its expected fields: a line is an ingredient when it
// matches an expected ingredient line, a step when the expected steps hold it, the title when it
// matches the title, and so on (matching as bench_import_quality scores: normalised text,
// Levenshtein similarity >= 0.8). Every page gives two texts, its whole visible text and the
// recipe's part of it; the expected recipes of evaldata's expected.jsonl add recipes written out
// plainly in a few common layouts. Pages of the sites EvalPages holds apart are never learned
// from: the per-line accuracy on them is printed beside the accuracy on the pages learned from.
//
// Learning: an averaged structured perceptron over the labeller's own features and its Viterbi
// decoding, so that what is learned is exactly what the program computes.
// The names' scorer (TitleChooser) then learns from lines labelled by labels learned without the
// text's site (titleExamplesOf).
#include "DocumentReader.h"
#include "EvalData.h"
#include "EvalPages.h"
#include "FirstRunLibrary.h"
#include "LineFeatures.h"
#include "LineKinds.h"
#include "LineLabeller.h"
#include "ParsingEngine.h"
#include "RecipeYieldAndTimes.h"
#include "TitleTraining.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{

using Label = LineLabeller::Label;
constexpr int kLabels = LineLabeller::kLabelCount;
constexpr double kSimilar = 0.8;
constexpr int kEpochs = 14;
constexpr int kRareFeature = 3;
// Selections of each learned-from page beyond the one its data holds.
constexpr int kMoreSelections = 3;

// With --fold N (0 to 3), a quarter of the training sites is held apart in their stead and the
// pages held apart are left out: what a change does is then weighed without those pages.
int foldHeldApart = -1;

bool inFold(const QString& site)
{
    return foldHeldApart >= 0
        && int(uchar(QCryptographicHash::hash(site.toUtf8(), QCryptographicHash::Md5).at(0)) % 4)
        == foldHeldApart;
}

struct Sequence {
    QString text;
    std::vector<LineFeatures::Line> lines;
    std::vector<Label> gold;
    bool heldApart = false;
    QString source;
    QString site; // the page's, or the written recipe's
    QString title; // the page's, for learning which line names it
};

struct Expected {
    QString title;
    QString description;
    QString yields;
    QStringList ingredients;
    QStringList steps;
};

QStringList normalisedAll(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        const QString n = EvalPages::normalised(line);
        if (!n.isEmpty())
            out << n;
    }
    return out;
}

int wordCount(const QString& normalised)
{
    return normalised.isEmpty() ? 0 : int(normalised.count(u' ')) + 1;
}

bool matchesIngredient(const QString& line, const QStringList& ingredients)
{
    if (line.size() < 2)
        return false;
    return std::any_of(ingredients.begin(), ingredients.end(), [&](const QString& e) {
        return EvalPages::similarity(line, e) >= kSimilar
            || (line.size() >= 6 && e.contains(line) && line.size() * 2 >= e.size())
            || (e.size() >= 6 && line.contains(e) && e.size() * 10 >= line.size() * 6);
    });
}

bool matchesStep(const QString& line, const QStringList& steps, const QString& joined)
{
    if (wordCount(line) < 3)
        return false;
    if (line.size() >= 12 && joined.contains(line))
        return true;
    return std::any_of(steps.begin(), steps.end(), [&](const QString& s) {
        return EvalPages::similarity(line, s) >= kSimilar || (s.size() >= 20 && line.contains(s));
    });
}

bool isNotesHeading(const QString& plain)
{
    static const QStringList words { QStringLiteral("notes"), QStringLiteral("note"),
        QStringLiteral("recipe notes"), QStringLiteral("tips"), QStringLiteral("recipe tips"),
        QStringLiteral("cook s notes"), QStringLiteral("chef s notes"), QStringLiteral("tips and notes") };
    return words.contains(plain);
}

// Lines of one kind that lie within `gap` lines of each other form a run; what lies between the
// first and last line of a run is given a label by `inside`.
template <typename Inside> void fillRuns(std::vector<Label>& gold, Label label, int gap, Inside inside)
{
    int last = -1;
    for (int i = 0; i < int(gold.size()); ++i) {
        if (gold[i] != label)
            continue;
        if (last >= 0 && i - last > 1 && i - last <= gap + 1) {
            for (int j = last + 1; j < i; ++j) {
                if (gold[j] == Label::Other)
                    gold[j] = inside(j);
            }
        }
        last = i;
    }
}

// The headings just above a run ("Ingredients", "Instructions") belong to it.
void labelHeadingsAbove(std::vector<Label>& gold, const std::vector<LineFeatures::Line>& lines, Label item,
    Label heading, LineKinds::Kind kind)
{
    for (int i = 1; i < int(gold.size()); ++i) {
        if (gold[i] != item || gold[i - 1] == item)
            continue;
        for (int j = i - 1; j >= std::max(0, i - 2); --j) {
            if (gold[j] == Label::Other
                && (lines[j].kind == kind || lines[j].kind == LineKinds::Kind::GroupHeading))
                gold[j] = heading;
        }
    }
}

bool isShortHeading(const LineFeatures::Line& line, const QString& raw)
{
    const QString plain = LineKinds::plainWords(raw);
    return line.kind == LineKinds::Kind::GroupHeading
        || (wordCount(plain) <= 8 && !LineKinds::endsSentence(raw.trimmed())
            && line.kind != LineKinds::Kind::Prose);
}

void labelListsAndSteps(std::vector<Label>& gold, const std::vector<LineFeatures::Line>& lines,
    const QStringList& raw, const QStringList& norm, const Expected& e)
{
    const QStringList ingredients = normalisedAll(e.ingredients);
    const QStringList steps = normalisedAll(e.steps);
    const QString joined = steps.join(u' ');
    const int n = int(lines.size());
    for (int i = 0; i < n; ++i) {
        if (matchesIngredient(norm[i], ingredients))
            gold[i] = Label::Ingredient;
        else if (matchesStep(norm[i], steps, joined))
            gold[i] = Label::Step;
    }
    fillRuns(gold, Label::Ingredient, 3, [&](int j) {
        // An amount on a line of its own belongs to the name on the next.
        if (lines[j].kind == LineKinds::Kind::Amount || LineKinds::startsWithAmount(raw[j].trimmed()))
            return Label::Ingredient;
        return isShortHeading(lines[j], raw[j]) ? Label::IngredientHeading : Label::Other;
    });
    fillRuns(gold, Label::Step, 3, [&](int j) {
        if (lines[j].kind == LineKinds::Kind::StepLabel || lines[j].kind == LineKinds::Kind::Amount)
            return Label::Step;
        return isShortHeading(lines[j], raw[j]) ? Label::DirectionsHeading : Label::Other;
    });
    labelHeadingsAbove(
        gold, lines, Label::Ingredient, Label::IngredientHeading, LineKinds::Kind::IngredientsHeading);
    labelHeadingsAbove(
        gold, lines, Label::Step, Label::DirectionsHeading, LineKinds::Kind::DirectionsHeading);
}

// A line that states a duration ("Prep 15 mins", "TOTAL30 minutes"), not a number beside a time
// word alone ("Time 4.5 stars").
bool statesTime(const QString& line)
{
    return RecipeYieldAndTimes::ofText(line, RecipeYieldAndTimes::Field::Time).hasTime();
}

// Line i with the pieces of its value that a recipe card's copy sets on lines of their own under
// it ("Prep Time 15" / "minutes" / "mins").
QString withValuePieces(const QStringList& raw, int i)
{
    QString line = raw[i];
    for (int k = i + 1; k < raw.size() && k <= i + 3 && RecipeYieldAndTimes::isValueFragment(raw[k]); ++k)
        line += u'\n' + raw[k];
    return line;
}

void labelAboutTheRecipe(std::vector<Label>& gold, const QStringList& raw, const QStringList& norm,
    const std::vector<LineFeatures::Line>& lines, const Expected& e)
{
    const QString title = EvalPages::normalised(e.title);
    const QString description = EvalPages::normalised(e.description);
    static const QStringList yieldWords { QStringLiteral("serves"), QStringLiteral("servings"),
        QStringLiteral("serving"), QStringLiteral("yield"), QStringLiteral("yields"), QStringLiteral("makes"),
        QStringLiteral("portions") };
    static const QStringList timeWords { QStringLiteral("prep"), QStringLiteral("cook"),
        QStringLiteral("total"), QStringLiteral("time"), QStringLiteral("ready"), QStringLiteral("active"),
        QStringLiteral("cooking"), QStringLiteral("baking"), QStringLiteral("bake") };
    const int n = int(lines.size());
    for (int i = 0; i < n; ++i) {
        // A title the steps happen to hold ("Crispy Chicken Strips ... Serve.") is the title.
        const bool isTitle = !title.isEmpty()
            && (EvalPages::similarity(norm[i], title) >= kSimilar
                || (norm[i].contains(title) && norm[i].size() <= title.size() + 20));
        if (gold[i] != Label::Other && !(isTitle && gold[i] == Label::Step))
            continue;
        const QStringList words = norm[i].split(u' ', Qt::SkipEmptyParts);
        const bool digit = std::any_of(norm[i].begin(), norm[i].end(), [](QChar c) { return c.isDigit(); });
        const bool nextDigit = i + 1 < n && !norm[i + 1].isEmpty() && norm[i + 1].front().isDigit()
            && wordCount(norm[i + 1]) <= 4;
        const auto has = [&](const QStringList& list) {
            return std::any_of(
                words.begin(), words.end(), [&](const QString& w) { return list.contains(w); });
        };
        if (isTitle)
            gold[i] = Label::Title;
        else if (description.size() >= 20
            && (EvalPages::similarity(norm[i], description) >= kSimilar
                || (norm[i].size() >= 30 && description.contains(norm[i]))))
            gold[i] = Label::Description;
        // Nutrition facts name servings and minutes of nothing the recipe keeps.
        else if (RecipeYieldAndTimes::isNutritionLine(raw[i]))
            continue;
        else if (words.size() <= 10 && has(yieldWords) && (digit || nextDigit))
            gold[i] = Label::Yield;
        else if (words.size() <= 12 && has(timeWords) && (nextDigit || statesTime(withValuePieces(raw, i)))
            && !LineKinds::endsSentence(raw[i].trimmed()))
            gold[i] = Label::Time;
        else if (i > 0 && (gold[i - 1] == Label::Yield || gold[i - 1] == Label::Time) && words.size() <= 4
            && digit && !norm[i - 1].isEmpty() && !norm[i - 1].front().isDigit())
            gold[i] = gold[i - 1];
    }
}

void labelNotes(
    std::vector<Label>& gold, const QStringList& raw, const std::vector<LineFeatures::Line>& lines)
{
    const int n = int(lines.size());
    const auto lastStep = std::find(gold.rbegin(), gold.rend(), Label::Step);
    if (lastStep == gold.rend())
        return;
    const int after = int(gold.rend() - lastStep);
    for (int i = after; i < std::min(n, after + 6); ++i) {
        if (gold[i] != Label::Other || !isNotesHeading(LineKinds::plainWords(raw[i])))
            continue;
        gold[i] = Label::Note;
        for (int j = i + 1; j < std::min(n, i + 13) && gold[j] == Label::Other; ++j) {
            if (lines[j].kind == LineKinds::Kind::OtherHeading
                || lines[j].kind == LineKinds::Kind::IngredientsHeading
                || lines[j].kind == LineKinds::Kind::DirectionsHeading)
                break;
            gold[j] = Label::Note;
        }
        return;
    }
}

std::vector<Label> goldLabels(
    const QString& text, const std::vector<LineFeatures::Line>& lines, const Expected& e)
{
    QStringList raw;
    QStringList norm;
    for (const LineFeatures::Line& line : lines) {
        raw << text.mid(line.range.location, line.range.length);
        norm << EvalPages::normalised(raw.back());
    }
    std::vector<Label> gold(lines.size(), Label::Other);
    labelListsAndSteps(gold, lines, raw, norm, e);
    labelAboutTheRecipe(gold, raw, norm, lines, e);
    labelNotes(gold, raw, lines);
    return gold;
}

// --- recipes written out plainly, from the expected fields alone ---

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
        else if (!digits.isEmpty())
            break;
    }
    return digits;
}

struct Written {
    QString text;
    std::vector<Label> labels; // one for each non-blank line, in order
};

class Writer
{
public:
    explicit Writer(std::mt19937& random)
        : m_random(random)
    {
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    template <typename T> const T& pick(const std::vector<T>& items)
    {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(m_random)];
    }
    void line(const QString& text, Label label)
    {
        m_out.text += text + u'\n';
        m_out.labels.push_back(label);
    }
    void blank() { m_out.text += u'\n'; }
    Written take() { return std::move(m_out); }

private:
    std::mt19937& m_random;
    Written m_out;
};

void writeHead(Writer& w, const Expected& e)
{
    const bool upper = w.chance(0.1);
    w.line(upper ? e.title.toUpper() : e.title, Label::Title);
    if (w.chance(0.3) && !e.description.isEmpty()) {
        if (w.chance(0.5))
            w.blank();
        w.line(e.description.simplified(), Label::Description);
    }
    const QString n = digitsOf(e.yields);
    const int minutes = 5 * (1 + int(e.title.size() % 12));
    // A PDF's one sentence of yield and times.
    if (!n.isEmpty() && w.chance(0.05)) {
        w.line(QStringLiteral("Serves %1. Prep %2 minutes, cook %3 minutes.")
                   .arg(n)
                   .arg(minutes)
                   .arg(minutes + 10),
            Label::Yield);
        return;
    }
    if (!n.isEmpty() && w.chance(0.7)) {
        const std::vector<QString> forms { QStringLiteral("Serves %1"), QStringLiteral("Servings: %1"),
            QStringLiteral("Yield: %1"), QStringLiteral("Makes %1"), QStringLiteral("Serves %1 people"),
            QStringLiteral("Yield: %1 servings"), QStringLiteral("Servings %1") };
        w.line(w.pick(forms).arg(n), Label::Yield);
        // Nutrition beside the servings, as recipe cards show it.
        if (w.chance(0.15))
            w.line(QStringLiteral("Calories %1 kcal").arg(120 + 7 * int(e.title.size())), Label::Other);
    }
    if (w.chance(0.15)) {
        // Each time on its own line.
        w.line(QStringLiteral("Prep %1 mins").arg(minutes), Label::Time);
        w.line(QStringLiteral("Cook %1 mins").arg(minutes + 10), Label::Time);
        w.line(QStringLiteral("Total %1 mins").arg(2 * minutes + 10), Label::Time);
    } else if (w.chance(0.35)) {
        const std::vector<QString> forms { QStringLiteral("Prep time: %1 minutes"),
            QStringLiteral("Total time: %1 minutes"), QStringLiteral("Cook Time: %1 mins"),
            QStringLiteral("Prep %1 min"), QStringLiteral("Ready in %1 minutes"),
            QStringLiteral("TOTAL%1 minutes") };
        w.line(w.pick(forms).arg(minutes), Label::Time);
    }
}

// An ingredient line as a shop's page shows it: the amount on a line of its own above the name
// ("1 tsp" / "Truffle salt"); the line whole when it does not begin with an amount.
void writeIngredient(Writer& w, const QString& bullet, const QString& ingredient, bool apart)
{
    static const QRegularExpression amount(QStringLiteral(
        "^([0-9\u00BC-\u00BE\u2150-\u215E/.\\s-]+(?:cups?|tbsp|tsp|tablespoons?|teaspoons?|g|kg|ml|"
        "oz|lb|lbs|pounds?|ounces?)?\\.?)\\s+(\\S.*)$"));
    const QRegularExpressionMatch match = amount.match(ingredient);
    if (!apart || !match.hasMatch()) {
        w.line(bullet + ingredient, Label::Ingredient);
        return;
    }
    w.line(match.captured(1).trimmed(), Label::Ingredient);
    w.line(match.captured(2).trimmed(), Label::Ingredient);
}

Written writtenOut(const Expected& e, std::mt19937& random)
{
    Writer w(random);
    writeHead(w, e);
    w.blank();
    if (w.chance(0.5))
        w.line(w.chance(0.8) ? QStringLiteral("Ingredients") : QStringLiteral("INGREDIENTS:"),
            Label::IngredientHeading);
    const std::vector<QString> bullets { QString(), QString(), QString(), QStringLiteral("• "),
        QStringLiteral("- "), QStringLiteral("* ") };
    const QString bullet = w.pick(bullets);
    const bool apart = w.chance(0.08);
    for (const QString& ingredient : e.ingredients)
        writeIngredient(w, bullet, ingredient.simplified(), apart);
    w.blank();
    const bool heading = w.chance(0.5);
    if (heading) {
        const std::vector<QString> headings { QStringLiteral("Directions"), QStringLiteral("Instructions"),
            QStringLiteral("Method"), QStringLiteral("Preparation"), QStringLiteral("DIRECTIONS:") };
        w.line(w.pick(headings), Label::DirectionsHeading);
    }
    const int numbering = std::uniform_int_distribution<int>(0, 3)(random);
    const bool spaced = w.chance(0.5);
    int index = 1;
    for (const QString& step : e.steps) {
        const QString text = step.simplified();
        if (numbering == 3)
            w.line(QStringLiteral("Step %1").arg(index), Label::Step);
        w.line(numbering == 1    ? QStringLiteral("%1. %2").arg(index).arg(text)
                : numbering == 2 ? QStringLiteral("%1) %2").arg(index).arg(text)
                                 : text,
            Label::Step);
        if (spaced)
            w.blank();
        ++index;
    }
    // Notes after the steps, as pages show a tip; the recipe's description stands in for one.
    if (!e.description.isEmpty() && w.chance(0.3)) {
        w.blank();
        const std::vector<QString> headings { QStringLiteral("Notes"), QStringLiteral("Recipe Notes"),
            QStringLiteral("Tips"), QStringLiteral("NOTES:"), QStringLiteral("Cook's Notes") };
        w.line(w.pick(headings), Label::Note);
        for (const QString& sentence :
            e.description.simplified().split(QStringLiteral(". "), Qt::SkipEmptyParts))
            w.line(sentence, Label::Note);
    }
    return w.take();
}

// --- learning ---

std::vector<Label> labelsOfWritten(const Written& written, const std::vector<LineFeatures::Line>& lines)
{
    // The writer's lines and the labeller's non-blank lines are the same lines.
    if (written.labels.size() != lines.size())
        return {};
    return written.labels;
}

class Perceptron
{
public:
    // Learns from the sequences not held apart, but those `leftOut` names.
    void learn(std::vector<Sequence>& sequences, unsigned seed,
        const std::function<bool(const Sequence&)>& leftOut = {})
    {
        std::mt19937 random(seed);
        std::vector<Sequence*> order;
        for (Sequence& s : sequences) {
            if (!s.heldApart && !(leftOut && leftOut(s)))
                order.push_back(&s);
        }
        for (int epoch = 0; epoch < kEpochs; ++epoch) {
            std::shuffle(order.begin(), order.end(), random);
            int wrong = 0;
            int total = 0;
            for (Sequence* s : order) {
                const std::vector<Label> guess = LineLabeller::decode(m_model, s->lines);
                total += int(guess.size());
                wrong += update(*s, guess);
            }
            std::fprintf(stderr, "epoch %d: %.1f %% of lines learned from were wrong\n", epoch + 1,
                100.0 * wrong / std::max(total, 1));
        }
    }

    LineLabeller::Model averaged() const
    {
        LineLabeller::Model out;
        const auto average = [&](const LineLabeller::Scores& w, const LineLabeller::Scores& u) {
            LineLabeller::Scores a {};
            for (int k = 0; k < kLabels; ++k)
                a[k] = float(w[k] - u[k] / double(m_time));
            return a;
        };
        out.start = average(m_model.start, m_sums.start);
        for (int j = 0; j < kLabels; ++j)
            out.transitions[j] = average(m_model.transitions[j], m_sums.transitions[j]);
        for (const auto& [hash, w] : m_model.weights) {
            const LineLabeller::Scores a = average(w, m_sums.weights.at(hash));
            if (std::any_of(a.begin(), a.end(), [](float v) { return std::abs(v) > 1e-3f; }))
                out.weights.emplace(hash, a);
        }
        return out;
    }

private:
    void add(LineLabeller::Scores& w, LineLabeller::Scores& u, int k, float delta)
    {
        w[k] += delta;
        u[k] += float(m_time) * delta;
    }

    int update(const Sequence& s, const std::vector<Label>& guess)
    {
        ++m_time;
        int wrong = 0;
        for (std::size_t i = 0; i < guess.size(); ++i) {
            const int g = int(s.gold[i]);
            const int p = int(guess[i]);
            if (g != p) {
                ++wrong;
                for (const quint64 f : s.lines[i].features) {
                    add(m_model.weights[f], m_sums.weights[f], g, 1);
                    add(m_model.weights[f], m_sums.weights[f], p, -1);
                }
            }
            const int gPrev = i == 0 ? -1 : int(s.gold[i - 1]);
            const int pPrev = i == 0 ? -1 : int(guess[i - 1]);
            if (g == p && gPrev == pPrev)
                continue;
            LineLabeller::Scores& gw = gPrev < 0 ? m_model.start : m_model.transitions[gPrev];
            LineLabeller::Scores& gu = gPrev < 0 ? m_sums.start : m_sums.transitions[gPrev];
            add(gw, gu, g, 1);
            LineLabeller::Scores& pw = pPrev < 0 ? m_model.start : m_model.transitions[pPrev];
            LineLabeller::Scores& pu = pPrev < 0 ? m_sums.start : m_sums.transitions[pPrev];
            add(pw, pu, p, -1);
        }
        return wrong;
    }

    LineLabeller::Model m_model;
    LineLabeller::Model m_sums;
    long m_time = 1;
};

// Features seen on fewer than kRareFeature pages (or written recipes) learned from are dropped
// everywhere: what one page says of itself teaches nothing of the next.
void dropRareFeatures(std::vector<Sequence>& sequences)
{
    struct Seen {
        QString lastPage;
        int pages = 0;
    };
    std::unordered_map<quint64, Seen> seen;
    for (const Sequence& s : sequences) {
        if (s.heldApart)
            continue;
        const QString page
            = s.source.startsWith(QLatin1String("written")) ? s.text.left(80) : s.source.section(u' ', 0, 0);
        for (const LineFeatures::Line& line : s.lines) {
            for (const quint64 f : line.features) {
                Seen& entry = seen[f];
                if (entry.lastPage != page) {
                    entry.lastPage = page;
                    ++entry.pages;
                }
            }
        }
    }
    for (Sequence& s : sequences) {
        for (LineFeatures::Line& line : s.lines) {
            std::erase_if(line.features, [&](quint64 f) {
                const auto found = seen.find(f);
                return found == seen.end() || found->second.pages < kRareFeature;
            });
        }
    }
}

void printAccuracy(const LineLabeller::Model& model, const std::vector<Sequence>& sequences, bool heldApart,
    const char* title)
{
    std::array<std::array<int, kLabels>, kLabels> confusion {};
    int right = 0;
    int total = 0;
    for (const Sequence& s : sequences) {
        if (s.heldApart != heldApart || s.source.startsWith(QLatin1String("written"))
            || s.source.endsWith(QLatin1String("(another selection)")))
            continue;
        const std::vector<Label> guess = LineLabeller::decode(model, s.lines);
        for (std::size_t i = 0; i < guess.size(); ++i) {
            ++confusion[int(s.gold[i])][int(guess[i])];
            right += guess[i] == s.gold[i] ? 1 : 0;
            ++total;
        }
    }
    std::printf("%s: %d lines, %.1f %% labelled right\n", title, total, 100.0 * right / std::max(total, 1));
    std::printf("  %-19s %6s %6s %6s\n", "label", "lines", "recall", "prec");
    for (int k = 0; k < kLabels; ++k) {
        int guessed = 0;
        int gold = 0;
        for (int j = 0; j < kLabels; ++j) {
            guessed += confusion[j][k];
            gold += confusion[k][j];
        }
        std::printf("  %-19s %6d %5.0f%% %5.0f%%\n", LineLabeller::nameOfLabel(Label(k)), gold,
            100.0 * confusion[k][k] / std::max(gold, 1), 100.0 * confusion[k][k] / std::max(guessed, 1));
    }
}

Expected expectedOf(const EvalPages::Page& page)
{
    return { page.title, page.description, page.yields, page.ingredients, page.steps };
}

Sequence sequenceOf(const QString& text, const Expected& expected, const ParsingEngine& engine,
    std::unordered_map<quint64, QString>& names)
{
    std::vector<QStringList> lineNames;
    Sequence s;
    s.text = text;
    s.lines = LineFeatures::linesOf(text, LineLabeller::lexiconOf(engine), &lineNames);
    s.gold = goldLabels(text, s.lines, expected);
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        for (std::size_t k = 0; k < s.lines[i].features.size(); ++k)
            names.emplace(s.lines[i].features[k], lineNames[i][int(k)]);
    }
    return s;
}

// Other selections a user might make of the page's recipe: from a few lines above its title or
// from its ingredients' heading, to its last step or a few lines past it.
QStringList selectionsOf(const Sequence& page, int count, std::mt19937& random)
{
    const auto first = std::find_if(page.gold.begin(), page.gold.end(),
        [](Label l) { return l == Label::Title || l == Label::Ingredient || l == Label::IngredientHeading; });
    const auto last = std::find(page.gold.rbegin(), page.gold.rend(), Label::Step);
    if (first == page.gold.end() || last == page.gold.rend())
        return {};
    const int from = int(first - page.gold.begin());
    const int to = int(page.gold.rend() - last) - 1;
    if (to <= from)
        return {};
    QStringList out;
    const int n = int(page.lines.size());
    for (int k = 0; k < count; ++k) {
        // Most selections end with the last step, as a user selects a recipe.
        const bool exact = std::uniform_int_distribution<int>(0, 1)(random) == 0;
        const int start = std::max(0, from - (exact ? 0 : std::uniform_int_distribution<int>(1, 3)(random)));
        const int end = std::min(n - 1, to + (exact ? 0 : std::uniform_int_distribution<int>(1, 6)(random)));
        const qsizetype begin = page.lines[start].range.location;
        out << page.text.mid(begin, maxRange(page.lines[end].range) - begin);
    }
    return out;
}

void addPageSequences(
    std::vector<Sequence>& out, const ParsingEngine& engine, std::unordered_map<quint64, QString>& names)
{
    const auto readHtml = [](const QByteArray& html) {
        const std::optional<AttributedString> text
            = DocumentReader::readData(html, DocumentReader::Kind::HTML);
        return text ? text->string() : QString();
    };
    std::mt19937 random(11);
    for (const EvalPages::Page& page : EvalPages::all(readHtml)) {
        if (foldHeldApart >= 0 && page.heldApart)
            continue;
        const bool heldApart = page.heldApart || inFold(page.site);
        QStringList texts { page.visibleText, page.selection };
        for (int t = 0; t < texts.size(); ++t) {
            if (texts[t].isEmpty())
                continue;
            Sequence s = sequenceOf(texts[t], expectedOf(page), engine, names);
            s.heldApart = heldApart;
            s.site = page.site;
            s.title = page.title;
            s.source = page.fixture + (t >= 2 ? QStringLiteral(" (another selection)") : QString());
            if (t == 0 && !heldApart)
                texts << selectionsOf(s, kMoreSelections, random);
            out.push_back(std::move(s));
        }
    }
}

void addWrittenSequences(
    std::vector<Sequence>& out, const ParsingEngine& engine, std::unordered_map<quint64, QString>& names)
{
    QFile file(EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/expected.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::mt19937 random(42);
    int written = 0;
    for (const QByteArray& row : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(row).object();
        if (o.isEmpty() || !o.value(QStringLiteral("language")).toString().startsWith(QLatin1String("en"))
            || EvalPages::isHeldApart(o.value(QStringLiteral("host")).toString())
            || inFold(o.value(QStringLiteral("host")).toString()))
            continue;
        Expected e;
        e.title = o.value(QStringLiteral("title")).toString();
        e.description = o.value(QStringLiteral("description")).toString();
        e.yields = o.value(QStringLiteral("yields")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("ingredients")).toArray())
            e.ingredients << v.toString();
        for (const QJsonValue& v : o.value(QStringLiteral("instructions_list")).toArray())
            e.steps << v.toString();
        if (e.title.isEmpty() || e.ingredients.isEmpty() || e.steps.isEmpty())
            continue;
        const Written w = writtenOut(e, random);
        std::vector<QStringList> lineNames;
        Sequence s;
        s.lines = LineFeatures::linesOf(w.text, LineLabeller::lexiconOf(engine), &lineNames);
        s.gold = labelsOfWritten(w, s.lines);
        if (s.gold.empty())
            continue;
        s.source = QStringLiteral("written");
        s.site = o.value(QStringLiteral("host")).toString();
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            for (std::size_t k = 0; k < s.lines[i].features.size(); ++k)
                names.emplace(s.lines[i].features[k], lineNames[i][int(k)]);
        }
        out.push_back(std::move(s));
        ++written;
    }
    std::fprintf(stderr, "%d recipes written out plainly\n", written);
}

// The examples the names are learned from. A text's lines are labelled by labels learned without
// its site, as the program labels a page it never saw: labels learned from a page know its title
// by heart, and a scorer learned over them would lean on that certainty, which no other page gives
// it. The sites learned from fall in kTitleFolds parts, each labelled by the labels of the others;
// the texts held apart by the labels of all of them.
std::vector<TitleTraining::Example> titleExamplesOf(std::vector<Sequence>& sequences,
    const LineLabeller::Model& model, unsigned order, std::unordered_map<quint64, QString>& names)
{
    constexpr int kTitleFolds = 4;
    const auto partOf = [](const Sequence& s) {
        return int(
            uchar(QCryptographicHash::hash(s.site.toUtf8(), QCryptographicHash::Md5).at(1)) % kTitleFolds);
    };
    const auto textsOf = [&](const std::function<bool(const Sequence&)>& wanted) {
        std::vector<TitleTraining::Text> texts;
        for (const Sequence& s : sequences) {
            if (!s.title.isEmpty() && !s.text.isEmpty() && wanted(s))
                texts.push_back({ &s.text, &s.lines, s.title, s.heldApart,
                    s.source.endsWith(QLatin1String("(another selection)")) });
        }
        return texts;
    };
    std::vector<TitleTraining::Example> titles
        = TitleTraining::examplesOf(model, textsOf([](const Sequence& s) { return s.heldApart; }), names);
    for (int part = 0; part < kTitleFolds; ++part) {
        const auto inPart = [&](const Sequence& s) { return !s.heldApart && partOf(s) == part; };
        Perceptron others;
        others.learn(sequences, order, inPart);
        std::vector<TitleTraining::Example> more
            = TitleTraining::examplesOf(others.averaged(), textsOf(inPart), names);
        titles.insert(
            titles.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return titles;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString output = arguments.size() > 1 && !arguments.at(1).startsWith(u'-')
        ? arguments.at(1)
        : QStringLiteral(KITCHORA_SOURCE_DIR "/resources/line-labels.txt");
    useFirstRunDefaults();
    FirstRunLibrary library;
    if (!library.setUp(QStringLiteral("Training.recipedb"))) {
        std::fprintf(stderr, "no store\n");
        return 1;
    }
    const qsizetype foldAt = arguments.indexOf(QStringLiteral("--fold"));
    if (foldAt >= 0 && foldAt + 1 < arguments.size())
        foldHeldApart = arguments.at(foldAt + 1).toInt();
    const ParsingEngine& engine = ParsingEngine::defaultParsingEngine();
    std::vector<Sequence> sequences;
    std::unordered_map<quint64, QString> names;
    addPageSequences(sequences, engine, names);
    if (sequences.empty()) {
        std::fprintf(stderr, "no labelled pages under %s\n", qPrintable(EvalData::folder()));
        return 1;
    }
    addWrittenSequences(sequences, engine, names);
    dropRareFeatures(sequences);

    Perceptron perceptron;
    // --order N learns the pages in another order than the shipped weights' (7): the labels of
    // the pages held apart move with it by a few pages in a hundred, which is what a change must
    // be weighed against.
    const qsizetype orderAt = arguments.indexOf(QStringLiteral("--order"));
    const unsigned order
        = orderAt >= 0 && orderAt + 1 < arguments.size() ? arguments.at(orderAt + 1).toUInt() : 7u;
    // --labels FILE keeps the line labels of FILE and learns the names only.
    const qsizetype labelsAt = arguments.indexOf(QStringLiteral("--labels"));
    LineLabeller::Model model;
    if (labelsAt >= 0 && labelsAt + 1 < arguments.size()) {
        QFile kept(arguments.at(labelsAt + 1));
        std::optional<LineLabeller::Model> read;
        if (kept.open(QIODevice::ReadOnly))
            read = LineLabeller::readModel(kept.readAll());
        if (!read) {
            std::fprintf(stderr, "cannot read the labels of %s\n", qPrintable(arguments.at(labelsAt + 1)));
            return 1;
        }
        model = std::move(*read);
    } else {
        perceptron.learn(sequences, order);
        model = perceptron.averaged();
    }
    const std::vector<TitleTraining::Example> titles = titleExamplesOf(sequences, model, order, names);
    model.titleWeights = TitleTraining::learn(titles, kEpochs);
    // --dump FIXTURE prints that page's lines with their labels, as learned (gold) and as guessed.
    const qsizetype dump = arguments.indexOf(QStringLiteral("--dump"));
    for (const Sequence& s : sequences) {
        if (dump < 0 || dump + 1 >= arguments.size() || !s.source.contains(arguments.at(dump + 1)))
            continue;
        const std::vector<Label> guess = LineLabeller::decode(model, s.lines);
        for (std::size_t i = 0; i < s.lines.size(); ++i)
            std::printf("%-18s %-18s %s\n", LineLabeller::nameOfLabel(s.gold[i]),
                guess[i] == s.gold[i] ? "" : LineLabeller::nameOfLabel(guess[i]),
                qPrintable(s.text.mid(s.lines[i].range.location, s.lines[i].range.length).left(100)));
        std::printf("----\n");
    }
    printAccuracy(model, sequences, false, "pages learned from");
    printAccuracy(model, sequences, true, "pages held apart");
    TitleTraining::print(model.titleWeights, titles);

    QFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    out.write(LineLabeller::writeModel(model, names));
    std::printf("%zu features written to %s\n", model.weights.size(), qPrintable(output));
    return 0;
}
