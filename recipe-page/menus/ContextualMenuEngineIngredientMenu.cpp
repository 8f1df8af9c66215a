// The menu of an ingredient line and its submenus.
#include "AmountFinding.h"
#include "ConstantManager.h"
#include "ContextualMenuEngine.h"
#include "ContextualMenuItems.h"
#include "IngredientMO.h"
#include "IsEmpty.h"
#include "Localized.h"
#include "ManagedObject.h"
#include "RecipeIngredientMO.h"
#include "SubstitutionMO.h"
#include "UnitsEngine.h"

using namespace ContextualMenuItems;

// Anything that is not a RecipeIngredientMO gets no menu.
MenuModelPtr ContextualMenuEngine::buildIngredientMenuForRecipeIngredient(ManagedObject* object)
{
    auto* line = dynamic_cast<RecipeIngredientMO*>(object);
    if (!line)
        return nullptr;
    // The ingredient's text comes from the key path that ConstantManager names for the ingredient
    // group. It titles the menu and its first, disabled item.
    const QString keyPath
        = ConstantManager::defaultManager().constantForKey(RVValueConstantKey, KRIngredientConstantGroup);
    const QString text = line->valueForKeyPath(keyPath).toString();
    auto menu = std::make_shared<MenuModel>(text);
    // With autoenabling off, the enabled flags set below are the ones shown.
    menu->setAutoenablesItems(false);
    // For a web result, the change-ingredient, change-amount and substitute items stay disabled.
    const bool web = !searchSelectionIsLocal();
    IngredientMO* base = line->baseIngredient();
    const QVariant lineObject = represent(line);

    MenuItemModel valueItem;
    valueItem.title = text;
    valueItem.enabled = false;
    menu->addItem(valueItem);
    menu->addSeparator();

    MenuItemModel* item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("I always have this Ingredient"), QStringLiteral("setHaveIt:"));
    item->representedObject = represent(base);
    // The check mark mirrors the base ingredient's haveIt. Without a base ingredient the item is
    // unchecked and disabled.
    item->checked = base && base->haveIt();
    item->enabled = base;
    const MenuModelPtr groceries = buildGroceryListSubmenuForIngredient(line);
    item = &NSMenuAdditions::addItemWithTitle(*menu, localized("Add to a Grocery List"), {});
    item->submenu = groceries;
    item->enabled = groceries && groceries->numberOfItems() > 0;
    item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("Change ingredient…"), QStringLiteral("changeIngredient:"));
    item->representedObject = lineObject;
    item->enabled = !web;
    // Only a whole amount of one or more can be scaled from here: 1/2 has a whole part of 0.
    const QString amount = line->amount().trimmed();
    // An empty amount counts as zero. For example, "1/2" gives 0.5 and disables the item, while
    // "3" enables it for a library recipe.
    const Decimal value
        = amount.isEmpty() ? Decimal::zero() : AmountFinding::amountDecimalNumberValue(amount);
    item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("Change amount…"), QStringLiteral("changeIngredientAmount:"));
    item->representedObject = lineObject;
    item->enabled = !web && !(value < Decimal::one());
    // The convert item exists only when the default system has a name.
    if (const std::optional<QString> system = systemName(defaultSystem())) {
        item = &NSMenuAdditions::addItemWithTitle(*menu,
            QStringLiteral("%1 %2").arg(localized("Convert to"), *system),
            QStringLiteral("changeIngredientMeasurementSystem:"));
        item->representedObject = lineObject;
        const QString measure = line->measure();
        const MeasurementUnitPtr unit
            = isEmpty(measure) ? nullptr : UnitsEngine::defaultEngine().unitForName(measure);
        // It is enabled when the measure names a unit whose type is not TypeNone and whose system
        // differs from the default system.
        item->enabled
            = unit && unit->type() != MeasurementUnit::TypeNone && unit->system() != defaultSystem();
    }
    const MenuModelPtr substitutions = buildSubstitutionSubmenuForIngredient(line);
    item = &NSMenuAdditions::addItemWithTitle(*menu, QStringLiteral("Substitute with"), {});
    item->submenu = substitutions;
    // Substitutions need both a local selection and at least one convertible substitute.
    item->enabled = !web && substitutions && substitutions->numberOfItems() > 0;
    const MenuModelPtr others = buildOtherRecipesSubmenuForObject(line);
    item = &NSMenuAdditions::addItemWithTitle(*menu, localized("Other Recipes with this Ingredient"), {});
    item->submenu = others;
    item->enabled = others && others->numberOfItems() > 0;
    item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("Search for more Recipes with this Ingredient…"), QStringLiteral("search:"));
    // The search acts on the base ingredient, not on the line.
    item->representedObject = represent(base);
    item->enabled = base;

    return menuByAddingStandardItemsToContextualMenu(menu, text);
}

// A non-line yields an empty menu rather than nullptr, so callers test numberOfItems.
MenuModelPtr ContextualMenuEngine::buildSubstitutionSubmenuForIngredient(ManagedObject* object)
{
    auto menu = std::make_shared<MenuModel>(QStringLiteral("substitutions"));
    auto* line = dynamic_cast<RecipeIngredientMO*>(object);
    if (!line)
        return menu;
    const MeasurementUnitPtr unit = line->unitForMeasure();
    for (ManagedObject* entry : membersOf(line->baseIngredient(), QStringLiteral("substitutes"))) {
        auto* substitution = dynamic_cast<SubstitutionMO*>(entry);
        // Rules without a substitute ingredient are skipped. So are rules whose unit the line's
        // unit cannot convert to, including lines or rules with no unit.
        if (!substitution || !substitution->substitute())
            continue;
        const MeasurementUnitPtr ruleUnit = substitution->ingredientUnit();
        if (!unit || !ruleUnit || !unit->canConvertToUnit(ruleUnit.get()))
            continue;
        MenuItemModel& item = NSMenuAdditions::addItemWithTitle(
            *menu, substitution->substitute()->name(), QStringLiteral("makeSubstitution:"));
        // Each item carries the line, not the substitution rule.
        item.representedObject = represent(line);
    }
    return menu;
}

// The create item always comes first and is aimed at the grocery list controller. It is followed
// by one "addRecipeIngredient:" item per list name; with an empty outlet, the create item stands
// alone.
MenuModelPtr ContextualMenuEngine::buildGroceryListSubmenuForIngredient(ManagedObject* line)
{
    auto menu = std::make_shared<MenuModel>(QStringLiteral("Grocery Lists"));
    MenuItemModel& create = NSMenuAdditions::addItemWithTitle(*menu,
        localized("Create new Grocery List with this Ingredient…"), QStringLiteral("createGroceryList:"));
    create.target = MenuItemModel::Target::GroceryListController;
    create.representedObject = represent(line);
    addGroceryListItems(*menu, m_outlets.groceryListNames ? m_outlets.groceryListNames() : QStringList(),
        QStringLiteral("addRecipeIngredient:"), line);
    return menu;
}
