/*
 * Answers the "name" value of the key-value-coding object held in the value, or an invalid
 * QVariant for any other value.
 */
#include "ManagedObjectToNameOneWayTransformer.h"

#include "KeyValueCoding.h"

QVariant ManagedObjectToNameOneWayTransformer::transformedValue(const QVariant& value) const
{
    const KeyValueCoding* object = KeyValueCoding::fromVariant(value);
    return object ? object->valueForKey(QStringLiteral("name")) : QVariant();
}
