#include "StoreRecovery.h"

#include "PersistentStorePrivate.h"
#include "SqlConnection.h"

#include <QFile>
#include <QSet>
#include <limits>
#include <optional>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

namespace
{

struct Table {
    QString name;
    QString sql;
    // The columns rows are read in order of: the row key, or a pair table's two keys; none for a
    // table of another form, which is read once from the start.
    QStringList key;
};

// The tables holding the store's own rows: not SQLite's, nor what is made again from the rows
// (a word index is a virtual table whose shadow tables share its name; member counts; the indexes
// kept for layers above, made again on their next need).
QList<Table> tablesToCopy(SqlConnection& db, QString* message)
{
    SqlStatement list = db.prepare(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL "
                       "ORDER BY rowid"),
        message);
    if (!list)
        return {};
    QList<Table> tables;
    QStringList virtualTables;
    int rc;
    while ((rc = list.step()) == SQLITE_ROW) {
        Table table { list.text(0), list.text(1), { QStringLiteral("rowid") } };
        if (table.sql.startsWith(QStringLiteral("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive))
            virtualTables.append(table.name);
        else if (!table.name.startsWith(QStringLiteral("sqlite_"))
            && !table.name.startsWith(QStringLiteral("counts_"))
            && !table.name.startsWith(QStringLiteral("kept_")))
            tables.append(table);
    }
    if (rc != SQLITE_DONE) {
        *message = db.lastError();
        return {};
    }
    tables.removeIf([&virtualTables](const Table& table) {
        return std::any_of(virtualTables.begin(), virtualTables.end(),
            [&table](const QString& name) { return table.name.startsWith(name + QLatin1Char('_')); });
    });
    for (Table& table : tables) {
        if (!table.sql.contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive))
            continue;
        const bool pair = table.sql.contains(QStringLiteral("PRIMARY KEY (a, b)"));
        table.key = pair ? QStringList { QStringLiteral("a"), QStringLiteral("b") } : QStringList();
    }
    return tables;
}

// One table's rows read in key order from a given key on, each written to the copy.
class TableCopy
{
public:
    TableCopy(SqlConnection& from, SqlConnection& to, const Table& table)
        : m_from(from)
        , m_to(to)
        , m_table(table)
    {
    }

    // False when the copy's statement cannot be made.
    bool prepare(QString* message)
    {
        SqlStatement probe
            = m_from.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoted(m_table.name)), message);
        if (!probe)
            return false;
        m_columns = probe.columnCount();
        QStringList marks;
        for (int i = 0; i < m_columns; ++i)
            marks.append(QStringLiteral("?"));
        m_insert = m_to.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 VALUES (%2)")
                                    .arg(quoted(m_table.name), marks.join(QLatin1Char(','))),
            message);
        return bool(m_insert);
    }

    struct Pass {
        bool whole = false; // read to the end without a damaged page
        qint64 rows = 0;
        QVariantList lastKey;
    };

    // Rows after `after` (all when empty) and, for a row key, below `below`; descending reads
    // from the end down to `after`.
    Pass read(const QVariantList& after, bool descending, std::optional<qint64> from = std::nullopt,
        std::optional<qint64> below = std::nullopt)
    {
        Pass pass;
        const QString keys = m_table.key.join(QStringLiteral(", "));
        QStringList conditions;
        QVariantList bindings;
        if (!after.isEmpty()) {
            QStringList marks;
            for (qsizetype i = 0; i < after.size(); ++i)
                marks.append(QStringLiteral("?"));
            conditions.append(QStringLiteral("(%1) > (%2)").arg(keys, marks.join(QLatin1Char(','))));
            bindings += after;
        }
        if (from) {
            conditions.append(QStringLiteral("rowid >= ?"));
            bindings.append(*from);
        }
        if (below) {
            conditions.append(QStringLiteral("rowid < ?"));
            bindings.append(*below);
        }
        QString sql = QStringLiteral("SELECT %1%2* FROM %3")
                          .arg(keys, keys.isEmpty() ? QString() : QStringLiteral(", "), quoted(m_table.name));
        if (!conditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        if (!keys.isEmpty()) {
            QStringList order = m_table.key;
            for (QString& column : order)
                column += descending ? QStringLiteral(" DESC") : QString();
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        }
        SqlStatement select = m_from.prepare(sql);
        if (!select)
            return pass;
        for (qsizetype i = 0; i < bindings.size(); ++i)
            select.bind(int(i + 1), bindings.at(i));
        const int skip = int(m_table.key.size());
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            for (int i = 0; i < m_columns; ++i)
                sqlite3_bind_value(m_insert.handle(), i + 1, sqlite3_column_value(select.handle(), skip + i));
            if (m_insert.run())
                ++pass.rows;
            pass.lastKey.clear();
            for (int i = 0; i < skip; ++i)
                pass.lastKey.append(select.value(i));
        }
        pass.whole = rc == SQLITE_DONE;
        return pass;
    }

    // Copies every row it reaches; false when damaged pages hid some.
    bool copy(qint64* rows)
    {
        const Pass forward = read({}, false);
        *rows += forward.rows;
        if (forward.whole)
            return true;
        if (m_table.key.isEmpty())
            return false;
        // From the end back towards the damage; what lies between is probed for in growing steps.
        const Pass backward = read(forward.lastKey, true);
        *rows += backward.rows;
        if (m_table.key.size() != 1)
            return false;
        qint64 low = forward.lastKey.isEmpty() ? 0 : forward.lastKey.first().toLongLong();
        const qint64 high = backward.lastKey.isEmpty() ? std::numeric_limits<qint64>::max()
                                                       : backward.lastKey.first().toLongLong();
        qint64 step = 1;
        for (int probe = 0; probe < StoreRecovery::kMostProbes && step > 0 && low < high - step; ++probe) {
            const Pass found = read({}, false, low + step, high);
            *rows += found.rows;
            if (found.whole)
                break;
            if (found.rows > 0) {
                low = found.lastKey.first().toLongLong();
                step = 1;
            } else {
                step *= 2;
            }
        }
        return false;
    }

private:
    SqlConnection& m_from;
    SqlConnection& m_to;
    const Table& m_table;
    SqlStatement m_insert;
    int m_columns = 0;
};

QSet<qint64> keysOf(SqlConnection& db, const QString& sql, bool* whole)
{
    QSet<qint64> keys;
    SqlStatement select = db.prepare(sql);
    int rc = select ? SQLITE_ROW : SQLITE_ERROR;
    while (select && (rc = select.step()) == SQLITE_ROW)
        keys.insert(select.int64(0));
    *whole = rc == SQLITE_DONE;
    return keys;
}

// The rows of a cut table that were there but could not be copied, as the table's indexes still
// list them: an index lies in pages of its own, which the damage may have spared. Nothing when no
// index of the table reads whole.
std::optional<qint64> rowsMissed(SqlConnection& from, SqlConnection& to, const QString& table)
{
    SqlStatement indexes = from.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"));
    if (!indexes)
        return std::nullopt;
    indexes.bind(1, table);
    QStringList names;
    while (indexes.step() == SQLITE_ROW)
        names.append(indexes.text(0));
    bool whole = false;
    const QSet<qint64> copied = keysOf(to, QStringLiteral("SELECT rowid FROM %1").arg(quoted(table)), &whole);
    if (!whole)
        return std::nullopt;
    std::optional<qint64> missed;
    for (const QString& index : std::as_const(names)) {
        const QSet<qint64> listed = keysOf(from,
            QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2").arg(quoted(table), quoted(index)), &whole);
        if (!whole)
            continue;
        qint64 absent = 0;
        for (qint64 key : listed)
            absent += copied.contains(key) ? 0 : 1;
        missed = std::max(missed.value_or(0), absent);
    }
    return missed;
}

qint64 pragmaValue(SqlConnection& db, const char* name)
{
    SqlStatement pragma = db.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
    return pragma && pragma.step() == SQLITE_ROW ? pragma.int64(0) : 0;
}

void removeStoreFiles(const QString& path)
{
    for (const QString& suffix :
        { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") })
        QFile::remove(path + suffix);
}

} // namespace

StoreRecovery::Result StoreRecovery::copyReadableRows(const QString& damaged, const QString& target)
{
    Result result;
    SqlConnection from;
    const ReadOnlyTarget source = readOnlyTarget(damaged);
    if (!from.open(source.name, source.flags, &result.failure))
        return result;
    registerStoreFunctions(from.handle());
    const QList<Table> tables = tablesToCopy(from, &result.failure);
    if (tables.isEmpty()) {
        if (result.failure.isEmpty())
            result.failure = QStringLiteral("The file lists no tables that can be read.");
        return result;
    }
    removeStoreFiles(target);
    SqlConnection to;
    if (!to.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &result.failure))
        return result;
    registerStoreFunctions(to.handle());
    const QString header = QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2; "
                                          "PRAGMA synchronous = FULL; BEGIN;")
                               .arg(pragmaValue(from, "application_id"))
                               .arg(pragmaValue(from, "user_version"));
    bool ok = to.exec(header, &result.failure);
    for (const Table& table : tables) {
        if (!ok)
            break;
        TableCopy copy(from, to, table);
        ok = to.exec(table.sql, &result.failure) && copy.prepare(&result.failure);
        if (ok && !copy.copy(&result.rowsCopied)) {
            result.tablesCut.append(table.name);
            if (const std::optional<qint64> missed = rowsMissed(from, to, table.name))
                result.rowsMissed.insert(table.name, *missed);
        }
    }
    if (ok)
        ok = to.exec(QStringLiteral("COMMIT"), &result.failure);
    to.close();
    if (!ok) {
        removeStoreFiles(target);
        return result;
    }
    result.made = true;
    return result;
}

QString StoreRecovery::tableOfEntity(const QString& rootEntityName)
{
    return QStringLiteral("t_") + rootEntityName;
}
