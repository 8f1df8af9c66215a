/*
 * A label that pins its window-text colour to the application palette's active or disabled text
 * colour. The colour is reapplied at construction, on setEnabled, and on every enabled-state
 * change event.
 */
#include "DisablingTextField.h"

#include <QApplication>
#include <QEvent>

DisablingTextField::DisablingTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    applyTextColor();
}

void DisablingTextField::setEnabled(bool enabled)
{
    // setEnabled hides QWidget's non-virtual one. Calls made through a QWidget pointer skip it,
    // and changeEvent covers those.
    QLabel::setEnabled(enabled);
    applyTextColor();
}

QColor DisablingTextField::textColor() const
{
    // Reads the label's own active colour, which applyTextColor keeps equal to the one it chose.
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void DisablingTextField::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyTextColor();
}

void DisablingTextField::applyTextColor()
{
    // Takes the standard colours from the application palette, because the label's own palette has
    // already been overwritten.
    const QPalette standard = QApplication::palette(this);
    const QColor color = isEnabled() ? standard.color(QPalette::Active, QPalette::WindowText)
                                     : standard.color(QPalette::Disabled, QPalette::WindowText);
    QPalette own = palette();
    // Skips setPalette when the colour is already right.
    if (own.color(QPalette::Active, QPalette::WindowText) == color)
        return;
    // All three groups get the same colour, so the shown colour does not depend on which group Qt
    // picks.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        own.setColor(group, QPalette::WindowText, color);
    setPalette(own);
}
