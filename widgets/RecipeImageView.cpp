/*
 * Draws the recipe's picture on black inside a white mat with a dark edge, and takes new pictures
 * from drops, paste, copy and cut, and double clicks. The picture is scaled down to fit and
 * centred. A nonzero rotation shrinks the drawing area to a centred square that still fits once
 * turned. Drops and paste pass through imageFromMimeData and then takeImage, which applies the
 * editable flag and emits imageChanged. setImage and setObjectValue only store and repaint, and
 * the second also resizes the well or its panel. Double clicks are routed by
 * PictureWell::doubleClickAction to the Actions callbacks, and any callback left unset is skipped.
 */
#include "RecipeImageView.h"

#include "BLGradient.h"
#include "InputBudget.h"
#include "OutsideFile.h"
#include "PictureWell.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace
{

// Made once: white at alpha 0.2 to clear, downwards.
const BLGradient& glossGradient()
{
    static const BLGradient gradient
        = BLGradient::gradientWithBeginningColor(QColor(255, 255, 255, 51), QColor(255, 255, 255, 0), -90.0);
    return gradient;
}

// Image data is preferred over URLs. Among URLs, remote ones are skipped and the first local file
// that decodes wins. Null data, or nothing decodable, gives a null image, which takeImage then
// refuses.
QImage imageFromMimeData(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasImage())
        return qvariant_cast<QImage>(data->imageData());
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // Within the budget and only an ordinary file: a dropped pipe or device must not block.
            const std::optional<QByteArray> bytes
                = OutsideFile::read(url.toLocalFile(), InputBudget::kPicture);
            // A failed read (nullopt) and undecodable bytes both end up as a null image, so the
            // loop goes on to the next URL.
            const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

} // namespace

RecipeImageView::RecipeImageView(QWidget* parent)
    : QWidget(parent)
{
    // Focus is what lets key presses, and so the copy, cut and paste shortcuts, reach the view.
    // This matches m_canBecomeFirstResponder starting as true.
    setFocusPolicy(Qt::StrongFocus);
}

void RecipeImageView::setCanBecomeFirstResponder(bool can)
{
    m_canBecomeFirstResponder = can;
    // Without focus the view receives no key presses, so its clipboard shortcuts stop working.
    setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus);
}

void RecipeImageView::setEditable(bool editable)
{
    m_editable = editable;
    // A read-only well refuses drags outright. dragEnterEvent and takeImage check m_editable again
    // as well.
    setAcceptDrops(editable);
}

void RecipeImageView::setRotation(double degrees)
{
    m_rotation = degrees;
    update();
}

QRectF RecipeImageView::pictureRect() const
{
    if (m_rotation == 0.0)
        return rect();
    // The largest square whose turned corners stay inside the view.
    const double radians = std::abs(m_rotation) * M_PI / 180.0;
    // Worked example: at 45 degrees cos + sin is about 1.414, so a 200×300 view gives a side of
    // about 141.4. Turned, that square spans 141.4 × 1.414 = 200, exactly the shorter side. Taking
    // abs treats both turning directions alike.
    const double side = std::min(width(), height()) / (std::cos(radians) + std::sin(radians));
    QRectF square(0, 0, side, side);
    square.moveCenter(QRectF(rect()).center());
    return square;
}

void RecipeImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void RecipeImageView::setObjectValue(const QImage& image)
{
    // The picture's pixel size becomes the content size for the panel or the well.
    const QSize size = image.size();
    setImage(image);
    if (image.isNull())
        return;
    // As the picture panel's content, the panel follows the picture.
    if (isWindow()) {
        // When the well is itself a top-level window, its own frame is recomputed around the new
        // content size.
        setGeometry(PictureWell::panelGeometryForContentSize(geometry(), size));
        return;
    }
    auto* panel = qobject_cast<QMainWindow*>(parentWidget());
    // The panel follows only when this well is the main window's central widget; in any other
    // parent the well just resizes itself.
    if (panel && panel->centralWidget() == this) {
        panel->setGeometry(PictureWell::panelGeometryForContentSize(panel->geometry(), size));
        return;
    }
    resize(size);
}

QSize RecipeImageView::sizeHint() const
{
    return m_image.isNull() ? QSize(128, 128) : m_image.size();
}

void RecipeImageView::doubleClicked()
{
    // An unset callback counts as "not the default picture".
    const bool isDefault = m_actions.currentImageIsDefault && m_actions.currentImageIsDefault();
    switch (PictureWell::doubleClickAction(m_opensImagePanel, isDefault)) {
    case PictureWell::DoubleClick::ShowImagePanel:
        if (m_actions.showImagePanel)
            m_actions.showImagePanel(this);
        break;
    case PictureWell::DoubleClick::AddImage:
        if (m_actions.addImage)
            m_actions.addImage();
        break;
    case PictureWell::DoubleClick::CloseImagePanelAndAddImage:
        // The panel is closed before adding starts, so the add flow begins with no panel open.
        if (m_actions.closeImagePanel)
            m_actions.closeImagePanel();
        if (m_actions.addImage)
            m_actions.addImage();
        break;
    }
}

void RecipeImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    doubleClicked();
}

bool RecipeImageView::takeImage(const QImage& image)
{
    // A read-only well and a null picture are both refused, so a failed drop or paste neither
    // clears the current picture nor emits.
    if (!m_editable || image.isNull())
        return false;
    setImage(image);
    emit imageChanged(image);
    return true;
}

void RecipeImageView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // URLs are accepted here without checking their contents. Whether they actually hold a picture
    // is decided only at drop, which ignores the drop if nothing decodes.
    if (m_editable && (data->hasImage() || data->hasUrls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool RecipeImageView::takeDroppedData(const QMimeData* data)
{
    return takeImage(imageFromMimeData(data));
}

void RecipeImageView::dropEvent(QDropEvent* event)
{
    if (takeDroppedData(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecipeImageView::keyPressEvent(QKeyEvent* event)
{
    QClipboard* clipboard = QApplication::clipboard();
    // Copy works even in a read-only well; cut also needs the well to be editable.
    if (event->matches(QKeySequence::Copy) && !m_image.isNull()) {
        clipboard->setImage(m_image);
        return;
    }
    if (event->matches(QKeySequence::Cut) && !m_image.isNull() && m_editable) {
        clipboard->setImage(m_image);
        setImage(QImage());
        // A null image is emitted so listeners see the picture removed.
        emit imageChanged(QImage());
        return;
    }
    // A paste that yields no picture falls through to the base class instead of being swallowed.
    if (event->matches(QKeySequence::Paste) && takeDroppedData(clipboard->mimeData()))
        return;
    QWidget::keyPressEvent(event);
}

void RecipeImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF bounds = pictureRect();
    // The painter is turned about the square's centre, and the angle is negated so that negative
    // degrees turn clockwise. Only the turned square is filled black; unrotated, the whole exposed
    // area is.
    if (m_rotation != 0.0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(bounds.center());
        painter.rotate(-m_rotation);
        painter.translate(-bounds.center());
        painter.fillRect(bounds, Qt::black);
    } else {
        painter.fillRect(event->rect(), Qt::black);
    }
    if (!m_image.isNull()) {
        // Scaled down proportionally, centred.
        QSizeF shown = QSizeF(m_image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        // Pictures that already fit keep their own size and are never enlarged. For a 200×200
        // area, a 100×50 picture stays 100×50, while a 400×200 picture becomes 200×100.
        if (m_image.width() <= bounds.width() && m_image.height() <= bounds.height())
            shown = m_image.size();
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(bounds.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }
    // A white mat, then a thin dark edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 10.0));
    // The 10-point pen straddles the edge, so 5 points of mat cover the picture's border. It is
    // drawn after the transform, so it turns with the picture.
    painter.drawRect(bounds);
    painter.setPen(QPen(Qt::darkGray, 1.0));
    // The half-point inset puts the 1-point line on pixel centres.
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    // The gloss is for the screen, not for paper.
    if (painter.device()->devType() != QInternal::Printer) {
        // The gloss is drawn under the same transform, so it covers the upper half of the turned
        // square.
        const QRectF upperHalf(bounds.x(), bounds.y(), bounds.width(), bounds.height() / 2.0);
        glossGradient().fillRect(painter, upperHalf);
    }
}
