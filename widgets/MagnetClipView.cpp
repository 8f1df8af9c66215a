/*
 * Builds the recipe-page picture: an editable image view turned by the rotation, with a
 * mouse-transparent clip view covering the whole widget on top. Every resize lays both out again.
 * The well's square is measured from the bottom-left corner, and the image view grows by the room
 * its turned corners need. The clip's offset is the middle of the square's top edge.
 */
#include "MagnetClipView.h"

#include "MagnetView.h"
#include "RecipeImageView.h"

#include <QResizeEvent>
#include <cmath>

namespace
{

// Room around the square for its turned corners.
int turnedMargin(double side, double degrees)
{
    const double radians = std::abs(degrees) * M_PI / 180.0;
    // A square turned by an angle has a bounding box of side × (cos + sin), and half the growth
    // goes on each side. For 128 at 3 degrees: 128 × 1.051 = 134.5, a growth of 6.5, so a margin
    // of 3.25 rounded up to 4.
    return int(std::ceil((side * (std::cos(radians) + std::sin(radians)) - side) / 2.0));
}

} // namespace

MagnetClipView::MagnetClipView(QWidget* parent)
    : QWidget(parent)
{
    m_imageView = new RecipeImageView(this);
    m_imageView->setRotation(m_rotation);
    m_imageView->setOpensImagePanel(true);
    m_imageView->setCanBecomeFirstResponder(true);
    m_imageView->setEditable(true);
    // Above every other subview; clicks go through to the well.
    m_magnet = new MagnetView(this);
    m_magnet->setRotation(m_rotation);
    m_magnet->raise();
    // The starting size is 10 + 128 + 10 = 148 wide and 35 + 128 + 40 = 203 high.
    resize(int(m_imageViewOrigin.x() * 2 + kWellSide), int(m_imageViewOrigin.y() + kWellSide + 40.0));
    layoutSubviews();
}

MagnetClipView::~MagnetClipView() = default;

QRectF MagnetClipView::imageViewFrame() const
{
    return QRectF(m_imageViewOrigin.x(), height() - m_imageViewOrigin.y() - kWellSide, kWellSide, kWellSide);
}

void MagnetClipView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void MagnetClipView::layoutSubviews()
{
    const QRectF well = imageViewFrame();
    const int margin = turnedMargin(kWellSide, m_rotation);
    m_imageView->setGeometry(well.toAlignedRect().adjusted(-margin, -margin, margin, margin));
    m_magnet->setGeometry(rect());
    m_magnet->setTranslateOffset(QPointF(well.x() + well.width() / 2.0, well.y()));
    // Raised again after every layout so the clip stays above the image view.
    m_magnet->raise();
}
