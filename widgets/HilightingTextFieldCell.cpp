/*
 * Paints a text cell as the style's item panel and then its text, whose font, colour and shadow
 * lookFor picks from the selection state. The text sits vertically centred in a frame a seventh
 * taller than the text and inset 2 points on each side. Unwrapped text is folded to one line and
 * elided, and the same elision test decides whether a tool tip shows the whole text. Subclasses
 * can call drawPanel and drawTextInFrame with a frame of their own.
 */
#include "HilightingTextFieldCell.h"

#include "AttributedString.h"
#include "StringHeight.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace
{

// The text sits this far in from the cell's sides.
constexpr qreal TextInset = 2.0;

} // namespace

HilightingTextFieldCell::TextLook HilightingTextFieldCell::lookFor(const QFont& font, bool highlighted) const
{
    // Unselected cells keep the given font in black with no shadow.
    TextLook look { font, QColor(Qt::black), false };
    if (!highlighted)
        return look;
    look.color = Qt::white;
    // Bold highlighting wins over the bezel style; RoundedBezelStyle restores black text only when
    // bold highlighting is off.
    if (m_boldTitleHighlighting) {
        look.font.setBold(true);
        look.shadow = true;
    } else if (m_bezelStyle == RoundedBezelStyle) {
        look.color = Qt::black;
    }
    return look;
}

QRectF HilightingTextFieldCell::centredTextFrame(const QRectF& cellFrame, qreal textHeight)
{
    // Example: a text height of 14 gives 14 + 2 = 16. In a 12-high cell that is capped to 12; in a
    // 20-high cell the frame starts 2 points below the top.
    const qreal height = std::min(textHeight + 2 * textHeight / 14, cellFrame.height());
    return QRectF(
        cellFrame.x(), cellFrame.y() + (cellFrame.height() - height) / 2, cellFrame.width(), height);
}

qreal HilightingTextFieldCell::textHeight(const QString& text, const QFont& font, qreal cellWidth)
{
    // Wrapping is measured in the width left after both insets.
    return StringHeight::heightWithAttributes(
        text, { { NSFontAttributeName, QVariant::fromValue(font) } }, cellWidth - 2 * TextInset);
}

QString HilightingTextFieldCell::singleLineText(const QString& text, const QFont& font, qreal cellWidth)
{
    QString line = text;
    // Line breaks become spaces so the text fits on one line. The max keeps a cell narrower than
    // its insets from giving a negative width.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font).elidedText(
        line, Qt::ElideRight, std::max<qreal>(0, cellWidth - 2 * TextInset));
}

bool HilightingTextFieldCell::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Applies only to cells that do not wrap, and only when the model supplies no tool tip of its
    // own.
    if (event && event->type() == QEvent::ToolTip && !option.features.testFlag(QStyleOptionViewItem::WrapText)
        && !index.data(Qt::ToolTipRole).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // Uses the same font as painting, since bold highlighting can cut text short that would
        // fit in the plain font.
        const QFont font = lookFor(option.font, option.state.testFlag(QStyle::State_Selected)).font;
        // Any change from folding or eliding counts as cut short, so a text with line breaks gets
        // a tool tip even when it is short.
        if (!text.isEmpty() && singleLineText(text, font, option.rect.width()) != text) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void HilightingTextFieldCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    drawPanel(painter, option, index);
    drawTextInFrame(painter, option, index, option.rect);
}

void HilightingTextFieldCell::drawPanel(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
}

void HilightingTextFieldCell::drawTextInFrame(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index, const QRectF& frame) const
{
    QString text = index.data(Qt::DisplayRole).toString();
    // There is nothing to draw for empty text or a frame with no width.
    if (text.isEmpty() || frame.width() <= 0)
        return;
    const TextLook look = lookFor(option.font, option.state.testFlag(QStyle::State_Selected));
    const bool wrap = option.features.testFlag(QStyleOptionViewItem::WrapText);
    if (!wrap)
        text = singleLineText(text, look.font, frame.width());
    const qreal height
        = wrap ? textHeight(text, look.font, frame.width()) : QFontMetricsF(look.font).height();
    // The side insets are applied after centring, so the computed height is kept.
    const QRectF textFrame = centredTextFrame(frame, height).adjusted(TextInset, 0, -TextInset, 0);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? int(Qt::TextWordWrap) : 0);

    painter->save();
    // Clipping to the frame keeps wrapped text and the shadow inside this cell.
    painter->setClipRect(frame, Qt::IntersectClip);
    painter->setFont(look.font);
    if (look.shadow) {
        painter->setPen(Qt::black);
        // The shadow is drawn first, one point lower, so the coloured text lands on top of it.
        painter->drawText(textFrame.translated(0, 1), flags, text);
    }
    painter->setPen(look.color);
    painter->drawText(textFrame, flags, text);
    painter->restore();
}
