/*
 * Assembles a stretchable bezel from three pieces into a single transparent premultiplied ARGB
 * image the size of a frame. The caps are drawn first at the two edges, then the centre piece is
 * tiled across whatever width is left between them.
 */
#include "CompositeFromPieces.h"

#include <QPainter>
#include <QtMath>

namespace CompositeFromPieces
{

QImage compositeInFrame(
    const QRectF& frame, const QImage& leftImage, const QImage& centerImage, const QImage& rightImage)
{
    if (!(frame.width() > 0) || !(frame.height() > 0))
        return {};
    // The size is rounded up so a fractional frame is fully covered. For example, 80.5×21.2 gives
    // an 81×22 image.
    const QSize size(qCeil(frame.width()), qCeil(frame.height()));
    QImage composite(size, QImage::Format_ARGB32_Premultiplied);
    if (composite.isNull())
        return {}; // too large to allocate
    // Starting transparent lets a null piece, or a gap, stay see-through.
    composite.fill(Qt::transparent);

    const qreal width = frame.width();
    const qreal height = frame.height();
    // Caps keep their natural pixel width. A null cap counts as 0 wide, so the centre grows into
    // its space.
    const qreal leftWidth = leftImage.isNull() ? 0 : leftImage.width();
    const qreal rightWidth = rightImage.isNull() ? 0 : rightImage.width();

    QPainter painter(&composite);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!leftImage.isNull())
        painter.drawImage(QRectF(0, 0, leftWidth, height), leftImage, QRectF(leftImage.rect()));
    if (!rightImage.isNull())
        painter.drawImage(
            QRectF(width - rightWidth, 0, rightWidth, height), rightImage, QRectF(rightImage.rect()));
    // When the two caps together are wider than the frame, this is 0 or less, the centre is
    // skipped, and the caps overlap.
    const qreal centerWidth = width - leftWidth - rightWidth;
    if (!centerImage.isNull() && centerWidth > 0) {
        // Tiles start at the image's origin, as a pattern colour would, and span the full height.
        const QImage tile = centerImage.scaled(centerImage.width(), size.height());
        // Only the height is rescaled, to the rounded-up image height. The brush repeats the tile
        // from the image origin, so a tile can be cut off at the right cap.
        painter.fillRect(QRectF(leftWidth, 0, centerWidth, height), QBrush(tile));
    }
    return composite;
}

} // namespace CompositeFromPieces
