/*
 * Draws a combo box as a label-only pop-up button, with a translucent dark pill behind it while
 * the hover tracker says so and the button is enabled. Show installs the tracker and Hide removes
 * it. Enter and Leave events feed the tracker and repaint. A resize refreshes the tracker's bounds
 * only while it has a nonzero tag.
 */
#include "HighlightingPopUpButton.h"

#include "CocoaDevCategory.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

HighlightingPopUpButton::HighlightingPopUpButton(QWidget* parent)
    : QComboBox(parent)
{
    setAttribute(Qt::WA_Hover);
}

bool HighlightingPopUpButton::pointerInside() const
{
    // This asks where the cursor is now rather than relying on past events, so a button shown
    // under a still pointer starts out hovered.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

bool HighlightingPopUpButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // In a window: the tracking area covers the bounds.
        m_tracker.install(pointerInside());
        break;
    case QEvent::Hide:
        m_tracker.remove();
        break;
    case QEvent::Enter:
        m_tracker.mouseEntered(m_tracker.tag());
        update();
        break;
    case QEvent::Leave:
        m_tracker.mouseExited(m_tracker.tag());
        update();
        break;
    default:
        break;
    }
    return QComboBox::event(event);
}

void HighlightingPopUpButton::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    // Keeps the hover if either the tracker already had it or the pointer is inside the new
    // bounds.
    if (m_tracker.tag() != 0)
        m_tracker.boundsChanged(m_tracker.mouseOver() || pointerInside());
}

void HighlightingPopUpButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    if (showsHover()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Dark grey at 45% alpha. A radius of half the height makes both ends fully round.
        painter.setBrush(QColor(64, 64, 64, int(0.45 * 255)));
        painter.drawPath(CocoaDevCategory::bezierPathWithRoundRectInRect(QRectF(rect()), height() / 2.0));
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The border and background within a frame 10 points narrower.
    option.rect = rect().adjusted(5, 0, -5, 0);
    option.frame = false;
    // Only the combo box label is drawn, inset 5 points on each side, with no frame.
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
