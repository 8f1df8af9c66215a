#pragma once

#include "Error.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectID.h"
#include "MemberRows.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AttributeDescription;
class EntityDescription;
class PersistentStore;
class PersistentStoreCoordinator;
class RelationshipDescription;
class SqlStatement;
struct RowsRead;
class UndoManager;
struct Notification;

// A scratch pad of managed objects on one coordinator, used from the thread that made it.
// It owns its objects: pointers stay valid until reset(), the context's end, or releaseObjects()
// lets go of them.
class ManagedObjectContext
{
public:
    // How merging saved changes treats a property this context changed too: keep this context's
    // value (object trump), or take the store's when the store's changed (store trump). A save
    // writes only the properties this context changed, so unrelated changes of others survive.
    enum class MergePolicy { PropertyObjectTrump, PropertyStoreTrump };

    // Posted on NotificationCenter::defaultCenter() with this context as sender. The user info
    // holds QVariantLists of ManagedObject* under the keys below; "did save" also carries the
    // object IDs (QVariantList of ManagedObjectID) under the *ObjectIDs keys.
    static const QString ObjectsDidChangeNotification;
    static const QString DidSaveNotification;
    // Posted by the destructor, while the context is still whole, so that tables keyed by
    // context let go of it before its address can be reused.
    static const QString WillBeDestroyedNotification;
    static const QString InsertedObjectsKey;
    static const QString UpdatedObjectsKey;
    static const QString DeletedObjectsKey;
    static const QString InvalidatedObjectsKey;
    static const QString InsertedObjectIDsKey;
    static const QString UpdatedObjectIDsKey;
    static const QString DeletedObjectIDsKey;
    // The objects a change notification's userInfo holds under one of the keys above.
    static QList<ManagedObject*> objectsInUserInfo(const QVariantMap& userInfo, const QString& key);

    ManagedObjectContext();
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    void setPersistentStoreCoordinator(PersistentStoreCoordinator* coordinator);
    PersistentStoreCoordinator* persistentStoreCoordinator() const { return m_coordinator; }
    // Not owned: it must outlive the context or be replaced first (replacing clears its actions,
    // which refer to this context). nullptr switches undo off.
    void setUndoManager(UndoManager* undoManager);
    UndoManager* undoManager() const { return m_undoManager; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }

    // Takes a new object (made with ManagedObject::createInstance or a subclass) into the context.
    void insertObject(ManagedObject* object, const EntityDescription* entity);
    // Marks an object deleted; delete rules run at processPendingChanges or save.
    void deleteObject(ManagedObject* object);

    std::optional<QList<ManagedObject*>> executeFetchRequest(
        const FetchRequest& request, Error* error = nullptr);
    // -1 on error.
    qint64 countForFetchRequest(const FetchRequest& request, Error* error = nullptr);
    // One value per object, as valueForKey answers it, for a list that sorts or counts thousands:
    // a fault's stored attribute is read from the store with the others' in one pass, and the
    // fault stays a fault. So a subclass that computes a stored attribute's value is not asked.
    QVariantList valuesForKey(const QList<ManagedObject*>& objects, const QString& key);
    // The same for several keys, one list of values per key, for a list that ranks thousands: where
    // every key is a stored attribute, the values come from the objects' own, and faults' from
    // one pass over their rows, without asking the objects (so no subclass computes or observes
    // them). Otherwise the objects answer by valueForKey.
    QList<QVariantList> valuesForKeys(const QList<ManagedObject*>& objects, const QStringList& keys);

    // The registered object, or a fault for it (not checked against the store).
    ManagedObject* objectWithID(const ManagedObjectID& objectID);
    // The object when it exists (in this context or in its store), else nullptr.
    ManagedObject* existingObjectWithID(const ManagedObjectID& objectID, Error* error = nullptr);
    ManagedObject* objectRegisteredForID(const ManagedObjectID& objectID) const;

    // What the store tells of the members of the owners' one-to-many `relationship`, without
    // loading a member. Owners whose answer could differ from the store's are left out: new,
    // changed or deleted ones, and every owner while a member of the relationship's entity has
    // unsaved changes.
    // Answers go by the owners' places in the list, so that many owners need no lookup table.
    // How many members each owner has, -1 for an owner left out; empty when the store answers for
    // none (a relationship the model marks counted keeps the counts, so no member row is read).
    std::vector<qsizetype> storedCountsOfMembers(
        const QList<ManagedObject*>& owners, const QString& relationship);
    // Which of the targets the owners' members reach by their to-one `memberKey`: an owner's
    // place and a target for each member that reaches one, owners left out having none. Only
    // the members reaching the targets are read, by the index on that key. Nothing when the store
    // could not be read.
    std::optional<std::vector<std::pair<qsizetype, ManagedObject*>>> storedTargetsOfMembers(
        const QList<ManagedObject*>& owners, const QString& relationship, const QString& memberKey,
        const QList<ManagedObject*>& targets);

    // Fetching by ID, for lists of thousands of which a screenful is shown: no object is made
    // (ManagedObjectContextKeys.cpp, ManagedObjectContextFetch.cpp).
    // The stored objects the request's predicate holds for as the stores alone answer (this
    // context's unsaved changes aside): per store in the coordinator's order, by ascending key.
    // Sort descriptors, offset and limit are not looked at. Nothing when SQL cannot judge the whole
    // predicate or a store cannot be read.
    std::optional<std::vector<ManagedObjectID>> storedObjectIDsForFetchRequest(const FetchRequest& request);
    // What executeFetchRequest answers for the request (without sort descriptors, offset or limit),
    // as IDs, given what storedObjectIDsForFetchRequest answered for it: only objects with unsaved
    // changes are judged in memory. Nothing when the changes need every stored object judged.
    std::optional<std::vector<ManagedObjectID>> objectIDsWithUnsavedChanges(
        const FetchRequest& request, std::vector<ManagedObjectID> stored);
    // Stored attributes of rows of one entity's table in the store numbered `storeNumber`, by key
    // (ascending, each once), without objects: `answer` gets each row's values in the order of
    // `attributes`. Unsaved changes are not looked at. False when the store could not be read.
    bool readAttributesOfRows(const EntityDescription* entity, quint32 storeNumber,
        const std::vector<qint64>& keys, const QStringList& attributes,
        const std::function<void(qint64, const QVariantList&)>& answer);
    // As storedCountsOfMembers, by owner key (ascending, each once) in one store: owners with no
    // member are not answered. Unsaved changes are not looked at.
    bool readMemberCountsOfOwners(const EntityDescription* owner, const QString& relationship,
        quint32 storeNumber, const std::vector<qint64>& ownerKeys,
        const std::function<void(qint64 owner, qint64 count)>& answer);
    // For each stored member of the owners' one-to-many whose to-one `memberKey` reaches one of the
    // target keys: its owner's key and the target's. Given `ownerKeys` (ascending), only their
    // members are read (others may be answered too). Unsaved changes are not looked at.
    bool readOwnersOfMembersReaching(const EntityDescription* owner, const QString& relationship,
        const QString& memberKey, quint32 storeNumber, const QList<qint64>& targetKeys,
        const std::function<void(qint64 owner, qint64 target)>& answer,
        const std::vector<qint64>* ownerKeys = nullptr);

    bool hasChanges() const;
    QList<ManagedObject*> insertedObjects() const { return m_inserted.list(); }
    QList<ManagedObject*> updatedObjects() const;
    QList<ManagedObject*> deletedObjects() const { return m_deleted.list(); }
    QList<ManagedObject*> registeredObjects() const { return m_registered.values(); }

    // Lets go of saved objects that only their links hold, so that a large import saving batch
    // after batch keeps its memory flat: their pointers become invalid, and their rows come back
    // as new objects when read. The caller vouches that nothing else holds them; of the rest, only
    // objects whose entity has no to-many and an inverse for every link go, unchanged, unobserved,
    // with their row at hand (their links are undone on the other side), and only while the
    // context has no changes and undo records nothing (its actions may hold them). Returns the
    // objects it kept.
    QList<ManagedObject*> releaseObjects(const QList<ManagedObject*>& objects);

    // Adds members to a new object's one-to-many as rows of values, one per key (attributes, or
    // to-ones given a ManagedObject*), written with the owner at its save and never made objects:
    // the lines of thousands of opened cards. Until that save they are not among the owner's
    // members; the save reports their IDs as inserted, and from then on the owner's to-many, and
    // the inverse to-manys of the targets, read them from the store. They go if the owner is
    // deleted before its save. No validation or willSave runs for them. False, with nothing added,
    // for an owner that is not new, a relationship that is no one-to-many, a key the members lack
    // or a row with a value too few or too many.
    bool insertMemberRows(
        ManagedObject* owner, const QString& relationship, const QStringList& keys, QList<QVariantList> rows);

    // Whether member rows wait for the owner's save to join its to-many.
    bool hasMemberRows(const ManagedObject* owner, const QString& relationship) const;
    // The members of an object's to-many held in memory, without reading the store: none for a
    // to-many not read yet (member rows saved with their owner are such).
    static QList<ManagedObject*> membersInMemory(const ManagedObject* object, const QString& relationship);

    // Validates, then writes every change in one transaction. On failure the store and this
    // context's changes stay as they were.
    bool save(Error* error = nullptr);
    // As save(), with SQLite's work on the store's worker connection: returns once the changes
    // are written down, and `whenSaved` runs on the main thread's event loop once the store has
    // committed them and this context took them as saved (or, when the write failed, kept them
    // unsaved). Meanwhile they stay this context's own changes, which fetches see; changing an
    // object being written, saving, rolling back or resetting first waits for the write. The
    // changes made since are recorded while that write runs, and written after it (kBackgroundSaves
    // at most, the oldest waited for first); when a write fails, those recorded on top of it fail
    // too, and all their changes stay. False, with nothing started, where save() would fail before
    // writing.
    bool saveInBackground(
        std::function<void(bool saved, const Error& error)> whenSaved, Error* error = nullptr);
    static constexpr std::size_t kBackgroundSaves = 2;
    // Waits for every background save and takes their outcomes: true when there is none or all
    // were saved (else the first failure).
    bool finishBackgroundSave(Error* error = nullptr);
    bool isSavingInBackground() const { return !m_backgroundSaves.empty(); }
    // While set, saves of many rows leave the stores' word indexes behind instead of filling them
    // for those rows; cleared, the indexes catch up in the background after the writes started
    // (PersistentStore::setWordIndexesMayFallBehind). For a run of saves, such as batches.
    void setWordIndexesMayFallBehind(bool mayFallBehind);
    // The program is about to quit: the stores do not wait for their indexes' catch-up, which the
    // next opening does (PersistentStore::abandonWordIndexCatchUp).
    void abandonWordIndexCatchUp();
    std::size_t backgroundSaveCount() const { return m_backgroundSaves.size(); }
    // Discards every unsaved change (and the undo stack).
    void rollback();
    // Forgets every object: pointers to this context's objects become invalid.
    void reset();
    // Without merging: drops the object's changes and makes it a fault. With merging: reloads
    // its stored values and keeps its own changes on top.
    void refreshObject(ManagedObject* object, bool mergeChanges);
    // Applies delete rules, registers the group's undo and posts "objects did change".
    void processPendingChanges();
    // Brings the changes another context saved into this one (this context's changes win).
    void mergeChangesFromContextDidSaveNotification(const Notification& notification);

    // The thread whose work this context is.
    QThread* thread() const { return m_thread; }

private:
    friend class ManagedObject;
    friend class PersistentStoreCoordinator;

    // The owners of storedCountsOfMembers and storedTargetsOfMembers the store answers for: their
    // reference keys and places, by key; none while a member has unsaved changes.
    using AnsweredOwners = std::vector<std::pair<qint64, qsizetype>>;
    AnsweredOwners ownersAnsweredByStore(
        const QList<ManagedObject*>& owners, const RelationshipDescription* toMany, PersistentStore** store);
    // The stored attributes of faults of one store and entity, read in one pass: `places` (their
    // keys and places in a list, sorted here) are each answered with their values in the
    // attributes' order, or with nullptr, once the store is free, where it has no row.
    void readStoredAttributes(PersistentStore* store, const EntityDescription* entity,
        const QList<const AttributeDescription*>& attributes,
        std::vector<std::pair<qint64, qsizetype>>& places,
        const std::function<void(qsizetype, const QVariantList*)>& answer);

    // Objects in the order they joined, for change tracking. Membership is a bit on the object
    // (one per list), so adding, testing and removing cost no lookup; a removed object leaves a
    // stale entry that is swept out, order kept, before the list is read again.
    class ObjectList
    {
    public:
        explicit ObjectList(quint8 bit)
            : m_bit(bit)
        {
        }
        ObjectList(const ObjectList&) = delete;
        ObjectList& operator=(const ObjectList&) = delete;

        // True when the object was not a member.
        bool add(ManagedObject* object)
        {
            if (object->m_listed & m_bit)
                return false;
            if (object->m_staleListed & m_bit)
                sweep(); // its old entry goes first, so that it is listed once
            object->m_listed |= m_bit;
            m_entries.append(object);
            return true;
        }
        // True when the object was a member.
        bool remove(ManagedObject* object)
        {
            if (!unlist(object))
                return false;
            if (wantsSweep())
                sweep();
            return true;
        }
        // As remove, leaving its entry until the next sweep whatever their number.
        bool unlist(ManagedObject* object)
        {
            if (!(object->m_listed & m_bit))
                return false;
            object->m_listed &= quint8(~m_bit);
            object->m_staleListed |= m_bit;
            ++m_stale;
            return true;
        }
        bool contains(const ManagedObject* object) const { return object->m_listed & m_bit; }
        bool hasStaleEntryOf(const ManagedObject* object) const { return object->m_staleListed & m_bit; }
        bool isEmpty() const { return m_entries.size() == m_stale; }
        bool hasStaleEntries() const { return m_stale != 0; }
        // Many stale entries: worth sweeping now, so that they do not pile up.
        bool wantsSweep() const { return m_stale > 64 && m_stale * 2 > m_entries.size(); }
        const QList<ManagedObject*>& list() const
        {
            if (m_stale)
                sweep();
            return m_entries;
        }
        void sweep() const;
        void clear();

    private:
        quint8 m_bit;
        mutable QList<ManagedObject*> m_entries;
        mutable qsizetype m_stale = 0;
    };

    // An ObjectList that also keeps each entity's members apart, so that a fetch looks only at
    // the objects of the entities it asks for instead of at every unsaved object.
    class EntityObjectList
    {
    public:
        explicit EntityObjectList(quint8 bit)
            : m_all(bit)
        {
        }
        void add(ManagedObject* object);
        void remove(ManagedObject* object);
        bool contains(const ManagedObject* object) const { return m_all.contains(object); }
        bool isEmpty() const { return m_all.isEmpty(); }
        const QList<ManagedObject*>& list() const
        {
            if (m_all.hasStaleEntries())
                sweep();
            return m_all.list();
        }
        void clear();
        // The members of these entities, in the order of `list`.
        QList<ManagedObject*> membersOf(const QList<const EntityDescription*>& entities) const;

    private:
        // When each member was added: orders members of several entities.
        struct Entry {
            ManagedObject* object;
            quint64 stamp;
        };
        // The entity lists first, while the stale entries still show as non-members.
        void sweep() const;

        ObjectList m_all;
        mutable QHash<const EntityDescription*, std::vector<Entry>> m_byEntity;
        quint64 m_nextStamp = 0;
    };

    // Defined beside the code that uses them.
    struct FetchPass;
    struct SaveBatch;
    struct LocalChanges;
    struct BackgroundSave;
    struct MembersSince;

    void checkThread() const;

    // Objects and registration (ManagedObjectContext.cpp).
    ManagedObject* adopt(
        std::unique_ptr<ManagedObject> object, const EntityDescription* entity, const ManagedObjectID& id);
    ManagedObject* makeObject(const EntityDescription* entity, const ManagedObjectID& id);
    ManagedObject* objectForRow(const EntityDescription* entity, quint32 storeNumber, qint64 key);
    ManagedObject* memberForRow(
        const EntityDescription* entity, quint32 storeNumber, qint64 key, QList<ManagedObject*>& made);
    static void giveInitialValues(ManagedObject* object, const EntityDescription* entity);
    void noteInserted(ManagedObject* object);
    void reinsert(ManagedObject* object);
    void fulfillFault(ManagedObject* object);
    void loadToMany(
        ManagedObject* object, const RelationshipDescription* relationship, ManagedObject::Members& members);
    // Objects read together are read on together: firing one fault of a batch reads the rows of
    // its peers too, and loading one to-many loads it for the peers.
    static void formBatch(const QList<ManagedObject*>& objects);
    QList<ManagedObject*> batchPeers(
        const ManagedObject* object, const std::function<bool(const ManagedObject*)>& wanted) const;
    void prefillPeers(ManagedObject* object, PersistentStore* store);
    bool loadToManyOfPeers(ManagedObject* object, const RelationshipDescription* relationship);
    bool isReleasable(const ManagedObject* object) const;
    void unlinkForRelease(ManagedObject* object);
    void storeWillBeRemoved(PersistentStore* store);
    void invalidate(ManagedObject* object);

    // Change tracking, delete rules and undo (ManagedObjectContextChanges.cpp).
    // The action is only made into a std::function (an allocation) when undo records it.
    template <class Action> void registerUndo(Action&& action)
    {
        if (registersUndo())
            recordUndo(std::function<void()>(std::forward<Action>(action)));
    }
    bool registersUndo() const;
    void recordUndo(std::function<void()> action);
    void objectDidChange(ManagedObject* object);
    void schedulePendingChanges();
    void applyPendingDeleteRules();
    void applyDeleteRules(ManagedObject* object);
    static QList<ManagedObject*> relatedObjects(
        ManagedObject* object, const RelationshipDescription* relationship);
    void undelete(ManagedObject* object);
    static void restoreCommittedValues(ManagedObject* object);
    void dropUnsavedObjects();
    void clearChangeLists();
    void reapplyChanges(ManagedObject* object, const LocalChanges& changes);

    // Fetching and counting (ManagedObjectContextFetch.cpp).
    std::optional<qint64> countInStores(
        const FetchRequest& request, const EntityDescription* entity, Error* error);
    std::optional<QList<ManagedObject*>> fetchObjects(
        const FetchRequest& request, const EntityDescription* entity, Error* error);
    bool fetchFromStore(PersistentStore* store, FetchPass& pass, Error* error, bool useSql);
    // The rows of `keys` that meet the rest of the condition, read as fetchRows reads them.
    RowsRead fetchRowsOfKeys(PersistentStore* store, const FetchPass& pass, const std::vector<qint64>& keys,
        const QString& rest, const QVariantList& bindings, const QString& orderBy,
        const std::function<void(const EntityDescription*, qint64, SqlStatement&)>& take);
    QList<ManagedObject*> unsavedCandidates(const FetchPass& pass) const;
    PersistentStore* storeForNewObjects() const;

    // Validation, saving and merging saves of other contexts (ManagedObjectContextSave.cpp).
    bool validate(Error* error);
    static void validateProperties(ManagedObject* object, QList<Error>& errors);
    static void validateDenyRules(ManagedObject* object, QList<Error>& errors);
    void prepareForSave();
    // The new objects a save writes: all but those that stay unsaved for now.
    QList<ManagedObject*> insertedToSave() const;
    SaveBatch collectChanges() const;
    bool writeChanges(SaveBatch& batch, Error* error);
    bool writeToStore(PersistentStore* store, SaveBatch& batch, Error* error);
    void takePermanentIDs(PersistentStore* store, SaveBatch& batch);
    void takeAsSaved(const SaveBatch& batch, const QList<ManagedObject*>& changed);
    void finishSave(const SaveBatch& batch);
    // Background saves (ManagedObjectContextBackgroundSave.cpp).
    // Waits for the oldest background save and takes its outcome.
    bool finishOldestBackgroundSave(Error* error);
    void finishBackgroundBatch(const BackgroundSave& background);
    // Whether a background save holds the object: it is written as that save recorded it.
    bool heldByBackgroundSave(const ManagedObject* object) const
    {
        return m_inBackgroundSave.contains(object);
    }
    QList<ManagedObject*> withoutHeld(const QList<ManagedObject*>& objects) const;
    void keepMembersSince(ManagedObject* object, const QHash<int, MembersSince>& since);
    // Before an object being written in the background changes.
    void awaitBackgroundSaveOf(const ManagedObject* object)
    {
        if (m_inBackgroundSave.contains(object))
            finishBackgroundSave();
    }
    // Before a member joins or leaves a to-many of `object`: true when the change goes on while a
    // background save writes the object (the store writes it from the other side) and is noted with
    // noteMemberSince; otherwise it waits for that write to end.
    bool changesMembersDuringWrite(const ManagedObject* object, const RelationshipDescription* toMany);
    void noteMemberSince(ManagedObject* object, int index, ManagedObject* member, bool joined);
    void postDidSave(const SaveBatch& batch);
    void unlinkEverywhere(ManagedObject* object);
    // Member rows (ManagedObjectContextRows.cpp): those whose owner the save writes, and after it
    // the to-manys that now have rows in the store.
    std::vector<MemberRows*> memberRowsToSave() const;
    void forgetSavedMemberRows();
    void forgetMemberRows(const std::vector<MemberRows*>& saved);
    static void unloadReadersOf(const MemberRows& rows);

    PersistentStoreCoordinator* m_coordinator = nullptr;
    UndoManager* m_undoManager = nullptr;
    MergePolicy m_mergePolicy = MergePolicy::PropertyObjectTrump;
    QThread* m_thread;

    std::vector<std::unique_ptr<ManagedObject>> m_owned;
    QHash<ManagedObjectID, ManagedObject*> m_registered;
    EntityObjectList m_inserted { 0x01 };
    ObjectList m_deleted { 0x02 };
    // Stored objects with recorded changes since the last save (new ones are in m_inserted).
    EntityObjectList m_changed { 0x04 };
    // Since the last processPendingChanges.
    ObjectList m_pendingInserted { 0x08 };
    ObjectList m_pendingUpdated { 0x10 };
    ObjectList m_pendingDeleted { 0x20 };
    bool m_processing = false;
    bool m_processScheduled = false;
    std::unique_ptr<QObject> m_scheduler; // target of the queued processPendingChanges
    QHash<const EntityDescription*, ManagedObject::Factory> m_factories;
    std::vector<std::unique_ptr<MemberRows>> m_memberRows;
    // Rows a background write has stored, let go of once the next write has started (or a save
    // runs): freeing thousands of rows is then no part of the pause between two writes.
    std::vector<std::unique_ptr<MemberRows>> m_writtenRows;
    // The objects the background saves are writing, and those saves, oldest first.
    ObjectList m_inBackgroundSave { 0x40 };
    std::deque<std::unique_ptr<BackgroundSave>> m_backgroundSaves;
    // Held by the tasks a background save posts, which outlive a destroyed context.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
