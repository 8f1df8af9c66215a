#include "Log.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "SqlRecording.h"
#include "StoreKeptIndex.h"

#include <QMutexLocker>
#include <algorithm>
#include <sqlite3.h>

using PersistentStorePrivate::quoted;

namespace
{

// A table gaining at least this many rows in one save has its counts and words written once for
// all of them. A trigger costs each row as much as the row itself; setting one aside changes the
// schema, which every statement of the connection then prepares again.
constexpr qsizetype kBulkRows = 256;

} // namespace

void PersistentStore::setWordIndexesMayFallBehind(bool mayFallBehind)
{
    m_wordsMayFallBehind = mayFallBehind;
    if (m_readOnly)
        return;
    QString message;
    if (!writer().setSyncDeferred(mayFallBehind, &message))
        Log::logf(QStringLiteral("The saves of “%1” could not be synced: %2"), m_path, message);
    if (!mayFallBehind)
        catchUpLeftBehind();
}

void PersistentStore::abandonWordIndexCatchUp()
{
    if (m_writer)
        m_writer->abandonDetached();
}

bool PersistentStore::holdsWordsOfEveryRow(const EntityDescription* entity) const
{
    return !keptWordIndex(layout(entity).table).isEmpty();
}

// Inside the save's transaction, before its rows go in. The statements are recorded with the save
// and change nothing once the index is behind, so that the batches after the first neither fill
// the index nor set its triggers aside (which would have the statements of both connections
// prepared again). The index is left behind from the save's first new row, every row below being
// in it: it is whole, or behind from further down already.
bool PersistentStore::leaveWordIndexesBehind(Save& save)
{
    if (!m_wordsMayFallBehind)
        return true;
    for (auto it = save.newRows.cbegin(); it != save.newRows.cend(); ++it) {
        const TableLayout* table = it.key();
        {
            QMutexLocker lock(&m_keptMutex);
            if (it.value().second < kBulkRows
                || (!m_wordIndexes.contains(table) && !m_wordsBehind.contains(table)))
                continue;
        }
        const QString name = QStringLiteral("words_") + table->name;
        const QStringList statements
            = behindStatements(table->name, name, wordIndexColumns(*table), it.value().first - 1);
        for (const QString& statement : statements) {
            if (!m_db.exec(statement, &save.message))
                return save.fail(save.message);
        }
        QMutexLocker lock(&m_keptMutex);
        m_wordIndexes.remove(table);
        ++m_wordsBehind[table];
    }
    return true;
}

// The member counts of a table a save adds many rows to go, with their triggers, for the rest of
// the run (opening card files), rather than being set aside and made again batch after batch: each
// time a change of the schema, which has every statement of both connections prepared again. The
// members are counted meanwhile, and the counts made anew once the run ends. A store that opens
// without them (the program was killed or quit first) makes them there, as for a store made before
// them, and so does a copy of the program that knows nothing of this.
bool PersistentStore::leaveMemberCountsBehind(Save& save)
{
    if (!m_wordsMayFallBehind)
        return true;
    const QHash<const RelationshipDescription*, QString> kept = keptMemberCounts();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const QString table = memberColumn(it.key()).first;
        const bool many
            = std::any_of(save.newRows.keyBegin(), save.newRows.keyEnd(), [&](const TableLayout* rows) {
                  return rows->name == table && save.newRows.value(rows).second >= kBulkRows;
              });
        if (!many)
            continue;
        QStringList statements;
        for (const char* suffix : { "_insert", "_update", "_delete" })
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1")
                              .arg(quoted(it.value() + QLatin1String(suffix)));
        statements << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(it.value()));
        for (const QString& statement : std::as_const(statements)) {
            if (!m_db.exec(statement, &save.message))
                return save.fail(save.message);
        }
        QMutexLocker lock(&m_keptMutex);
        m_memberCounts.remove(it.key());
        ++m_countsBehind[it.key()];
    }
    return true;
}

// One write after those started before: an index whose catch-up rolls back stays behind, and is
// made anew when the store next opens, as are the counts left behind.
void PersistentStore::catchUpLeftBehind()
{
    QHash<const TableLayout*, quint64> behind;
    QHash<const RelationshipDescription*, quint64> countsBehind;
    {
        QMutexLocker lock(&m_keptMutex);
        behind = m_wordsBehind;
        countsBehind = m_countsBehind;
    }
    if ((behind.isEmpty() && countsBehind.isEmpty()) || m_readOnly)
        return;
    std::unique_ptr<SqlRecording> recording = spareRecording();
    for (auto it = behind.cbegin(); it != behind.cend(); ++it) {
        for (const QString& statement :
            catchUpStatements(*it.key(), QStringLiteral("words_") + it.key()->name))
            recording->exec(statement);
    }
    for (auto it = countsBehind.cbegin(); it != countsBehind.cend(); ++it) {
        const auto [table, column] = memberColumn(it.key());
        for (const QString& statement :
            memberCountsStatements(table, column, true) + indexOwnersStatements(table, column))
            recording->exec(statement);
    }
    const auto caughtUp = [this, behind, countsBehind](bool written) {
        if (!written)
            return;
        QMutexLocker lock(&m_keptMutex);
        for (auto it = behind.cbegin(); it != behind.cend(); ++it) {
            if (m_wordsBehind.value(it.key()) != it.value())
                continue;
            m_wordsBehind.remove(it.key());
            m_wordIndexes.insert(it.key(), QStringLiteral("words_") + it.key()->name);
        }
        for (auto it = countsBehind.cbegin(); it != countsBehind.cend(); ++it) {
            if (m_countsBehind.value(it.key()) != it.value())
                continue;
            m_countsBehind.remove(it.key());
            const auto [table, column] = memberColumn(it.key());
            m_memberCounts.insert(it.key(), memberCountsName(table, column));
        }
    };
    QString message;
    if (!writer().startDetached(std::move(recording), caughtUp, &message))
        Log::logf(QStringLiteral("The word indexes of “%1” could not catch up: %2"), m_path, message);
}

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
