#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"

#include <sqlite3.h>

using PersistentStorePrivate::quoted;

namespace
{

bool hasTable(SqlConnection& db, const QString& name)
{
    SqlStatement find
        = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    if (!find)
        return false;
    find.bindText(1, name);
    return find.step() == SQLITE_ROW;
}

} // namespace

// The members' table and the column of their key to the owner.
std::pair<QString, QString> PersistentStore::memberColumn(const RelationshipDescription* relationship) const
{
    const EntityLayout& destination = layout(relationship->destinationEntity());
    const int column = destination.relationshipColumns[size_t(relationship->inverseRelationship()->index())];
    if (column < 0)
        return {};
    return { destination.table->name, destination.table->columns[column - 2] };
}

bool PersistentStore::ensureMemberCounts(QString* message)
{
    m_memberCounts.clear();
    for (const EntityDescription* entity : m_model->entities()) {
        for (const RelationshipDescription* relationship : entity->relationships()) {
            if (!relationship->isCounted() || relationship->entity() != entity)
                continue;
            const auto [table, column] = memberColumn(relationship);
            if (table.isEmpty())
                continue;
            const QString name = memberCountsName(table, column);
            const bool present = hasTable(m_db, name);
            if (m_readOnly) {
                if (present)
                    m_memberCounts.insert(relationship, name);
                continue;
            }
            // An upgrade drops the counts: they are made and filled anew, a big table's on the worker.
            if (!present && fillsInBackground(table)) {
                m_upkeep.push_back({ UpkeepTask::Counts, nullptr, relationship, {} });
                continue;
            }
            if (!execInTransaction(m_db,
                    memberCountsStatements(table, column, !present) + indexOwnersStatements(table, column),
                    message))
                return false;
            m_memberCounts.insert(relationship, name);
        }
    }
    return true;
}

QString PersistentStore::memberCountsName(const QString& table, const QString& column)
{
    return QStringLiteral("counts_") + table + QLatin1Char('_') + column;
}

// One row per owner that has or had members. As with the word index, the triggers keep the counts
// in step with every write of this code, so a count is never rebuilt from the members.
QStringList PersistentStore::memberCountsStatements(const QString& table, const QString& column, bool fill)
{
    const QString name = memberCountsName(table, column);
    const QString counts = quoted(name);
    const QString owner = quoted(column);
    const QString added
        = QStringLiteral("INSERT INTO %1 (owner, members) SELECT new.%2, 1 WHERE new.%2 IS NOT NULL "
                         "ON CONFLICT (owner) DO UPDATE SET members = members + 1;")
              .arg(counts, owner);
    const QString removed
        = QStringLiteral("UPDATE %1 SET members = members - 1 WHERE owner = old.%2;").arg(counts, owner);
    QStringList statements {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (owner INTEGER PRIMARY KEY, members INTEGER NOT NULL)")
            .arg(counts),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(quoted(name + QStringLiteral("_insert")), quoted(table), added),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 WHEN old.%2 IS NOT new.%2 "
                       "BEGIN %4 %5 END")
            .arg(quoted(name + QStringLiteral("_update")), owner, quoted(table), removed, added),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END")
            .arg(quoted(name + QStringLiteral("_delete")), quoted(table), removed),
    };
    if (fill)
        statements << QStringLiteral("DELETE FROM %1").arg(counts)
                   << QStringLiteral("INSERT INTO %1 (owner, members) SELECT %2, count(*) FROM %3 "
                                     "WHERE %2 IS NOT NULL GROUP BY %2")
                          .arg(counts, owner, quoted(table));
    return statements;
}

// The members' other keys are indexed with the owner's after them, so that the owners of the
// members reaching some targets come from the index alone. Each such index stands in for the one
// on the key alone, which goes.
QStringList PersistentStore::indexOwnersStatements(const QString& table, const QString& owner) const
{
    QStringList statements;
    for (const auto& layout : m_tables) {
        if (layout->name != table)
            continue;
        for (const QString& column : layout->columns) {
            if (!column.startsWith(QStringLiteral("r_")) || column.endsWith(QStringLiteral("_ent"))
                || column == owner)
                continue;
            const QString single = QStringLiteral("i_") + table + QLatin1Char('_') + column;
            statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, %4)")
                              .arg(quoted(single + QLatin1Char('_') + owner), quoted(table), quoted(column),
                                  quoted(owner))
                       << QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoted(single));
        }
    }
    return statements;
}

// The counts of a big members' table, made and filled on the worker's connection in one
// transaction: until then the members are counted.
bool PersistentStore::fillMemberCounts(
    SqlConnection& db, const RelationshipDescription* relationship, QString* message)
{
    const auto [table, column] = memberColumn(relationship);
    return execInTransaction(
        db, memberCountsStatements(table, column, true) + indexOwnersStatements(table, column), message);
}

// What the insert trigger adds a row, for every row from firstKey on.
bool PersistentStore::fillMemberCountsOfNewRows(
    const TableLayout* table, const QStringList& triggers, qint64 firstKey, QString* message)
{
    const QHash<const RelationshipDescription*, QString> kept = keptMemberCounts();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const QString& name = it.value();
        const auto [members, column] = memberColumn(it.key());
        if (members != table->name || !triggers.contains(name + QStringLiteral("_insert")))
            continue;
        const QString owner = quoted(column);
        // Through the new rows' keys: the index of owners would walk every row of the table.
        const QString fill = QStringLiteral(
            "INSERT INTO %1 (owner, members) SELECT %2, count(*) FROM %3 NOT INDEXED WHERE pk >= ? "
            "AND %2 IS NOT NULL GROUP BY %2 ON CONFLICT (owner) DO UPDATE SET members = members + "
            "excluded.members")
                                 .arg(quoted(name), owner, quoted(table->name));
        if (!fillFromKey(fill, firstKey, message))
            return false;
    }
    return true;
}
