/*
 * Lays out a top area at a stored height and a bottom area filling the rest, separated by a gap of
 * kDividerThickness. m_topHeight is the only state: setTopHeight stores it and lays out at once,
 * setPosition first runs it through the delegate's limits and snapping, and a resize lays out
 * again at the same top height.
 */
#include "SearchSplitView.h"

#include <algorithm>
#include <cmath>

SearchSplitView::SearchSplitView(QWidget* top, QWidget* bottom, QWidget* parent)
    : QWidget(parent)
    , m_top(top)
    , m_bottom(bottom)
{
    // Reparenting puts both areas into this widget's coordinates, and because setParent hides a
    // widget, both are shown again.
    m_top->setParent(this);
    m_bottom->setParent(this);
    m_top->show();
    m_bottom->show();
}

void SearchSplitView::setTopHeight(double height)
{
    // Negative heights become 0; no upper limit is applied here.
    m_topHeight = std::max(0.0, height);
    adjustSubviews();
}

double SearchSplitView::maximumTopHeight() const
{
    const double whole = height();
    // With no maximum from the delegate, the view's whole height is the limit.
    return m_delegate.constrainMaxCoordinate ? m_delegate.constrainMaxCoordinate(whole) : whole;
}

void SearchSplitView::setPosition(double position)
{
    double p = position;
    // The minimum is applied before the maximum, so the maximum wins when they conflict: a minimum
    // of 40 and a maximum of 30 give 30. Snapping comes last and may move past either.
    if (m_delegate.constrainMinCoordinate)
        p = std::max(p, m_delegate.constrainMinCoordinate());
    p = std::min(p, maximumTopHeight());
    if (m_delegate.constrainSplitPosition)
        p = m_delegate.constrainSplitPosition(p);
    setTopHeight(p);
}

void SearchSplitView::adjustSubviews()
{
    // The area above keeps its height and takes the width; the results area takes the rest.
    const int top = int(std::ceil(m_topHeight));
    m_top->setGeometry(0, 0, width(), top);
    const int below = top + kDividerThickness;
    // The bottom area starts after the divider and shrinks to 0 rather than going negative.
    m_bottom->setGeometry(0, below, width(), std::max(0, height() - below));
    update();
}

QSize SearchSplitView::sizeHint() const
{
    const QSize below = m_bottom->sizeHint();
    return { below.width(), int(std::ceil(m_topHeight)) + kDividerThickness + below.height() };
}

QSize SearchSplitView::minimumSizeHint() const
{
    return { 0, int(std::ceil(m_topHeight)) + kDividerThickness };
}

void SearchSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    adjustSubviews();
}
