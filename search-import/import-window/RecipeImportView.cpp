/*
 * Turns a text view into a surface for drawing import areas over text. Qt mouse events are
 * converted to document coordinates and drive a small state machine of "will" and "in" flags that
 * creates, moves, resizes, clicks or closes the ImportArea objects held in m_importAreas. Every
 * proposed frame goes through nonIntersectingImportAreaFrameRectForProposedFrameRect, so areas are
 * pushed apart instead of overlapping. The delegate hears of added, defined and removed areas,
 * Return presses and pasted or dropped data. paintEvent draws the overlays after the text, in
 * document coordinates.
 */
#include "RecipeImportView.h"

#include "DocumentImportTextLayout.h"
#include "RunLoop.h"
#include "SoftParagraphBreaks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDropEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace
{

// Rounds outwards to the smallest whole-number rectangle that holds `rect`: (1.2, 3.7, 10.1 wide,
// 2 high) becomes (1, 3, 11, 3).
QRectF integral(const QRectF& rect)
{
    return QRectF(rect.toAlignedRect());
}

// Ligatures and kerning are shaping a script does not need; leaving them out halves laying out a
// long document, and scripts that need shaping still get it.
QFont withoutOptionalShaping(QFont font)
{
    // OR-ing keeps whatever strategy bits the font already had.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

// An attribute that is missing or can't convert leaves that property unset, so the document
// default applies; an invalid colour is skipped as well.
QTextCharFormat charFormatFor(const QVariantMap& attributes)
{
    QTextCharFormat format;
    const QVariant font = attributes.value(NSFontAttributeName);
    if (font.canConvert<QFont>())
        format.setFont(withoutOptionalShaping(font.value<QFont>()), QTextCharFormat::FontPropertiesAll);
    const QVariant colour = attributes.value(NSForegroundColorAttributeName);
    if (colour.canConvert<QColor>() && colour.value<QColor>().isValid())
        format.setForeground(colour.value<QColor>());
    return format;
}

} // namespace

RecipeImportView::RecipeImportView(QWidget* parent)
    : QTextEdit(parent)
    , m_layout(std::make_unique<DocumentImportTextLayout>(document()))
{
    m_importAreas.reserve(5);
    // Room at the sides of every line for the close boxes and label tabs.
    document()->setDocumentMargin(30.0);
    setAcceptRichText(true);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(12.0);
    // Matches the 12-point floor that formatTextForDisplay applies to smaller fonts.
    document()->setDefaultFont(withoutOptionalShaping(font));
}

RecipeImportView::~RecipeImportView() = default;

QString RecipeImportView::string() const
{
    return SoftParagraphBreaks::plainText(document());
}

void RecipeImportView::setAttributedString(const AttributedString& text)
{
    QTextDocument* doc = document();
    // Turning undo off around the load keeps the replacement from being an undoable step.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // Each attribute run is inserted as its own piece with its own character format, inside one
    // edit block.
    text.enumerateAttributesInRange(
        { 0, text.length() }, [&](const QVariantMap& attributes, Range range, bool&) {
            QString piece = text.string().sliced(range.location, range.length);
            // Unicode line separators are turned into plain line ends before insertion.
            piece.replace(QChar::LineSeparator, u'\n');
            SoftParagraphBreaks::insertText(cursor, piece, charFormatFor(attributes));
        });
    // Paragraph spacing goes on the blocks, below the last piece of a paragraph.
    qsizetype softBreaks = 0;
    // softBreaks counts soft blocks so far, this one included; subtracting it maps a block's
    // position back to an offset in `text`. Example: a soft second block at position 6 reads its
    // style from index 5.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (SoftParagraphBreaks::isSoft(block))
            ++softBreaks;
        // Only the last block of a run of soft pieces gets the spacing, so it falls under the
        // whole paragraph and not between its pieces.
        if (SoftParagraphBreaks::isSoft(block.next()))
            continue;
        const QVariant style
            = text.attributeAtIndex(NSParagraphStyleAttributeName, block.position() - softBreaks);
        if (!style.canConvert<ParagraphStyle>())
            continue;
        const ParagraphStyle paragraph = style.value<ParagraphStyle>();
        // A spacing of zero or less leaves the block format untouched.
        if (paragraph.paragraphSpacing <= 0)
            continue;
        QTextCursor blockCursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setBottomMargin(paragraph.paragraphSpacing);
        blockCursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
}

void RecipeImportView::setTextLayout(std::unique_ptr<ImportTextLayout> layout)
{
    // A null layout restores the document's own, so textLayout() always has an object to return.
    m_layout = layout ? std::move(layout) : std::make_unique<DocumentImportTextLayout>(document());
}

QRectF RecipeImportView::visibleRect() const
{
    // A rectangle fixed for a test overrides the scroll position.
    if (m_fixedVisibleRect)
        return *m_fixedVisibleRect;
    // The scroll bar values are the document offset of the viewport's top-left corner.
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
        viewport()->height());
}

void RecipeImportView::popUpLabelsMenu(ImportArea* area, QPointF point)
{
    // With no area, or no menu items at that point, nothing pops up.
    if (!area)
        return;
    const QList<ImportArea::MenuItem> items = area->menuForPoint(point);
    if (items.isEmpty())
        return;
    // A presenter replaces the QMenu entirely, so no choice or delegate call happens here.
    if (m_menuPresenter) {
        m_menuPresenter(area, items, point);
        return;
    }
    // Looks up the owning shared_ptr by pointer identity, so the action lambdas hold the area for
    // as long as the menu lives.
    std::shared_ptr<ImportArea> held;
    for (const auto& candidate : m_importAreas) {
        if (candidate.get() == area)
            held = candidate;
    }
    QMenu menu(tr("Labels"), this);
    for (const ImportArea::MenuItem& item : items) {
        QAction* action = menu.addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.checked);
        connect(action, &QAction::triggered, this, [this, held, title = item.title] {
            held->menuChoice(title);
            // A label chosen from the menu defines the area as a click on a choice does.
            if (m_delegate)
                m_delegate->definedArea(held.get());
        });
    }
    // Document point to viewport point (minus the visible origin), then to global screen
    // coordinates for exec, which blocks until the menu closes.
    const QPointF inViewport = point - visibleRect().topLeft();
    menu.exec(viewport()->mapToGlobal(inViewport.toPoint()));
}

void RecipeImportView::addArea(std::shared_ptr<ImportArea> area)
{
    if (!area)
        return;
    // Appended last, so it is drawn on top and hit first.
    m_importAreas.append(std::move(area));
    redraw();
}

void RecipeImportView::layoutChoicePopups()
{
    for (const auto& area : m_importAreas) {
        // Areas that already have a field show no pop-up.
        if (!area->isDefined())
            area->drawChoicesPopupIfNeeded(nullptr);
    }
}

void RecipeImportView::clearAreas()
{
    m_importAreas.clear();
    // Any stored index is meaningless once the list is empty.
    m_targetAreaIndex = NotFound;
    redraw();
}

void RecipeImportView::reflowAreas()
{
    for (const auto& area : m_importAreas)
        area->reflow();
    redraw();
}

void RecipeImportView::scrollToAreas()
{
    if (m_importAreas.isEmpty())
        return;
    // `top` becomes the smallest top edge among all areas.
    double top = m_importAreas.first()->frame().top();
    for (const auto& area : m_importAreas)
        top = std::min(top, area->frame().top());
    // Room for the cue bubble that hangs from the top edge.
    constexpr double kCueHeight = 60.0;
    const QRectF visible = visibleRect();
    // Example: with the visible range 0 to 500, a top of 100 stays put, a top of 30 scrolls to 0
    // (the value is clamped at zero) and a top of 480 scrolls to 420.
    if (top >= visible.top() + kCueHeight && top < visible.bottom() - kCueHeight)
        return;
    verticalScrollBar()->setValue(int(std::max(0.0, top - kCueHeight)));
}

void RecipeImportView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    reflowAreas();
}

void RecipeImportView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // A font change re-wraps the text, so the areas must follow their characters.
    if (event->type() == QEvent::FontChange)
        reflowAreas();
}

void RecipeImportView::setSnapToText(bool snap)
{
    m_snapToText = snap;
    for (const auto& area : m_importAreas)
        area->setSnapToText(snap);
}

void RecipeImportView::closeArea(ImportArea* area)
{
    // Found by pointer identity; an area not in the list is ignored.
    const auto found = std::find_if(m_importAreas.begin(), m_importAreas.end(),
        [area](const std::shared_ptr<ImportArea>& candidate) { return candidate.get() == area; });
    if (found == m_importAreas.end())
        return;
    // Alive until the delegate has heard of it.
    const std::shared_ptr<ImportArea> closing = *found;
    // Erasing after the copy keeps the area alive through didRemoveArea.
    m_importAreas.erase(found);
    // Indices after the erased entry have shifted, so the target is dropped.
    m_targetAreaIndex = NotFound;
    if (m_delegate)
        m_delegate->didRemoveArea(closing.get());
    redraw();
}

// Returns an index into m_importAreas, or NotFound.
qsizetype RecipeImportView::importAreaContainingPoint(const QPointF& point) const
{
    // Pop-ups, close boxes and label tabs (which lie outside their areas) win over the body of an
    // area drawn above them.
    for (qsizetype i = m_importAreas.size() - 1; i >= 0; --i) {
        if (m_importAreas.at(i)->flyoutContainsPoint(point))
            return i;
    }
    for (qsizetype i = m_importAreas.size() - 1; i >= 0; --i) {
        if (m_importAreas.at(i)->closeBoxContainsPoint(point)
            || m_importAreas.at(i)->keyAreaContainsPoint(point))
            return i;
    }
    for (qsizetype i = m_importAreas.size() - 1; i >= 0; --i) {
        if (m_importAreas.at(i)->containsPoint(point))
            return i;
    }
    return NotFound;
}

QRectF RecipeImportView::nonIntersectingImportAreaFrameRectForProposedFrameRect(
    const QRectF& proposed, const QRectF& old, qsizetype excludeIndex) const
{
    std::optional<QRectF> exclude;
    // An index out of range excludes nothing; otherwise every area whose frame equals that area's
    // frame is skipped.
    if (excludeIndex >= 0 && excludeIndex < m_importAreas.size())
        exclude = m_importAreas.at(excludeIndex)->frame();
    return nonIntersectingImportAreaFrameRectForProposedFrameRect(proposed, old, exclude);
}

// Starts the four limits at the proposed edges and only ever moves them inwards. Each area that
// overlaps the current candidate pushes the edge the frame came through, judged by the proposed
// position against `old`. Example: `old` is (100, 0, 50×20), moving left to (60, 0); another area
// spans x 40 to 80. `left` becomes 80 and the frame keeps its width, giving (80, 0, 50×20). That
// only touches the other area, so the next pass changes nothing and the loop stops.
QRectF RecipeImportView::nonIntersectingImportAreaFrameRectForProposedFrameRect(
    const QRectF& proposed, const QRectF& old, std::optional<QRectF> excludeFrame) const
{
    double left = proposed.left();
    double top = proposed.top();
    double right = proposed.right();
    double bottom = proposed.bottom();
    bool fromLeft = false;
    bool fromRight = false;
    bool fromTop = false;
    bool fromBottom = false;
    QRectF candidate = proposed;
    // Each pass moves a limit strictly, so a few passes settle it; the bound only guards.
    for (int pass = 0; pass < 64; ++pass) {
        bool changed = false;
        for (const auto& area : m_importAreas) {
            const QRectF frame = area->frame();
            if (excludeFrame && frame == *excludeFrame)
                continue;
            if (!frame.intersects(candidate))
                continue;
            const QRectF overlap = frame.intersected(candidate);
            // Pushed back only across the side it came through: a frame that already lay beside
            // the other one (their spans on the other axis met) is not pushed along that axis.
            const bool besideAcross = old.top() <= frame.bottom() && old.bottom() >= frame.top();
            const bool besideAlong = old.left() <= frame.right() && old.right() >= frame.left();
            const bool pushAcross = besideAcross || !besideAlong;
            const bool pushAlong = besideAlong || !besideAcross;
            if (pushAcross && proposed.x() < old.x()) {
                if (overlap.right() <= old.left() && overlap.right() > left) {
                    left = overlap.right();
                    fromLeft = changed = true;
                }
            } else if (pushAcross && overlap.left() >= old.right() && overlap.left() < right) {
                right = overlap.left();
                fromRight = changed = true;
            }
            if (pushAlong && proposed.y() < old.y()) {
                if (overlap.bottom() <= old.top() && overlap.bottom() > top) {
                    top = overlap.bottom();
                    fromTop = changed = true;
                }
            } else if (pushAlong && overlap.top() >= old.bottom() && overlap.top() < bottom) {
                bottom = overlap.top();
                fromBottom = changed = true;
            }
        }
        // Stops as soon as a pass moves no limit.
        if (!changed)
            break;
        double x0 = proposed.left();
        double x1 = proposed.right();
        if (fromLeft) {
            x0 = left;
            // While drawing a new area, the rubber band keeps its far edge and shrinks; a moved or
            // resized frame keeps its width and shifts instead.
            x1 = m_inDrag ? proposed.right() : left + proposed.width();
        } else if (fromRight) {
            x1 = right;
            // Keeps the width, but never lets the left edge pass the old one, so the frame may
            // shrink.
            x0 = std::max(right - proposed.width(), old.left());
        }
        double y0 = proposed.top();
        double y1 = proposed.bottom();
        if (fromTop) {
            y0 = top;
            y1 = m_inDrag ? proposed.bottom() : top + proposed.height();
        } else if (fromBottom) {
            y1 = bottom;
            y0 = std::max(bottom - proposed.height(), old.top());
        }
        // Rounded outwards to whole numbers on every pass.
        candidate = integral(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    }
    return candidate;
}

int RecipeImportView::sideOfRect(const QRectF& areaRect, QRectF* displayRect, const QSizeF& size) const
{
    QRectF placed;
    int side = 0;
    // The region is the visible rectangle with its top raised by 33 and its bottom by 3: visible 0
    // to 500 gives 33 to 497.
    const QRectF region = visibleRect().adjusted(0, 18, 0, -18).translated(0, 15);
    // Clamps to the bottom first and then to the top, so a pop-up taller than the region sticks to
    // the region's top.
    auto centredVertically = [&] {
        double y = areaRect.center().y() - size.height() / 2.0;
        y = std::min(y, region.bottom() - size.height());
        return std::max(y, region.top());
    };
    const double centredX = areaRect.center().x() - size.width() / 2.0;
    // An area wholly outside the region gets side 0; the sides are tried in the order right,
    // below, above, left, each with a 5-point gap.
    if (areaRect.intersects(region)) {
        const QRectF below(centredX, areaRect.bottom() + 5.0, size.width(), size.height());
        const QRectF above(centredX, areaRect.top() - size.height() - 5.0, size.width(), size.height());
        if (region.height() > size.height() && areaRect.right() + 5.0 + size.width() <= region.right()) {
            side = 1;
            placed = QRectF(areaRect.right() + 5.0, centredVertically(), size.width(), size.height());
        } else if (below.bottom() <= region.bottom() && region.contains(below)) {
            side = 2;
            placed = below;
        } else if (region.contains(above)) {
            side = 3;
            placed = above;
        } else if (region.height() > size.height() && areaRect.left() - 5.0 - size.width() >= region.left()) {
            side = 4;
            placed = QRectF(
                areaRect.left() - size.width() - 5.0, centredVertically(), size.width(), size.height());
        }
    }
    // `placed` stays a null rectangle when no side fits.
    if (displayRect)
        *displayRect = placed;
    return side;
}

void RecipeImportView::formatTextForDisplay(MutableAttributedString& text)
{
    // Empty text is left alone, and no editing pass is opened.
    if (text.length() == 0)
        return;
    text.beginEditing();
    // Runs of three or more line ends become two, from the end so earlier offsets hold.
    const QString& string = text.string();
    // Example: in "a\n\n\n\nb", the search finds "\n\n\n" at 2, the run widens to indices 1 to 4,
    // and two characters from index 3 are deleted, giving "a\n\nb"; the search then goes on before
    // index 1.
    for (qsizetype end = string.size(); end > 0;) {
        const qsizetype start = string.lastIndexOf(QStringLiteral("\n\n\n"), end - 3);
        if (start < 0)
            break;
        qsizetype runStart = start;
        while (runStart > 0 && string.at(runStart - 1) == u'\n')
            --runStart;
        qsizetype runEnd = start + 3;
        while (runEnd < string.size() && string.at(runEnd) == u'\n')
            ++runEnd;
        // Keeps the first two line ends of the run and deletes the rest.
        text.deleteCharactersInRange({ runStart + 2, runEnd - runStart - 2 });
        end = runStart;
    }
    const Range whole { 0, text.length() };
    QList<std::pair<Range, ParagraphStyle>> paragraphs;
    // Changes are gathered first and applied only after each walk, so the runs are not altered
    // while they are enumerated.
    text.enumerateAttribute(
        NSParagraphStyleAttributeName, whole, [&](const QVariant& value, Range range, bool&) {
            // Runs of one character or less keep their style.
            if (range.length <= 1)
                return;
            ParagraphStyle style = value.canConvert<ParagraphStyle>()
                ? value.value<ParagraphStyle>()
                : ParagraphStyle::defaultParagraphStyle();
            // Example: spacing 10 becomes 12, while 6 (not over 6) and 4 become 12 and 10.
            style.paragraphSpacing += style.paragraphSpacing > 6.0 ? 2.0 : 6.0;
            paragraphs.append({ range, style });
        });
    for (const auto& [range, style] : paragraphs)
        text.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(style), range);
    QList<std::pair<Range, QFont>> fonts;
    text.enumerateAttribute(NSFontAttributeName, whole, [&](const QVariant& value, Range range, bool&) {
        if (!value.canConvert<QFont>())
            return;
        QFont font = value.value<QFont>();
        // A font sized in pixels has a point size of -1 and is skipped; only positive sizes under
        // 12 are raised.
        if (font.pointSizeF() > 0 && font.pointSizeF() < 12.0) {
            font.setPointSizeF(12.0);
            fonts.append({ range, font });
        }
    });
    for (const auto& [range, font] : fonts)
        text.addAttribute(NSFontAttributeName, QVariant::fromValue(font), range);
    text.endEditing();
}

QPointF RecipeImportView::clampedToVisible(const QPointF& point) const
{
    const QRectF visible = visibleRect();
    // The max keeps clamp's upper bound at or above the lower one even for an empty or inverted
    // visible rectangle.
    return QPointF(std::clamp(point.x(), visible.left(), std::max(visible.left(), visible.right())),
        std::clamp(point.y(), visible.top(), std::max(visible.top(), visible.bottom())));
}

void RecipeImportView::mouseDownAtPoint(const QPointF& point)
{
    // A miss arms a new rubber band at the point; a hit asks the area what kind of press it was
    // and arms the matching flag, and nothing moves until the first drag.
    m_targetAreaIndex = importAreaContainingPoint(point);
    if (m_targetAreaIndex == NotFound) {
        m_dragOrigin = point;
        m_dragRect = QRectF(point, QSizeF(0, 0));
        m_willDrag = true;
        return;
    }
    const std::shared_ptr<ImportArea> area = m_importAreas.at(m_targetAreaIndex);
    const QRectF frame = area->frame();
    switch (area->eventTypeForMouseDownAtPoint(point)) {
    case ImportArea::ChoiceEvent:
        m_willClick = true;
        redraw();
        break;
    case ImportArea::MoveEvent:
        // The offset keeps the grabbed spot under the pointer while moving.
        m_moveOffset = point - frame.topLeft();
        m_willMove = true;
        break;
    case ImportArea::ResizeEvent:
        // Distance from the pointer to the bottom-right corner, added back during the drag so the
        // corner does not jump.
        m_resizeOffset = QSizeF(frame.right() - point.x(), frame.bottom() - point.y());
        m_willResize = true;
        break;
    case ImportArea::CloseEvent:
        m_willClose = true;
        area->setCloseBoxPressed(true);
        redraw();
        break;
    case ImportArea::MenuEvent:
        popUpLabelsMenu(area.get(), point);
        break;
    case ImportArea::NoEvent:
        break;
    }
}

void RecipeImportView::mouseDraggedToPoint(const QPointF& rawPoint)
{
    // The first drag turns an armed drag, move or resize into a live one; click and close stay
    // armed until mouse up.
    if (m_willDrag) {
        m_willDrag = false;
        m_inDrag = true;
    }
    if (m_willMove) {
        m_willMove = false;
        m_inMove = true;
    }
    if (m_willResize) {
        m_willResize = false;
        m_inResize = true;
    }
    const bool tracking = m_inDrag || m_inMove || m_inResize;
    const QPointF point = tracking ? clampedToVisible(rawPoint) : rawPoint;
    ImportArea* area = m_targetAreaIndex >= 0 && m_targetAreaIndex < m_importAreas.size()
        ? m_importAreas.at(m_targetAreaIndex).get()
        : nullptr;

    if (m_inDrag) {
        // The box is normalised from the origin and the current point, so dragging in any
        // direction gives a positive size; the previous rectangle serves as `old`.
        const QRectF proposed(std::min(m_dragOrigin.x(), point.x()), std::min(m_dragOrigin.y(), point.y()),
            std::abs(point.x() - m_dragOrigin.x()), std::abs(point.y() - m_dragOrigin.y()));
        m_dragRect
            = nonIntersectingImportAreaFrameRectForProposedFrameRect(proposed, m_dragRect, std::nullopt);
    } else if (area && m_willClose) {
        // The close box shows as pressed only while the pointer is over it.
        area->setCloseBoxPressed(area->closeBoxContainsPoint(point));
    } else if (area && m_willClick) {
        area->mouseMovedToPoint(point);
    } else if (area && m_inMove) {
        const QRectF frame = area->frame();
        const QRectF proposed(point - m_moveOffset, frame.size());
        area->setFrame(
            nonIntersectingImportAreaFrameRectForProposedFrameRect(proposed, frame, m_targetAreaIndex),
            false);
    } else if (area && m_inResize) {
        const QRectF frame = area->frame();
        // Example: with a frame left of 100 and a corner dragged to x 110, x is raised to 124 (the
        // 24-point minimum width).
        QPointF corner = clampedToVisible(point + QPointF(m_resizeOffset.width(), m_resizeOffset.height()));
        corner.setX(std::max(corner.x(), frame.left() + kMinimumResizeWidth));
        corner.setY(std::max(corner.y(), frame.top() + kMinimumResizeHeight));
        const QRectF proposed(frame.topLeft(), corner);
        area->setFrame(
            nonIntersectingImportAreaFrameRectForProposedFrameRect(proposed, frame, m_targetAreaIndex));
    }

    // Past the visible text the view scrolls along.
    if (tracking && !m_fixedVisibleRect) {
        const QRectF visible = visibleRect();
        // Scrolls by how far the raw, unclamped pointer has passed the visible top or bottom edge.
        if (rawPoint.y() > visible.bottom())
            verticalScrollBar()->setValue(
                verticalScrollBar()->value() + int(rawPoint.y() - visible.bottom()));
        else if (rawPoint.y() < visible.top())
            verticalScrollBar()->setValue(verticalScrollBar()->value() - int(visible.top() - rawPoint.y()));
    }
    redraw();
}

void RecipeImportView::mouseUpAtPoint(const QPointF& point)
{
    std::shared_ptr<ImportArea> area = m_targetAreaIndex >= 0 && m_targetAreaIndex < m_importAreas.size()
        ? m_importAreas.at(m_targetAreaIndex)
        : nullptr;
    if (m_inDrag) {
        QRectF rect = m_dragRect;
        // A click with no real drag still makes an area, at least 24×20: a 10×5 box grows to
        // 24×20.
        rect.setWidth(std::max(rect.width(), kMinimumNewAreaWidth));
        rect.setHeight(std::max(rect.height(), kMinimumNewAreaHeight));
        const std::shared_ptr<ImportArea> added
            = ImportArea::areaWithFrame(integral(rect), m_snapToText, this);
        m_importAreas.append(added);
        layoutChoicePopups();
        if (m_delegate)
            m_delegate->didAddArea(added.get());
    } else if (area && (m_inMove || m_inResize)) {
        // Commits the final frame through setFrame's default second argument, while a move passed
        // false during the drag.
        area->setFrame(area->frame());
    } else if (area && m_willClick) {
        area->mouseUpAtPoint(point);
        if (m_delegate)
            m_delegate->definedArea(area.get());
    } else if (area && m_willClose) {
        area->setCloseBoxPressed(false);
        // The close happens only if the button is released over the close box, so dragging off it
        // cancels.
        if (area->closeBoxContainsPoint(point)) {
            // The task holds the area, so it lives until the close runs, whatever happens first.
            QPointer<RecipeImportView> view(this);
            // The QPointer makes the delayed task do nothing if the view is gone by then.
            RunLoop::postAfterDelay(kCloseDelay, [view, area] {
                if (view)
                    view->closeArea(area.get());
            });
        }
    }
    // Every gesture flag is cleared, whichever gesture ran.
    m_willResize = m_willDrag = m_willMove = m_willClose = m_willClick = false;
    m_inDrag = m_inMove = m_inResize = false;
    m_dragRect = QRectF();
    m_targetAreaIndex = NotFound;
    redraw();
}

void RecipeImportView::paste()
{
    insertFromMimeData(QApplication::clipboard()->mimeData());
}

bool RecipeImportView::canInsertFromMimeData(const QMimeData* source) const
{
    // Plain text, HTML and RTF are accepted.
    return source
        && (source->hasText() || source->hasHtml() || source->hasFormat(QStringLiteral("text/rtf")));
}

void RecipeImportView::insertFromMimeData(const QMimeData* source)
{
    if (!source)
        return;
    // The delegate is asked first, with overwrite set; if it answers true, the text view inserts
    // nothing.
    if (m_delegate && m_delegate->readPasteboardData(source, true))
        return;
    QTextEdit::insertFromMimeData(source);
}

void RecipeImportView::dropEvent(QDropEvent* event)
{
    // The text control would insert a drop inside an edit block, whose layout waits for the
    // block's end: the areas found meanwhile would lie over text not laid out, with no size.
    // Dropped text is taken as pasted text is.
    if (!canInsertFromMimeData(event->mimeData())) {
        QTextEdit::dropEvent(event);
        return;
    }
    // An accepted drop takes the same path as paste.
    event->acceptProposedAction();
    insertFromMimeData(event->mimeData());
}

void RecipeImportView::redraw()
{
    viewport()->update();
}

QPointF RecipeImportView::documentPoint(const QPointF& viewportPoint) const
{
    // Adds the scroll offsets, the inverse of the origin used by visibleRect.
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void RecipeImportView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPointer<RecipeImportView> view(this);
        // Posted with no delay so the delegate runs after the text view has handled the key.
        RunLoop::postAfterDelay(0.0, [view] {
            if (view && view->m_delegate)
                view->m_delegate->importViewDidReceiveReturnCharacter(view);
        });
    }
    // The block count before the key is kept, so that a newly created block can be detected.
    const int blocks = document()->blockCount();
    QTextEdit::keyPressEvent(event);
    // A block break the user types is a line end of the text, also inside a soft-cut piece.
    QTextCursor cursor = textCursor();
    if (document()->blockCount() > blocks && SoftParagraphBreaks::isSoft(cursor.block())) {
        QTextBlockFormat format = cursor.blockFormat();
        format.clearProperty(SoftParagraphBreaks::kSoftBreakProperty);
        cursor.setBlockFormat(format);
    }
}

void RecipeImportView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    // A left press never reaches the text view, so focus is set here by hand.
    setFocus(Qt::MouseFocusReason);
    mouseDownAtPoint(documentPoint(event->position()));
}

void RecipeImportView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click acts as another press.
    mousePressEvent(event);
}

void RecipeImportView::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button is left to the text view.
    if (!(event->buttons() & Qt::LeftButton)) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    mouseDraggedToPoint(documentPoint(event->position()));
}

void RecipeImportView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    mouseUpAtPoint(documentPoint(event->position()));
}

void RecipeImportView::paintEvent(QPaintEvent* event)
{
    // The text is painted first and the overlays on top of it.
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF visible = visibleRect();
    // The translation lets everything below draw in document coordinates.
    painter.translate(-visible.topLeft());
    if (m_inDrag) {
        QPainterPath drag;
        drag.addRoundedRect(m_dragRect, ImportArea::kCornerRadius, ImportArea::kCornerRadius);
        painter.fillPath(drag, QColor(128, 128, 128, 128));
        painter.setPen(QPen(Qt::darkGray, 1.0));
        painter.drawPath(drag);
    }
    // Three separate passes put every close box over all area bodies, and every pop-up over both.
    for (const auto& area : m_importAreas)
        area->draw(painter);
    for (const auto& area : m_importAreas)
        area->drawCloseBox(painter);
    for (const auto& area : m_importAreas) {
        if (!area->isDefined())
            area->drawChoicesPopupIfNeeded(&painter);
    }
    // A soft shadow along the visible bottom edge.
    QLinearGradient shadow(0, visible.bottom() - 10, 0, visible.bottom());
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor(0, 0, 0, 40));
    painter.fillRect(QRectF(visible.left(), visible.bottom() - 10, visible.width(), 10), shadow);
}
