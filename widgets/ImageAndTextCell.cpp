/*
 * Lays out a cell with a picture on its left and the inherited text painting to its right. The
 * picture comes from the decoration role, converted to a QImage. Its size, or its absence, decides
 * both the picture frame and the text frame, and the same text frame places the editor. The
 * decoration is stripped from the style option, so the base class neither draws nor measures the
 * picture.
 */
#include "ImageAndTextCell.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace
{

constexpr qreal ImageMargin = 3.0;
// What a cell without a picture leaves empty on its left.
constexpr qreal EmptyImageSlice = 35.0;

std::optional<QSizeF> sizeOf(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // The device-independent size lets a high-density image take its logical size.
    return QSizeF(image.deviceIndependentSize());
}

} // namespace

QRectF ImageAndTextCell::imageFrameForCellFrame(const QRectF& cellFrame, std::optional<QSizeF> imageSize)
{
    if (!imageSize)
        return QRectF();
    // The picture sits 3 points from the left, centred vertically with the offset rounded up. For
    // example, a 32-high picture in a 37-high cell sits 3 points below the top (2.5 rounded up).
    return QRectF(QPointF(cellFrame.x() + ImageMargin,
                      cellFrame.y() + std::ceil((cellFrame.height() - imageSize->height()) / 2)),
        *imageSize);
}

QRectF ImageAndTextCell::textFrameForCellFrame(const QRectF& cellFrame, std::optional<QSizeF> imageSize)
{
    const qreal slice = imageSize ? imageSize->width() + ImageMargin : EmptyImageSlice;
    // A 32-wide picture takes 35 points, the same as the empty slice. The min keeps a narrow cell
    // from getting a negative width.
    QRectF rest = cellFrame.adjusted(std::min(slice, cellFrame.width()), 0, 0, 0);
    // Example: a 100-wide cell with a 32-wide picture leaves 65 points of text frame from x + 35.
    // That becomes x + 37 and 61 wide, then moves to x + 39, so it ends at the cell's right edge.
    return rest.adjusted(2.0, 1.0, -2.0, -1.0).translated(2.0, 0);
}

QImage ImageAndTextCell::imageOf(const QVariant& decoration, const QSize& iconSize)
{
    switch (decoration.typeId()) {
    case QMetaType::QImage:
        return decoration.value<QImage>();
    case QMetaType::QPixmap:
        return decoration.value<QPixmap>().toImage();
    case QMetaType::QIcon:
        // Icons are rendered at the view's decoration size.
        return decoration.value<QIcon>().pixmap(iconSize).toImage();
    default:
        return QImage();
    }
}

void ImageAndTextCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    drawPanel(painter, option, index);
    const QImage image = imageOf(index.data(Qt::DecorationRole), option.decorationSize);
    const std::optional<QSizeF> imageSize = sizeOf(image);
    if (imageSize)
        painter->drawImage(imageFrameForCellFrame(option.rect, imageSize), image);
    drawTextInFrame(painter, option, index, textFrameForCellFrame(option.rect, imageSize));
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = HilightingTextFieldCell::sizeHint(option, index);
    const std::optional<QSizeF> imageSize
        = sizeOf(imageOf(index.data(Qt::DecorationRole), option.decorationSize));
    // The base hint was measured without the picture. The 3-point margin is added even when there
    // is no picture.
    size.setWidth(size.width() + int(std::ceil((imageSize ? imageSize->width() : 0.0) + ImageMargin)));
    if (imageSize)
        size.setHeight(std::max(size.height(), int(std::ceil(imageSize->height()))));
    return size;
}

void ImageAndTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The picture is this cell's to place, not the style's.
    HilightingTextFieldCell::initStyleOption(option, index);
    // The base sizeHint also goes through this method, so it measures the text only and the
    // picture's width is added once, in sizeHint.
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
}

void ImageAndTextCell::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QImage image = imageOf(index.data(Qt::DecorationRole), option.decorationSize);
    // The editor covers the text frame, so editing lines up with the painted text and leaves the
    // picture visible.
    editor->setGeometry(textFrameForCellFrame(option.rect, sizeOf(image)).toAlignedRect());
}
