/*
 * A preferences window that shows one registered pane at a time, chosen from an exclusive toolbar
 * of checkable actions, and fits its fixed-size window to that pane. window() builds the main
 * window on first use and calls windowDidLoad once. showWindow clears all registrations, runs
 * setupToolbar (which registers panes through addView), rebuilds the toolbar in registration order
 * and shows the first pane centred on its screen. Each pane switch goes through
 * displayViewForIdentifier, which either swaps views at once or starts a cross-fade that
 * animationDidEnd finishes. m_shownView and m_shownIdentifier record what is on screen, and every
 * switch and cleanup reads them.
 */
#include "DBPrefsWindowController.h"

#include "PrefsPaneGeometry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolBar>
#include <algorithm>

DBPrefsWindowController::DBPrefsWindowController(QObject* parent)
    : QObject(parent)
    , m_shiftDown([] { return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); })
{
}

DBPrefsWindowController::~DBPrefsWindowController()
{
    // Stops a running cross-fade so it no longer drives the window or the views while the
    // controller is torn down.
    if (m_viewAnimation)
        m_viewAnimation->stop();
    // The views registered but not shown belong to the controller.
    for (const QPointer<QWidget>& view : std::as_const(m_toolbarViews)) {
        // A view reparented into the content widget goes with the window; only those still without
        // a parent are deleted here, and the QPointer skips any already deleted elsewhere.
        if (view && !view->parent())
            delete view.data();
    }
}

QMainWindow* DBPrefsWindowController::window()
{
    // Built once; later calls return the same window, so other methods call window() only to make
    // sure it exists.
    if (m_window)
        return m_window.get();
    m_window = std::make_unique<QMainWindow>();
    // Titled, closable and minimisable; the panes set its size.
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    // Owned by the window as its central widget; panes are parented to it when shown, and its
    // direct children are the views hidden or faded.
    m_contentSubview = new QWidget;
    m_window->setCentralWidget(m_contentSubview);
    // Runs after the content widget exists, so a subclass can parent its panes to it; it runs once
    // per controller.
    windowDidLoad();
    return m_window.get();
}

void DBPrefsWindowController::addView(QWidget* view, const QString& label)
{
    // The icon comes from the theme under the lower-cased label, e.g. "Units" looks up "units".
    addView(view, label, QIcon::fromTheme(label.toLower()));
}

void DBPrefsWindowController::addView(QWidget* view, const QString& label, const QIcon& image)
{
    Q_ASSERT_X(view, "addView", "Attempted to add a nil view when calling -addView:label:image:.");
    // With assertions off, a null view is ignored rather than registered.
    if (!view)
        return;
    // The label is the identifier: it keys the view and action hashes, names the action (read back
    // by toggleActivePreferenceView) and becomes the window title. A repeated label appends a
    // second identifier while the hashes keep only the later view and action.
    const QString identifier = label;
    m_toolbarIdentifiers.append(identifier);
    m_toolbarViews.insert(identifier, view);
    // Parented to the controller and checkable, so the exclusive group built in showWindow marks
    // the current pane.
    auto* item = new QAction(image, label, this);
    item->setObjectName(identifier);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { toggleActivePreferenceView(item); });
    m_toolbarItems.insert(identifier, item);
}

void DBPrefsWindowController::showWindow()
{
    window();
    // Every show starts from an empty registration: old actions are deleted later, the lists
    // cleared, and setupToolbar registers the panes again. The views themselves are not deleted
    // here.
    for (QAction* item : std::as_const(m_toolbarItems))
        item->deleteLater();
    m_toolbarIdentifiers.clear();
    m_toolbarViews.clear();
    m_toolbarItems.clear();
    setupToolbar();
    Q_ASSERT_X(!m_toolbarIdentifiers.isEmpty(), "showWindow",
        "No items were added to the toolbar in -setupToolbar.");
    // With assertions off and nothing registered, the window is built but never shown.
    if (m_toolbarIdentifiers.isEmpty())
        return;

    // The toolbar is made once and kept at the top: it cannot be moved, floated or hidden through
    // its toggle action or a context menu.
    if (!m_toolbar) {
        m_toolbar = new QToolBar(QStringLiteral("DBPreferencesToolbar"));
        m_toolbar->setObjectName(QStringLiteral("DBPreferencesToolbar"));
        m_toolbar->setMovable(false);
        m_toolbar->setFloatable(false);
        m_toolbar->toggleViewAction()->setEnabled(false);
        m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    }
    m_toolbar->clear();
    // The old group held actions that are now being deleted, so an exclusive group is made for the
    // new ones, letting only one pane's action be checked.
    delete m_toolbarGroup;
    m_toolbarGroup = new QActionGroup(this);
    m_toolbarGroup->setExclusive(true);
    for (const QString& identifier : std::as_const(m_toolbarIdentifiers)) {
        QAction* item = m_toolbarItems.value(identifier);
        m_toolbarGroup->addAction(item);
        m_toolbar->addAction(item);
    }

    // A fresh registration shows the first pane, whatever was shown before.
    m_shownIdentifier.clear();
    // Shown without animation, since the window may not be on screen yet.
    displayViewForIdentifier(m_toolbarIdentifiers.first(), false);
    // Centres on the available area: for 1920×1080 at the origin the centre is (959, 539), so a
    // 600×400 window moves its top-left to (660, 340).
    if (const QScreen* screen = m_window->screen()) {
        QRect geometry = m_window->geometry();
        geometry.moveCenter(screen->availableGeometry().center());
        setWindowGeometry(geometry);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void DBPrefsWindowController::toggleActivePreferenceView(QAction* item)
{
    // The action's object name is the identifier set in addView.
    displayViewForIdentifier(item->objectName(), true);
}

QRect DBPrefsWindowController::frameForView(QWidget* view)
{
    // Ensures the window exists.
    window();
    // What the window holds above its content: the toolbar, once it is shown.
    const int chrome = m_toolbar && !m_toolbar->isHidden() ? m_toolbar->sizeHint().height() : 0;
    // A pane whose content grew since it was last sized (or was never sized) would be cut off by
    // the fixed-size window: it is never smaller than its content asks, nor narrower than the toolbar.
    QSize size = view->size().expandedTo(view->sizeHint());
    // E.g. a view of 400×300 with a hint of 450×280 becomes 450×300, then 520×300 under a 520-wide
    // toolbar.
    if (m_toolbar && !m_toolbar->isHidden())
        size.setWidth(std::max(size.width(), m_toolbar->sizeHint().width()));
    // Resized only when the size changes.
    if (size != view->size())
        view->resize(size);
    const QRect geometry = m_window->geometry();
    // The height given is what lies below the toolbar: a 400-high window with a 50-high toolbar
    // gives 350.
    return PrefsPaneGeometry::frameForView(geometry, geometry.height() - chrome, view->size());
}

void DBPrefsWindowController::setWindowGeometry(const QRect& geometry)
{
    // The window is not resizable by the user; it takes the size of its pane.
    m_window->setMinimumSize(0, 0);
    // A previous setFixedSize would clamp the new geometry to the old size, so the limits are
    // lifted first and fixed again at the new size.
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_window->setGeometry(geometry);
    m_window->setFixedSize(geometry.size());
}

void DBPrefsWindowController::displayViewForIdentifier(const QString& identifier, bool animate)
{
    QWidget* newView = m_toolbarViews.value(identifier);
    if (!newView)
        return;
    QWidget* oldView = m_shownView;
    // Asking for the pane already shown does nothing, not even a title change.
    if (newView == oldView && m_shownIdentifier == identifier)
        return;
    // Only the shown view stays (a cross-fade may still hold two).
    if (m_viewAnimation) {
        // A cross-fade still running is stopped and cleaned up at once, so its effects are gone
        // and stray views hidden before the new switch.
        m_viewAnimation->stop();
        animationDidEnd();
    }
    for (QWidget* child : m_contentSubview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != oldView && child != newView)
            child->hide();
    }

    if (QAction* item = m_toolbarItems.value(identifier))
        item->setChecked(true);
    // setParent leaves the widget hidden, so both branches below show it.
    newView->setParent(m_contentSubview);
    // The view's top meets the content's top.
    newView->move(0, 0);
    m_shownView = newView;
    m_shownIdentifier = identifier;
    newView->setFocus();

    // Cross-fades only when asked, when fading is enabled, and when a different view was shown
    // before; otherwise the swap and resize are immediate.
    if (animate && m_crossFade && oldView && oldView != newView) {
        crossFadeView(oldView, newView);
    } else {
        if (oldView && oldView != newView)
            oldView->hide();
        newView->show();
        setWindowGeometry(frameForView(newView));
    }
    // The title is the identifier, which is the pane's label.
    m_window->setWindowTitle(identifier);
}

void DBPrefsWindowController::crossFadeView(QWidget* oldView, QWidget* newView)
{
    // m_shiftDown is called only when it is set.
    const double seconds
        = PrefsPaneGeometry::crossFadeDuration(m_shiftSlowsAnimation, m_shiftDown && m_shiftDown());
    // E.g. 0.25 s gives 250 ms for all three animations.
    const int milliseconds = int(seconds * 1000.0);
    m_viewAnimation = new QParallelAnimationGroup(this);

    auto fade = [&](QWidget* view, double from, double to) {
        // The effect belongs to the view; setting it replaces any effect the view had before.
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(from);
        view->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity");
        animation->setDuration(milliseconds);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        m_viewAnimation->addAnimation(animation);
    };
    fade(oldView, 1.0, 0.0);
    // Shown before its fade-in starts at opacity 0, so it appears gradually rather than at once.
    newView->show();
    fade(newView, 0.0, 1.0);

    const QRect target = frameForView(newView);
    // Limits are lifted so the geometry animation can change the fixed size; animationDidEnd fixes
    // the size again at the end.
    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* resize = new QPropertyAnimation(m_window.get(), "geometry");
    resize->setDuration(milliseconds);
    resize->setStartValue(m_window->geometry());
    resize->setEndValue(target);
    resize->setEasingCurve(QEasingCurve::InOutQuad);
    m_viewAnimation->addAnimation(resize);

    // The same cleanup runs whether the animation finishes or a new switch interrupts it.
    connect(m_viewAnimation, &QAbstractAnimation::finished, this, [this] { animationDidEnd(); });
    m_viewAnimation->start();
}

void DBPrefsWindowController::animationDidEnd()
{
    // The exchange makes the cleanup run once per animation; the group is deleted later because
    // this can run from inside its own finished signal.
    QParallelAnimationGroup* animation = std::exchange(m_viewAnimation, nullptr);
    if (animation)
        animation->deleteLater();
    for (QWidget* child : m_contentSubview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Removing the effect restores full opacity for the shown view and drops the fade from the
        // others.
        child->setGraphicsEffect(nullptr);
        if (child != m_shownView)
            child->hide();
    }
    // Snaps the window to the exact frame for the pane as it now stands, and fixes its size.
    if (m_shownView)
        setWindowGeometry(frameForView(m_shownView));
    // Leaves no widget in the window with focus after a cross-fade.
    if (QWidget* focused = m_window->focusWidget())
        focused->clearFocus();
}
