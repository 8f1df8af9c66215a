#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "StoreKeptIndex.h"

#include <sqlite3.h>

using PersistentStorePrivate::quoted;

namespace
{

// A table gaining at least this many rows in one save has its counts and words written once for
// all of them. A trigger costs each row as much as the row itself; setting one aside changes the
// schema, which every statement of the connection then prepares again.
constexpr qsizetype kBulkRows = 256;

} // namespace

// The triggers are dropped and made again inside the save's transaction, so a save that fails
// leaves them as they were, and other connections never see a table without them.
bool PersistentStore::setInsertTriggersAside(Save& save)
{
    for (auto it = save.newRows.cbegin(); it != save.newRows.cend(); ++it) {
        if (it.value().second < kBulkRows)
            continue;
        const TableLayout* table = it.key();
        QStringList ours;
        if (const QString words = keptWordIndex(table); !words.isEmpty())
            ours.append(words + QStringLiteral("_insert"));
        const QHash<const RelationshipDescription*, QString> kept = keptMemberCounts();
        for (auto counts = kept.cbegin(); counts != kept.cend(); ++counts) {
            if (memberColumn(counts.key()).first == table->name)
                ours.append(counts.value() + QStringLiteral("_insert"));
        }
        QList<std::pair<QString, QString>> triggers;
        {
            SqlStatement find = m_db.prepare(
                QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?"),
                &save.message);
            if (!find)
                return save.fail(save.message);
            find.bindText(1, table->name);
            while (find.step() == SQLITE_ROW) {
                if (ours.contains(find.text(0))
                    || StoreKeptIndex::logOfNewRows(find.text(0), find.text(1), quoted(table->name)))
                    triggers.append({ find.text(0), find.text(1) });
            }
        }
        for (const auto& trigger : std::as_const(triggers)) {
            if (!m_db.exec(QStringLiteral("DROP TRIGGER %1").arg(quoted(trigger.first)), &save.message))
                return save.fail(save.message);
        }
        if (!triggers.isEmpty())
            save.setAside.insert(table, triggers);
    }
    return true;
}

bool PersistentStore::fillKeptTablesOfNewRows(Save& save)
{
    for (auto it = save.setAside.cbegin(); it != save.setAside.cend(); ++it) {
        QStringList names;
        for (const auto& trigger : it.value())
            names.append(trigger.first);
        const qint64 firstKey = save.newRows.value(it.key()).first;
        if (!fillMemberCountsOfNewRows(it.key(), names, firstKey, &save.message)
            || !fillWordIndexOfNewRows(it.key(), names, firstKey, &save.message))
            return save.fail(save.message);
        // What an index kept in the file logs of rows written (lines of recipes it was made from).
        for (const auto& trigger : it.value()) {
            const std::optional<QString> log
                = StoreKeptIndex::logOfNewRows(trigger.first, trigger.second, quoted(it.key()->name));
            if (log && !fillFromKey(*log, firstKey, &save.message))
                return save.fail(save.message);
        }
        for (const auto& trigger : it.value()) {
            if (!m_db.exec(trigger.second, &save.message))
                return save.fail(save.message);
        }
    }
    save.setAside.clear();
    return true;
}

bool PersistentStore::fillFromKey(const QString& sql, qint64 firstKey, QString* message)
{
    SqlStatement fill = m_db.prepare(sql, message);
    if (!fill)
        return false;
    fill.bindInt64(1, firstKey);
    if (!fill.run()) {
        *message = m_db.lastError();
        return false;
    }
    return true;
}
