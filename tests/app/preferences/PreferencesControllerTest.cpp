/*
 * Tests PreferencesController, the preferences window with General, Substitutions, Units and
 * Sharing panes, run over a ControllerFixture whose presenter, cloud account and `dropbox` service
 * are fakes. SetUp points the fixture's cloudAccount at the local fake and launches the fixture
 * before building the controller over it. The tests cover the toolbar being built once while panes
 * are registered again on each showing, the window fitting the shown pane, cross-fades whose
 * length depends on the shift key, the Sharing pane following link-state notifications, and the
 * measurement control posting only on real changes. Sheets are answered from replies queued on the
 * presenter beforehand, and cloud requests are completed by calling succeed or fail on the fake.
 */
#include "PreferencesController.h"

#include "ControllerFixture.h"
#include "DropboxService.h"
#include "EntityDescription.h"
#include "FakeCloudAccount.h"
#include "NotificationCenter.h"
#include "PreferencesDefaults.h"
#include "RecipeMO.h"
#include "SubstitutionPreferencesController.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QParallelAnimationGroup>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>

namespace
{

class PreferencesControllerTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        cloudAccount = &cloud;
        launch();
        // The callback counts how often hidden devices are asked to be shown, checked in the
        // sharing test.
        prefs = std::make_unique<PreferencesController>(
            *controller, presenter, [this] { ++hiddenDeviceShows; });
    }
    void TearDown() override
    {
        // The controller is destroyed before the base TearDown tears down the fixture it was built
        // over.
        prefs.reset();
        ControllerFixture::TearDown();
    }

    // Lists the visible direct children of the content area, that is, the panes on screen; during
    // a cross-fade both panes appear.
    QStringList visiblePanes() const
    {
        QStringList names;
        for (QWidget* child : prefs->contentSubview()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                names.append(child->objectName());
        }
        return names;
    }

    FakeCloudAccount cloud;
    std::unique_ptr<PreferencesController> prefs;
    int hiddenDeviceShows = 0;
};

// Pane identifiers in the order the toolbar is expected to show them.
const QStringList kPanes { "General", "Substitutions", "Units", "Sharing" };

} // namespace

TEST_F(PreferencesControllerTest, PanesAreRegisteredAfreshOnEachShowingAndTheToolbarMadeOnce)
{
    EXPECT_EQ(PreferencesController::sharedPreferencesController(), prefs.get());
    prefs->showWindow();
    QToolBar* toolbar = prefs->toolbar();
    ASSERT_NE(toolbar, nullptr);
    // Leaving Units shown and showing the window again must return to General while reusing the
    // same toolbar.
    prefs->displayViewForIdentifier(QStringLiteral("Units"), false);
    prefs->showWindow();
    EXPECT_EQ(prefs->toolbar(), toolbar);
    EXPECT_EQ(prefs->toolbarIdentifiers(), kPanes);
    ASSERT_EQ(toolbar->actions().size(), kPanes.size());
    for (int i = 0; i < kPanes.size(); ++i)
        EXPECT_EQ(toolbar->actions().at(i)->text(), kPanes.at(i));
    EXPECT_EQ(prefs->shownIdentifier(), QStringLiteral("General"));
    EXPECT_EQ(prefs->window()->windowTitle(), QStringLiteral("General"));
    EXPECT_TRUE(prefs->toolbarItem(QStringLiteral("General"))->isChecked());
    EXPECT_EQ(visiblePanes(), QStringList { "General" });
}

TEST_F(PreferencesControllerTest, ShowingAPaneFitsTheWindowToItKeepingTheTopLeftCorner)
{
    prefs->showWindow();
    QMainWindow* window = prefs->window();
    for (const QString& pane : { QStringLiteral("Sharing"), QStringLiteral("Substitutions") }) {
        SCOPED_TRACE(pane.toStdString());
        // The top-left corner is captured before each switch, so each resize is checked against
        // the position just before it.
        const QPoint topLeft = window->geometry().topLeft();
        prefs->displayViewForIdentifier(pane, false);
        QWidget* view = prefs->viewForIdentifier(pane);
        EXPECT_EQ(window->geometry().topLeft(), topLeft);
        EXPECT_EQ(window->width(), view->width());
        // The window is as tall as the pane plus the toolbar's size-hint height.
        EXPECT_EQ(window->height(), view->height() + prefs->toolbar()->sizeHint().height());
        EXPECT_EQ(visiblePanes(), QStringList { pane });
        EXPECT_EQ(window->windowTitle(), pane);
    }
}

// The window is fixed in size: a pane it cuts off cannot be scrolled or resized into view.
TEST_F(PreferencesControllerTest, EveryPaneFitsItsContentAndTheUnitsTableShowsItsRows)
{
    prefs->showWindow();
    QMainWindow* window = prefs->window();
    for (const QString& pane : kPanes) {
        SCOPED_TRACE(pane.toStdString());
        prefs->displayViewForIdentifier(pane, false);
        // Activating the layout settles the geometry before the sizes are measured.
        window->layout()->activate();
        QWidget* view = prefs->viewForIdentifier(pane);
        const QSize content = view->sizeHint();
        EXPECT_GE(view->width(), content.width());
        EXPECT_GE(view->height(), content.height());
        EXPECT_GE(prefs->contentSubview()->width(), content.width());
        EXPECT_GE(prefs->contentSubview()->height(), content.height());
        EXPECT_GE(window->height(), content.height() + prefs->toolbar()->sizeHint().height());
        EXPECT_GE(window->width(), prefs->toolbar()->sizeHint().width());
    }

    prefs->displayViewForIdentifier(QStringLiteral("Units"), false);
    window->layout()->activate();
    auto* table = prefs->viewForIdentifier(QStringLiteral("Units"))->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    ASSERT_GT(table->rowCount(), 5);
    EXPECT_FALSE(table->item(0, 0)->text().isEmpty());
    // Several rows are on screen, inside the window.
    const QRect shown = table->viewport()->visibleRegion().boundingRect();
    // At least five rows must be visible in the viewport.
    EXPECT_GE(shown.height(), 5 * table->rowHeight(0));
    // The viewport, mapped into window coordinates, must lie wholly inside the window.
    const QRect inWindow(table->viewport()->mapTo(window, QPoint(0, 0)), table->viewport()->size());
    EXPECT_TRUE(window->rect().contains(inWindow));
}

TEST_F(PreferencesControllerTest, CrossFadeTakesLongerWithShiftAndEndsWithOnlyTheNewPane)
{
    prefs->showWindow();
    bool shift = false;
    // The probe stands in for reading the keyboard, so each case chooses whether shift is held.
    prefs->setShiftKeyProbe([&shift] { return shift; });

    // The pane already shown: nothing happens.
    prefs->displayViewForIdentifier(QStringLiteral("General"), true);
    EXPECT_EQ(prefs->viewAnimation(), nullptr);

    struct Case {
        bool shift;
        const char* pane;
        int milliseconds;
    };
    // Without shift the fade lasts 250 ms; with shift 1250 ms, five times as long.
    for (const Case& c : { Case { false, "Units", 250 }, Case { true, "Sharing", 1250 } }) {
        shift = c.shift;
        prefs->displayViewForIdentifier(QString::fromLatin1(c.pane), true);
        QParallelAnimationGroup* animation = prefs->viewAnimation();
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->duration(), c.milliseconds);
        EXPECT_EQ(visiblePanes().size(), 2);
        // Jumping to the end finishes the fade, after which the controller holds no animation and
        // only the new pane is visible.
        animation->setCurrentTime(animation->duration());
        EXPECT_EQ(prefs->viewAnimation(), nullptr);
        EXPECT_EQ(visiblePanes(), QStringList { QString::fromLatin1(c.pane) });
        QWidget* view = prefs->viewForIdentifier(QString::fromLatin1(c.pane));
        EXPECT_EQ(prefs->window()->width(), view->width());
    }

    // Without cross-fading the change is immediate.
    prefs->setCrossFade(false);
    prefs->displayViewForIdentifier(QStringLiteral("General"), true);
    EXPECT_EQ(prefs->viewAnimation(), nullptr);
    EXPECT_EQ(visiblePanes(), QStringList { "General" });
}

TEST_F(PreferencesControllerTest, SharingPaneFollowsTheLinkState)
{
    prefs->showPane(QStringLiteral("Sharing"));
    EXPECT_EQ(prefs->dropboxLinkButton()->text(), QStringLiteral("Choose Synced Folder…"));
    EXPECT_EQ(prefs->dropboxStatusLabel()->text(), QStringLiteral("Not using a synced folder"));
    // While unlinked, the button starts authentication rather than unlinking.
    prefs->dropboxLinkButton()->click();
    EXPECT_EQ(dropbox.authentications, 1);
    EXPECT_EQ(dropbox.unlinks, 0);

    dropbox.linked = true;
    // Posting the state-changed notification makes the pane re-read the link state and relabel
    // itself.
    NotificationCenter::defaultCenter().postNotificationName(DBAuthHelperOSXStateChangedNotification);
    EXPECT_EQ(prefs->dropboxLinkButton()->text(), QStringLiteral("Stop Sharing"));
    EXPECT_EQ(prefs->dropboxStatusLabel()->text(), QStringLiteral("Sharing through the synced folder"));
    prefs->dropboxLinkButton()->click();
    EXPECT_EQ(dropbox.unlinks, 1);
    EXPECT_EQ(dropbox.authentications, 1);

    prefs->showHiddenDevices();
    // The callback given in SetUp ran once.
    EXPECT_EQ(hiddenDeviceShows, 1);
}

TEST_F(PreferencesControllerTest, MeasurementControlPostsOncePerChange)
{
    prefs->showWindow();
    int posted = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // ScopedObserver removes the observer when the test ends, so the counter is not touched
    // afterwards.
    ScopedObserver observer(center,
        center.addObserver(
            KRDefaultMeasurementSystemDidChange, prefs.get(), [&](const Notification&) { ++posted; }));
    QComboBox* control = prefs->measurementSystemControl();
    const int us = control->findData(qint64(2));
    const int metric = control->findData(qint64(1));
    // Start from metric and reset the count, so only the loop's changes are counted.
    prefs->setDefaultMeasurementSystem(1);
    posted = 0;
    for (int index : { us, us, metric }) {
        control->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the signal is raised by hand as a user
        // choice would raise it. Choosing US changes the system, choosing US again changes nothing
        // and posts nothing, and metric changes it back, hence two posts.
        emit control->activated(index);
    }
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(control->currentIndex(), metric);
}

TEST_F(PreferencesControllerTest, HaveItSheetRefusesAnEmptyNameAndKeepsAsking)
{
    prefs->showWindow();
    // The empty and blank answers are each refused with a beep and the sheet asked again, giving
    // three sheets and two beeps before "Saffron" is taken.
    for (const QString& answer : { QString(), QStringLiteral("  "), QStringLiteral("Saffron") })
        presenter.ingredientAnswers.enqueue(answer);
    prefs->startAddHaveIt();
    EXPECT_EQ(presenter.ingredientSheets, 3);
    EXPECT_EQ(presenter.beeps, 2);
    ASSERT_EQ(prefs->haveItIngredients().size(), 1);
    // The selected row is compared ignoring case.
    EXPECT_EQ(prefs->haveItTableView()->currentItem()->text().compare(
                  QStringLiteral("saffron"), Qt::CaseInsensitive),
        0);
    ASSERT_TRUE(presenter.lastCompletion);

    // Cancelling adds nothing.
    prefs->startAddHaveIt();
    EXPECT_EQ(prefs->haveItIngredients().size(), 1);

    prefs->removeIngredientHaveIt(prefs->haveItIngredients().first());
    EXPECT_TRUE(prefs->haveItIngredients().isEmpty());
    EXPECT_EQ(prefs->haveItTableView()->count(), 0);
}

TEST_F(PreferencesControllerTest, EditSheetThroughThePresenter)
{
    prefs->showWindow();
    presenter.usernameAnswers.enqueue({ Presenter::kSheetSave, QStringLiteral("cook") });
    prefs->editUsername();
    // Saving a name sends one "create" request, and progress stays visible until the fake
    // succeeds.
    EXPECT_EQ(cloud.kinds(), QStringList { "create" });
    EXPECT_TRUE(prefs->usernameProgress()->isVisibleTo(prefs->window()));
    cloud.succeed();
    EXPECT_FALSE(prefs->usernameProgress()->isVisibleTo(prefs->window()));
    EXPECT_EQ(prefs->usernameLabel()->text(), QStringLiteral("cook"));

    presenter.usernameAnswers.enqueue({ Presenter::kSheetLostUsername, QString() });
    // The lost-username answer raises an alert that includes the support address instead of
    // sending a request.
    prefs->editUsername();
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(presenter.alerts.first().message.startsWith(QStringLiteral("Username Retrieval")));
    EXPECT_TRUE(presenter.alerts.first().message.contains(PreferencesController::supportEmailAddress()));

    // A connection failure alerts.
    presenter.usernameAnswers.enqueue({ Presenter::kSheetSave, QStringLiteral("chef") });
    prefs->editUsername();
    cloud.fail({ QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("offline"), {} });
    ASSERT_EQ(presenter.alerts.size(), 2);
    EXPECT_TRUE(presenter.alerts.last().message.startsWith(
        QStringLiteral("Unable to establish a connection to the server.")));
    // After the failed request the label keeps the previously saved name.
    EXPECT_EQ(prefs->usernameLabel()->text(), QStringLiteral("cook"));
}

TEST_F(PreferencesControllerTest, FirstSubmitCreatesTheNameThenSharesTheRecipe)
{
    ManagedObject* recipe
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
    ASSERT_NE(recipe, nullptr);
    recipe->setValueForKey(true, QStringLiteral("share"));

    presenter.usernameAnswers.enqueue({ Presenter::kSheetSave, QStringLiteral("   ") });
    prefs->beginFirstSubmitUsernameSheet(recipe);
    // A blank name beeps and sends no request.
    EXPECT_TRUE(cloud.requests.isEmpty());
    EXPECT_EQ(presenter.beeps, 1);

    presenter.usernameAnswers.enqueue({ Presenter::kSheetSave, QStringLiteral("cook") });
    prefs->beginFirstSubmitUsernameSheet(recipe);
    ASSERT_EQ(cloud.kinds(), QStringList { "create" });
    // The recipe is not uploaded until the create request succeeds.
    EXPECT_TRUE(cloud.uploads.isEmpty());
    cloud.succeed();
    ASSERT_EQ(cloud.uploads.size(), 1);
    EXPECT_EQ(cloud.uploads.first().first, recipe);
    EXPECT_TRUE(cloud.uploads.first().second);

    // A refused name shares nothing.
    presenter.usernameAnswers.enqueue({ Presenter::kSheetSave, QStringLiteral("taken") });
    prefs->beginFirstSubmitUsernameSheet(recipe);
    cloud.fail({ QStringLiteral("QLMKitchoraCloudAgent"), 422, QStringLiteral("taken"), {} });
    // The create failed, so no second upload is made.
    EXPECT_EQ(cloud.uploads.size(), 1);

    defaults.defaults().setBool(true, KRAutoShareRecipes);
    presenter.usernameAnswers.enqueue({ Presenter::kSheetNeverShare, QString() });
    // Answering "never share" clears the auto-share default that was just set.
    prefs->beginFirstSubmitUsernameSheet(recipe);
    EXPECT_FALSE(defaults.defaults().boolForKey(KRAutoShareRecipes));
}

// The help buttons open anchors of the help page; each must be there, or the page opens at its top.
TEST(HelpPageTest, HasEveryAnchorTheProgramOpens)
{
    QFile page(QStringLiteral(":/help/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (const char* anchor : { "helpTopic36", "helpTopic39", "helpTopic40" })
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(QLatin1String(anchor)))) << anchor;
}
