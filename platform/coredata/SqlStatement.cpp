/*
 * Converts text between QString and SQLite's encodings and wraps a borrowed sqlite3_stmt as
 * SqlStatement. Each binder and runner first checks m_recording: when it is set, values and runs
 * go to the SqlRecording under m_recorded and SQLite is not stepped. Text is bound and read as
 * UTF-16 when m_textIsUtf16 is set, else through encodeUtf8() and stringFromUtf8Bytes(), which
 * carry a lone surrogate as its own three bytes. Destruction and move-assignment reset the
 * statement held.
 */
#include "SqlStatement.h"

#include "SqlRecording.h"

#include <QStringEncoder>
#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace
{

// A surrogate encoded on its own as three bytes: 0xED is only ever a lead byte, and the second
// byte of every other character it leads is below 0xA0.
bool isEncodedSurrogate(const unsigned char* bytes, qsizetype at, qsizetype size)
{
    // U+D800 to U+DFFF encode as ED A0 80 to ED BF BF; at + 2 < size keeps all three bytes inside
    // the text.
    return at + 2 < size && bytes[at] == 0xED && bytes[at + 1] >= 0xA0 && bytes[at + 1] <= 0xBF
        && (bytes[at + 2] & 0xC0) == 0x80;
}

// Plain UTF-8 by code point range, with no refusal of surrogates: a lone 0xDC00 gives ED B0 80,
// and U+00E9 gives C3 A9.
char* encodeCodePoint(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

QString stringFromUtf8Bytes(const void* data, int bytes)
{
    // A null pointer is an SQL NULL and gives a null QString.
    if (!data)
        return QString();
    // Empty text is not NULL: it reads back as an empty string, not a null one.
    if (bytes <= 0)
        return QStringLiteral("");
    const auto* text = static_cast<const unsigned char*>(data);
    const auto* lead = static_cast<const unsigned char*>(memchr(text, 0xED, size_t(bytes)));
    // No 0xED byte means no encoded surrogate, so Qt's decoder takes the whole text at once.
    if (!lead)
        return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
    QString result;
    result.reserve(bytes);
    qsizetype from = 0;
    // Text between surrogates goes to Qt's decoder in chunks from `from` to `at`; an 0xED that
    // leads a non-surrogate, such as ED 9F BF, is stepped over and decoded with its chunk.
    for (qsizetype at = lead - text; at < bytes;) {
        if (!isEncodedSurrogate(text, at, bytes)) {
            ++at;
            continue;
        }
        result += QString::fromUtf8(reinterpret_cast<const char*>(text + from), at - from);
        // The low six bits of the two trailing bytes rebuild the unit: ED B0 80 gives 0xD000 |
        // 0x30 << 6 | 0 = 0xDC00.
        result += QChar(char16_t(0xD000 | ((text[at + 1] & 0x3F) << 6) | (text[at + 2] & 0x3F)));
        at += 3;
        from = at;
    }
    result += QString::fromUtf8(reinterpret_cast<const char*>(text + from), bytes - from);
    return result;
}

QString stringFromUtf16Bytes(const void* data, int bytes)
{
    if (!data)
        return QString();
    // Fewer than two bytes hold no whole unit; an odd trailing byte is dropped by the division, so
    // 5 bytes give 2 units.
    if (bytes <= 1)
        return QStringLiteral("");
    QString text(bytes / int(sizeof(QChar)), Qt::Uninitialized);
    memcpy(text.data(), data, size_t(text.size()) * sizeof(QChar));
    return text;
}

char* encodeUtf8(char* out, QStringView text)
{
    // One pass, with no check of the pairs before it: most of a library's text is ASCII, and a
    // batch of opened cards binds hundreds of thousands of values. A lone surrogate is written as
    // its own code point.
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    while (at < end) {
        // Four units at a time while they are ASCII.
        while (end - at >= 4) {
            // Four units are read as one word, and each 16-bit lane is masked with 0xFF80, which
            // is nonzero for a unit of 0x80 or more in either byte order; memcpy avoids an
            // unaligned read.
            quint64 four = 0;
            memcpy(&four, at, sizeof(four));
            if (four & 0xFF80FF80FF80FF80ULL)
                break;
            out[0] = char(at[0]);
            out[1] = char(at[1]);
            out[2] = char(at[2]);
            out[3] = char(at[3]);
            at += 4;
            out += 4;
        }
        if (at == end)
            break;
        const char16_t c = *at++;
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        char32_t code = c;
        // A pair joins only when a high surrogate is followed by a low one: D83D DE00 gives
        // U+1F600, four bytes F0 9F 98 80 for two units.
        if (QChar::isHighSurrogate(c) && at < end && QChar::isLowSurrogate(*at))
            code = QChar::surrogateToUcs4(c, *at++);
        out = encodeCodePoint(out, code);
    }
    return out;
}

QByteArray utf8Text(QStringView text)
{
    // Sized for the worst case of three bytes a unit, then cut to what was written.
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    bytes.truncate(encodeUtf8(bytes.data(), text) - bytes.constData());
    return bytes;
}

void bindUtf8Text(sqlite3_stmt* statement, int index, QStringView value)
{
    // Encoded straight into a buffer SQLite takes over, so the text is copied once.
    char* buffer = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(value.size()) * 3 + 1));
    if (!buffer) {
        sqlite3_bind_null(statement, index);
        return;
    }
    char* end = encodeUtf8(buffer, value);
    sqlite3_bind_text64(statement, index, buffer, sqlite3_uint64(end - buffer), sqlite3_free, SQLITE_UTF8);
}

SqlStatement::~SqlStatement()
{
    // Resetting leaves the cached statement rewound with its bindings, and any recorded bindings,
    // cleared; a moved-from handle holds null and skips this.
    if (m_stmt)
        reset();
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_textIsUtf16(other.m_textIsUtf16)
    , m_recording(std::exchange(other.m_recording, nullptr))
    , m_recorded(other.m_recorded)
{
}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            reset();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_textIsUtf16 = other.m_textIsUtf16;
        m_recording = std::exchange(other.m_recording, nullptr);
        m_recorded = other.m_recorded;
    }
    return *this;
}

void SqlStatement::reset()
{
    // The recorded statement's bindings are cleared too, so the next handle lent for the same text
    // starts from NULLs in the recording as it does in SQLite.
    if (m_recording)
        m_recording->clearBindings(m_recorded);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqlStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

void SqlStatement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    // Every integer type, bool included, is bound as a 64-bit integer; a type not listed is bound
    // as its toString() text.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        bindInt64(index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        return;
    case QMetaType::QByteArray:
        bindBlob(index, value.toByteArray());
        return;
    default:
        bindText(index, value.toString());
        return;
    }
}

void SqlStatement::bindInt64(int index, qint64 value)
{
    if (m_recording)
        return m_recording->bind(m_recorded, index, value);
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqlStatement::bindText(int index, const QString& value)
{
    if (m_recording)
        return m_recording->bind(m_recorded, index, value);
    // Empty text is given a pointer to a literal empty string, so it binds as empty text rather
    // than NULL; SQLITE_TRANSIENT makes SQLite copy the units.
    if (m_textIsUtf16)
        sqlite3_bind_text16(m_stmt, index,
            value.isEmpty() ? static_cast<const void*>(u"") : value.constData(),
            int(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    else
        bindUtf8Text(m_stmt, index, value);
}

void SqlStatement::bindDouble(int index, double value)
{
    if (m_recording)
        return m_recording->bind(m_recorded, index, value);
    sqlite3_bind_double(m_stmt, index, value);
}

void SqlStatement::bindBlob(int index, const QByteArray& value)
{
    if (m_recording)
        return m_recording->bind(m_recorded, index, value);
    // A zero-length blob must stay a blob, not NULL.
    sqlite3_bind_blob64(m_stmt, index, value.isEmpty() ? "" : value.constData(), sqlite3_uint64(value.size()),
        SQLITE_TRANSIENT);
}

void SqlStatement::bindNull(int index)
{
    if (m_recording)
        return m_recording->bind(m_recorded, index, std::monostate());
    sqlite3_bind_null(m_stmt, index);
}

int SqlStatement::step()
{
    // A recorded step stands for one whole run and reports SQLITE_DONE, so a loop stepping to DONE
    // stops after one call and sees no rows.
    if (m_recording) {
        m_recording->run(m_recorded);
        return SQLITE_DONE;
    }
    return sqlite3_step(m_stmt);
}

bool SqlStatement::run(int expectedChanges, const std::function<QString()>& failure, QString* why)
{
    if (m_recording) {
        // failure() is called at once here, because the recording keeps its text until it plays.
        m_recording->expectChanges(m_recorded, expectedChanges, failure());
        m_recording->run(m_recorded);
        return true;
    }
    sqlite3* db = sqlite3_db_handle(m_stmt);
    if (!run()) {
        *why = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // sqlite3_changes counts the rows that the last finished INSERT, UPDATE or DELETE on the
    // connection changed: an update by key that expects 1 but matches none fails with failure().
    if (sqlite3_changes(db) != expectedChanges) {
        *why = failure();
        return false;
    }
    return true;
}

bool SqlStatement::run()
{
    if (m_recording) {
        m_recording->run(m_recorded);
        return true;
    }
    int rc;
    while ((rc = step()) == SQLITE_ROW) { }
    const bool ok = rc == SQLITE_DONE;
    // sqlite3_reset rewinds but keeps the bindings, so the same values can run again.
    sqlite3_reset(m_stmt);
    return ok;
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int SqlStatement::columnType(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

qint64 SqlStatement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqlStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString SqlStatement::text(int column) const
{
    if (m_textIsUtf16) {
        // The byte count is read after the text, since fetching the text may convert it and change
        // its length.
        const void* data = sqlite3_column_text16(m_stmt, column);
        return stringFromUtf16Bytes(data, sqlite3_column_bytes16(m_stmt, column));
    }
    const void* data = sqlite3_column_text(m_stmt, column);
    return stringFromUtf8Bytes(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArray SqlStatement::blob(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    if (!data)
        return QByteArray("", 0); // an empty blob, which is not NULL
    return QByteArray(static_cast<const char*>(data), bytes);
}

QVariant SqlStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        // fromValue<qint64> keeps the QVariant a 64-bit integer; NULL falls to the default, and
        // the invalid QVariant it gives is bound back as NULL by bind().
        return QVariant::fromValue<qint64>(int64(column));
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return QVariant();
    }
}
