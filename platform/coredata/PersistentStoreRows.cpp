/*
 * Converts attribute values to and from SQLite column values, and reads rows, keys, to-one
 * targets, to-many members and member counts through SqlStatement. Writing goes through bindValue
 * and encode, and reading through decodedColumn. Both keep one representation per type: dates as
 * milliseconds since the epoch, decimals as text, and transformables as QDataStream bytes. SQL is
 * built from the entity layouts: table names, column names found at columns[column - 2], and store
 * entity ids. Keys are selected either through the keylist table function bound with SqlKeyList,
 * or in batches of kReadBatchSize placeholders, where a short batch repeats its last key. Results
 * go to handler callbacks, and failure comes back as false, nullopt, -1 or a failed RowsRead.
 */
#include "AttributeDescription.h"
#include "Decimal.h"
#include "ManagedObject.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"
#include "SqlKeyList.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QTimeZone>
#include <algorithm>
#include <iterator>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

// --- values ---

QVariant PersistentStore::encode(const AttributeDescription* attribute, const QVariant& value) const
{
    using Type = AttributeDescription::AttributeType;
    // An invalid or null value becomes an empty QVariant, which binds as SQL NULL.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (attribute->attributeType()) {
    case Type::String:
        return value.toString();
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
    case Type::Boolean:
        // Booleans are stored as integers, so true becomes 1.
        return QVariant::fromValue<qint64>(value.toLongLong());
    case Type::Double:
    case Type::Float:
        return value.toDouble();
    case Type::Decimal:
        // Kept as text; decodedColumn parses it back with decimalNumberWithString.
        return value.value<Decimal>().stringValue();
    case Type::Date:
        // Only the instant is stored. decodedColumn rebuilds the date in UTC, so the original time
        // zone is not kept.
        return QVariant::fromValue<qint64>(value.toDateTime().toMSecsSinceEpoch());
    case Type::Binary:
        return value.toByteArray();
    case Type::Transformable: {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The same stream version is set in decodedColumn, so bytes written here read back in the
        // same format.
        stream.setVersion(QDataStream::Qt_6_4);
        stream << value;
        return bytes;
    }
    }
    return QVariant();
}

// Binds common types directly without building an intermediate QVariant. Everything else goes
// through encode, so the stored form always matches what encode would give.
void PersistentStore::bindValue(
    SqlStatement& statement, int index, const AttributeDescription* attribute, const QVariant& value) const
{
    using Type = AttributeDescription::AttributeType;
    if (!value.isValid() || value.isNull()) {
        statement.bindNull(index);
        return;
    }
    switch (attribute->attributeType()) {
    case Type::String:
        // Only a QVariant that actually holds a QString is bound in place. A QByteArray given for
        // a String attribute, for example, goes through encode's toString.
        if (value.metaType() == QMetaType::fromType<QString>()) {
            statement.bindText(index, *static_cast<const QString*>(value.constData()));
            return;
        }
        break;
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
    case Type::Boolean:
        statement.bindInt64(index, value.toLongLong());
        return;
    case Type::Double:
    case Type::Float:
        statement.bindDouble(index, value.toDouble());
        return;
    case Type::Date:
        statement.bindInt64(index, value.toDateTime().toMSecsSinceEpoch());
        return;
    default:
        break;
    }
    // Reached for Decimal, Binary, Transformable, and strings not held as QString.
    statement.bind(index, encode(attribute, value));
}

QVariant PersistentStorePrivate::decodedColumn(
    AttributeDescription::AttributeType type, const SqlStatement& row, int column)
{
    using Type = AttributeDescription::AttributeType;
    // A null column gives no value whatever the type, which matches encode writing NULL for no
    // value.
    if (row.isNull(column))
        return QVariant();
    switch (type) {
    case Type::String:
        return row.text(column);
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
        return QVariant::fromValue<qint64>(row.int64(column));
    case Type::Boolean:
        // Any nonzero integer reads as true.
        return QVariant(row.int64(column) != 0);
    case Type::Double:
    case Type::Float:
        return row.real(column);
    case Type::Decimal: {
        const Decimal decimal = Decimal::decimalNumberWithString(row.text(column));
        // Text that does not parse as a decimal gives no value rather than an invalid Decimal.
        return decimal.isValid() ? QVariant::fromValue(decimal) : QVariant();
    }
    case Type::Date:
        return QDateTime::fromMSecsSinceEpoch(row.int64(column), Qt::UTC);
    case Type::Binary:
        return row.blob(column);
    case Type::Transformable: {
        const QByteArray bytes = row.blob(column);
        QDataStream stream(bytes);
        stream.setVersion(QDataStream::Qt_6_4);
        QVariant value;
        stream >> value;
        // A failed or short stream gives no value instead of a partly read one.
        return stream.status() == QDataStream::Ok ? value : QVariant();
    }
    }
    return QVariant();
}

QVariant PersistentStore::decode(const AttributeDescription* attribute, SqlStatement& row, int column) const
{
    return PersistentStorePrivate::decodedColumn(attribute->attributeType(), row, column);
}

// --- reading ---

QString PersistentStore::entityList(const EntityDescription* entity, bool includeSubentities) const
{
    // The store entity ids as a comma list for an IN clause; entities with ids 3 and 5 give "3,5".
    QStringList ids;
    const QList<const EntityDescription*> entities
        = includeSubentities ? entity->selfAndDescendants() : QList<const EntityDescription*> { entity };
    for (const EntityDescription* e : entities)
        ids.append(QString::number(layout(e).storeEntityID));
    return ids.join(QLatin1Char(','));
}

// The WHERE clause (with its keyword) for rows of the entity that match a compiled predicate;
// empty when every row of the table qualifies.
QString PersistentStore::rowConditions(
    const EntityDescription* entity, bool includeSubentities, const QString& where) const
{
    QStringList conditions;
    // The ent filter is dropped only when subentities are included and the entity is its table's
    // root. Then every row of the table belongs, so no ent test is needed.
    if (!(includeSubentities && entity == layout(entity).table->root))
        conditions << QStringLiteral("t0.ent IN (%1)").arg(entityList(entity, includeSubentities));
    // Parenthesised so that an OR inside the predicate cannot bind across the AND with the ent
    // test.
    if (!where.isEmpty())
        conditions << QLatin1Char('(') + where + QLatin1Char(')');
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Column 0 of every statement here is the key and column 1 the store entity id. A row whose id
// maps to no entity is skipped. An empty key list succeeds with no rows.
RowsRead PersistentStore::fetchRows(const RowQuery& query, const RowHandler& handler)
{
    const std::vector<qint64>* keys = query.keys;
    if (keys && keys->empty())
        return RowsRead();
    const auto run = [&](SqlStatement& statement) {
        // Predicate bindings take parameters 1..n, and the key list takes n+1, which is why the
        // keylist placeholder is numbered bindings.size() + 1.
        for (int i = 0; i < query.bindings.size(); ++i)
            statement.bind(i + 1, query.bindings.at(i));
        if (keys)
            SqlKeyList::bind(statement.handle(), int(query.bindings.size()) + 1, keys);
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW) {
            const EntityDescription* rowEntity = entityForStoreID(statement.int64(1));
            if (!rowEntity)
                continue;
            handler(rowEntity, statement.int64(0), statement);
        }
        statement.reset();
        return rc == SQLITE_DONE ? RowsRead() : RowsRead::failed(m_db.lastError());
    };
    const EntityDescription* entity = query.entity;
    const TableLayout* table = layout(entity).table;
    // Only keys wanted, of an entity that has its table to itself: when the condition reads no
    // more than the key, the listed keys stand for the rows and the table is not looked at.
    if (keys && !query.values && table->root == entity && entity->subentities().isEmpty()) {
        // The store entity id is selected as a constant, because every listed key belongs to this
        // one entity.
        QString sql = QStringLiteral("SELECT t0.pk, %1 FROM (SELECT value AS pk FROM keylist(?%2)) t0")
                          .arg(layout(entity).storeEntityID)
                          .arg(query.bindings.size() + 1);
        if (!query.where.isEmpty())
            sql += QStringLiteral(" WHERE (%1)").arg(query.where);
        if (!query.orderBy.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + query.orderBy;
        // SQLite refuses a condition on any other column: the rows are then read.
        if (SqlStatement statement = m_db.prepare(sql))
            return run(statement);
    }
    // Keys alone of an entity with its table to itself name their entity without reading it, so
    // that SQLite may go through an index instead of the table's rows.
    const bool keysOnly = !query.values && table->root == entity && entity->subentities().isEmpty();
    // Full rows when values are wanted. Otherwise the key plus either the constant entity id or
    // the ent column, the latter when several entities share the table.
    QString sql = QStringLiteral("SELECT %1 FROM ")
                      .arg(query.values  ? table->selectListT0
                              : keysOnly ? QStringLiteral("t0.pk, %1").arg(layout(entity).storeEntityID)
                                         : QStringLiteral("t0.pk, t0.ent"));
    // CROSS JOIN keeps the list outside, so each key is one look-up of its row.
    if (keys)
        sql += QStringLiteral("keylist(?%1) k CROSS JOIN %2 t0 ON t0.pk = k.value")
                   .arg(query.bindings.size() + 1)
                   .arg(quoted(table->name));
    else
        sql += quoted(table->name) + QStringLiteral(" t0");
    sql += rowConditions(entity, query.includeSubentities, query.where);
    if (!query.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + query.orderBy;
    QString message;
    SqlStatement statement = m_db.prepare(sql, &message);
    // A statement SQLite refuses to prepare reports its message as the failure.
    if (!statement)
        return RowsRead::failed(message, true);
    return run(statement);
}

// A key a leaf drops is in no intersection or union of the leaves either: each leaf drops its own.
std::optional<std::vector<qint64>> PersistentStore::keysOf(const PredicateSqlCompiler::KeySet& keys,
    const QVariantList& bindings, QString* message, bool* refused, const std::function<bool(qint64)>& wanted)
{
    using Kind = PredicateSqlCompiler::KeySet::Kind;
    // refused ends true only when a leaf's SQL failed to prepare. A failure while stepping sets
    // message but leaves refused false.
    if (refused)
        *refused = false;
    std::vector<qint64> found;
    if (keys.kind == Kind::Leaf) {
        SqlStatement statement = m_db.prepare(keys.sql, message);
        if (refused)
            *refused = !statement;
        if (!statement)
            return std::nullopt;
        // Only as many bindings as the leaf's own SQL declares are bound, since a leaf may use
        // fewer than the whole predicate.
        const int parameters = statement.parameterCount();
        for (int i = 0; i < bindings.size() && i < parameters; ++i)
            statement.bind(i + 1, bindings.at(i));
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW) {
            if (!statement.isNull(0) && (!wanted || wanted(statement.int64(0))))
                found.push_back(statement.int64(0));
        }
        statement.reset();
        if (rc != SQLITE_DONE) {
            if (message)
                *message = m_db.lastError();
            return std::nullopt;
        }
        // A word index gives its keys in order already.
        if (!std::is_sorted(found.begin(), found.end()))
            std::sort(found.begin(), found.end());
        // Sorted and unique output is what set_intersection and set_union below require.
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    bool first = true;
    // Parts are combined in order. With parts {1,3,5} and {3,4,5}, All gives {3,5} and any other
    // kind gives {1,3,4,5}.
    for (const PredicateSqlCompiler::KeySet& part : keys.parts) {
        std::optional<std::vector<qint64>> next = keysOf(part, bindings, message, refused, wanted);
        if (!next)
            return std::nullopt;
        if (first) {
            found = std::move(*next);
            first = false;
        } else {
            std::vector<qint64> joined;
            if (keys.kind == Kind::All)
                std::set_intersection(
                    found.begin(), found.end(), next->begin(), next->end(), std::back_inserter(joined));
            else
                std::set_union(
                    found.begin(), found.end(), next->begin(), next->end(), std::back_inserter(joined));
            found = std::move(joined);
        }
        // Nothing is in every part once one part has nothing.
        if (keys.kind == Kind::All && found.empty())
            break;
    }
    return found;
}

// Returns -1 both when SQLite refuses the SQL (refused is set) and when stepping fails (message
// takes the connection's last error).
qint64 PersistentStore::countRows(const EntityDescription* entity, bool includeSubentities,
    const QString& where, const QVariantList& bindings, QString* message, bool* refused)
{
    const TableLayout* table = layout(entity).table;
    const QString sql = QStringLiteral("SELECT count(*) FROM %1 t0").arg(quoted(table->name))
        + rowConditions(entity, includeSubentities, where);
    SqlStatement statement = m_db.prepare(sql, message);
    if (refused)
        *refused = !statement;
    if (!statement)
        return -1;
    for (int i = 0; i < bindings.size(); ++i)
        statement.bind(i + 1, bindings.at(i));
    const int rc = statement.step();
    const qint64 count = rc == SQLITE_ROW ? statement.int64(0) : -1;
    if (rc != SQLITE_ROW && message)
        *message = m_db.lastError();
    return count;
}

// Attributes without a column take their default. Relationships are only cleared and given a
// pending key and entity from the row's pair of columns: the key at column and the store entity id
// at column + 1. A null key or an unknown entity id leaves the to-one empty.
void PersistentStore::fillObject(ManagedObject* object, SqlStatement& row) const
{
    const EntityDescription* entity = object->entity();
    const EntityLayout& entityLayout = layout(entity);
    for (const AttributeDescription* attribute : entity->attributes()) {
        const int column = entityLayout.attributeColumns[size_t(attribute->index())];
        object->attributeSlot(attribute->index())
            = column < 0 ? attribute->defaultValue() : decode(attribute, row, column);
    }
    for (const RelationshipDescription* relationship : entity->relationships()) {
        ManagedObject::RelationSlot& slot = object->relationSlot(relationship->index());
        // A to-many changed while the object was a fault keeps its change.
        if (!object->m_originalToMany.contains(relationship->index()))
            slot.members.reset();
        slot.object = nullptr;
        slot.pendingKey = 0;
        slot.pendingEntity = nullptr;
        const int column = entityLayout.relationshipColumns[size_t(relationship->index())];
        if (column < 0 || row.isNull(column))
            continue;
        const EntityDescription* target = entityForStoreID(row.int64(column + 1));
        if (!target)
            continue;
        slot.pendingKey = row.int64(column);
        slot.pendingEntity = target;
    }
}

// Returns false alike when the statement cannot be prepared, when no row has the key, and when
// stepping fails.
bool PersistentStore::loadObject(ManagedObject* object)
{
    const TableLayout* table = layout(object->entity()).table;
    SqlStatement statement = m_db.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?").arg(table->selectList, quoted(table->name)));
    if (!statement)
        return false;
    statement.bindInt64(1, object->m_objectID.referenceKey());
    const bool found = statement.step() == SQLITE_ROW;
    if (found)
        fillObject(object, statement);
    return found;
}

bool PersistentStore::loadToMany(const ManagedObject* owner, const RelationshipDescription* relationship,
    const std::function<void(const EntityDescription*, qint64)>& handler)
{
    SqlStatement statement = m_db.prepare(toManySql(relationship));
    if (!statement)
        return false;
    statement.bindInt64(1, owner->m_objectID.referenceKey());
    int rc;
    // Members whose entity id is unknown are skipped, and the loop still goes on.
    while ((rc = statement.step()) == SQLITE_ROW) {
        if (const EntityDescription* entity = entityForStoreID(statement.int64(1)))
            handler(entity, statement.int64(0));
    }
    return rc == SQLITE_DONE;
}

// Keys and entity numbers of a to-many's members, given the owner's key: from the table of pairs
// or from the to-one inverse's column.
QString PersistentStore::toManySql(const RelationshipDescription* relationship) const
{
    // joinTableName says which side this relationship is. On the owner side the owner is in a and
    // members in b; otherwise the roles swap.
    if (relationship->isManyToMany()) {
        bool ownerSide = false;
        const QString table = joinTableName(relationship, &ownerSide);
        return ownerSide ? QStringLiteral("SELECT b, b_ent FROM %1 WHERE a = ?").arg(quoted(table))
                         : QStringLiteral("SELECT a, a_ent FROM %1 WHERE b = ?").arg(quoted(table));
    }
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    const EntityLayout& destination = layout(relationship->destinationEntity());
    const int column = destination.relationshipColumns[size_t(inverse->index())];
    // The column list is offset by two from row positions, hence column - 2 for the name.
    return QStringLiteral("SELECT pk, ent FROM %1 WHERE %2 = ?")
        .arg(quoted(destination.table->name), quoted(destination.table->columns[column - 2]));
}

namespace
{

// "?, ?, ..." for a batch: one statement text, so it is prepared once; short batches repeat
// their last key.
const QString& batchPlaceholders()
{
    // Built on first use and kept, so every batch statement has the same text.
    static const QString text = [] {
        QStringList marks;
        for (int i = 0; i < PersistentStore::kReadBatchSize; ++i)
            marks.append(QStringLiteral("?"));
        return marks.join(QStringLiteral(", "));
    }();
    return text;
}

// Keys must not be empty. A short batch repeats its last key: with a batch size of 4, keys {7, 9}
// bind 7, 9, 9, 9. Since the keys appear in IN lists or GROUP BY, a repeated key finds no extra
// rows.
void bindBatch(SqlStatement& statement, const QList<qint64>& keys)
{
    for (int i = 0; i < PersistentStore::kReadBatchSize; ++i)
        statement.bindInt64(i + 1, keys.at(std::min<qsizetype>(i, keys.size() - 1)));
}

// Hands each row's two keys to the handler; false when the statement failed.
bool stepPairs(SqlStatement& statement, const std::function<void(qint64, qint64)>& handler)
{
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW)
        handler(statement.int64(0), statement.int64(1));
    return rc == SQLITE_DONE;
}

// The same for a statement of batchPlaceholders run over any number of keys, a batch at a time.
bool stepPairsOfBatches(
    SqlStatement& statement, const QList<qint64>& keys, const std::function<void(qint64, qint64)>& handler)
{
    // Each batch re-runs the same prepared statement after a reset; mid is never empty because
    // first stays below keys.size().
    for (qsizetype first = 0; first < keys.size(); first += PersistentStore::kReadBatchSize) {
        statement.reset();
        bindBatch(statement, keys.mid(first, PersistentStore::kReadBatchSize));
        if (!stepPairs(statement, handler))
            return false;
    }
    return true;
}

} // namespace

bool PersistentStore::loadRows(const EntityDescription* entity, const QList<qint64>& keys,
    const std::function<void(qint64, SqlStatement&)>& handler)
{
    // Only one batch is read per call, so more than kReadBatchSize keys fail instead of being cut
    // short. The query fixes no row order.
    if (keys.isEmpty())
        return true;
    if (keys.size() > kReadBatchSize)
        return false;
    const TableLayout* table = layout(entity).table;
    SqlStatement statement
        = m_db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE pk IN (%3)")
                           .arg(table->selectList, quoted(table->name), batchPlaceholders()));
    if (!statement)
        return false;
    bindBatch(statement, keys);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW)
        handler(statement.int64(0), statement);
    return rc == SQLITE_DONE;
}

namespace
{

// Keys fewer than a table's rows by this factor are looked up one by one; more are read in a scan.
constexpr qint64 kScanShare = 4;

// The rows of the keys (ascending, each once), `columns` after the key, in key order: looked up
// through the key list, or when they are a large share of the table read in one scan (which
// passes every row, cheaper by the row than a look-up).
bool selectBySortedKeys(SqlConnection& db, const QStringList& columns, const QString& table,
    const std::vector<qint64>& keys, const std::function<void(qint64, SqlStatement&)>& handler)
{
    // keys must be ascending and unique for the walk below. An empty table, or a failed max()
    // query, leaves highest at 0 and chooses a scan.
    if (keys.empty())
        return true;
    // The highest key stands for the table's size (rows are seldom deleted).
    qint64 highest = 0;
    if (SqlStatement top = db.prepare(QStringLiteral("SELECT max(pk) FROM %1").arg(table))) {
        if (top.step() == SQLITE_ROW)
            highest = top.int64(0);
        // Reset right after one step so the statement does not stay open and hold the read
        // transaction.
        top.reset(); // not left open: it would hold the read transaction
    }
    const bool scan = qint64(keys.size()) * kScanShare >= highest;
    SqlStatement statement = db.prepare(scan
            ? QStringLiteral("SELECT pk, %1 FROM %2 ORDER BY pk")
                  .arg(columns.join(QStringLiteral(", ")), table)
            : QStringLiteral("SELECT t.pk, t.%1 FROM keylist(?1) k CROSS JOIN %2 t ON t.pk = k.value")
                  .arg(columns.join(QStringLiteral(", t.")), table));
    if (!statement)
        return false;
    if (!scan)
        SqlKeyList::bind(statement.handle(), 1, &keys);
    auto next = keys.begin();
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        const qint64 key = statement.int64(0);
        if (scan) {
            // Both in key order: the wanted keys are walked along with the rows.
            while (next != keys.end() && *next < key)
                ++next;
            // Rows of keys not wanted are passed over without calling the handler.
            if (next == keys.end() || *next != key)
                continue;
        }
        handler(key, statement);
    }
    return rc == SQLITE_DONE;
}

} // namespace

bool PersistentStore::loadAttributes(const EntityDescription* entity,
    const QList<const AttributeDescription*>& attributes, const std::vector<qint64>& keys,
    const std::function<void(qint64, const QVariantList&)>& handler)
{
    const EntityLayout& entityLayout = layout(entity);
    QStringList columns;
    QList<int> places; // of each attribute's column in the row; -1: not stored, its default
    for (const AttributeDescription* attribute : attributes) {
        const int column = entityLayout.attributeColumns[size_t(attribute->index())];
        // Positions count from 1 because the key is at 0. Attributes [a stored, b not, c stored]
        // give places [1, -1, 2] and the columns a and c.
        places.append(column < 0 ? -1 : int(columns.size()) + 1);
        if (column >= 0)
            columns.append(quoted(entityLayout.table->columns[column - 2]));
    }
    // When no attribute is stored, selecting the key alone still yields one row per key, each
    // filled with defaults.
    if (columns.isEmpty())
        columns.append(QStringLiteral("pk"));
    // Reused for every row, so the handler must copy what it keeps.
    QVariantList values(attributes.size());
    return selectBySortedKeys(
        m_db, columns, quoted(entityLayout.table->name), keys, [&](qint64 key, SqlStatement& row) {
            for (qsizetype i = 0; i < attributes.size(); ++i)
                values[i] = places.at(i) < 0 ? attributes.at(i)->defaultValue()
                                             : decode(attributes.at(i), row, places.at(i));
            handler(key, values);
        });
}

bool PersistentStore::loadToOne(const EntityDescription* entity, const RelationshipDescription* relationship,
    const std::vector<qint64>& keys,
    const std::function<void(qint64, const EntityDescription*, qint64)>& handler)
{
    const EntityLayout& entityLayout = layout(entity);
    const int column = entityLayout.relationshipColumns[size_t(relationship->index())];
    // A relationship with no column here cannot be read, so the call fails.
    if (column < 0)
        return false;
    const QStringList columns = { quoted(entityLayout.table->columns[column - 2]),
        quoted(entityLayout.table->columns[column - 1]) };
    return selectBySortedKeys(
        m_db, columns, quoted(entityLayout.table->name), keys, [&](qint64 key, SqlStatement& row) {
            // Row position 1 is the target's key and 2 its store entity id. A null key or an
            // unknown id gives no entity and key 0.
            const EntityDescription* target = row.isNull(1) ? nullptr : entityForStoreID(row.int64(2));
            handler(key, target, target ? row.int64(1) : 0);
        });
}

bool PersistentStore::loadToManyOfOwners(const QList<qint64>& ownerKeys,
    const RelationshipDescription* relationship,
    const std::function<void(qint64, const EntityDescription*, qint64)>& handler)
{
    if (ownerKeys.isEmpty())
        return true;
    // The rows come ordered by owner, then member. The handler gets owner key, member entity,
    // member key, and members with unknown entity ids are dropped.
    if (ownerKeys.size() > kReadBatchSize)
        return false;
    QString sql;
    if (relationship->isManyToMany()) {
        bool ownerSide = false;
        const QString table = joinTableName(relationship, &ownerSide);
        sql = ownerSide ? QStringLiteral("SELECT a, b, b_ent FROM %1 WHERE a IN (%2) ORDER BY a, b")
                        : QStringLiteral("SELECT b, a, a_ent FROM %1 WHERE b IN (%2) ORDER BY b, a");
        sql = sql.arg(quoted(table), batchPlaceholders());
    } else {
        const RelationshipDescription* inverse = relationship->inverseRelationship();
        const EntityLayout& destination = layout(relationship->destinationEntity());
        const QString column = quoted(
            destination.table->columns[destination.relationshipColumns[size_t(inverse->index())] - 2]);
        sql = QStringLiteral("SELECT %2, pk, ent FROM %1 WHERE %2 IN (%3) ORDER BY %2, pk")
                  .arg(quoted(destination.table->name), column, batchPlaceholders());
    }
    SqlStatement statement = m_db.prepare(sql);
    if (!statement)
        return false;
    bindBatch(statement, ownerKeys);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        if (const EntityDescription* entity = entityForStoreID(statement.int64(2)))
            handler(statement.int64(0), entity, statement.int64(1));
    }
    return rc == SQLITE_DONE;
}

bool PersistentStore::loadMemberCounts(const std::vector<qint64>& ownerKeys,
    const RelationshipDescription* relationship, const std::function<void(qint64, qint64)>& handler)
{
    if (ownerKeys.empty())
        return true;
    // Only to-one member columns can be counted here, so many-to-many fails.
    if (relationship->isManyToMany())
        return false;
    const QString counts = keptMemberCounts().value(relationship);
    const auto [table, column] = memberColumn(relationship);
    if (counts.isEmpty() && table.isEmpty())
        return false;
    // A kept count table, when there is one, is used instead of counting member rows. It reports
    // only owners whose count is above zero.
    if (!counts.isEmpty()) {
        // Each owner's count looked up in key order.
        SqlStatement each
            = m_db.prepare(QStringLiteral("SELECT c.owner, c.members FROM keylist(?1) k "
                                          "CROSS JOIN %1 c ON c.owner = k.value WHERE c.members > 0")
                               .arg(quoted(counts)));
        if (!each)
            return false;
        SqlKeyList::bind(each.handle(), 1, &ownerKeys);
        return stepPairs(each, handler);
    }
    // A short batch repeats its last key: counting the members groups them by owner.
    SqlStatement statement
        = m_db.prepare(QStringLiteral("SELECT %2, count(*) FROM %1 WHERE %2 IN (%3) GROUP BY %2")
                           .arg(quoted(table), quoted(column), batchPlaceholders()));
    if (!statement)
        return false;
    // Owners with no members produce no group, so the handler never hears of them.
    return stepPairsOfBatches(statement, QList<qint64>(ownerKeys.begin(), ownerKeys.end()), handler);
}

namespace
{

struct MemberColumns {
    QString table;
    QString owner;
    QString target;
};

// The members' table, their column back to the owner and their column on to the target, quoted for
// SQL; nothing when either key is no column of the table.
std::optional<MemberColumns> memberColumns(const auto& destination,
    const RelationshipDescription* relationship, const RelationshipDescription* memberKey)
{
    // The owner column is the inverse's; the target column is memberKey's. Either missing means
    // the pair cannot be read from this table.
    const int owner = destination.relationshipColumns[size_t(relationship->inverseRelationship()->index())];
    const int target = destination.relationshipColumns[size_t(memberKey->index())];
    if (owner < 0 || target < 0)
        return std::nullopt;
    return MemberColumns { quoted(destination.table->name), quoted(destination.table->columns[owner - 2]),
        quoted(destination.table->columns[target - 2]) };
}

} // namespace

// Hands over (owner key, target key) pairs for members whose target is listed. Members with no
// owner are left out.
bool PersistentStore::loadOwnersOfMembersReaching(const QList<qint64>& targetKeys,
    const RelationshipDescription* relationship, const RelationshipDescription* memberKey,
    const std::function<void(qint64, qint64)>& handler, const std::vector<qint64>* ownerKeys)
{
    if (targetKeys.isEmpty())
        return true;
    if (relationship->isManyToMany())
        return false;
    const std::optional<MemberColumns> columns
        = memberColumns(layout(relationship->destinationEntity()), relationship, memberKey);
    if (!columns)
        return false;
    // With owners given, the members of those owners are read and their targets are filtered
    // against a sorted copy of targetKeys by binary search.
    if (ownerKeys) {
        // "+" leaves the key without affinity, so the untyped key column's index serves.
        std::vector<qint64> targets(targetKeys.begin(), targetKeys.end());
        std::sort(targets.begin(), targets.end());
        SqlStatement members = m_db.prepare(
            QStringLiteral("SELECT m.%2, m.%3 FROM keylist(?1) k CROSS JOIN %1 m ON m.%2 = +k.value "
                           "WHERE m.%3 IS NOT NULL")
                .arg(columns->table, columns->owner, columns->target));
        if (!members)
            return false;
        SqlKeyList::bind(members.handle(), 1, ownerKeys);
        return stepPairs(members, [&](qint64 ownerKey, qint64 targetKey) {
            if (std::binary_search(targets.begin(), targets.end(), targetKey))
                handler(ownerKey, targetKey);
        });
    }
    SqlStatement statement
        = m_db.prepare(QStringLiteral("SELECT %2, %3 FROM %1 WHERE %3 IN (%4) AND %2 IS NOT NULL")
                           .arg(columns->table, columns->owner, columns->target, batchPlaceholders()));
    if (!statement)
        return false;
    return stepPairsOfBatches(statement, targetKeys, handler);
}

std::optional<std::vector<qint64>> PersistentStore::keysOfOwnersWithMembers(
    const RelationshipDescription* relationship, const std::vector<qint64>* among)
{
    // Only many-to-many relationships are answered; anything else, or no relationship, gives
    // nullopt.
    if (!relationship || !relationship->isManyToMany())
        return std::nullopt;
    bool ownerSide = false;
    const QString table = joinTableName(relationship, &ownerSide);
    const QString mine = ownerSide ? QStringLiteral("a") : QStringLiteral("b");
    std::vector<qint64> keys;
    int rc;
    if (among) {
        // One probe per key, so the result keeps the order of among and drops keys without a pair
        // row.
        SqlStatement one
            = m_db.prepare(QStringLiteral("SELECT 1 FROM %2 WHERE %1 = ? LIMIT 1").arg(mine, quoted(table)));
        if (!one)
            return std::nullopt;
        for (const qint64 key : *among) {
            one.reset();
            one.bindInt64(1, key);
            if ((rc = one.step()) == SQLITE_ROW)
                keys.push_back(key);
            else if (rc != SQLITE_DONE)
                return std::nullopt;
        }
        return keys;
    }
    SqlStatement statement
        = m_db.prepare(QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(mine, quoted(table)));
    if (!statement)
        return std::nullopt;
    while ((rc = statement.step()) == SQLITE_ROW)
        keys.push_back(statement.int64(0));
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return keys;
}

std::optional<std::vector<qint64>> PersistentStore::keysOfRowsMatching(
    const EntityDescription* entity, const Predicate& predicate, const std::function<bool(qint64)>& wanted)
{
    const PredicateSqlCompiler::Result compiled = PredicateSqlCompiler(*this, entity).compile(predicate);
    // A predicate that does not compile exactly gives nullopt, so the caller has to evaluate it
    // another way.
    if (!compiled.exact)
        return std::nullopt;
    // The key set alone answers for an entity with its table to itself; any other is read.
    if (compiled.keys.kind != PredicateSqlCompiler::KeySet::Kind::None && compiled.rest.isEmpty()
        && layout(entity).table->root == entity && entity->subentities().isEmpty()) {
        bool refused = false;
        std::optional<std::vector<qint64>> keys
            = keysOf(compiled.keys, compiled.bindings, nullptr, &refused, wanted);
        // Only refused SQL falls through to reading rows. A failure while stepping returns nullopt
        // as it is.
        if (keys || !refused)
            return keys;
    }
    std::vector<qint64> keys;
    // Rows of subentities are included, and wanted filters each key before it is kept.
    const RowsRead read = fetchRows({ .entity = entity,
                                        .includeSubentities = true,
                                        .where = compiled.sql,
                                        .bindings = compiled.bindings,
                                        .orderBy = QString(),
                                        .keys = nullptr,
                                        .values = false },
        [&keys, &wanted](const EntityDescription*, qint64 key, SqlStatement&) {
            if (!wanted || wanted(key))
                keys.push_back(key);
        });
    if (!read)
        return std::nullopt;
    // Sorted so both paths return keys in ascending order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool PersistentStore::loadMembersReaching(const QList<qint64>& targetKeys,
    const RelationshipDescription* relationship, const RelationshipDescription* memberKey,
    const std::function<void(qint64, qint64, qint64)>& handler)
{
    if (targetKeys.isEmpty())
        return true;
    // Member rows need the to-one inverse's column, so many-to-many and relationships without an
    // inverse fail.
    if (relationship->isManyToMany() || !relationship->inverseRelationship())
        return false;
    const std::optional<MemberColumns> columns
        = memberColumns(layout(relationship->destinationEntity()), relationship, memberKey);
    if (!columns)
        return false;
    // A short batch repeats its last key, which only finds the same members again: the IN list
    // holds each member's target once, so each member comes once.
    SqlStatement statement
        = m_db.prepare(QStringLiteral("SELECT pk, ifnull(%2, -1), %3 FROM %1 WHERE %3 IN (%4)")
                           .arg(columns->table, columns->owner, columns->target, batchPlaceholders()));
    if (!statement)
        return false;
    for (qsizetype first = 0; first < targetKeys.size(); first += kReadBatchSize) {
        statement.reset();
        bindBatch(statement, targetKeys.mid(first, kReadBatchSize));
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW)
            handler(statement.int64(0), statement.int64(1), statement.int64(2));
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}

// Builds an ORDER BY over t0 for the descriptors. It returns empty when any key names no
// attribute, one without a column, or a Decimal, Binary or Transformable attribute, none of which
// sort correctly in SQL. Strings use the KCP collation, and case-insensitive ones are wrapped in
// kfold first.
QString PersistentStore::orderByFor(
    const EntityDescription* entity, const QList<SortDescriptor>& descriptors) const
{
    using Type = AttributeDescription::AttributeType;
    const EntityLayout& entityLayout = layout(entity);
    QStringList terms;
    for (const SortDescriptor& descriptor : descriptors) {
        const AttributeDescription* attribute = entity->attributeNamed(descriptor.key());
        if (!attribute)
            return QString();
        const int column = entityLayout.attributeColumns[size_t(attribute->index())];
        const Type type = attribute->attributeType();
        if (column < 0 || type == Type::Decimal || type == Type::Transformable || type == Type::Binary)
            return QString();
        QString term = QStringLiteral("t0.") + quoted(entityLayout.table->columns[column - 2]);
        if (type == Type::String) {
            if (descriptor.selector() == SortDescriptor::Selector::CaseInsensitiveCompare)
                term = QStringLiteral("kfold(%1, 1, 0)").arg(term);
            term += QStringLiteral(" COLLATE KCP");
        }
        terms.append(term + (descriptor.ascending() ? QString() : QStringLiteral(" DESC")));
    }
    // The key comes last as a tiebreaker, so rows that are equal on every descriptor still come in
    // one fixed order.
    terms.append(QStringLiteral("t0.pk"));
    return terms.join(QStringLiteral(", "));
}
