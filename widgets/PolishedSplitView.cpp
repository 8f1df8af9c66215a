/*
 * Sets the divider width to zero when the splitter is made.
 */
#include "PolishedSplitView.h"

PolishedSplitView::PolishedSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(dividerThickness());
}
