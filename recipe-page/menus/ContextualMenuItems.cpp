/*
 * Helpers the recipe system's contextual menus build their items from: an object wrapped as an
 * item's represented object, names for measurement systems, a relationship's members, the disabled
 * author-search item, and one item per grocery list.
 */
#include "ContextualMenuItems.h"

#include "EntityDescription.h"
#include "Localized.h"
#include "ManagedObject.h"
#include "MutableObjectSet.h"
#include "RelationshipDescription.h"
#include "UnitsEngine.h"

namespace ContextualMenuItems
{

QVariant represent(ManagedObject* object)
{
    return object ? QVariant::fromValue<ManagedObject*>(object) : QVariant();
}

std::optional<QString> systemName(quint64 system)
{
    if (system == MeasurementUnit::SystemUS)
        return localized("Imperial/SI");
    if (system == MeasurementUnit::SystemMetric)
        return localized("Metric");
    return std::nullopt;
}

quint64 defaultSystem()
{
    return UnitsEngine::defaultEngine().defaultMeasurementSystem();
}

QList<ManagedObject*> membersOf(ManagedObject* object, const QString& key)
{
    // A key that names an attribute, or an object or entity that is null, gives an empty list
    // before any mutable set is requested.
    if (!object || !object->entity() || !object->entity()->relationshipNamed(key))
        return {};
    return object->mutableSetValueForKey(key).allObjects();
}

void disableAuthorSearch(MenuItemModel& item)
{
    // With the action empty, hasAction() is false, so QtMenuBuilder connects no trigger handler to
    // this item.
    item.action.clear();
    item.enabled = false;
    item.toolTip = localized("The web recipe service cannot search by author.");
}

void addGroceryListItems(
    MenuModel& menu, const QStringList& lists, const QString& action, ManagedObject* object)
{
    if (!lists.isEmpty())
        menu.addSeparator();
    for (int i = 0; i < lists.size(); ++i) {
        MenuItemModel& item = NSMenuAdditions::addItemWithTitle(menu, lists.at(i), action);
        item.target = MenuItemModel::Target::GroceryList;
        // The index is the list's position in `lists`, so `lists` must follow the order the
        // GroceryList target resolves indexes against.
        item.targetIndex = i;
        item.representedObject = represent(object);
    }
}

} // namespace ContextualMenuItems
