// Fetching and counting: SQL does what it can, and this context's unsaved changes are merged
// into what the stores return.

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectContextInternals.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PredicateSqlCompiler.h"
#include "RelationshipDescription.h"

#include <QMutexLocker>
#include <algorithm>
#include <vector>

using namespace ContextInternals;

// The state of one fetch as it goes from store to store.
struct ManagedObjectContext::FetchPass {
    FetchPass(const FetchRequest& request, const EntityDescription* entity)
        : request(request)
        , entity(entity)
    {
    }

    const FetchRequest& request;
    const EntityDescription* entity;
    QList<PersistentStore*> stores;
    const Predicate* predicate = nullptr;
    // Unsaved changes make stored values stale: SQL then only narrows by attributes, and what
    // it leaves is checked again in memory, together with this context's changed objects.
    bool dirty = false;
    QList<const EntityDescription*> candidates; // the entities whose objects qualify
    bool checkAll = false; // every result needs the in-memory predicate
    // With unsaved changes and a predicate through relationships: the objects whose answer may
    // differ from the store's (changed themselves, or reaching a changed object along one of the
    // predicate's key paths). SQL answers the rest; these are judged in memory. Not set when the
    // predicate's key paths can't be followed: SQL then only narrows by attributes.
    std::optional<QSet<ManagedObject*>> affected;
    bool affectedComputed = false;
    bool sortedBySql = false;
    QList<ManagedObject*> results;
};

namespace
{

void keepMatching(QList<ManagedObject*>& objects, const Predicate* predicate)
{
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                      [predicate](ManagedObject* object) {
                          return !predicate->evaluateWithObject(QVariant::fromValue(object));
                      }),
        objects.end());
}

void sortObjects(QList<ManagedObject*>& objects, const QList<SortDescriptor>& descriptors)
{
    std::stable_sort(objects.begin(), objects.end(), [&descriptors](ManagedObject* a, ManagedObject* b) {
        const QVariant va = QVariant::fromValue(a);
        const QVariant vb = QVariant::fromValue(b);
        for (const SortDescriptor& descriptor : descriptors) {
            const int order = descriptor.compareObject(va, vb);
            if (order != 0)
                return order < 0;
        }
        return false;
    });
}

using RelationshipChain = QList<const RelationshipDescription*>;

// The relationships a key path follows from entity, up to its first attribute or operator; false
// when a key is not a modelled property, or a relationship has no inverse to walk back along.
bool addKeyPathChain(
    const QString& keyPath, const EntityDescription* entity, QList<RelationshipChain>& chains)
{
    RelationshipChain chain;
    for (const QString& key : keyPath.split(QLatin1Char('.'))) {
        if (key.startsWith(QLatin1Char('@')))
            break;
        if (const RelationshipDescription* relationship = entity->relationshipNamed(key)) {
            if (!relationship->inverseRelationship())
                return false;
            chain.append(relationship);
            entity = relationship->destinationEntity();
            continue;
        }
        if (!entity->attributeNamed(key))
            return false;
        break;
    }
    if (!chain.isEmpty())
        chains.append(chain);
    return true;
}

bool expressionChains(
    const Expression& expression, const EntityDescription* entity, QList<RelationshipChain>& chains)
{
    switch (expression.expressionType()) {
    case Expression::Type::ConstantValue:
    case Expression::Type::EvaluatedObject:
        return true;
    case Expression::Type::KeyPath:
        return addKeyPathChain(expression.keyPath(), entity, chains);
    case Expression::Type::Function: {
        const Expression operand = expression.operand();
        if (operand.expressionType() != Expression::Type::KeyPath)
            return false;
        const QString tail = expression.keyPath();
        return addKeyPathChain(
            tail.isEmpty() ? operand.keyPath() : operand.keyPath() + QLatin1Char('.') + tail, entity, chains);
    }
    case Expression::Type::Variable:
    case Expression::Type::Aggregate:
        return false;
    }
    return false;
}

bool predicateChains(
    const Predicate& predicate, const EntityDescription* entity, QList<RelationshipChain>& chains)
{
    switch (predicate.predicateType()) {
    case Predicate::Type::True:
    case Predicate::Type::False:
        return true;
    case Predicate::Type::Comparison:
        return expressionChains(predicate.leftExpression(), entity, chains)
            && expressionChains(predicate.rightExpression(), entity, chains);
    case Predicate::Type::Compound:
        for (const Predicate& part : predicate.subpredicates()) {
            if (!predicateChains(part, entity, chains))
                return false;
        }
        return true;
    }
    return false;
}

// The stored objects of entity whose answer to predicate the given unsaved changes may have
// altered; nothing when the predicate's key paths can't be followed.
std::optional<QSet<ManagedObject*>> objectsAffectedByChanges(const Predicate* predicate,
    const EntityDescription* entity, const QList<const QList<ManagedObject*>*>& changes)
{
    QList<RelationshipChain> chains;
    if (!predicate || !predicateChains(*predicate, entity, chains))
        return std::nullopt;
    QSet<ManagedObject*> affected;
    auto visit = [&](ManagedObject* object) {
        if (object->entity()->isKindOfEntity(entity))
            affected.insert(object);
        for (const RelationshipChain& chain : chains) {
            for (qsizetype hop = chain.size(); hop > 0; --hop) {
                if (!object->entity()->isKindOfEntity(chain[hop - 1]->destinationEntity()))
                    continue;
                // The key path goes on from here by the next relationship, or ends in a value of
                // this object: unchanged, the objects reaching it answer as the store says. An
                // ingredient that only gained a line is such: walking back from it would read
                // every line of a common ingredient, and the new line is visited itself.
                if (!object->mayHaveChanged(hop < chain.size() ? chain[hop] : nullptr))
                    continue;
                // Back along the chain to the objects whose key path reaches this one.
                QList<ManagedObject*> frontier { object };
                for (qsizetype back = hop - 1; back >= 0 && !frontier.isEmpty(); --back) {
                    const RelationshipDescription* inverse = chain[back]->inverseRelationship();
                    QList<ManagedObject*> next;
                    for (ManagedObject* member : std::as_const(frontier)) {
                        if (inverse->isToMany())
                            next.append(member->objectsForKey(inverse->name()));
                        else if (ManagedObject* owner = member->objectForKey(inverse->name()))
                            next.append(owner);
                    }
                    frontier = std::move(next);
                }
                for (ManagedObject* reached : std::as_const(frontier))
                    affected.insert(reached);
            }
        }
    };
    for (const QList<ManagedObject*>* list : changes) {
        for (ManagedObject* object : *list)
            visit(object);
    }
    return affected;
}

void applyOffsetAndLimit(QList<ManagedObject*>& objects, const FetchRequest& request)
{
    if (request.fetchOffset() > 0)
        objects = objects.mid(std::min<qsizetype>(request.fetchOffset(), objects.size()));
    if (request.fetchLimit() > 0 && objects.size() > request.fetchLimit())
        objects.resize(request.fetchLimit());
}

} // namespace

std::optional<QList<ManagedObject*>> ManagedObjectContext::executeFetchRequest(
    const FetchRequest& request, Error* error)
{
    checkThread();
    if (!m_coordinator) {
        setError(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The context has no persistent store coordinator."));
        return std::nullopt;
    }
    const EntityDescription* entity = request.entity();
    if (!entity)
        entity = m_coordinator->managedObjectModel()->entityNamed(request.entityName());
    if (!entity) {
        setError(error, CoreDataErrors::PersistentStoreInvalidType,
            QStringLiteral("The fetch request names the unknown entity \"%1\".").arg(request.entityName()));
        return std::nullopt;
    }
    // Deletions take their delete rules with them before anything is looked for.
    if (!m_pendingDeleted.isEmpty())
        processPendingChanges();
    return fetchObjects(request, entity, error);
}

qint64 ManagedObjectContext::countForFetchRequest(const FetchRequest& request, Error* error)
{
    checkThread();
    const EntityDescription* entity = request.entity();
    if (!entity && m_coordinator)
        entity = m_coordinator->managedObjectModel()->entityNamed(request.entityName());
    if (entity && m_coordinator && !hasChanges()) {
        // Without unsaved changes the store can count alone, when SQL answers the whole predicate.
        if (const std::optional<qint64> counted = countInStores(request, entity, error))
            return *counted;
    }
    std::optional<QList<ManagedObject*>> result = executeFetchRequest(request, error);
    return result ? qint64(result->size()) : -1;
}

std::optional<qint64> ManagedObjectContext::countInStores(
    const FetchRequest& request, const EntityDescription* entity, Error* error)
{
    QList<PersistentStore*> stores = request.affectedStores();
    if (stores.isEmpty())
        stores = m_coordinator->persistentStores();
    qint64 total = 0;
    for (PersistentStore* store : stores) {
        PredicateSqlCompiler::Result compiled;
        if (const Predicate* predicate = request.predicate()) {
            compiled = PredicateSqlCompiler(*store, entity).compile(*predicate);
            if (!compiled.exact)
                return std::nullopt;
        }
        QString message;
        bool refused = false;
        QMutexLocker lock(&m_coordinator->lock());
        const qint64 count = store->countRows(
            entity, request.includesSubentities(), compiled.sql, compiled.bindings, &message, &refused);
        if (count < 0 && refused && !compiled.sql.isEmpty())
            return std::nullopt; // the fetch path evaluates what SQLite would not take
        if (count < 0) {
            setError(error, CoreDataErrors::PersistentStoreOpenError,
                QStringLiteral("The count in the store at %1 failed: %2").arg(store->path(), message));
            return -1;
        }
        total += count;
    }
    total = std::max<qint64>(0, total - request.fetchOffset());
    if (request.fetchLimit() > 0)
        total = std::min<qint64>(total, request.fetchLimit());
    return total;
}

std::optional<QList<ManagedObject*>> ManagedObjectContext::fetchObjects(
    const FetchRequest& request, const EntityDescription* entity, Error* error)
{
    FetchPass pass(request, entity);
    pass.stores = request.affectedStores();
    if (pass.stores.isEmpty())
        pass.stores = m_coordinator->persistentStores();
    pass.predicate = request.predicate();
    pass.dirty = hasChanges();
    pass.candidates = request.includesSubentities() ? entity->selfAndDescendants()
                                                    : QList<const EntityDescription*> { entity };
    pass.sortedBySql = !request.sortDescriptors().isEmpty() && pass.stores.size() == 1;
    for (PersistentStore* store : pass.stores) {
        if (!fetchFromStore(store, pass, error, true))
            return std::nullopt;
    }
    QList<ManagedObject*> extra = unsavedCandidates(pass);
    if (pass.predicate) {
        if (pass.checkAll) {
            keepMatching(pass.results, pass.predicate);
        } else if (pass.affected && !pass.affected->isEmpty()) {
            const QSet<ManagedObject*>& affected = *pass.affected;
            const Predicate* predicate = pass.predicate;
            pass.results.erase(std::remove_if(pass.results.begin(), pass.results.end(),
                                   [&affected, predicate](ManagedObject* object) {
                                       return affected.contains(object)
                                           && !predicate->evaluateWithObject(QVariant::fromValue(object));
                                   }),
                pass.results.end());
        }
        keepMatching(extra, pass.predicate);
    }
    if (!extra.isEmpty()) {
        pass.results.append(extra);
        pass.sortedBySql = false;
    }
    if (!request.sortDescriptors().isEmpty() && !pass.sortedBySql)
        sortObjects(pass.results, request.sortDescriptors());
    applyOffsetAndLimit(pass.results, request);
    return pass.results;
}

bool ManagedObjectContext::fetchFromStore(PersistentStore* store, FetchPass& pass, Error* error, bool useSql)
{
    PredicateSqlCompiler::Result compiled;
    if (pass.predicate) {
        if (useSql)
            compiled = PredicateSqlCompiler(*store, pass.entity).compile(*pass.predicate);
        if (pass.dirty && compiled.usesRelationships) {
            if (!pass.affectedComputed) {
                pass.affected = objectsAffectedByChanges(pass.predicate, pass.entity,
                    { &m_changed.list(), &m_inserted.list(), &m_deleted.list() });
                pass.affectedComputed = true;
            }
            if (!pass.affected)
                compiled = PredicateSqlCompiler::Result();
        }
        const bool judgedByAffected = pass.dirty && compiled.usesRelationships && pass.affected;
        if (!compiled.exact || (pass.dirty && !judgedByAffected))
            pass.checkAll = true;
    }
    const QString orderBy
        = pass.sortedBySql ? store->orderByFor(pass.entity, pass.request.sortDescriptors()) : QString();
    if (orderBy.isEmpty())
        pass.sortedBySql = false;
    QList<ManagedObject*> fresh; // made or filled by this fetch: they awake once it is done
    QMutexLocker lock(&m_coordinator->lock());
    const quint32 number = store->storeNumber();
    const qsizetype first = pass.results.size();
    const auto take = [&](const EntityDescription* rowEntity, qint64 key, SqlStatement& row) {
        const ManagedObjectID id = ManagedObjectID::permanentID(rowEntity, number, key);
        ManagedObject* object = m_registered.value(id);
        if (!object) {
            object = makeObject(rowEntity, id);
            store->fillObject(object, row);
            fresh.append(object);
        } else if (object->m_fault) {
            store->fillObject(object, row);
            object->m_fault = false;
            object->m_prefilled = false;
            fresh.append(object);
        }
        if (!object->m_deleted)
            pass.results.append(object);
    };
    // Conditions that are sets of keys (word index matches, members of a relationship) are
    // answered by queries of their own and combined here; SQLite would first sort each large set
    // into a temporary index. The rows are then read through their keys.
    RowsRead read;
    bool answered = false;
    if (compiled.keys.kind != PredicateSqlCompiler::KeySet::Kind::None) {
        QString message;
        bool refused = false;
        const std::optional<std::vector<qint64>> keys
            = store->keysOf(compiled.keys, compiled.bindings, &message, &refused);
        read = keys ? fetchRowsOfKeys(store, pass, *keys, compiled.rest, compiled.bindings, orderBy, take)
                    : RowsRead::failed(message, refused);
        answered = !read.refused;
    }
    if (!answered) {
        pass.results.resize(first);
        read = store->fetchRows({ .entity = pass.entity,
                                    .includeSubentities = pass.request.includesSubentities(),
                                    .where = compiled.sql,
                                    .bindings = compiled.bindings,
                                    .orderBy = orderBy },
            take);
    }
    lock.unlock();
    // Without an order asked for, rows come by key, as they were made.
    const auto byKey = [](const ManagedObject* a, const ManagedObject* b) {
        return a->m_objectID.referenceKey() < b->m_objectID.referenceKey();
    };
    if (read && orderBy.isEmpty() && !std::is_sorted(pass.results.begin() + first, pass.results.end(), byKey))
        std::sort(pass.results.begin() + first, pass.results.end(), byKey);
    // Every predicate the parser accepts gets an answer: what SQLite will not prepare (nesting
    // beyond its parser's depth) is read without the condition and evaluated in memory.
    if (!read && read.refused && !compiled.sql.isEmpty())
        return fetchFromStore(store, pass, error, false);
    if (!read) {
        setError(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The fetch from the store at %1 failed: %2").arg(store->path(), read.message));
        return false;
    }
    formBatch(fresh);
    for (ManagedObject* object : fresh)
        object->awakeFromFetch();
    return true;
}

RowsRead ManagedObjectContext::fetchRowsOfKeys(PersistentStore* store, const FetchPass& pass,
    const std::vector<qint64>& keys, const QString& rest, const QVariantList& bindings,
    const QString& orderBy, const std::function<void(const EntityDescription*, qint64, SqlStatement&)>& take)
{
    // Objects the context holds with their values need no more than their key read (in a second
    // pass, so only when no order is asked of SQL).
    std::vector<qint64> known;
    std::vector<qint64> unknown;
    const EntityDescription* only = orderBy.isEmpty() && store->layout(pass.entity).table->root == pass.entity
            && pass.entity->subentities().isEmpty()
        ? pass.entity
        : nullptr;
    const quint32 number = store->storeNumber();
    for (const qint64 key : keys) {
        const ManagedObject* object
            = only ? m_registered.value(ManagedObjectID::permanentID(only, number, key)) : nullptr;
        (object && !object->m_fault ? known : unknown).push_back(key);
    }
    PersistentStore::RowQuery query { .entity = pass.entity,
        .includeSubentities = pass.request.includesSubentities(),
        .where = rest,
        .bindings = bindings,
        .orderBy = orderBy,
        .keys = &unknown };
    RowsRead read = store->fetchRows(query, take);
    if (!read)
        return read;
    query.keys = &known;
    query.values = false;
    return store->fetchRows(query, take);
}

QList<ManagedObject*> ManagedObjectContext::unsavedCandidates(const FetchPass& pass) const
{
    // Objects that SQL could not judge: new ones, and changed ones whose stored values differ.
    QSet<ManagedObject*> seen;
    if (pass.dirty && pass.predicate)
        seen = QSet<ManagedObject*>(pass.results.begin(), pass.results.end());
    QList<ManagedObject*> extra;
    const QList<PersistentStore*>& affected = pass.request.affectedStores();
    if (affected.isEmpty() || affected.contains(storeForNewObjects()))
        extra = m_inserted.membersOf(pass.candidates);
    if (pass.dirty && pass.predicate) {
        for (ManagedObject* object : m_changed.membersOf(pass.candidates)) {
            if (object->isUpdated() && !seen.contains(object)
                && pass.stores.contains(object->m_objectID.persistentStore())) {
                extra.append(object);
                seen.insert(object);
            }
        }
    }
    if (pass.affected) {
        // Stored objects the store left out that a change may have brought in.
        for (ManagedObject* object : *pass.affected) {
            if (!seen.contains(object) && !object->m_deleted && !object->isInserted()
                && pass.candidates.contains(object->entity())
                && pass.stores.contains(object->m_objectID.persistentStore())) {
                extra.append(object);
                seen.insert(object);
            }
        }
    }
    return extra;
}

std::optional<std::vector<ManagedObjectID>> ManagedObjectContext::objectIDsWithUnsavedChanges(
    const FetchRequest& request, std::vector<ManagedObjectID> stored)
{
    checkThread();
    if (!m_pendingDeleted.isEmpty())
        processPendingChanges();
    if (!hasChanges() || !m_coordinator)
        return stored;
    const EntityDescription* entity = request.entity();
    if (!entity)
        entity = m_coordinator->managedObjectModel()->entityNamed(request.entityName());
    if (!entity)
        return std::nullopt;
    // As fetchObjects judges a dirty fetch: the store answers all but the objects the changes may
    // have touched, which are judged in memory; new and changed ones come after the stored ones.
    FetchPass pass(request, entity);
    pass.stores = request.affectedStores();
    if (pass.stores.isEmpty())
        pass.stores = m_coordinator->persistentStores();
    pass.predicate = request.predicate();
    pass.dirty = true;
    pass.candidates = request.includesSubentities() ? entity->selfAndDescendants()
                                                    : QList<const EntityDescription*> { entity };
    QSet<ManagedObjectID> dropped;
    for (ManagedObject* object : m_deleted.list())
        dropped.insert(object->m_objectID);
    QSet<ManagedObjectID> looked; // the objects unsavedCandidates asks the results about
    if (pass.predicate) {
        for (PersistentStore* store : std::as_const(pass.stores)) {
            if (!PredicateSqlCompiler(*store, entity).compile(*pass.predicate).usesRelationships)
                return std::nullopt;
        }
        pass.affected = objectsAffectedByChanges(
            pass.predicate, entity, { &m_changed.list(), &m_inserted.list(), &m_deleted.list() });
        if (!pass.affected)
            return std::nullopt;
        for (ManagedObject* object : std::as_const(*pass.affected)) {
            looked.insert(object->m_objectID);
            if (!object->m_deleted && !pass.predicate->evaluateWithObject(QVariant::fromValue(object)))
                dropped.insert(object->m_objectID);
        }
        for (ManagedObject* object : m_changed.membersOf(pass.candidates))
            looked.insert(object->m_objectID);
    }
    std::erase_if(stored, [&dropped](const ManagedObjectID& id) { return dropped.contains(id); });
    for (const ManagedObjectID& id : stored) {
        if (looked.contains(id))
            pass.results.append(m_registered.value(id));
    }
    QList<ManagedObject*> extra = unsavedCandidates(pass);
    if (pass.predicate)
        keepMatching(extra, pass.predicate);
    for (ManagedObject* object : std::as_const(extra))
        stored.push_back(object->m_objectID);
    return stored;
}

PersistentStore* ManagedObjectContext::storeForNewObjects() const
{
    if (!m_coordinator)
        return nullptr;
    const QList<PersistentStore*> stores = m_coordinator->persistentStores();
    return stores.isEmpty() ? nullptr : stores.first();
}

ManagedObjectContext::AnsweredOwners ManagedObjectContext::ownersAnsweredByStore(
    const QList<ManagedObject*>& owners, const RelationshipDescription* toMany, PersistentStore** store)
{
    AnsweredOwners answered;
    *store = nullptr;
    if (!toMany || !toMany->isToMany() || toMany->isManyToMany() || !m_coordinator)
        return answered;
    const EntityDescription* memberRoot = toMany->destinationEntity()->rootEntity();
    // A new member changes only the owner it has now; a changed or deleted one may have left an
    // owner the store still gives it, so then the store answers for no owner.
    QSet<const ManagedObject*> changed;
    for (ManagedObject* object : insertedObjects()) {
        changed.insert(object);
        if (object->entity()->rootEntity() == memberRoot)
            changed.insert(object->objectForKey(toMany->inverseRelationship()->name()));
    }
    for (const QList<ManagedObject*>& list : { updatedObjects(), deletedObjects() }) {
        for (const ManagedObject* object : list) {
            if (object->entity()->rootEntity() == memberRoot)
                return answered;
            changed.insert(object);
        }
    }
    answered.reserve(size_t(owners.size()));
    quint32 storeNumber = 0;
    const EntityDescription* having = nullptr; // the last entity found to have the relationship
    for (qsizetype place = 0; place < owners.size(); ++place) {
        ManagedObject* owner = owners.at(place);
        const ManagedObjectID& id = owner->m_objectID;
        if (owner->managedObjectContext() != this || id.isTemporaryID() || changed.contains(owner))
            continue;
        if (owner->entity() != having) {
            if (owner->entity()->relationshipNamed(toMany->name()) != toMany)
                continue;
            having = owner->entity();
        }
        // Owners in another store than the first are not answered for (one library, one store).
        if (!storeNumber) {
            storeNumber = id.storeNumber();
            *store = id.persistentStore();
        }
        if (id.storeNumber() == storeNumber)
            answered.emplace_back(id.referenceKey(), place);
    }
    std::sort(answered.begin(), answered.end());
    return answered;
}

namespace
{

// Owners few enough that reading all their members (about ten each) costs less than reading the
// members of common targets.
constexpr size_t kFewOwners = 1000;

// The answered owners' keys, ascending, each once.
std::vector<qint64> keysOf(const std::vector<std::pair<qint64, qsizetype>>& answered)
{
    std::vector<qint64> keys;
    keys.reserve(answered.size());
    for (const auto& [key, place] : answered) {
        if (keys.empty() || keys.back() != key)
            keys.push_back(key);
    }
    return keys;
}

// Calls `each` with the place of every answered owner whose key is `key`.
template <typename Each>
void forPlacesOf(const std::vector<std::pair<qint64, qsizetype>>& answered, qint64 key, Each each)
{
    auto it = std::lower_bound(answered.begin(), answered.end(), std::pair<qint64, qsizetype>(key, 0));
    for (; it != answered.end() && it->first == key; ++it)
        each(it->second);
}

} // namespace

std::vector<qsizetype> ManagedObjectContext::storedCountsOfMembers(
    const QList<ManagedObject*>& owners, const QString& relationship)
{
    if (owners.isEmpty())
        return {};
    const RelationshipDescription* toMany = owners.first()->entity()->relationshipNamed(relationship);
    PersistentStore* store = nullptr;
    const AnsweredOwners answered = ownersAnsweredByStore(owners, toMany, &store);
    if (!store)
        return {};
    std::vector<qsizetype> found(size_t(owners.size()), -1);
    for (const auto& [key, place] : answered)
        found[size_t(place)] = 0;
    QMutexLocker lock(&m_coordinator->lock());
    if (!store->loadMemberCounts(keysOf(answered), toMany, [&](qint64 owner, qint64 count) {
            forPlacesOf(answered, owner, [&](qsizetype place) { found[size_t(place)] = count; });
        }))
        return {};
    return found;
}

std::optional<std::vector<std::pair<qsizetype, ManagedObject*>>> ManagedObjectContext::storedTargetsOfMembers(
    const QList<ManagedObject*>& owners, const QString& relationship, const QString& memberKey,
    const QList<ManagedObject*>& targets)
{
    std::vector<std::pair<qsizetype, ManagedObject*>> found;
    if (owners.isEmpty() || targets.isEmpty())
        return found;
    const RelationshipDescription* toMany = owners.first()->entity()->relationshipNamed(relationship);
    const RelationshipDescription* toOne
        = toMany ? toMany->destinationEntity()->relationshipNamed(memberKey) : nullptr;
    if (!toOne || toOne->isToMany())
        return found;
    PersistentStore* store = nullptr;
    const AnsweredOwners answered = ownersAnsweredByStore(owners, toMany, &store);
    if (!store)
        return found;
    QHash<qint64, ManagedObject*> targetsByKey;
    for (ManagedObject* target : targets) {
        const ManagedObjectID id = target->m_objectID;
        if (target->managedObjectContext() == this && !id.isTemporaryID() && id.persistentStore() == store)
            targetsByKey.insert(id.referenceKey(), target);
    }
    // A few owners' members are fewer to read than every member reaching a target may be.
    const std::vector<qint64> few = answered.size() <= kFewOwners ? keysOf(answered) : std::vector<qint64>();
    QMutexLocker lock(&m_coordinator->lock());
    if (!store->loadOwnersOfMembersReaching(
            targetsByKey.keys(), toMany, toOne,
            [&](qint64 owner, qint64 target) {
                ManagedObject* reached = targetsByKey.value(target);
                forPlacesOf(answered, owner, [&](qsizetype place) { found.emplace_back(place, reached); });
            },
            answered.size() <= kFewOwners ? &few : nullptr))
        return std::nullopt;
    return found;
}

void ManagedObjectContext::readStoredAttributes(PersistentStore* store, const EntityDescription* entity,
    const QList<const AttributeDescription*>& attributes, std::vector<std::pair<qint64, qsizetype>>& places,
    const std::function<void(qsizetype, const QVariantList*)>& answer)
{
    std::sort(places.begin(), places.end());
    std::vector<bool> answered(places.size(), false);
    {
        QMutexLocker lock(&m_coordinator->lock());
        // Rows come in key order, as the places are sorted.
        auto next = places.begin();
        store->loadAttributes(entity, attributes, keysOf(places), [&](qint64 row, const QVariantList& found) {
            while (next != places.end() && next->first < row)
                ++next;
            for (; next != places.end() && next->first == row; ++next) {
                answer(next->second, &found);
                answered[size_t(next - places.begin())] = true;
            }
        });
    }
    // A row the store no longer has, or a failed read: answered once the store is free again.
    for (size_t i = 0; i < places.size(); ++i) {
        if (!answered[i])
            answer(places[i].second, nullptr);
    }
}

QList<QVariantList> ManagedObjectContext::valuesForKeys(
    const QList<ManagedObject*>& objects, const QStringList& keys)
{
    checkThread();
    // A list of its own for each key: lists made as copies of one would share its buffer, and the
    // first value set in each would copy it whole.
    QList<QVariantList> values(keys.size());
    for (QVariantList& list : values)
        list.resize(objects.size());
    // The keys as stored attributes of each entity met; none when one key is not.
    std::vector<std::pair<const EntityDescription*, QList<const AttributeDescription*>>> attributesOf;
    const auto storedAttributes
        = [&](const EntityDescription* entity) -> const QList<const AttributeDescription*>& {
        for (const auto& [known, attributes] : attributesOf) {
            if (known == entity)
                return attributes;
        }
        QList<const AttributeDescription*> attributes;
        for (const QString& key : keys) {
            const AttributeDescription* attribute = entity->attributeNamed(key);
            if (!attribute || attribute->isTransient())
                return attributesOf.emplace_back(entity, QList<const AttributeDescription*>()).second;
            attributes.append(attribute);
        }
        return attributesOf.emplace_back(entity, attributes).second;
    };
    // Faults to read, by store and entity: row key and place in `objects`.
    struct Group {
        PersistentStore* store;
        const EntityDescription* entity;
        QList<const AttributeDescription*> attributes;
        std::vector<std::pair<qint64, qsizetype>> places;
    };
    std::vector<Group> groups;
    const auto answerItself = [&](qsizetype place) {
        for (qsizetype k = 0; k < keys.size(); ++k)
            values[k][place] = objects.at(place)->valueForKey(keys.at(k));
    };
    for (qsizetype i = 0; i < objects.size(); ++i) {
        ManagedObject* object = objects.at(i);
        if (!object)
            continue;
        const EntityDescription* entity = object->entity();
        const QList<const AttributeDescription*>* attributes
            = entity && object->m_context == this && !object->m_invalid ? &storedAttributes(entity) : nullptr;
        if (!attributes || attributes->isEmpty()) {
            answerItself(i);
            continue;
        }
        if (!object->m_fault || object->m_prefilled) {
            // The values are at hand (a fault read with a peer has its row).
            for (qsizetype k = 0; k < keys.size(); ++k)
                values[k][i] = object->attributeSlot(attributes->at(k)->index());
            continue;
        }
        PersistentStore* store = object->m_objectID.persistentStore();
        if (!store || !m_coordinator) {
            answerItself(i);
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
            [&](const Group& g) { return g.store == store && g.entity == entity; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Group { store, entity, *attributes, {} });
        group->places.emplace_back(object->m_objectID.referenceKey(), i);
    }
    for (Group& group : groups)
        readStoredAttributes(group.store, group.entity, group.attributes, group.places,
            [&](qsizetype place, const QVariantList* found) {
                if (!found) {
                    answerItself(place);
                    return;
                }
                for (qsizetype k = 0; k < keys.size(); ++k)
                    values[k][place] = found->at(k);
            });
    return values;
}

QVariantList ManagedObjectContext::valuesForKey(const QList<ManagedObject*>& objects, const QString& key)
{
    checkThread();
    QVariantList values(objects.size());
    // Faults to read, by store and entity: row key and place in `objects`, sorted by key.
    struct Group {
        PersistentStore* store;
        const EntityDescription* entity;
        const AttributeDescription* attribute;
        const RelationshipDescription* toOne;
        std::vector<std::pair<qint64, qsizetype>> places;
    };
    std::vector<Group> groups;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        ManagedObject* object = objects.at(i);
        if (!object)
            continue;
        const EntityDescription* entity = object->entity();
        const AttributeDescription* attribute = entity ? entity->attributeNamed(key) : nullptr;
        const RelationshipDescription* relationship = entity ? entity->relationshipNamed(key) : nullptr;
        const RelationshipDescription* toOne
            = relationship && !relationship->isToMany() ? relationship : nullptr;
        PersistentStore* store = object->m_objectID.persistentStore();
        const bool stored = ((attribute && !attribute->isTransient()) || toOne) && store && m_coordinator
            && object->m_context == this && object->m_fault && !object->m_invalid;
        if (stored && object->m_prefilled && attribute) {
            // Read with a peer: the row is at hand.
            values[i] = object->attributeSlot(attribute->index());
            continue;
        }
        if (!stored || object->m_prefilled) {
            values[i] = object->valueForKey(key);
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
            [&](const Group& g) { return g.store == store && g.entity == entity; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Group { store, entity, attribute, toOne, {} });
        group->places.emplace_back(object->m_objectID.referenceKey(), i);
    }
    for (Group& group : groups) {
        if (group.attribute) {
            readStoredAttributes(group.store, group.entity, { group.attribute }, group.places,
                [&](qsizetype place, const QVariantList* found) {
                    values[place] = found ? found->first() : objects.at(place)->valueForKey(key);
                });
            continue;
        }
        std::sort(group.places.begin(), group.places.end());
        std::vector<bool> answered(size_t(objects.size()), false);
        const auto answer = [&](qint64 row, const QVariant& value) {
            forPlacesOf(group.places, row, [&](qsizetype place) {
                values[place] = value;
                answered[size_t(place)] = true;
            });
        };
        QList<std::pair<qint64, std::pair<const EntityDescription*, qint64>>> targets;
        {
            QMutexLocker lock(&m_coordinator->lock());
            group.store->loadToOne(group.entity, group.toOne, keysOf(group.places),
                [&](qint64 row, const EntityDescription* target, qint64 targetKey) {
                    targets.append({ row, { target, targetKey } });
                });
        }
        // Targets are made as faults once the store is free again.
        for (const auto& [row, target] : targets) {
            ManagedObject* made = target.first
                ? objectForRow(target.first, group.store->storeNumber(), target.second)
                : nullptr;
            answer(row, made ? QVariant::fromValue(made) : QVariant());
        }
        // A row the store no longer has, or a failed read: the object answers for itself.
        for (const auto& [row, place] : group.places) {
            if (!answered[size_t(place)])
                values[place] = objects.at(place)->valueForKey(key);
        }
    }
    return values;
}
