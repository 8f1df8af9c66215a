#pragma once

#include "MenuModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class ManagedObject;

// What the contextual menus' items are made of, shared by the menus of the recipe system.
namespace ContextualMenuItems
{

// The object as an item's represented object; nothing for nullptr.
QVariant represent(ManagedObject* object);
// "Imperial/SI" for the US system, "Metric" for the metric one, nothing for any other value.
std::optional<QString> systemName(quint64 system);
// The measurement system the units engine shows amounts in.
quint64 defaultSystem();
// The members of a to-many relationship, or nothing for anything else.
QList<ManagedObject*> membersOf(ManagedObject* object, const QString& key);
// The web recipe service answers searches by words only, and the library keeps no authors to
// search by: the item stays, disabled, saying so.
void disableAuthorSearch(MenuItemModel& item);
// After a separator, an item per grocery list (by its position among the lists) that adds the
// object to it through `action`; nothing without lists.
void addGroceryListItems(
    MenuModel& menu, const QStringList& lists, const QString& action, ManagedObject* object);

} // namespace ContextualMenuItems
