/*
 * Reads and writes the XML form of property lists. XmlReader walks a QXmlStreamReader tag by tag,
 * descending from readValue into readDict and readArray and converting each leaf element's text.
 * The first failure is stored with its line number, every step checks failed(), and read() turns
 * that into the reason. XmlWriter builds the whole document in memory in one pass, indented with
 * tabs by depth, and stops at the first value it cannot carry. Both sides refuse text that XML 1.0
 * cannot hold.
 */
#include "PropertyListCodec.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace PropertyListCodec
{

namespace
{

// XML 1.0 has no way to carry most control characters or unpaired surrogates.
std::optional<char16_t> characterXmlCannotCarry(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE
            || u == 0xFFFF)
            return u;
    }
    return std::nullopt;
}

QString cannotCarry(char16_t character)
{
    // Padded with zeros to at least four hex digits, so 0x1 appears as "U+0001".
    return QStringLiteral("the text holds the character U+%1, which XML cannot carry")
        .arg(uint(character), 4, 16, QLatin1Char('0'));
}

class XmlReader
{
public:
    explicit XmlReader(const QByteArray& data)
        : m_reader(data)
    {
    }

    // Any failure along the way yields an invalid QVariant with *reason set, never a partial tree.
    QVariant read(QString* reason)
    {
        QVariant value = readDocument();
        if (!m_failure.isEmpty()) {
            *reason = m_failure;
            return {};
        }
        return value;
    }

private:
    QXmlStreamReader m_reader;
    QString m_failure;

    QVariant fail(const QString& why)
    {
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("%1 (line %2)").arg(why, QString::number(m_reader.lineNumber()));
        return {};
    }
    bool failed() const { return !m_failure.isEmpty(); }

    // Moves to the next start or end tag; comments, processing instructions and white space
    // between tags are skipped, anything else is an error.
    bool nextTag()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            // Text between tags may only be white space. For example, an "x" between two <string>
            // elements fails.
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace()) {
                    fail(QStringLiteral("unexpected text"));
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                fail(m_reader.errorString());
                return false;
            // Comments, processing instructions, the document start and the DTD all land here and
            // are skipped.
            default:
                break;
            }
        }
        // Running out of tokens while a tag is still expected is a failure, reported with the
        // parser's own error when it has one.
        fail(m_reader.hasError() ? m_reader.errorString() : QStringLiteral("unexpected end of document"));
        return false;
    }

    QVariant readDocument()
    {
        if (!nextTag())
            return {};
        QVariant value;
        // The root may be <plist> holding exactly one value, or a bare value element with no
        // wrapper.
        if (m_reader.name() == QLatin1String("plist")) {
            if (!nextTag())
                return {};
            if (m_reader.isEndElement())
                return fail(QStringLiteral("the plist element holds no value"));
            value = readValue(1);
            // After the value, the next tag must be </plist>, so a second value fails.
            if (failed() || !nextTag())
                return {};
            if (!m_reader.isEndElement())
                return fail(QStringLiteral("the plist element holds more than one value"));
        } else {
            value = readValue(1);
            if (failed())
                return {};
        }
        // Reads the rest of the document, so trailing text or malformed XML after the value fails
        // the whole read.
        while (!m_reader.atEnd()) {
            const auto token = m_reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                return fail(m_reader.errorString());
            if (token == QXmlStreamReader::Characters && !m_reader.isWhitespace())
                return fail(QStringLiteral("text after the property list"));
        }
        if (m_reader.hasError())
            return fail(m_reader.errorString());
        return value;
    }

    QString readText()
    {
        // ErrorOnUnexpectedElement turns a child element inside, say, a <string> into a parse
        // error. On return the reader sits on the element's end tag.
        const QString text = m_reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_reader.hasError())
            fail(m_reader.errorString());
        // A declared encoding can decode to what XML itself cannot hold (UTF-7 to a lone
        // surrogate): such a list could never be written back.
        else if (const std::optional<char16_t> character = characterXmlCannotCarry(text))
            fail(cannotCarry(*character));
        return text;
    }

    QVariant readValue(int depth)
    {
        // Depth is 1 for the top value and rises by one for each dict or array, which bounds the
        // recursion on deeply nested input.
        if (depth > MaxDepth)
            return fail(QStringLiteral("nested too deeply"));
        const QString name = m_reader.name().toString();
        if (name == QLatin1String("dict"))
            return readDict(depth);
        if (name == QLatin1String("array"))
            return readArray(depth);
        const QString text = readText();
        if (failed())
            return {};
        if (name == QLatin1String("string"))
            return text;
        // Numbers, booleans and dates are trimmed, so white space around them is allowed; string
        // text is kept exactly.
        if (name == QLatin1String("integer"))
            return parseInteger(text.trimmed());
        if (name == QLatin1String("real"))
            return parseReal(text.trimmed());
        // <true/> and <false/> must be empty, so "<true>yes</true>" fails.
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            if (!text.trimmed().isEmpty())
                return fail(QStringLiteral("<%1> holds text").arg(name));
            return name == QLatin1String("true");
        }
        if (name == QLatin1String("date"))
            return parseDate(text.trimmed());
        if (name == QLatin1String("data"))
            return parseData(text);
        return fail(QStringLiteral("unknown element <%1>").arg(name));
    }

    QVariant readDict(int depth)
    {
        QVariantMap map;
        for (;;) {
            if (!nextTag())
                return {};
            if (m_reader.isEndElement())
                return map;
            // Each entry is a <key> followed by exactly one value element. A value without a key,
            // or a key at the end of the dict, fails.
            if (m_reader.name() != QLatin1String("key"))
                return fail(
                    QStringLiteral("<%1> where a <key> was expected").arg(m_reader.name().toString()));
            const QString key = readText();
            if (failed() || !nextTag())
                return {};
            if (m_reader.isEndElement())
                return fail(QStringLiteral("the key \"%1\" has no value").arg(key));
            QVariant value = readValue(depth + 1);
            if (failed())
                return {};
            // A repeated key overwrites the earlier value, so the last one wins.
            map.insert(key, value);
        }
    }

    QVariant readArray(int depth)
    {
        QVariantList list;
        for (;;) {
            if (!nextTag())
                return {};
            if (m_reader.isEndElement())
                return list;
            QVariant value = readValue(depth + 1);
            if (failed())
                return {};
            list.append(value);
        }
    }

    QVariant parseInteger(const QString& text)
    {
        QString digits = text;
        bool negative = false;
        // One sign is allowed, then an optional 0x. For example, "-0x10" becomes negative with
        // magnitude 16 in base 16, giving -16.
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
            negative = digits.startsWith(QLatin1Char('-'));
            digits.remove(0, 1);
        }
        int base = 10;
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            base = 16;
            digits.remove(0, 2);
        }
        // The first remaining character must be a letter or digit, so a second sign or a space
        // after the stripped one, as in "+-5" or "- 5", is refused.
        bool ok = !digits.isEmpty() && digits.at(0).isLetterOrNumber();
        const quint64 magnitude = ok ? digits.toULongLong(&ok, base) : 0;
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not an integer").arg(text));
        if (!negative) {
            // A value above qint64's range stays unsigned, so "9223372036854775808" becomes a
            // quint64.
            if (magnitude > quint64(std::numeric_limits<qint64>::max()))
                return QVariant::fromValue<quint64>(magnitude);
            return QVariant::fromValue<qint64>(qint64(magnitude));
        }
        // A negative magnitude may reach 2^63, one more than qint64's maximum. 0 - magnitude is
        // computed in unsigned arithmetic, so "-9223372036854775808" becomes qint64's minimum
        // without overflowing.
        if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            return fail(QStringLiteral("\"%1\" is out of range").arg(text));
        return QVariant::fromValue<qint64>(qint64(0 - magnitude));
    }

    QVariant parseReal(const QString& text)
    {
        const QString lower = text.toLower();
        // The special spellings match without regard to case and include the ones realText writes,
        // so NaN and the infinities round-trip.
        if (lower == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (lower == QLatin1String("inf") || lower == QLatin1String("+inf")
            || lower == QLatin1String("infinity") || lower == QLatin1String("+infinity"))
            return std::numeric_limits<double>::infinity();
        if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double value = text.toDouble(&ok);
        // Any other text must be a finite number, so an overflowing value such as "1e999" fails
        // rather than becoming infinity.
        if (!ok || !std::isfinite(value))
            return fail(QStringLiteral("\"%1\" is not a real number").arg(text));
        return value;
    }

    // The latest moment an XML date can hold. Year 9999 is also the writer's upper bound, and the
    // milliseconds are at their maximum.
    static QDateTime lastXmlDate() { return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC); }

    QVariant parseDate(const QString& text)
    {
        // Only the full UTC form ending in Z is accepted, with an optional fraction of any length.
        // There is no offset and no date-only form.
        static const QRegularExpression pattern(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?Z$"));
        const QRegularExpressionMatch match = pattern.match(text);
        const QDate date = match.hasMatch()
            ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
            : QDate();
        const QTime time = match.hasMatch()
            ? QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt())
            : QTime();
        // QDate and QTime check the numbers, so "2023-02-30" or hour 24 fails even though the
        // pattern matched.
        if (!date.isValid() || !time.isValid())
            return fail(QStringLiteral("\"%1\" is not a date").arg(text));
        QDateTime result(date, time, Qt::UTC);
        const QString fraction = match.captured(7);
        // For example, at 9999-12-31T23:59:59 a fraction of .9999 would round to 1000 ms but is
        // capped at 999.
        if (!fraction.isEmpty()) {
            // For example, ".1234" reads as 0.1234 s and rounds to 123 ms, while ".9996" rounds to
            // 1000 ms and carries into the next second.
            const double seconds = QStringLiteral("0.%1").arg(fraction).toDouble();
            // Rounded to milliseconds, but never past the last moment XML dates carry, so that
            // whatever is read can be written back.
            result = result.addMSecs(
                std::min<qint64>(std::llround(seconds * 1000.0), result.msecsTo(lastXmlDate())));
        }
        return result;
    }

    QVariant parseData(const QString& text)
    {
        // White space, such as the line breaks between Base64 lines, is dropped before decoding.
        QByteArray compact;
        compact.reserve(text.size());
        for (QChar c : text) {
            // A character outside Latin-1 has no byte (toLatin1 gives 0) and becomes '!'. The
            // strict decoder then refuses it instead of dropping it silently.
            if (!c.isSpace())
                compact.append(c.toLatin1() ? c.toLatin1() : '!');
        }
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        // Any character that is not Base64 fails the whole element rather than being skipped.
        if (!decoded)
            return fail(QStringLiteral("<data> is not valid Base64"));
        return decoded.decoded;
    }
};

class XmlWriter
{
public:
    // *out is set only on success; on failure only *reason is written.
    bool write(const QVariant& value, QByteArray* out, QString* reason)
    {
        // The fixed header comes first. The top value is then written at depth 0, with no
        // indentation.
        m_out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n");
        if (!writeValue(value, 0)) {
            *reason = m_failure;
            return false;
        }
        m_out.append("</plist>\n");
        *out = m_out;
        return true;
    }

private:
    QByteArray m_out;
    QString m_failure;

    bool fail(const QString& why)
    {
        m_failure = why;
        return false;
    }

    // One tab per level, so the keys of the top dict, at depth 1, get one tab.
    void indent(int depth) { m_out.append(QByteArray(depth, '\t')); }

    bool appendEscaped(const QString& text)
    {
        // The whole text is checked first, so any surrogate met below is the high half of a valid
        // pair, and both units are encoded together.
        if (const std::optional<char16_t> character = characterXmlCannotCarry(text))
            return fail(cannotCarry(*character));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const char16_t u = c.unicode();
            if (c.isHighSurrogate()) {
                m_out.append(QStringView(text).mid(i, 2).toUtf8());
                ++i;
                continue;
            }
            // &, < and > are escaped. Quotes are left as they are, since element content allows
            // them.
            switch (u) {
            case '&':
                m_out.append("&amp;");
                break;
            case '<':
                m_out.append("&lt;");
                break;
            case '>':
                m_out.append("&gt;");
                break;
            case '\r':
                m_out.append("&#13;");
                break; // a literal one would be read back as "\n"
            default:
                // Every other character, including tab and LF, is written as its UTF-8 bytes.
                m_out.append(QStringView(&c, 1).toUtf8());
            }
        }
        return true;
    }

    bool writeText(const char* element, const QString& text, int depth)
    {
        indent(depth);
        m_out.append('<').append(element).append('>');
        if (!appendEscaped(text))
            return false;
        m_out.append("</").append(element).append(">\n");
        return true;
    }

    // Not escaped, so it is used only for text the writer makes itself: numbers, Base64 and dates,
    // all plain ASCII.
    void writeRaw(const char* element, const QByteArray& text, int depth)
    {
        indent(depth);
        m_out.append('<').append(element).append('>').append(text).append("</").append(element).append(">\n");
    }

    static QByteArray realText(double value)
    {
        // NaN and the infinities are spelled the way parseReal reads them back. Any other value is
        // written by to_chars with no precision, giving the shortest text that reads back as the
        // same double, for example "0.1".
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "+infinity" : "-infinity";
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QByteArray(buffer, result.ptr - buffer);
    }

    bool writeDict(const QVariant& value, int depth)
    {
        QList<QPair<QString, QVariant>> entries;
        // A QVariantHash has no order, so its keys are sorted and every write of the same hash
        // gives the same bytes. A QVariantMap already iterates in key order.
        if (value.metaType().id() == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            QStringList keys = hash.keys();
            keys.sort();
            for (const QString& key : keys)
                entries.append({ key, hash.value(key) });
        } else {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                entries.append({ it.key(), it.value() });
        }
        indent(depth);
        // An empty dict is written self-closing, which the reader sees as its end tag straight
        // away.
        if (entries.isEmpty()) {
            m_out.append("<dict/>\n");
            return true;
        }
        m_out.append("<dict>\n");
        for (const auto& [key, child] : entries) {
            if (!writeText("key", key, depth + 1) || !writeValue(child, depth + 1))
                return false;
        }
        indent(depth);
        m_out.append("</dict>\n");
        return true;
    }

    bool writeArray(const QVariantList& list, int depth)
    {
        indent(depth);
        if (list.isEmpty()) {
            m_out.append("<array/>\n");
            return true;
        }
        m_out.append("<array>\n");
        for (const QVariant& child : list) {
            if (!writeValue(child, depth + 1))
                return false;
        }
        indent(depth);
        m_out.append("</array>\n");
        return true;
    }

    bool writeValue(const QVariant& value, int depth)
    {
        if (depth > MaxDepth)
            return fail(QStringLiteral("the value is nested too deeply"));
        // kindOf chooses the element for each QVariant type. Anything it calls Unsupported ends at
        // the failure below, named by typeNameOf.
        switch (kindOf(value)) {
        case Kind::Dict:
            return writeDict(value, depth);
        case Kind::Array:
            return writeArray(value.toList(), depth);
        case Kind::String:
            return writeText("string", value.toString(), depth);
        case Kind::Integer:
            writeRaw("integer", QByteArray::number(value.toLongLong()), depth);
            return true;
        case Kind::Unsigned:
            // A value above qint64's range keeps all its unsigned digits, and parseInteger turns
            // it back into a quint64.
            writeRaw("integer", QByteArray::number(value.toULongLong()), depth);
            return true;
        case Kind::Real:
            writeRaw("real", realText(value.toDouble()), depth);
            return true;
        case Kind::Bool:
            indent(depth);
            m_out.append(value.toBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case Kind::Date: {
            // Converted to UTC, as the trailing Z states. A year outside 1 to 9999 cannot fill the
            // four-digit field the reader requires, and the format drops milliseconds.
            const QDateTime date = value.toDateTime().toUTC();
            if (date.date().year() < 1 || date.date().year() > 9999)
                return fail(QStringLiteral("the date %1 is outside what XML dates can carry")
                                .arg(date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))));
            // Whole seconds: other readers refuse a fraction here. Binary keeps milliseconds.
            writeRaw("date", date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toLatin1(), depth);
            return true;
        }
        case Kind::Data:
            writeRaw("data", value.toByteArray().toBase64(), depth);
            return true;
        case Kind::Unsupported:
            break;
        }
        return fail(QStringLiteral("a property list cannot hold %1").arg(typeNameOf(value)));
    }
};

} // namespace

QVariant readXml(const QByteArray& data, QString* reason)
{
    // A fresh reader for each call, so no failure or position carries over from one document to
    // the next.
    return XmlReader(data).read(reason);
}

bool writeXml(const QVariant& value, QByteArray* out, QString* reason)
{
    // A fresh writer for each call, so output and failure state start empty every time.
    return XmlWriter().write(value, out, reason);
}

} // namespace PropertyListCodec
