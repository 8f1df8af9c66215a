/*
 * Builds and learns the scorer that picks which line names a recipe. examplesOf labels each text's
 * lines with the given model and takes TitleChooser's candidate lines. It marks each candidate
 * right when its text is close to the known title, and notes which candidate the labels' rules
 * pick. learn trains weights on those examples, and print scores them. chosenOf is the one choice
 * rule that both share, so the printed accuracy is that of the learned weights.
 */
#include "TitleTraining.h"

#include "EvalPages.h"
#include "RecipeTextAreas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace TitleTraining
{

namespace
{

// A candidate names the text when its normalised line and the normalised title are at least this
// similar.
constexpr double kSimilar = 0.8;

} // namespace

std::vector<Example> examplesOf(const LineLabeller::Model& model, const std::vector<Text>& texts,
    std::unordered_map<quint64, QString>& names)
{
    const LineLabeller labeller(model);
    std::vector<Example> out;
    for (const Text& s : texts) {
        const std::vector<LineLabeller::LabelledLine> lines = labeller.labelsOfLines(*s.text, *s.lines);
        std::vector<QStringList> candidateNames;
        Example example;
        example.candidates
            = TitleChooser::candidatesOf(lines, *s.text, RecipeTextAreas::headAnchor(lines), &candidateNames);
        const QString title = EvalPages::normalised(s.title);
        bool any = false;
        for (std::size_t c = 0; c < example.candidates.size(); ++c) {
            const TitleChooser::Candidate& candidate = example.candidates[c];
            // emplace keeps the first name seen for a feature hash, so repeats across candidates
            // and texts change nothing.
            for (qsizetype k = 0; k < candidateNames[c].size(); ++k)
                names.emplace(candidate.features[std::size_t(k)], candidateNames[c][k]);
            const Range range = lines[std::size_t(candidate.line)].range;
            const bool right = EvalPages::similarity(
                                   EvalPages::normalised(s.text->mid(range.location, range.length)), title)
                >= kSimilar;
            example.right.push_back(right);
            any = any || right;
        }
        // The rules' name is matched to a candidate by where its line starts. The last match wins,
        // and heuristic stays -1 when no candidate starts there.
        const Range heuristic = RecipeTextAreas::fromLabelledLines(lines, *s.text).name;
        for (std::size_t c = 0; c < example.candidates.size(); ++c) {
            if (lines[std::size_t(example.candidates[c].line)].range.location == heuristic.location)
                example.heuristic = int(c);
        }
        example.heldApart = s.heldApart;
        example.another = s.another;
        // An example with no right candidate has nothing to move toward, so learn skips it.
        example.solvable = any;
        out.push_back(std::move(example));
    }
    return out;
}

namespace
{

int chosenOf(const LineLabeller::TitleWeights& weights, const Example& example)
{
    // Only a strictly higher score replaces the best, so ties keep the earlier candidate. With no
    // candidates the result is -1.
    int best = -1;
    float top = 0;
    for (std::size_t c = 0; c < example.candidates.size(); ++c) {
        const float score = TitleChooser::scoreOf(weights, example.candidates[c]);
        if (best < 0 || score > top) {
            best = int(c);
            top = score;
        }
    }
    return best;
}

} // namespace

// An averaged ranking perceptron: where the best-scored candidate is no name, the surest right
// one is moved up and it down.
LineLabeller::TitleWeights learn(const std::vector<Example>& examples, int epochs)
{
    std::vector<const Example*> order;
    for (const Example& example : examples) {
        if (!example.heldApart && example.solvable)
            order.push_back(&example);
    }
    LineLabeller::TitleWeights weights;
    std::unordered_map<quint64, double> sums;
    // time counts the examples visited, starting at 1. The fixed seed makes every run shuffle
    // alike.
    long time = 1;
    std::mt19937 random(5);
    for (int epoch = 0; epoch < epochs; ++epoch) {
        std::shuffle(order.begin(), order.end(), random);
        for (const Example* example : order) {
            ++time;
            const int guess = chosenOf(weights, *example);
            // Weights change only on a mistake, that is, when the top candidate is not a right
            // one.
            if (guess < 0 || example->right[std::size_t(guess)])
                continue;
            // The right candidate the current weights score highest. solvable guarantees one
            // exists.
            int gold = -1;
            float top = 0;
            for (std::size_t c = 0; c < example->candidates.size(); ++c) {
                const float score = TitleChooser::scoreOf(weights, example->candidates[c]);
                if (example->right[c] && (gold < 0 || score > top)) {
                    gold = int(c);
                    top = score;
                }
            }
            // A feature both candidates share gets +1 and -1, so it nets zero. sums add time times
            // each change.
            for (const quint64 f : example->candidates[std::size_t(gold)].features) {
                weights[f] += 1;
                sums[f] += double(time);
            }
            for (const quint64 f : example->candidates[std::size_t(guess)].features) {
                weights[f] -= 1;
                sums[f] -= double(time);
            }
        }
    }
    LineLabeller::TitleWeights averaged;
    for (const auto& [f, w] : weights) {
        // w - sums/time is the weight averaged over every step. For example, +1 given at time 3
        // with a final time of 11 leaves 1 - 3/11 ≈ 0.73, since it was held for 8 of 11 steps.
        const float a = float(w - sums[f] / double(time));
        // Near-zero averages are dropped, so the written table holds only features that matter.
        if (std::abs(a) > 1e-3f)
            averaged.emplace(f, a);
    }
    return averaged;
}

void print(const LineLabeller::TitleWeights& weights, const std::vector<Example>& examples)
{
    std::printf("names among the head's lines   %6s %8s %8s\n", "texts", "learned", "rules");
    for (const bool held : { false, true }) {
        for (const bool another : { false, true }) {
            int count = 0;
            int learned = 0;
            int rules = 0;
            for (const Example& example : examples) {
                if (example.heldApart != held || example.another != another)
                    continue;
                ++count;
                const int chosen = chosenOf(weights, example);
                learned += chosen >= 0 && example.right[std::size_t(chosen)] ? 1 : 0;
                rules += example.heuristic >= 0 && example.right[std::size_t(example.heuristic)] ? 1 : 0;
            }
            // Empty groups are skipped, which also avoids dividing by zero. For example, 45 right
            // of 60 prints 75.0%.
            if (count == 0)
                continue;
            std::printf("  %-28s %6d %7.1f%% %7.1f%%\n",
                held          ? "held apart"
                    : another ? "learned from, more selections"
                              : "learned from",
                count, 100.0 * learned / count, 100.0 * rules / count);
        }
    }
}

} // namespace TitleTraining
