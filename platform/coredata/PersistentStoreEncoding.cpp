#include "Log.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace PersistentStorePrivate;

namespace
{

qint64 pragmaValue(SqlConnection& db, const QString& name)
{
    SqlStatement pragma = db.prepare(QStringLiteral("PRAGMA %1").arg(name));
    return pragma && pragma.step() == SQLITE_ROW ? pragma.int64(0) : 0;
}

struct SchemaEntry {
    QString type;
    QString name;
    QString sql;
};

// What the file holds besides SQLite's own tables and the word indexes, which are made again
// from the rows: a word index is a virtual table, its shadow tables and triggers share its name.
QList<SchemaEntry> schemaToCopy(SqlConnection& db, QString* message)
{
    QList<SchemaEntry> entries;
    QStringList virtualTables;
    SqlStatement list = db.prepare(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"),
        message);
    if (!list)
        return {};
    while (list.step() == SQLITE_ROW) {
        const SchemaEntry entry { list.text(0), list.text(1), list.text(2) };
        if (entry.sql.startsWith(QStringLiteral("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive))
            virtualTables.append(entry.name);
        else if (!entry.name.startsWith(QStringLiteral("sqlite_")))
            entries.append(entry);
    }
    entries.removeIf([&virtualTables](const SchemaEntry& entry) {
        return std::any_of(virtualTables.begin(), virtualTables.end(),
            [&entry](const QString& table) { return entry.name.startsWith(table + QLatin1Char('_')); });
    });
    return entries;
}

bool copyRows(SqlConnection& from, SqlConnection& to, const QString& table, QString* message)
{
    SqlStatement select = from.prepare(QStringLiteral("SELECT * FROM %1").arg(quoted(table)), message);
    if (!select)
        return false;
    const int columns = select.columnCount();
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks.append(QStringLiteral("?"));
    SqlStatement insert = to.prepare(
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table), marks.join(QLatin1Char(','))),
        message);
    if (!insert)
        return false;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        // Everything but text is bound as SQLite holds it. Text is re-encoded here rather than by
        // SQLite, which would merge a lone surrogate with the unit after it.
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(select.handle(), i) != SQLITE_TEXT) {
                sqlite3_bind_value(insert.handle(), i + 1, sqlite3_column_value(select.handle(), i));
                continue;
            }
            bindUtf8Text(insert.handle(), i + 1,
                stringFromUtf16Bytes(
                    sqlite3_column_text16(select.handle(), i), sqlite3_column_bytes16(select.handle(), i)));
        }
        if (!insert.run()) {
            *message = to.lastError();
            return false;
        }
    }
    if (rc != SQLITE_DONE) {
        *message = from.lastError();
        return false;
    }
    return true;
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void syncFolder(const QString& path)
{
    const int fd
        = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString& encodingOfNewStores()
{
    static QString encoding = QStringLiteral("UTF-8");
    return encoding;
}

} // namespace

void PersistentStore::setNewStoreTextEncodingForTesting(const QString& encoding)
{
    encodingOfNewStores() = encoding.isEmpty() ? QStringLiteral("UTF-8") : encoding;
}

QString PersistentStore::newStoreTextEncoding()
{
    return encodingOfNewStores();
}

QString PersistentStore::convertedCopyPath() const
{
    return m_path + QStringLiteral(".utf8");
}

// Text is kept as UTF-8, half the size of the UTF-16 early libraries have. Such a library is
// rewritten into a new file that replaces it only when whole, so an interruption leaves the old
// one as it was. When the rewrite cannot be made the library stays as it is, its text bound and
// read as UTF-16.
bool PersistentStore::convertTextToUtf8(const QString& name, Error* error)
{
    if (m_readOnly)
        return true;
    // What an interrupted rewrite left.
    const QString copy = convertedCopyPath();
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    if (!m_db.textIsUtf16())
        return true;
    QString message;
    // Only a store nobody else has open can be replaced; going back from the log to a rollback
    // journal asks for exactly that, and leaves everything in the main file.
    SqlStatement mode = m_db.prepare(QStringLiteral("PRAGMA journal_mode = DELETE"), &message);
    const bool alone = mode && mode.step() == SQLITE_ROW && mode.text(0) == QLatin1String("delete");
    mode = SqlStatement();
    if (!alone || isLockedElsewhere(m_path)) {
        Log::log(QStringLiteral("The store “%1” keeps UTF-16 text for now: another program has it open.")
                     .arg(name));
        return true;
    }
    if (!writeUtf8Copy(copy, &message)) {
        Log::log(QStringLiteral("The store “%1” keeps UTF-16 text: %2").arg(name, message));
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
        return true;
    }
    m_db.close();
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(m_path).constData()) != 0) {
        Log::log(QStringLiteral("The store “%1” keeps UTF-16 text: %2")
                     .arg(name, QString::fromLocal8Bit(strerror(errno))));
        QFile::remove(copy);
    } else {
        syncFolder(m_path);
        Log::log(QStringLiteral("The store “%1” now keeps its text as UTF-8.").arg(name));
    }
    return openExistingFile(name, error);
}

bool PersistentStore::writeUtf8Copy(const QString& copy, QString* message)
{
    const QList<SchemaEntry> entries = schemaToCopy(m_db, message);
    if (entries.isEmpty()) {
        if (message->isEmpty())
            *message = QStringLiteral("its tables could not be listed");
        return false;
    }
    SqlConnection target;
    if (!target.open(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, message))
        return false;
    registerStoreFunctions(target.handle());
    const QString settings = QStringLiteral("PRAGMA page_size = %1; PRAGMA application_id = %2; PRAGMA "
                                            "user_version = %3;")
                                 .arg(pragmaValue(m_db, QStringLiteral("page_size")))
                                 .arg(pragmaValue(m_db, QStringLiteral("application_id")))
                                 .arg(pragmaValue(m_db, QStringLiteral("user_version")));
    if (!target.setTextEncoding(QStringLiteral("UTF-8"), message) || !target.exec(settings, message)
        || !target.exec(QStringLiteral("BEGIN IMMEDIATE"), message))
        return false;
    // Tables filled before their indexes and triggers are made: faster, and no trigger fires.
    for (const SchemaEntry& entry : entries) {
        if (entry.type != QLatin1String("table"))
            continue;
        if (!target.exec(entry.sql, message) || !copyRows(m_db, target, entry.name, message))
            return false;
    }
    for (const SchemaEntry& entry : entries) {
        if (entry.type != QLatin1String("table") && !target.exec(entry.sql, message))
            return false;
    }
    if (!target.exec(QStringLiteral("COMMIT"), message))
        return false;
    target.close();
    if (!syncFile(copy)) {
        *message = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}
