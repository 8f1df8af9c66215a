/*
 * An item delegate that draws its title as a styled push button inset in the row, and emits
 * clicked(index) for a left press and release on the same row's button. editorEvent arms
 * m_pressedIndex on a press and clears it on each left release, and paint reads it to draw the
 * armed row sunken. Its own editor is never created.
 */
#include "MoreResultsCell.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

MoreResultsCell::MoreResultsCell(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_title(QCoreApplication::translate("MoreResultsCell", "more results\u2026"))
{
}

QRectF MoreResultsCell::buttonFrame(const QRectF& cellFrame)
{
    // A cell spanning x 0 to 300 gives a button from 5 to 295, the same height as the row.
    return cellFrame.adjusted(5.0, 0.0, -5.0, 0.0);
}

void MoreResultsCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionButton button;
    button.rect = buttonFrame(option.rect).toAlignedRect();
    button.text = m_title;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    // Only the enabled bit of the view's state is kept, so a selection or focus state does not
    // change the button's look.
    button.state = option.state & QStyle::State_Enabled;
    // The validity test keeps an invalid index from matching the cleared m_pressedIndex.
    if (m_pressedIndex.isValid() && m_pressedIndex == index)
        button.state |= QStyle::State_Sunken;
    else
        button.state |= QStyle::State_Raised;
    const QWidget* widget = option.widget;
    // Without a widget in the option, the application style draws the button.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

QSize MoreResultsCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    QStyleOptionButton button;
    button.text = m_title;
    button.fontMetrics = option.fontMetrics;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, m_title);
    // The style adds its button margins around the text size; the extra 10 matches the 5-point
    // inset buttonFrame takes on each side.
    return style->sizeFromContents(QStyle::CT_PushButton, &button, text, widget) + QSize(10, 0);
}

bool MoreResultsCell::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Non-mouse events, other buttons and disabled rows return false, so the view handles them
    // itself.
    if (!mouse || mouse->button() != Qt::LeftButton || !option.state.testFlag(QStyle::State_Enabled))
        return false;
    const bool inside = buttonFrame(option.rect).contains(mouse->position());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!inside)
            return false;
        // A double click arms the row like a press; the persistent index follows the row if it
        // moves before the release.
        m_pressedIndex = index;
        return true;
    case QEvent::MouseButtonRelease: {
        const bool wasPressed = m_pressedIndex.isValid() && m_pressedIndex == index;
        // Every left release clears the armed row, so a press never stays armed past its release.
        m_pressedIndex = QPersistentModelIndex();
        if (wasPressed && inside)
            emit clicked(index);
        // A release on the armed row is consumed even outside the button, but only a release
        // inside emits.
        return wasPressed;
    }
    default:
        return false;
    }
}
