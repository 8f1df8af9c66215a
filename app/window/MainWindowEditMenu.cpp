// The library window's Edit menu: each item acts on the view with the keyboard focus.
#include "CollectionsOutlineView.h"
#include "DeletableTableView.h"
#include "KitchoraController.h"
#include "MainWindow.h"
#include "PreferencesController.h"
#include "RecipeTableView.h"
#include "UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <optional>

namespace
{

// Builds the Undo and Redo titles. An empty step name gives the bare "&Undo" or "&Redo"; otherwise
// the name follows, so a step named "Typing" gives "&Undo Typing".
QString undoTitle(bool undo, const QString& stepName)
{
    if (stepName.isEmpty())
        return undo ? MainWindow::tr("&Undo") : MainWindow::tr("&Redo");
    return undo ? MainWindow::tr("&Undo %1").arg(stepName) : MainWindow::tr("&Redo %1").arg(stepName);
}

// Only text counts here, so a clipboard holding only non-text data leaves Paste off in line
// fields.
bool clipboardHasText()
{
    return !QApplication::clipboard()->text().isEmpty();
}

// A line field's own editing (the search fields).
MainWindow::EditAct lineEditAct(QLineEdit* field, EditCommandTarget::Command command)
{
    using Command = EditCommandTarget::Command;
    // A read-only field can still copy and select all; every command that changes the text also
    // needs this flag.
    const bool editable = !field->isReadOnly();
    // Passwords never leave the field.
    const bool selection = field->hasSelectedText() && field->echoMode() == QLineEdit::Normal;
    switch (command) {
    case Command::Undo:
        return { undoTitle(true, {}), editable && field->isUndoAvailable(), [field] { field->undo(); } };
    case Command::Redo:
        return { undoTitle(false, {}), editable && field->isRedoAvailable(), [field] { field->redo(); } };
    case Command::Cut:
        return { MainWindow::tr("Cu&t"), editable && selection, [field] { field->cut(); } };
    case Command::Copy:
        return { MainWindow::tr("&Copy"), selection, [field] { field->copy(); } };
    case Command::Paste:
        return { MainWindow::tr("&Paste"), editable && clipboardHasText(), [field] { field->paste(); } };
    case Command::SelectAll:
        return { MainWindow::tr("Select &All"), !field->text().isEmpty(), [field] { field->selectAll(); } };
    case Command::Delete:
        // Delete checks the selection without the echo-mode test, since deleting copies nothing
        // out of a password field.
        return { MainWindow::tr("Delete"), editable && field->hasSelectedText(), [field] { field->del(); } };
    }
    // Reached only for a command value outside the enum; the empty act is disabled and has no
    // perform, so the item stays off.
    return {};
}

// A text view's own editing (read-only ones only copy and select).
MainWindow::EditAct textEditAct(QTextEdit* text, EditCommandTarget::Command command)
{
    using Command = EditCommandTarget::Command;
    const bool editable = !text->isReadOnly();
    const bool selection = text->textCursor().hasSelection();
    QTextDocument* document = text->document();
    switch (command) {
    case Command::Undo:
        return { undoTitle(true, {}), editable && document->isUndoAvailable(), [text] { text->undo(); } };
    case Command::Redo:
        return { undoTitle(false, {}), editable && document->isRedoAvailable(), [text] { text->redo(); } };
    case Command::Cut:
        return { MainWindow::tr("Cu&t"), editable && selection, [text] { text->cut(); } };
    case Command::Copy:
        return { MainWindow::tr("&Copy"), selection, [text] { text->copy(); } };
    case Command::Paste:
        // canPaste asks the view whether the clipboard holds something it accepts, unlike the line
        // field's text-only check.
        return { MainWindow::tr("&Paste"), editable && text->canPaste(), [text] { text->paste(); } };
    case Command::SelectAll:
        return { MainWindow::tr("Select &All"), !document->isEmpty(), [text] { text->selectAll(); } };
    case Command::Delete:
        // textCursor() returns a cursor on the view's own document, so removing its selection
        // edits the shown text.
        return { MainWindow::tr("Delete"), editable && selection,
            [text] { text->textCursor().removeSelectedText(); } };
    }
    return {};
}

// Titles without a step name, used when the items are built and when no focused view claims a
// command.
QString plainTitle(EditCommandTarget::Command command)
{
    using Command = EditCommandTarget::Command;
    switch (command) {
    case Command::Undo:
        return undoTitle(true, {});
    case Command::Redo:
        return undoTitle(false, {});
    case Command::Cut:
        return MainWindow::tr("Cu&t");
    case Command::Copy:
        return MainWindow::tr("&Copy");
    case Command::Paste:
        return MainWindow::tr("&Paste");
    case Command::SelectAll:
        return MainWindow::tr("Select &All");
    case Command::Delete:
        return MainWindow::tr("Delete");
    }
    return {};
}

} // namespace

// Each command's action is stored at the slot of its enum value, the index that validateEditMenu
// and editAction use.
void MainWindow::buildEditMenu()
{
    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    const auto add = [this](EditCommand command, std::optional<QKeySequence::StandardKey> shortcut) {
        // Every trigger asks editAct again at that moment, so a shortcut pressed while the menu is
        // closed and all items are on acts only when the focused view can.
        QAction* action = m_editMenu->addAction(plainTitle(command), this, [this, command] {
            const EditAct act = editAct(command);
            if (act.enabled && act.perform)
                act.perform();
        });
        if (shortcut)
            action->setShortcuts(*shortcut);
        // at() throws std::out_of_range for a command value of seven or more instead of writing
        // past the array.
        m_editActions.at(size_t(command)) = action;
    };
    add(EditCommand::Undo, QKeySequence::Undo);
    // The standard Redo keys set here are replaced by the single shortcut below.
    add(EditCommand::Redo, QKeySequence::Redo);
    // Redo is Ctrl+Shift+Z on every desktop: Ctrl+Y changes the recipe's yield, and a cook who
    // presses it for that must not get a silent redo.
    m_editActions.at(size_t(EditCommand::Redo))->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_editMenu->addSeparator();
    add(EditCommand::Cut, QKeySequence::Cut);
    add(EditCommand::Copy, QKeySequence::Copy);
    add(EditCommand::Paste, QKeySequence::Paste);
    add(EditCommand::Delete, std::nullopt);
    add(EditCommand::SelectAll, QKeySequence::SelectAll);
    m_editMenu->addSeparator();
    // Preferences is outside m_editActions, so validation and the aboutToHide loop leave it alone;
    // PreferencesRole lets Qt move it to the application menu on macOS.
    m_preferencesAction
        = m_editMenu->addAction(tr("Prefere&nces…"), this, [this] { preferencesController().showWindow(); });
    m_preferencesAction->setShortcut(QKeySequence::Preferences);
    m_preferencesAction->setMenuRole(QAction::PreferencesRole);
    // Remembers the last widget in this window that took the focus, skipping the menu bar and
    // menus, for editAct to fall back on.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && !qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(now))
            m_editFocus = now;
    });
    connect(m_editMenu, &QMenu::aboutToShow, this, &MainWindow::validateEditMenu);
    // Closed, the items stay on so that their shortcuts reach whatever has the focus then.
    connect(m_editMenu, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : m_editActions)
            action->setEnabled(true);
    });
}

void MainWindow::validateEditMenu()
{
    // Casting each index back to EditCommand relies on the enum's values running from 0 to 6 in
    // step with the array.
    for (size_t i = 0; i < m_editActions.size(); ++i) {
        const EditAct act = editAct(EditCommand(i));
        m_editActions.at(i)->setText(act.title);
        // An act without a perform shows disabled even when its enabled flag is true.
        m_editActions.at(i)->setEnabled(act.enabled && act.perform);
    }
}

// Without an undo manager the item keeps its bare title and stays off. Otherwise the title carries
// the manager's step name, and the action goes through undoOrRedo.
MainWindow::EditAct MainWindow::libraryUndoAct(bool undo)
{
    UndoManager* manager = m_controller.undoManager();
    if (!manager)
        return { undoTitle(undo, {}), false, {} };
    const bool can = undo ? manager->canUndo() : manager->canRedo();
    return { undoTitle(undo, undo ? manager->undoActionName() : manager->redoActionName()), can,
        [this, undo] { undoOrRedo(undo); } };
}

// Copies a list's own Delete action: its current text and enabling, brought up to date by the
// caller just before. The perform checks isEnabled again because the selection may change before
// it runs.
MainWindow::EditAct MainWindow::listDeleteAct(QAction* deleteAction)
{
    return { deleteAction->text(), deleteAction->isEnabled(), [deleteAction] {
                if (deleteAction->isEnabled())
                    deleteAction->trigger();
            } };
}

// Walks from the focused widget up through its parents to the window, and the first widget that
// answers decides. A focused search field returns lineEditAct at the first step; a label inside
// the recipe page climbs until it reaches m_recipePage.
MainWindow::EditAct MainWindow::editAct(EditCommand command)
{
    const bool undo = command == EditCommand::Undo;
    const bool undoOrRedo = undo || command == EditCommand::Redo;
    QWidget* focus = QApplication::focusWidget();
    // After Escape the menu bar keeps the focus, so the remembered widget stands in for it.
    if (qobject_cast<QMenuBar*>(focus) && m_editFocus)
        focus = m_editFocus;
    // Focus in another window yields no widget, so only the library's undo and redo can act.
    if (!focus || focus->window() != this)
        focus = nullptr;
    for (QWidget* widget = focus; widget && widget != this; widget = widget->parentWidget()) {
        if (auto* target = dynamic_cast<EditCommandTarget*>(widget);
            target && target->handlesEditCommand(command)) {
            // Views that claim the command win over the generic cases below, and their undo titles
            // carry their own step name.
            EditAct act { undoOrRedo ? undoTitle(undo, target->undoStepName(undo)) : plainTitle(command),
                target->canPerformEditCommand(command),
                [target, command] { target->performEditCommand(command); } };
            return act;
        }
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            return lineEditAct(field, command);
        // A text view that is an EditCommandTarget but declined the command skips the generic text
        // handling and keeps climbing.
        if (auto* text = qobject_cast<QTextEdit*>(widget); text && !dynamic_cast<EditCommandTarget*>(widget))
            return textEditAct(text, command);
        // Tables answer only Delete and Select All; any other command stops the walk without
        // asking ancestors and falls to the library's undo or to a disabled item.
        if (auto* table = qobject_cast<DeletableTableView*>(widget)) {
            if (command == EditCommand::Delete) {
                table->validateDeleteAction();
                return listDeleteAct(table->deleteAction());
            }
            if (command == EditCommand::SelectAll) {
                // Select All needs a multi-selection mode and at least one row, so a
                // single-selection table leaves it off.
                const bool several = table->selectionMode() == QAbstractItemView::ExtendedSelection
                    || table->selectionMode() == QAbstractItemView::MultiSelection;
                return { plainTitle(command), several && table->model() && table->model()->rowCount() > 0,
                    [table] { table->selectAll(); } };
            }
            break;
        }
        if (auto* outline = qobject_cast<CollectionsOutlineView*>(widget)) {
            if (command == EditCommand::Delete) {
                outline->updateDeleteAction();
                return listDeleteAct(outline->deleteAction());
            }
            break;
        }
        // The recipe page outside text editing: Delete is the recipe list's.
        if (widget == m_recipePage) {
            if (command == EditCommand::Delete) {
                m_recipeTableView->validateDeleteAction();
                return listDeleteAct(m_recipeTableView->deleteAction());
            }
            break;
        }
    }
    // Undo and Redo that no view claimed reach the library's undo manager.
    if (undoOrRedo)
        return libraryUndoAct(undo);
    return { plainTitle(command), false, {} };
}

void MainWindow::undoOrRedo(bool undo)
{
    UndoManager* manager = m_controller.undoManager();
    // Checks again at run time because the menu's enabling may be out of date.
    if (!manager || !(undo ? manager->canUndo() : manager->canRedo()))
        return;
    if (m_controller.recipeController().editable())
        m_controller.recipeController().edit();
    // The state is read again after edit(), which may have changed what can be undone; if nothing
    // can, no reload follows.
    if (undo && manager->canUndo())
        manager->undo();
    else if (!undo && manager->canRedo())
        manager->redo();
    else
        return;
    // Reads the collections again, keeping the selected collection and recipe when they still
    // exist.
    reloadLibrary();
}
