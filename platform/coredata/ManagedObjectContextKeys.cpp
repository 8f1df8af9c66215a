// Reading the stores by key without making objects: for lists of thousands that rank or count
// from a few columns and show a screenful.

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PredicateSqlCompiler.h"
#include "RelationshipDescription.h"

#include <QMutexLocker>
#include <algorithm>

// Returns the permanent IDs of the stored rows that match the request, read without making
// objects. It returns nullopt when there is no coordinator or entity, when a predicate cannot be
// compiled to exact SQL, or when any store's read fails. IDs are grouped by store in the order the
// stores are listed, and sorted by reference key within each store only.
std::optional<std::vector<ManagedObjectID>> ManagedObjectContext::storedObjectIDsForFetchRequest(
    const FetchRequest& request)
{
    checkThread();
    if (!m_coordinator)
        return std::nullopt;
    const EntityDescription* entity = request.entity();
    if (!entity)
        entity = m_coordinator->managedObjectModel()->entityNamed(request.entityName());
    if (!entity)
        return std::nullopt;
    // With no affected stores named, every store of the coordinator is read.
    QList<PersistentStore*> stores = request.affectedStores();
    if (stores.isEmpty())
        stores = m_coordinator->persistentStores();
    std::vector<ManagedObjectID> ids;
    for (PersistentStore* store : stores) {
        // Without a predicate, compiled keeps its default values and both reads below get them.
        PredicateSqlCompiler::Result compiled;
        if (const Predicate* predicate = request.predicate()) {
            compiled = PredicateSqlCompiler(*store, entity).compile(*predicate);
            // A predicate that SQL expresses only in part would select the wrong rows. The whole
            // answer is given up rather than filtered in memory.
            if (!compiled.exact)
                return std::nullopt;
        }
        const quint32 number = store->storeNumber();
        // first marks where this store's IDs begin. The fallback below drops only this store's IDs
        // from there, and the sort covers only them.
        const size_t first = ids.size();
        // Each row's own entity builds its ID, so rows of subentities get their own entity in the
        // ID.
        const auto take = [&](const EntityDescription* rowEntity, qint64 key, SqlStatement&) {
            ids.push_back(ManagedObjectID::permanentID(rowEntity, number, key));
        };
        RowsRead read;
        bool answered = false;
        // The coordinator's lock is held until the end of this store's pass, through both reads.
        QMutexLocker lock(&m_coordinator->lock());
        // When the compiler found a key set, the store resolves those keys first. The remaining
        // condition (rest) is then applied only to rows with those keys.
        if (compiled.keys.kind != PredicateSqlCompiler::KeySet::Kind::None) {
            QString message;
            bool refused = false;
            const std::optional<std::vector<qint64>> keys
                = store->keysOf(compiled.keys, compiled.bindings, &message, &refused);
            // A failed key lookup becomes a failed read that keeps the store's refused flag, which
            // decides whether the full query is tried.
            if (!keys)
                read = RowsRead::failed(message, refused);
            else
                read = store->fetchRows({ .entity = entity,
                                            .includeSubentities = request.includesSubentities(),
                                            .where = compiled.rest,
                                            .bindings = compiled.bindings,
                                            .orderBy = QString(),
                                            .keys = &*keys,
                                            .values = false },
                    take);
            // Only a refusal falls back to the full SQL below. Any other failure stays failed and
            // makes the whole call return nullopt.
            answered = !read.refused;
        }
        if (!answered) {
            // A refused key read may already have appended IDs, and these are dropped before the
            // full read adds its own.
            ids.resize(first);
            read = store->fetchRows({ .entity = entity,
                                        .includeSubentities = request.includesSubentities(),
                                        .where = compiled.sql,
                                        .bindings = compiled.bindings,
                                        .orderBy = QString(),
                                        .keys = nullptr,
                                        .values = false },
                take);
        }
        if (!read)
            return std::nullopt;
        // Within one store, reference keys 7, 3, 5 come out as 3, 5, 7. IDs of earlier stores keep
        // their place.
        std::sort(ids.begin() + std::ptrdiff_t(first), ids.end(),
            [](const ManagedObjectID& a, const ManagedObjectID& b) {
                return a.referenceKey() < b.referenceKey();
            });
    }
    return ids;
}

// Reads the named attributes of the given row keys from one store and hands each row's key and
// values to answer, with values in the order of attributes. It returns false, reading nothing, for
// an unknown store number, no coordinator, a null entity, or any name that is not a stored
// attribute.
bool ManagedObjectContext::readAttributesOfRows(const EntityDescription* entity, quint32 storeNumber,
    const std::vector<qint64>& keys, const QStringList& attributes,
    const std::function<void(qint64, const QVariantList&)>& answer)
{
    checkThread();
    PersistentStore* store = PersistentStore::storeForNumber(storeNumber);
    if (!store || !m_coordinator || !entity)
        return false;
    QList<const AttributeDescription*> described;
    for (const QString& name : attributes) {
        const AttributeDescription* attribute = entity->attributeNamed(name);
        // A transient attribute is not stored, so one such name refuses the whole read.
        if (!attribute || attribute->isTransient())
            return false;
        described.append(attribute);
    }
    QMutexLocker lock(&m_coordinator->lock());
    // The store's result is returned as it is.
    return store->loadAttributes(entity, described, keys, answer);
}

// Counts each owner's members in a one-to-many of one store and passes owner key and count to
// answer. Many-to-many and to-one relationships are refused with false.
bool ManagedObjectContext::readMemberCountsOfOwners(const EntityDescription* owner,
    const QString& relationship, quint32 storeNumber, const std::vector<qint64>& ownerKeys,
    const std::function<void(qint64, qint64)>& answer)
{
    checkThread();
    PersistentStore* store = PersistentStore::storeForNumber(storeNumber);
    const RelationshipDescription* toMany = owner ? owner->relationshipNamed(relationship) : nullptr;
    if (!store || !m_coordinator || !toMany || !toMany->isToMany() || toMany->isManyToMany())
        return false;
    QMutexLocker lock(&m_coordinator->lock());
    return store->loadMemberCounts(ownerKeys, toMany, answer);
}

// Answers from the store which members of the owners' one-to-many have a to-one, named by
// memberKey, that reaches one of targetKeys. It works on keys only and passes pairs of keys to
// answer. ownerKeys is handed to the store as given.
bool ManagedObjectContext::readOwnersOfMembersReaching(const EntityDescription* owner,
    const QString& relationship, const QString& memberKey, quint32 storeNumber,
    const QList<qint64>& targetKeys, const std::function<void(qint64, qint64)>& answer,
    const std::vector<qint64>* ownerKeys)
{
    checkThread();
    PersistentStore* store = PersistentStore::storeForNumber(storeNumber);
    const RelationshipDescription* toMany = owner ? owner->relationshipNamed(relationship) : nullptr;
    // memberKey is looked up on the destination entity of the to-many, where it must name a
    // to-one.
    const RelationshipDescription* toOne
        = toMany ? toMany->destinationEntity()->relationshipNamed(memberKey) : nullptr;
    if (!store || !m_coordinator || !toMany || !toMany->isToMany() || toMany->isManyToMany() || !toOne
        || toOne->isToMany())
        return false;
    // With no targets there is nothing to find: the call succeeds without calling answer or taking
    // the lock.
    if (targetKeys.isEmpty())
        return true;
    QMutexLocker lock(&m_coordinator->lock());
    return store->loadOwnersOfMembersReaching(targetKeys, toMany, toOne, answer, ownerKeys);
}
