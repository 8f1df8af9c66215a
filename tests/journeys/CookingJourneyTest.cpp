// A cook's controls around the recipe page: what acts on the shown recipe is off without one, the
// presentation opens beside the library, cooking from the menu counts, listening without a
// microphone says so, the ingredient box keeps its minimum and the picture panel follows the picture.
#include "FetchRequest.h"
#include "ImagePanel.h"
#include "Journey.h"
#include "KitchoraController.h"
#include "LoadedLibraries.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "RVFullScreenContentView.h"
#include "RVFullScreenController.h"
#include "RVFullScreenOverlayView.h"
#include "RVFullScreenSplitView.h"
#include "RVFullScreenWindow.h"
#include "RecipeController.h"
#include "RecipeImageView.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitterHandle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{

using CookingJourney = Journey;

const QString scones = QStringLiteral("Afternoon Tea Scones");

// Finds a strip button by its object name; null when there is none, which the tests assert before
// use.
QToolButton* stripButton(MainWindow& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

// The cooking window showing now, if any.
RVFullScreenWindow* cookingWindow()
{
    // Only a visible window counts, so a closed presentation window that still exists is not
    // returned.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* cooking = qobject_cast<RVFullScreenWindow*>(top); cooking && cooking->isVisible())
            return cooking;
    }
    return nullptr;
}

RVFullScreenContentView* cookingContent()
{
    RVFullScreenWindow* cooking = cookingWindow();
    // Null when no cooking window shows or its content view is of another class.
    return cooking ? qobject_cast<RVFullScreenContentView*>(cooking->contentView()) : nullptr;
}

// The sheet that introduces cooking mode, answered with Continue as soon as it shows.
void continueThroughIntroduction()
{
    // Queued before the trigger, it runs once on the next pass of the event loop, when the sheet
    // is expected up. If no modal widget is active then, it does nothing and the sheet is left
    // unanswered.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        // Every button titled Continue is clicked; other buttons are left alone.
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Continue"))
                button->click();
        }
    });
}

int cookCountOf(ManagedObject* recipe)
{
    // A missing recipe gives -1, which a recipe never cooked (0) can't be taken for.
    return recipe ? recipe->valueForKey(QStringLiteral("cookCount")).toInt() : -1;
}

TEST_F(CookingJourney, WithNoRecipeShownCookEditAndPrintAreOff)
{
    start();
    clickCollection(QStringLiteral("Recently Cooked"));
    // With an empty list nothing is selected, so no recipe is shown on the page.
    ASSERT_TRUE(recipeListNames().isEmpty()) << "a new user has cooked nothing yet";
    for (const char* name : { "cookButton", "editButton", "printButton", "iChatButton" }) {
        QToolButton* button = stripButton(window(), name);
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->isEnabled()) << name << " is enabled with no recipe shown";
        // Each disabled button tells the user, where the pointer rests, what to do first.
        EXPECT_EQ(button->toolTip(), QStringLiteral("Select a recipe first")) << name;
    }
    for (const auto& [menu, item] :
        { std::pair { "Recipe", "Cook Full Screen" }, { "Recipe", "Edit Recipe" }, { "File", "Print…" } }) {
        QAction* action = menuAction(QString::fromUtf8(menu), QString::fromUtf8(item));
        ASSERT_TRUE(action);
        EXPECT_FALSE(action->isEnabled()) << item << " is enabled with no recipe shown";
    }
    // The shortcut of a disabled item starts nothing.
    QTest::keyClick(&window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // Neither a cooking window nor the introduction sheet came up.
    EXPECT_FALSE(cookingWindow());
    EXPECT_FALSE(QApplication::activeModalWidget());

    clickCollection(QStringLiteral("Recipe Library"));
    clickRecipe(scones);
    // Showing a recipe turns every one of the four buttons back on.
    for (const char* name : { "cookButton", "editButton", "printButton", "iChatButton" })
        EXPECT_TRUE(stripButton(window(), name)->isEnabled()) << name;
    EXPECT_TRUE(menuAction(QStringLiteral("Recipe"), QStringLiteral("Cook Full Screen"))->isEnabled());
    EXPECT_TRUE(menuAction(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"))->isEnabled());
}

TEST_F(CookingJourney, PresentOpensTheRecipeInAWindowOfItsOwnBesideAUsableLibrary)
{
    start();
    clickRecipe(scones);
    clickButton(QStringLiteral("Present this recipe"));
    RVFullScreenWindow* presentation = cookingWindow();
    ASSERT_TRUE(presentation) << "Present opened nothing";
    // Cast to QWidget so that two pointers of different classes can be compared.
    EXPECT_NE(static_cast<QWidget*>(presentation), static_cast<QWidget*>(&window()));
    ASSERT_TRUE(cookingContent());
    EXPECT_EQ(cookingContent()->displayedRecipe().name, scones);
    EXPECT_FALSE(QApplication::activeModalWidget());

    // The library still takes clicks: another recipe shows on the page.
    const QString other = recipeListNames().value(recipeListNames().indexOf(scones) == 0 ? 1 : 0);
    clickRecipe(other);
    EXPECT_EQ(page().currentRecipe()->valueForKey(QStringLiteral("name")).toString(), other);
    EXPECT_TRUE(presentation->isVisible());

    presentation->close();
    settle();
    // Closing the presentation leaves no visible cooking window behind.
    EXPECT_FALSE(cookingWindow());
    clickRecipe(scones);
    EXPECT_EQ(page().currentRecipe()->valueForKey(QStringLiteral("name")).toString(), scones);
    EXPECT_TRUE(stripButton(window(), "cookButton")->isEnabled());
}

TEST_F(CookingJourney, CookingFromTheMenuCountsAndIsRecentlyCooked)
{
    start();
    clickRecipe(scones);
    // Armed before the trigger, so that the timer is already queued when the introduction sheet
    // shows.
    continueThroughIntroduction();
    trigger(QStringLiteral("Recipe"), QStringLiteral("Cook Full Screen"));
    ASSERT_TRUE(cookingWindow()) << "cooking mode did not start";
    // Escape on the content view leaves cooking mode.
    QTest::keyClick(cookingContent(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(cookingWindow());
    quitByMenu();
    {
        const std::unique_ptr<StoredLibrary> stored = readStore();
        ManagedObject* recipe = stored->recipeNamed(scones);
        ASSERT_TRUE(recipe);
        // One cook from the menu counts exactly once and sets a valid cooking date.
        EXPECT_EQ(cookCountOf(recipe), 1);
        EXPECT_TRUE(recipe->valueForKey(QStringLiteral("dateCooked")).toDateTime().isValid());
    }
    start();
    clickCollection(QStringLiteral("Recently Cooked"));
    EXPECT_EQ(recipeListNames(), QStringList { scones });
}

// Recently Cooked holds what was cooked after the start of the day 30 days back, the edges of
// that day and of today included.
TEST_F(CookingJourney, RecentlyCookedHoldsWhatWasCookedSinceTheStartOfTheDay30DaysBack)
{
    start();
    // Local midnight at the start of the day 30 days back; each date below is set relative to it.
    const QDateTime from(QDate::currentDate().addDays(-30), QTime(0, 0));
    // Each pair is a cooking date and whether Recently Cooked must show it. Midnight itself and
    // anything before it are out; one second after is in, as are the last second of that day
    // (midnight plus one day less a second), today's midnight and now.
    const QList<std::pair<QDateTime, bool>> cooked { { from.addDays(-1), false }, { from.addSecs(-1), false },
        { from, false }, { from.addSecs(1), true }, { from.addDays(1).addSecs(-1), true },
        { QDateTime(QDate::currentDate(), QTime(0, 0)), true }, { QDateTime::currentDateTime(), true } };
    Error error;
    const std::optional<QList<ManagedObject*>> recipes
        = controller().managedObjectContext()->executeFetchRequest(
            FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")), &error);
    ASSERT_TRUE(recipes);
    // At least seven recipes are needed; the first seven fetched take these dates and any others
    // are left as they are.
    ASSERT_GE(recipes->size(), cooked.size());
    QStringList expected;
    for (qsizetype i = 0; i < cooked.size(); ++i) {
        ManagedObject* recipe = recipes->at(i);
        recipe->setValueForKey(cooked[i].first, QStringLiteral("dateCooked"));
        if (cooked[i].second)
            expected << recipe->valueForKey(QStringLiteral("name")).toString();
    }
    // Quitting stores the dates; the restart shows the collection as worked out from the store.
    quitByMenu();
    start();
    clickCollection(QStringLiteral("Recently Cooked"));
    QStringList shown = recipeListNames();
    // Both lists are sorted, since the order the list shows is not what is tested.
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected) << joined(shown) << " against " << joined(expected);
}

TEST_F(CookingJourney, WithoutAMicrophoneCookingShowsNotListeningAndWhy)
{
    // No sound server to record from, whatever this machine has.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/kitchora-journey-no-sound-server");
    // Runs on every way out of the test, a failed ASSERT included, so later tests get this
    // machine's sound server back.
    const auto restore = qScopeGuard([&] {
        if (server.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
    });
    start();
    clickRecipe(scones);
    continueThroughIntroduction();
    trigger(QStringLiteral("Recipe"), QStringLiteral("Cook Full Screen"));
    RVFullScreenContentView* content = cookingContent();
    ASSERT_TRUE(content);
    RVFullScreenOverlayView* overlay = content->overlayView();
    using Cell = RVFullScreenOverlayView::Cell;
    // The recognizer's libraries are opened when the cook first asks it to listen.
    EXPECT_FALSE(libraryLoaded(QStringLiteral("libpocketsphinx")));
    // Clicks the centre of the overlay's Listen cell.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->frameForCell(Cell::Listen).center().toPoint());
    // The microphone is tried on a thread of its own; its answer comes back to the window.
    const bool answered = QTest::qWaitFor(
        [&] {
            settle();
            return !content->shownMessage().isEmpty();
        },
        10000);
    EXPECT_TRUE(answered) << "no message where the cook looks";
    EXPECT_TRUE(content->shownMessage().contains(QStringLiteral("Not listening")))
        << content->shownMessage().toStdString();
    // The Listen cell is off again and offers to start recognition once more.
    EXPECT_FALSE(overlay->stateOfCell(Cell::Listen));
    EXPECT_EQ(overlay->titleForCell(Cell::Listen), QStringLiteral("Start Recognition"));
    // The click opened the recognizer's libraries even though the microphone failed.
    EXPECT_TRUE(libraryLoaded(QStringLiteral("libpocketsphinx")));
}

TEST_F(CookingJourney, TheIngredientBoxCannotBeDraggedToASliver)
{
    start();
    clickRecipe(scones);
    continueThroughIntroduction();
    trigger(QStringLiteral("Recipe"), QStringLiteral("Cook Full Screen"));
    ASSERT_TRUE(cookingContent());
    RVFullScreenSplitView* split = cookingContent()->splitView();
    ASSERT_TRUE(split && split->count() == 2);
    // Handle 1 lies between the ingredient box (widget 0) and the pane below it.
    QSplitterHandle* handle = split->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // 40 from the top of the box: under its minimum, short of collapsing it.
    const QPoint to = handle->mapFrom(split, QPoint(grip.x(), 40));
    // Built by hand so that the move carries the held left button the handle drags with.
    QMouseEvent move(
        QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    settle();
    const int box = split->sizes().value(0);
    // The box is either collapsed to 0 or kept at 68 or more, its minimum height.
    EXPECT_TRUE(box == 0 || box >= 68) << "the ingredient box was dragged to " << box;
}

TEST_F(CookingJourney, ThePicturePanelShowsThePictureAtItsSizeAndFollowsADrop)
{
    start();
    clickRecipe(scones);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Show Picture Panel"));
    ImagePanel* panel = window().imagePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    ASSERT_TRUE(panel->pictureWell());

    // A picture dropped on the page's well.
    RecipeImageView* pageWell = nullptr;
    // The last editable well found is taken as the page's.
    for (RecipeImageView* well : window().findChildren<RecipeImageView*>()) {
        if (well->isEditable())
            pageWell = well;
    }
    ASSERT_TRUE(pageWell) << "no picture well on the page";
    // A plain 300 by 200 red picture, so that its centre pixel shows whether the panel took the
    // new picture.
    QImage dropped(300, 200, QImage::Format_RGB32);
    dropped.fill(Qt::red);
    QMimeData data;
    data.setImageData(dropped);
    // Hands the data to the well's drop path without a real drag.
    ASSERT_TRUE(pageWell->takeDroppedData(&data));
    settle();

    const QImage shown = panel->shownImage();
    ASSERT_FALSE(shown.isNull()) << "the panel shows no picture";
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red))
        << "the panel went stale";
    // The well is sized to the picture as the panel shows it.
    EXPECT_EQ(panel->pictureWell()->size(), shown.size()) << "the panel does not follow the picture's size";

    // A double click on it closes it and asks for a picture.
    const qsizetype panelsBefore = presenter().openPanels.size();
    QTest::mouseDClick(panel->pictureWell(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(presenter().openPanels.size(), panelsBefore + 1) << "adding a picture did not start";
}

} // namespace
