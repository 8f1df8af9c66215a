// The library window's panes meet as they are drawn: the recipe list and the page edge to edge,
// with a divider that takes no room and is still dragged by its place; the search fields sit on
// the results with nothing between them.
#include "Journey.h"
#include "MainWindow.h"
#include "SearchController.h"
#include "SearchImportWiring.h"
#include "SearchSplitView.h"

#include <QSplitter>
#include <QTest>

namespace
{

using PaneDividerJourney = Journey;

int leftEdgeInWindow(QWidget* widget, QWidget* window)
{
    return widget->mapTo(window, QPoint(0, 0)).x();
}

TEST_F(PaneDividerJourney, TheListAndThePageMeetEdgeToEdgeAndTheDividerStillDrags)
{
    start();
    MainWindow& library = window();
    library.resize(1200, 800);
    settle();
    QSplitter* panes = library.recipeViewSplitter();
    QWidget* list = panes->widget(0);
    QWidget* recipePage = panes->widget(1);
    EXPECT_EQ(leftEdgeInWindow(list, &library) + list->width(), leftEdgeInWindow(recipePage, &library))
        << "a divider takes room between the list and the page";

    SearchSplitView* search = program().searchImport().searchController()->splitView();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->bottomArea()->y(), search->topArea()->y() + search->topArea()->height())
        << "a divider takes room between the search fields and the results";

    // Dragged where the panes meet, the divider moves them.
    QSplitterHandle* divider = panes->handle(1);
    const int listWidth = list->width();
    const QPoint grab = divider->mapFrom(panes, QPoint(list->width(), panes->height() / 2));
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(80, 0)),
        divider->mapToGlobal(QPointF(grab + QPoint(80, 0))), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &move);
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, grab + QPoint(80, 0));
    settle();
    EXPECT_NEAR(list->width(), listWidth + 80, 3);
    EXPECT_EQ(leftEdgeInWindow(list, &library) + list->width(), leftEdgeInWindow(recipePage, &library));
    const QStringList shown = recipeListNames();
    quitByMenu();

    const auto stored = readStore();
    for (const QString& name : shown)
        EXPECT_TRUE(stored->recipeNamed(name)) << name.toStdString();
}

} // namespace
