/*
 * Writes a save's inserted, updated and deleted objects into the SQLite store. saveChanges does
 * this inside its own transaction. recordChanges runs the same steps with the connection
 * recording, and startWrite and finishWrite hand such a recording to a lazily made StoreWriter and
 * wait for it. writeChanges chains every step with &&, so the first step that calls save.fail ends
 * the save, and that failure reason becomes the reported error. Keys for new rows are taken from
 * the highest key in meta, in the table, or already handed out in m_keysGiven. They are stored on
 * the objects before any row is written and reset to zero if the save fails.
 */
#include "AttributeDescription.h"
#include "CoreDataErrors.h"
#include "ManagedObject.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"
#include "SqlRecording.h"
#include "StoreWriter.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

// Wraps a reason in a PersistentStoreSaveError for this store, naming only the file's name (not
// its whole path) in the message.
Error PersistentStore::saveError(const QString& why) const
{
    return storeError(CoreDataErrors::PersistentStoreSaveError, m_path,
        QStringLiteral("The store “%1” could not be saved: %2").arg(QFileInfo(m_path).fileName(), why));
}

// Checked before any SQL runs; for a read-only store it reports m_readOnlyReason through error and
// returns true, so the caller returns false with the file untouched.
bool PersistentStore::refusesWrites(Error* error) const
{
    if (!m_readOnly)
        return false;
    setError(error,
        saveError(
            QStringLiteral("the library is read-only and was left unchanged. %1").arg(m_readOnlyReason)));
    return true;
}

bool PersistentStore::saveChanges(const QList<ManagedObject*>& inserted, const QList<ManagedObject*>& updated,
    const QList<ManagedObject*>& deleted, const std::vector<MemberRows*>& memberRows, Error* error)
{
    // Nothing is written before the file is known whole.
    awaitIntegrityCheck();
    if (refusesWrites(error))
        return false;
    // Save carries the last SQL message, the failure reason set by fail(), and per-table key
    // counters for this one save.
    Save save;
    ++m_savesWaiting;
    // The guard lowers m_savesWaiting on every return, including the early one when BEGIN fails.
    const auto saved = qScopeGuard([this] { --m_savesWaiting; });
    // IMMEDIATE takes SQLite's write lock at once, so the max(pk) and meta reads in highestKey and
    // the inserts that use those keys happen under the same lock.
    if (!m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), &save.message)) {
        setError(error, saveError(save.message));
        return false;
    }
    // A failing COMMIT goes through save.fail so its message lands in save.failure like any
    // step's, and the rollback below runs.
    const bool written = writeChanges(inserted, updated, deleted, memberRows, save)
        && (m_db.exec(QStringLiteral("COMMIT"), &save.message) || save.fail(save.message));
    if (!written) {
        // ROLLBACK undoes whatever steps ran before the failure; its own result is not checked.
        m_db.exec(QStringLiteral("ROLLBACK"));
        // assignKeys has already given the objects keys of rows that now do not exist; zeroing
        // them makes keyOf fall back to the object ID again.
        forgetNewKeys(inserted, memberRows);
        setError(error, saveError(save.failure));
    }
    return written;
}

// Same steps as saveChanges, but no BEGIN or COMMIT is issued here; the statements go to recording
// between startRecording and stopRecording.
bool PersistentStore::recordChanges(const QList<ManagedObject*>& inserted,
    const QList<ManagedObject*>& updated, const QList<ManagedObject*>& deleted,
    const std::vector<MemberRows*>& memberRows, SqlRecording* recording, Error* error)
{
    awaitIntegrityCheck();
    if (refusesWrites(error))
        return false;
    Save save;
    m_db.startRecording(recording);
    const bool recorded = writeChanges(inserted, updated, deleted, memberRows, save);
    // Recording is stopped whether or not the steps succeeded.
    m_db.stopRecording();
    if (!recorded) {
        forgetNewKeys(inserted, memberRows);
        setError(error, saveError(save.failure));
    }
    return recorded;
}

bool PersistentStore::writeChanges(const QList<ManagedObject*>& inserted,
    const QList<ManagedObject*>& updated, const QList<ManagedObject*>& deleted,
    const std::vector<MemberRows*>& memberRows, Save& save)
{
    // The order matters: keys are assigned first so that insertRows, bindTarget and writeJoinPairs
    // can name new objects by key, and storeHighestKeys runs last to record every key this save
    // handed out. && stops at the first step returning false.
    const bool written = assignKeys(inserted, save) && assignMemberKeys(memberRows, save)
        && leaveWordIndexesBehind(save) && leaveMemberCountsBehind(save) && setInsertTriggersAside(save)
        && insertRows(inserted, save) && insertMemberRows(memberRows, save) && fillKeptTablesOfNewRows(save)
        && updateRows(updated, save) && writeJoinPairs(inserted, updated, save) && deleteRows(deleted, save)
        && storeHighestKeys(save);
    if (written) {
        // Only a save whose steps all succeeded raises m_keysGiven, and only upward: with 50 given
        // before and 42 in this save the table stays at 50.
        for (auto it = save.maxKeys.cbegin(); it != save.maxKeys.cend(); ++it)
            m_keysGiven.insert(it.key(), std::max(m_keysGiven.value(it.key()), it.value()));
    }
    return written;
}

void PersistentStore::forgetNewKeys(
    const QList<ManagedObject*>& inserted, const std::vector<MemberRows*>& memberRows)
{
    // Zero is the value keyOf reads as "no new key".
    for (ManagedObject* object : inserted)
        object->m_newKey = 0;
    for (MemberRows* rows : memberRows)
        rows->firstKey = 0;
}

bool PersistentStore::startWrite(std::unique_ptr<SqlRecording> recording, std::function<void()> done,
    StoreWriter::Ticket* ticket, Error* error)
{
    QString message;
    // The count stays raised until the writer calls ended, which lowers it and then runs done.
    ++m_savesWaiting;
    const auto ended = [this, done = std::move(done)] {
        --m_savesWaiting;
        if (done)
            done();
    };
    if (!writer().start(std::move(recording), ended, ticket, &message)) {
        // When start fails, the count is lowered here and the error carries the writer's message.
        --m_savesWaiting;
        setError(error, saveError(message));
        return false;
    }
    return true;
}

StoreWriter& PersistentStore::writer()
{
    // Made on first use; the setup lambda registers the store's SQL functions on the writer's
    // connection before configureWriter, and its result is the setup's result.
    if (!m_writer) {
        m_writer = std::make_unique<StoreWriter>(m_path, [](SqlConnection& db, QString* message) {
            registerStoreFunctions(db.handle());
            return configureWriter(db, message);
        });
    }
    return *m_writer;
}

std::unique_ptr<SqlRecording> PersistentStore::spareRecording()
{
    // Without a writer yet, a fresh recording is returned instead of one from the writer.
    return m_writer ? m_writer->spareRecording() : std::make_unique<SqlRecording>();
}

bool PersistentStore::finishWrite(StoreWriter::Ticket ticket, Error* error)
{
    QString message;
    // With no writer there is nothing to wait for, so this succeeds; otherwise it waits for the
    // ticket and turns a failure message into a save error.
    if (!m_writer || m_writer->wait(ticket, &message))
        return true;
    setError(error, saveError(message));
    return false;
}

void PersistentStore::awaitWrites()
{
    // Waits only if a writer was ever made.
    if (m_writer)
        m_writer->waitForAll();
}

// Keys are never reused, so a URI of a deleted object never names a newer one.
bool PersistentStore::assignKeys(const QList<ManagedObject*>& inserted, Save& save)
{
    // Keys come from the table of each object's entity; on the first failure it returns false and
    // objects already handled keep their keys until forgetNewKeys.
    for (ManagedObject* object : inserted) {
        if (!nextKey(layout(object->entity()).table, save, &object->m_newKey))
            return false;
    }
    return true;
}

// The first call for a table in a save reads its highest key; later calls just count on. If
// highestKey gives 41, the keys are 42, 43, …, and newRows[table] becomes (42, 1), then (42, 2):
// first new key and how many.
bool PersistentStore::nextKey(const TableLayout* table, Save& save, qint64* key)
{
    auto known = save.maxKeys.find(table);
    if (known == save.maxKeys.end()) {
        qint64 maxKey = 0;
        if (!highestKey(table, &maxKey, &save.message))
            return save.fail(save.message);
        known = save.maxKeys.insert(table, maxKey);
    }
    *key = ++*known;
    auto& rows = save.newRows[table];
    // Only the first key of this save sets rows.first, so a table's new keys form one run from
    // first to first + count − 1.
    if (rows.second++ == 0)
        rows.first = *key;
    return true;
}

// The highest key the table ever had: the one recorded in meta, or a higher one in the table.
bool PersistentStore::highestKey(const TableLayout* table, qint64* key, QString* message)
{
    // Stays 0 when meta has no entry for the table.
    qint64 maxKey = 0;
    {
        SqlStatement select = m_db.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"), message);
        // The block ends the meta statement before the max(pk) query is prepared.
        if (!select)
            return false;
        select.bindText(1, QStringLiteral("maxpk.") + table->name);
        if (select.step() == SQLITE_ROW)
            maxKey = select.int64(0);
    }
    SqlStatement max
        = m_db.prepare(QStringLiteral("SELECT max(pk) FROM %1").arg(quoted(table->name)), message);
    if (!max)
        return false;
    if (max.step() == SQLITE_ROW)
        maxKey = std::max(maxKey, max.int64(0));
    *key = std::max(maxKey, m_keysGiven.value(table));
    return true;
}

qint64 PersistentStore::keyOf(const Save& save, ManagedObject* object) const
{
    // No object means no key, written as NULL by callers.
    if (!object)
        return 0;
    Q_UNUSED(save);
    // A key assigned in this save wins over the object ID; a temporary ID without one gives 0,
    // meaning the object has no row.
    if (object->m_newKey != 0)
        return object->m_newKey;
    return object->m_objectID.isTemporaryID() ? 0 : object->m_objectID.referenceKey();
}

// A to-one's key and entity columns; NULL for none, or for a target that is not (or no longer)
// in the store.
void PersistentStore::bindTarget(
    SqlStatement& statement, int index, ManagedObject* target, const Save& save) const
{
    const qint64 key = keyOf(save, target);
    // Both columns go NULL together; a deleted target is treated like a missing one even when it
    // still has a key.
    if (key == 0 || target->isDeleted()) {
        statement.bindNull(index);
        statement.bindNull(index + 1);
    } else {
        statement.bindInt64(index, key);
        statement.bindInt64(index + 1, layout(target->entity()).storeEntityID);
    }
}

namespace
{

// New rows go to SQLite this many to a statement: a statement a row costs it more than the rows.
constexpr qsizetype kRowsPerInsert = 32;

} // namespace

bool PersistentStore::insertRows(const QList<ManagedObject*>& inserted, Save& save)
{
    // Each entity's new rows in their order, through statements prepared once for the save.
    QHash<const EntityDescription*, QList<ManagedObject*>> byEntity;
    QList<const EntityDescription*> entities;
    for (ManagedObject* object : inserted) {
        QList<ManagedObject*>& rows = byEntity[object->entity()];
        if (rows.isEmpty())
            entities.append(object->entity());
        rows.append(object);
    }
    for (const EntityDescription* entity : std::as_const(entities)) {
        const QList<ManagedObject*>& rows = byEntity[entity];
        const bool written = insertInStatements(
            entity, rows.size(), save, [&](SqlStatement& insert, qsizetype row, int first) {
                bindInsert(insert, rows.at(row), save, first);
            });
        if (!written)
            return false;
    }
    return true;
}

bool PersistentStore::insertInStatements(
    const EntityDescription* entity, qsizetype count, Save& save, const RowBinder& bindRow)
{
    // Full groups of kRowsPerInsert go through one multi-row statement, the rest one row per run.
    // For 70 rows: two runs of 32 (done = 64), then six single-row runs; for 64 the single-row
    // statement is never prepared.
    qsizetype done = 0;
    if (count >= kRowsPerInsert) {
        int columns = 0;
        SqlStatement insert = prepareInsert(entity, kRowsPerInsert, &columns, &save.message);
        if (!insert)
            return save.fail(save.message);
        for (; count - done >= kRowsPerInsert; done += kRowsPerInsert) {
            // Reset before rebinding so the same prepared statement can run again.
            insert.reset();
            for (qsizetype i = 0; i < kRowsPerInsert; ++i)
                bindRow(insert, done + i, int(i) * columns + 1);
            if (!insert.run())
                return save.fail(m_db.lastError());
        }
    }
    if (done == count)
        return true;
    int columns = 0;
    SqlStatement insert = prepareInsert(entity, 1, &columns, &save.message);
    if (!insert)
        return save.fail(save.message);
    for (; done < count; ++done) {
        insert.reset();
        bindRow(insert, done, 1);
        if (!insert.run())
            return save.fail(m_db.lastError());
    }
    return true;
}

SqlStatement PersistentStore::prepareInsert(
    const EntityDescription* entity, qsizetype rows, int* columnCount, QString* message)
{
    // Columns are pk, ent, each attribute that has a column (index ≥ 0), then two per to-one: key
    // and _ent. bindInsert must follow this exact order.
    const EntityLayout& entityLayout = layout(entity);
    QStringList columns { QStringLiteral("pk"), QStringLiteral("ent") };
    for (const AttributeDescription* attribute : entity->attributes()) {
        if (entityLayout.attributeColumns[size_t(attribute->index())] >= 0)
            columns.append(quoted(attributeColumn(attribute->name())));
    }
    for (const RelationshipDescription* relationship : entity->relationships()) {
        if (!relationship->isToMany()) {
            columns.append(quoted(relationshipColumn(relationship->name())));
            columns.append(quoted(relationshipColumn(relationship->name()) + QStringLiteral("_ent")));
        }
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList values;
    // One "(?,…)" group per row; rows × columns parameters must stay within SQLite's limit on
    // bound parameters.
    for (qsizetype i = 0; i < rows; ++i)
        values.append(row);
    *columnCount = int(columns.size());
    return m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(quoted(entityLayout.table->name), columns.join(QLatin1Char(',')),
                                values.join(QLatin1Char(','))),
        message);
}

// Binds in the column order of prepareInsert().
void PersistentStore::bindInsert(
    SqlStatement& insert, ManagedObject* object, const Save& save, int first) const
{
    const EntityDescription* entity = object->entity();
    const EntityLayout& entityLayout = layout(entity);
    int index = first;
    // Uses the key from assignKeys, never the object ID.
    insert.bindInt64(index++, object->m_newKey);
    insert.bindInt64(index++, entityLayout.storeEntityID);
    for (const AttributeDescription* attribute : entity->attributes()) {
        if (entityLayout.attributeColumns[size_t(attribute->index())] >= 0)
            bindValue(insert, index++, attribute, object->attributeSlot(attribute->index()));
    }
    for (const RelationshipDescription* relationship : entity->relationships()) {
        if (!relationship->isToMany()) {
            bindTarget(insert, index, object->toOneValue(relationship), save);
            // bindTarget fills two parameters, the target's key and its entity ID.
            index += 2;
        }
    }
}

bool PersistentStore::updateRows(const QList<ManagedObject*>& updated, Save& save)
{
    for (ManagedObject* object : updated) {
        // Stops at the first row that fails; save already holds the reason.
        if (!updateRow(object, save))
            return false;
    }
    return true;
}

// Writes only the properties the object changed, so that others' changes to the rest survive.
bool PersistentStore::updateRow(ManagedObject* object, Save& save)
{
    const EntityDescription* entity = object->entity();
    const EntityLayout& entityLayout = layout(entity);
    QStringList assignments;
    QList<const AttributeDescription*> attributes;
    QList<const RelationshipDescription*> toOnes;
    // m_originalAttributes holds only attributes changed since fetch, keyed by attribute index;
    // those with no column are skipped.
    for (auto it = object->m_originalAttributes.begin(); it != object->m_originalAttributes.end(); ++it) {
        const AttributeDescription* attribute = entity->attributes()[size_t(it.key())];
        if (entityLayout.attributeColumns[size_t(it.key())] < 0)
            continue;
        assignments.append(quoted(attributeColumn(attribute->name())) + QStringLiteral(" = ?"));
        attributes.append(attribute);
    }
    // Each changed to-one rewrites both its key and _ent columns.
    for (auto it = object->m_originalToOne.begin(); it != object->m_originalToOne.end(); ++it) {
        const RelationshipDescription* relationship = entity->relationships()[size_t(it.key())];
        const QString column = relationshipColumn(relationship->name());
        assignments.append(quoted(column) + QStringLiteral(" = ?"));
        assignments.append(quoted(column + QStringLiteral("_ent")) + QStringLiteral(" = ?"));
        toOnes.append(relationship);
    }
    // An object with only to-many changes needs no UPDATE; its pairs are written in
    // writeJoinPairs.
    if (assignments.isEmpty())
        return true;
    SqlStatement update
        = m_db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?")
                           .arg(quoted(entityLayout.table->name), assignments.join(QStringLiteral(", "))),
            &save.message);
    if (!update)
        return save.fail(save.message);
    int index = 1;
    for (const AttributeDescription* attribute : attributes)
        bindValue(update, index++, attribute, object->attributeSlot(attribute->index()));
    for (const RelationshipDescription* relationship : toOnes) {
        bindTarget(update, index, object->toOneValue(relationship), save);
        index += 2;
    }
    // Updated objects are already stored, so the row is found by the object ID's key rather than
    // m_newKey.
    update.bindInt64(index, object->m_objectID.referenceKey());
    // The reason text is built only when run asks for it; it names the object by its URI as
    // deleted by another context.
    const auto gone = [object] {
        return QStringLiteral("%1 was deleted by another context")
            .arg(object->m_objectID.URIRepresentation().toString());
    };
    QString why;
    return update.run(1, gone, &why) || save.fail(why);
}

// Pairs of many-to-many relationships, written from their owning side.
bool PersistentStore::writeJoinPairs(
    const QList<ManagedObject*>& inserted, const QList<ManagedObject*>& updated, Save& save)
{
    // Inserted objects write all their pairs and updated ones only their changes; a failure is
    // reported with the connection's last error.
    for (ManagedObject* object : inserted) {
        if (!writeObjectPairs(object, true, save))
            return save.fail(m_db.lastError());
    }
    for (ManagedObject* object : updated) {
        if (!writeObjectPairs(object, false, save))
            return save.fail(m_db.lastError());
    }
    return true;
}

// The pairs an object gained and lost since it was fetched (all of them for a new object).
bool PersistentStore::writeObjectPairs(ManagedObject* object, bool isNew, Save& save)
{
    for (const RelationshipDescription* relationship : object->entity()->relationships()) {
        if (!relationship->isManyToMany())
            continue;
        bool ownerSide = false;
        const QString table = joinTableName(relationship, &ownerSide);
        // Only the owning side writes, so a pair whose two objects are both in the save is written
        // once.
        if (!ownerSide)
            continue;
        const int index = relationship->index();
        // An updated object with no saved original for this relationship is taken as unchanged and
        // skipped.
        if (!isNew && !object->m_originalToMany.contains(index))
            continue;
        const ManagedObject::Members& members = object->toManyMembers(relationship);
        const QList<ManagedObject*> current = members.list;
        const QList<ManagedObject*> before
            = isNew ? QList<ManagedObject*>() : object->m_originalToMany.value(index);
        // A collection of thousands gaining a few: each side is looked up, not searched.
        const QSet<ManagedObject*> beforeSet(before.cbegin(), before.cend());
        // Removals: members present before and gone now. A member with key 0 never had a row, so
        // it can have no stored pair.
        for (ManagedObject* member : before) {
            if (!members.contains(member) && keyOf(save, member) != 0
                && !writePair(table, object, member, false, save))
                return false;
        }
        // Additions: current members not there before, having a key and not deleted. Before {x,
        // y}, now {y, z} removes the pair with x and adds the one with z.
        for (ManagedObject* member : current) {
            if (!beforeSet.contains(member) && keyOf(save, member) != 0 && !member->isDeleted()
                && !writePair(table, object, member, true, save))
                return false;
        }
    }
    return true;
}

bool PersistentStore::writePair(
    const QString& table, ManagedObject* a, ManagedObject* b, bool add, Save& save)
{
    // OR IGNORE turns a conflicting insert into a no-op instead of a failure; the object is always
    // column a, the member always b.
    const QString sql = add
        ? QStringLiteral("INSERT OR IGNORE INTO %1 (a, a_ent, b, b_ent) VALUES (?, ?, ?, ?)")
        : QStringLiteral("DELETE FROM %1 WHERE a = ? AND b = ?");
    // Prepared anew for each pair; a preparing failure leaves its message in save.message and
    // returns false.
    SqlStatement statement = m_db.prepare(sql.arg(quoted(table)), &save.message);
    if (!statement)
        return false;
    if (add) {
        statement.bindInt64(1, keyOf(save, a));
        statement.bindInt64(2, layout(a->entity()).storeEntityID);
        statement.bindInt64(3, keyOf(save, b));
        statement.bindInt64(4, layout(b->entity()).storeEntityID);
    } else {
        statement.bindInt64(1, keyOf(save, a));
        statement.bindInt64(2, keyOf(save, b));
    }
    return statement.run();
}

bool PersistentStore::deleteRows(const QList<ManagedObject*>& deleted, Save& save)
{
    for (ManagedObject* object : deleted) {
        if (!deleteRow(object, save))
            return false;
    }
    return true;
}

// The object's row and every pair it is in.
bool PersistentStore::deleteRow(ManagedObject* object, Save& save)
{
    const EntityLayout& entityLayout = layout(object->entity());
    // Deleted objects are stored ones, so the object ID's key names the row.
    const qint64 key = object->m_objectID.referenceKey();
    SqlStatement remove = m_db.prepare(
        QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(quoted(entityLayout.table->name)), &save.message);
    if (!remove)
        return save.fail(save.message);
    remove.bindInt64(1, key);
    if (!remove.run())
        return save.fail(m_db.lastError());
    for (const RelationshipDescription* relationship : object->entity()->relationships()) {
        if (!relationship->isManyToMany())
            continue;
        bool ownerSide = false;
        // The deleted object sits in column a of the join tables it owns and in column b of the
        // others, so only its own side is matched.
        const QString table = joinTableName(relationship, &ownerSide);
        SqlStatement pairs
            = m_db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(quoted(table), ownerSide ? QStringLiteral("a") : QStringLiteral("b")),
                &save.message);
        if (!pairs)
            return save.fail(save.message);
        pairs.bindInt64(1, key);
        if (!pairs.run())
            return save.fail(m_db.lastError());
    }
    return true;
}

bool PersistentStore::storeHighestKeys(Save& save)
{
    // One meta row per table that gave out keys in this save; INSERT OR REPLACE overwrites the
    // earlier maximum, so later saves never hand out these keys again even after the rows are
    // deleted.
    for (auto it = save.maxKeys.begin(); it != save.maxKeys.end(); ++it) {
        SqlStatement store = m_db.prepare(
            QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), &save.message);
        if (!store)
            return save.fail(save.message);
        store.bindText(1, QStringLiteral("maxpk.") + it.key()->name);
        store.bindInt64(2, it.value());
        if (!store.run())
            return save.fail(m_db.lastError());
    }
    return true;
}
