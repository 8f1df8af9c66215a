/*
 * Drives the shown library window through checks of how it looks and how it answers the mouse and
 * keys. The checks are: no grocery list shows behind the recipe page, Tab leaves the recipe list,
 * and the source list keeps its share of the splitter through resizes. A collection row also
 * starts renaming on double-click, and the About panel's mask cuts off its corners. Each test
 * starts the program through the Journey fixture, then lets events run with wait or settle before
 * it reads widget state.
 */
#include "CollectionsOutlineView.h"
#include "GroceryListView.h"
#include "Journey.h"
#include "KRAboutWindow.h"
#include "MainWindow.h"
#include "RecipeTableView.h"

#include <QApplication>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>

namespace
{

using LooksJourney = Journey;

TEST_F(LooksJourney, NothingStandsBehindTheRecipePageButtons)
{
    start();
    window().show();
    wait(1);
    // Every grocery list view among the window's children must be hidden, both at first show and
    // after a round trip through Grocery Lists.
    for (GroceryListView* list : window().findChildren<GroceryListView*>())
        EXPECT_FALSE(list->isVisible()) << "the grocery list shows behind the recipe page";
    clickCollection(QStringLiteral("Grocery Lists"));
    wait(1);
    clickCollection(QStringLiteral("Recipe Library"));
    wait(1);
    for (GroceryListView* list : window().findChildren<GroceryListView*>())
        EXPECT_FALSE(list->isVisible()) << "after visiting the grocery lists";
}

TEST_F(LooksJourney, TabLeavesTheRecipeList)
{
    start();
    window().show();
    // Activating the window lets setFocus give the list real keyboard focus, which the following
    // assert needs.
    QApplication::setActiveWindow(&window());
    clickRecipe(QStringLiteral("Banana Bread"));
    RecipeTableView& list = *window().recipeTableView();
    list.setFocus();
    settle();
    ASSERT_TRUE(list.hasFocus());
    QTest::keyClick(&list, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(list.hasFocus()) << "Tab walked the list's cells";
    // Tab must move focus away, not the current row, so the row still names Banana Bread.
    EXPECT_EQ(recipeListNames().value(list.currentIndex().row()).toStdString(), "Banana Bread");
}

TEST_F(LooksJourney, TheSourceListKeepsItsShareWhenTheWindowGrows)
{
    start();
    window().resize(1180, 760);
    window().show();
    wait(1);
    QSplitter& split = *window().mainSplitter();
    // The share is the first pane's width over the splitter's; at 236 of 1180 that is 0.2, so at
    // 2360 wide the pane must be near 472.
    const double before = double(split.sizes().value(0)) / split.width();
    window().resize(2360, 760);
    wait(1);
    const double after = double(split.sizes().value(0)) / split.width();
    EXPECT_NEAR(after, before, 0.02) << "source list " << split.sizes().value(0) << " of " << split.width();
    // Made small for a while and back: the share comes back too.
    window().resize(700, 760);
    wait(1);
    window().resize(1180, 760);
    wait(1);
    EXPECT_NEAR(double(split.sizes().value(0)) / split.width(), before, 0.02);
}

TEST_F(LooksJourney, ACollectionIsRenamedByDoubleClick)
{
    start();
    window().show();
    clickButton(QStringLiteral("Add a collection"));
    wait(1);
    CollectionsOutlineView& outline = *window().collectionsOutlineView();
    // Leave the editing the new collection starts in, then double-click its row.
    QTest::keyClick(outline.focusWidget() ? outline.focusWidget() : &outline, Qt::Key_Escape);
    settle();
    const QModelIndex row = outline.currentIndex();
    ASSERT_TRUE(row.isValid());
    // Renaming is under way when any visible line edit sits in the outline's viewport.
    auto editing = [&outline] {
        for (QLineEdit* editor : outline.viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return true;
        return false;
    };
    ASSERT_FALSE(editing());
    const QPoint centre = outline.visualRect(row).center();
    // A single click first makes the row current, as a user's click would, before the
    // double-click.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, centre);
    settle();
    EXPECT_TRUE(editing()) << "double-click did not start renaming";
}

TEST_F(LooksJourney, TheAboutPanelHasNoCorners)
{
    start();
    trigger(QStringLiteral("Help"), QStringLiteral("About Kitchora"));
    settle();
    KRAboutWindow* about = nullptr;
    // The last visible About window among the top-level widgets is the one checked.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<KRAboutWindow*>(top); candidate && candidate->isVisible())
            about = candidate;
    ASSERT_TRUE(about);
    const QRegion shape = about->mask();
    ASSERT_FALSE(shape.isEmpty()) << "the corners show what is behind, black without a compositor";
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(about->width() - 1, about->height() - 1)));
    EXPECT_TRUE(shape.contains(about->rect().center()));
    about->close();
    settle();
}

} // namespace
