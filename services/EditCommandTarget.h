#pragma once

#include <QString>

// A view with editing of its own (the recipe page's text) that the window's Edit menu acts on while
// the view has the keyboard focus. Commands the view does not take now fall to the window (the
// library's undo, deleting the selected recipes). Main thread only.
class EditCommandTarget
{
public:
    enum class Command { Undo, Redo, Cut, Copy, Paste, SelectAll, Delete };

    virtual ~EditCommandTarget() = default;

    // Whether the command is the view's now (the page's undo while its text is edited).
    virtual bool handlesEditCommand(Command command) const = 0;
    // Whether the command would act now; only asked of handled commands.
    virtual bool canPerformEditCommand(Command command) const = 0;
    virtual void performEditCommand(Command command) = 0;
    // The step Undo (or Redo) would take back ("Typing"); empty when it has no name.
    virtual QString undoStepName(bool undo) const
    {
        (void)undo;
        return {};
    }
};
