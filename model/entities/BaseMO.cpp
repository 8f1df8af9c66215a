#include "BaseMO.h"

#include "EntityDescription.h"
#include "IsEmpty.h"
#include "Log.h"
#include "ManagedObjectContext.h"

void BaseMO::setValueForUndefinedKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("recipe")) {
        Log::logf(QStringLiteral("%1: trying to set \"recipe\" key when it doesn't exist.\n"),
            entity() ? entity()->name() : QStringLiteral("BaseMO"));
        return;
    }
    ManagedObject::setValueForUndefinedKey(value, key);
}

void BaseMO::deleteFromManagedObjectContext()
{
    ManagedObjectContext* context = managedObjectContext();
    // Without a context or an entity, there is nothing to delete from, and the call does nothing.
    if (!context || !entity())
        return;
    context->deleteObject(this);
    const QString entityName = entity()->name();
    if (entityName == QLatin1String("Recipe")) {
        ManagedObject* image = objectForKey(QStringLiteral("image"));
        // A BaseMO picture goes through this same method, and any other object is only deleted;
        // the image link is cleared in both cases.
        if (auto* picture = dynamic_cast<BaseMO*>(image))
            picture->deleteFromManagedObjectContext();
        else if (image)
            context->deleteObject(image);
        setValueForKey(QVariant(), QStringLiteral("image"));
    }
    // An image keeps its recipe link, so the link is cleared only for other entities that have a
    // recipe property.
    if (entity()->hasProperty(QStringLiteral("recipe")) && entityName != QLatin1String("Image"))
        setValueForKey(QVariant(), QStringLiteral("recipe"));
}

void BaseMO::scaleByFactor(const Decimal& factor)
{
    Q_UNUSED(factor);
    Log::logf(QStringLiteral("%1: does not support scaling"),
        entity() ? entity()->managedObjectClassName() : QStringLiteral("BaseMO"));
}

bool BaseMO::staysUnsaved() const
{
    if (!m_standIn || !isInserted() || isDeleted())
        return false;
    return isEmpty(primitiveValueForKey(itemTextKey(this)));
}

QString BaseMO::itemTextKey(const ManagedObject* item)
{
    // Only RecipeIngredient uses displayString; any other entity, or an item with no entity, uses
    // text.
    const bool line = item->entity() && item->entity()->name() == QLatin1String("RecipeIngredient");
    return line ? QStringLiteral("displayString") : QStringLiteral("text");
}

QString BaseMO::constantGroupKey() const
{
    Log::logf(QStringLiteral("BaseMO: unknown constant group for type: %1"),
        entity() ? entity()->managedObjectClassName() : QStringLiteral("BaseMO"));
    return QString();
}
