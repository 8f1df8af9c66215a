#pragma once

#include "LineKinds.h"
#include "LineLabeller.h"

#include <QString>
#include <QStringList>
#include <vector>

// The non-empty lines of `text`, one label each, in order.
inline std::vector<LineLabeller::LabelledLine> linesOfText(
    const QString& text, const std::vector<LineLabeller::Label>& labels)
{
    const QStringList rows = text.split(u'\n', Qt::SkipEmptyParts);
    std::vector<LineLabeller::LabelledLine> lines;
    qsizetype at = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        lines.push_back({ { at, rows[qsizetype(i)].size() }, labels[i], 0, LineKinds::Kind::Short });
        at += rows[qsizetype(i)].size() + 1;
    }
    return lines;
}

// The same, each line of the kind its own text reads as.
inline std::vector<LineLabeller::LabelledLine> linesOfTextWithKinds(
    const QString& text, const std::vector<LineLabeller::Label>& labels)
{
    std::vector<LineLabeller::LabelledLine> lines = linesOfText(text, labels);
    for (LineLabeller::LabelledLine& line : lines)
        line.kind = LineKinds::kindOfLine(QStringView(text).mid(line.range.location, line.range.length));
    return lines;
}
