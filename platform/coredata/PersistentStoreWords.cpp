#include "AttributeDescription.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"

#include <sqlite3.h>

using PersistentStorePrivate::quoted;

namespace
{

QStringList existingTables(SqlConnection& db)
{
    QStringList names;
    SqlStatement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (list && list.step() == SQLITE_ROW)
        names.append(list.text(0));
    return names;
}

QStringList columnsOf(SqlConnection& db, const QString& table)
{
    QStringList names;
    SqlStatement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (info && info.step() == SQLITE_ROW)
        names.append(info.text(1));
    return names;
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
    const QStringList tables = existingTables(m_db);
    for (const auto& table : m_tables) {
        const QStringList columns = wordIndexColumns(*table);
        if (columns.isEmpty())
            continue;
        const QString name = QStringLiteral("words_") + table->name;
        bool present = tables.contains(name);
        if (present && columnsOf(m_db, name) != columns) {
            if (m_readOnly)
                continue; // answered by reading the text
            if (!m_db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(name)), message))
                return false;
            present = false;
        }
        if (!m_readOnly && !makeWordIndex(*table, name, columns, !present || m_migrated, message))
            return false;
        if (present || !m_readOnly)
            m_wordIndexes.insert(table.get(), name);
    }
    return true;
}

// The triggers hold the folding function of this connection, so only this code writes the store.
bool PersistentStore::makeWordIndex(
    const TableLayout& table, const QString& name, const QStringList& columns, bool fill, QString* message)
{
    QStringList quotedColumns;
    QStringList newValues;
    QStringList rowValues;
    for (const QString& column : columns) {
        quotedColumns.append(quoted(column));
        newValues.append(QStringLiteral("kfold(new.%1, 1, 1)").arg(quoted(column)));
        rowValues.append(QStringLiteral("kfold(%1, 1, 1)").arg(quoted(column)));
    }
    const QString list = quotedColumns.join(QStringLiteral(", "));
    const QString insert = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.pk, %3);")
                               .arg(quoted(name), list, newValues.join(QStringLiteral(", ")));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE rowid = old.pk;").arg(quoted(name));
    QStringList statements {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, tokenize = 'unicode61 "
                       "remove_diacritics 0')")
            .arg(quoted(name), list),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(quoted(name + QStringLiteral("_insert")), quoted(table.name), insert),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
            .arg(quoted(name + QStringLiteral("_update")), list, quoted(table.name), remove, insert),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END")
            .arg(quoted(name + QStringLiteral("_delete")), quoted(table.name), remove),
    };
    if (fill)
        statements << QStringLiteral("DELETE FROM %1").arg(quoted(name))
                   << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT pk, %3 FROM %4")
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
    SqlStatement fill
        = m_db.prepare(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT pk, %3 FROM %4 WHERE pk >= ?")
                           .arg(quoted(name), quotedColumns.join(QStringLiteral(", ")),
                               values.join(QStringLiteral(", ")), quoted(table->name)),
            message);
    if (!fill)
        return false;
    fill.bindInt64(1, firstKey);
    if (!fill.run()) {
        *message = m_db.lastError();
        return false;
    }
    return true;
}
