#pragma once

// Helpers shared by the implementation files of ManagedObjectContext; not for other users.

#include "CoreDataErrors.h"
#include "Error.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectID.h"
#include "StoreWriter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class PersistentStore;

// The changes one save writes, grouped by the store they go to, and the IDs it reports.
struct ManagedObjectContext::SaveBatch {
    QList<ManagedObject*> inserted;
    QList<ManagedObject*> updated;
    QList<ManagedObject*> deleted;
    QHash<PersistentStore*, QList<ManagedObject*>> insertedBy, updatedBy, deletedBy;
    QList<ManagedObjectID> insertedIDs, updatedIDs, deletedIDs;
    // Member rows go to the store of new objects, with their owners.
    QHash<PersistentStore*, std::vector<MemberRows*>> memberRowsBy;
};

// The members that joined and left one to-many while a background save wrote its owner.
struct ManagedObjectContext::MembersSince {
    QList<ManagedObject*> joined;
    QList<ManagedObject*> left;
};

// A save whose SQL a store's worker connection is committing.
struct ManagedObjectContext::BackgroundSave {
    SaveBatch batch;
    PersistentStore* store = nullptr;
    StoreWriter::Ticket ticket = 0;
    // The objects it writes (inserted, deleted, changed): a later save leaves them to it.
    QSet<const ManagedObject*> holds;
    // The stored objects with changes when it was recorded: the batch's updated ones, and those
    // whose noted changes a save clears without writing them.
    QList<ManagedObject*> changed;
    // The members that joined and left its objects' to-manys while it wrote, on a side the store
    // writes nothing for (the other side holds the key or writes the pairs), by object and
    // relationship index: these stay changes after it, on top of what it wrote.
    QHash<ManagedObject*, QHash<int, MembersSince>> changedSince;
    // Told of the outcome on the main thread; shared with the task the write's end posts.
    struct Outcome {
        std::function<void(bool, const Error&)> whenSaved;
        bool finished = false;
        bool saved = false;
        Error error;
    };
    std::shared_ptr<Outcome> outcome;
};

namespace ContextInternals
{

// The payload of the context's notifications: object pointers and object IDs as variants.
inline QVariantList objectList(const QList<ManagedObject*>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (ManagedObject* object : objects)
        list.append(QVariant::fromValue(object));
    return list;
}

inline QVariantList idList(const QList<ManagedObjectID>& ids)
{
    QVariantList list;
    list.reserve(ids.size());
    for (const ManagedObjectID& id : ids)
        list.append(QVariant::fromValue(id));
    return list;
}

// Fills *error, when asked for, with a store error of this code.
inline void setError(Error* error, int code, const QString& message)
{
    if (!error)
        return;
    *error = Error { CoreDataErrors::domain, code, message, {} };
}

} // namespace ContextInternals
