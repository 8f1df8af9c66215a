#pragma once

#include "ManagedObjectID.h"
#include "SortDescriptor.h"
#include "SqlConnection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class EntityDescription;
class ManagedObject;
class PersistentStore;
class RelationshipDescription;

// The members of a saved object's to-many relationship in the order of sort descriptors, as its
// store holds them: their IDs only, read through a read-only connection of its own, so a list of a
// hundred thousand recipes makes no object until one of its rows is used. The rows are the store's
// last committed ones: the caller judges whether its context's unsaved changes could add, drop or
// move a member. One connection, opened again when the owner's store is another. Used from one
// thread at a time.
class StoredMemberOrder
{
public:
    // Members in order: one entity for all of them where they share it, else one each.
    struct Members {
        quint32 storeNumber = 0;
        const EntityDescription* entity = nullptr; // all members', or nullptr when they differ
        std::vector<const EntityDescription*> entities; // each member's, only when they differ
        std::vector<qint64> keys;

        qsizetype size() const { return qsizetype(keys.size()); }
        const EntityDescription* entityAt(qsizetype index) const
        {
            return entity ? entity : entities[size_t(index)];
        }
        ManagedObjectID idAt(qsizetype index) const
        {
            return ManagedObjectID::permanentID(entityAt(index), storeNumber, keys[size_t(index)]);
        }
    };

    StoredMemberOrder() = default;
    StoredMemberOrder(const StoredMemberOrder&) = delete;
    StoredMemberOrder& operator=(const StoredMemberOrder&) = delete;

    // Nothing when the store cannot answer: an owner not saved, or in a store without a file; a
    // relationship that is not a stored to-many; descriptors SQL cannot order as they compare
    // (PersistentStore::orderByFor); a read that fails.
    std::optional<Members> membersOf(
        const ManagedObject* owner, const QString& relationship, const QList<SortDescriptor>& descriptors);

private:
    bool connect(const PersistentStore* store);
    // Whether the owner has so many members that reading them along the table is cheaper.
    bool readsAlongTable(const RelationshipDescription* relationship, qint64 ownerKey);

    SqlConnection m_db;
    QString m_path;
    quint32 m_storeNumber = 0;
    QHash<qint64, const EntityDescription*> m_entities; // by the store's number for each
};
