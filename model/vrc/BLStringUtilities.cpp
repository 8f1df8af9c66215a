/*
 * Splits text into lines and trims characters from their ends. endOfLine() recognizes LF, CR,
 * CRLF, NEL, LS and PS as line breaks; lineRanges() and lineCount() walk every line, break
 * characters included, while lineArrayRanges() and nextLineArrayRange() trim each line of spaces
 * and tabs and skip the empty ones. The trimming functions share one range helper and return the
 * input itself when nothing is trimmed. stringWithSubstitute() replaces each character a predicate
 * matches.
 */
#include "BLStringUtilities.h"

#include "IsEmpty.h"

namespace BLStringUtilities
{
namespace
{

// Vertical tab and form feed do not end a line here, though isWhitespaceOrNewline() counts them as
// white space.
bool isLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == u'\u0085' || unit == u'\u2028' || unit == u'\u2029';
}

// A string made only of matching characters gives location = size and length 0.
Range trimmedRange(QStringView string, bool (*member)(QChar))
{
    qsizetype first = 0;
    qsizetype last = string.size();
    while (first < last && member(string.at(first)))
        ++first;
    while (last > first && member(string.at(last - 1)))
        --last;
    return { first, last - first };
}

QString trimmed(const QString& string, bool (*member)(QChar))
{
    const Range range = trimmedRange(string, member);
    // When nothing is trimmed, the same QString is returned, sharing its data instead of copying
    // it.
    if (range.length == string.size())
        return string;
    return string.mid(range.location, range.length);
}

} // namespace

// Asked of the ends of every line read: ASCII, nearly all of a card's text, is told without the
// Unicode tables (its only space separator is the space).
bool isWhitespace(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit < 0x80)
        return unit == u' ' || unit == u'\t';
    return character.category() == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(QChar character)
{
    const char16_t unit = character.unicode();
    // Tab through carriage return covers tab, line feed, vertical tab, form feed and carriage
    // return.
    if (unit < 0x80)
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    const QChar::Category category = character.category();
    // NEL (U+0085) is a control character, not a separator category, so it is named outright.
    return unit == u'\u0085' || category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

QString stringByTrimmingWhitespace(const QString& string)
{
    return trimmed(string, isWhitespace);
}

QString stringByTrimmingWhitespaceAndNewlines(const QString& string)
{
    return trimmed(string, isWhitespaceOrNewline);
}

QStringView viewByTrimmingWhitespaceAndNewlines(QStringView string)
{
    const Range range = trimmedRange(string, isWhitespaceOrNewline);
    return string.mid(range.location, range.length);
}

// Returns the index just past the break: in "a\r\nb" from 0 that is 3, for a lone "\r" it is one
// past it, and with no break it is the length.
qsizetype endOfLine(QStringView string, qsizetype start)
{
    const qsizetype length = string.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(string.constData());
    for (qsizetype i = start; i < length; ++i) {
        if (!isLineBreak(units[i]))
            continue;
        if (units[i] == u'\r' && i + 1 < length && units[i + 1] == u'\n')
            return i + 2;
        return i + 1;
    }
    return length;
}

QList<Range> lineRanges(const QString& string)
{
    QList<Range> ranges;
    qsizetype start = 0;
    // A trailing break adds no empty last line: "a\n" gives the single range {0, 2}, break
    // included.
    while (start < string.size()) {
        const qsizetype end = endOfLine(string, start);
        ranges.append({ start, end - start });
        start = end;
    }
    return ranges;
}

qsizetype lineCount(const QString& string)
{
    qsizetype count = 0;
    for (qsizetype start = 0; start < string.size(); start = endOfLine(string, start))
        ++count;
    return count;
}

QList<Range> lineArrayRanges(QStringView string)
{
    QList<Range> ranges;
    qsizetype start = 0;
    while (const std::optional<Range> line = nextLineArrayRange(string, start))
        ranges.append(*line);
    return ranges;
}

// `start` moves past every line, skipped ones too, so repeated calls resume where the last stopped
// and give nothing once the end is reached.
std::optional<Range> nextLineArrayRange(QStringView string, qsizetype& start)
{
    while (start < string.size()) {
        const qsizetype end = endOfLine(string, start);
        Range line = trimmedRange(string.mid(start, end - start), isWhitespace);
        line.location += start;
        start = end;
        if (!isEmpty(string.mid(line.location, line.length)))
            return line;
    }
    return std::nullopt;
}

QStringList lineArray(const QString& string)
{
    QStringList lines;
    for (const Range& range : lineArrayRanges(string))
        lines.append(string.mid(range.location, range.length));
    return lines;
}

// Returns the input unchanged when no character matches; otherwise copies the untouched prefix and
// then inserts `substitute`, of any length, for each match: replacing tabs in "a\tb" with two
// spaces gives "a  b".
QString stringWithSubstitute(
    const QString& string, const QString& substitute, const CharacterPredicate& forCharactersFromSet)
{
    qsizetype i = 0;
    while (i < string.size() && !forCharactersFromSet(string.at(i)))
        ++i;
    if (i == string.size())
        return string;
    QString result = string.left(i);
    result.reserve(string.size());
    for (; i < string.size(); ++i) {
        const QChar character = string.at(i);
        if (forCharactersFromSet(character))
            result += substitute;
        else
            result += character;
    }
    return result;
}

} // namespace BLStringUtilities
