/*
 * Classifies a QVariant by its stored type only, each test widening the one before: integers, then
 * floating types and Decimal, then numbers excluding bool.
 */
#include "VariantNumbers.h"

#include "Decimal.h"

namespace VariantNumbers
{

bool isInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& value)
{
    const int id = value.metaType().id();
    // Decimal has no built-in type id, so it is matched by its metatype.
    return isInteger(value) || id == QMetaType::Double || id == QMetaType::Float
        || value.metaType() == QMetaType::fromType<Decimal>();
}

bool isNonBooleanNumber(const QVariant& value)
{
    return isNumber(value) && value.metaType().id() != QMetaType::Bool;
}

} // namespace VariantNumbers
