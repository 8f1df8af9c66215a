/*
 * Maps element keys such as "recipes" to entity names, lists their objects that are not deleted,
 * and picks one out by name, position or object URI. It also turns an object back into specifier
 * text. A recipe's three ordered lists are read through sortedItemsForKey and replaced wholesale:
 * items are deleted, relinked and renumbered through the context. The context pointer given at
 * construction is the only state, and calls that reach the store yield nothing when it is null.
 */
#include "ScriptingObjectModel.h"

#include "EntityDescription.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeMO.h"

#include <QHash>
#include <algorithm>

namespace
{

// Built once on first use. An unknown key gives an empty QString through value(), which callers
// treat as "no such element".
const QHash<QString, QString>& elementEntities()
{
    static const QHash<QString, QString> entities {
        { QStringLiteral("recipes"), QStringLiteral("Recipe") },
        { QStringLiteral("collections"), QStringLiteral("ManualCollection") },
        { QStringLiteral("ingredients"), QStringLiteral("Ingredient") },
        { QStringLiteral("kitchens"), QStringLiteral("Kitchen") },
        { QStringLiteral("categories"), QStringLiteral("Category") },
        { QStringLiteral("cuisines"), QStringLiteral("Cuisine") },
    };
    return entities;
}

// What one recipe list key stands for: the recipe's relationship holding the items, the entity
// name each item must have, and the class used to add a fresh item.
struct ListKind {
    QString relationship;
    QString entity;
    QString className;
};

// Only the three keys from recipeListKeys match. Any other key gives nullopt, which makes
// recipeList return empty and setRecipeList return false.
std::optional<ListKind> listKind(const QString& listKey)
{
    if (listKey == QLatin1String("ASingredients"))
        return ListKind { QStringLiteral("ingredients"), QStringLiteral("RecipeIngredient"),
            QStringLiteral("RecipeIngredientMO") };
    if (listKey == QLatin1String("ASdirections"))
        return ListKind { QStringLiteral("directions"), QStringLiteral("Direction"),
            QStringLiteral("DirectionMO") };
    if (listKey == QLatin1String("ASnotes"))
        return ListKind { QStringLiteral("notes"), QStringLiteral("Note"), QStringLiteral("NoteMO") };
    return std::nullopt;
}

// A variant that holds no ManagedObject* yields nullptr.
ManagedObject* objectAt(const QVariant& value)
{
    return value.value<ManagedObject*>();
}

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

ScriptingObjectModel::ScriptingObjectModel(ManagedObjectContext* context)
    : m_context(context)
{
}

// The order in which objectSpecifier tries the keys. It is kept as a list because the hash's
// iteration order is unspecified.
QStringList ScriptingObjectModel::elementKeys()
{
    return { QStringLiteral("recipes"), QStringLiteral("collections"), QStringLiteral("ingredients"),
        QStringLiteral("kitchens"), QStringLiteral("categories"), QStringLiteral("cuisines") };
}

QString ScriptingObjectModel::entityForElementKey(const QString& key)
{
    return elementEntities().value(key);
}

// Gives nullopt for an unknown key, a null context, or a fetch that itself gives nullopt. Objects
// still registered but marked deleted are removed from a successful fetch.
std::optional<QList<ManagedObject*>> ScriptingObjectModel::elements(const QString& key) const
{
    const QString entity = entityForElementKey(key);
    if (entity.isEmpty() || !m_context)
        return std::nullopt;
    std::optional<QList<ManagedObject*>> found
        = m_context->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(entity));
    if (found)
        found->removeIf([](ManagedObject* object) { return object->isDeleted(); });
    return found;
}

QStringList ScriptingObjectModel::recipeListKeys()
{
    return { QStringLiteral("ASingredients"), QStringLiteral("ASdirections"), QStringLiteral("ASnotes") };
}

// Empty when the object is not a RecipeMO or the key is not one of the three list keys. Otherwise
// the items come in the order sortedItemsForKey gives.
QList<ManagedObject*> ScriptingObjectModel::recipeList(ManagedObject* recipe, const QString& listKey) const
{
    const auto* typed = dynamic_cast<RecipeMO*>(recipe);
    const std::optional<ListKind> kind = listKind(listKey);
    if (!typed || !kind)
        return {};
    return typed->sortedItemsForKey(kind->relationship);
}

// Every item is checked before anything changes, so a rejected list leaves the recipe untouched.
// After that, missing items are deleted, the rest are linked and renumbered, and an empty result
// gets one fresh item.
bool ScriptingObjectModel::setRecipeList(
    ManagedObject* recipe, const QString& listKey, const QList<ManagedObject*>& items)
{
    auto* typed = dynamic_cast<RecipeMO*>(recipe);
    const std::optional<ListKind> kind = listKind(listKey);
    if (!typed || !kind || !m_context)
        return false;
    // Rejects a null, deleted or entity-less item, or one of another entity. For example, a Note
    // passed for ASingredients makes the whole call return false.
    for (ManagedObject* item : items) {
        if (!item || item->isDeleted() || !item->entity() || item->entity()->name() != kind->entity)
            return false;
    }
    // Replaced items are deleted, not left without a recipe.
    for (ManagedObject* old : typed->sortedItemsForKey(kind->relationship)) {
        if (!items.contains(old))
            m_context->deleteObject(old);
    }
    // Each given item, whether kept or new, gets this recipe as its "recipe" value.
    for (ManagedObject* item : items)
        item->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), QStringLiteral("recipe"));
    // The deletions and new links are processed before the indexes are recomputed from the
    // relationship.
    m_context->processPendingChanges();
    // Their own indexes order them; the list is then numbered 1..n.
    typed->recomputeIndexesForKey(kind->relationship);
    // An empty list, for example when items was empty and every old item was deleted, gets one new
    // instance of the list's class.
    if (typed->sortedItemsForKey(kind->relationship).isEmpty())
        typed->addInstanceOfClass(kind->className, 1);
    typed->setDirty(true);
    // A second pass takes in the renumbering, the added item and the dirty mark.
    m_context->processPendingChanges();
    return true;
}

// The coordinator turns the URI into an object ID. The result is null when there is no context or
// coordinator, when the URI names no ID, or when the object is missing or deleted.
ManagedObject* ScriptingObjectModel::objectForURI(const QUrl& uri) const
{
    if (!m_context || !m_context->persistentStoreCoordinator())
        return nullptr;
    const ManagedObjectID id
        = m_context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
    if (id.isNull())
        return nullptr;
    ManagedObject* object = m_context->existingObjectWithID(id);
    return object && !object->isDeleted() ? object : nullptr;
}

// Three specifier forms are accepted. "name:Soup" gives the first element whose name is Soup.
// "index:2" gives the third element of the fetched list; non-numbers, negative numbers and numbers
// past the end give null. Anything else is read as an object URI, and the object counts only if it
// is among this key's elements.
ManagedObject* ScriptingObjectModel::elementForSpecifier(const QString& key, const QString& specifier) const
{
    const std::optional<QList<ManagedObject*>> all = elements(key);
    if (!all)
        return nullptr;
    if (specifier.startsWith(QLatin1String("name:"))) {
        const QString name = specifier.mid(5);
        for (ManagedObject* object : *all) {
            if (object->valueForKey(QStringLiteral("name")).toString() == name)
                return object;
        }
        return nullptr;
    }
    if (specifier.startsWith(QLatin1String("index:"))) {
        bool ok = false;
        // Skips the six characters of "index:".
        const qsizetype index = specifier.mid(6).toLongLong(&ok);
        return ok && index >= 0 && index < all->size() ? all->at(index) : nullptr;
    }
    ManagedObject* object = objectForURI(QUrl(specifier));
    return object && all->contains(object) ? object : nullptr;
}

// Tries the element keys first through isKindOfEntity, so sub-entities count. A recipe named Soup
// gives recipes[name="Soup"]. A list item gives its recipe's specifier, the list key and a
// zero-based position from its one-based index: an ingredient with index 3 gives
// recipes[name="Soup"]/ASingredients[2]. The result is empty when neither case applies.
QString ScriptingObjectModel::objectSpecifier(ManagedObject* object) const
{
    if (!object || !object->entity())
        return {};
    const EntityDescription* entity = object->entity();
    for (const QString& key : elementKeys()) {
        const EntityDescription* elementEntity
            = EntityDescription::entityForName(entityForElementKey(key), m_context);
        if (elementEntity && entity->isKindOfEntity(elementEntity))
            return QStringLiteral("%1[name=%2]")
                .arg(key, quoted(object->valueForKey(QStringLiteral("name")).toString()));
    }
    for (const QString& listKey : recipeListKeys()) {
        // Every key from recipeListKeys has a ListKind, so the dereference always finds one.
        if (entity->name() != listKind(listKey)->entity)
            continue;
        ManagedObject* recipe = objectAt(object->valueForKey(QStringLiteral("recipe")));
        const QString container = objectSpecifier(recipe);
        // An item whose recipe has no specifier, or has no recipe at all, has none either.
        if (container.isEmpty())
            return {};
        const qlonglong index = object->valueForKey(QStringLiteral("index")).toLongLong();
        return QStringLiteral("%1/%2[%3]").arg(container, listKey, QString::number(index - 1));
    }
    return {};
}

// Uses the first of name, text and displayString that the entity declares as an attribute, and
// returns that value as a string. The result is empty when there is no object, no entity, or none
// of the three attributes.
QString ScriptingObjectModel::displayText(const ManagedObject* object)
{
    if (!object)
        return {};
    for (const QString& key :
        { QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("displayString") }) {
        if (object->entity() && object->entity()->attributeNamed(key))
            return object->valueForKey(key).toString();
    }
    return {};
}
