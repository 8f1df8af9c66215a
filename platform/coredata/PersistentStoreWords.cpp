#include "AttributeDescription.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"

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

// The indexes hold text as kfold gave it, and take a row's words out by folding its text again:
// a folding that gives other text (its rules, or the Unicode tables it reads) builds them anew.
// Raise the number when the folding's rules change.
const QString& foldingStamp()
{
    static const QString stamp = QStringLiteral("1 unicode %1").arg(int(QChar::currentUnicodeVersion()));
    return stamp;
}

const QString FoldingKey = QStringLiteral("WordIndexFolding");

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
    const bool sameFolding = storedFolding(m_db) == foldingStamp();
    bool rebuilt = false;
    for (const auto& table : m_tables) {
        const QStringList columns = wordIndexColumns(*table);
        if (columns.isEmpty())
            continue;
        const QString name = QStringLiteral("words_") + table->name;
        const bool present = definitions.contains(name);
        if (m_readOnly) {
            // An index of these columns built another way still finds the same rows.
            if (present && columnsOf(m_db, name) == columns)
                m_wordIndexes.insert(table.get(), name);
            continue;
        }
        const bool current = sameFolding
            && definitions.value(name)
                == QStringLiteral("CREATE VIRTUAL TABLE ") + wordIndexDefinition(name, columns);
        if (!makeWordIndex(*table, name, columns, !current || m_migrated, message))
            return false;
        rebuilt = rebuilt || !current;
        m_wordIndexes.insert(table.get(), name);
    }
    return !rebuilt || recordFolding(m_db, message);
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
    QStringList quotedColumns;
    QStringList newValues;
    QStringList oldValues;
    QStringList rowValues;
    for (const QString& column : columns) {
        quotedColumns.append(quoted(column));
        newValues.append(QStringLiteral("kfold(new.%1, 1, 1)").arg(quoted(column)));
        oldValues.append(QStringLiteral("kfold(old.%1, 1, 1)").arg(quoted(column)));
        rowValues.append(QStringLiteral("kfold(%1, 1, 1)").arg(quoted(column)));
    }
    const QString list = quotedColumns.join(QStringLiteral(", "));
    const QString insert = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.pk, %3);")
                               .arg(quoted(name), list, newValues.join(QStringLiteral(", ")));
    const QString remove = QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.pk, %3);")
                               .arg(quoted(name), list, oldValues.join(QStringLiteral(", ")));
    const QStringList triggers { name + QStringLiteral("_insert"), name + QStringLiteral("_update"),
        name + QStringLiteral("_delete") };
    QStringList statements;
    if (fill) {
        for (const QString& trigger : triggers)
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(trigger));
        statements << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(name));
    }
    statements << QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + wordIndexDefinition(name, columns)
               << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
                      .arg(quoted(triggers[0]), quoted(table.name), insert)
               << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
                      .arg(quoted(triggers[1]), list, quoted(table.name), remove, insert)
               << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END")
                      .arg(quoted(triggers[2]), quoted(table.name), remove);
    if (fill)
        statements << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT pk, %3 FROM %4")
                          .arg(quoted(name), list, rowValues.join(QStringLiteral(", ")), quoted(table.name));
    return execInTransaction(statements, message);
}

// One transaction: all the statements or none.
bool PersistentStore::execInTransaction(const QStringList& statements, QString* message)
{
    if (!m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), message))
        return false;
    for (const QString& statement : statements) {
        if (!m_db.exec(statement, message)) {
            m_db.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return m_db.exec(QStringLiteral("COMMIT"), message);
}

QString PersistentStore::wordIndexTable(const EntityDescription* entity) const
{
    return m_wordIndexes.value(layout(entity).table);
}

// What the insert trigger adds a row, for every row from firstKey on.
bool PersistentStore::fillWordIndexOfNewRows(
    const TableLayout* table, const QStringList& triggers, qint64 firstKey, QString* message)
{
    const QString name = m_wordIndexes.value(table);
    if (name.isEmpty() || !triggers.contains(name + QStringLiteral("_insert")))
        return true;
    QStringList quotedColumns;
    QStringList values;
    for (const QString& column : wordIndexColumns(*table)) {
        quotedColumns.append(quoted(column));
        values.append(QStringLiteral("kfold(%1, 1, 1)").arg(quoted(column)));
    }
    return fillFromKey(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT pk, %3 FROM %4 WHERE pk >= ?")
                           .arg(quoted(name), quotedColumns.join(QStringLiteral(", ")),
                               values.join(QStringLiteral(", ")), quoted(table->name)),
        firstKey, message);
}
