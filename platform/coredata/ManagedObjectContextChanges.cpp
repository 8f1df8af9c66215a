// Change tracking: pending changes and their notification, delete rules, undo, rollback and
// refreshing objects.

#include "EntityDescription.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectContextInternals.h"
#include "NotificationCenter.h"
#include "UndoManager.h"

#include <QCoreApplication>
#include <algorithm>

using namespace ContextInternals;

// What this context changed of an object, and the values it changed them from.
struct ManagedObjectContext::LocalChanges {
    // Keyed by property index: the original maps copy the object's own records of its values
    // before this context's changes, and the current maps hold what the object carries at refresh
    // time, for those same keys only.
    QHash<int, QVariant> originalAttributes;
    QHash<int, ManagedObject*> originalToOne;
    QHash<int, QList<ManagedObject*>> originalToMany;
    // Filled only for keys found in originalAttributes, so a property this context never changed
    // gets no entry and simply takes the stored value after the refresh.
    QHash<int, QVariant> currentAttributes;
    QHash<int, ManagedObject*> currentToOne;
    QHash<int, QList<ManagedObject*>> currentToMany;
};

bool ManagedObjectContext::registersUndo() const
{
    // True only when an undo manager is set and registration on it is enabled.
    return m_undoManager && m_undoManager->isUndoRegistrationEnabled();
}

void ManagedObjectContext::recordUndo(std::function<void()> action)
{
    // Expects m_undoManager to be set: unlike registersUndo, it does not check for one.
    m_undoManager->registerUndo(std::move(action));
}

void ManagedObjectContext::undelete(ManagedObject* object)
{
    awaitBackgroundSaveOf(object);
    if (object->m_context != this || !m_deleted.contains(object)) {
        // Its deletion was saved: it comes back as a new object.
        reinsert(object);
        return;
    }
    // The object is listed as deleted but its flag is already clear: there is nothing to reverse.
    if (!object->m_deleted)
        return;
    object->m_deleted = false;
    object->m_pendingDelete = false;
    m_deleted.remove(object);
    m_pendingDeleted.remove(object);
    // Marked as a pending update, so the next processPendingChanges announces it among the updated
    // objects.
    m_pendingUpdated.add(object);
    // Undoing the undelete deletes the object again.
    registerUndo([this, object] { deleteObject(object); });
    schedulePendingChanges();
}

void ManagedObjectContext::objectDidChange(ManagedObject* object)
{
    // A new object's changes are all of it for saving: the inserted list speaks for it. Observers
    // still hear of changes made after the pass that announced its insertion.
    if (!object->m_inserted) {
        // m_changed is what saving and hasChanges look at; observers hear of it through
        // m_pendingUpdated.
        m_changed.add(object);
        m_pendingUpdated.add(object);
    } else if (!m_pendingInserted.contains(object)) {
        // The insertion was already announced in an earlier pass, so this change goes out as an
        // update.
        m_pendingUpdated.add(object);
    }
    schedulePendingChanges();
}

void ManagedObjectContext::schedulePendingChanges()
{
    // At most one queued call at a time; with no QCoreApplication nothing is queued, and changes
    // wait for an explicit processPendingChanges.
    if (m_processScheduled || !QCoreApplication::instance())
        return;
    m_processScheduled = true;
    QMetaObject::invokeMethod(
        m_scheduler.get(),
        [this] {
            // The flag is cleared before processing, so changes made during it queue a fresh pass.
            m_processScheduled = false;
            processPendingChanges();
        },
        Qt::QueuedConnection);
}

QList<ManagedObject*> ManagedObjectContext::relatedObjects(
    ManagedObject* object, const RelationshipDescription* relationship)
{
    // Empty for a to-one that is null; a copy of the member list for a to-many.
    QList<ManagedObject*> targets;
    if (relationship->isToMany())
        targets = object->toManyMembers(relationship).list;
    else if (ManagedObject* target = object->toOneValue(relationship))
        targets.append(target);
    return targets;
}

void ManagedObjectContext::applyDeleteRules(ManagedObject* object)
{
    using Rule = RelationshipDescription::DeleteRule;
    for (const RelationshipDescription* relationship : object->m_entity->relationships()) {
        const Rule rule = relationship->deleteRule();
        // Only the remaining rules act: each unlinks the targets, and Cascade also deletes them.
        if (rule == Rule::NoAction || rule == Rule::Deny)
            continue;
        // Taken before unlinking, because afterwards the relationship no longer reaches them; with
        // three members under Cascade, all three are removed and then all three deleted.
        const QList<ManagedObject*> targets = relatedObjects(object, relationship);
        if (targets.isEmpty())
            continue;
        // One will/did pair per relationship, not per removed member.
        object->willChangeValueForKey(relationship->name());
        if (relationship->isToMany()) {
            for (ManagedObject* target : targets)
                object->removeToMany(relationship, target);
        } else {
            object->setToOne(relationship, nullptr);
        }
        object->didChangeValueForKey(relationship->name());
        if (rule == Rule::Cascade) {
            for (ManagedObject* target : targets)
                deleteObject(target);
        }
    }
}

void ManagedObjectContext::applyPendingDeleteRules()
{
    // Delete rules can delete more objects; run until none is left.
    for (;;) {
        QList<ManagedObject*> toProcess;
        for (ManagedObject* object : m_pendingDeleted.list()) {
            if (object->m_pendingDelete)
                toProcess.append(object);
        }
        if (toProcess.isEmpty())
            return;
        for (ManagedObject* object : toProcess) {
            // The flag is cleared before the rules run, so each pass handles only objects flagged
            // since the last; the loop ends on the first pass that finds none.
            object->m_pendingDelete = false;
            applyDeleteRules(object);
        }
    }
}

void ManagedObjectContext::processPendingChanges()
{
    checkThread();
    // Guards against reentry while delete rules run.
    if (m_processing)
        return;
    m_processing = true;
    applyPendingDeleteRules();
    QList<ManagedObject*> inserted = m_pendingInserted.list();
    QList<ManagedObject*> deleted = m_pendingDeleted.list();
    QList<ManagedObject*> updated;
    for (ManagedObject* object : m_pendingUpdated.list()) {
        // A deleted object, or one inserted in this same pass, is reported only under deleted or
        // inserted.
        if (!object->m_deleted && !m_pendingInserted.contains(object))
            updated.append(object);
    }
    // Lists are emptied and m_processing cleared before posting, so changes made by observers are
    // gathered for a later pass.
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
    m_processing = false;
    // No notification when the pass found nothing.
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty())
        return;
    NotificationCenter::defaultCenter().postNotificationName(ObjectsDidChangeNotification, this,
        QVariantMap { { InsertedObjectsKey, objectList(inserted) },
            { UpdatedObjectsKey, objectList(updated) }, { DeletedObjectsKey, objectList(deleted) } });
}

bool ManagedObjectContext::hasChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    const QList<ManagedObject*>& inserted = m_inserted.list();
    // An inserted object counts unless staysUnsaved says it is not to be written.
    if (std::any_of(inserted.begin(), inserted.end(), [](ManagedObject* o) { return !o->staysUnsaved(); }))
        return true;
    // Listed changed objects count only while isUpdated holds, so m_changed can hold objects that
    // no longer count.
    return std::any_of(m_changed.list().begin(), m_changed.list().end(),
        [](ManagedObject* object) { return object->isUpdated(); });
}

QList<ManagedObject*> ManagedObjectContext::updatedObjects() const
{
    QList<ManagedObject*> result;
    for (ManagedObject* object : m_changed.list()) {
        // Same filter as hasChanges.
        if (object->isUpdated())
            result.append(object);
    }
    return result;
}

// --- rollback ---

void ManagedObjectContext::restoreCommittedValues(ManagedObject* object)
{
    // Each recorded original is written back; properties without a record keep their values.
    for (auto it = object->m_originalAttributes.begin(); it != object->m_originalAttributes.end(); ++it)
        object->attributeSlot(it.key()) = it.value();
    for (auto it = object->m_originalToOne.begin(); it != object->m_originalToOne.end(); ++it)
        object->relationSlot(it.key()).object = it.value();
    for (auto it = object->m_originalToMany.begin(); it != object->m_originalToMany.end(); ++it) {
        std::unique_ptr<ManagedObject::Members>& slot = object->relationSlot(it.key()).members;
        // Members known only partly are not rebuilt from the record; the slot is dropped so they
        // are read again.
        if (slot && slot->partial) {
            slot.reset(); // read again from the store
            continue;
        }
        // Rebuilt fresh, in the order of the recorded list.
        auto members = std::make_unique<ManagedObject::Members>();
        for (ManagedObject* member : it.value())
            members->add(member);
        object->relationSlot(it.key()).members = std::move(members);
    }
    // Afterwards the object has no recorded originals left.
    object->clearChanges();
}

void ManagedObjectContext::dropUnsavedObjects()
{
    for (ManagedObject* object : m_inserted.list()) {
        m_registered.remove(object->m_objectID);
        object->m_inserted = false;
        object->clearChanges();
        object->m_context = nullptr;
    }
    // Objects inserted and then deleted before saving are out of m_inserted but still point here;
    // a temporary ID that is no longer registered identifies them.
    for (const auto& owned : m_owned) {
        // New objects that were deleted before saving leave too.
        ManagedObject* object = owned.get();
        if (object->m_context == this && object->m_objectID.isTemporaryID()
            && !m_registered.contains(object->m_objectID))
            object->m_context = nullptr;
    }
}

void ManagedObjectContext::clearChangeLists()
{
    m_inserted.clear();
    m_deleted.clear();
    m_changed.clear();
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
    m_memberRows.clear();
}

void ManagedObjectContext::rollback()
{
    checkThread();
    // Writes under way end first; finishing a batch removes the objects it wrote from the change
    // lists, so only what remains is rolled back.
    finishBackgroundSave();
    for (ManagedObject* object : m_changed.list()) {
        // Inserted objects have no committed values; dropUnsavedObjects detaches them next.
        if (!object->m_inserted)
            restoreCommittedValues(object);
    }
    dropUnsavedObjects();
    for (ManagedObject* object : m_deleted.list()) {
        // Clearing the flags is enough: their values were already restored above if they had been
        // changed.
        object->m_deleted = false;
        object->m_pendingDelete = false;
    }
    clearChangeLists();
    // Undo actions refer to changes that no longer exist.
    if (m_undoManager)
        m_undoManager->removeAllActions();
}

// --- refreshing ---

void ManagedObjectContext::refreshObject(ManagedObject* object, bool mergeChanges)
{
    checkThread();
    if (object)
        awaitBackgroundSaveOf(object);
    // Nothing in the store to refresh from for an inserted or temporary-ID object, or for one of
    // another context.
    if (!object || object->m_context != this || object->m_inserted || object->m_objectID.isTemporaryID())
        return;
    if (!mergeChanges) {
        // Without merging, every change of this context is dropped along with the loaded values.
        object->turnIntoFault();
        m_changed.remove(object);
        return;
    }
    // Changes noted on members not loaded stay notes: they apply to whatever the store holds.
    std::vector<std::pair<int, std::unique_ptr<ManagedObject::Members>>> notes;
    if (object->hasRowStorage()) {
        for (const int index : object->m_originalToMany.keys()) {
            std::unique_ptr<ManagedObject::Members>& members = object->relationSlot(index).members;
            if (members && members->partial) {
                notes.emplace_back(index, std::move(members));
                // Removed from the originals so that these notes alone do not make isUpdated true
                // below.
                object->m_originalToMany.remove(index);
            }
        }
    }
    const auto keepNotes = [object, &notes] {
        for (auto& [index, members] : notes) {
            object->relationSlot(index).members = std::move(members);
            // An empty original list keeps the object counted as changed while the notes remain.
            object->m_originalToMany.insert(index, {});
        }
    };
    if (!object->isUpdated()) {
        object->turnIntoFault();
        keepNotes();
        // With notes kept the object stays in m_changed, since they still have to be saved.
        if (notes.empty())
            m_changed.remove(object);
        return;
    }
    // Keep this context's changes on top of the stored values.
    LocalChanges changes;
    changes.originalAttributes = object->m_originalAttributes;
    changes.originalToOne = object->m_originalToOne;
    changes.originalToMany = object->m_originalToMany;
    for (auto it = changes.originalAttributes.begin(); it != changes.originalAttributes.end(); ++it)
        changes.currentAttributes.insert(it.key(), object->attributeSlot(it.key()));
    for (auto it = changes.originalToOne.begin(); it != changes.originalToOne.end(); ++it)
        changes.currentToOne.insert(it.key(), object->relationSlot(it.key()).object);
    for (auto it = changes.originalToMany.begin(); it != changes.originalToMany.end(); ++it)
        changes.currentToMany.insert(it.key(), object->relationSlot(it.key()).members->list);

    object->turnIntoFault();
    // Loads the stored values, onto which this context's changes are then laid.
    object->ensureLoaded();
    reapplyChanges(object, changes);
    keepNotes();
}

void ManagedObjectContext::reapplyChanges(ManagedObject* object, const LocalChanges& changes)
{
    const auto& relationships = object->m_entity->relationships();
    // Property by property: this context's change stays unless the store's value wins (store
    // trump, and the store's value moved away from the one this context started from).
    const bool storeTrumps = m_mergePolicy == MergePolicy::PropertyStoreTrump;
    for (auto it = changes.currentAttributes.begin(); it != changes.currentAttributes.end(); ++it) {
        const QVariant stored = object->attributeSlot(it.key());
        // Example: original 5, current 7, store now 6 under store trump: 6 stays and no original
        // is recorded; otherwise the original becomes 6 and the value 7.
        if (storeTrumps && stored != changes.originalAttributes.value(it.key()))
            continue;
        object->m_originalAttributes.insert(it.key(), stored);
        object->attributeSlot(it.key()) = it.value();
    }
    for (auto it = changes.currentToOne.begin(); it != changes.currentToOne.end(); ++it) {
        ManagedObject* stored = object->toOneValue(relationships[size_t(it.key())]);
        if (storeTrumps && stored != changes.originalToOne.value(it.key()))
            continue;
        object->m_originalToOne.insert(it.key(), stored);
        object->relationSlot(it.key()).object = it.value();
    }
    for (auto it = changes.currentToMany.begin(); it != changes.currentToMany.end(); ++it) {
        const QList<ManagedObject*>& before = changes.originalToMany.value(it.key());
        const QList<ManagedObject*>& now = it.value();
        ManagedObject::Members& members = object->mutableMembers(relationships[size_t(it.key())]);
        // To-manys have no store-trump check: the change is replayed as a difference. Before
        // {A,B}, now {B,C}, store {A,B,D}: A removed, C added, giving {B,C,D} with original
        // {A,B,D}.
        object->m_originalToMany.insert(it.key(), members.list);
        for (ManagedObject* member : before) {
            if (!now.contains(member))
                members.remove(member);
        }
        for (ManagedObject* member : now) {
            if (!before.contains(member))
                members.add(member);
        }
    }
}

QList<ManagedObject*> ManagedObjectContext::objectsInUserInfo(const QVariantMap& userInfo, const QString& key)
{
    QList<ManagedObject*> objects;
    // A missing key gives an empty list; entries that are not ManagedObject pointers, or are null,
    // are skipped.
    for (const QVariant& value : userInfo.value(key).toList()) {
        if (ManagedObject* object = value.value<ManagedObject*>())
            objects.append(object);
    }
    return objects;
}
