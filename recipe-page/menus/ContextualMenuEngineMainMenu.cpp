// The dynamic part of the main menu "Recipe".
#include "ContextualMenuEngine.h"
#include "ContextualMenuItems.h"
#include "IsEmpty.h"
#include "Localized.h"
#include "ManagedObject.h"
#include "QtMenuBuilder.h"
#include "RecipeMO.h"
#include "UnitsEngine.h"

#include <QAction>
#include <QMenu>

using namespace ContextualMenuItems;

namespace
{

// Property keys that mark the actions this engine adds, so menuNeedsUpdate can find them among the
// menu's other actions.
const char* const kTagProperty = "tag";
const char* const kYieldProperty = "changeYield";
const char* const kGroceryListsProperty = "groceryListsSubmenu";

} // namespace

// No item when the default system has no name. The item starts disabled.
std::optional<MenuItemModel> ContextualMenuEngine::recipeMenuConvertItem()
{
    const quint64 system = defaultSystem();
    const std::optional<QString> name = systemName(system);
    if (!name)
        return std::nullopt;
    MenuItemModel item;
    item.title = QStringLiteral("%1 %2 %3").arg(localized("Convert to"), *name, localized("units"));
    item.action = QStringLiteral("changeRecipeMeasurementSystem:");
    item.tag = 2;
    item.enabled = false;
    // The item is enabled at the first line whose measure names a unit in another system that is
    // neither TypeNone nor TypeGeneric. For example, a cup measure with a different default system
    // enables it.
    if (auto* recipe = dynamic_cast<RecipeMO*>(currentRecipe())) {
        for (ManagedObject* line : recipe->sortedItemsForKey(QStringLiteral("ingredients"))) {
            const QString measure = line->valueForKey(QStringLiteral("measure")).toString();
            const MeasurementUnitPtr unit
                = isEmpty(measure) ? nullptr : UnitsEngine::defaultEngine().unitForName(measure);
            if (unit && unit->system() != system && unit->type() != MeasurementUnit::TypeNone
                && unit->type() != MeasurementUnit::TypeGeneric) {
                item.enabled = true;
                break;
            }
        }
    }
    return item;
}

MenuModelPtr ContextualMenuEngine::recipeMenuGroceryListSubmenu()
{
    ManagedObject* recipe = currentRecipe();
    // The submenu is built even when no recipe is shown; every item is then disabled below.
    MenuModelPtr menu = buildGroceryListSubmenuForRecipe(recipe);
    menu->setAutoenablesItems(false);
    // An empty outlet counts as a hidden table.
    const bool hidden = m_outlets.groceryListsTableHidden ? m_outlets.groceryListsTableHidden() : true;
    const QString create = localized("Create new Grocery List from this Recipe…");
    for (MenuItemModel& item : menu->items()) {
        if (item.separator)
            continue;
        item.contextualFont = false;
        // The create item is recognised by its localized title and gets Ctrl+Alt+G.
        if (item.title == create) {
            item.keyEquivalent = QStringLiteral("g");
            item.keyEquivalentModifiers = Qt::ControlModifier | Qt::AltModifier;
        }
        // Each item is enabled only while the grocery lists table is hidden and a recipe is shown.
        item.enabled = hidden && recipe;
    }
    return menu;
}

void ContextualMenuEngine::installInRecipeMenu(QMenu* recipeMenu)
{
    // Only a menu titled "Recipe" is touched; ampersand mnemonics are removed before comparing.
    if (!recipeMenu || QString(recipeMenu->title()).remove(u'&') != localized("Recipe"))
        return;
    recipeMenu->addSeparator();
    // The yield's own menu shows Ctrl+Y for this item; here it answers on the page too.
    QAction* yield = recipeMenu->addAction(localized("Change Yield of Recipe…"));
    yield->setProperty(kYieldProperty, true);
    yield->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(yield, &QAction::triggered, this, [this] {
        // These items carry no represented object; performAction gets only the action.
        MenuItemModel item;
        item.action = QStringLiteral("changeRecipeAmount:");
        performAction(item);
    });
    // The title stays empty until menuNeedsUpdate sets it from recipeMenuConvertItem.
    QAction* convert = recipeMenu->addAction(QString());
    convert->setProperty(kTagProperty, 2);
    connect(convert, &QAction::triggered, this, [this] {
        MenuItemModel item;
        item.action = QStringLiteral("changeRecipeMeasurementSystem:");
        performAction(item);
    });
    auto* groceries = new QMenu(localized("Add to Grocery List"), recipeMenu);
    recipeMenu->addMenu(groceries)->setProperty(kGroceryListsProperty, true);
    // The menu is refreshed on each aboutToShow and once right away. That way titles and enabling
    // are set before it is first opened.
    connect(recipeMenu, &QMenu::aboutToShow, this, [this, recipeMenu] { menuNeedsUpdate(recipeMenu); });
    menuNeedsUpdate(recipeMenu);
}

void ContextualMenuEngine::menuNeedsUpdate(QMenu* menu)
{
    if (!menu || QString(menu->title()).remove(u'&') != localized("Recipe"))
        return;
    const QString groceryTitle = localized("Add to Grocery List");
    for (QAction* action : menu->actions()) {
        if (action->property(kYieldProperty).toBool()) {
            // Yield can be changed only for a shown recipe while the search selection is local.
            action->setEnabled(currentRecipe() && searchSelectionIsLocal());
        } else if (action->property(kTagProperty).toInt() == 2) {
            const std::optional<MenuItemModel> item = recipeMenuConvertItem();
            // Hidden rather than removed, so it comes back when the default system does.
            action->setVisible(item.has_value());
            if (item) {
                action->setText(item->title);
                action->setEnabled(item->enabled);
            }
        } else if (action->menu() && action->property(kGroceryListsProperty).toBool()) {
            // The grocery submenu's content is refilled on every update. Its title is then set
            // again to the localized name.
            QtMenuBuilder::fillMenu(action->menu(), *recipeMenuGroceryListSubmenu(),
                [this](const MenuItemModel& item) { performAction(item); });
            action->menu()->setTitle(groceryTitle);
        }
    }
}
