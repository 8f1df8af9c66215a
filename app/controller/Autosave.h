#pragma once

#include "NotificationCenter.h"
#include "RunLoop.h"

#include <QObject>
#include <functional>

class ManagedObjectContext;

// Saves the library on its own a quiet moment after its last change, so that a crash or a power
// cut loses at most the last few seconds: every change of the context starts the wait again, and
// a key pressed anywhere in the program puts the save off for as long again, so that no save
// (with its disk flush) lands in the middle of typing. Until the save, the unsaved state is told
// to whoever shows it (the window title). Main thread only.
class Autosave : public QObject
{
    Q_OBJECT

public:
    struct Hooks {
        // Saves the library; false when it could not (the changes stay unsaved and the next
        // change tries again).
        std::function<bool()> save;
        // Whether there is anything to save now.
        std::function<bool()> hasUnsavedChanges;
        // The unsaved state changed.
        std::function<void(bool unsaved)> unsavedChanged;
    };

    // Seconds of quiet after the last change or key press before the save.
    static constexpr double kQuietDelay = 2.0;

    // Watches `context` (not owned; it must outlive this) and the application's key presses.
    Autosave(ManagedObjectContext& context, Hooks hooks, QObject* parent = nullptr);
    ~Autosave() override;
    Autosave(const Autosave&) = delete;
    Autosave& operator=(const Autosave&) = delete;

    bool isPending() const { return m_pending != 0; }
    // Something outside the store changed what will be saved (typing on the recipe page, which the
    // save hook takes into its recipe first).
    void noteChange();
    // Whether the window shows unsaved changes now: read again after a save made elsewhere.
    void refreshUnsavedState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void fire();

    ManagedObjectContext& m_context;
    Hooks m_hooks;
    ScopedObserver m_changes;
    ScopedObserver m_saves;
    RunLoop::Token m_pending = 0;
    bool m_unsaved = false;
};
