/*
 * A header view that paints each section itself on the themed header image, with the section's
 * header text or "Title" centred in a bold font one point smaller than the widget's. The sort
 * arrow is drawn by the style, and the title area narrows to stay clear of it. While the image has
 * loaded, each section takes the image's height, and its width comes from QHeaderView.
 */
#include "PolishedColumnHeaderCell.h"

#include "IsEmpty.h"
#include "ThemedArtwork.h"

#include <QPainter>
#include <QStyleOptionHeader>

PolishedColumnHeaderCell::PolishedColumnHeaderCell(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
    , m_metalBg(ThemedArtwork::image(QStringLiteral("polished_header_bg")))
{
}

QString PolishedColumnHeaderCell::titleForSection(int logicalIndex) const
{
    const QString text
        = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    // Without a model, and for empty header text, the section shows "Title".
    return isEmpty(text) ? QStringLiteral("Title") : text;
}

QFont PolishedColumnHeaderCell::titleFont() const
{
    QFont bold = font();
    bold.setBold(true);
    // One point smaller but not below 8: 13 gives 12, 8.5 gives 8.
    bold.setPointSizeF(std::max(8.0, bold.pointSizeF() - 1.0));
    return bold;
}

QSize PolishedColumnHeaderCell::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Only the height is replaced; a missing image leaves QHeaderView's size.
    if (!m_metalBg.isNull())
        size.setHeight(m_metalBg.height());
    return size;
}

void PolishedColumnHeaderCell::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Saved and restored so the font and pen set here do not carry into the next section's
    // painting.
    painter->save();
    if (!m_metalBg.isNull()) {
        const qreal imageHeight = m_metalBg.height();
        const QRectF area(rect.x(), rect.y(), rect.width(), rect.height() - 1.0);
        // The image minus its last row is stretched over the section minus its bottom row; that
        // last row is then stretched along rect.bottom(), the section's last row.
        painter->drawImage(area, m_metalBg, QRectF(0, 0, m_metalBg.width(), imageHeight - 1.0));
        painter->drawImage(QRectF(rect.x(), rect.bottom(), rect.width(), 1.0), m_metalBg,
            QRectF(0, imageHeight - 1.0, m_metalBg.width(), 1.0));
    }
    QRect titleArea = rect;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        // Ascending order draws the SortDown arrow, descending SortUp.
        option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                          : QStyleOptionHeader::SortUp;
        const QRect arrow = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
        option.rect = arrow;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, painter, this);
        // The title stays centred and clear of the indicator.
        const int inset = std::min(rect.width() / 2, std::max(0, rect.right() - arrow.left() + 1));
        // An arrow in the left half leaves the title area whole.
        if (arrow.left() > rect.center().x())
            titleArea.adjust(inset, 0, -inset, 0);
    }
    painter->setFont(titleFont());
    painter->setPen(Qt::black);
    painter->drawText(titleArea, Qt::AlignCenter, titleForSection(logicalIndex));
    painter->restore();
}
