/*
 * Runs cooking mode. It builds the cooking window: the content view, a split of ingredients and
 * scrolled directions, and the button overlay. It wires overlay buttons, remote buttons and
 * notifications to stepping, playing, speaking and exit, and tears all of it down again. Playing
 * is a chain of delayed one-shot tasks made through perform. Each direction change the directions
 * view posts schedules the next step. In speaking mode it speaks the direction instead, and the
 * synthesizer's finish callback schedules the step. While the mode is on, two timers run: a sleep
 * timer reset by user activity, and a repeating activity pulse. The pulse stops when the sleep
 * timer fires or after MaximumActivityFailures failed updates in a row. Outlets let the caller
 * supply speech, system activity and screen size; defaults fill any left empty.
 */
#include "RVFullScreenController.h"

#include "Log.h"
#include "QtSpeechSynthesizer.h"
#include "RVFullScreenContentView.h"
#include "RVFullScreenDirectionView.h"
#include "RVFullScreenIngredientView.h"
#include "RVFullScreenOverlayView.h"
#include "RVFullScreenSplitView.h"
#include "RVFullScreenWindow.h"
#include "RecipeMO.h"
#include "SphinxSpeechRecognizer.h"
#include "SystemActivity.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <utility>

namespace
{

// A user default that turns on logging and makes buildWindow use a window instead of full screen.
const QString KRDebugMode = QStringLiteral("KRDebugMode");

// Shared by every controller, as the pulse is the program's.
int g_systemActivityFailures = 0;

bool debugMode()
{
    // Read on every call, so a change to the default takes effect at the next check.
    return UserDefaults::standardUserDefaults().boolForKey(KRDebugMode);
}

} // namespace

RVFullScreenController::RVFullScreenController(Outlets outlets)
    : m_outlets(std::move(outlets))
{
    // Each empty outlet gets a default. With no primary screen, the screen size falls back to
    // 1024×768.
    if (!m_outlets.makeSpeechSynthesizer)
        m_outlets.makeSpeechSynthesizer = [] { return std::make_unique<QtSpeechSynthesizer>(); };
    if (!m_outlets.makeSpeechRecognizer)
        m_outlets.makeSpeechRecognizer = [] { return std::make_unique<SphinxSpeechRecognizer>(); };
    if (!m_outlets.updateSystemActivity)
        m_outlets.updateSystemActivity = [] { return SystemActivity::updateSystemActivity(); };
    if (!m_outlets.screenSize) {
        m_outlets.screenSize = [] {
            const QScreen* screen = QGuiApplication::primaryScreen();
            return screen ? screen->size() : QSize(1024, 768);
        };
    }
}

RVFullScreenController::~RVFullScreenController()
{
    // Exiting as RecipeController sets m_isExiting, so no RVWillExitFullScreenMode is posted while
    // the controller is being destroyed.
    if (m_inFullScreenMode)
        exitFullScreen(Sender::RecipeController);
    // Pending tasks and timers capture this, so they are cancelled before it goes. The delete does
    // nothing when windowWillClose has already cleared m_window.
    cancelPerforms();
    invalidateTimers();
    delete m_window.data();
}

// Above 950 gives 48, 800 to 950 gives 40, 768 to 799 gives 32, and anything lower gives 24. For
// example, 950 itself gives 40 and 767 gives 24.
int RVFullScreenController::defaultFontSizeForScreenHeight(double height)
{
    if (height > 950)
        return 48;
    if (height >= 800)
        return 40;
    if (height >= 768)
        return 32;
    return 24;
}

double RVFullScreenController::gradientHeightForScreenHeight(double height)
{
    return defaultFontSizeForScreenHeight(height);
}

int RVFullScreenController::systemActivityFailures()
{
    return g_systemActivityFailures;
}

void RVFullScreenController::setCurrentRecipe(const CookingRecipe& recipe)
{
    // Stored even with no window open, so the next buildWindow shows this recipe.
    m_recipe = recipe;
    if (RVFullScreenContentView* view = contentView())
        view->setDisplayedRecipe(m_recipe);
}

RVFullScreenContentView* RVFullScreenController::contentView() const
{
    return m_window ? qobject_cast<RVFullScreenContentView*>(m_window->contentView()) : nullptr;
}

bool RVFullScreenController::isSpeaking() const
{
    return m_synthesizer && m_synthesizer->isSpeaking();
}

int RVFullScreenController::currentDirectionIndex() const
{
    const RVFullScreenContentView* view = contentView();
    return view ? view->currentDirectionIndex() : 0;
}

int RVFullScreenController::directionCount() const
{
    const RVFullScreenContentView* view = contentView();
    return view && view->directionView() ? view->directionView()->directionCount() : 0;
}

bool RVFullScreenController::enterFullScreenForRecipe(RecipeMO* recipe, bool windowed)
{
    // A null recipe is refused without entering the mode.
    if (!recipe)
        return false;
    return enterFullScreenForRecipe(CookingRecipe::fromRecipe(recipe), windowed);
}

bool RVFullScreenController::enterFullScreenForRecipe(const CookingRecipe& recipe, bool windowed)
{
    // A second entry replaces the first without announcing an exit.
    if (m_inFullScreenMode)
        exitFullScreen(Sender::RecipeController);
    setCurrentRecipe(recipe);
    // A new synthesizer is made on each entry, replacing the previous one. Its finished handler
    // captures this.
    m_synthesizer = m_outlets.makeSpeechSynthesizer();
    if (m_synthesizer)
        m_synthesizer->setFinishedHandler(
            [this](bool finished) { speechSynthesizerDidFinishSpeaking(finished); });

    // Debug mode forces a plain window. A windowed request also counts as presenting.
    buildWindow(windowed || debugMode(), windowed);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observers are held as scoped entries in m_observers and removed together when
    // exitFullScreen clears the list.
    m_observers.emplace_back(center,
        center.addObserver(RVFullScreenDirectionViewDidChangeDirectionText, nullptr,
            [this](const Notification& n) { changedDirectionText(n); }));
    m_observers.emplace_back(center,
        center.addObserver(RVFullScreenDirectionViewDidFinishPlayingRecipe, nullptr,
            [this](const Notification& n) { finishedPlayingRecipe(n); }));
    if (m_outlets.startListeningToRemote)
        m_outlets.startListeningToRemote();

    scheduleSleepTimer();
    scheduleActivityTimer();
    m_observers.emplace_back(
        center, center.addObserver(RVFullScreenDidHaveUserAvtivity, nullptr, [this](const Notification& n) {
            // Only activity posted by this controller's content view or its children counts, so
            // another cooking window does not reset this controller's timers.
            if (insideContentView(n.object))
                didHaveUserActivity();
        }));

    // The flags are reset after the window exists and before updateOverlay, so the buttons start
    // out stopped, not speaking and not listening.
    m_isExiting = false;
    m_isPlaying = false;
    m_isPaused = false;
    m_inListeningMode = false;
    m_inSpeakingMode = false;
    m_inFullScreenMode = true;
    updateOverlay();
    return true;
}

RVFullScreenController::Placement RVFullScreenController::windowedPlacement(
    const QList<QRect>& screens, const QList<QRect>& freeAreas, qsizetype mainScreen, const QSize& size)
{
    Placement placement;
    // With no screens, the window keeps the requested size at the origin, on screen 0, not full
    // screen.
    if (screens.isEmpty()) {
        placement.geometry = QRect(QPoint(0, 0), size);
        return placement;
    }
    // A main index out of range falls back to screen 0.
    if (mainScreen < 0 || mainScreen >= screens.size())
        mainScreen = 0;
    // The first non-empty screen other than the main one is filled in full screen.
    for (qsizetype screen = 0; screen < screens.size(); ++screen) {
        if (screen != mainScreen && !screens.at(screen).isEmpty()) {
            placement.screen = screen;
            placement.geometry = screens.at(screen);
            placement.fullScreen = true;
            return placement;
        }
    }
    // With a single screen, the window is centred on the main screen's free area. It is shrunk to
    // fit and kept at least 1×1. For example, 1024×768 on a free area of 1280×700 becomes
    // 1024×700. A missing free area falls back to the whole screen.
    const QRect area = freeAreas.value(mainScreen, screens.at(mainScreen));
    const QSize fitted = size.boundedTo(area.size()).expandedTo(QSize(1, 1));
    placement.screen = mainScreen;
    placement.geometry = QRect(QPoint(0, 0), fitted);
    placement.geometry.moveCenter(area.center());
    return placement;
}

void RVFullScreenController::buildWindow(bool windowed, bool presenting)
{
    QSize size(1024, 768);
    double heightForFonts = 768;
    Placement placement;
    QScreen* screen = nullptr;
    if (presenting) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QList<QRect> geometries;
        QList<QRect> freeAreas;
        for (const QScreen* each : screens) {
            geometries.append(each->geometry());
            freeAreas.append(each->availableGeometry());
        }
        const QWidget* active = QApplication::activeWindow();
        // indexOf gives −1 for a screen not in the list, which is raised to 0.
        const qsizetype mainScreen = std::max<qsizetype>(0,
            screens.indexOf(
                active && active->screen() ? active->screen() : QGuiApplication::primaryScreen()));
        placement = windowedPlacement(geometries, freeAreas, mainScreen, size);
        screen = screens.value(placement.screen);
        // Presenting overrides the windowed argument: full screen on a second screen, otherwise a
        // window.
        windowed = !placement.fullScreen;
        size = placement.geometry.size();
        // A windowed presentation sizes its fonts for a height of 768, whatever size the window
        // was fitted to.
        heightForFonts = placement.fullScreen ? size.height() : 768;
    } else if (!windowed) {
        size = m_outlets.screenSize();
        heightForFonts = size.height();
    }
    auto* window = new RVFullScreenWindow(windowed);
    // Must come before the content view is created, because the view copies the default font size
    // in its constructor.
    RVFullScreenContentView::setDefaltFontSize(defaultFontSizeForScreenHeight(heightForFonts));

    auto* content = new RVFullScreenContentView;
    content->resize(size);
    content->setDisplayedRecipe(m_recipe);
    window->setContentView(content);
    window->resize(size);

    RVFullScreenOverlayView* overlay = content->overlayView();
    // The overlay buttons act as Sender::View, so its down button advances by a partial step.
    overlay->setPlayAction([this] { togglePlaying(Sender::View); });
    overlay->setUpAction([this] { previousStep(Sender::View); });
    overlay->setDownAction([this] { nextStep(Sender::View); });
    overlay->setSpeakAction([this] { speak(Sender::View); });
    overlay->setListenAction([this] { listen(Sender::View); });
    overlay->setExitFullScreenAction([this] { exitFullScreen(Sender::View); });
    overlay->setVoiceCommands(speechCommands());

    // A child of the content view, lowered beneath the overlay and the message label.
    auto* split = new RVFullScreenSplitView(content);
    split->setCanCollapse([](const QWidget* subview) { return splitViewCanCollapseSubview(subview); });
    content->setSplitView(split);
    split->lower();

    auto* ingredients = new RVFullScreenIngredientView;
    split->addWidget(ingredients);
    content->setIngredientsView(ingredients);

    auto* directions = new RVFullScreenDirectionView;
    directions->setGradientHeight(gradientHeightForScreenHeight(heightForFonts));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll bars are off and the background is transparent, so the content view's black shows
    // through behind the directions.
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(directions);
    split->addWidget(scroll);
    content->setDirectionsView(directions);
    content->updateRects();
    directions->scrollToTop();

    window->setWindowWillClose([this] { windowWillClose(); });
    m_window = window;
    // Asked once the window is the mode's: only a split inside its content has the minimum.
    split->setMinimumFirstCoordinate(splitViewConstrainMinCoordinate(split, 0.0));
    if (presenting) {
        // Beside the library window, which stays usable: it keeps the focus.
        if (screen)
            window->setScreen(screen);
        window->move(placement.geometry.topLeft());
        if (placement.fullScreen)
            window->showFullScreen();
        else
            window->show();
        return;
    }
    if (windowed) {
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            window->move(primary->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
        window->show();
    } else {
        window->showFullScreen();
    }
    window->raise();
    window->activateWindow();
    content->setFocus();
}

void RVFullScreenController::exitFullScreen(Sender sender)
{
    if (sender == Sender::RecipeController || sender == Sender::None)
        m_isExiting = true;
    // Cleared first: closing the window below may bring the recipe page back here at once.
    const bool wasOn = std::exchange(m_inFullScreenMode, false);
    // Pausing cancels every pending step and speech task before the window goes.
    pause(Sender::Controller);
    if (m_recognizer) {
        m_recognizer->stopListening();
        m_recognizer.reset();
    }
    m_inListeningMode = false;
    if (m_synthesizer)
        m_synthesizer->stopSpeakingAtBoundary(SpeechSynthesizer::Boundary::Word);
    // wasOn limits the remote's stop call to once per entry, even when exit runs twice.
    if (m_outlets.stopListeningToRemote && wasOn)
        m_outlets.stopListeningToRemote();
    // Closing runs windowWillClose through the window's handler. The observers and timers are
    // cleared after that.
    if (m_window)
        m_window->close();
    m_observers.clear();
    invalidateTimers();
}

void RVFullScreenController::windowWillClose()
{
    RVFullScreenWindow* window = m_window;
    // A null window means the close was already handled, so a second call does nothing.
    if (!window)
        return;
    if (RVFullScreenContentView* view = contentView())
        view->stopOverlayView();
    m_window = nullptr;
    // Closed from inside its own event handling: it goes once that is over.
    window->deleteLater();
    // Announced only for exits the user started from the window, the overlay or the remote.
    if (!m_isExiting)
        NotificationCenter::defaultCenter().postNotificationName(RVWillExitFullScreenMode, this);
    cancelPerforms();
}

void RVFullScreenController::togglePlaying(Sender sender)
{
    if (m_isPlaying)
        pause(sender);
    else
        play(sender);
}

void RVFullScreenController::play(Sender sender)
{
    // In speaking mode, a pause that is still mid-utterance is resumed. Otherwise the current
    // direction is spoken after 0.5 seconds, and NextStep makes the finish callback advance.
    // Outside speaking mode, the first step comes after StepInterval with the caller's sender.
    if (m_inSpeakingMode) {
        if (m_isPaused && m_synthesizer && m_synthesizer->isSpeaking()) {
            m_synthesizer->continueSpeaking();
        } else {
            const int index = currentDirectionIndex();
            perform(0.5, [this, index] { speakDirection(index); });
        }
        m_nextAction = NextAction::NextStep;
    } else {
        perform(StepInterval, [this, sender] { nextStep(sender); });
        m_nextAction = NextAction::None;
    }
    m_isPaused = false;
    m_isPlaying = true;
    updateOverlay();
}

void RVFullScreenController::pause(Sender)
{
    m_isPlaying = false;
    m_isPaused = true;
    cancelPerforms();
    m_nextAction = NextAction::None;
    if (m_synthesizer)
        m_synthesizer->pauseSpeakingAtBoundary(SpeechSynthesizer::Boundary::Word);
    updateOverlay();
}

void RVFullScreenController::nextStep(Sender sender)
{
    RVFullScreenContentView* view = contentView();
    if (!view)
        return;
    // Controller-sent steps advance a whole step. Any other sender advances a partial step.
    if (sender == Sender::Controller)
        view->nextStep();
    else
        view->nextPartialStep();
}

void RVFullScreenController::previousStep(Sender)
{
    if (RVFullScreenContentView* view = contentView())
        view->previousStep();
}

void RVFullScreenController::changedDirectionText(const Notification& notification)
{
    // Only direction changes from this controller's window are handled.
    if (!insideContentView(notification.object))
        return;
    if (debugMode())
        Log::log(QStringLiteral("changedDirectionText"));
    if (m_inSpeakingMode) {
        // The next action is set before speaking, so the finish callback knows whether to advance.
        m_nextAction = m_isPlaying ? NextAction::NextStep : NextAction::None;
        speakDirection(notification.userInfo.value(RVFullScreenDirectionViewCurrentDirectionKey).toInt());
    } else if (m_isPlaying) {
        m_nextAction = NextAction::None;
        // The last direction steps at once rather than waiting. For example, with 5 directions at
        // index 4, 5 >= 5 gives a delay of 0.
        const bool last = currentDirectionIndex() + 1 >= directionCount();
        perform(last ? 0.0 : StepInterval, [this] { nextStep(Sender::Controller); });
    }
    if (RVFullScreenContentView* view = contentView()) {
        if (view->overlayView() && !view->overlayView()->isHidden())
            view->overlayView()->update();
        if (view->directionView())
            view->directionView()->update();
    }
}

void RVFullScreenController::speechSynthesizerDidFinishSpeaking(bool finishedSpeaking)
{
    if (debugMode())
        Log::logf(QStringLiteral("--speech callback: %1, performing selector: %2"),
            finishedSpeaking ? QStringLiteral("YES") : QStringLiteral("NO"),
            m_nextAction == NextAction::NextStep ? QStringLiteral("nextStep:") : QStringLiteral("(null)"));
    // Nothing is scheduled when no step is wanted, or while the synthesizer is still speaking.
    if (m_nextAction == NextAction::None || isSpeaking())
        return;
    // Any earlier task is cancelled, and the step follows 2 seconds later. Clearing m_nextAction
    // makes a second callback schedule nothing.
    cancelPerforms();
    perform(2.0, [this] { performNextAction(); });
    m_nextAction = NextAction::None;
}

void RVFullScreenController::performNextAction()
{
    nextStep(Sender::Controller);
}

void RVFullScreenController::finishedPlayingRecipe(const Notification& notification)
{
    if (!insideContentView(notification.object))
        return;
    if (debugMode())
        Log::log(QStringLiteral("finished playing"));
    // Posted with no object when the directions run out during play.
    if (m_isPlaying)
        NotificationCenter::defaultCenter().postNotificationName(RVFullScreenContentViewPlayPauseEvent);
    if (RVFullScreenContentView* view = contentView())
        view->update();
}

void RVFullScreenController::sendRemoteButtonEvent(int identifier, bool pressedDown)
{
    // Only presses act; releases are ignored. Menu exits as Controller, so the exit is announced.
    if (!pressedDown)
        return;
    switch (identifier) {
    case RemotePlay:
        togglePlaying(Sender::Controller);
        break;
    case RemotePlus:
    case RemoteLeft:
        previousStep(Sender::Controller);
        break;
    case RemoteMinus:
    case RemoteRight:
        nextStep(Sender::Controller);
        break;
    case RemoteMenu:
        exitFullScreen(Sender::Controller);
        break;
    default:
        break;
    }
}

void RVFullScreenController::activityUpdate()
{
    // A zero result is success and resets the failure count shared by every controller.
    if (m_outlets.updateSystemActivity() == 0) {
        g_systemActivityFailures = 0;
        return;
    }
    ++g_systemActivityFailures;
    Log::log(QStringLiteral("Unable to update System Activity"));
    // After MaximumActivityFailures failures in a row the pulse stops. It starts again only
    // through scheduleActivityTimer, on user activity.
    if (g_systemActivityFailures >= MaximumActivityFailures && m_activityTimer) {
        RunLoop::cancel(m_activityTimer);
        m_activityTimer = 0;
    }
}

void RVFullScreenController::sleepTimerExpired()
{
    m_sleepTimer = 0;
    // Sleeping stops the pulse but leaves the mode on. The next user activity restarts both
    // timers.
    if (m_activityTimer)
        RunLoop::cancel(m_activityTimer);
    m_activityTimer = 0;
}

void RVFullScreenController::didHaveUserActivity()
{
    if (!m_inFullScreenMode)
        return;
    // The sleep timer restarts from zero on every bit of activity. The pulse is restarted only
    // when it has stopped.
    scheduleSleepTimer();
    if (!m_activityTimer)
        scheduleActivityTimer();
}

void RVFullScreenController::scheduleSleepTimer()
{
    if (m_sleepTimer)
        RunLoop::cancel(m_sleepTimer);
    m_sleepTimer = RunLoop::postAfterDelay(SleepInterval, [this] { sleepTimerExpired(); });
}

void RVFullScreenController::scheduleActivityTimer()
{
    if (m_activityTimer)
        RunLoop::cancel(m_activityTimer);
    // A new pulse gets its full ten tries: earlier failures do not count against it.
    g_systemActivityFailures = 0;
    m_activityTimer = RunLoop::scheduleRepeatingTimer(ActivityInterval, [this] { activityUpdate(); });
}

void RVFullScreenController::invalidateTimers()
{
    if (m_sleepTimer)
        RunLoop::cancel(m_sleepTimer);
    if (m_activityTimer)
        RunLoop::cancel(m_activityTimer);
    m_sleepTimer = 0;
    m_activityTimer = 0;
}

void RVFullScreenController::perform(double seconds, std::function<void()> task)
{
    // The token is shared because postAfterDelay returns it only after the lambda exists. The task
    // removes its own token before it runs, so cancelPerforms inside the task never cancels a task
    // that has already run.
    auto token = std::make_shared<RunLoop::Token>(0);
    *token = RunLoop::postAfterDelay(seconds, [this, token, task = std::move(task)] {
        m_performs.erase(*token);
        task();
    });
    m_performs.insert(*token);
}

void RVFullScreenController::cancelPerforms()
{
    for (RunLoop::Token token : m_performs)
        RunLoop::cancel(token);
    m_performs.clear();
}

void RVFullScreenController::updateOverlay()
{
    RVFullScreenContentView* view = contentView();
    if (view && view->overlayView())
        view->overlayView()->setButtonStates(m_inSpeakingMode, m_inListeningMode, m_isPlaying);
}

bool RVFullScreenController::insideContentView(const void* object) const
{
    const RVFullScreenContentView* view = contentView();
    if (!view || !object)
        return false;
    // Compared by address only: a poster need not be a widget at all.
    if (object == static_cast<const void*>(static_cast<const QObject*>(view)))
        return true;
    // Every descendant is searched on each call, so deep children such as the scroll area's
    // viewport count too.
    const QList<QObject*> children = view->findChildren<QObject*>();
    return std::any_of(children.cbegin(), children.cend(),
        [object](const QObject* child) { return static_cast<const void*>(child) == object; });
}

bool RVFullScreenController::splitViewCanCollapseSubview(const QWidget* subview)
{
    // Only the ingredients pane may collapse; the directions always stay.
    return qobject_cast<const RVFullScreenIngredientView*>(subview) != nullptr;
}

double RVFullScreenController::splitViewConstrainMinCoordinate(
    const QWidget* splitView, double proposed) const
{
    // 68 matches the smallest ingredients height that updateRects allows.
    return insideContentView(splitView) ? 68.0 : proposed;
}
