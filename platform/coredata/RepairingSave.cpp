/*
 * Runs a save and, when validation refuses it for objects missing a mandatory property, deletes
 * those objects and tries again until nothing is left to save, the repair limit is reached, or the
 * error names something it cannot mend. invalidObjects reads the error's code (and, for a
 * multiple-errors error, each detail's code and userInfo) and gathers the named objects that still
 * belong to the context. save loops over attempts, logs each failure through describe, and deletes
 * what invalidObjects found.
 */
#include "RepairingSave.h"

#include "CoreDataErrors.h"
#include "EntityDescription.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

namespace
{

ManagedObject* validationObject(const QVariantMap& userInfo)
{
    return userInfo.value(CoreDataErrors::validationObjectKey).value<ManagedObject*>();
}

QString className(const ManagedObject* object)
{
    return object->entity() ? object->entity()->managedObjectClassName() : QStringLiteral("ManagedObject");
}

} // namespace

namespace RepairingSave
{

Invalid invalidObjects(const Error& error, const ManagedObjectContext& context)
{
    Invalid invalid;
    // Only objects that are not deleted, belong to this very context and are not yet listed are
    // taken, so a detail naming the same object twice adds it once.
    const auto take = [&](ManagedObject* object) {
        if (object && !object->isDeleted() && object->managedObjectContext() == &context
            && !invalid.objects.contains(object))
            invalid.objects.append(object);
    };
    // A lone missing-property error counts as only missing properties even when its object cannot
    // be taken; save then finds no objects and gives up.
    if (error.code == CoreDataErrors::ValidationMissingMandatoryProperty) {
        invalid.onlyMissingProperties = true;
        take(validationObject(error.userInfo));
    } else if (error.code == CoreDataErrors::ValidationMultipleErrors) {
        invalid.onlyMissingProperties = true;
        for (const QVariant& detail : error.userInfo.value(CoreDataErrors::detailedErrorsKey).toList()) {
            const QVariantMap map = detail.toMap();
            // Any detail with another code clears onlyMissingProperties for good, though objects
            // named by the other details are still gathered.
            if (map.value(QStringLiteral("code")).toInt()
                == CoreDataErrors::ValidationMissingMandatoryProperty)
                take(validationObject(map.value(QStringLiteral("userInfo")).toMap()));
            else
                invalid.onlyMissingProperties = false;
        }
    }
    return invalid;
}

bool save(ManagedObjectContext& context, const QString& who, Error* error, const Save& save)
{
    // A context with no changes returns true without saving; repairs counts failed saves, so the
    // failure seen with repairs at 100 (the 101st) returns false before deleting anything.
    for (int repairs = 0; context.hasChanges(); ++repairs) {
        Error failure;
        if (save ? save(context, &failure) : context.save(&failure))
            break;
        // Overwritten on each failure, so a false return leaves the last save error.
        if (error)
            *error = failure;
        Log::logf(QStringLiteral("%1: save error (%2)"), who, describe(failure));
        const Invalid invalid = invalidObjects(failure, context);
        if (repairs >= kMaximumRepairs)
            return false;
        for (ManagedObject* object : invalid.objects) {
            Log::logf(QStringLiteral("deleted object due to validation error: %1, kind of object: %2"),
                object->objectID().URIRepresentation().toString(), className(object));
            context.deleteObject(object);
        }
        // An error that names no object to delete, or another kind of error beside them, would
        // come back for good: what could be mended is, and the next save tries again.
        if (!invalid.onlyMissingProperties || invalid.objects.isEmpty())
            return false;
        // The deletions reach the next validation only once they are processed.
        context.processPendingChanges();
    }
    // Success clears any error an earlier failed attempt stored.
    if (error)
        *error = Error();
    return true;
}

QString describe(const Error& error)
{
    // Description "Could not save", domain "D" and code 1570 give "Could not save (D 1570)".
    return QStringLiteral("%1 (%2 %3)")
        .arg(error.localizedDescription, error.domain, QString::number(error.code));
}

} // namespace RepairingSave
