/*
 * An ImportArea is one labelled rectangle over the import view's text: the user draws it, picks
 * the recipe field it fills, moves it or resizes it, and the view asks it for hit tests, menus and
 * drawing. Until a key is chosen, it shows a header and a grid of the big choices plus More, or,
 * when the grid does not fit, a pop-up of the small choices beside it. Once it has a key, it shows
 * a coloured outline and a key tab. Its frame is tied to a glyph range of the view's
 * ImportTextLayout: setFrame finds the range, and reflow rebuilds the frame from it. Pop-up hit
 * tests read m_popupRect and m_hasPopup, which only drawChoicesPopupIfNeeded sets, so that method
 * must run, with or without a painter, before a press in the pop-up counts.
 */
#include "ImportArea.h"

#include "Log.h"
#include "RecipeImportView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace
{

const QColor lightGray(170, 170, 170);

// The grid's labels; the grid always has one more cell after them, More.
QStringList defaultBigChoices()
{
    return { ImportArea::tr("Description"), ImportArea::tr("Ingredients"), ImportArea::tr("Directions"),
        ImportArea::tr("Notes") };
}

// The pop-up's labels, followed by a More row; "Description" is also a big choice, and
// menuForPoint drops the duplicate.
QStringList defaultSmallChoices()
{
    return { ImportArea::tr("Name"), ImportArea::tr("Description"), ImportArea::tr("From"),
        ImportArea::tr("Time"), ImportArea::tr("Yield"), ImportArea::tr("Category"),
        ImportArea::tr("Cuisine") };
}

QString moreTitle()
{
    return ImportArea::tr("More");
}

QString headerTitle()
{
    return ImportArea::tr("Choose one:");
}

// Rounds outward to whole points: (10.3, 5.7, 20.2 by 3) becomes (10, 5, 21 by 4), since the right
// edge 30.5 goes up to 31 and the bottom 8.7 up to 9.
QRectF integral(const QRectF& rect)
{
    return QRectF(rect.toAlignedRect());
}

} // namespace

std::shared_ptr<ImportArea> ImportArea::areaWithFrame(
    const QRectF& frame, bool snapToText, RecipeImportView* parentView)
{
    return std::make_shared<ImportArea>(frame, snapToText, parentView);
}

// Font and labels are set before the frame, so the choice widths are ready when the frame is
// taken.
ImportArea::ImportArea(const QRectF& frame, bool snapToText, RecipeImportView* parentView)
    : m_parentView(parentView)
    , m_snapToText(snapToText)
{
    setFontSize(14.0);
    m_bigChoices = defaultBigChoices();
    m_smallChoices = defaultSmallChoices();
    reclaculateChoiceWidths();
    setFrame(frame);
}

// The outline colour of an area whose key is not one of the list fields (see updateFrameColor).
QColor ImportArea::blueFrameColor()
{
    return QColor::fromRgbF(0.0f, 0.48828125f, 0.765625f);
}

// The outline colour of an area labelled Ingredients, Directions or Notes.
QColor ImportArea::yellowFrameColor()
{
    return QColor::fromRgbF(0.98828125f, 0.75390625f, 0.046875f);
}

// The frame is computed from the text without snapping; only then is the view's snap setting
// copied. Without a view the frame is empty.
std::shared_ptr<ImportArea> ImportArea::areaOverText(Range range, RecipeImportView* parentView)
{
    const QRectF frame = parentView ? frameForText(parentView->textLayout(), range) : QRectF();
    auto area = std::make_shared<ImportArea>(frame, false, parentView);
    area->setSnapToText(parentView && parentView->snapToText());
    return area;
}

// Null when the range has no glyphs. The left edge never goes below 0, so an area over text at the
// page's left edge is cut there.
QRectF ImportArea::frameForText(const ImportTextLayout& layout, Range range)
{
    const QRectF glyphs = layout.boundingRectForGlyphRange(range);
    if (glyphs.isNull())
        return {};
    QRectF frame = integral(glyphs);
    // The close box sits on the frame's top left corner: a frame that begins where the text does
    // would hide the first letter under it; the outline, drawn on the frame's edge, the last one.
    frame.setLeft(std::max(0.0, frame.left() - kCloseBoxClearance));
    frame.setRight(frame.right() + kTextClearance);
    return frame;
}

// The text range is always recomputed from the frame actually taken, so a snapped frame and its
// range agree; without a view the range is NotFound.
void ImportArea::setFrame(const QRectF& frame, bool snapToText)
{
    takeFrame(snapToText ? snappedRectForRect(frame) : frame);
    m_textRange = m_parentView ? m_parentView->textLayout().glyphRangeForBoundingRect(m_frame)
                               : Range { Range::NotFound, 0 };
}

// Called after the text is laid out again: the frame follows its stored range. m_textRange itself
// is left alone, so repeated reflows give the same frame. A null or unchanged frame is ignored.
void ImportArea::reflow()
{
    if (!m_parentView || m_textRange.location == Range::NotFound)
        return;
    const QRectF frame = frameForText(m_parentView->textLayout(), m_textRange);
    if (!frame.isNull() && frame != m_frame)
        takeFrame(frame);
}

// The hit rectangles depend on the frame: the grabber is a kGrabberSize square in the bottom right
// corner, and the close box sits 16 left of and 14 above the top left corner.
void ImportArea::takeFrame(const QRectF& frame)
{
    m_frame = frame;
    m_grabberHitRect
        = QRectF(m_frame.right() - kGrabberSize, m_frame.bottom() - kGrabberSize, kGrabberSize, kGrabberSize);
    m_closeBoxHitRect = QRectF(m_frame.left() - 16.0, m_frame.top() - 14.0, kCloseBoxSize, kCloseBoxSize);
    reclaculateChoiceWidths();
    redrawParent();
}

// Any new key, even an empty one, makes the area defined; an empty key leaves the frame colour as
// it was.
void ImportArea::setKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    m_isDefined = true;
    updateFrameColor();
}

void ImportArea::setBigChoices(const QStringList& choices)
{
    m_bigChoices = choices;
    reclaculateChoiceWidths();
}

void ImportArea::setSmallChoices(const QStringList& choices)
{
    m_smallChoices = choices;
    reclaculateChoiceWidths();
}

void ImportArea::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    reclaculateChoiceWidths();
}

QFont ImportArea::choiceFont() const
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setBold(true);
    font.setPointSizeF(m_fontSize);
    return font;
}

// Two points smaller than the choice font, never below 1: 14 gives 12, and 2 gives 1.
QFont ImportArea::headerFont() const
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSizeF(std::max(1.0, m_fontSize - 2.0));
    return font;
}

// The application's default font in bold; it does not follow m_fontSize.
QFont ImportArea::keyAreaFont()
{
    QFont font;
    font.setBold(true);
    return font;
}

// The widest label in the choice font, plus padding: 24 for a grid cell and 16 for a pop-up row. A
// widest big label of 80 gives cells 104 wide.
void ImportArea::reclaculateChoiceWidths()
{
    const QFontMetricsF metrics(choiceFont());
    auto widest = [&metrics](const QStringList& labels) {
        double width = 0;
        for (const QString& label : labels)
            width = std::max(width, metrics.horizontalAdvance(label));
        return width;
    };
    m_widestBigChoice = widest(m_bigChoices) + 24.0;
    m_widestSmallChoice = widest(m_smallChoices) + 16.0;
}

// Keys are compared with the translated titles, so list fields are recognised in the user's
// language; every other key is drawn blue.
void ImportArea::updateFrameColor()
{
    if (m_key.isEmpty())
        return;
    const bool list = m_key == tr("Ingredients") || m_key == tr("Directions") || m_key == tr("Notes");
    m_frameColor = list ? yellowFrameColor() : blueFrameColor();
}

// Inset by a point on each side; hit tests and drawing share this path, so a press on the frame's
// outermost point misses the area.
QPainterPath ImportArea::roundedFramePath() const
{
    QPainterPath path;
    path.addRoundedRect(m_frame.adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    return path;
}

bool ImportArea::containsPoint(const QPointF& point) const
{
    return roundedFramePath().contains(point);
}

// m_popupRect is only set by drawChoicesPopupIfNeeded.
bool ImportArea::flyoutContainsPoint(const QPointF& point) const
{
    // The pop-up shows only while the area has no field and its grid does not fit.
    return !m_isDefined && m_hasPopup && !gridFits() && m_popupRect.contains(point);
}

bool ImportArea::keyAreaContainsPoint(const QPointF& point) const
{
    return m_isDefined && keyAreaRect().contains(point);
}

// One line of the choice font plus 14 points of padding.
double ImportArea::cellHeight() const
{
    const QFontMetricsF metrics(choiceFont());
    return metrics.ascent() + metrics.descent() + 14.0;
}

// The header wraps within the frame less 9 points on each side; the 10000 high bound keeps its
// height from being clipped, and the width of at least 1 still measures a frame narrower than the
// inset.
double ImportArea::headerHeight() const
{
    const QFontMetricsF metrics(headerFont());
    const QRectF inset = m_frame.adjusted(9, 0, -9, 0);
    return metrics
        .boundingRect(QRectF(0, 0, std::max(inset.width(), 1.0), 10000.0),
            Qt::AlignHCenter | Qt::TextWordWrap, headerTitle())
        .height();
}

// Cells are the big choices plus More, rounded up to whole rows: 4 labels make 5 cells, which take
// 3 rows in 2 columns.
int ImportArea::rowsNeeded(int columns) const
{
    const int cells = int(m_bigChoices.size()) + 1;
    return (cells + columns - 1) / std::max(columns, 1);
}

// As many columns as fit across, capped at the cell count and never below 1. A tall area then
// gives up columns while at least 3 remain and more than one cell's height would be left empty:
// 200 below the header with 30 high cells goes from 5 columns to 4, then 3, then 2.
int ImportArea::numberOfColumns() const
{
    int columns = m_widestBigChoice > 0 ? int(std::floor(m_frame.width() / m_widestBigChoice)) : 1;
    columns = std::min(columns, int(m_bigChoices.size()) + 1);
    const double below = m_frame.height() - headerHeight();
    const double cell = cellHeight();
    while (columns >= 3 && below - cell * rowsNeeded(columns) > cell)
        --columns;
    return std::max(columns, 1);
}

// The frame must be wider than one cell, and the rows must fit strictly below the header.
bool ImportArea::gridFits() const
{
    return m_frame.width() > m_widestBigChoice
        && m_frame.height() - headerHeight() > cellHeight() * rowsNeeded(numberOfColumns());
}

// Cells are laid out row by row: with 2 columns, index 3 is column 1 of row 1.
QRectF ImportArea::gridCellRect(int index) const
{
    const int columns = numberOfColumns();
    const double width = m_frame.width() / columns;
    const double height = cellHeight();
    return QRectF(m_frame.left() + (index % columns) * width,
        m_frame.top() + headerHeight() + (index / columns) * height, width, height);
}

// Tests the same inset rounded cells that draw paints, so gaps between cells hit nothing (-1). The
// last index is More.
int ImportArea::gridIndexAtPoint(const QPointF& point) const
{
    const double radius = cellHeight() / 2.0;
    for (int i = 0; i <= int(m_bigChoices.size()); ++i) {
        QPainterPath cell;
        cell.addRoundedRect(integral(gridCellRect(i)).adjusted(8, 4, -8, -4), radius, radius);
        if (cell.contains(point))
            return i;
    }
    return -1;
}

// Rows are cellHeight tall from the pop-up's top; row labels.size() is More, and -1 is returned
// outside the pop-up or below its last row.
int ImportArea::popupRowAtPoint(const QPointF& point) const
{
    if (!flyoutContainsPoint(point))
        return -1;
    const int row = int(std::floor((point.y() - m_popupRect.top()) / cellHeight()));
    return row >= 0 && row <= int(m_smallChoices.size()) ? row : -1;
}

// The close box wins over everything, then the choices of an undefined area or the key tab of a
// defined one, then the grabber, then the body. A choice records its index so that the release can
// check it falls on the same cell.
ImportArea::EventType ImportArea::eventTypeForMouseDownAtPoint(const QPointF& point)
{
    if (closeBoxContainsPoint(point))
        return CloseEvent;
    if (!m_isDefined) {
        if (flyoutContainsPoint(point)) {
            const int row = popupRowAtPoint(point);
            // A point inside the pop-up but on no row is taken as a move.
            if (row < 0)
                return MoveEvent;
            m_clickIndex = m_currentEventIndex = row;
            return row == int(m_smallChoices.size()) ? MenuEvent : ChoiceEvent;
        }
        if (gridFits()) {
            const int index = gridIndexAtPoint(point);
            if (index >= 0) {
                m_clickIndex = m_currentEventIndex = index;
                return index == int(m_bigChoices.size()) ? MenuEvent : ChoiceEvent;
            }
        }
    } else if (keyAreaContainsPoint(point)) {
        return MenuEvent;
    }
    if (grabberContainsPoint(point))
        return ResizeEvent;
    if (containsPoint(point))
        return MoveEvent;
    Log::log(QStringLiteral("eventTypeForMouseDownAtPoint: no event!"));
    return NoEvent;
}

// Keeps m_currentEventIndex on the cell under the pointer; draw shows a cell pressed only while
// this still matches the pressed one. The pop-up takes precedence whenever one is shown and the
// grid does not fit.
void ImportArea::mouseMovedToPoint(const QPointF& point)
{
    if (m_isDefined)
        return;
    if (m_hasPopup && !gridFits())
        m_currentEventIndex = popupRowAtPoint(point);
    else if (gridFits())
        m_currentEventIndex = gridIndexAtPoint(point);
}

void ImportArea::mouseUpAtPoint(const QPointF& point)
{
    mouseMovedToPoint(point);
    const int current = m_currentEventIndex;
    const int clicked = m_clickIndex;
    // The indexes are cleared before any action, so the next paint shows nothing pressed.
    m_clickIndex = m_currentEventIndex = -1;
    if (m_isDefined)
        return;
    if (m_hasPopup && !gridFits()) {
        // In the pop-up, the row under the release is taken without comparing it to the pressed
        // row.
        if (current == int(m_smallChoices.size())) {
            if (m_parentView)
                m_parentView->popUpLabelsMenu(this, point);
        } else if (current >= 0) {
            setKey(m_smallChoices.at(current));
        }
        return;
    }
    // The grid's More cell was answered on the press, as a MenuEvent, so a release on it does
    // nothing; a label counts only when it is released on the cell it was pressed on.
    if (current >= 0 && current == clicked && current < int(m_bigChoices.size()))
        setKey(m_bigChoices.at(current));
}

QList<ImportArea::MenuItem> ImportArea::menuForPoint(const QPointF& point) const
{
    QList<MenuItem> items;
    if (!m_isDefined) {
        // "More" in the grid (inside the area) offers the small labels, "More" in the pop-up
        // (beside it) the big ones, so every label can be reached from either.
        for (const QString& label : containsPoint(point) ? m_smallChoices : m_bigChoices)
            items.append({ label, false });
        return items;
    }
    if (!keyAreaContainsPoint(point))
        return items;
    // A defined area offers every label once, sorted without regard to case, with its own key
    // checked; a point off the tab gets an empty list.
    QStringList labels = m_bigChoices + m_smallChoices;
    labels.removeDuplicates();
    std::sort(labels.begin(), labels.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& label : labels)
        items.append({ label, label == m_key });
    return items;
}

// Unlike setKey, the title is taken even when it equals the current key, any press being tracked
// is dropped, and the view repaints.
void ImportArea::menuChoice(const QString& title)
{
    m_key = title;
    m_isDefined = true;
    updateFrameColor();
    m_clickIndex = m_currentEventIndex = -1;
    redrawParent();
}

QRectF ImportArea::keyAreaRect() const
{
    if (!m_isDefined)
        return {};
    const QFontMetricsF metrics(keyAreaFont());
    // Never cut to the frame: a one-letter area still shows what it is.
    const double width = metrics.horizontalAdvance(m_key) + 20.0;
    const double height = std::min((m_key.isEmpty() ? 0.0 : metrics.height()) + 5.0, m_frame.height());
    // Set here, on each call, because draw reads the flag after computing the tab.
    m_showDisclosure = true;
    const double gap = 4.0;
    const QRectF candidates[] = {
        // Beside the first line, where a line of text ends.
        QRectF(m_frame.right() + gap, m_frame.top(), width, height),
        // Inside, after the end of the last line and left of the resize grabber.
        QRectF(m_frame.right() - kGrabberSize - gap - width, m_frame.bottom() - height, width, height),
        // Under the frame, right of the close box of an area that begins below it.
        QRectF(m_frame.left() + 12.0, m_frame.bottom(), width, height),
        // Above the frame's right end, where the line before ends short of the text's width: an
        // area as wide as the text with lines below it has no other free place.
        QRectF(m_frame.right() - width, m_frame.top() - height, width, height),
    };
    for (const QRectF& candidate : candidates) {
        if (!tabCoversAnything(candidate))
            return candidate;
    }
    // Crowded on every side: in the frame's bottom left corner.
    return QRectF(m_frame.left() + 2.0, m_frame.bottom() - height, width, height);
}

bool ImportArea::tabCoversAnything(const QRectF& rect) const
{
    if (!m_parentView)
        return false;
    const QRectF visible = m_parentView->visibleRect();
    // A tab reaching past the visible width, or above the page's top, counts as covering
    // something.
    if (rect.left() < visible.left() || rect.right() > visible.right() || rect.top() < 0)
        return true;
    // A tab lying inside its own frame is tested only against the other areas' close boxes, not
    // their frames.
    const bool inside = m_frame.contains(rect);
    for (const auto& other : m_parentView->currentImportAreas()) {
        if (other.get() == this)
            continue;
        // Frames rounded out to whole points may meet their neighbours' by a point.
        if (rect.intersects(other->closeBoxRect())
            || (!inside && rect.intersects(other->frame().adjusted(2, 2, -2, -2))))
            return true;
    }
    // The letters of the lines it lies across (whitespace and line ends have no width there), by
    // their line's height less its leading.
    constexpr qsizetype kMostGlyphsLooked = 4000;
    const ImportTextLayout& layout = m_parentView->textLayout();
    // The search is widened by a point up and down, so lines that only touch the tab's edges are
    // checked too.
    const Range lines = layout.glyphRangeForBoundingRect(rect.adjusted(0, -1.0, 0, 1.0));
    if (lines.location == Range::NotFound)
        return false;
    // Past 4000 glyphs the tab is taken as covering something without looking, which bounds the
    // work of each candidate.
    if (lines.length > kMostGlyphsLooked)
        return true;
    for (qsizetype i = lines.location; i < maxRange(lines); ++i) {
        const QRectF glyph = layout.boundingRectForGlyph(i);
        if (glyph.width() > 0 && glyph.adjusted(0, 2, 0, -2).intersects(rect))
            return true;
    }
    return false;
}

QRectF ImportArea::snappedRectForRect(const QRectF& rect) const
{
    if (!m_parentView)
        return rect;
    const ImportTextLayout& layout = m_parentView->textLayout();
    QRectF result = rect;
    const Range touched = layout.glyphRangeForBoundingRect(rect);
    // A frame with no height, or over no text, is only rounded out and passed on.
    if (touched.location != Range::NotFound && rect.height() > 0) {
        const QRectF g0 = layout.boundingRectForGlyphRange(touched);
        // Shrink from both ends, a point at a time, until the lines touched change: the first line
        // given up tells whether the proposed top lies nearer the first line's top or the next
        // one's. Shrinking only ever gives lines up, so the first change is found by halving: a
        // frame over one long paragraph is thousands of points tall.
        QRectF g1(rect.left(), rect.top(), rect.width(), rect.height());
        auto shrunk = [&](qint64 points) { return rect.adjusted(0, double(points), 0, -double(points)); };
        qint64 unchanged = 0; // shrunk by this much, the range is still `touched`
        // For a frame 100 high, the frame can shrink by up to 49 from each end before its top
        // would pass its bottom.
        qint64 last = qint64(std::ceil(rect.height() / 2.0)) - 1; // the most the frame shrinks
        if (last >= 1 && layout.glyphRangeForBoundingRect(shrunk(last)) != touched) {
            qint64 changed = last;
            // Each probe keeps the rule that `unchanged` still touches the same range and
            // `changed` does not; they meet after about log2(last) probes, 6 for 49.
            while (changed - unchanged > 1) {
                const qint64 middle = unchanged + (changed - unchanged) / 2;
                (layout.glyphRangeForBoundingRect(shrunk(middle)) == touched ? unchanged : changed) = middle;
            }
            const Range range = layout.glyphRangeForBoundingRect(shrunk(changed));
            if (range.location != Range::NotFound)
                g1 = layout.boundingRectForGlyphRange(range);
        }
        // If even the deepest shrink keeps the same lines, g1 is the proposed rectangle itself,
        // and the top stays where it was proposed unless g0's top is just as near.
        const double top
            = std::abs(g0.top() - rect.top()) <= std::abs(g1.top() - rect.top()) ? g0.top() : g1.top();
        // Down to the bottom of the last line touched.
        const double bottom = std::max(g0.bottom(), top + 1.0);
        result = QRectF(rect.left(), top, rect.width(), bottom - top);
    }
    result = integral(result);
    // The rounded frame is handed to the view, which keeps it from overlapping the other areas;
    // the current frame is passed for both of the last two arguments.
    return m_parentView->nonIntersectingImportAreaFrameRectForProposedFrameRect(result, m_frame, m_frame);
}

// A 6-point rounded rectangle with a triangle 20 wide and 5 deep centred on the edge facing the
// area; any other side value gives no pointer.
QPainterPath ImportArea::bezierPathForPopupRect(const QRectF& rect, int side)
{
    QPainterPath path;
    path.addRoundedRect(rect, 6.0, 6.0);
    QPolygonF pointer;
    const QPointF middle = rect.center();
    switch (side) {
    case 1: // right of the area: the pointer on the pop-up's left edge
        pointer << QPointF(rect.left(), middle.y() - 10) << QPointF(rect.left() - 5, middle.y())
                << QPointF(rect.left(), middle.y() + 10);
        break;
    case 2: // below: on its top edge
        pointer << QPointF(middle.x() - 10, rect.top()) << QPointF(middle.x(), rect.top() - 5)
                << QPointF(middle.x() + 10, rect.top());
        break;
    case 3: // above: on its bottom edge
        pointer << QPointF(middle.x() - 10, rect.bottom()) << QPointF(middle.x(), rect.bottom() + 5)
                << QPointF(middle.x() + 10, rect.bottom());
        break;
    case 4: // left: on its right edge
        pointer << QPointF(rect.right(), middle.y() - 10) << QPointF(rect.right() + 5, middle.y())
                << QPointF(rect.right(), middle.y() + 10);
        break;
    default:
        return path;
    }
    QPainterPath arrow;
    arrow.addPolygon(pointer);
    arrow.closeSubpath();
    return path.united(arrow);
}

void ImportArea::redrawParent() const
{
    if (m_parentView)
        m_parentView->viewport()->update();
}

// The pop-up is not drawn here: drawChoicesPopupIfNeeded draws it.
void ImportArea::draw(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = roundedFramePath();
    if (!m_isDefined) {
        painter.fillPath(outline, QColor(0, 0, 0, int(0.65 * 255)));
        painter.setPen(QPen(lightGray, 1.0));
        painter.drawPath(outline);
        painter.setFont(headerFont());
        painter.setPen(Qt::white);
        painter.drawText(m_frame.adjusted(9, 2, -9, 0), Qt::AlignHCenter | Qt::TextWordWrap, headerTitle());
        if (gridFits()) {
            const double radius = cellHeight() / 2.0;
            painter.setFont(choiceFont());
            for (int i = 0; i <= int(m_bigChoices.size()); ++i) {
                const QRectF cell = integral(gridCellRect(i)).adjusted(8, 4, -8, -4);
                QPainterPath shape;
                shape.addRoundedRect(cell, radius, radius);
                // A cell looks pressed only while the pointer is still on the cell it was pressed
                // on.
                const bool pressed = i == m_clickIndex && i == m_currentEventIndex;
                if (pressed) {
                    QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
                    gradient.setColorAt(0, QColor(200, 200, 200, 191));
                    gradient.setColorAt(1, QColor(255, 255, 255, 191));
                    painter.fillPath(shape, gradient);
                } else {
                    painter.fillPath(shape, QColor(0, 0, 0, int(0.65 * 255)));
                }
                painter.setPen(pressed ? Qt::black : lightGray);
                const QString label = i < int(m_bigChoices.size()) ? m_bigChoices.at(i) : moreTitle();
                painter.drawText(cell, Qt::AlignCenter, label);
            }
        }
    } else {
        painter.setPen(QPen(m_frameColor, 3.0));
        painter.drawPath(outline);
        const QRectF tab = keyAreaRect();
        QColor fill = m_frameColor;
        fill.setAlphaF(0.75f);
        painter.fillRect(tab, fill);
        painter.setPen(Qt::white);
        painter.setFont(keyAreaFont());
        // The key is elided to the tab less 4 on the left and room for the triangle on the right,
        // so a long key ends in an ellipsis instead of running into the triangle.
        const QRectF text = tab.adjusted(4, 0, m_showDisclosure ? -14 : -2, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(keyAreaFont()).elidedText(m_key, Qt::ElideRight, text.width()));
        if (m_showDisclosure) {
            // A small triangle pointing down, 8 points in from the tab's right edge.
            const QPointF tip(tab.right() - 8, tab.center().y() + 2);
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(QPolygonF { tip + QPointF(-4, -4), tip + QPointF(4, -4), tip });
        }
    }
    // The resize grabber: three short diagonal strokes in the corner.
    painter.setPen(QPen(m_isDefined ? m_frameColor : lightGray, 1.0));
    // The grabber is drawn in both states: light grey before a key is chosen, the frame colour
    // after.
    for (int i = 1; i <= 3; ++i) {
        const double step = 4.0 * i;
        painter.drawLine(QPointF(m_frame.right() - 3 - step, m_frame.bottom() - 3),
            QPointF(m_frame.right() - 3, m_frame.bottom() - 3 - step));
    }
    painter.restore();
}

void ImportArea::drawCloseBox(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = closeBoxRect();
    // The circle is darker while a press on it is held.
    painter.setBrush(m_closeBoxPressed ? QColor(20, 20, 20) : QColor(70, 70, 70));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(circle);
    const QRectF cross = circle.adjusted(6.5, 6.5, -6.5, -6.5);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

void ImportArea::drawChoicesPopupIfNeeded(QPainter* painter)
{
    // Nothing is shown for a defined area, an area whose grid fits, or an area with no view.
    if (m_isDefined || gridFits() || !m_parentView)
        return;
    const double cell = cellHeight();
    // One row per small choice plus More, as wide as the widest small label with its padding.
    const QSizeF size(m_widestSmallChoice, cell * double(m_smallChoices.size() + 1));
    QRectF rect;
    const int side = m_parentView->sideOfRect(m_frame, &rect, size);
    // Side 0 means the view found no place: the area's previous pop-up state is left as it was.
    if (side == 0)
        return;
    m_popupRect = rect;
    m_popupSide = side;
    m_hasPopup = true;
    // Called without a painter, this only updates the pop-up state that the hit tests read.
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = bezierPathForPopupRect(rect, side);
    painter->fillPath(outline, QColor(0, 0, 0, int(0.7 * 255)));
    painter->setPen(QPen(lightGray, 1.0));
    painter->drawPath(outline);
    painter->setFont(choiceFont());
    for (int row = 0; row <= int(m_smallChoices.size()); ++row) {
        const QRectF line(rect.left(), rect.top() + row * cell, rect.width(), cell);
        // A row is highlighted only while a press is in progress and the pointer is on that row.
        const bool pressed = row == m_currentEventIndex && m_clickIndex >= 0;
        if (pressed)
            painter->fillRect(line.adjusted(2, 1, -2, -1), QColor(255, 255, 255, 191));
        painter->setPen(pressed ? Qt::black : Qt::white);
        painter->drawText(
            line, Qt::AlignCenter, row < int(m_smallChoices.size()) ? m_smallChoices.at(row) : moreTitle());
    }
    painter->restore();
}
