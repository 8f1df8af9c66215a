/*
 * Computes split-view geometry and pane choices as pure functions of their arguments, passing
 * every incoming size through size() first. maximumDividerPosition and resizeMainSplitter both
 * reserve the middle pane's and the recipe page's minimum widths plus the inner divider.
 * proportionalLeftWidth supplies a starting width for resizeMainSplitter. The remaining functions
 * pick a header title and a print target from which table is hidden.
 */
#include "SplitViewRules.h"

#include "Localized.h"

#include <algorithm>
#include <cmath>

namespace
{

// A size from a window or splitter: negative or non-finite values (a window not yet laid out)
// count as zero.
double size(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

} // namespace

double SplitViewRules::minimumDividerPosition()
{
    return KROutlineViewMinWidth;
}

double SplitViewRules::maximumDividerPosition(
    double splitViewWidth, double innerDividerThickness, bool deviceCollectionSelected)
{
    const double width = size(splitViewWidth);
    const double middleMinimum = deviceCollectionSelected ? DropboxInfoViewMinWidth : RecipeTableViewMinWidth;
    const double roomForRight = width - (middleMinimum + RecipeViewerMinWidth + size(innerDividerThickness));
    // For example, with width 1200 and inner divider 1, roomForRight is 1200 − 616 = 584 and a
    // quarter is 300, giving 300. Width 800 gives min(200, 184) = 184, and width 600 gives max(0,
    // −16) = 0.
    return std::max(0.0, std::min(width / 4.0, roomForRight));
}

SplitViewRules::PaneFrames SplitViewRules::resizeMainSplitter(
    QSizeF splitViewSize, double oldLeftWidth, double innerDividerThickness, double mainDividerThickness)
{
    const double width = size(splitViewSize.width());
    const double height = size(splitViewSize.height());
    const double divider = size(mainDividerThickness);
    const double rightMinimum = RecipeTableViewMinWidth + RecipeViewerMinWidth + size(innerDividerThickness);

    double left = size(oldLeftWidth);
    double right = width - divider - left;
    // For example, with width 900, both dividers 1 and old left 300, right is 599, which is under
    // 616. Right becomes 616 and left becomes 283.
    if (right < rightMinimum) {
        right = rightMinimum;
        left = std::max(0.0, width - divider - right);
    } else if (left < KROutlineViewMinWidth) {
        left = KROutlineViewMinWidth;
        right = width - divider - left;
    }
    return { QRectF(0.0, 0.0, left, height), QRectF(left + divider, 0.0, right, height) };
}

double SplitViewRules::proportionalLeftWidth(double splitViewWidth, double fraction)
{
    // The fraction is clamped to 0–1. A 1000-point view at 0.1 gives 123, not 100.
    return std::max(KROutlineViewMinWidth, size(splitViewWidth) * std::min(size(fraction), 1.0));
}

QSizeF SplitViewRules::outlineViewSize(const PaneFrames& frames, double outlineViewHeight)
{
    return QSizeF(frames.left.width(), std::max(size(outlineViewHeight), frames.left.height()));
}

SplitViewRules::BottomBarButtons<QRectF> SplitViewRules::bottomBarFrames(
    double middlePaneX, double recipePageX, double barHeight, const BottomBarButtons<QSizeF>& sizes)
{
    const double height = size(barHeight);
    auto frame = [height](double x, QSizeF button) {
        button = QSizeF(size(button.width()), size(button.height()));
        // Centred vertically: a 20-high button in a 30-high bar gets y 5. A button taller than the
        // bar gets a negative y.
        return QRectF(QPointF(x, (height - button.height()) / 2.0), button);
    };
    // One point left of the pane's x, but never below 0.
    const double middle = std::max(0.0, size(middlePaneX) - 1.0);
    const double page = std::max(0.0, size(recipePageX) - 1.0);
    return { frame(0.0, sizes.addCollection), frame(middle, sizes.addRecipe),
        frame(middle, sizes.addGroceryList), frame(page, sizes.importButton) };
}

QString SplitViewRules::tableHeaderTitle(bool groceryListsTableHidden)
{
    return groceryListsTableHidden ? localized("Recipes") : localized("Grocery Lists");
}

SplitViewRules::PrintingTarget SplitViewRules::printingTarget(
    bool mainWindowIsKey, bool groceryListsTableHidden)
{
    // Any window other than the main one being key gives None, whichever table shows.
    if (!mainWindowIsKey)
        return PrintingTarget::None;
    return groceryListsTableHidden ? PrintingTarget::RecipeTextView : PrintingTarget::GroceryListView;
}
