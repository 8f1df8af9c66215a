#pragma once

#include <QRect>
#include <QSize>

// The decisions of the recipe picture well, apart from the widgets.
namespace PictureWell
{

enum class DoubleClick {
    ShowImagePanel, // the well on the recipe page, with a picture of its own
    AddImage, // the well on the recipe page, with only the default picture
    CloseImagePanelAndAddImage, // the well in the picture panel
};

DoubleClick doubleClickAction(bool opensImagePanel, bool recipeHasDefaultImage);

// The picture panel's geometry (inside its decorations, y downwards) for content of `content`:
// its top edge and horizontal centre stay.
QRect panelGeometryForContentSize(const QRect& panel, const QSize& content);

} // namespace PictureWell
