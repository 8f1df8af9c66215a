#pragma once

#include <QSplitter>

// A split view whose dividers take no room and draw nothing: the panes meet edge to edge. Qt still
// gives a divider this thin a few points of grab area over the panes' edges, so it can be dragged.
class PolishedSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit PolishedSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    static constexpr int dividerThickness() { return 0; }
};
