#pragma once

#include "LineKinds.h"
#include "Range.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

class ParsingEngine;

// What the line labeller sees of each line of a text: the line's shape (amounts, units, known
// ingredients, length, case, its first word) and its place among the others (the lines around it,
// the heading above it, how many amount-led lines are near). Features are named, and kept as
// 64-bit hashes of their names so that a text is described without a string per feature.
//
// Blank lines take no part: their only trace is the "blank before / after" of their neighbours.
class LineFeatures
{
public:
    struct Line {
        Range range; // without the line's break
        LineKinds::Kind kind;
        std::vector<quint64> features;
    };

    // The non-blank lines of the text with their features, the first 30,000 of a longer text. With `names`,
    // each line's feature names too, in the order of its hashes (for the trainer and for debugging).
    static std::vector<Line> linesOf(
        const QString& text, const ParsingEngine& engine, std::vector<QStringList>* names = nullptr);

    static quint64 hashOf(QStringView name);
};
