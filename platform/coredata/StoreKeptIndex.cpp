// A table of one row telling what was made, a table of each kind of piece, and a log of the keys changed
// since it was made, which triggers on the entity's and the members' tables fill. The triggers log only keys
// up to `watched`: rows made after the index are not in it anyway, so imports of new rows log nothing; while
// an index is being made, every key is.

#include "StoreKeptIndex.h"

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"
#include "SqlConnection.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

struct StoreKeptIndex::Plan {
    QString path;
    QString name; // of the row's table
    QString table; // the row telling what was made
    QString rowPieces;
    QString targetPieces;
    QString log;
    int format = 0;
    QStringList make; // the tables and triggers, when missing
    QString rows; // key and attributes of every row, by key
    QList<AttributeDescription::AttributeType> types;
    QString members; // owner, target and key of every member with an owner
    QString added; // the keys of the rows past a key, ascending
    QString highest; // the highest key of the entity's table
    QString targets; // every target's key, ascending
    QString unpaired; // the keys of the rows without a pair, ascending; empty without pairs
    qsizetype triggers = 0; // how many the file holds when whole
};

namespace
{

// Stored as `watched` while an index is being made: every key is at most this, so each trigger's
// `<= watched` test passes and every changed key is logged, new rows included.
constexpr qint64 kEveryKey = std::numeric_limits<qint64>::max();

// The order matters: plan() uses 0 to 5 for the entity's and members' triggers and watchPairs()
// uses 6 and 7, while logOfNewRows() takes 0 and 3 as the two insert triggers.
const QStringList& triggerSuffixes()
{
    static const QStringList suffixes { QStringLiteral("_rows_insert"), QStringLiteral("_rows_update"),
        QStringLiteral("_rows_delete"), QStringLiteral("_members_insert"), QStringLiteral("_members_update"),
        QStringLiteral("_members_delete"), QStringLiteral("_pairs_insert"), QStringLiteral("_pairs_delete") };
    return suffixes;
}

// ASCII letters and digits only, so a non-ASCII letter such as "é" fails; the names built from it
// then match the [A-Za-z0-9]+ patterns logOfNewRows() looks for, and hold no underscore.
bool validName(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() && c.unicode() < 0x80;
    });
}

// Keeps the first error: a message already set by the failing call is not replaced by the
// connection's last error. Always returns false, so callers can end with `return fail(...)`; pass
// rollBack only when a transaction is open.
bool fail(SqlConnection& db, QString* message, bool rollBack)
{
    if (message && message->isEmpty())
        *message = db.lastError();
    if (rollBack)
        db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// Runs inside the read transaction make() opened, so its first SELECT fixes the snapshot that the
// log's last seq, the highest key and every row below all come from.
bool readRows(SqlConnection& db, const StoreKeptIndex::Plan& plan, StoreKeptIndex::Rows& rows,
    qint64* highest, qint64* logged, const std::atomic<bool>* stop, QString* message)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    {
        // make() later deletes log entries up to this seq; anything logged after this snapshot
        // keeps a higher seq and survives as a change.
        SqlStatement last
            = db.prepare(QStringLiteral("SELECT coalesce(max(seq), 0) FROM %1").arg(plan.log), message);
        if (!last || last.step() != SQLITE_ROW)
            return false;
        *logged = last.int64(0);
    }
    {
        // The highest key of the whole root table, not just this entity's rows, and 0 for an empty
        // table; it becomes both `covered` and `watched`.
        SqlStatement top = db.prepare(plan.highest, message);
        if (!top || top.step() != SQLITE_ROW)
            return false;
        *highest = top.isNull(0) ? 0 : top.int64(0);
    }
    SqlStatement each = db.prepare(plan.rows, message);
    if (!each)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = each.step()) == SQLITE_ROW) {
        // Polls the stop flag when the count is 0, 4096, 8192 and so on: before the first row,
        // then once per 4096 rows.
        if (rows.keys.size() % 4096 == 0 && stopped())
            return false;
        // `values` is flat: with two attributes, row i's attributes sit at values[2i] and
        // values[2i+1], decoded from columns 1 and 2.
        rows.keys.push_back(each.int64(0));
        for (int i = 0; i < plan.types.size(); ++i)
            rows.values.append(PersistentStorePrivate::decodedColumn(plan.types.at(i), each, i + 1));
    }
    if (rc != SQLITE_DONE)
        return false;
    SqlStatement members = db.prepare(plan.members, message);
    if (!members)
        return false;
    while ((rc = members.step()) == SQLITE_ROW) {
        if (rows.members.size() % 4096 == 0 && stopped())
            return false;
        // Each member becomes (owner, target, member key), with -1 when it has no target.
        rows.members.push_back(
            { members.int64(0), members.isNull(1) ? -1 : members.int64(1), members.int64(2) });
    }
    if (rc != SQLITE_DONE)
        return false;
    SqlStatement targets = db.prepare(plan.targets, message);
    if (!targets)
        return false;
    while ((rc = targets.step()) == SQLITE_ROW)
        rows.targets.push_back(targets.int64(0));
    if (rc != SQLITE_DONE)
        return false;
    // Without a many-to-many pair, plan() leaves this query empty and `unpaired` stays empty.
    if (plan.unpaired.isEmpty())
        return true;
    SqlStatement unpaired = db.prepare(plan.unpaired, message);
    if (!unpaired)
        return false;
    while ((rc = unpaired.step()) == SQLITE_ROW)
        rows.unpaired.push_back(unpaired.int64(0));
    return rc == SQLITE_DONE;
}

// Replaces every piece of the table inside the caller's transaction, so a failure rolls back to
// the old pieces.
bool writePieces(SqlConnection& db, const QString& table, const std::vector<StoreKeptIndex::Piece>& pieces,
    QString* message)
{
    if (!db.exec(QStringLiteral("DELETE FROM %1").arg(table), message))
        return false;
    SqlStatement insert
        = db.prepare(QStringLiteral("INSERT INTO %1 (piece, bytes) VALUES (?, ?)").arg(table), message);
    if (!insert)
        return false;
    for (const auto& [number, bytes] : pieces) {
        insert.bindInt64(1, number);
        insert.bindBlob(2, bytes);
        if (!insert.run())
            return false;
    }
    return true;
}

// The pieces of the numbers (ascending) that there are, handed on as they lie in the file: a
// piece small enough to lie in one page is not copied. Many in a range are read in one pass.
bool readPieces(SqlConnection& db, const QString& table, const std::vector<qint64>& numbers, bool target,
    const StoreKeptIndex::PieceReader& reader)
{
    if (numbers.empty())
        return true;
    // Dense when the wanted numbers fill at least a quarter of their span. For {10, 11, 13, 20}, 4
    // × 4 = 16 ≥ 11, so one range scan is used; for {1, 100}, 8 < 100, so there are two lookups.
    const bool dense = qint64(numbers.size()) * 4 >= numbers.back() - numbers.front() + 1;
    SqlStatement each = db.prepare(dense
            ? QStringLiteral("SELECT piece, bytes FROM %1 WHERE piece BETWEEN ? AND ?").arg(table)
            : QStringLiteral("SELECT piece, bytes FROM %1 WHERE piece = ?").arg(table));
    if (!each)
        return false;
    // The pointer is SQLite's own column buffer, good only until the next step or reset. An empty
    // blob can come back null, so "" is handed on with size 0.
    const auto hand = [&] {
        const qsizetype size = sqlite3_column_bytes(each.handle(), 1);
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(each.handle(), 1));
        return reader(target, each.int64(0), bytes ? bytes : "", size);
    };
    if (dense) {
        each.bindInt64(1, numbers.front());
        each.bindInt64(2, numbers.back());
        auto wanted = numbers.begin();
        int rc = SQLITE_ROW;
        while ((rc = each.step()) == SQLITE_ROW) {
            const qint64 number = each.int64(0);
            // Both sides ascend, so the search resumes where it stopped. Rows in the range that
            // were not asked for are skipped; numbers with no row are never handed on.
            wanted = std::lower_bound(wanted, numbers.end(), number);
            if (wanted != numbers.end() && *wanted == number && !hand())
                return false;
        }
        return rc == SQLITE_DONE;
    }
    // Sparse: one lookup per number; SQLITE_DONE means that piece is absent and is skipped.
    for (const qint64 number : numbers) {
        each.reset();
        each.bindInt64(1, number);
        const int rc = each.step();
        if ((rc == SQLITE_ROW && !hand()) || (rc != SQLITE_ROW && rc != SQLITE_DONE))
            return false;
    }
    return true;
}

// The tables, made when missing.
QStringList tableStatements(const StoreKeptIndex::Plan& plan, int format)
{
    // The CHECK keeps the row table to its single id = 1 row, and INSERT OR IGNORE leaves an
    // existing row alone. A new row starts with covered -1, watched at every key and made 0, so
    // read() rejects it until make() completes.
    return { QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY CHECK (id = 1), format INTEGER "
                 "NOT NULL, generation INTEGER NOT NULL, covered INTEGER NOT NULL, watched INTEGER NOT "
                 "NULL, made INTEGER NOT NULL DEFAULT 0, targets INTEGER NOT NULL DEFAULT -1)")
                 .arg(plan.table),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (piece INTEGER PRIMARY KEY, bytes BLOB NOT NULL)")
            .arg(plan.rowPieces),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (piece INTEGER PRIMARY KEY, bytes BLOB NOT NULL)")
            .arg(plan.targetPieces),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT "
            "NULL)")
            .arg(plan.log),
        QStringLiteral(
            "INSERT OR IGNORE INTO %1 (id, format, generation, covered, watched) VALUES (1, %2, 0, "
            "-1, %3)")
            .arg(plan.table)
            .arg(format)
            .arg(kEveryKey) };
}

// Which rows have no pair of the many-to-many is read with the rows; a pair made or removed logs
// its row.
void watchPairs(StoreKeptIndex::Plan& plan, const RelationshipDescription* pairs, const QString& rowTable,
    const QString& ofEntity)
{
    // joinTableName() reports through ownerSide whether this entity is the owner side, which
    // decides whether column a or b holds its key.
    bool ownerSide = false;
    const QString pairTable = quoted(PersistentStore::joinTableName(pairs, &ownerSide));
    const QString mine = ownerSide ? QStringLiteral("a") : QStringLiteral("b");
    const QString watched = QStringLiteral("(SELECT watched FROM %1)").arg(plan.table);
    const auto logged = [&](const QString& key) {
        return QStringLiteral("INSERT INTO %1 (key) SELECT %2 WHERE %2 <= %3;").arg(plan.log, key, watched);
    };
    // Rows of the entity or its descendants that appear in no pair row.
    plan.unpaired = QStringLiteral(
        "SELECT pk FROM %1 t WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 j WHERE j.%4 = t.pk) ORDER BY pk")
                        .arg(rowTable, ofEntity, pairTable, mine);
    // Both pair triggers log only keys up to `watched`; the insert one also stops at its WHEN.
    plan.make.append(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN new.%3 <= %4 "
                                    "BEGIN %5 END")
                         .arg(quoted(plan.name + triggerSuffixes().at(6)), pairTable, mine, watched,
                             logged(QStringLiteral("new.") + mine)));
    plan.make.append(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END")
                         .arg(quoted(plan.name + triggerSuffixes().at(7)), pairTable,
                             logged(QStringLiteral("old.") + mine)));
    // With pairs, read() expects eight triggers instead of six.
    plan.triggers += 2;
}

} // namespace

// The store's layout (PersistentStoreSchema.cpp): a table per entity family named after its root,
// attributes and to-one keys in columns named after them, the entity's number in "ent".
std::shared_ptr<const StoreKeptIndex::Plan> StoreKeptIndex::plan(
    const PersistentStore& store, const Shape& shape)
{
    const EntityDescription* entity = shape.entity;
    const PersistentStoreCoordinator* coordinator = store.persistentStoreCoordinator();
    // Gives no plan for a read-only store, a name with other characters, or an entity that is not
    // the coordinator's model's own.
    if (store.isReadOnly() || !validName(shape.name) || !entity || !coordinator
        || coordinator->managedObjectModel()->entityNamed(entity->name()) != entity)
        return nullptr;
    const RelationshipDescription* members = entity->relationshipNamed(shape.members);
    // Members must be a to-many, not many-to-many, relationship with an inverse, whose column is
    // the owner key read from the member table.
    if (!members || !members->isToMany() || members->isManyToMany() || !members->inverseRelationship())
        return nullptr;
    const EntityDescription* memberEntity = members->destinationEntity();
    const RelationshipDescription* target = memberEntity->relationshipNamed(shape.memberKey);
    if (!target || target->isToMany())
        return nullptr;
    const RelationshipDescription* pairs
        = shape.pairs.isEmpty() ? nullptr : entity->relationshipNamed(shape.pairs);
    if (!shape.pairs.isEmpty() && (!pairs || !pairs->isManyToMany()))
        return nullptr;
    auto plan = std::make_shared<Plan>();
    plan->path = store.path();
    plan->name = QStringLiteral("kept_") + shape.name;
    plan->table = quoted(plan->name);
    plan->log = quoted(plan->name + QStringLiteral("_log"));
    plan->rowPieces = quoted(plan->name + QStringLiteral("_rows"));
    plan->targetPieces = quoted(plan->name + QStringLiteral("_targets"));
    plan->format = shape.format;
    QStringList columns;
    QStringList changedColumns;
    // Every attribute must exist and be stored (not transient), and each one adds a column to
    // `rows` and a change test for the update trigger.
    for (const QString& name : shape.attributes) {
        const AttributeDescription* attribute = entity->attributeNamed(name);
        if (!attribute || attribute->isTransient())
            return nullptr;
        const QString column = quoted(attributeColumn(attribute->name()));
        columns.append(column);
        // IS NOT treats NULL as a value, so a change from NULL to 5 counts, and NULL to NULL does
        // not.
        changedColumns.append(QStringLiteral("old.%1 IS NOT new.%1").arg(column));
        plan->types.append(attribute->attributeType());
    }
    QStringList entities;
    // The entity and its descendants share the root's table, and `ofEntity` keeps only their rows
    // through `ent`.
    for (const EntityDescription* e : entity->selfAndDescendants())
        entities.append(QLatin1Char('\'') + e->name() + QLatin1Char('\''));
    const QString rowTable = quoted(QStringLiteral("t_") + entity->rootEntity()->name());
    const QString memberTable = quoted(QStringLiteral("t_") + memberEntity->rootEntity()->name());
    const QString owner = quoted(relationshipColumn(members->inverseRelationship()->name()));
    const QString targetKey = quoted(relationshipColumn(target->name()));
    const QString ofEntity = QStringLiteral("ent IN (SELECT id FROM entities WHERE name IN (%1))")
                                 .arg(entities.join(QLatin1Char(',')));
    // "SELECT pk" followed by one column per attribute in shape order, which matches `types`.
    plan->rows
        = QStringLiteral("SELECT pk%1 FROM %2 WHERE %3 ORDER BY pk")
              .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", ")),
                  rowTable, ofEntity);
    plan->added = QStringLiteral("SELECT pk FROM %1 WHERE pk > ? AND %2 ORDER BY pk").arg(rowTable, ofEntity);
    // Members without an owner are left out; no entity filter is applied to the member table.
    plan->members
        = QStringLiteral("SELECT %1, %2, pk FROM %3 WHERE %1 IS NOT NULL").arg(owner, targetKey, memberTable);
    plan->highest = QStringLiteral("SELECT max(pk) FROM %1").arg(rowTable);
    // Every key of the target's root table, which make() turns into `targetsCovered`.
    plan->targets
        = QStringLiteral("SELECT pk FROM %1 ORDER BY pk")
              .arg(quoted(QStringLiteral("t_") + target->destinationEntity()->rootEntity()->name()));
    const QString watched = QStringLiteral("(SELECT watched FROM %1)").arg(plan->table);
    const auto logged = [&](const QString& key) {
        return QStringLiteral("INSERT INTO %1 (key) SELECT %2 WHERE %2 <= %3;").arg(plan->log, key, watched);
    };
    const auto trigger = [&](int which, const QString& when, const QString& table, const QString& body) {
        return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 ON %3 BEGIN %4 END")
            .arg(quoted(plan->name + triggerSuffixes().at(which)), when, table, body);
    };
    // With no attributes this is "0", so the update trigger never fires and an update to the
    // entity's rows is never logged.
    const QString rowChanged
        = changedColumns.isEmpty() ? QStringLiteral("0") : changedColumns.join(QStringLiteral(" OR "));
    plan->make = tableStatements(*plan, shape.format);
    // A member whose owner or target changes logs both its old and its new owner, since both
    // owners' member lists change.
    plan->make << QStringList {
        // New rows (an import's) are past `watched`: their triggers stop at the WHEN.
        trigger(0, QStringLiteral("AFTER INSERT"), rowTable + QStringLiteral(" WHEN new.pk <= ") + watched,
            logged(QStringLiteral("new.pk"))),
        trigger(1, QStringLiteral("AFTER UPDATE"), rowTable + QStringLiteral(" WHEN ") + rowChanged,
            logged(QStringLiteral("old.pk"))),
        trigger(2, QStringLiteral("AFTER DELETE"), rowTable, logged(QStringLiteral("old.pk"))),
        trigger(3, QStringLiteral("AFTER INSERT"),
            memberTable + QStringLiteral(" WHEN new.%1 <= ").arg(owner) + watched,
            logged(QStringLiteral("new.") + owner)),
        trigger(4, QStringLiteral("AFTER UPDATE OF %1, %2").arg(owner, targetKey),
            memberTable
                + QStringLiteral(" WHEN old.%1 IS NOT new.%1 OR old.%2 IS NOT new.%2").arg(owner, targetKey),
            logged(QStringLiteral("old.") + owner) + QLatin1Char(' ')
                + logged(QStringLiteral("new.") + owner)),
        trigger(5, QStringLiteral("AFTER DELETE"), memberTable, logged(QStringLiteral("old.") + owner)),
    };
    plan->triggers = 6;
    if (pairs)
        watchPairs(*plan, pairs, rowTable, ofEntity);
    return plan;
}

// Three transactions: the triggers made and every key watched; the rows read, noting how far the
// log went; the pieces written in place of the old and the log cut to what came after the rows were
// read. A change between the reading and the writing stays logged.
bool StoreKeptIndex::make(const Plan& plan, const std::function<Pieces(const Rows&)>& make, QString* message,
    const std::atomic<bool>* stop)
{
    // Runs on a read-write connection of its own, separate from the connection read() keeps.
    SqlConnection db;
    QString why;
    QString* error = message ? message : &why;
    if (!db.open(plan.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, error))
        return false;
    PersistentStorePrivate::registerStoreFunctions(db.handle());
    // BEGIN IMMEDIATE takes the write lock before the tables and triggers are created.
    if (!db.exec(QStringLiteral("PRAGMA temp_store = MEMORY; PRAGMA cache_size = -8192"), error)
        || !db.exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return fail(db, error, false);
    for (const QString& statement : plan.make) {
        if (!db.exec(statement, error))
            return fail(db, error, true);
    }
    // From this commit on, every change to any key is logged, so nothing written while the rows
    // are read or the pieces are built is missed.
    if (!db.exec(QStringLiteral("UPDATE %1 SET watched = %2").arg(plan.table).arg(kEveryKey), error)
        || !db.exec(QStringLiteral("COMMIT"), error) || !db.exec(QStringLiteral("BEGIN"), error))
        return fail(db, error, true);
    Rows rows;
    qint64 highest = 0;
    qint64 logged = 0;
    if (!readRows(db, plan, rows, &highest, &logged, stop, error))
        return fail(db, error, true);
    // make() runs outside any transaction, so other writers can go on; their changes log with a
    // seq past `logged`.
    db.exec(QStringLiteral("COMMIT"));
    const Pieces pieces = make(rows);
    // The targets ascend, so this is their highest key, or -1 when there are none.
    const qint64 targetsCovered = rows.targets.empty() ? -1 : rows.targets.back();
    // Frees the rows before writing.
    rows = {};
    // A stop here leaves the tables, triggers and watched bound committed, but the old pieces and
    // row untouched.
    if ((stop && stop->load()) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return fail(db, error, false);
    if (!writePieces(db, plan.rowPieces, pieces.rows, error)
        || !writePieces(db, plan.targetPieces, pieces.targets, error))
        return fail(db, error, true);
    SqlStatement write = db.prepare(
        QStringLiteral(
            "UPDATE %1 SET format = ?, generation = generation + 1, covered = ?, watched = ?, made = 1, "
            "targets = ?")
            .arg(plan.table),
        error);
    if (!write)
        return fail(db, error, true);
    write.bindInt64(1, plan.format);
    // covered and watched both become the highest key. Later inserts past it are not logged, and
    // read() finds them through `added` instead.
    write.bindInt64(2, highest);
    write.bindInt64(3, highest);
    write.bindInt64(4, targetsCovered);
    if (!write.run())
        return fail(db, error, true);
    // Finalizes the statement before COMMIT.
    write = SqlStatement();
    // Only entries logged after the rows were read remain, so read() reports them as changed.
    if (!db.exec(QStringLiteral("DELETE FROM %1 WHERE seq <= %2").arg(plan.log).arg(logged), error)
        || !db.exec(QStringLiteral("COMMIT"), error))
        return fail(db, error, true);
    return true;
}

// The insert triggers' bodies, as plan() writes them: the log, the key logged, the watched bound.
std::optional<QString> StoreKeptIndex::logOfNewRows(
    const QString& triggerName, const QString& triggerSql, const QString& table)
{
    // Only the entity's and the members' insert triggers qualify; the pair insert trigger is not
    // matched.
    if (!triggerName.startsWith(QLatin1String("kept_"))
        || !(triggerName.endsWith(triggerSuffixes().at(0)) || triggerName.endsWith(triggerSuffixes().at(3))))
        return std::nullopt;
    // The captures are the log table, the key expression (held by \2 so the WHERE tests the same
    // key) and the watched subquery.
    static const QRegularExpression body(QStringLiteral(
        R"(\bBEGIN INSERT INTO ("kept_[A-Za-z0-9]+_log") \(key\) SELECT (new\.(?:pk|"[A-Za-z0-9_]+")) WHERE \2 <= )"
        R"((\(SELECT watched FROM "kept_[A-Za-z0-9]+"\));\s*END\s*$)"));
    const QRegularExpressionMatch found = body.match(triggerSql);
    if (!found.hasMatch())
        return std::nullopt;
    // The trigger body turned into one statement over rows with pk at or past ?1, for rows added
    // in bulk. For the members trigger, the owner column is logged wherever it is at most watched.
    return QStringLiteral("INSERT INTO %1 (key) SELECT %2 FROM %3 AS new WHERE new.pk >= ?1 AND %2 <= %4")
        .arg(found.captured(1), found.captured(2), table, found.captured(3));
}

std::optional<StoreKeptIndex::Index> StoreKeptIndex::read(const Plan& plan,
    std::shared_ptr<SqlConnection>* connection, qint64 expected, const std::vector<qint64>& rowPieces,
    const std::vector<qint64>& targetPieces, const PieceReader& reader)
{
    // A caller's connection is kept across calls; without one, a connection lives only for this
    // call.
    std::shared_ptr<SqlConnection> own;
    std::shared_ptr<SqlConnection>& kept = connection ? *connection : own;
    if (!kept || !kept->isOpen()) {
        kept = std::make_shared<SqlConnection>();
        // Pieces are read once each, in key order: a small page cache, its few buffers used again
        // page after page, touches far less new memory than mapping the file or caching every page
        // read (each new page of memory costs more than copying a page from the system's cache).
        if (!kept->open(plan.path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr)
            || !kept->exec(QStringLiteral("PRAGMA cache_size = -64"))) {
            // Cleared on failure, so the next call opens the connection afresh.
            kept.reset();
            return std::nullopt;
        }
    }
    SqlConnection& db = *kept;
    {
        // '`' follows '_' in ASCII, so the range holds every name starting "<name>_". Shape names
        // hold no underscore, so no other shape's triggers fall inside it.
        SqlStatement triggers = db.prepare(QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name >= ?1 AND name < ?2"));
        if (!triggers)
            return std::nullopt;
        triggers.bindText(1, plan.name + QLatin1Char('_'));
        triggers.bindText(2, plan.name + QLatin1Char('`'));
        // A dropped trigger, or a pairs relationship added or removed, changes the count, and the
        // index is then not trusted.
        if (triggers.step() != SQLITE_ROW || triggers.int64(0) != plan.triggers)
            return std::nullopt;
    }
    // The row, the log, the added keys and the pieces are all read from one snapshot.
    if (!db.exec(QStringLiteral("BEGIN")))
        return std::nullopt;
    const auto read = [&]() -> std::optional<Index> {
        Index index;
        SqlStatement row = db.prepare(
            QStringLiteral("SELECT format, generation, covered, made, targets FROM %1").arg(plan.table));
        // Rejects a different format, and an index whose make() never finished (made = 0).
        if (!row || row.step() != SQLITE_ROW || row.int64(0) != plan.format || row.int64(3) == 0)
            return std::nullopt;
        index.generation = row.int64(1);
        index.covered = row.int64(2);
        index.targetsCovered = row.int64(4);
        // A key changed many times is logged many times; DISTINCT yields it once.
        SqlStatement changed
            = db.prepare(QStringLiteral("SELECT DISTINCT key FROM %1 ORDER BY key").arg(plan.log));
        if (!changed)
            return std::nullopt;
        int rc = SQLITE_ROW;
        while ((rc = changed.step()) == SQLITE_ROW)
            index.changed.push_back(changed.int64(0));
        if (rc != SQLITE_DONE)
            return std::nullopt;
        SqlStatement added = db.prepare(plan.added);
        if (!added)
            return std::nullopt;
        added.bindInt64(1, index.covered);
        while ((rc = added.step()) == SQLITE_ROW)
            index.added.push_back(added.int64(0));
        if (rc != SQLITE_DONE)
            return std::nullopt;
        // Pieces are read only when the caller's generation matches and a reader is given.
        // Otherwise the index returns without them, and its generation tells the caller whether
        // they are current.
        if (index.generation == expected && reader
            && (!readPieces(db, plan.rowPieces, rowPieces, false, reader)
                || !readPieces(db, plan.targetPieces, targetPieces, true, reader)))
            return std::nullopt;
        return index;
    };
    std::optional<Index> index = read();
    // Ends the read transaction whether or not the read succeeded.
    db.exec(QStringLiteral("COMMIT"));
    return index;
}
