/*
 * Saves the context a quiet moment after changes, through a single pending timer. Change
 * notifications call noteChange, which refreshes the unsaved state and restarts the wait. Key
 * presses push back only a wait already pending, and the save notification refreshes the state.
 * When the timer fires it saves only if something is still unsaved.
 */
#include "Autosave.h"

#include "ManagedObjectContext.h"

#include <QCoreApplication>
#include <QEvent>

Autosave::Autosave(ManagedObjectContext& context, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_hooks(std::move(hooks))
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_changes = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::ObjectsDidChangeNotification, &m_context,
            [this](const Notification&) { noteChange(); }));
    m_saves = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::DidSaveNotification, &m_context,
            [this](const Notification&) { refreshUnsavedState(); }));
    // With no application object there is no key-press filtering, and saves follow changes only.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

Autosave::~Autosave()
{
    if (m_pending)
        RunLoop::cancel(m_pending);
}

void Autosave::noteChange()
{
    refreshUnsavedState();
    // A change that leaves nothing to save (the edited recipe's editing mark put back after a
    // save) wakes nothing.
    if (m_unsaved)
        schedule();
}

void Autosave::refreshUnsavedState()
{
    const bool unsaved = m_hooks.hasUnsavedChanges ? m_hooks.hasUnsavedChanges() : m_context.hasChanges();
    // The hook hears only flips of the state, not every change.
    if (unsaved == m_unsaved)
        return;
    m_unsaved = unsaved;
    if (m_hooks.unsavedChanged)
        m_hooks.unsavedChanged(unsaved);
}

bool Autosave::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Typing goes on: the save waits for the next quiet moment.
        if (m_pending)
            schedule();
    }
    return QObject::eventFilter(watched, event);
}

void Autosave::schedule()
{
    if (m_pending)
        RunLoop::cancel(m_pending);
    m_pending = RunLoop::postAfterDelay(kQuietDelay, [this] {
        // Cleared before the save, so isPending is false during it and a change the save makes can
        // schedule again.
        m_pending = 0;
        fire();
    });
}

void Autosave::fire()
{
    // Read again when the timer fires, because a change undone during the wait leaves nothing to
    // save.
    const bool unsaved = m_hooks.hasUnsavedChanges ? m_hooks.hasUnsavedChanges() : m_context.hasChanges();
    if (unsaved && m_hooks.save)
        m_hooks.save();
    refreshUnsavedState();
}
