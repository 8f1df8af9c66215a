/*
 * Keeps a context's objects: it owns them and registers them by ID, records inserts and deletes
 * for undo and for later processing of pending changes, turns store rows into fault objects and
 * fills faults and to-many relationships, and lets go of objects or invalidates them when their
 * store leaves. ObjectList and EntityObjectList keep change lists lazily: a removal only clears
 * the object's bit, and the stale entries are swept out later. Objects read together share a batch
 * (formBatch), so firing one fault or loading one to-many also reads its peers, under the
 * coordinator's lock. Inserting, deleting, resetting, releasing and lookups by ID assert that they
 * run on the thread that made the context.
 */
#include "ManagedObjectContext.h"

#include "EntityDescription.h"
#include "Log.h"
#include "ManagedObjectContextInternals.h"
#include "NotificationCenter.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "UndoManager.h"

#include <QMutexLocker>
#include <algorithm>
#include <memory>
#include <tuple>

using namespace ContextInternals;

const QString ManagedObjectContext::ObjectsDidChangeNotification
    = QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
const QString ManagedObjectContext::DidSaveNotification
    = QStringLiteral("NSManagedObjectContextDidSaveNotification");
const QString ManagedObjectContext::WillBeDestroyedNotification
    = QStringLiteral("ManagedObjectContextWillBeDestroyedNotification");
const QString ManagedObjectContext::InsertedObjectsKey = QStringLiteral("inserted");
const QString ManagedObjectContext::UpdatedObjectsKey = QStringLiteral("updated");
const QString ManagedObjectContext::DeletedObjectsKey = QStringLiteral("deleted");
const QString ManagedObjectContext::InvalidatedObjectsKey = QStringLiteral("invalidated");
const QString ManagedObjectContext::InsertedObjectIDsKey = QStringLiteral("insertedObjectIDs");
const QString ManagedObjectContext::UpdatedObjectIDsKey = QStringLiteral("updatedObjectIDs");
const QString ManagedObjectContext::DeletedObjectIDsKey = QStringLiteral("deletedObjectIDs");

// Drops the entries whose object no longer carries this list's bit and clears their stale bit as
// it goes, so the cost of a removal is only paid here; afterwards no stale entries are counted.
void ManagedObjectContext::ObjectList::sweep() const
{
    const quint8 bit = m_bit;
    m_entries.removeIf([bit](ManagedObject* object) {
        if (object->m_listed & bit)
            return false;
        object->m_staleListed &= quint8(~bit);
        return true;
    });
    m_stale = 0;
}

// Clears both of this list's bits on every entry before the entries go, so no object still
// believes it is listed; the objects must still be alive when this runs.
void ManagedObjectContext::ObjectList::clear()
{
    for (ManagedObject* object : std::as_const(m_entries)) {
        object->m_listed &= quint8(~m_bit);
        object->m_staleListed &= quint8(~m_bit);
    }
    m_entries.clear();
    m_stale = 0;
}

void ManagedObjectContext::EntityObjectList::add(ManagedObject* object)
{
    // Adding an object that is already listed does nothing, so it keeps its first stamp and its
    // place in the order.
    if (m_all.contains(object))
        return;
    // An object added again after leaving still has a stale entry: it goes first.
    if (m_all.hasStaleEntryOf(object))
        sweep();
    m_all.add(object);
    // Stamps only rise, so each entity's vector stays in stamp order, which membersOf relies on
    // when it merges entities.
    m_byEntity[object->m_entity].push_back({ object, m_nextStamp++ });
}

void ManagedObjectContext::EntityObjectList::remove(ManagedObject* object)
{
    // A removal only clears the object's bit in m_all; its entry in m_byEntity stays until a
    // sweep, which runs once m_all asks for one.
    if (m_all.unlist(object) && m_all.wantsSweep())
        sweep();
}

void ManagedObjectContext::EntityObjectList::sweep() const
{
    for (auto it = m_byEntity.begin(); it != m_byEntity.end();) {
        std::vector<Entry>& entries = it.value();
        // An entry is kept only while m_all still lists its object, and an entity left with no
        // entries is erased; m_all itself is swept only after every vector has been checked
        // against it.
        std::erase_if(entries, [this](const Entry& entry) { return !m_all.contains(entry.object); });
        if (entries.empty())
            it = m_byEntity.erase(it);
        else
            ++it;
    }
    m_all.sweep();
}

void ManagedObjectContext::EntityObjectList::clear()
{
    m_all.clear();
    m_byEntity.clear();
}

QList<ManagedObject*> ManagedObjectContext::EntityObjectList::membersOf(
    const QList<const EntityDescription*>& entities) const
{
    // Stale entries are swept first, so an object that has left never shows up in the result.
    if (m_all.hasStaleEntries())
        sweep();
    std::vector<Entry> found;
    // Counts the entities that have members. For example, A with stamps 1 and 4 and B with 2 and 3
    // gather as 1, 4, 2, 3 and sort to 1, 2, 3, 4; with one source the copy is already in order
    // and is not sorted.
    int sources = 0;
    for (const EntityDescription* entity : entities) {
        auto members = m_byEntity.constFind(entity);
        if (members == m_byEntity.cend())
            continue;
        found.insert(found.end(), members->begin(), members->end());
        ++sources;
    }
    // Each entity's members are already in order; several entities interleave by stamp.
    if (sources > 1)
        std::sort(
            found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
    QList<ManagedObject*> result;
    result.reserve(qsizetype(found.size()));
    for (const Entry& entry : found)
        result.append(entry.object);
    return result;
}

// Records the creating thread, which checkThread compares later calls against.
ManagedObjectContext::ManagedObjectContext()
    : m_thread(QThread::currentThread())
    , m_scheduler(std::make_unique<QObject>())
{
}

ManagedObjectContext::~ManagedObjectContext()
{
    // A write on a worker commits whole; nothing is left here to take its outcome.
    for (const std::unique_ptr<BackgroundSave>& background : m_backgroundSaves)
        background->store->finishWrite(background->ticket, nullptr);
    // Listeners hear of the destruction while the context's objects and links are still in place.
    NotificationCenter::defaultCenter().postNotificationName(WillBeDestroyedNotification, this);
    if (m_undoManager) {
        // The handler captures this context, so it is cleared first; the recorded actions refer to
        // this context's objects and are dropped too.
        m_undoManager->setWillCloseGroupHandler(nullptr);
        m_undoManager->removeAllActions();
    }
    if (m_coordinator)
        m_coordinator->unregisterContext(this);
}

void ManagedObjectContext::checkThread() const
{
    // Q_ASSERT_X checks only in builds without QT_NO_DEBUG; in a release build a call from the
    // wrong thread goes unnoticed.
    Q_ASSERT_X(QThread::currentThread() == m_thread, "ManagedObjectContext",
        "a context is used from a thread other than its own");
}

void ManagedObjectContext::setPersistentStoreCoordinator(PersistentStoreCoordinator* coordinator)
{
    // Setting the same coordinator again does nothing. Otherwise the old coordinator forgets this
    // context before the new one learns of it, and null leaves the context with none.
    if (m_coordinator == coordinator)
        return;
    if (m_coordinator)
        m_coordinator->unregisterContext(this);
    m_coordinator = coordinator;
    if (m_coordinator)
        m_coordinator->registerContext(this);
}

void ManagedObjectContext::setUndoManager(UndoManager* undoManager)
{
    if (m_undoManager == undoManager)
        return;
    if (m_undoManager) {
        // Its actions point into this context.
        m_undoManager->setWillCloseGroupHandler(nullptr);
        m_undoManager->removeAllActions();
    }
    m_undoManager = undoManager;
    // Pending changes are processed each time an undo group is about to close.
    if (m_undoManager)
        m_undoManager->setWillCloseGroupHandler([this] { processPendingChanges(); });
}

// --- objects ---

ManagedObject* ManagedObjectContext::adopt(
    std::unique_ptr<ManagedObject> object, const EntityDescription* entity, const ManagedObjectID& id)
{
    // Ownership moves to m_owned here. m_ownedIndex is the object's position there, which
    // releaseObjects uses to swap it out, and m_registered maps its ID to it.
    ManagedObject* adopted = object.get();
    adopted->attach(this, entity, id);
    adopted->m_owner = this;
    adopted->m_ownedIndex = quint32(m_owned.size());
    m_owned.push_back(std::move(object));
    m_registered.insert(id, adopted);
    return adopted;
}

ManagedObject* ManagedObjectContext::makeObject(const EntityDescription* entity, const ManagedObjectID& id)
{
    // The factory is looked up once per entity and cached even when it is empty, so later objects
    // of that entity skip the class-name lookup; an empty factory yields a plain ManagedObject.
    auto factory = m_factories.find(entity);
    if (factory == m_factories.end())
        factory
            = m_factories.insert(entity, ManagedObject::factoryForClass(entity->managedObjectClassName()));
    std::unique_ptr<ManagedObject> object(*factory ? (*factory)() : new ManagedObject);
    return adopt(std::move(object), entity, id);
}

ManagedObject* ManagedObjectContext::objectForRow(
    const EntityDescription* entity, quint32 storeNumber, qint64 key)
{
    // An object already registered for the row is returned as it is, fault or not; only a newly
    // made one is marked a fault, so nothing is read until it is used.
    const ManagedObjectID id = ManagedObjectID::permanentID(entity, storeNumber, key);
    if (ManagedObject* object = m_registered.value(id))
        return object;
    ManagedObject* object = makeObject(entity, id);
    object->m_fault = true;
    return object;
}

void ManagedObjectContext::insertObject(ManagedObject* object, const EntityDescription* entity)
{
    checkThread();
    // A null object or entity changes nothing, and the object is not taken over.
    if (!object || !entity)
        return;
    if (object->m_owner && object->m_owner != this) {
        Log::log(QStringLiteral("ManagedObjectContext: an object of another context cannot be inserted"));
        return;
    }
    // An object already owned here is only brought back when it is not inserted and was either
    // deleted or is no longer registered (an undone delete or a redone insert); in every other
    // case a repeated insert changes nothing.
    if (object->m_owner == this) {
        if (!object->m_inserted && (object->m_deleted || !m_registered.contains(object->m_objectID)))
            reinsert(object);
        return;
    }
    // A new object is this context's from here on, also when it is refused.
    std::unique_ptr<ManagedObject> owned(object);
    // From here `owned` holds the object, so on an abstract entity the early return deletes it,
    // and the caller's pointer must not be used after that refusal.
    if (entity->isAbstract()) {
        Log::log(QStringLiteral("ManagedObjectContext: cannot insert an object of the abstract entity %1")
                     .arg(entity->name()));
        return;
    }
    // Defaults go in before awakeFromInsert, so the hook sees them and can override them.
    adopt(std::move(owned), entity, ManagedObjectID::temporaryID(entity));
    giveInitialValues(object, entity);
    noteInserted(object);
    object->awakeFromInsert();
}

void ManagedObjectContext::giveInitialValues(ManagedObject* object, const EntityDescription* entity)
{
    // Writing the slots makes the row storage. Each to-many starts as an empty, loaded Members, so
    // a new object never asks the store for its members.
    for (const AttributeDescription* attribute : entity->attributes())
        object->attributeSlot(attribute->index()) = attribute->defaultValue();
    for (const RelationshipDescription* relationship : entity->relationships()) {
        if (relationship->isToMany())
            object->relationSlot(relationship->index()).members = std::make_unique<ManagedObject::Members>();
    }
}

void ManagedObjectContext::noteInserted(ManagedObject* object)
{
    object->m_inserted = true;
    m_inserted.add(object);
    m_pendingInserted.add(object);
    // An object that was deleted and then brought back before pending changes were processed is
    // taken off the pending deletes. Undoing an insert deletes the object.
    m_pendingDeleted.remove(object);
    registerUndo([this, object] { deleteObject(object); });
    schedulePendingChanges();
}

void ManagedObjectContext::reinsert(ManagedObject* object)
{
    // Undoing the delete of a saved object, or redoing an insert: it comes back as a new object.
    m_registered.remove(object->m_objectID);
    object->m_deleted = false;
    object->m_pendingDelete = false;
    object->m_invalid = false;
    // The context is set again because invalidate clears it.
    object->m_context = this;
    // A permanent ID is swapped for a fresh temporary one, so the object saves as a new row. The
    // old ID was unregistered first, so lookups by it no longer find the object.
    if (!object->m_objectID.isTemporaryID())
        object->m_objectID = ManagedObjectID::temporaryID(object->m_entity);
    m_registered.insert(object->m_objectID, object);
    object->clearChanges();
    noteInserted(object);
}

void ManagedObjectContext::deleteObject(ManagedObject* object)
{
    checkThread();
    // Null objects, objects of another context, invalidated objects (whose context is null) and
    // repeated deletes are all ignored.
    if (!object || object->m_context != this || object->m_deleted)
        return;
    awaitBackgroundSaveOf(object);
    object->m_deleted = true;
    object->m_pendingDelete = true;
    if (object->m_inserted) {
        // A new object just leaves: nothing of it reaches the store.
        object->m_inserted = false;
        m_inserted.remove(object);
        m_pendingInserted.remove(object);
        m_registered.remove(object->m_objectID);
        registerUndo([this, object] { reinsert(object); });
    } else {
        m_deleted.add(object);
        registerUndo([this, object] { undelete(object); });
    }
    m_pendingDeleted.add(object);
    schedulePendingChanges();
}

void ManagedObjectContext::reset()
{
    checkThread();
    finishBackgroundSave();
    // Undo actions refer to objects that are about to be deleted, so they go first.
    if (m_undoManager)
        m_undoManager->removeAllActions();
    m_registered.clear();
    // The change lists are cleared before m_owned because clearing them writes bits on each listed
    // object; m_owned.clear() then deletes every object, so any pointers to them held elsewhere
    // dangle.
    clearChangeLists();
    m_owned.clear();
}

// --- letting go of objects ---

QList<ManagedObject*> ManagedObjectContext::releaseObjects(const QList<ManagedObject*>& objects)
{
    checkThread();
    // With undo on, or with unsaved changes, nothing is released and the input comes back whole.
    if (registersUndo() || hasChanges())
        return objects;
    QList<ManagedObject*> kept;
    QSet<ManagedObject*> released;
    for (ManagedObject* object : objects) {
        // An object named twice is handled once; the set only compares pointers, because its
        // objects are already deleted.
        if (released.contains(object))
            continue;
        if (!isReleasable(object)) {
            kept.append(object);
            continue;
        }
        released.insert(object);
        unlinkForRelease(object);
        m_registered.remove(object->m_objectID);
        // Swap and pop: with five owned objects, releasing the one at index 1 moves the one at
        // index 4 into slot 1 and gives it index 1, and pop_back deletes the released object.
        // Releasing the last one swaps it with itself.
        const quint32 index = object->m_ownedIndex;
        std::swap(m_owned[index], m_owned.back());
        m_owned[index]->m_ownedIndex = index;
        m_owned.pop_back();
    }
    return kept;
}

bool ManagedObjectContext::isReleasable(const ManagedObject* object) const
{
    // Only an unchanged, valid and unlisted object that has a permanent ID, no observers and row
    // storage can go; a fault that was never read has no row storage and is kept.
    if (!object || object->m_context != this || object->m_owner != this || object->hasChanges()
        || object->m_invalid || object->m_listed || object->m_staleListed
        || object->m_objectID.isTemporaryID() || !object->hasRowStorage()
        || (object->m_observing && !object->m_observing->observers.empty()))
        return false;
    // A link without an inverse, or a to-many's members, would hold it unseen.
    for (const RelationshipDescription* relationship : object->m_entity->relationships()) {
        // Any to-many at all keeps the object, and so does a to-one without an inverse; only
        // entities whose every relationship is a to-one with an inverse can be released.
        if (relationship->isToMany() || !relationship->inverseRelationship())
            return false;
    }
    return true;
}

void ManagedObjectContext::unlinkForRelease(ManagedObject* object)
{
    for (const RelationshipDescription* relationship : object->m_entity->relationships()) {
        const ManagedObject::RelationSlot& slot = object->relationSlot(relationship->index());
        ManagedObject* target = slot.object;
        // A to-one that is not yet resolved is found by its pending key among the registered
        // objects of the same store; a target that is not registered holds no pointer to this
        // object.
        if (!target && slot.pendingKey != 0)
            target = m_registered.value(ManagedObjectID::permanentID(
                slot.pendingEntity, object->m_objectID.storeNumber(), slot.pendingKey));
        // A target without row storage has no slots, so nothing in it refers to the object.
        if (!target || !target->hasRowStorage())
            continue;
        const RelationshipDescription* inverse = relationship->inverseRelationship();
        ManagedObject::RelationSlot& far = target->relationSlot(inverse->index());
        if (inverse->isToMany()) {
            // Nothing is changed: the members are read again when wanted.
            if (far.members && far.members->contains(object))
                far.members.reset();
        } else if (far.object == object) {
            // A to-one that points back is turned into a pending key for the object's row, so
            // reading it later makes a fresh object through objectForRow.
            far.object = nullptr;
            far.pendingKey = object->m_objectID.referenceKey();
            far.pendingEntity = object->m_entity;
        }
    }
}

// --- faults and lookups ---

void ManagedObjectContext::fulfillFault(ManagedObject* object)
{
    // A prefilled object already has its row. Otherwise, under the coordinator's lock, a batched
    // object first reads its peers along with itself, and it reads its own row alone only when
    // that did not fill it.
    if (!object->m_prefilled) {
        PersistentStore* store = object->m_objectID.persistentStore();
        if (store && m_coordinator) {
            QMutexLocker lock(&m_coordinator->lock());
            if (object->m_batch)
                prefillPeers(object, store);
            if (!object->m_prefilled && store->loadObject(object))
                object->m_prefilled = true;
        }
    }
    // The fault is cleared whether or not the row was read, so a failed object is not tried again;
    // instead it is marked invalid and the store is told.
    const bool loaded = object->m_prefilled;
    object->m_prefilled = false;
    object->m_fault = false;
    if (!loaded) {
        object->m_invalid = true;
        Log::log(QStringLiteral("ManagedObjectContext: could not fulfill a fault for %1")
                     .arg(object->m_objectID.URIRepresentation().toString()));
        if (PersistentStore* store = object->m_objectID.persistentStore())
            store->noteUnreadableObject();
        return;
    }
    // awakeFromFetch runs only once the values are in.
    object->awakeFromFetch();
}

namespace
{

// The objects by their row keys, and the keys in the objects' order.
QHash<qint64, ManagedObject*> byReferenceKey(const QList<ManagedObject*>& objects, QList<qint64>* keys)
{
    // `keys` keeps the objects' order, and `byKey` maps each key back to its object for the
    // store's callbacks.
    QHash<qint64, ManagedObject*> byKey;
    for (ManagedObject* object : objects) {
        byKey.insert(object->objectID().referenceKey(), object);
        keys->append(object->objectID().referenceKey());
    }
    return byKey;
}

} // namespace

// The member object of a to-many row; one made here is noted in `made`, to be read with the others.
ManagedObject* ManagedObjectContext::memberForRow(
    const EntityDescription* entity, quint32 storeNumber, qint64 key, QList<ManagedObject*>& made)
{
    // A new registration is how a made object is told apart from a known one, since objectForRow
    // registers every object it makes.
    const qsizetype before = m_registered.size();
    ManagedObject* member = objectForRow(entity, storeNumber, key);
    if (m_registered.size() != before)
        made.append(member);
    return member;
}

void ManagedObjectContext::formBatch(const QList<ManagedObject*>& objects)
{
    // A lone object gains nothing from a batch and keeps whatever batch it had.
    if (objects.size() < 2)
        return;
    auto ids = std::make_shared<std::vector<ManagedObjectID>>();
    ids->reserve(size_t(objects.size()));
    for (ManagedObject* object : objects) {
        // Objects with temporary IDs stay out, so m_batchIndex is the place in `ids`, not in
        // `objects`: from [A (temporary), B, C], B gets 0 and C gets 1. Joining a new batch
        // replaces an earlier one, and the old vector lives on while other objects share it.
        if (object->m_objectID.isTemporaryID())
            continue;
        object->m_batch = ids;
        object->m_batchIndex = quint32(ids->size());
        ids->push_back(object->m_objectID);
    }
}

QList<ManagedObject*> ManagedObjectContext::batchPeers(
    const ManagedObject* object, const std::function<bool(const ManagedObject*)>& wanted) const
{
    // A bounded look ahead of the object: where a long run of peers is already read, the rest of
    // the batch most likely is too, and walking it for every object would cost more than it saves.
    constexpr qsizetype kMaxLooks = 4 * PersistentStore::kReadBatchSize;
    constexpr qsizetype kMaxMissesInARow = 32;
    QList<ManagedObject*> peers;
    const std::vector<ManagedObjectID>& ids = *object->m_batch;
    const qsizetype count = qsizetype(ids.size());
    // With ten IDs and the object at index 8, steps 1 to 9 visit indices 9, 0, 1 … 7, wrapping
    // around and never reaching the object's own slot. The walk also ends once the peers fill one
    // read batch less the object itself, or after 32 misses in a row.
    const qsizetype looks = std::min(count - 1, kMaxLooks);
    qsizetype misses = 0;
    for (qsizetype step = 1;
         step <= looks && peers.size() < PersistentStore::kReadBatchSize - 1 && misses < kMaxMissesInARow;
         ++step) {
        const ManagedObjectID& id = ids[size_t((qsizetype(object->m_batchIndex) + step) % count)];
        ManagedObject* peer = m_registered.value(id);
        // A peer must still be in this batch (a later formBatch may have moved it), be valid, be
        // in the same store and pass `wanted`; anything else counts as a miss.
        if (peer && peer != object && peer->m_batch == object->m_batch && !peer->m_invalid
            && id.storeNumber() == object->m_objectID.storeNumber() && wanted(peer)) {
            peers.append(peer);
            misses = 0;
        } else {
            ++misses;
        }
    }
    return peers;
}

// Called with the coordinator's lock held.
void ManagedObjectContext::prefillPeers(ManagedObject* object, PersistentStore* store)
{
    // Peers must be faults not yet read that share the object's root entity. The object comes
    // first, so its own row is always asked for.
    const EntityDescription* root = object->m_entity->rootEntity();
    QList<ManagedObject*> wanted { object };
    wanted.append(batchPeers(object, [root](const ManagedObject* peer) {
        return peer->m_fault && !peer->m_prefilled && peer->m_entity->rootEntity() == root;
    }));
    QList<qint64> keys;
    const QHash<qint64, ManagedObject*> byKey = byReferenceKey(wanted, &keys);
    store->loadRows(object->m_entity, keys, [&](qint64 key, SqlStatement& row) {
        ManagedObject* peer = byKey.value(key);
        // A row for an unknown key, or for an object already filled, is skipped; fillObject only
        // fills, and awaking is left to fulfillFault.
        if (!peer || peer->m_prefilled)
            return;
        store->fillObject(peer, row);
        peer->m_prefilled = true;
    });
}

bool ManagedObjectContext::loadToManyOfPeers(
    ManagedObject* object, const RelationshipDescription* relationship)
{
    PersistentStore* store = object->m_objectID.persistentStore();
    const int slot = relationship->index();
    // Peers whose row a batch read ahead take their members too: an awaking object (a recipe
    // checking its lists) would otherwise load its own alone, one query per object. A row read
    // ahead that turns stale forgets these members with it (dropPrefill).
    QList<ManagedObject*> owners { object };
    // Peers must be of exactly the object's entity and have no members yet; calling relationSlot
    // on a peer makes its row storage if it has none.
    owners.append(batchPeers(object, [object, slot](const ManagedObject* peer) {
        return (!peer->m_fault || peer->m_prefilled) && peer->m_entity == object->m_entity
            && !peer->relationSlot(slot).members;
    }));
    QList<qint64> keys;
    const QHash<qint64, ManagedObject*> byKey = byReferenceKey(owners, &keys);
    QList<std::tuple<ManagedObject*, const EntityDescription*, qint64>> rows;
    {
        QMutexLocker lock(&m_coordinator->lock());
        // Rows are only collected under the lock, and member objects are made after the lock is
        // released. On failure nothing has changed, and false sends loadToMany to its
        // single-object read.
        const bool ok = store->loadToManyOfOwners(
            keys, relationship, [&](qint64 owner, const EntityDescription* entity, qint64 key) {
                if (ManagedObject* found = byKey.value(owner))
                    rows.append({ found, entity, key });
            });
        if (!ok)
            return false;
    }
    // Each peer gets a fresh empty Members before the rows are added, so a peer without rows ends
    // up with an empty, loaded set. The object's own slot is not made here, so it must already
    // hold Members when this is called.
    for (ManagedObject* owner : owners) {
        if (owner != object)
            owner->relationSlot(slot).members = std::make_unique<ManagedObject::Members>();
    }
    QList<ManagedObject*> made;
    for (const auto& [owner, entity, key] : rows)
        owner->relationSlot(slot).members->add(memberForRow(entity, store->storeNumber(), key, made));
    // The newly made members form one batch, so firing one of them reads the others' rows with it.
    formBatch(made);
    return true;
}

void ManagedObjectContext::loadToMany(
    ManagedObject* object, const RelationshipDescription* relationship, ManagedObject::Members& members)
{
    PersistentStore* store = object->m_objectID.persistentStore();
    // Without a store or a coordinator the members stay as they were given.
    if (!store || !m_coordinator)
        return;
    // Only a loaded object in a batch tries the shared read; a fault, or a shared read that fails,
    // reads its own members alone.
    if (object->m_batch && !object->m_fault && loadToManyOfPeers(object, relationship))
        return;
    QList<QPair<const EntityDescription*, qint64>> rows;
    {
        QMutexLocker lock(&m_coordinator->lock());
        store->loadToMany(object, relationship, [&rows](const EntityDescription* entity, qint64 key) {
            rows.append({ entity, key });
        });
    }
    QList<ManagedObject*> made;
    for (const auto& row : rows)
        members.add(memberForRow(row.first, store->storeNumber(), row.second, made));
    formBatch(made);
}

ManagedObject* ManagedObjectContext::objectRegisteredForID(const ManagedObjectID& objectID) const
{
    // A plain lookup: no thread check, no mapping from temporary to permanent ID, and nothing is
    // made.
    return m_registered.value(objectID);
}

ManagedObject* ManagedObjectContext::objectWithID(const ManagedObjectID& objectID)
{
    checkThread();
    if (objectID.isNull())
        return nullptr;
    if (ManagedObject* object = m_registered.value(objectID))
        return object;
    ManagedObjectID id = objectID;
    // A temporary ID not registered here may belong to an object saved elsewhere; the coordinator
    // maps it to a permanent ID, and a null answer means none is known.
    if (id.isTemporaryID()) {
        id = m_coordinator ? m_coordinator->permanentIDFor(objectID) : ManagedObjectID();
        if (id.isNull())
            return nullptr;
        if (ManagedObject* object = m_registered.value(id))
            return object;
    }
    PersistentStore* store = id.persistentStore();
    // The store must belong to this context's coordinator. The object returned may be a fault
    // whose row is not read here, so its row may not exist.
    if (!store || !m_coordinator || store->persistentStoreCoordinator() != m_coordinator)
        return nullptr;
    return objectForRow(id.entity(), id.storeNumber(), id.referenceKey());
}

ManagedObject* ManagedObjectContext::existingObjectWithID(const ManagedObjectID& objectID, Error* error)
{
    ManagedObject* object = objectWithID(objectID);
    // Firing the fault is what reveals a missing row, since fulfillFault then marks the object
    // invalid. Objects invalidated when their store left have no context and are refused as well.
    if (object)
        object->ensureLoaded();
    if (!object || object->m_invalid || object->m_context != this) {
        setError(error, 133000,
            QStringLiteral("The object %1 does not exist.").arg(objectID.URIRepresentation().toString()));
        return nullptr;
    }
    return object;
}

// --- stores going away ---

void ManagedObjectContext::storeWillBeRemoved(PersistentStore* store)
{
    finishBackgroundSave();
    const quint32 number = store->storeNumber();
    QList<ManagedObject*> invalidated;
    // Every object of the removed store is unregistered, but the objects keep their values until
    // after the notification below, and only then are they invalidated.
    for (auto it = m_registered.begin(); it != m_registered.end();) {
        ManagedObject* object = it.value();
        if (object->m_objectID.storeNumber() == number) {
            invalidated.append(object);
            it = m_registered.erase(it);
        } else {
            ++it;
        }
    }
    if (!invalidated.isEmpty())
        NotificationCenter::defaultCenter().postNotificationName(ObjectsDidChangeNotification, this,
            QVariantMap { { InvalidatedObjectsKey, objectList(invalidated) } });
    for (ManagedObject* object : invalidated)
        invalidate(object);
}

void ManagedObjectContext::invalidate(ManagedObject* object)
{
    // turnIntoFault drops the values, and the fault flag is then cleared so nothing tries to read
    // from the store that is gone. A null context makes deleteObject and existingObjectWithID
    // refuse the object, which stays owned here until reset or destruction.
    object->turnIntoFault();
    object->m_fault = false;
    object->m_invalid = true;
    object->m_deleted = false;
    object->m_context = nullptr;
    m_changed.remove(object);
    m_deleted.remove(object);
    m_pendingUpdated.remove(object);
    m_pendingDeleted.remove(object);
}
