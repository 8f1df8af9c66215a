#include "AttributeDescription.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"

#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

using PersistentStorePrivate::quoted;

namespace
{

QStringList columnsOf(SqlConnection& db, const QString& table)
{
    QStringList names;
    SqlStatement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (info && info.step() == SQLITE_ROW)
        names.append(info.text(1));
    return names;
}

// The statement of every word index as SQLite keeps it, by name.
QHash<QString, QString> storedDefinitions(SqlConnection& db)
{
    QHash<QString, QString> definitions;
    SqlStatement list = db.prepare(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 6) = 'words_'"));
    while (list && list.step() == SQLITE_ROW)
        definitions.insert(list.text(0), list.text(1));
    return definitions;
}

// The index from its name on, as SQLite keeps it after "CREATE VIRTUAL TABLE ".
QString wordIndexDefinition(const QString& name, const QStringList& columns)
{
    QStringList quotedColumns;
    for (const QString& column : columns)
        quotedColumns.append(quoted(column));
    return QStringLiteral("%1 USING fts5(%2, content = '', columnsize = 0, "
                          "tokenize = 'unicode61 remove_diacritics 0')")
        .arg(quoted(name), quotedColumns.join(QStringLiteral(", ")));
}

// What the triggers of an index do: its column list, a new row's words added and an old row's taken out.
struct TriggerBodies {
    QString list;
    QString insert;
    QString remove;
};

TriggerBodies triggerBodies(const QString& name, const QStringList& columns)
{
    QStringList quotedColumns;
    QStringList newValues;
    QStringList oldValues;
    for (const QString& column : columns) {
        quotedColumns.append(quoted(column));
        newValues.append(QStringLiteral("kfold(new.%1, 1, 1)").arg(quoted(column)));
        oldValues.append(QStringLiteral("kfold(old.%1, 1, 1)").arg(quoted(column)));
    }
    const QString list = quotedColumns.join(QStringLiteral(", "));
    return {
        list,
        QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.pk, %3);")
            .arg(quoted(name), list, newValues.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.pk, %3);")
            .arg(quoted(name), list, oldValues.join(QStringLiteral(", "))),
    };
}

// The indexes hold text as kfold gave it, and take a row's words out by folding its text again:
// a folding that gives other text (its rules, or the Unicode tables it reads) builds them anew.
// Raise the number when the folding's rules change.
const QString& foldingStamp()
{
    static const QString stamp = QStringLiteral("1 unicode %1").arg(int(QChar::currentUnicodeVersion()));
    return stamp;
}

const QString FoldingKey = QStringLiteral("WordIndexFolding");
// Meta keys of a fill in steps, by index: the last row filled, and the last row to fill.
const QString FilledPrefix = QStringLiteral("WordIndexFilled.");
const QString FillEndPrefix = QStringLiteral("WordIndexFillEnd.");
// Meta key of an index left behind by a save (PersistentStore::setWordIndexesMayFallBehind): the
// last row it holds; no row above is in it.
const QString BehindPrefix = QStringLiteral("WordIndexFillBehind.");
// The triggers of an index left behind: they follow updates and deletions of the rows it holds.
constexpr const char* kBehindSuffixes[] = { "_update_behind", "_delete_behind" };

constexpr const char* kTriggerSuffixes[] = { "_insert", "_update", "_delete" };

QSet<QString> triggerNames(SqlConnection& db)
{
    QSet<QString> names;
    SqlStatement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
    while (list && list.step() == SQLITE_ROW)
        names.insert(list.text(0));
    return names;
}

// The fills in steps under way (or the indexes left behind, given BehindPrefix): the last row each
// has filled, by index.
QHash<QString, qint64> fillProgress(SqlConnection& db, const QString& prefix = FilledPrefix)
{
    QHash<QString, qint64> progress;
    SqlStatement list = db.prepare(
        QStringLiteral("SELECT key, value FROM meta WHERE substr(key, 1, %1) = ?").arg(prefix.size()));
    if (!list)
        return progress;
    list.bindText(1, prefix);
    while (list.step() == SQLITE_ROW)
        progress.insert(list.text(0).mid(prefix.size()), list.int64(1));
    return progress;
}

std::optional<qint64> metaInteger(SqlConnection& db, const QString& key)
{
    SqlStatement read = db.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    if (!read)
        return std::nullopt;
    read.bindText(1, key);
    return read.step() == SQLITE_ROW ? std::optional<qint64>(read.int64(0)) : std::nullopt;
}

qint64 scalar(SqlConnection& db, const QString& sql)
{
    SqlStatement read = db.prepare(sql);
    return read && read.step() == SQLITE_ROW ? read.int64(0) : 0;
}

QString storedFolding(SqlConnection& db)
{
    SqlStatement read = db.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    if (!read)
        return {};
    read.bindText(1, FoldingKey);
    return read.step() == SQLITE_ROW ? read.text(0) : QString();
}

bool recordFolding(SqlConnection& db, QString* message)
{
    SqlStatement write
        = db.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), message);
    if (!write)
        return false;
    write.bindText(1, FoldingKey);
    write.bindText(2, foldingStamp());
    if (!write.run()) {
        *message = db.lastError();
        return false;
    }
    return true;
}

} // namespace

QStringList PersistentStore::wordIndexColumns(const TableLayout& table) const
{
    QStringList columns;
    for (const EntityLayout& entityLayout : m_entityLayouts) {
        if (entityLayout.table != &table)
            continue;
        for (const AttributeDescription* attribute : entityLayout.entity->attributes()) {
            const int column = entityLayout.attributeColumns[size_t(attribute->index())];
            if (attribute->isWordIndexed() && attribute->entity() == entityLayout.entity && column >= 0
                && attribute->attributeType() == AttributeDescription::AttributeType::String)
                columns.append(table.columns[column - 2]);
        }
    }
    columns.removeDuplicates();
    return columns;
}

bool PersistentStore::ensureWordIndexes(QString* message)
{
    m_wordIndexes.clear();
    const QHash<QString, QString> definitions = storedDefinitions(m_db);
    const QSet<QString> triggers = triggerNames(m_db);
    const QHash<QString, qint64> filling = fillProgress(m_db);
    // Left behind, an index has no insert trigger: it is not followed, and so made anew below.
    const QHash<QString, qint64> behind = fillProgress(m_db, BehindPrefix);
    const bool sameFolding = storedFolding(m_db) == foldingStamp();
    QStringList staled;
    bool rebuilt = false;
    for (const auto& table : m_tables) {
        const QStringList columns = wordIndexColumns(*table);
        if (columns.isEmpty())
            continue;
        const QString name = QStringLiteral("words_") + table->name;
        const bool present = definitions.contains(name);
        if (m_readOnly) {
            // An index of these columns built another way still finds the same rows, unless it is
            // still being filled.
            if (present && columnsOf(m_db, name) == columns && !filling.contains(name)
                && !behind.contains(name))
                m_wordIndexes.insert(table.get(), name);
            continue;
        }
        // An upgrade or an interrupted fill leaves the index without its triggers: it no longer
        // follows the rows.
        const bool shaped = sameFolding
            && definitions.value(name)
                == QStringLiteral("CREATE VIRTUAL TABLE ") + wordIndexDefinition(name, columns);
        const bool followed = shaped
            && std::all_of(std::begin(kTriggerSuffixes), std::end(kTriggerSuffixes),
                [&](const char* suffix) { return triggers.contains(name + QLatin1String(suffix)); });
        if (followed && filling.contains(name) && fillsInBackground(table->name)) {
            m_upkeep.push_back({ UpkeepTask::Words, table.get(), nullptr, {} });
            continue;
        }
        // A fill cut off goes on from where it was.
        for (bool done = !filling.contains(name); followed && !done;) {
            if (!fillWordIndexStep(m_db, *table, fillStepRows(), &done, message))
                return false;
        }
        if (followed) {
            m_wordIndexes.insert(table.get(), name);
            continue;
        }
        if (fillsInBackground(table->name)) {
            staled << dropWordTriggersStatements(name);
            m_upkeep.push_back({ UpkeepTask::Words, table.get(), nullptr, {} });
            continue;
        }
        if (!makeWordIndex(*table, name, columns, true, message))
            return false;
        rebuilt = true;
        m_wordIndexes.insert(table.get(), name);
    }
    if (!staled.isEmpty() && !execInTransaction(m_db, staled, message))
        return false;
    return (!rebuilt && staled.isEmpty()) || recordFolding(m_db, message);
}

// The three triggers that keep an index in step with its table. Given `filled` (the meta key of a
// fill in steps) and `end` (the last row the fill reaches), an update or deletion changes the
// index only for a row the fill has reached or a row added since it began: the fill reads the
// others as they are when it comes to them. Rows are always added above `end`.
QStringList PersistentStore::wordTriggerStatements(
    const QString& table, const QString& name, const QStringList& columns, const QString& filled, qint64 end)
{
    const auto [list, insert, remove] = triggerBodies(name, columns);
    const QString guard = filled.isEmpty()
        ? QString()
        : QStringLiteral(" WHEN old.pk > %1 OR old.pk <= (SELECT value FROM meta WHERE key = '%2')")
              .arg(end)
              .arg(filled);
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(quoted(name + QLatin1String(kTriggerSuffixes[0])), quoted(table), insert),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3%4 BEGIN %5 %6 END")
            .arg(quoted(name + QLatin1String(kTriggerSuffixes[1])), list, quoted(table), guard, remove,
                insert),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2%3 BEGIN %4 END")
            .arg(quoted(name + QLatin1String(kTriggerSuffixes[2])), quoted(table), guard, remove),
    };
}

QStringList PersistentStore::dropWordTriggersStatements(const QString& name)
{
    QStringList statements;
    for (const char* suffix : kTriggerSuffixes)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name + QLatin1String(suffix)));
    for (const char* suffix : kBehindSuffixes)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name + QLatin1String(suffix)));
    statements << QStringLiteral("DELETE FROM meta WHERE key IN ('%1', '%2', '%3')")
                      .arg(FilledPrefix + name, FillEndPrefix + name, BehindPrefix + name);
    return statements;
}

// Behind, the index has no insert trigger, and its update and delete triggers take out the words of
// the rows it holds only. They stand aside once an insert trigger is back: a copy of the program
// that knows nothing of an index left behind makes it anew with triggers of its own.
QStringList PersistentStore::behindStatements(
    const QString& table, const QString& name, const QStringList& columns, qint64 filled)
{
    const auto [list, insert, remove] = triggerBodies(name, columns);
    const QString guard = QStringLiteral(" WHEN old.pk <= (SELECT value FROM meta WHERE key = '%1') AND NOT "
                                         "EXISTS (SELECT 1 FROM sqlite_master "
                                         "WHERE type = 'trigger' AND name = '%2')")
                              .arg(BehindPrefix + name, name + QLatin1String(kTriggerSuffixes[0]));
    QStringList statements { QStringLiteral("INSERT OR IGNORE INTO meta (key, value) VALUES ('%1', %2)")
                                 .arg(BehindPrefix + name)
                                 .arg(filled) };
    for (const char* suffix : kTriggerSuffixes)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name + QLatin1String(suffix)));
    statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3%4 BEGIN %5 %6 END")
                      .arg(quoted(name + QLatin1String(kBehindSuffixes[0])), list, quoted(table), guard,
                          remove, insert)
               << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2%3 BEGIN %4 END")
                      .arg(quoted(name + QLatin1String(kBehindSuffixes[1])), quoted(table), guard, remove);
    return statements;
}

// The words of every row above the last one the index holds, and the index's own triggers back.
QStringList PersistentStore::catchUpStatements(const TableLayout& table, const QString& name) const
{
    const QStringList columns = wordIndexColumns(table);
    QStringList statements { fillWordsStatement(table, name, columns,
        QStringLiteral("pk > (SELECT value FROM meta WHERE key = '%1')").arg(BehindPrefix + name)) };
    for (const char* suffix : kBehindSuffixes)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name + QLatin1String(suffix)));
    statements << wordTriggerStatements(table.name, name, columns)
               << QStringLiteral("DELETE FROM meta WHERE key = '%1'").arg(BehindPrefix + name);
    return statements;
}

// The index keeps no copy of the text nor the rows' sizes (nothing ranks by them), only the words
// by row key, which is most of what filling it for many new rows cost. A row's words are taken
// out by giving the index its folded text again, as the update and delete triggers do; the
// triggers hold the folding function of this connection, so only this code writes the store.
// When `fill`, the index is made anew and filled: one built another way, or by another folding,
// could not take out the words it holds.
bool PersistentStore::makeWordIndex(
    const TableLayout& table, const QString& name, const QStringList& columns, bool fill, QString* message)
{
    QStringList statements;
    if (fill)
        statements << dropWordTriggersStatements(name)
                   << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(name));
    statements << QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + wordIndexDefinition(name, columns)
               << wordTriggerStatements(table.name, name, columns);
    if (fill)
        statements << fillWordsStatement(table, name, columns, QStringLiteral("1"));
    return execInTransaction(m_db, statements, message);
}

// What the insert trigger adds a row, for the rows the condition holds for.
QString PersistentStore::fillWordsStatement(
    const TableLayout& table, const QString& name, const QStringList& columns, const QString& where)
{
    QStringList quotedColumns;
    QStringList rowValues;
    for (const QString& column : columns) {
        quotedColumns.append(quoted(column));
        rowValues.append(QStringLiteral("kfold(%1, 1, 1)").arg(quoted(column)));
    }
    return QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT pk, %3 FROM %4 WHERE %5")
        .arg(quoted(name), quotedColumns.join(QStringLiteral(", ")), rowValues.join(QStringLiteral(", ")),
            quoted(table.name), where);
}

// One step of the fill of a big table's index, on a connection of its own. The first makes the
// index anew with triggers that follow only the rows filled so far (and the rows added since);
// each next one fills the following rows, the last puts the plain triggers back. Each step is one
// transaction that records how far the fill has come, so that an interrupted fill goes on from
// there when the store next opens. *done is set once the index is whole.
bool PersistentStore::fillWordIndexStep(
    SqlConnection& db, const TableLayout& table, qsizetype rows, bool* done, QString* message)
{
    const QString name = QStringLiteral("words_") + table.name;
    const QStringList columns = wordIndexColumns(table);
    const QString filled = FilledPrefix + name;
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE"), message))
        return false;
    const auto fail = [&db] {
        db.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    const std::optional<qint64> from = metaInteger(db, filled);
    QStringList statements;
    if (!from) {
        const qint64 end
            = scalar(db, QStringLiteral("SELECT ifnull(max(pk), 0) FROM %1").arg(quoted(table.name)));
        statements << dropWordTriggersStatements(name)
                   << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(name))
                   << QStringLiteral("CREATE VIRTUAL TABLE ") + wordIndexDefinition(name, columns)
                   << wordTriggerStatements(table.name, name, columns, filled, end)
                   << QStringLiteral("INSERT INTO meta (key, value) VALUES ('%1', 0), ('%2', %3)")
                          .arg(filled, FillEndPrefix + name)
                          .arg(end);
        *done = false;
    } else {
        const qint64 end = metaInteger(db, FillEndPrefix + name).value_or(0);
        const qint64 last = scalar(db,
            QStringLiteral("SELECT ifnull(max(pk), %3) FROM (SELECT pk FROM %1 WHERE pk > %2 AND pk <= %3 "
                           "ORDER BY pk LIMIT %4)")
                .arg(quoted(table.name))
                .arg(*from)
                .arg(end)
                .arg(rows));
        statements << fillWordsStatement(
            table, name, columns, QStringLiteral("pk > %1 AND pk <= %2").arg(*from).arg(last));
        *done = last >= end;
        if (*done)
            statements << dropWordTriggersStatements(name)
                       << wordTriggerStatements(table.name, name, columns);
        else
            statements << QStringLiteral("UPDATE meta SET value = %1 WHERE key = '%2'").arg(last).arg(filled);
    }
    for (const QString& statement : std::as_const(statements)) {
        if (!db.exec(statement, message))
            return fail();
    }
    return db.exec(QStringLiteral("COMMIT"), message) || fail();
}

// One transaction: all the statements or none.
bool PersistentStore::execInTransaction(SqlConnection& db, const QStringList& statements, QString* message)
{
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE"), message))
        return false;
    for (const QString& statement : statements) {
        if (!db.exec(statement, message)) {
            db.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return db.exec(QStringLiteral("COMMIT"), message);
}

QString PersistentStore::wordIndexTable(const EntityDescription* entity) const
{
    return keptWordIndex(layout(entity).table);
}

QString PersistentStore::keptWordIndex(const TableLayout* table) const
{
    QMutexLocker lock(&m_keptMutex);
    return m_wordIndexes.value(table);
}

// What the insert trigger adds a row, for every row from firstKey on.
bool PersistentStore::fillWordIndexOfNewRows(
    const TableLayout* table, const QStringList& triggers, qint64 firstKey, QString* message)
{
    const QString name = keptWordIndex(table);
    if (name.isEmpty() || !triggers.contains(name + QStringLiteral("_insert")))
        return true;
    return fillFromKey(fillWordsStatement(*table, name, wordIndexColumns(*table), QStringLiteral("pk >= ?")),
        firstKey, message);
}
