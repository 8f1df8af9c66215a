// Validation and saving, and merging what other contexts saved.

#include "EntityDescription.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectContextInternals.h"
#include "NotificationCenter.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"

#include <QMutexLocker>
#include <algorithm>

using namespace ContextInternals;

namespace
{

// Flattens an error into the map form used in the detailed-errors list of a combined error.
QVariantMap errorMap(const Error& error)
{
    return QVariantMap { { QStringLiteral("domain"), error.domain }, { QStringLiteral("code"), error.code },
        { QStringLiteral("localizedDescription"), error.localizedDescription },
        { QStringLiteral("userInfo"), error.userInfo } };
}

// userInfo names the failing object and key so a caller can find which property failed.
Error validationError(int code, ManagedObject* object, const QString& key, const QString& message)
{
    Error error;
    error.domain = CoreDataErrors::domain;
    error.code = code;
    error.localizedDescription = message;
    error.userInfo.insert(CoreDataErrors::validationObjectKey, QVariant::fromValue(object));
    error.userInfo.insert(CoreDataErrors::validationKeyKey, key);
    return error;
}

// One error as it is, several under one "multiple errors" error.
Error combinedError(const QList<Error>& errors)
{
    // validate calls this only with at least one error, so an empty list never reaches it.
    if (errors.size() == 1)
        return errors.first();
    QVariantList details;
    for (const Error& e : errors)
        details.append(errorMap(e));
    return Error { CoreDataErrors::domain, CoreDataErrors::ValidationMultipleErrors,
        QStringLiteral("Multiple validation errors occurred."),
        { { CoreDataErrors::detailedErrorsKey, details } } };
}

} // namespace

// --- validation ---

void ManagedObjectContext::validateProperties(ManagedObject* object, QList<Error>& errors)
{
    // Mandatory, non-transient attributes must hold a valid value; an invalid QVariant counts as
    // missing.
    const EntityDescription* entity = object->m_entity;
    for (const AttributeDescription* attribute : entity->attributes()) {
        if (attribute->isOptional() || attribute->isTransient())
            continue;
        if (!object->attributeValue(attribute).isValid())
            errors.append(
                validationError(CoreDataErrors::ValidationMissingMandatoryProperty, object, attribute->name(),
                    QStringLiteral("%1 of %2 is required.").arg(attribute->name(), entity->name())));
    }
    // Mandatory to-manys need at least one member, and mandatory to-ones need a target.
    for (const RelationshipDescription* relationship : entity->relationships()) {
        if (relationship->isOptional())
            continue;
        if (relationship->isToMany()) {
            if (object->toManyMembers(relationship).list.isEmpty())
                errors.append(validationError(CoreDataErrors::ValidationRelationshipLacksMinimumCount, object,
                    relationship->name(),
                    QStringLiteral("%1 of %2 needs at least one member.")
                        .arg(relationship->name(), entity->name())));
        } else if (!object->toOneValue(relationship)) {
            errors.append(validationError(CoreDataErrors::ValidationMissingMandatoryProperty, object,
                relationship->name(),
                QStringLiteral("%1 of %2 is required.").arg(relationship->name(), entity->name())));
        }
    }
}

// A deleted object whose Deny relationship still reaches any undeleted target blocks the save.
// Targets deleted in this context do not block it.
void ManagedObjectContext::validateDenyRules(ManagedObject* object, QList<Error>& errors)
{
    for (const RelationshipDescription* relationship : object->m_entity->relationships()) {
        if (relationship->deleteRule() != RelationshipDescription::DeleteRule::Deny)
            continue;
        const QList<ManagedObject*> targets = relatedObjects(object, relationship);
        const bool blocked = std::any_of(
            targets.begin(), targets.end(), [](ManagedObject* target) { return !target->m_deleted; });
        if (blocked)
            errors.append(validationError(CoreDataErrors::ValidationRelationshipDeniedDelete, object,
                relationship->name(),
                QStringLiteral("%1 cannot be deleted while its %2 has members.")
                    .arg(object->m_entity->name(), relationship->name())));
    }
}

// Checks the new objects to save, the updated ones among the changed, and the deleted, skipping
// objects a background save holds. All errors are gathered first: two missing attributes become
// one multiple-errors error with two details.
bool ManagedObjectContext::validate(Error* error)
{
    QList<Error> errors;
    for (ManagedObject* object : insertedToSave())
        validateProperties(object, errors);
    // m_changed can hold objects that are not updated; only the updated ones are checked here.
    for (ManagedObject* object : withoutHeld(m_changed.list())) {
        if (object->isUpdated())
            validateProperties(object, errors);
    }
    for (ManagedObject* object : withoutHeld(m_deleted.list()))
        validateDenyRules(object, errors);
    if (errors.isEmpty())
        return true;
    if (error)
        *error = combinedError(errors);
    return false;
}

// --- saving ---

bool ManagedObjectContext::save(Error* error)
{
    checkThread();
    // Its outcome is told to whoever started it; what it kept unsaved is saved now.
    finishBackgroundSave();
    // Any row sets kept from an earlier background save are released here.
    m_writtenRows.clear();
    // Pending changes are processed before the check, so they count as changes.
    processPendingChanges();
    // With nothing to save the call succeeds, even without a store.
    if (!hasChanges())
        return true;
    if (!m_coordinator || m_coordinator->persistentStores().isEmpty()) {
        setError(error, CoreDataErrors::PersistentStoreSaveError,
            QStringLiteral("This context has no persistent store to save to."));
        return false;
    }
    // willSave runs before validation, so the changes it makes are validated and saved too.
    prepareForSave();
    if (!validate(error))
        return false;
    // Changes are collected after willSave and validation, so the batch holds what was checked.
    SaveBatch batch = collectChanges();
    // On a failed write, finishSave and the notification do not run, and the in-memory changes
    // stay noted.
    if (!writeChanges(batch, error))
        return false;
    // The context is marked saved before observers of the did-save notification hear of it.
    finishSave(batch);
    postDidSave(batch);
    return true;
}

void ManagedObjectContext::prepareForSave()
{
    // willSave may change more; those changes are processed before validation. What a background
    // save holds was readied when it was recorded.
    const QList<ManagedObject*> saving
        = insertedToSave() + withoutHeld(updatedObjects()) + withoutHeld(m_deleted.list());
    // willSave runs once for each object the save will write.
    for (ManagedObject* object : saving)
        object->willSave();
    processPendingChanges();
}

// Returns the new objects this save writes. It skips objects that stay unsaved and those a
// background save holds. With no background save and none staying unsaved, the list is returned as
// it is.
QList<ManagedObject*> ManagedObjectContext::insertedToSave() const
{
    const QList<ManagedObject*>& inserted = m_inserted.list();
    if (m_backgroundSaves.empty()
        && std::none_of(inserted.begin(), inserted.end(), [](ManagedObject* o) { return o->staysUnsaved(); }))
        return inserted;
    QList<ManagedObject*> saving;
    saving.reserve(inserted.size());
    for (ManagedObject* object : inserted) {
        if (!object->staysUnsaved() && !heldByBackgroundSave(object))
            saving.append(object);
    }
    return saving;
}

ManagedObjectContext::SaveBatch ManagedObjectContext::collectChanges() const
{
    SaveBatch batch;
    batch.inserted = insertedToSave();
    batch.updated = withoutHeld(updatedObjects());
    batch.deleted = withoutHeld(m_deleted.list());
    // Group by store; new objects go to the first store.
    PersistentStore* newStore = storeForNewObjects();
    for (ManagedObject* object : batch.inserted)
        batch.insertedBy[newStore].append(object);
    for (ManagedObject* object : batch.updated) {
        // An updated or deleted object whose ID names no store stays in the batch lists but goes
        // to no store's group.
        if (PersistentStore* store = object->m_objectID.persistentStore())
            batch.updatedBy[store].append(object);
    }
    for (ManagedObject* object : batch.deleted) {
        if (PersistentStore* store = object->m_objectID.persistentStore())
            batch.deletedBy[store].append(object);
    }
    // Member rows go only to the store that receives new objects.
    if (newStore)
        batch.memberRowsBy.insert(newStore, memberRowsToSave());
    // Inserted IDs are left empty here; they become permanent only once written, and
    // takePermanentIDs fills them then.
    for (ManagedObject* object : batch.updated)
        batch.updatedIDs.append(object->m_objectID);
    for (ManagedObject* object : batch.deleted)
        batch.deletedIDs.append(object->m_objectID);
    return batch;
}

// Writes store by store in the coordinator's order and skips stores with nothing to write. The
// first failure stops the loop, so later stores are not written.
bool ManagedObjectContext::writeChanges(SaveBatch& batch, Error* error)
{
    const QList<PersistentStore*> stores = m_coordinator->persistentStores();
    for (PersistentStore* store : stores) {
        if (!batch.insertedBy.contains(store) && !batch.updatedBy.contains(store)
            && !batch.deletedBy.contains(store))
            continue;
        if (!writeToStore(store, batch, error))
            return false;
    }
    return true;
}

bool ManagedObjectContext::writeToStore(PersistentStore* store, SaveBatch& batch, Error* error)
{
    const QList<ManagedObject*> inserted = batch.insertedBy.value(store);
    {
        // The lock covers only the store's write; IDs are taken after it is released.
        QMutexLocker lock(&m_coordinator->lock());
        const std::vector<MemberRows*> memberRows = batch.memberRowsBy.value(store);
        if (!store->saveChanges(
                inserted, batch.updatedBy.value(store), batch.deletedBy.value(store), memberRows, error))
            return false;
    }
    // Permanent IDs are taken only once this store's write has succeeded.
    takePermanentIDs(store, batch);
    return true;
}

// New objects take the permanent IDs of their new rows.
void ManagedObjectContext::takePermanentIDs(PersistentStore* store, SaveBatch& batch)
{
    // Row sets take consecutive keys from firstKey: firstKey 100 with 3 rows gives keys 100, 101
    // and 102. Their IDs come before those of the new objects.
    for (const MemberRows* rows : batch.memberRowsBy.value(store)) {
        for (qsizetype row = 0; row < rows->rows.size(); ++row)
            batch.insertedIDs.append(
                ManagedObjectID::permanentID(rows->entity, store->storeNumber(), rows->firstKey + row));
    }
    const QList<ManagedObject*> inserted = batch.insertedBy.value(store);
    QList<std::pair<ManagedObjectID, ManagedObjectID>> saved;
    saved.reserve(inserted.size());
    batch.insertedIDs.reserve(batch.insertedIDs.size() + inserted.size());
    for (ManagedObject* object : inserted) {
        const ManagedObjectID temporary = object->m_objectID;
        // The permanent ID uses the key kept in m_newKey, which is zeroed once it is used.
        const ManagedObjectID permanent
            = ManagedObjectID::permanentID(object->m_entity, store->storeNumber(), object->m_newKey);
        object->m_newKey = 0;
        // The registry is re-keyed, so a lookup by the permanent ID finds the object.
        m_registered.remove(temporary);
        m_registered.insert(permanent, object);
        object->m_objectID = permanent;
        // Only a temporary ID someone holds can be asked about later.
        if (object->m_temporaryIDGiven)
            saved.append({ temporary, permanent });
        batch.insertedIDs.append(permanent);
    }
    // The coordinator is told only of the pairs whose temporary ID was given out.
    m_coordinator->noteSavedIDs(saved);
}

// The objects a save wrote, as the store now holds them. `changed` holds every stored object whose
// changes it wrote, the updated ones among them.
void ManagedObjectContext::takeAsSaved(const SaveBatch& batch, const QList<ManagedObject*>& changed)
{
    // Saved new objects stop counting as inserted and lose their noted changes.
    for (ManagedObject* object : batch.inserted) {
        object->m_inserted = false;
        object->clearChanges();
    }
    for (ManagedObject* object : batch.deleted) {
        object->clearChanges();
        m_registered.remove(object->m_objectID);
        // Deleted objects leave the registry and the context.
        object->m_context = nullptr;
    }
    for (ManagedObject* object : changed)
        object->clearChanges();
}

void ManagedObjectContext::finishSave(const SaveBatch& batch)
{
    // Every object in m_changed is cleared, including those with changes that are not updates.
    takeAsSaved(batch, m_changed.list());
    // batch.inserted is a subset of m_inserted, so equal sizes mean all were saved: 5 of 5 clears
    // the set at once. Otherwise only the saved ones are removed, and held or unsaved ones stay.
    if (batch.inserted.size() == m_inserted.list().size()) {
        m_inserted.clear();
    } else {
        for (ManagedObject* object : batch.inserted)
            m_inserted.remove(object);
    }
    m_deleted.clear();
    m_changed.clear();
    forgetSavedMemberRows();
}

void ManagedObjectContext::postDidSave(const SaveBatch& batch)
{
    // Deleted objects get no didSave.
    for (ManagedObject* object : batch.inserted + batch.updated)
        object->didSave();
    // Observers get the saved objects and their IDs, and the inserted IDs are the permanent ones.
    NotificationCenter::defaultCenter().postNotificationName(DidSaveNotification, this,
        QVariantMap { { InsertedObjectsKey, objectList(batch.inserted) },
            { UpdatedObjectsKey, objectList(batch.updated) },
            { DeletedObjectsKey, objectList(batch.deleted) },
            { InsertedObjectIDsKey, idList(batch.insertedIDs) },
            { UpdatedObjectIDsKey, idList(batch.updatedIDs) },
            { DeletedObjectIDsKey, idList(batch.deletedIDs) } });
}

// --- merging the saves of other contexts ---

void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Notification& notification)
{
    // Merges another context's save into this context.
    checkThread();
    // This context's own notifications are ignored, since it already holds those changes.
    if (notification.object == this)
        return;
    // A pending background save of this context is finished first.
    finishBackgroundSave();
    const QVariantMap& info = notification.userInfo;
    QList<ManagedObject*> updated, deleted;
    for (const QVariant& value : info.value(UpdatedObjectIDsKey).toList()) {
        ManagedObject* object = m_registered.value(value.value<ManagedObjectID>());
        if (!object)
            continue;
        // A fault holds no values to refresh; only its prefill is dropped, and it is not reported
        // as updated.
        if (object->m_fault) {
            object->dropPrefill();
            continue;
        }
        // An object with unsaved changes of its own is refreshed with them merged in; otherwise it
        // becomes a fault and its next access reads the store.
        if (object->isUpdated()) {
            refreshObject(object, true);
        } else {
            object->turnIntoFault();
        }
        updated.append(object);
    }
    for (const QVariant& value : info.value(DeletedObjectIDsKey).toList()) {
        ManagedObject* object = m_registered.value(value.value<ManagedObjectID>());
        if (!object)
            continue;
        // A deleted object is unlinked from loaded relationships, leaves the registry and the
        // change sets, and is marked invalid.
        unlinkEverywhere(object);
        m_registered.remove(object->m_objectID);
        m_changed.remove(object);
        m_deleted.remove(object);
        object->clearChanges();
        object->m_invalid = true;
        object->m_context = nullptr;
        deleted.append(object);
    }
    // When none of the saved objects are registered here, no notification is posted.
    if (updated.isEmpty() && deleted.isEmpty())
        return;
    NotificationCenter::defaultCenter().postNotificationName(ObjectsDidChangeNotification, this,
        QVariantMap { { InsertedObjectsKey, QVariantList() }, { UpdatedObjectsKey, objectList(updated) },
            { DeletedObjectsKey, objectList(deleted) } });
}

// Walks every registered object: the gone object leaves each loaded to-many list, and its removed
// list too, and every to-one that points at it is set to null.
void ManagedObjectContext::unlinkEverywhere(ManagedObject* object)
{
    // Gone from the store: every loaded link to it goes, without recording a change.
    for (ManagedObject* other : m_registered) {
        if (other->m_fault)
            other->dropPrefill(); // a fault keeps only the to-many changes noted on it
        // Objects without row storage have no relationship slots to clear.
        if (!other->hasRowStorage())
            continue;
        for (const RelationshipDescription* relationship : other->m_entity->relationships()) {
            ManagedObject::RelationSlot& slot = other->relationSlot(relationship->index());
            if (relationship->isToMany()) {
                if (slot.members) {
                    slot.members->remove(object);
                    slot.members->removed.removeOne(object);
                }
            } else if (slot.object == object) {
                slot.object = nullptr;
            }
        }
    }
}
