/*
 * Keeps a main-thread stack of undo-registration flags so that registration can be switched off
 * around bookkeeping and later put back as it was. disableUndoSavingState pushes whether the main
 * context's undo manager was registering, and turns registration off only if it was.
 * enableUndoWithSavedState pops that flag and turns registration on only if it was on when pushed,
 * so nested pairs leave the outer state intact. Both flush the context's pending changes first.
 * The context comes from setMainContextAccess and is copied on each call; off the main thread
 * every call returns at once.
 */
#include "ManagerObjectContextStateSaving.h"

#include "RunLoop.h"
#include "UndoManager.h"

#include <memory>
#include <vector>

namespace
{

// Touched on the main thread only.
std::unique_ptr<std::vector<bool>> g_undoState;
MainContextAccess g_mainContext;

UndoManager* undoManagerOf(const MainContextAccess& context)
{
    // Either callable may be unset; an unset undoManager counts as no undo manager at all.
    return context.undoManager ? context.undoManager() : nullptr;
}

// A context without an undo manager answers "off", as a message to nothing does.
bool isRegistrationEnabled(const MainContextAccess& context)
{
    const UndoManager* undoManager = undoManagerOf(context);
    return undoManager && undoManager->isUndoRegistrationEnabled();
}

void processPendingChanges(const MainContextAccess& context)
{
    if (context.processPendingChanges)
        context.processPendingChanges();
}

} // namespace

void initUndoStateArrayForMOC()
{
    if (!g_undoState)
        g_undoState = std::make_unique<std::vector<bool>>();
}

namespace ManagerObjectContextStateSaving
{

void setMainContextAccess(MainContextAccess access)
{
    g_mainContext = std::move(access);
}

void pushUndoStateForMOC(const MainContextAccess& context)
{
    if (!RunLoop::isMainThread())
        return; // the stack is the main thread's alone
    initUndoStateArrayForMOC();
    g_undoState->push_back(isRegistrationEnabled(context));
}

bool popUndoStateForMOC(const MainContextAccess& context)
{
    const bool current = isRegistrationEnabled(context);
    // With nothing to pop, the current state is returned, so the matching enable changes nothing.
    if (!RunLoop::isMainThread() || !g_undoState || g_undoState->empty())
        return current;
    const bool saved = g_undoState->back();
    g_undoState->pop_back();
    return saved;
}

int undoStateDepth()
{
    return g_undoState ? int(g_undoState->size()) : 0;
}

void disableUndoSavingState()
{
    if (!RunLoop::isMainThread())
        return;
    const MainContextAccess context = g_mainContext;
    pushUndoStateForMOC(context);
    // This is the flag just pushed. If registration was already off there is nothing to turn off,
    // and the paired enable pops false and leaves it off.
    if (!g_undoState->back())
        return;
    processPendingChanges(context);
    if (UndoManager* undoManager = undoManagerOf(context))
        undoManager->disableUndoRegistration();
}

void disableUndoSavingState(const UndoManager* receiver)
{
    // The receiver only gates the call; the manager switched is the one given to
    // setMainContextAccess.
    if (receiver)
        disableUndoSavingState();
}

void enableUndoWithSavedState()
{
    if (!RunLoop::isMainThread())
        return;
    const MainContextAccess context = g_mainContext;
    if (!popUndoStateForMOC(context))
        return;
    processPendingChanges(context);
    if (UndoManager* undoManager = undoManagerOf(context))
        undoManager->enableUndoRegistration();
}

void enableUndoWithSavedState(const UndoManager* receiver)
{
    if (receiver)
        enableUndoWithSavedState();
}

} // namespace ManagerObjectContextStateSaving
