/*
 * Draws the cooking screen's button bar over the content view and turns presses into actions. It
 * has six buttons: speak, listen, up, down, play/pause and exit. Mouse presses and the content
 * view's key notifications both end in performClick, which flips a toggle button's state and runs
 * that cell's action. setButtonStates sets the toggle states without running actions. activate
 * fades the bar in and schedules a fade-out; a completed fade-out hides the cursor until
 * showCursor. Which fade ran last and whether the cursor is hidden are file-level flags shared by
 * every overlay.
 */
#include "RVFullScreenOverlayView.h"

#include "Localized.h"
#include "MGViewAnimation.h"
#include "RVFullScreenContentView.h"
#include "RVFullScreenImages.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

// Which fade was started last, shared by every overlay.
bool g_fadingIn = false;
// Set by deactivate, cleared by activate or by a stopped fade-out.
bool g_fadingOut = false;
// Keeps setOverrideCursor and restoreOverrideCursor paired one to one.
bool g_cursorHidden = false;

// The order for painting and hit-testing; in cellAtPoint a later cell wins where frames overlap.
constexpr RVFullScreenOverlayView::Cell allCells[]
    = { RVFullScreenOverlayView::Cell::Speak, RVFullScreenOverlayView::Cell::Listen,
          RVFullScreenOverlayView::Cell::Up, RVFullScreenOverlayView::Cell::Down,
          RVFullScreenOverlayView::Cell::PlayPause, RVFullScreenOverlayView::Cell::Exit };

// Only these three flip their state when clicked.
bool isToggle(RVFullScreenOverlayView::Cell cell)
{
    using Cell = RVFullScreenOverlayView::Cell;
    return cell == Cell::Speak || cell == Cell::Listen || cell == Cell::PlayPause;
}

} // namespace

// The shared fade flags are reset so a new overlay can fade in even if an earlier one left a flag
// set.
RVFullScreenOverlayView::RVFullScreenOverlayView(QWidget* contentView)
    : QWidget(contentView)
{
    g_fadingIn = false;
    g_fadingOut = false;
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // These content-view events act exactly like clicks, toggle flip included; a null object
    // accepts them from any sender.
    const std::pair<QString, Cell> clicks[] = { { RVFullScreenContentViewExitEvent, Cell::Exit },
        { RVFullScreenContentViewPlayPauseEvent, Cell::PlayPause },
        { RVFullScreenContentViewNextEvent, Cell::Down },
        { RVFullScreenContentViewPreviousEvent, Cell::Up } };
    for (const auto& [name, cell] : clicks) {
        m_observers.emplace_back(center,
            center.addObserver(
                name, nullptr, [this, cell = cell](const Notification&) { performClick(cell); }));
    }
    // Whatever the content view announces may change what the buttons say.
    m_observers.emplace_back(center,
        center.addObserver(
            {}, static_cast<const QObject*>(contentView), [this](const Notification&) { update(); }));
}

RVFullScreenOverlayView::~RVFullScreenOverlayView()
{
    // Observers go first so no notification reaches a half-destroyed view; stopAnimation also
    // gives the cursor back.
    m_observers.clear();
    stopAnimation();
}

// For bounds (0,0,400,140): r is (42,30,316,80) and cx is 200. Listen lands at (36,62), Speak at
// (100,62), Up at (176,38), Down at (176,86), PlayPause at (252,62) and Exit at (316,62), each 48
// by 48.
QRectF RVFullScreenOverlayView::frameForCell(Cell cell, const QRectF& bounds)
{
    // Laid out bottom-up as designed, then turned top-down.
    const QRectF r = bounds.adjusted(10, 20, -10, -20).adjusted(32, 10, -32, -10);
    const double cx = r.x() + r.width() / 2;
    QPointF origin(cx - 164, r.y());
    const std::pair<Cell, QPointF> steps[]
        = { { Cell::Listen, { 0, 0 } }, { Cell::Speak, { 64, 0 } }, { Cell::Up, { 76, 24 } },
              { Cell::Down, { 0, -48 } }, { Cell::PlayPause, { 76, 24 } }, { Cell::Exit, { 64, 0 } } };
    for (const auto& [each, offset] : steps) {
        // Offsets add up in order, so each cell's place depends on all the cells before it.
        origin += offset;
        if (each == cell) {
            const double bottomUpY = origin.y() - bounds.y();
            return QRectF(origin.x(), bounds.y() + bounds.height() - bottomUpY - 48, 48, 48);
        }
    }
    // An unknown cell gets an empty frame that contains no point.
    return {};
}

RVFullScreenOverlayView::Cell RVFullScreenOverlayView::cellAtPoint(const QPointF& point) const
{
    // None when the point is over no button.
    Cell hit = Cell::None;
    for (Cell cell : allCells) {
        if (frameForCell(cell).contains(point))
            hit = cell;
    }
    return hit;
}

QString RVFullScreenOverlayView::titleForCell(Cell cell) const
{
    // The toggle state picks the title. Up and Down have none, which is why mouseMoveEvent ignores
    // them.
    const bool on = stateOfCell(cell);
    switch (cell) {
    case Cell::Speak:
        return on ? localized("Stop Speaking") : localized("Start Speaking");
    case Cell::Listen:
        return on ? localized("Stop Recognition") : localized("Start Recognition");
    case Cell::PlayPause:
        return on ? localized("Pause") : localized("Play Recipe");
    case Cell::Exit:
        return localized("Exit Full Screen");
    default:
        return {};
    }
}

QString RVFullScreenOverlayView::imageNameForCell(Cell cell) const
{
    const bool on = stateOfCell(cell);
    switch (cell) {
    case Cell::Speak:
        return on ? QStringLiteral("FS_Speak_White") : QStringLiteral("FS_SpeakOn_White");
    case Cell::Listen:
        return on ? QStringLiteral("FS_Listen_White") : QStringLiteral("FS_ListenOn_White");
    case Cell::Up:
        return QStringLiteral("FS_UpArrow_White");
    case Cell::Down:
        return QStringLiteral("FS_DownArrow_White");
    case Cell::PlayPause:
        return on ? QStringLiteral("FS_Pause_White") : QStringLiteral("FS_Play_White");
    case Cell::Exit:
        return QStringLiteral("FS_ExitFS_White");
    case Cell::None:
        break;
    }
    return {};
}

bool RVFullScreenOverlayView::stateOfCell(Cell cell) const
{
    // m_states is indexed by the cell's value; None is never read.
    return cell != Cell::None && m_states[size_t(cell)];
}

void RVFullScreenOverlayView::setVoiceCommands(const QStringList& commands)
{
    // The old menu goes first, so an empty list leaves no menu and the hot spot stops responding.
    m_voiceCommandsMenu.reset();
    if (commands.isEmpty())
        return;
    m_voiceCommandsMenu = std::make_unique<QMenu>(localized("Voice Commands"));
    // Every entry is disabled: the menu only shows what can be said.
    m_voiceCommandsMenu->addAction(localized("Voice Commands"))->setEnabled(false);
    m_voiceCommandsMenu->addSeparator();
    for (const QString& command : commands)
        m_voiceCommandsMenu->addAction(command)->setEnabled(false);
}

void RVFullScreenOverlayView::setButtonStates(bool speaking, bool listening, bool playing)
{
    m_states[size_t(Cell::Speak)] = speaking;
    m_states[size_t(Cell::Listen)] = listening;
    m_states[size_t(Cell::PlayPause)] = playing;
    // Unlike performClick, this changes only the look; no action runs.
    update();
}

void RVFullScreenOverlayView::performClick(Cell cell)
{
    if (cell == Cell::None)
        return;
    // Flipped before the action runs, so the button changes at once. The action may set the states
    // again through setButtonStates.
    if (isToggle(cell))
        m_states[size_t(cell)] = !m_states[size_t(cell)];
    update();
    // Copied: the action may end the mode and with it this view.
    const Action action = m_actions[size_t(cell)];
    if (action)
        action();
}

void RVFullScreenOverlayView::activate()
{
    // While a fade-in is running, a new call only pushes the fade-out back.
    if (!g_fadingIn) {
        if (m_fadeInAnimation)
            m_fadeInAnimation->stopAnimation();
        auto fade = std::make_unique<MGViewAnimation>(
            QList<MGViewAnimation::Entry> { { this, {}, {}, MGViewAnimation::Effect::FadeIn } });
        fade->setAnimationDidEnd(
            [this](Animation* a) { fadeFinished(static_cast<MGViewAnimation*>(a), true, false); });
        fade->setAnimationDidStop(
            [this](Animation* a) { fadeFinished(static_cast<MGViewAnimation*>(a), true, true); });
        m_fadeInAnimation = std::move(fade);
        m_fadeInAnimation->startAnimation();
        g_fadingOut = false;
        g_fadingIn = true;
    }
    // Every activation restarts the delay before the bar fades out.
    scheduleDeactivate();
}

void RVFullScreenOverlayView::scheduleDeactivate()
{
    // Only one pending fade-out exists at a time.
    if (m_deactivateToken)
        RunLoop::cancel(m_deactivateToken);
    m_deactivateToken = RunLoop::postAfterDelay(DeactivateDelay, [this] {
        // Cleared first so deactivate does not cancel the task that is running it.
        m_deactivateToken = 0;
        deactivate(true);
    });
}

void RVFullScreenOverlayView::deactivate(bool scheduled)
{
    if (m_deactivateToken)
        RunLoop::cancel(m_deactivateToken);
    m_deactivateToken = 0;
    // An unscheduled call only cancels the pending fade-out. A fade-out already under way is not
    // restarted.
    if (!scheduled || g_fadingOut)
        return;
    // While the cursor is over the bar, it stays and the fade-out is tried again later.
    if (isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))) {
        scheduleDeactivate();
        return;
    }
    if (m_fadeOutAnimation)
        m_fadeOutAnimation->stopAnimation();
    auto fade = std::make_unique<MGViewAnimation>(
        QList<MGViewAnimation::Entry> { { this, {}, {}, MGViewAnimation::Effect::FadeOut } });
    fade->setAnimationCurve(Animation::Curve::EaseIn);
    fade->setAnimationDidEnd(
        [this](Animation* a) { fadeFinished(static_cast<MGViewAnimation*>(a), false, false); });
    fade->setAnimationDidStop(
        [this](Animation* a) { fadeFinished(static_cast<MGViewAnimation*>(a), false, true); });
    m_fadeOutAnimation = std::move(fade);
    m_fadeOutAnimation->startAnimation();
    g_fadingIn = false;
    g_fadingOut = true;
}

void RVFullScreenOverlayView::fadeFinished(MGViewAnimation* animation, bool fadeIn, bool stopped)
{
    std::unique_ptr<MGViewAnimation>& slot = fadeIn ? m_fadeInAnimation : m_fadeOutAnimation;
    // Kept until the view goes: the animation is still inside its own handler.
    if (slot.get() == animation)
        m_retired.push_back(std::move(slot));
    // At most four finished animations are kept: each call adds at most one and drops the oldest
    // beyond four.
    if (m_retired.size() > 4)
        m_retired.erase(m_retired.begin());
    // An interrupted fade only clears its flag and leaves the cursor as it is.
    if (stopped) {
        (fadeIn ? g_fadingIn : g_fadingOut) = false;
        return;
    }
    // Only a completed fade-out hides the cursor, and only when it is not already hidden.
    if (!fadeIn && !g_cursorHidden && QGuiApplication::instance()) {
        // Hidden until the mouse moves again.
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        g_cursorHidden = true;
    }
}

void RVFullScreenOverlayView::showCursor()
{
    // Without this guard an extra restoreOverrideCursor would undo a cursor set elsewhere.
    if (!g_cursorHidden)
        return;
    g_cursorHidden = false;
    QGuiApplication::restoreOverrideCursor();
}

bool RVFullScreenOverlayView::isFadingIn() const
{
    // Reports the shared flag, so it can reflect another overlay's fade.
    return g_fadingIn;
}

bool RVFullScreenOverlayView::isFadingOut() const
{
    return g_fadingOut;
}

void RVFullScreenOverlayView::stopAnimation()
{
    if (m_fadeInAnimation)
        m_fadeInAnimation->stopAnimation();
    if (m_fadeOutAnimation)
        m_fadeOutAnimation->stopAnimation();
    m_fadeInAnimation.reset();
    m_fadeOutAnimation.reset();
    if (m_deactivateToken)
        RunLoop::cancel(m_deactivateToken);
    m_deactivateToken = 0;
    // The cursor is never left hidden after the overlay stops.
    showCursor();
}

QRectF RVFullScreenOverlayView::menuHotSpot() const
{
    const QRectF listen = frameForCell(Cell::Listen);
    // A 32 by 16 area centred on the listen button's left edge, covering the mark drawn in
    // paintEvent.
    return QRectF(listen.x() - 16, listen.center().y() - 8, 32, 16);
}

void RVFullScreenOverlayView::paintEvent(QPaintEvent*)
{
    // When drawing for a presentation, the bar is left out entirely.
    if (RVFullScreenContentView::isDrawingForPresentation())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QRectF box = bounds.adjusted(10, 20, -10, -20);
    // With a 400-wide view, the box is 380 wide and the inset 170, so the strip is a 60-wide pill
    // in the middle. It holds the up and down column, which is 48 wide.
    const double inset = box.width() / 2 - 20;
    const QRectF strip = bounds.adjusted(inset, 2, -inset, -2);
    QPainterPath stripPath;
    stripPath.addRoundedRect(strip, std::min(32.0, strip.width() / 2), std::min(32.0, strip.width() / 2));

    QPainterPath outside;
    // Odd-even filling of the bounds plus the strip clips to everything outside the strip, so the
    // box background is cut away where the strip lies.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(bounds);
    outside.addPath(stripPath);
    painter.save();
    painter.setClipPath(outside);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3));
    gradient.setColorAt(1, Qt::black);
    RVFullScreenContentView::drawBeveledBackgroundBox(painter, box, gradient, 2.0);
    painter.restore();

    // The strip is drawn over that gap as a third-black fill with a 2-pixel white outline.
    painter.fillPath(stripPath, QColor::fromRgbF(0, 0, 0, 0.33));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPath(stripPath);

    for (Cell cell : allCells) {
        const QRectF frame = frameForCell(cell);
        painter.save();
        // The pressed button is dimmed until release.
        if (m_pressedCell == cell)
            painter.setOpacity(0.6);
        painter.drawImage(frame, RVFullScreenImages::imageNamed(imageNameForCell(cell)));
        painter.restore();
    }

    if (m_titledCell != Cell::None) {
        const QString title = titleForCell(m_titledCell);
        const QRectF frame = frameForCell(m_titledCell);
        const QFontMetricsF metrics(font());
        const double textWidth = metrics.horizontalAdvance(title);
        painter.setPen(Qt::white);
        painter.setFont(font());
        // Under the button.
        painter.drawText(
            QPointF(frame.center().x() - textWidth / 2, frame.bottom() + 10 + metrics.ascent()), title);
    }

    // The mark of the voice-command menu, left of the listen button.
    const QRectF listen = frameForCell(Cell::Listen);
    QPainterPath triangle;
    // The points (x-4,cy), (x-12,cy) and (x-8,cy+4) make a small downward triangle, 8 wide and 4
    // tall.
    const QPointF start(listen.x() - 4, listen.center().y());
    triangle.moveTo(start);
    triangle.lineTo(start + QPointF(-8, 0));
    triangle.lineTo(start + QPointF(-4, 4));
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::white);
}

void RVFullScreenOverlayView::mousePressEvent(QMouseEvent* event)
{
    // Any press counts as activity, even one that only opens the menu.
    NotificationCenter::defaultCenter().postNotificationName(
        RVFullScreenDidHaveUserAvtivity, static_cast<const QObject*>(this));
    const QPointF point = event->position();
    // The menu hot spot is checked before the buttons, so a press there presses no cell.
    if (m_voiceCommandsMenu && menuHotSpot().contains(point)) {
        m_voiceCommandsMenu->popup(event->globalPosition().toPoint());
        return;
    }
    m_pressedCell = cellAtPoint(point);
    update();
}

void RVFullScreenOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    const Cell pressed = m_pressedCell;
    m_pressedCell = Cell::None;
    update();
    // A click happens only when the press and release fall on the same cell; dragging off cancels
    // it. m_pressedCell is cleared first because the action may destroy this view.
    if (pressed != Cell::None && cellAtPoint(event->position()) == pressed)
        performClick(pressed);
}

void RVFullScreenOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    Cell titled = cellAtPoint(event->position());
    if (titled == Cell::Up || titled == Cell::Down)
        titled = Cell::None;
    // Repaints only when the titled cell changes.
    if (titled != m_titledCell) {
        m_titledCell = titled;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void RVFullScreenOverlayView::leaveEvent(QEvent* event)
{
    // Leaving the bar removes any title.
    m_titledCell = Cell::None;
    update();
    QWidget::leaveEvent(event);
}
