/*
 * An item delegate that draws a numeric rating as a row of star glyphs and lets the user set it by
 * clicking or dragging in a selected, editable cell. The static starsForFrame and ratingForPoint
 * hold the geometry that painting and editing share: 11×10 boxes, 12 apart, starting 2 points in.
 * A press in editorEvent starts tracking by recording the persistent index, the cell rectangle and
 * the view's viewport, then filtering the viewport's events so later moves and the release also
 * reach track. stopTracking removes the filter and clears the index. track writes whole-star
 * ratings with setData, and only when the value changes.
 */
#include "SFHFRatingCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace
{

const QString StarGlyph = QStringLiteral("\u2605");
constexpr double StarInset = 2.0;
constexpr double StarWidth = 11.0;
constexpr double StarHeight = 10.0;
// A step of 12 leaves 1 point between stars that are 11 wide.
constexpr double StarStep = 12.0;

bool isSelected(const QStyleOptionViewItem& option)
{
    return option.state.testFlag(QStyle::State_Selected);
}

// Views hand their delegate's events an option without the selection, so the view is asked; it
// has not yet selected the row of the press it reports.
bool isSelectedBeforeTheEvent(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Without a view or a selection model, the option's own selection state is used.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (!view || !view->selectionModel())
        return isSelected(option);
    return view->selectionModel()->isSelected(index);
}

} // namespace

SFHFRatingCell::SFHFRatingCell(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_defaultStarColor(QColor::fromRgbF(0.4921875f, 0.54296875f, 0.5859375f, 1.0f))
    , m_starFont(QApplication::font())
{
    m_starFont.setPointSizeF(11.0);
}

std::vector<SFHFRatingCell::Star> SFHFRatingCell::starsForFrame(
    const QRectF& frame, double value, double maximum, bool highlighted, const QColor& starColor)
{
    std::vector<Star> stars;
    // Both numbers are truncated: a value of 3.7 fills 3 stars, and a maximum of 5.9 gives 5
    // stars. A maximum below 1 draws nothing.
    const double filled = std::trunc(value);
    const double count = std::trunc(maximum);
    for (double n = 1; n <= count; ++n) {
        const QRectF box(
            frame.x() + StarInset + (n - 1) * StarStep, frame.y() + StarInset, StarWidth, StarHeight);
        // Stars further right cannot meet the frame either, however large the maximum.
        if (box.left() >= frame.right())
            break;
        // A box that lies only above or below the frame is skipped. Boxes that overlap the frame
        // only partly are clipped below.
        if (!box.intersects(frame))
            continue;
        QColor color;
        // Unfilled stars appear, faint, only on a highlighted row; otherwise they are left out
        // entirely.
        if (n <= filled)
            color = highlighted ? QColor(Qt::white) : starColor;
        else if (highlighted)
            color = QColor::fromRgbF(1, 1, 1, 0.2f);
        else
            continue;
        // The box is clipped to the frame, then moved down one point.
        stars.push_back({ box.intersected(frame).translated(0, 1.0), color });
    }
    return stars;
}

double SFHFRatingCell::ratingForPoint(double x, double left, std::optional<double> maximum)
{
    // Left of the first star is no stars at all, never a negative rating.
    double rating = std::max(0.0, std::ceil((x - (left + StarInset)) / StarStep));
    // Without a maximum there is no upper clamp. A negative maximum clamps to 0.
    if (maximum && rating > *maximum)
        rating = std::max(0.0, *maximum);
    return rating;
}

void SFHFRatingCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view draws the selection; the cell only its stars.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // With the text cleared, the style draws only the panel (background and selection), never the
    // number itself.
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    const QVariant value = index.data(Qt::DisplayRole);
    bool isNumber = false;
    const double rating = value.toDouble(&isNumber);
    // Without a maximum no stars are drawn, even for a valid rating.
    if (!value.isValid() || !isNumber || !m_maximumRating)
        return;

    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setFont(m_starFont);
    const QFontMetricsF metrics(m_starFont);
    for (const Star& star :
        starsForFrame(option.rect, rating, *m_maximumRating, isSelected(option), m_defaultStarColor)) {
        painter->setPen(star.color);
        // drawText takes a baseline, so the ascent is added to the box's top.
        painter->drawText(QPointF(star.rect.x(), star.rect.y() + metrics.ascent()), StarGlyph);
    }
    painter->restore();
}

QSize SFHFRatingCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int stars = m_maximumRating ? int(std::max(0.0, *m_maximumRating)) : 0;
    const QSize text = QStyledItemDelegate::sizeHint(option, index);
    // Five stars give a width of 2·2 + 5·12 = 64; the height comes from the base delegate's text
    // size.
    return QSize(int(std::ceil(StarInset * 2 + stars * StarStep)), text.height());
}

bool SFHFRatingCell::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse || !model || !index.isValid())
        return false;
    // Moves and releases count only for the index a press started tracking.
    const bool tracking = m_trackedIndex.isValid() && m_trackedIndex == index;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const Qt::ItemFlags flags = index.flags();
        if (!flags.testFlag(Qt::ItemIsEnabled) || !flags.testFlag(Qt::ItemIsEditable))
            return false;
        // The click that selects the row goes to the view.
        if (!isSelectedBeforeTheEvent(option, index))
            return false;
        // Any unfinished earlier drag is ended first, so the filter is installed only once and on
        // only one viewport.
        stopTracking();
        m_trackedIndex = index;
        m_currentFrameInControlView = option.rect;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            m_trackedViewport = view->viewport();
            // The view passes its delegate the press but not the drag that follows; the filter
            // catches that drag.
            m_trackedViewport->installEventFilter(this);
        }
        track(mouse->position().x());
        return true;
    }
    case QEvent::MouseMove:
        if (!tracking)
            return false;
        track(mouse->position().x());
        return true;
    case QEvent::MouseButtonRelease:
        if (!tracking)
            return false;
        track(mouse->position().x());
        stopTracking();
        return true;
    default:
        return false;
    }
}

bool SFHFRatingCell::eventFilter(QObject* watched, QEvent* event)
{
    // Other objects, and any events while nothing is tracked, pass through untouched.
    if (watched != m_trackedViewport || !m_trackedIndex.isValid())
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseMove && mouse) {
        track(mouse->position().x());
        // Consuming the move keeps the view from acting on the drag as well.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse) {
        track(mouse->position().x());
        stopTracking();
        return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void SFHFRatingCell::track(double x)
{
    if (!m_trackedIndex.isValid())
        return;
    // The rating is measured from the cell's left edge as captured at the press. Dragging past the
    // right end clamps to the maximum, and dragging left of the first star gives 0.
    const double rating = ratingForPoint(x, m_currentFrameInControlView.x(), m_maximumRating);
    bool isNumber = false;
    const double current = m_trackedIndex.data(Qt::DisplayRole).toDouble(&isNumber);
    // Writing is skipped when the value is unchanged, so a drag within one star's slot writes only
    // once.
    if (isNumber && current == rating)
        return;
    // The const_cast is needed because QPersistentModelIndex::model() returns a const model.
    auto* model = const_cast<QAbstractItemModel*>(m_trackedIndex.model());
    model->setData(m_trackedIndex, rating, Qt::EditRole);
}

void SFHFRatingCell::stopTracking()
{
    // QPointer becomes null if the viewport is destroyed, so this check avoids touching a deleted
    // widget.
    if (m_trackedViewport)
        m_trackedViewport->removeEventFilter(this);
    m_trackedViewport = nullptr;
    m_trackedIndex = QPersistentModelIndex();
}
