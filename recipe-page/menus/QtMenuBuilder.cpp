/*
 * Turns a MenuModel into a live QMenu. Each item becomes a separator, a recursively built submenu,
 * or an action whose trigger hands a copy of the item to `perform`. fillMenu can also refill an
 * existing menu: it first removes the old actions, deleting the actions and submenus this menu
 * owns. The model decides whether an item is enabled; each item supplies its tooltip, check mark,
 * font and shortcut.
 */
#include "QtMenuBuilder.h"

#include "ContextualMenuEngine.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace
{

// Menus take "&" as the mark of a mnemonic; a recipe named "Mac & Cheese" keeps its "&".
QString escapedTitle(const QString& title)
{
    return QString(title).replace(u'&', QStringLiteral("&&"));
}

} // namespace

QMenu* QtMenuBuilder::menuFromModel(const MenuModel& model, const Perform& perform, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillMenu(menu, model, perform);
    return menu;
}

void QtMenuBuilder::fillMenu(QMenu* menu, const MenuModel& model, const Perform& perform)
{
    // Submenus made for earlier contents go with them.
    for (QAction* action : menu->actions()) {
        // The submenu is read before removal because it is needed afterwards. Only objects
        // parented to this menu are deleted, so actions and menus owned elsewhere survive.
        QMenu* submenu = action->menu();
        menu->removeAction(action);
        if (action->parent() == menu)
            delete action;
        if (submenu && submenu->parent() == menu)
            delete submenu;
    }
    menu->setTitle(escapedTitle(model.title()));
    for (const MenuItemModel& item : model.items()) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.submenu) {
            QMenu* submenu = menuFromModel(*item.submenu, perform, menu);
            submenu->setTitle(escapedTitle(item.title));
            action = menu->addMenu(submenu);
        } else {
            action = menu->addAction(escapedTitle(item.title));
            if (item.hasAction())
                QObject::connect(action, &QAction::triggered, menu, [perform, item] {
                    if (perform)
                        perform(item);
                });
        }
        // The model's answer wins; MenuItemModel notes that item.enabled matters only when the
        // menu does not enable its items itself.
        action->setEnabled(model.isItemEnabled(item));
        if (!item.toolTip.isEmpty()) {
            action->setToolTip(item.toolTip);
            // QMenu hides action tooltips until the menu turns them on.
            menu->setToolTipsVisible(true);
        }
        // Checkability follows the check mark, so an unchecked item shows no check box at all.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        if (item.contextualFont)
            action->setFont(ContextualMenuEngine::fontForContextualMenuItems());
        if (!item.keyEquivalent.isEmpty()) {
            // Uppercasing lets "s" parse as the S key. Only the first key of the sequence is kept
            // and combined with the item's modifiers, so "s" with ControlModifier gives Ctrl+S.
            const QKeySequence key = QKeySequence::fromString(item.keyEquivalent.toUpper());
            if (!key.isEmpty())
                action->setShortcut(QKeySequence(QKeyCombination(item.keyEquivalentModifiers, key[0].key())));
        }
    }
}
