#pragma once

#include "LineKinds.h"
#include "Range.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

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
        // What the line is whatever its label: a shop's line, the site's chrome, a line that
        // only reads like a title (LineKinds::isShopLine, isSiteChrome, wrapsName).
        bool shop = false;
        bool chrome = false;
        bool wrapsName = false;
    };

    // The two things the features ask of the words the program knows, each looking at phrases of
    // at most `longestPhrase` words: whether a line holds a unit of measure, and how many known
    // ingredients it names.
    struct Lexicon {
        std::function<bool(QStringView line, int longestPhrase)> containsMeasure;
        std::function<int(QStringView line, int longestPhrase)> ingredientCount;
    };

    // The non-blank lines of the text with their features, the first 30,000 of a longer text. With `names`,
    // each line's feature names too, in the order of its hashes (for the trainer and for debugging).
    static std::vector<Line> linesOf(
        const QString& text, const Lexicon& lexicon, std::vector<QStringList>* names = nullptr);

    static quint64 hashOf(QStringView name);
};
