// The recipe's menu (the recipe list's and the search results') and its submenus.
#include "ContextualMenuEngine.h"
#include "ContextualMenuItems.h"
#include "EntityDescription.h"
#include "IngredientMO.h"
#include "IsEmpty.h"
#include "Localized.h"
#include "ManagedObject.h"
#include "RecipeIngredientMO.h"

using namespace ContextualMenuItems;

namespace
{

// An empty name for a null object or one without an entity.
QString entityName(const ManagedObject* object)
{
    return object && object->entity() ? object->entity()->name() : QString();
}

} // namespace

// No recipe, no menu. Autoenabling is off, so each item's enabled flag is final.
MenuModelPtr ContextualMenuEngine::buildRecipeContextualMenu(ManagedObject* recipe)
{
    if (!recipe)
        return nullptr;
    const QString name = recipe->valueForKey(QStringLiteral("name")).toString();
    auto menu = std::make_shared<MenuModel>(name);
    menu->setAutoenablesItems(false);
    // A web result disables the yield and units items.
    const bool local = searchSelectionIsLocal();
    const QVariant object = represent(recipe);

    MenuItemModel* item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("Change Yield of Recipe…"), QStringLiteral("changeRecipeAmount:"));
    item->representedObject = object;
    item->enabled = local;
    if (const std::optional<QString> system = systemName(defaultSystem())) {
        item = &NSMenuAdditions::addItemWithTitle(*menu, localized("Change Recipe to %1 units…").arg(*system),
            QStringLiteral("changeRecipeMeasurementSystem:"));
        item->representedObject = object;
        item->enabled = local;
    }
    const MenuModelPtr groceries = buildGroceryListSubmenuForRecipe(recipe);
    item = &NSMenuAdditions::addItemWithTitle(*menu, localized("Add to Grocery List"), QString());
    item->submenu = groceries;
    item->enabled = groceries && groceries->numberOfItems() > 0;
    menu->addSeparator();

    item = &NSMenuAdditions::addItemWithTitle(*menu, localized("Blog this Recipe…"), QStringLiteral("blog:"));
    item->target = MenuItemModel::Target::BlogController;
    item->representedObject = object;
    item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("Email this Recipe…"), QStringLiteral("emailRecipe:"));
    item->target = MenuItemModel::Target::MailController;
    item->representedObject = object;
    item = &NSMenuAdditions::addItemWithTitle(
        *menu, localized("Share Recipe Online"), QStringLiteral("addToOnline:"));
    item->target = MenuItemModel::Target::ApplicationController;
    item->representedObject = object;
    // Sharing is checked from the "share" value and is offered only for recipes created locally.
    item->checked = recipe->valueForKey(QStringLiteral("share")).toBool();
    item->enabled = recipe->valueForKey(QStringLiteral("createdLocally")).toBool();
    menu->addSeparator();

    const qint64 user = recipe->valueForKey(QStringLiteral("onlineUserID")).toLongLong();
    // The author search gets no action; disableAuthorSearch settles how the item looks.
    item
        = &NSMenuAdditions::addItemWithTitle(*menu, localized("Search for more Recipes from this User…"), {});
    item->representedObject = QVariant::fromValue<qint64>(user);
    disableAuthorSearch(*item);
    item = &NSMenuAdditions::addItemWithTitle(*menu, localized("Delete Recipe"), QStringLiteral("delete:"));
    item->representedObject = object;
    // Delete is enabled only while the search results table is hidden; an empty outlet enables it.
    item->enabled = m_outlets.searchResultsTableHidden ? m_outlets.searchResultsTableHidden() : true;

    // A recipe with an empty name gets no menu at all.
    return menuByAddingStandardItemsToContextualMenu(menu, name);
}

MenuModelPtr ContextualMenuEngine::ratingSubmenuForObject(ManagedObject* object)
{
    auto menu = std::make_shared<MenuModel>(QStringLiteral("Rating"));
    // A null object reads as rating -1, so no item is checked.
    const qint64 rating = object ? object->valueForKey(QStringLiteral("rating")).toLongLong() : -1;
    // Six items are built, with tags 0 to 5. Tag 0 is titled "None", and each other title repeats
    // one character as many times as its tag. The item whose tag equals the stored rating is
    // checked.
    for (int stars = 0; stars <= 5; ++stars) {
        MenuItemModel item;
        item.title = stars == 0 ? localized("None") : QString(stars, QChar(0x2605));
        item.action = QStringLiteral("setRating:");
        item.representedObject = represent(object);
        item.checked = rating == stars;
        item.tag = stars;
        menu->addItem(item);
    }
    return menu;
}

MenuModelPtr ContextualMenuEngine::buildOtherRecipesSubmenuForObject(ManagedObject* object)
{
    auto menu = std::make_shared<MenuModel>(QStringLiteral("Other Recipes"));
    QList<ManagedObject*> recipes;
    // For a line, the recipes of every line sharing its base ingredient are collected. Duplicates
    // are dropped and the first-seen order is kept. Any other object lists its "recipes".
    if (entityName(object) == QLatin1String("RecipeIngredient")) {
        // The static_cast rests on the entity name check above.
        auto* line = static_cast<RecipeIngredientMO*>(object);
        for (ManagedObject* other : membersOf(line->baseIngredient(), QStringLiteral("recipeIngredients"))) {
            auto* recipe = KeyValueCoding::fromVariant(other->valueForKey(QStringLiteral("recipe")));
            if (auto* found = dynamic_cast<ManagedObject*>(recipe); found && !recipes.contains(found))
                recipes.append(found);
        }
    } else {
        recipes = membersOf(object, QStringLiteral("recipes"));
    }
    ManagedObject* shown = currentRecipe();
    for (ManagedObject* recipe : recipes) {
        // The shown recipe and deleted recipes are left out.
        if (recipe == shown || recipe->isDeleted())
            continue;
        MenuItemModel& item = NSMenuAdditions::addItemWithTitle(*menu,
            recipe->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("showOtherRecipe:"));
        item.representedObject = represent(recipe);
    }
    return menu;
}

MenuModelPtr ContextualMenuEngine::buildGroceryListSubmenuForRecipe(ManagedObject* recipe)
{
    auto menu = std::make_shared<MenuModel>(QStringLiteral("Grocery Lists"));
    // The create item comes first, followed by one "addRecipe:" item per grocery list name.
    MenuItemModel& create = NSMenuAdditions::addItemWithTitle(
        *menu, localized("Create new Grocery List from this Recipe…"), QStringLiteral("createGroceryList:"));
    create.representedObject = represent(recipe);
    addGroceryListItems(*menu, m_outlets.groceryListNames ? m_outlets.groceryListNames() : QStringList(),
        QStringLiteral("addRecipe:"), recipe);
    return menu;
}
