#pragma once

#include "BLGradient.h"

#include <QColor>

namespace ToolBarColor
{

// The grey behind the recipe page and the import window: the palette's bevel highlight.
QColor toolBarGray();
// Same hue and alpha, saturation 0.175 lower (not below 0) and brightness 0.04 higher (not
// above 1). An invalid colour comes back unchanged.
QColor lightenedColor(const QColor& color);
// The unfocused selection's grey, where the background below ends.
QColor secondarySelectedControlColor();
// Behind the recipe page's strip of buttons and the import window's text: from the toolbar grey as
// a grey level raised by 4/255 (alpha kept) at the top down to the unfocused selection's grey.
BLGradient backgroundGradient();

} // namespace ToolBarColor
