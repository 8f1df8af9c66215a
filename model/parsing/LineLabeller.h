#pragma once

#include "LineFeatures.h"
#include "Range.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

class ParsingEngine;

// Labels every line of a pasted text with what it is in a recipe, decided over the whole text:
// a linear-chain model scores each label from the line's features and each pair of labels in a
// row, and the best sequence of labels wins (Viterbi). The weights are learned from labelled
// pages by scripts/train-line-labels and shipped as the resource ":/line-labels.txt".
class LineLabeller
{
public:
    enum class Label {
        Title,
        Description,
        Yield,
        Time,
        // "Ingredients", "For the sauce:"; and a shop's lines among the ingredients ("Add to
        // cart", "1 tbsp needed"), which stay in the list's area and out of its lines
        IngredientHeading,
        Ingredient,
        DirectionsHeading, // "Instructions", a heading among the steps
        Step,
        Note,
        Other, // navigation, ads, nutrition, comments
    };
    static constexpr int kLabelCount = int(Label::Other) + 1;
    using Scores = std::array<float, kLabelCount>;

    // What each feature of a candidate line adds to its score as the recipe's name (TitleChooser).
    using TitleWeights = std::unordered_map<quint64, float>;

    struct Model {
        std::unordered_map<quint64, Scores> weights;
        Scores start {};
        std::array<Scores, kLabelCount> transitions {}; // [from][to]
        TitleWeights titleWeights;
    };

    struct LabelledLine {
        Range range; // without the line's break
        Label label;
        // How much more the line's own features say Title than anything else; what names a
        // text whose best labels hold no title.
        float titleMargin = 0;
        LineKinds::Kind kind = LineKinds::Kind::Short; // by its shape alone
        // Reads like a title and is none ("Recipe: …", "Let's Make …", a tip).
        bool wrapsName = false;
        bool chrome = false; // the site around the recipe
        std::vector<quint64> features {}; // the line's own, as the labels saw them
        // Of a line labelled Other, whether it names an ingredient the program knows (set by
        // ParsingEngine, which knows them): an item the labels may have left out of its list.
        bool namesIngredient = false;
    };

    explicit LineLabeller(Model model);

    // The labeller of the shipped weights; one without weights (every line Other) when the
    // resource cannot be read, which is logged.
    static const LineLabeller& defaultLabeller();

    static const char* nameOfLabel(Label label);
    static std::optional<Label> labelNamed(QStringView name);

    // The model as the resource holds it; nullopt with the reason for a text that is not one.
    static std::optional<Model> readModel(const QByteArray& data, QString* error = nullptr);
    // `names` gives a feature's name by its hash, written beside it for a reader.
    static QByteArray writeModel(const Model& model, const std::unordered_map<quint64, QString>& names);

    // The non-blank lines of the text, labelled.
    std::vector<LabelledLine> labelsOfLines(const QString& text, const ParsingEngine& engine) const;
    // The same for the text's lines already described.
    std::vector<LabelledLine> labelsOfLines(const QString& text, std::vector<LineFeatures::Line> lines) const;
    // What the line features ask of the engine's words.
    static LineFeatures::Lexicon lexiconOf(const ParsingEngine& engine);
    // The best labels for lines already described.
    std::vector<Label> decode(const std::vector<LineFeatures::Line>& lines) const;
    static std::vector<Label> decode(const Model& model, const std::vector<LineFeatures::Line>& lines);
    // What the line's features alone say of each label: the trainer's reckoning, from the model.
    static Scores emission(const Model& model, const LineFeatures::Line& line);
    // The same, as labelling reckons it from its table of weights.
    Scores emission(const LineFeatures::Line& line) const { return m_flat.emission(line); }

    const Model& model() const { return m_model; }

private:
    // The weights in one table of open addressing, for labelling at the speed of typing.
    class FlatWeights
    {
    public:
        explicit FlatWeights(const std::unordered_map<quint64, Scores>& weights);
        const Scores* find(quint64 key) const;
        Scores emission(const LineFeatures::Line& line) const;

    private:
        std::vector<quint64> m_keys; // 0: an empty slot
        std::vector<Scores> m_scores;
        std::size_t m_mask = 0;
    };

    static std::vector<Label> viterbi(const Model& model, const std::vector<Scores>& emissions);
    // What a line is whatever the weights say: the site's chrome is no part of the recipe, a
    // shop's line in a list names no ingredient, a group heading between ingredients heads a
    // group, an amount alone on a line with the name on the next is one ingredient, and steps
    // numbered "Step 1", "Step 2"… are steps with the sentences under them.
    static void settleLabels(
        const QString& text, const std::vector<LineFeatures::Line>& lines, std::vector<Label>& labels);
    static void settleBetweenIngredients(
        const QString& text, const std::vector<LineFeatures::Line>& lines, std::vector<Label>& labels);
    static void settleNumberedSteps(
        const QString& text, const std::vector<LineFeatures::Line>& lines, std::vector<Label>& labels);

    Model m_model;
    FlatWeights m_flat;
};
