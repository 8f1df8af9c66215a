// Saves whose SQL runs on the store's worker connection.

#include "ManagedObjectContext.h"
#include "ManagedObjectContextInternals.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "RunLoop.h"
#include "SqlRecording.h"

#include <QMutexLocker>
#include <utility>

bool ManagedObjectContext::saveInBackground(
    std::function<void(bool saved, const Error& error)> whenSaved, Error* error)
{
    checkThread();
    finishBackgroundSave();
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
    background->changed = m_changed.list();
    background->outcome = std::make_shared<BackgroundSave::Outcome>();
    background->outcome->whenSaved = std::move(whenSaved);
    SaveBatch& batch = background->batch;
    {
        QMutexLocker lock(&m_coordinator->lock());
        auto recording = std::make_unique<SqlRecording>();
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
                if (!outcome->finished)
                    finishBackgroundSave();
                if (outcome->whenSaved)
                    std::exchange(outcome->whenSaved, nullptr)(outcome->saved, outcome->error);
            });
        };
        if (!store->startWrite(std::move(recording), ended, error)) {
            store->forgetNewKeys(inserted, memberRows);
            return false;
        }
    }
    for (const QList<ManagedObject*>* objects : { &batch.inserted, &batch.deleted, &background->changed }) {
        for (ManagedObject* object : *objects)
            m_inBackgroundSave.add(object);
    }
    m_backgroundSave = std::move(background);
    return true;
}

bool ManagedObjectContext::finishBackgroundSave(Error* error)
{
    if (!m_backgroundSave)
        return true;
    // Taken first, so that what runs below (observers of the save) starts no second wait.
    std::unique_ptr<BackgroundSave> background = std::move(m_backgroundSave);
    m_inBackgroundSave.clear();
    BackgroundSave::Outcome& outcome = *background->outcome;
    outcome.finished = true;
    PersistentStore* store = background->store;
    SaveBatch& batch = background->batch;
    Error failure;
    if (!store->finishWrite(&failure)) {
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

// As finishSave, for only the objects the write took: changes made since (to other objects, and to
// the to-manys it wrote nothing for) stay.
void ManagedObjectContext::finishBackgroundBatch(const BackgroundSave& background)
{
    const SaveBatch& batch = background.batch;
    // What their to-manys started from stays, and with it the members noted so far.
    const QList<ManagedObject*> changedSince(
        background.changedSince.cbegin(), background.changedSince.cend());
    QList<QHash<int, QList<ManagedObject*>>> toManys;
    for (ManagedObject* object : changedSince)
        toManys.append(std::exchange(object->m_originalToMany, {}));
    takeAsSaved(batch, background.changed);
    for (ManagedObject* object : batch.inserted)
        m_inserted.remove(object);
    for (ManagedObject* object : batch.deleted)
        m_deleted.remove(object);
    for (ManagedObject* object : background.changed)
        m_changed.remove(object);
    for (qsizetype i = 0; i < changedSince.size(); ++i) {
        changedSince[i]->m_originalToMany = std::move(toManys[i]);
        m_changed.add(changedSince[i]);
    }
    forgetMemberRows(batch.memberRowsBy.value(background.store));
}
