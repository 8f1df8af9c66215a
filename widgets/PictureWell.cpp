#include "PictureWell.h"

namespace PictureWell
{

DoubleClick doubleClickAction(bool opensImagePanel, bool recipeHasDefaultImage)
{
    if (!opensImagePanel)
        return DoubleClick::CloseImagePanelAndAddImage;
    return recipeHasDefaultImage ? DoubleClick::AddImage : DoubleClick::ShowImagePanel;
}

QRect panelGeometryForContentSize(const QRect& panel, const QSize& content)
{
    // Integer centres: keep twice the centre, so odd widths do not drift.
    const int doubledCentre = 2 * panel.x() + panel.width();
    const int x = (doubledCentre - content.width()) / 2;
    return QRect(QPoint(x, panel.y()), content);
}

} // namespace PictureWell
