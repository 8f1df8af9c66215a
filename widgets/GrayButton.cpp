/*
 * A push button drawn from three bezel images chosen by its pressed state. The images are
 * composited to the button's size, and the text is centred in the enabled or disabled button-text
 * colour.
 */
#include "GrayButton.h"

#include "CompositeFromPieces.h"
#include "ThemedArtwork.h"

#include <QPainter>

GrayButton::GrayButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

QStringList GrayButton::bezelImageNames(bool pressed)
{
    // "P" names the pressed artwork and "N" the normal one. For example, pressed gives
    // "tools-buttonLeft-P.tiff".
    const QString state = pressed ? QStringLiteral("P") : QStringLiteral("N");
    return { QStringLiteral("tools-buttonLeft-%1.tiff").arg(state),
        QStringLiteral("tools-buttonFill-%1.tiff").arg(state),
        QStringLiteral("tools-buttonRight-%1.tiff").arg(state) };
}

QImage GrayButton::bezel(const QRectF& frame, bool pressed)
{
    const QStringList names = bezelImageNames(pressed);
    // The names are passed in left, fill, right order, matching compositeInFrame's parameters.
    return CompositeFromPieces::compositeInFrame(frame, ThemedArtwork::image(names.at(0)),
        ThemedArtwork::image(names.at(1)), ThemedArtwork::image(names.at(2)));
}

QSize GrayButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    // Adds 12 units of padding on each side, with a minimum height of 22. For example, 60×16 text
    // gives 84×22.
    return QSize(text.width() + 24, std::max(22, text.height() + 6));
}

void GrayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage image = bezel(QRectF(rect()), isDown());
    // A null bezel, as for an empty rect, is skipped, and the text is still drawn.
    if (!image.isNull())
        painter.drawImage(QRectF(rect()), image);
    painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText)
                               : palette().color(QPalette::Disabled, QPalette::ButtonText));
    // TextShowMnemonic underlines the character after "&" instead of showing the ampersand,
    // matching the size measured in sizeHint.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
