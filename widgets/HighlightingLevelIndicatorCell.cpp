/*
 * Paints a cell as the style's item-view panel with a horizontal progress bar over it. The bar's
 * fill comes from the cell's display number, placed between the delegate's minimum and maximum by
 * levelFraction.
 */
#include "HighlightingLevelIndicatorCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

double HighlightingLevelIndicatorCell::levelFraction(double value, double minValue, double maxValue)
{
    // A NaN or infinite input, or an empty or inverted range, gives an empty bar instead of
    // dividing by zero.
    if (!std::isfinite(value) || !std::isfinite(minValue) || !std::isfinite(maxValue)
        || !(maxValue > minValue))
        return 0.0;
    // For example, 0.25 in the default range 0 to 1 gives 0.25, and values outside the range stick
    // at 0 or 1.
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0, 1.0);
}

void HighlightingLevelIndicatorCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // The text is cleared so the panel draws only the background and selection, not the number
    // under the bar.
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    bool isNumber = false;
    const double value = index.data(Qt::DisplayRole).toDouble(&isNumber);
    if (!isNumber)
        return;
    // A thousand steps keep the integer progress fine-grained, so a fraction of 0.25 becomes 250.
    constexpr int Steps = 1000;
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.state = (option.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
    bar.palette = option.palette;
    bar.minimum = 0;
    bar.maximum = Steps;
    bar.progress = int(std::lround(levelFraction(value, m_minValue, m_maxValue) * Steps));
    bar.textVisible = false;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}
