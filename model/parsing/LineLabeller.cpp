#include "LineLabeller.h"

#include "Log.h"
#include "ParsingEngine.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <limits>

namespace
{

constexpr const char* kLabelNames[LineLabeller::kLabelCount] = { "title", "description", "yield", "time",
    "ingredient-heading", "ingredient", "directions-heading", "step", "note", "other" };

std::optional<LineLabeller::Scores> scoresOf(const QList<QByteArray>& fields, qsizetype from)
{
    if (fields.size() < from + LineLabeller::kLabelCount)
        return std::nullopt;
    LineLabeller::Scores scores {};
    for (int k = 0; k < LineLabeller::kLabelCount; ++k) {
        bool ok = false;
        scores[k] = fields[from + k].toFloat(&ok);
        if (!ok)
            return std::nullopt;
    }
    return scores;
}

bool holdsAmount(QStringView line)
{
    return std::any_of(line.begin(), line.end(), [](QChar c) {
        return c.isDigit() || c.category() == QChar::Number_Other || c.category() == QChar::Number_Letter;
    });
}

// Whether every word of the line begins with a capital, but for the small words of a title
// ("Meat Sauce (Ragù)", "Cream Cheese and Chives"); false for a line without letters.
bool isTitleCased(QStringView line)
{
    static const QStringList small
        = { QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("of"), QStringLiteral("the"),
              QStringLiteral("with"), QStringLiteral("for"), QStringLiteral("a"), QStringLiteral("&") };
    bool letters = false;
    for (const QStringView word : line.split(u' ', Qt::SkipEmptyParts)) {
        const auto first = std::find_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (first == word.end())
            continue;
        letters = true;
        if (!first->isUpper() && !small.contains(word.toString()))
            return false;
    }
    return letters;
}

// The number of the "Step N" a line opens with ("Step 1: Prep your ingredients", "Step 2 Prepare
// the mix"); 0 when it opens with none.
int openingStepNumber(QStringView line)
{
    line = line.trimmed();
    if (!line.startsWith(QLatin1StringView("step"), Qt::CaseInsensitive))
        return 0;
    qsizetype at = 4;
    while (at < line.size() && line.at(at) == u' ')
        ++at;
    const qsizetype digits = at;
    while (at < line.size() && line.at(at).isDigit())
        ++at;
    constexpr qsizetype kLongestNumber = 2;
    if (at == digits || at - digits > kLongestNumber || (at < line.size() && line.at(at).isLetterOrNumber()))
        return 0;
    return line.mid(digits, at - digits).toInt();
}

// The lines that open with "Step 1", "Step 2"… in order, the longest such series of two or more;
// empty when the text numbers no steps so.
std::vector<std::size_t> numberedSteps(const QString& text, const std::vector<LineFeatures::Line>& lines)
{
    std::vector<std::size_t> best;
    std::vector<std::size_t> series;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number
            = openingStepNumber(QStringView(text).mid(lines[i].range.location, lines[i].range.length));
        if (number == 1)
            series.clear();
        if (number == 0 || number != int(series.size()) + 1)
            continue;
        series.push_back(i);
        if (series.size() > best.size())
            best = series;
    }
    return best.size() >= 2 ? best : std::vector<std::size_t> {};
}

} // namespace

LineLabeller::LineLabeller(Model model)
    : m_model(std::move(model))
    , m_flat(m_model.weights)
{
}

const LineLabeller& LineLabeller::defaultLabeller()
{
    static const LineLabeller labeller = [] {
        QFile file(QStringLiteral(":/line-labels.txt"));
        QString error = QStringLiteral("cannot be opened");
        std::optional<Model> model;
        if (file.open(QIODevice::ReadOnly))
            model = readModel(file.readAll(), &error);
        if (!model) {
            Log::logf(QStringLiteral("LineLabeller: the line labels' weights %1"), error);
            return LineLabeller(Model {});
        }
        return LineLabeller(std::move(*model));
    }();
    return labeller;
}

const char* LineLabeller::nameOfLabel(Label label)
{
    return kLabelNames[int(label)];
}

std::optional<LineLabeller::Label> LineLabeller::labelNamed(QStringView name)
{
    for (int k = 0; k < kLabelCount; ++k) {
        if (name == QLatin1StringView(kLabelNames[k]))
            return Label(k);
    }
    return std::nullopt;
}

// One record a line: "s" and the start weights, "t FROM" and the weights of the labels after
// FROM, "f HASH" and a feature's weights, its name after them, "n HASH" and a feature's weight
// for the recipe's name; "#" begins a comment.
std::optional<LineLabeller::Model> LineLabeller::readModel(const QByteArray& data, QString* error)
{
    Model model;
    int number = 0;
    for (const QByteArray& raw : data.split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        std::optional<Scores> scores;
        if (fields[0] == "s") {
            scores = scoresOf(fields, 1);
            if (scores)
                model.start = *scores;
        } else if (fields[0] == "t" && fields.size() > 1) {
            const std::optional<Label> from = labelNamed(QString::fromLatin1(fields[1]));
            scores = from ? scoresOf(fields, 2) : std::nullopt;
            if (scores)
                model.transitions[int(*from)] = *scores;
        } else if (fields[0] == "n" && fields.size() > 2) {
            bool ok = false;
            bool weighed = false;
            const quint64 hash = fields[1].toULongLong(&ok, 16);
            const float weight = fields[2].toFloat(&weighed);
            if (ok && weighed) {
                model.titleWeights.emplace(hash, weight);
                scores = Scores {};
            }
        } else if (fields[0] == "f" && fields.size() > 1) {
            bool ok = false;
            const quint64 hash = fields[1].toULongLong(&ok, 16);
            scores = ok ? scoresOf(fields, 2) : std::nullopt;
            if (scores)
                model.weights.emplace(hash, *scores);
        }
        if (!scores) {
            if (error)
                *error = QStringLiteral("line %1 is not a weight record").arg(number);
            return std::nullopt;
        }
    }
    if (model.weights.empty()) {
        if (error)
            *error = QStringLiteral("hold no feature");
        return std::nullopt;
    }
    return model;
}

QByteArray LineLabeller::writeModel(const Model& model, const std::unordered_map<quint64, QString>& names)
{
    const auto scores = [](const Scores& s) {
        QByteArray out;
        for (const float w : s)
            out += ' ' + QByteArray::number(w, 'g', 5);
        return out;
    };
    QByteArray out = "# Line label weights, written by scripts/train-line-labels. Labels:";
    for (const char* name : kLabelNames)
        out += ' ' + QByteArray(name);
    out += "\ns" + scores(model.start) + '\n';
    for (int k = 0; k < kLabelCount; ++k)
        out += "t " + QByteArray(kLabelNames[k]) + scores(model.transitions[k]) + '\n';
    // Sorted by name, so that a new training's file differs from the last only where it learned.
    std::vector<std::pair<QString, quint64>> sorted;
    for (const auto& [hash, weights] : model.weights) {
        const auto named = names.find(hash);
        sorted.emplace_back(named == names.end() ? QString() : named->second, hash);
    }
    std::sort(sorted.begin(), sorted.end());
    const auto comment = [](const QString& name) {
        return name.isEmpty() ? QByteArray() : " # " + name.toUtf8().replace('\n', ' ');
    };
    for (const auto& [name, hash] : sorted)
        out += "f " + QByteArray::number(hash, 16) + scores(model.weights.at(hash)) + comment(name) + '\n';
    sorted.clear();
    for (const auto& [hash, weight] : model.titleWeights) {
        const auto named = names.find(hash);
        sorted.emplace_back(named == names.end() ? QString() : named->second, hash);
    }
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [name, hash] : sorted) {
        out += "n " + QByteArray::number(hash, 16) + ' '
            + QByteArray::number(model.titleWeights.at(hash), 'g', 5) + comment(name) + '\n';
    }
    return out;
}

LineLabeller::FlatWeights::FlatWeights(const std::unordered_map<quint64, Scores>& weights)
{
    // Open addressing at most half full: a feature is found in a probe or two.
    std::size_t capacity = 16;
    while (capacity < 2 * weights.size())
        capacity *= 2;
    m_mask = capacity - 1;
    m_keys.assign(capacity, 0);
    m_scores.assign(capacity, Scores {});
    for (const auto& [key, scores] : weights) {
        if (key == 0)
            continue; // the empty slot's mark; no name hashes to it in practice
        std::size_t slot = std::size_t(key) & m_mask;
        while (m_keys[slot] != 0)
            slot = (slot + 1) & m_mask;
        m_keys[slot] = key;
        m_scores[slot] = scores;
    }
}

const LineLabeller::Scores* LineLabeller::FlatWeights::find(quint64 key) const
{
    for (std::size_t slot = std::size_t(key) & m_mask;; slot = (slot + 1) & m_mask) {
        if (m_keys[slot] == key)
            return &m_scores[slot];
        if (m_keys[slot] == 0)
            return nullptr;
    }
}

LineLabeller::Scores LineLabeller::FlatWeights::emission(const LineFeatures::Line& line) const
{
    Scores scores {};
    for (const quint64 feature : line.features) {
        if (const Scores* found = feature == 0 ? nullptr : find(feature)) {
            for (int k = 0; k < kLabelCount; ++k)
                scores[k] += (*found)[k];
        }
    }
    return scores;
}

std::vector<LineLabeller::LabelledLine> LineLabeller::labelsOfLines(
    const QString& text, const ParsingEngine& engine) const
{
    return labelsOfLines(text, LineFeatures::linesOf(text, lexiconOf(engine)));
}

std::vector<LineLabeller::LabelledLine> LineLabeller::labelsOfLines(
    const QString& text, std::vector<LineFeatures::Line> lines) const
{
    std::vector<Scores> emissions;
    emissions.reserve(lines.size());
    for (const LineFeatures::Line& line : lines)
        emissions.push_back(m_flat.emission(line));
    std::vector<Label> labels = viterbi(m_model, emissions);
    settleLabels(text, lines, labels);
    std::vector<LabelledLine> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Scores& scores = emissions[i];
        float other = -std::numeric_limits<float>::infinity();
        for (int k = 0; k < kLabelCount; ++k) {
            if (k != int(Label::Title))
                other = std::max(other, scores[k]);
        }
        out.push_back({ lines[i].range, labels[i], scores[int(Label::Title)] - other, lines[i].kind,
            lines[i].wrapsName, lines[i].chrome, std::move(lines[i].features) });
    }
    return out;
}

void LineLabeller::settleLabels(
    const QString& text, const std::vector<LineFeatures::Line>& lines, std::vector<Label>& labels)
{
    const std::size_t n = lines.size();
    const auto isIngredient = [&](std::size_t i) { return i < n && labels[i] == Label::Ingredient; };
    for (std::size_t i = 0; i < n; ++i) {
        if (lines[i].chrome)
            labels[i] = Label::Other;
        else if (lines[i].shop)
            labels[i] = Label::IngredientHeading;
    }
    // A group heading by its shape ("For the topping") between two ingredients heads a group.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (lines[i].kind == LineKinds::Kind::GroupHeading && isIngredient(i - 1) && isIngredient(i + 1))
            labels[i] = Label::IngredientHeading;
    }
    // A card heads its groups with the group's name in capitals, alone above the group's first
    // amount ("Butter Block", "Graham Cracker Crust"), while its items are written as a cook
    // writes them ("227g unsalted butter, cold"): that line heads a group, unless it follows an
    // ingredient without an amount, as "Salt" / "Pepper" do, or names the amount under it
    // ("Pine Nuts" / "20 g" / "Yeast Flakes" / "6 g"). One word alone ("Water", "Glaze") may be
    // either: it stays.
    const auto lineAt = [&](std::size_t i) {
        return QStringView(text).mid(lines[i].range.location, lines[i].range.length).trimmed();
    };
    constexpr qsizetype kHeadingWords = 4;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Between two groups, the labels may take it for a step.
        const bool between = i > 0 && isIngredient(i - 1)
            && (labels[i] == Label::Step || labels[i] == Label::Other
                || labels[i] == Label::DirectionsHeading);
        if ((!isIngredient(i) && !between) || !isIngredient(i + 1)
            || lines[i].kind == LineKinds::Kind::Amount)
            continue;
        const QStringView line = lineAt(i);
        const QStringView next = lineAt(i + 1);
        const bool afterItem = !between && i > 0 && isIngredient(i - 1) && !holdsAmount(lineAt(i - 1));
        // A list that sets each name above its amount, name after name.
        const auto bareName = [&](std::size_t k) {
            return isIngredient(k) && !holdsAmount(lineAt(k)) && isTitleCased(lineAt(k));
        };
        const bool namesAboveAmounts = (i + 2 < n && bareName(i + 2)) || (i >= 2 && bareName(i - 2));
        const qsizetype words = line.split(u' ', Qt::SkipEmptyParts).size();
        if (!holdsAmount(line) && !line.contains(u',') && words >= 2 && words <= kHeadingWords
            && isTitleCased(line) && holdsAmount(next) && !isTitleCased(next)
            && !ParsingEngine::isAmountOnlyLine(next) && !afterItem && !namesAboveAmounts)
            labels[i] = Label::IngredientHeading;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const LineKinds::Kind kind = lines[i].kind;
        if ((kind != LineKinds::Kind::Amount && kind != LineKinds::Kind::Ingredient) || lines[i].shop)
            continue;
        const LineFeatures::Line& name = lines[i + 1];
        const bool nameShaped
            = (name.kind == LineKinds::Kind::Short || name.kind == LineKinds::Kind::Ingredient) && !name.shop
            && !name.chrome && name.range.length <= 60;
        // Among ingredients: this line, its name or the lines around them are labelled so.
        const bool amongIngredients
            = isIngredient(i) || isIngredient(i + 1) || (i > 0 && isIngredient(i - 1)) || isIngredient(i + 2);
        if (!nameShaped || !amongIngredients
            || !ParsingEngine::isAmountOnlyLine(
                QStringView(text).mid(lines[i].range.location, lines[i].range.length))
            || ParsingEngine::isAmountOnlyLine(QStringView(text).mid(name.range.location, name.range.length)))
            continue;
        labels[i] = Label::Ingredient;
        labels[i + 1] = Label::Ingredient;
        ++i;
    }
    settleBetweenIngredients(text, lines, labels);
    settleNumberedSteps(text, lines, labels);
}

void LineLabeller::settleNumberedSteps(
    const QString& text, const std::vector<LineFeatures::Line>& lines, std::vector<Label>& labels)
{
    // Steps numbered "Step 1", "Step 2"… in order, each with its title and its sentences under it,
    // are the method, whatever the labels made of them: the numbered lines and the sentences
    // between them are steps, and under the last as many sentences as stand under any other.
    // Ingredients, headings and short lines among them (a photo's credit) keep their labels.
    const std::vector<std::size_t> numbered = numberedSteps(text, lines);
    if (numbered.empty())
        return;
    std::size_t longest = 1;
    for (std::size_t k = 1; k < numbered.size(); ++k)
        longest = std::max(longest, numbered[k] - numbered[k - 1] - 1);
    const std::size_t end = std::min(lines.size(), numbered.back() + 1 + longest);
    // Where the labels found a method elsewhere, the numbers may be a story's ("Step 1: buy a
    // good pot") above a card's own steps: that method stays the labels'.
    std::size_t elsewhere = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        elsewhere += (i < numbered.front() || i >= end) && labels[i] == Label::Step ? 1 : 0;
    if (elsewhere >= 2)
        return;
    const auto sentence = [&](std::size_t i) {
        return lines[i].kind == LineKinds::Kind::Step || lines[i].kind == LineKinds::Kind::Prose;
    };
    const auto free = [&](std::size_t i) {
        return labels[i] == Label::Other || labels[i] == Label::Note || labels[i] == Label::Description
            || labels[i] == Label::Title;
    };
    // Under the last, sentences only, up to the first line of another kind.
    bool under = true;
    for (std::size_t i = numbered.front(); i < end; ++i) {
        const bool last = i > numbered.back();
        under = under && (!last || sentence(i));
        if (sentence(i) && free(i) && under)
            labels[i] = Label::Step;
    }
}

void LineLabeller::settleBetweenIngredients(
    const QString& text, const std::vector<LineFeatures::Line>& lines, std::vector<Label>& labels)
{
    // A few words the labels took for no ingredient, or for a step, between two ingredients head
    // a group ("Parmesan cream sauce"), unless a comma makes them an item without an amount
    // ("Canola oil, for frying"): either way the list stays one. Words that open another part
    // ("Equipment needed", "Notes for the sauce") end it.
    const auto isIngredient = [&](std::size_t i) { return labels[i] == Label::Ingredient; };
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const bool missed = labels[i] == Label::Other || labels[i] == Label::Step
            || labels[i] == Label::DirectionsHeading || labels[i] == Label::Note;
        if (!missed || lines[i].kind != LineKinds::Kind::Short || lines[i].chrome || !isIngredient(i - 1)
            || !isIngredient(i + 1))
            continue;
        const QStringView line = QStringView(text).mid(lines[i].range.location, lines[i].range.length);
        const QString words = LineKinds::plainWords(line);
        const LineKinds::Kind opening = LineKinds::headingKind(words.section(u' ', 0, 0));
        if (opening == LineKinds::Kind::OtherHeading || opening == LineKinds::Kind::DirectionsHeading)
            continue;
        labels[i] = line.contains(u',') ? Label::Ingredient : Label::IngredientHeading;
    }
}

LineFeatures::Lexicon LineLabeller::lexiconOf(const ParsingEngine& engine)
{
    return { [&engine](QStringView line, int longest) { return engine.lineContainsMeasure(line, longest); },
        [&engine](QStringView line, int longest) { return engine.lineIngredientCount(line, longest); } };
}

LineLabeller::Scores LineLabeller::emission(const Model& model, const LineFeatures::Line& line)
{
    Scores scores {};
    for (const quint64 feature : line.features) {
        const auto found = model.weights.find(feature);
        if (found == model.weights.end())
            continue;
        for (int k = 0; k < kLabelCount; ++k)
            scores[k] += found->second[k];
    }
    return scores;
}

std::vector<LineLabeller::Label> LineLabeller::decode(const std::vector<LineFeatures::Line>& lines) const
{
    std::vector<Scores> emissions;
    emissions.reserve(lines.size());
    for (const LineFeatures::Line& line : lines)
        emissions.push_back(m_flat.emission(line));
    return viterbi(m_model, emissions);
}

std::vector<LineLabeller::Label> LineLabeller::decode(
    const Model& model, const std::vector<LineFeatures::Line>& lines)
{
    std::vector<Scores> emissions;
    emissions.reserve(lines.size());
    for (const LineFeatures::Line& line : lines)
        emissions.push_back(emission(model, line));
    return viterbi(model, emissions);
}

std::vector<LineLabeller::Label> LineLabeller::viterbi(
    const Model& model, const std::vector<Scores>& emissions)
{
    const std::size_t n = emissions.size();
    std::vector<Label> labels(n, Label::Other);
    if (n == 0)
        return labels;
    // best[i][k]: the best score of labels 0..i with line i labelled k; from[i][k] its label i-1.
    std::vector<Scores> best(n);
    std::vector<std::array<quint8, kLabelCount>> from(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Scores& emission = emissions[i];
        for (int k = 0; k < kLabelCount; ++k) {
            if (i == 0) {
                best[i][k] = model.start[k] + emission[k];
                continue;
            }
            float top = -std::numeric_limits<float>::infinity();
            int argTop = 0;
            for (int j = 0; j < kLabelCount; ++j) {
                const float score = best[i - 1][j] + model.transitions[j][k];
                if (score > top) {
                    top = score;
                    argTop = j;
                }
            }
            best[i][k] = top + emission[k];
            from[i][k] = quint8(argTop);
        }
    }
    int k = int(std::max_element(best[n - 1].begin(), best[n - 1].end()) - best[n - 1].begin());
    for (std::size_t i = n; i-- > 0;) {
        labels[i] = Label(k);
        k = from[i][k];
    }
    return labels;
}
