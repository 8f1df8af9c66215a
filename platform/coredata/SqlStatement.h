#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>

class SqlRecording;
struct sqlite3_stmt;

// Text goes to and comes from SQLite as UTF-8, the store's encoding. A lone surrogate, which QString may
// hold, is written as its own three bytes and read back as itself, so every string round-trips exactly.
QString stringFromUtf8Bytes(const void* data, int bytes);
// UTF-16 text from SQLite, which may hand out unaligned pointers into its pages.
QString stringFromUtf16Bytes(const void* data, int bytes);
// Writes at most three bytes a UTF-16 unit; returns the end.
char* encodeUtf8(char* out, QStringView text);
QByteArray utf8Text(QStringView text);
void bindUtf8Text(sqlite3_stmt* statement, int index, QStringView value);

// A prepared statement lent out by its connection's statement cache (SqlConnection::prepare).
// It does not own the statement: leaving scope resets it and clears its bindings, so an early
// return never leaves a cached statement mid-step (holding a read transaction open) or carrying
// stale bindings into its next use. Move-only; a default-constructed or moved-from handle is
// invalid and does nothing. It must not outlive its connection or a clearing of the cache, and is
// used on one thread at a time, as its connection is.
class SqlStatement
{
public:
    SqlStatement() = default;
    // textIsUtf16: the connection's database keeps UTF-16, as early stores did; its text is then
    // bound and read as UTF-16, so that lone surrogates survive there too.
    explicit SqlStatement(sqlite3_stmt* stmt, bool textIsUtf16 = false)
        : m_stmt(stmt)
        , m_textIsUtf16(textIsUtf16)
    {
    }
    // A statement that writes, lent while its connection records (SqlConnection::startRecording):
    // its bindings and runs go to the recording, and SQLite is not asked to run it.
    SqlStatement(sqlite3_stmt* stmt, bool textIsUtf16, SqlRecording* recording, int recorded)
        : m_stmt(stmt)
        , m_textIsUtf16(textIsUtf16)
        , m_recording(recording)
        , m_recorded(recorded)
    {
    }
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // False when preparing failed; no other member may then be called.
    bool isValid() const { return m_stmt != nullptr; }
    explicit operator bool() const { return isValid(); }

    // Back to before the first step, with all parameters NULL.
    void reset();
    // 1-based parameter index; an invalid QVariant binds NULL.
    void bind(int index, const QVariant& value);
    void bindInt64(int index, qint64 value);
    void bindText(int index, const QString& value);
    void bindDouble(int index, double value);
    void bindBlob(int index, const QByteArray& value);
    void bindNull(int index);
    // The highest parameter index the statement uses.
    int parameterCount() const;

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Runs to completion and rewinds, keeping the bindings; true when it ended without error.
    bool run();
    // As run, and the run must change `expectedChanges` rows, or it fails with `failure` in `why`
    // (SQLite's own words for an error). A recorded statement is only checked when the recording
    // plays, and the recording then fails with `failure`.
    // `failure` is asked for only when it is needed.
    bool run(int expectedChanges, const std::function<QString()>& failure, QString* why);

    int columnCount() const;
    bool isNull(int column) const;
    int columnType(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column's value in its stored SQL type (integer, real, text, blob or invalid for NULL).
    QVariant value(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_textIsUtf16 = false;
    SqlRecording* m_recording = nullptr;
    int m_recorded = -1;
};
