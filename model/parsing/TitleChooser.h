#pragma once

#include "LineLabeller.h"

#include <QString>
#include <QStringList>
#include <vector>

// Which line of a pasted text names its recipe. A whole page holds many lines that read like a
// title (an author's name, "How to Store Sourdough Croissants", "Submit a Tip"); of the lines in
// the recipe's head, the 40 above its ingredients, the one a learned linear scorer ranks first
// wins. A candidate's features are the line's own, as the labeller sees them, and what it shows
// among the lines around it: its label and how sure the labeller is of a title there, how far
// above the ingredients it stands, how many lines near it repeat or hold its words (a page
// repeats its recipe's name in "Why You'll Love X"), whether it holds another candidate's words,
// how much of it the recipe's ingredients and steps speak of, and the labels of the lines right
// above and below it.
// The weights are learned by scripts/train-line-labels with the labels' and shipped beside them.
class TitleChooser
{
public:
    static constexpr int kHeadLines = 40;

    struct Candidate {
        int line = -1;
        std::vector<quint64> features;
    };

    // The lines that may name the recipe whose ingredients (or, without them, steps) begin at
    // line `anchor`: those of the head above it that are no part of the lists, nearest first.
    // With `names`, the names of the features each candidate adds to the line's own, in the
    // order of their hashes (the line's own follow them).
    static std::vector<Candidate> candidatesOf(const std::vector<LineLabeller::LabelledLine>& lines,
        const QString& text, int anchor, std::vector<QStringList>* names = nullptr);

    static float scoreOf(const LineLabeller::TitleWeights& weights, const Candidate& candidate);
    // The line of the best candidate (the nearest to the anchor of equals); -1 when none.
    static int choose(const LineLabeller::TitleWeights& weights, const std::vector<Candidate>& candidates);
};
