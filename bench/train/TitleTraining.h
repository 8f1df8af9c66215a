#pragma once

#include "LineFeatures.h"
#include "LineLabeller.h"
#include "TitleChooser.h"

#include <QString>
#include <unordered_map>
#include <vector>

// Learns which line of a text names its recipe (TitleChooser's weights), from texts whose
// recipe's name is known, under the line labels just learned.
namespace TitleTraining
{

struct Text {
    const QString* text;
    const std::vector<LineFeatures::Line>* lines;
    QString title;
    bool heldApart = false;
    bool another = false; // one of the selections made up beyond the page's own
};

// A text's candidates for its name, and which of them name it.
struct Example {
    std::vector<TitleChooser::Candidate> candidates;
    std::vector<bool> right;
    int heuristic = -1; // the candidate the labels' own rules take, for comparison
    bool heldApart = false;
    bool another = false;
    bool solvable = false; // a candidate names it
};

// `names` gains the names of the candidates' features.
std::vector<Example> examplesOf(const LineLabeller::Model& model, const std::vector<Text>& texts,
    std::unordered_map<quint64, QString>& names);
// Texts held apart are never learned from.
LineLabeller::TitleWeights learn(const std::vector<Example>& examples, int epochs);
// How often the weights and the rules name the texts right, learned from and held apart.
void print(const LineLabeller::TitleWeights& weights, const std::vector<Example>& examples);

} // namespace TitleTraining
