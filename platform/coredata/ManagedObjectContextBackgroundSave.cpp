// Saves whose SQL runs on the store's worker connection.

#include "ManagedObjectContext.h"
#include "ManagedObjectContextInternals.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "RelationshipDescription.h"
#include "RunLoop.h"
#include "SqlRecording.h"

#include <QMutexLocker>
#include <QSet>
#include <utility>

bool ManagedObjectContext::saveInBackground(
    std::function<void(bool saved, const Error& error)> whenSaved, Error* error)
{
    checkThread();
    // The write before may go on; one older than that is waited for.
    while (m_backgroundSaves.size() >= kBackgroundSaves)
        finishOldestBackgroundSave(nullptr);
    processPendingChanges();
    const QList<PersistentStore*> stores
        = m_coordinator ? m_coordinator->persistentStores() : QList<PersistentStore*>();
    if (!hasChanges() || stores.size() != 1) {
        // Nothing to write, or no one store to write it to: as save() does it.
        const bool saved = save(error);
        if (saved && whenSaved)
            RunLoop::postToMain([whenSaved] { whenSaved(true, Error()); });
        return saved;
    }
    PersistentStore* store = stores.first();
    prepareForSave();
    if (!validate(error))
        return false;
    auto background = std::make_unique<BackgroundSave>();
    background->batch = collectChanges();
    background->store = store;
    background->changed = withoutHeld(m_changed.list());
    background->outcome = std::make_shared<BackgroundSave::Outcome>();
    background->outcome->whenSaved = std::move(whenSaved);
    SaveBatch& batch = background->batch;
    if (!m_backgroundSaves.empty() && batch.inserted.isEmpty() && batch.updated.isEmpty()
        && batch.deleted.isEmpty() && batch.memberRowsBy.value(store).empty()) {
        // What is left to write is what the writes under way hold.
        const bool saved = save(error);
        if (saved && background->outcome->whenSaved)
            RunLoop::postToMain([whenSaved = background->outcome->whenSaved] { whenSaved(true, Error()); });
        return saved;
    }
    {
        QMutexLocker lock(&m_coordinator->lock());
        std::unique_ptr<SqlRecording> recording = store->spareRecording();
        const QList<ManagedObject*> inserted = batch.insertedBy.value(store);
        const std::vector<MemberRows*> memberRows = batch.memberRowsBy.value(store);
        if (!store->recordChanges(inserted, batch.updatedBy.value(store), batch.deletedBy.value(store),
                memberRows, recording.get(), error))
            return false;
        // The write's end is told on the main thread, unless the context is gone by then or a
        // change that waited for the write took its outcome first.
        std::weak_ptr<int> alive = m_lifetime;
        std::shared_ptr<BackgroundSave::Outcome> outcome = background->outcome;
        const auto ended = [this, alive, outcome] {
            RunLoop::postToMain([this, alive, outcome] {
                if (alive.expired())
                    return;
                // The saves before it have ended too: theirs are taken first.
                while (!outcome->finished && !m_backgroundSaves.empty())
                    finishOldestBackgroundSave(nullptr);
                if (outcome->whenSaved)
                    std::exchange(outcome->whenSaved, nullptr)(outcome->saved, outcome->error);
            });
        };
        if (!store->startWrite(std::move(recording), ended, &background->ticket, error)) {
            store->forgetNewKeys(inserted, memberRows);
            return false;
        }
    }
    for (const QList<ManagedObject*>* objects : { &batch.inserted, &batch.deleted, &background->changed }) {
        for (ManagedObject* object : *objects) {
            m_inBackgroundSave.add(object);
            background->holds.insert(object);
        }
    }
    m_backgroundSaves.push_back(std::move(background));
    m_writtenRows.clear();
    return true;
}

void ManagedObjectContext::setWordIndexesMayFallBehind(bool mayFallBehind)
{
    checkThread();
    if (!m_coordinator)
        return;
    QMutexLocker lock(&m_coordinator->lock());
    for (PersistentStore* store : m_coordinator->persistentStores())
        store->setWordIndexesMayFallBehind(mayFallBehind);
}

void ManagedObjectContext::abandonWordIndexCatchUp()
{
    checkThread();
    if (!m_coordinator)
        return;
    QMutexLocker lock(&m_coordinator->lock());
    for (PersistentStore* store : m_coordinator->persistentStores())
        store->abandonWordIndexCatchUp();
}

bool ManagedObjectContext::finishBackgroundSave(Error* error)
{
    bool saved = true;
    while (!m_backgroundSaves.empty()) {
        Error failure;
        if (!finishOldestBackgroundSave(&failure) && std::exchange(saved, false) && error)
            *error = failure;
    }
    return saved;
}

QList<ManagedObject*> ManagedObjectContext::withoutHeld(const QList<ManagedObject*>& objects) const
{
    if (m_backgroundSaves.empty())
        return objects;
    QList<ManagedObject*> rest;
    rest.reserve(objects.size());
    for (ManagedObject* object : objects) {
        if (!heldByBackgroundSave(object))
            rest.append(object);
    }
    return rest;
}

bool ManagedObjectContext::finishOldestBackgroundSave(Error* error)
{
    if (m_backgroundSaves.empty())
        return true;
    // Taken first, so that what runs below (observers of the save) starts no second wait.
    std::unique_ptr<BackgroundSave> background = std::move(m_backgroundSaves.front());
    m_backgroundSaves.pop_front();
    m_inBackgroundSave.clear();
    for (const std::unique_ptr<BackgroundSave>& later : m_backgroundSaves) {
        for (const ManagedObject* object : later->holds)
            m_inBackgroundSave.add(const_cast<ManagedObject*>(object));
    }
    BackgroundSave::Outcome& outcome = *background->outcome;
    outcome.finished = true;
    PersistentStore* store = background->store;
    SaveBatch& batch = background->batch;
    Error failure;
    if (!store->finishWrite(background->ticket, &failure)) {
        // Nothing reached the file: the changes stay this context's, for the next save.
        store->forgetNewKeys(batch.insertedBy.value(store), batch.memberRowsBy.value(store));
        outcome.error = failure;
        if (error)
            *error = failure;
        return false;
    }
    outcome.saved = true;
    takePermanentIDs(store, batch);
    finishBackgroundBatch(*background);
    postDidSave(batch);
    return true;
}

// As finishSave, for only the objects the write took: changes made since (to other objects, and the
// members that joined or left a to-many it wrote nothing for) stay.
void ManagedObjectContext::finishBackgroundBatch(const BackgroundSave& background)
{
    const SaveBatch& batch = background.batch;
    // Members noted while their owner was a fault are what the next save and reading add on: they
    // stay as they are, with everything noted before the write (which is in the store by now).
    std::vector<std::pair<ManagedObject::RelationSlot*, std::unique_ptr<ManagedObject::Members>>> notes;
    for (auto object = background.changedSince.cbegin(); object != background.changedSince.cend(); ++object) {
        for (auto index = object.value().cbegin(); index != object.value().cend(); ++index) {
            ManagedObject::RelationSlot& slot = object.key()->relationSlot(index.key());
            if (slot.members && slot.members->partial)
                notes.emplace_back(&slot, std::move(slot.members));
        }
    }
    takeAsSaved(batch, background.changed);
    for (ManagedObject* object : batch.inserted)
        m_inserted.remove(object);
    for (ManagedObject* object : batch.deleted)
        m_deleted.remove(object);
    for (ManagedObject* object : background.changed)
        m_changed.remove(object);
    for (auto& [slot, members] : notes)
        slot->members = std::move(members);
    for (auto object = background.changedSince.cbegin(); object != background.changedSince.cend(); ++object)
        keepMembersSince(object.key(), object.value());
    forgetMemberRows(batch.memberRowsBy.value(background.store));
}

// What a to-many started from is what the write wrote: the members now, less those that joined
// since and with those that left.
void ManagedObjectContext::keepMembersSince(ManagedObject* object, const QHash<int, MembersSince>& since)
{
    // A deleted object has left the context.
    if (object->m_context != this)
        return;
    for (auto index = since.cbegin(); index != since.cend(); ++index) {
        const ManagedObject::Members* members = object->relationSlot(index.key()).members.get();
        if (!members || members->partial) {
            object->m_originalToMany.insert(index.key(), {});
            continue;
        }
        if (index->joined.isEmpty() && index->left.isEmpty())
            continue;
        const QSet<ManagedObject*> joined(index->joined.cbegin(), index->joined.cend());
        QList<ManagedObject*> written;
        for (ManagedObject* member : members->list) {
            if (!joined.contains(member))
                written.append(member);
        }
        written += index->left;
        object->m_originalToMany.insert(index.key(), written);
    }
    if (object->isUpdated())
        m_changed.add(object);
}

namespace
{

// Whether the store writes a change to this to-many from the other side: the key of a one-to-many
// lies in the members' rows, and the pairs of a many-to-many are written by their owning side.
bool writtenByOtherSide(const RelationshipDescription* toMany)
{
    const RelationshipDescription* inverse = toMany->inverseRelationship();
    if (!inverse)
        return false;
    if (!inverse->isToMany())
        return true;
    bool ownerSide = true;
    PersistentStore::joinTableName(toMany, &ownerSide);
    return !ownerSide;
}

} // namespace

bool ManagedObjectContext::changesMembersDuringWrite(
    const ManagedObject* object, const RelationshipDescription* toMany)
{
    if (!m_inBackgroundSave.contains(object))
        return false;
    // A change the write holds nothing of need not wait for it.
    if (writtenByOtherSide(toMany))
        return true;
    finishBackgroundSave();
    return false;
}

void ManagedObjectContext::noteMemberSince(
    ManagedObject* object, int index, ManagedObject* member, bool joined)
{
    // Reading the members may have waited for the write: the change is then one like any other.
    for (const std::unique_ptr<BackgroundSave>& background : m_backgroundSaves) {
        if (!background->holds.contains(object))
            continue;
        MembersSince& since = background->changedSince[object][index];
        QList<ManagedObject*>& undone = joined ? since.left : since.joined;
        if (!undone.removeOne(member))
            (joined ? since.joined : since.left).append(member);
    }
}
