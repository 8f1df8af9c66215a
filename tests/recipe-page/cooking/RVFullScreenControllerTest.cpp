/*
 * Tests the cooking controller through CookingFixture: entering and leaving, font size from screen
 * height, the play timer, speech, voice commands, keys and remote buttons, the activity pulse,
 * window placement and the ingredients split. Time moves only when a test advances the virtual
 * clock, so after a move each test waits stepTime for the scroll before it reads the index. Table
 * tests enter again for each row and leave through the recipe-page path, so every row starts from
 * a closed controller.
 */
#include "CookingFixture.h"
#include "Log.h"
#include "RVFullScreenContentView.h"
#include "RVFullScreenIngredientView.h"
#include "RVFullScreenOverlayView.h"
#include "RVFullScreenSplitView.h"
#include "RVFullScreenWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSplitterHandle>
#include <QTest>

using Sender = RVFullScreenController::Sender;

namespace
{

class CookingControllerTest : public CookingFixture
{
};

TEST_F(CookingControllerTest, EnteringShowsTheRecipeAndListensToTheRemote)
{
    enter(recipe(3));
    EXPECT_TRUE(controller->inFullScreenMode());
    ASSERT_TRUE(controller->window());
    // A window of its own, fitted into the screen.
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(controller->window()->size(), QSize(1024, 768).boundedTo(free));
    EXPECT_EQ(RVFullScreenContentView::defaultFontSize(), 32);
    EXPECT_EQ(content()->displayedRecipe().name, QStringLiteral("Pancakes"));
    EXPECT_EQ(content()->directionView()->directionCount(), 3);
    // Entering starts the remote once and leaves play, pause, speech and listening all off; a null
    // RecipeMO is refused.
    EXPECT_EQ(remoteStarts, 1);
    EXPECT_FALSE(controller->isPlaying() || controller->isPaused() || controller->inSpeakingMode()
        || controller->inListeningMode());
    EXPECT_FALSE(controller->enterFullScreenForRecipe(static_cast<RecipeMO*>(nullptr)));
}

TEST_F(CookingControllerTest, FontSizeFollowsTheScreenHeight)
{
    // Thresholds from the table: above 950 gives 48, 800 to 950 gives 40, 768 to 799 gives 32,
    // below 768 gives 24. The gradient height equals the font size at every height.
    const std::pair<double, int> table[] = { { 1200, 48 }, { 951, 48 }, { 950, 40 }, { 800, 40 }, { 799, 32 },
        { 768, 32 }, { 767, 24 }, { 600, 24 } };
    for (const auto& [height, size] : table) {
        EXPECT_EQ(RVFullScreenController::defaultFontSizeForScreenHeight(height), size) << height;
        EXPECT_EQ(RVFullScreenController::gradientHeightForScreenHeight(height), size) << height;
    }
    // Entering without a window on a 950-high screen applies the 40 row to the content's font and
    // gradient.
    screen = QSize(1280, 950);
    enter(recipe(2), false);
    EXPECT_EQ(RVFullScreenContentView::defaultFontSize(), 40);
    EXPECT_EQ(content()->directionView()->gradientHeight(), 40);
}

TEST_F(CookingControllerTest, DebugModeAlwaysOpensAWindow)
{
    // KRDebugMode forces the 1024x768 window and its size-32 font even for a non-windowed entry on
    // a 1920x1200 screen.
    defaults.defaults().setBool(true, QStringLiteral("KRDebugMode"));
    screen = QSize(1920, 1200);
    enter(recipe(2), false);
    EXPECT_EQ(controller->window()->size(), QSize(1024, 768));
    EXPECT_EQ(RVFullScreenContentView::defaultFontSize(), 32);
}

TEST_F(CookingControllerTest, PlayingAdvancesEveryEightSecondsAndStopsAtTheEnd)
{
    enter(recipe(3));
    controller->play(Sender::View);
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_TRUE(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::PlayPause));
    // 7.9 s is just short of the 8 s wait; 0.1 s more reaches it, and stepTime lets the scroll end
    // before the index is read.
    clock.advance(7.9);
    EXPECT_EQ(index(), 0);
    clock.advance(0.1 + stepTime);
    EXPECT_EQ(index(), 1);
    clock.advance(7.9);
    EXPECT_EQ(index(), 1);
    clock.advance(0.1 + stepTime);
    EXPECT_EQ(index(), 2);
    // The last step reached: playing ends and the button says so.
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_TRUE(controller->isPaused());
    EXPECT_FALSE(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::PlayPause));
    // A full minute later the index still rests on the last of the three steps, so no timer is
    // left running.
    clock.advance(60);
    EXPECT_EQ(index(), 2);
}

TEST_F(CookingControllerTest, OnTheLastStepPlayingAdvancesAtOnce)
{
    enter(recipe(2));
    // Played through setIsPlaying, reaching index 1 of 2, then played again so an advance is
    // pending when the last step is announced.
    controller->setIsPlaying(true);
    content()->nextStep();
    clock.advance(stepTime);
    ASSERT_EQ(index(), 1);
    controller->setIsPlaying(true);
    // The direction view announces the last step: the next advance is due now, not in 8 s.
    NotificationCenter::defaultCenter().postNotificationName(RVFullScreenDirectionViewDidChangeDirectionText,
        static_cast<const QObject*>(content()->directionView()),
        { { RVFullScreenDirectionViewCurrentDirectionKey, 1 } });
    int finished = 0;
    // The watcher is set up before the clock moves, so it catches the finish that the zero-delay
    // advance posts.
    ScopedObserver watch(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(RVFullScreenDirectionViewDidFinishPlayingRecipe,
            nullptr, [&finished](const Notification&) { ++finished; }));
    clock.advance(0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(controller->isPlaying());
}

TEST_F(CookingControllerTest, PausingCancelsThePendingAdvance)
{
    enter(recipe(3));
    // Pausing 4 s into the 8 s wait leaves index 0 even 30 s later, so the pause cancels the
    // advance rather than delaying it.
    controller->togglePlaying(Sender::View);
    clock.advance(4);
    controller->togglePlaying(Sender::View);
    EXPECT_TRUE(controller->isPaused());
    clock.advance(30);
    EXPECT_EQ(index(), 0);
}

TEST_F(CookingControllerTest, SpeakingPlaysStepByStepTwoSecondsAfterEachIsSpoken)
{
    enter(recipe(3));
    controller->speak(Sender::View);
    EXPECT_TRUE(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::Speak));
    clock.advance(0.5);
    // The spoken text is the shown direction with "°F" read as " degrees" and a newline added.
    ASSERT_EQ(synth->spoken, QStringList { QStringLiteral("Step 1 at 350 degrees.\n") });
    controller->play(Sender::View);
    // Speech ends while playing: at 1.9 s the index is still 0, and at 2 s plus a scroll it is 1,
    // with step 2 spoken next.
    synth->finish(true);
    clock.advance(0);
    // Speech ended while playing: the next step comes 2 s later, and is spoken in turn.
    clock.advance(1.9);
    EXPECT_EQ(index(), 0);
    clock.advance(0.1 + stepTime);
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("Step 2 at 350 degrees.\n"));
    // Paused and played again: the step goes on where it was, not from its start.
    const qsizetype said = synth->spoken.size();
    // pause pauses the synthesizer, and play then resumes it (continued becomes 1) without
    // queueing the step again (spoken keeps its size).
    controller->pause();
    EXPECT_TRUE(synth->paused);
    controller->play(Sender::View);
    clock.advance(1);
    EXPECT_EQ(synth->continued, 1);
    EXPECT_EQ(synth->spoken.size(), said);
}

TEST_F(CookingControllerTest, SpeechThatEndsWhileNotPlayingDoesNotAdvance)
{
    enter(recipe(3));
    controller->speak(Sender::View);
    clock.advance(0.5);
    // Speech ends while not playing, so no advance is scheduled: 10 s later the index is still 0.
    synth->finish(true);
    clock.advance(10);
    EXPECT_EQ(index(), 0);
}

struct ExitCase {
    const char* how;
    std::function<void(CookingFixture&, RVFullScreenController&)> exit;
    int notices;
};

TEST_F(CookingControllerTest, LeavingAnnouncesItselfOnceUnlessThePageEndsIt)
{
    // Each route but the last is a user's way out and posts the exit notice once. The recipe
    // page's own exit posts none. Every route stops the remote once and leaves no timer running.
    const ExitCase cases[] = {
        { "exit button",
            [](CookingFixture&, RVFullScreenController& c) {
                c.contentView()->overlayView()->performClick(RVFullScreenOverlayView::Cell::Exit);
            },
            1 },
        { "escape",
            [](CookingFixture&, RVFullScreenController& c) {
                QTest::keyClick(c.contentView(), Qt::Key_Escape);
            },
            1 },
        { "q",
            [](CookingFixture&, RVFullScreenController& c) { QTest::keyClick(c.contentView(), Qt::Key_Q); },
            1 },
        { "voice",
            [](CookingFixture&, RVFullScreenController& c) {
                c.speechRecognizerDidRecognizeCommand(QStringLiteral("Exit Fullscreen"));
            },
            1 },
        { "remote menu", [](CookingFixture&, RVFullScreenController& c) { c.sendRemoteButtonEvent(8, true); },
            1 },
        { "close button", [](CookingFixture&, RVFullScreenController& c) { c.window()->close(); }, 1 },
        { "recipe page",
            [](CookingFixture&, RVFullScreenController& c) { c.exitFullScreen(Sender::RecipeController); },
            0 },
    };
    for (const ExitCase& exitCase : cases) {
        SCOPED_TRACE(exitCase.how);
        exitNotices = 0;
        remoteStops = 0;
        enter(recipe(2));
        // The QPointer turns null only once the window is really deleted, which is why deferred
        // deletes are delivered before the check.
        QPointer<RVFullScreenWindow> window = controller->window();
        exitCase.exit(*this, *controller);
        clock.advance(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(exitNotices, exitCase.notices);
        EXPECT_FALSE(controller->inFullScreenMode());
        EXPECT_FALSE(window);
        EXPECT_EQ(remoteStops, 1);
        EXPECT_FALSE(controller->hasActivityTimer() || controller->hasSleepTimer());
    }
}

TEST_F(CookingControllerTest, KeysActAsTheOverlayButtons)
{
    enter(recipe(3));
    // Space toggles playing, Down and Right move one step forward, Up moves one back. Return and A
    // change nothing: the index stays 1 and the controller is still in full screen.
    QTest::keyClick(content(), Qt::Key_Space);
    EXPECT_TRUE(controller->isPlaying());
    QTest::keyClick(content(), Qt::Key_Space);
    EXPECT_FALSE(controller->isPlaying());
    QTest::keyClick(content(), Qt::Key_Down);
    clock.advance(stepTime);
    EXPECT_EQ(index(), 1);
    QTest::keyClick(content(), Qt::Key_Right);
    clock.advance(stepTime);
    EXPECT_EQ(index(), 2);
    QTest::keyClick(content(), Qt::Key_Up);
    clock.advance(stepTime);
    EXPECT_EQ(index(), 1);
    QTest::keyClick(content(), Qt::Key_Return);
    QTest::keyClick(content(), Qt::Key_A);
    clock.advance(10);
    EXPECT_EQ(index(), 1);
    EXPECT_TRUE(controller->inFullScreenMode());
}

TEST_F(CookingControllerTest, RemoteButtonsActOnPressesOnly)
{
    enter(recipe(3));
    // A release, a hold code and the unknown code 512 are all ignored, so only the later
    // RemotePlay press starts playing.
    controller->sendRemoteButtonEvent(RVFullScreenController::RemotePlay, false);
    controller->sendRemoteButtonEvent(RVFullScreenController::RemotePlayHold, true);
    controller->sendRemoteButtonEvent(512, true);
    EXPECT_FALSE(controller->isPlaying());
    controller->sendRemoteButtonEvent(RVFullScreenController::RemotePlay, true);
    EXPECT_TRUE(controller->isPlaying());
    // The overlay follows a change it did not make.
    EXPECT_TRUE(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::PlayPause));
    controller->sendRemoteButtonEvent(RVFullScreenController::RemotePlay, true);
    EXPECT_FALSE(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::PlayPause));
    // Minus and Right both move forward (0 to 2), and Plus and Left both move back (2 to 0), each
    // waited out with stepTime.
    for (int button : { RVFullScreenController::RemoteMinus, RVFullScreenController::RemoteRight }) {
        controller->sendRemoteButtonEvent(button, true);
        clock.advance(stepTime);
    }
    EXPECT_EQ(index(), 2);
    for (int button : { RVFullScreenController::RemotePlus, RVFullScreenController::RemoteLeft }) {
        controller->sendRemoteButtonEvent(button, true);
        clock.advance(stepTime);
    }
    EXPECT_EQ(index(), 0);
}

struct VoiceCase {
    const char* command;
    bool speakingBefore;
    bool speakingAfter;
    bool listeningAfter;
    bool playingAfter;
};

TEST_F(CookingControllerTest, VoiceCommandsDoWhatTheySay)
{
    // Each row: the command heard, whether speech was on before it, and the speech, listening and
    // playing states after it. "Start Speaking" while speaking and "Stop Speaking" while silent
    // leave speech as it was. Only "Stop Listening" ends listening.
    const VoiceCase cases[] = {
        { "Play", false, false, true, true },
        { "Play Recipe", false, false, true, true },
        { "Pause", false, false, true, false },
        { "Stop", false, false, true, false },
        { "Start Speaking", false, true, true, false },
        { "Start Speaking", true, true, true, false },
        { "Stop Speaking", true, false, true, false },
        { "Stop Speaking", false, false, true, false },
        { "Stop Listening", false, false, false, false },
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.command);
        enter(recipe(3));
        controller->listen(Sender::View);
        ASSERT_TRUE(heard && heard->listening);
        EXPECT_EQ(heard->commandList, RVFullScreenController::speechCommands());
        if (c.speakingBefore)
            controller->speak(Sender::View);
        heard->hear(QString::fromLatin1(c.command));
        EXPECT_EQ(controller->inSpeakingMode(), c.speakingAfter);
        EXPECT_EQ(controller->inListeningMode(), c.listeningAfter);
        EXPECT_EQ(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::Listen), c.listeningAfter);
        EXPECT_EQ(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::Speak), c.speakingAfter);
        EXPECT_EQ(controller->isPlaying(), c.playingAfter);
        // Leaving through the recipe page destroys the recognizer, so the next row enters with a
        // fresh fake.
        controller->exitFullScreen(Sender::RecipeController);
        EXPECT_FALSE(controller->speechRecognizer());
    }
}

TEST_F(CookingControllerTest, VoiceMovesPartlyAndReadsIngredients)
{
    enter(recipe(3, 2));
    controller->listen(Sender::View);
    // Voice commands move one step each, like the keys.
    heard->hear(QStringLiteral("Next Direction"));
    clock.advance(stepTime);
    EXPECT_EQ(index(), 1);
    heard->hear(QStringLiteral("Previous Direction"));
    clock.advance(stepTime);
    EXPECT_EQ(index(), 0);
    heard->hear(QStringLiteral("Read Ingredients"));
    // Ingredients are read joined by a blank line, each ending in a newline. A command outside the
    // list is spoken back after "Unrecognized Command, ".
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("1 cup flour\n\n2 cup flour\n"));
    heard->hear(QStringLiteral("Dance"));
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("Unrecognized Command, Dance"));
}

TEST_F(CookingControllerTest, ARecipeWithoutDirectionsOrIngredientsCanBeCooked)
{
    // With no directions and no ingredients, speaking, playing and reading ingredients say
    // nothing.
    enter(recipe(0, 0));
    controller->speak(Sender::View);
    controller->play(Sender::View);
    controller->speakIngredients();
    clock.advance(1);
    EXPECT_TRUE(synth->spoken.isEmpty());
    controller->speak(Sender::View);
    controller->play(Sender::View);
    clock.advance(9);
    // Nothing to move to: playing ends instead of waiting forever.
    EXPECT_FALSE(controller->isPlaying());
    // Every way of moving leaves the index at 0, and the content is painted with nothing in it.
    controller->nextStep(Sender::View);
    controller->previousStep(Sender::View);
    controller->sendRemoteButtonEvent(RVFullScreenController::RemoteRight, true);
    clock.advance(1);
    EXPECT_EQ(index(), 0);
    content()->repaint();
}

TEST_F(CookingControllerTest, KeepsTheScreenAwakeWhileTheCookIsActive)
{
    enter(recipe(2));
    // One pulse every 25 s: 75 s gives 3.
    clock.advance(25 * 3);
    EXPECT_EQ(pulses, 3);
    // Ten failures in a row stop the pulse.
    pulseResult = 1;
    Log::Capture log;
    // Over 300 s (twelve periods) only ten failing pulses happen, 3 + 10 = 13, and the timer is
    // then gone.
    clock.advance(25 * 12);
    EXPECT_EQ(pulses, 13);
    EXPECT_FALSE(controller->hasActivityTimer());
    EXPECT_EQ(RVFullScreenController::systemActivityFailures(), 10);
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to update System Activity")));
    // The cook comes back: a new pulse with its own ten tries.
    pulseResult = 0;
    // The user-activity notice restarts the pulse and resets the failure count, so the next 25 s
    // gives pulse 14.
    NotificationCenter::defaultCenter().postNotificationName(
        RVFullScreenDidHaveUserAvtivity, static_cast<const QObject*>(content()));
    EXPECT_TRUE(controller->hasActivityTimer());
    EXPECT_EQ(RVFullScreenController::systemActivityFailures(), 0);
    clock.advance(25);
    EXPECT_EQ(pulses, 14);
    // Ten minutes without activity let the machine sleep.
    clock.advance(600);
    EXPECT_FALSE(controller->hasActivityTimer());
    EXPECT_FALSE(controller->hasSleepTimer());
    const int before = pulses;
    clock.advance(100);
    EXPECT_EQ(pulses, before);
}

TEST_F(CookingControllerTest, ListeningThatFailsShowsNotListeningAndWhy)
{
    // At once (no model) or once the capture tried the microphone.
    for (const bool atOnce : { true, false }) {
        // Clicking Listen starts listening and has the controller create the recognizer, so heard
        // exists from here on.
        enter(recipe(2));
        overlay()->performClick(RVFullScreenOverlayView::Cell::Listen);
        ASSERT_TRUE(heard);
        if (atOnce) {
            heard->startFailure = QStringLiteral("No model.");
            overlay()->performClick(RVFullScreenOverlayView::Cell::Listen); // stop
            overlay()->performClick(RVFullScreenOverlayView::Cell::Listen); // start again: fails
        } else {
            EXPECT_TRUE(controller->inListeningMode());
            heard->fail(QStringLiteral("No microphone could be opened (Connection refused)."));
        }
        EXPECT_FALSE(controller->inListeningMode()) << atOnce;
        EXPECT_FALSE(overlay()->stateOfCell(RVFullScreenOverlayView::Cell::Listen)) << atOnce;
        EXPECT_EQ(overlay()->titleForCell(RVFullScreenOverlayView::Cell::Listen),
            QStringLiteral("Start Recognition"));
        const QString message = content()->shownMessage();
        EXPECT_TRUE(message.contains(QStringLiteral("Not listening"))) << message.toStdString();
        EXPECT_TRUE(
            message.contains(atOnce ? QStringLiteral("No model.") : QStringLiteral("Connection refused")))
            << message.toStdString();
        // The reason shows for MessageDuration, then the message clears by itself.
        clock.advance(RVFullScreenContentView::MessageDuration + 0.1);
        EXPECT_TRUE(content()->shownMessage().isEmpty());
        controller->exitFullScreen(RVFullScreenController::Sender::RecipeController);
        clock.advance(0);
    }
}

TEST_F(CookingControllerTest, ThePresentationWindowGoesOnAnotherScreenElseBesideTheLibrary)
{
    using Placement = RVFullScreenController::Placement;
    const QRect laptop(0, 0, 1440, 900);
    const QRect laptopFree(0, 30, 1440, 870);
    const QRect projector(1440, 0, 1024, 768);
    const QRect small(0, 0, 800, 600);
    struct Case {
        QList<QRect> screens;
        QList<QRect> free;
        qsizetype main;
        Placement expected;
    };
    // First row: one laptop whose free area starts 30 down. The window is centred in it: x = (1440
    // - 1024) / 2 = 208, y = 30 + (870 - 768) / 2 = 81, and not full screen. With two screens it
    // goes full screen on the one that is not main. An 800x600 screen too small for 1024x768 gets
    // the whole screen without full screen, and an out-of-range main index 7 falls back to screen
    // 0.
    const Case cases[] = {
        { { laptop }, { laptopFree }, 0, { 0, QRect(208, 81, 1024, 768), false } },
        { { laptop, projector }, { laptopFree, projector }, 0, { 1, projector, true } },
        { { laptop, projector }, { laptopFree, projector }, 1, { 0, laptop, true } },
        { { small }, { small }, 0, { 0, small, false } },
        { { small }, { small }, 7, { 0, small, false } },
    };
    for (const Case& c : cases) {
        const Placement placed
            = RVFullScreenController::windowedPlacement(c.screens, c.free, c.main, QSize(1024, 768));
        EXPECT_EQ(placed.screen, c.expected.screen);
        EXPECT_EQ(placed.geometry, c.expected.geometry);
        EXPECT_EQ(placed.fullScreen, c.expected.fullScreen);
    }
}

TEST_F(CookingControllerTest, TheIngredientBoxCannotBeDraggedBelowItsMinimum)
{
    enter(recipe(2, 12));
    RVFullScreenSplitView* split = content()->splitView();
    ASSERT_TRUE(split);
    QSplitterHandle* handle = split->handle(1);
    ASSERT_TRUE(handle);
    // The drag uses a mouse move with the left button held, sent straight to the handle, so the
    // splitter sees a real drag.
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Up to 30 from the top of the split: past the minimum, short of collapsing.
    const QPoint to = handle->mapFrom(split, QPoint(grip.x(), 40));
    QMouseEvent move(
        QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    const int box = split->sizes().value(0);
    // After dragging to 30 the ingredients box is either collapsed (0) or held at 68 or more,
    // never in between.
    EXPECT_TRUE(box == 0 || box >= 68) << box;
    EXPECT_GE(content()->ingredientsView()->minimumHeight(), 68);
}

TEST_F(CookingControllerTest, OnlyTheIngredientBoxCollapsesAndTheDividerKeepsItsDistance)
{
    enter(recipe(2));
    // Only the ingredients view may collapse. The split's minimum divider coordinate becomes 68
    // rather than 10, while any other view's coordinate passes through as 10.
    EXPECT_TRUE(RVFullScreenController::splitViewCanCollapseSubview(content()->ingredientsView()));
    EXPECT_FALSE(RVFullScreenController::splitViewCanCollapseSubview(content()->directionView()));
    EXPECT_EQ(controller->splitViewConstrainMinCoordinate(content()->splitView(), 10), 68.0);
    QWidget elsewhere;
    EXPECT_EQ(controller->splitViewConstrainMinCoordinate(&elsewhere, 10), 10.0);
}

} // namespace
