/*
 * Wraps one SQLite connection: opening it with extended result codes and a five-second busy
 * timeout, running SQL, and preparing statements cached by their exact text and lent out as
 * SqlStatement objects. While a recording is set, exec hands SQL to it instead of running it, and
 * statements that write are lent together with the recording. The cache is cleared on close and
 * after an encoding change, and the connection's text encoding is read again whenever it may
 * differ.
 */
#include "SqlConnection.h"

#include "SqlRecording.h"

#include <cerrno>
#include <sqlite3.h>

namespace
{

// SQLite tells a write that found no room as "database or disk is full", but one that failed
// making the shared-memory file or a page of the log as "disk I/O error"; the system's own error
// says which it was.
QString errorOf(sqlite3* db)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // Masking keeps the primary code: SQLITE_IOERR_WRITE, 778, gives 10, SQLITE_IOERR.
    const int primary = sqlite3_extended_errcode(db) & 0xff;
    const int cause = sqlite3_system_errno(db);
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL)
        && (cause == ENOSPC || cause == EFBIG || cause == EDQUOT))
        return primary == SQLITE_FULL ? message : QStringLiteral("the disk is full (%1)").arg(message);
    return message;
}

} // namespace

void SqlConnection::Finalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

SqlConnection::~SqlConnection()
{
    close();
}

bool SqlConnection::open(const QString& path, int flags, QString* error)
{
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails; its message is read from
        // it and it is then closed.
        if (error)
            *error = db ? errorOf(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
    readTextEncoding();
    return true;
}

void SqlConnection::readTextEncoding()
{
    sqlite3_stmt* stmt = nullptr;
    m_textIsUtf16 = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA encoding", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        m_textIsUtf16
            = qstrncmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "UTF-16", 6) == 0;
    sqlite3_finalize(stmt);
}

void SqlConnection::close()
{
    // Cached statements are finalized first, since sqlite3_close refuses to close while prepared
    // statements remain.
    clearStatementCache();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void SqlConnection::clearStatementCache()
{
    m_statements.clear();
}

bool SqlConnection::exec(const QString& sql, QString* error)
{
    if (!m_db) {
        if (error)
            *error = QStringLiteral("database is not open");
        return false;
    }
    if (m_recording) {
        m_recording->exec(sql);
        // While recording, nothing runs and the SQL is reported as done.
        return true;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = (rc & 0xff) == SQLITE_IOERR || !message ? errorOf(m_db) : QString::fromUtf8(message);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SqlConnection::setTextEncoding(const QString& encoding, QString* error)
{
    if (!exec(QStringLiteral("PRAGMA encoding = '%1'").arg(encoding), error))
        return false;
    // Cached statements bind and read text as the old encoding said.
    clearStatementCache();
    readTextEncoding();
    return true;
}

SqlStatement SqlConnection::prepare(const QString& sql, QString* error)
{
    if (!m_db) {
        if (error)
            *error = QStringLiteral("database is not open");
        return SqlStatement();
    }
    if (auto cached = m_statements.find(sql); cached != m_statements.end()) {
        // Rewound even so: a caller further up may still hold this statement mid-step.
        SqlStatement statement = lend(sql, cached->second.get());
        statement.reset();
        return statement;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(
        m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // Ownership is taken before the check so that a statement left by a failed prepare is
    // finalized.
    StatementPtr owned(stmt);
    if (rc != SQLITE_OK || !stmt) {
        if (error)
            *error = lastError();
        return SqlStatement();
    }
    // The cache keeps ownership; the lent SqlStatement only uses the handle.
    return lend(sql, m_statements.emplace(sql, std::move(owned)).first->second.get());
}

SqlStatement SqlConnection::lend(const QString& sql, sqlite3_stmt* stmt)
{
    // Only statements that write go through the recording, which is given their parameter count;
    // read-only ones still run on the database.
    if (m_recording && !sqlite3_stmt_readonly(stmt))
        return SqlStatement(stmt, m_textIsUtf16, m_recording,
            m_recording->statement(sql, sqlite3_bind_parameter_count(stmt)));
    return SqlStatement(stmt, m_textIsUtf16);
}

QString SqlConnection::lastError() const
{
    return m_db ? errorOf(m_db) : QStringLiteral("database is not open");
}
