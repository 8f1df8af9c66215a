/*
 * Reads, through a read-only connection of its own, the keys of a saved owner's to-many members in
 * sort order from the store's SQLite file, along with their entities. membersOf checks the owner,
 * store and relationship and asks the store for an ORDER BY clause. It then calls connect, which
 * opens or keeps the connection and maps the store's entity numbers to model entities.
 * readsAlongTable picks one of two query shapes for many-to-many relationships, and membersSql
 * builds the statement. Rows are gathered into Members with one shared entity, switching to one
 * entity per member at the first row whose entity differs.
 */
#include "StoredMemberOrder.h"

#include "EntityDescription.h"
#include "ManagedObject.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"
#include "SqlStatement.h"

#include <sqlite3.h>

using namespace PersistentStorePrivate;

namespace
{

// The keys of the members of one owner in order, and their entities where the destination has
// sub-entities. Many members (a library's recipes) are read along the table, by an index in the
// order asked for where there is one, so nothing is sorted; a few are read through the owner's
// pairs and sorted.
QString membersSql(const RelationshipDescription* relationship, const QString& orderBy, bool alongTable)
{
    const EntityDescription* destination = relationship->destinationEntity();
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    // Without an inverse there is no owner column or pair table to name. An empty string is what
    // membersOf takes as "cannot answer".
    if (!inverse || !relationship->isToMany())
        return {};
    const QString table = quoted(QStringLiteral("t_") + destination->rootEntity()->name());
    // The ent column is selected only when the destination has sub-entities; membersOf reads
    // column 1 only in that case.
    const QString columns
        = destination->subentities().isEmpty() ? QStringLiteral("t0.pk") : QStringLiteral("t0.pk, t0.ent");
    // A one-to-many relationship keeps the owner's key in the inverse's column of the destination
    // table, so no pair table is involved.
    if (!relationship->isManyToMany())
        return QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.%3 = ? ORDER BY %4")
            .arg(columns, table, quoted(relationshipColumn(inverse->name())), orderBy);
    bool ownerSide = false;
    // ownerSide tells which column of the pair table holds this side: when true, the owner is in a
    // and the member in b.
    const QString pairs = quoted(PersistentStore::joinTableName(relationship, &ownerSide));
    const QString member = ownerSide ? QStringLiteral("b") : QStringLiteral("a");
    const QString owner = ownerSide ? QStringLiteral("a") : QStringLiteral("b");
    if (alongTable)
        return QStringLiteral("SELECT %1 FROM %2 t0 WHERE EXISTS (SELECT 1 FROM %3 j WHERE j.%4 = t0.pk AND "
                              "j.%5 = ?) ORDER BY %6")
            .arg(columns, table, pairs, member, owner, orderBy);
    return QStringLiteral("SELECT %1 FROM %2 t0 JOIN %3 j ON j.%4 = t0.pk WHERE j.%5 = ? ORDER BY %6")
        .arg(columns, table, pairs, member, owner, orderBy);
}

} // namespace

bool StoredMemberOrder::connect(const PersistentStore* store)
{
    // Both the store number and the path must match, so a store under another number or file gets
    // its own entity numbers read afresh.
    if (m_db.isOpen() && m_storeNumber == store->storeNumber() && m_path == store->path())
        return true;
    // State is cleared before opening, so a failed open leaves no stale entities and a closed
    // connection that the next call retries.
    m_db.close();
    m_entities.clear();
    m_storeNumber = 0;
    QString message;
    if (store->path().isEmpty()
        || !m_db.open(store->path(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &message))
        return false;
    // This lets statements here call the same functions the store's own connection has.
    registerStoreFunctions(m_db.handle());
    SqlStatement select = m_db.prepare(QStringLiteral("SELECT id, name FROM entities"), &message);
    const ManagedObjectModel* model = store->persistentStoreCoordinator()
        ? store->persistentStoreCoordinator()->managedObjectModel()
        : nullptr;
    if (!select || !model) {
        m_db.close();
        return false;
    }
    // Entity names the model does not know are left out; a member row of such an entity later
    // makes membersOf give nothing.
    while (select.step() == SQLITE_ROW) {
        if (const EntityDescription* entity = model->entityNamed(select.text(1)))
            m_entities.insert(select.int64(0), entity);
    }
    // Path and number are recorded only once everything has succeeded.
    m_path = store->path();
    m_storeNumber = store->storeNumber();
    return true;
}

bool StoredMemberOrder::readsAlongTable(const RelationshipDescription* relationship, qint64 ownerKey)
{
    // One-to-many members are always read through the inverse column, so there is nothing to
    // choose.
    if (!relationship->isManyToMany())
        return false;
    bool ownerSide = false;
    const QString pairs = quoted(PersistentStore::joinTableName(relationship, &ownerSide));
    QString message;
    SqlStatement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                                          .arg(pairs, ownerSide ? QStringLiteral("a") : QStringLiteral("b")),
        &message);
    // The highest key stands in for the row count, without counting the whole table.
    SqlStatement highest = m_db.prepare(
        QStringLiteral("SELECT max(pk) FROM %1")
            .arg(quoted(QStringLiteral("t_") + relationship->destinationEntity()->rootEntity()->name())),
        &message);
    // If either statement fails, the join form is used.
    if (!count || !highest)
        return false;
    count.bindInt64(1, ownerKey);
    if (count.step() != SQLITE_ROW || highest.step() != SQLITE_ROW)
        return false;
    // The highest key stands for the table's rows; a quarter of them or more are many.
    return count.int64(0) * 4 >= highest.int64(0);
}

std::optional<StoredMemberOrder::Members> StoredMemberOrder::membersOf(
    const ManagedObject* owner, const QString& relationshipName, const QList<SortDescriptor>& descriptors)
{
    if (!owner || !owner->entity())
        return std::nullopt;
    const ManagedObjectID id = owner->objectID();
    // A temporary ID has no row in any store.
    const PersistentStore* store = id.isTemporaryID() ? nullptr : id.persistentStore();
    const RelationshipDescription* relationship = owner->entity()->relationshipNamed(relationshipName);
    if (!store || !relationship || !relationship->isToMany())
        return std::nullopt;
    const QString orderBy = store->orderByFor(relationship->destinationEntity(), descriptors);
    // membersSql is built here only to learn whether SQL can be made at all, before any connection
    // is opened.
    if (orderBy.isEmpty() || membersSql(relationship, orderBy, false).isEmpty() || !connect(store))
        return std::nullopt;
    QString message;
    SqlStatement select = m_db.prepare(
        membersSql(relationship, orderBy, readsAlongTable(relationship, id.referenceKey())), &message);
    if (!select)
        return std::nullopt;
    select.bindInt64(1, id.referenceKey());
    // only is set when every member must be of the destination entity itself; the query then has
    // no ent column.
    const EntityDescription* only = relationship->destinationEntity()->subentities().isEmpty()
        ? relationship->destinationEntity()
        : nullptr;
    Members members;
    members.storeNumber = m_storeNumber;
    qint64 lastEntity = -1;
    const EntityDescription* entity = nullptr;
    int step = SQLITE_ROW;
    // step is tested before only. When only is null, the first row's result is therefore kept and
    // handed to the second loop. When only is set, this loop ends with SQLITE_DONE or an error,
    // and the second loop is skipped.
    while ((step = select.step()) == SQLITE_ROW && only) {
        if (members.keys.empty())
            members.entity = only;
        members.keys.push_back(select.int64(0));
    }
    while (step == SQLITE_ROW) {
        const qint64 number = select.int64(1);
        // Consecutive rows of the same entity reuse the lookup.
        if (number != lastEntity) {
            entity = m_entities.value(number);
            lastEntity = number;
            if (!entity)
                return std::nullopt;
            if (members.keys.empty())
                members.entity = entity;
        }
        // For example, rows of entities A, A, B: two keys share A, then at B entities becomes [A,
        // A], entity is cleared and B is appended, giving [A, A, B].
        if (entity != members.entity && members.entity) {
            // Mixed entities: each member keeps its own from here on.
            members.entities.assign(members.keys.size(), members.entity);
            members.entity = nullptr;
        }
        if (!members.entity)
            members.entities.push_back(entity);
        members.keys.push_back(select.int64(0));
        step = select.step();
    }
    // A read that stops on an error gives nothing rather than a partial list.
    if (step != SQLITE_DONE)
        return std::nullopt;
    return members;
}
