#include "VRCReader.h"

#include "BLStringUtilities.h"
#include "InputBudget.h"
#include "Log.h"
#include "OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <future>
#include <limits>
#include <optional>
#include <vector>

using BLStringUtilities::stringByTrimmingWhitespaceAndNewlines;
using BLStringUtilities::viewByTrimmingWhitespaceAndNewlines;

namespace
{

const QString startMarker = QStringLiteral("<<start>>");
const QString altStartMarker = QStringLiteral("<start<<");
const QString endMarker = QStringLiteral("<<end>>");
const QString altEndMarker = QStringLiteral(">end>>");
// A value's own text may hold lines that begin with "BEGIN" or "END"; only the lines as the
// writer writes them end a value whose end marker is missing.
const QString beginLine = QStringLiteral("BEGIN:VRECIPECARD");
const QString endLine = QStringLiteral("END:VRECIPECARD");
const QString degreeEscape = QStringLiteral("%C2%B0");
constexpr char16_t degreeSign = u'\u00B0';
constexpr qsizetype loggedLineLength = 300;

QString expandingTilde(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

constexpr qsizetype kPieceSize = 256 * 1024;
constexpr qsizetype kHeldWhole = 4 * kPieceSize;

// Text that is not UTF-8 read as ASCII, each byte outside it a replacement character, so that the
// whole cards in it still come through.
QString asciiText(QByteArrayView bytes, qsizetype* replaced = nullptr)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    qsizetype outside = 0;
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        outside += unit >= 0x80;
        *out++ = unit < 0x80 ? QChar(QLatin1Char(char(unit))) : QChar(QChar::ReplacementCharacter);
    }
    if (replaced)
        *replaced = outside;
    return text;
}

// A stretch of a file's text as the lines are walked: degree escapes read. A byte-order mark is
// left out at the start of the file only, as a decoder of the whole text would.
QString decodedStretch(QByteArrayView bytes, bool atStart, bool ascii)
{
    QString text;
    if (ascii) {
        text = asciiText(bytes);
    } else {
        QStringDecoder decoder(QStringConverter::Utf8,
            atStart ? QStringConverter::Flag::Default : QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(bytes);
    }
    return text.replace(degreeEscape, QChar(degreeSign));
}

// UTF-8 first, then what a byte-order mark names; text in neither is read as ASCII.
QString decodedText(const QByteArray& data, const QString& path)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;

    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(data);
    if (detected && *detected != QStringConverter::Utf8) {
        QStringDecoder decoder(*detected);
        text = decoder.decode(data);
        if (!decoder.hasError())
            return text;
    }

    qsizetype replaced = 0;
    text = asciiText(data, &replaced);
    Log::log(QStringLiteral("VRCReader: %1 is not UTF-8 text; read as ASCII with %2 bytes replaced")
                 .arg(path, QString::number(replaced)));
    return text;
}

// Where a piece of a file's bytes ends: after its last line feed (or, in lines that end in a
// carriage return alone, after the last return whose next byte is read), so that no line and no
// character is cut in two; all of them at the end of the file. -1 when one line is longer.
qsizetype pieceEnd(const QByteArray& bytes, bool atEnd)
{
    if (atEnd)
        return bytes.size();
    qsizetype feed = bytes.lastIndexOf('\n');
    if (feed < 0)
        feed = bytes.lastIndexOf('\r', bytes.size() - 2);
    return feed < 0 ? -1 : feed + 1;
}

void removeMarkers(QString& text, const QString& marker, const QString& alternative)
{
    if (text.contains(marker))
        text.remove(marker);
    else
        text.remove(alternative);
}

} // namespace

VRCReader::VRCReader()
    : m_allTags({ VRCBeginTag, VRCVersionTag, VRCNameTag, VRCOnlineIDTag, VRCCategoryTag, VRCCuisineTag,
        VRCDescriptionTag, VRCYieldTag, VRCCookTimeTag, QStringLiteral("CTIME"), VRCTotalTimeTag,
        VRCKitchenTag, VRCRatingTag, VRCIngredientTag, VRCDirectionTag, VRCNoteTag, VRCEndTag })
    , m_quickKeyTranslationTags({
          { VRCNameTag, QStringLiteral("name") },
          { VRCOnlineIDTag, QStringLiteral("onlineID") },
          { VRCDescriptionTag, QStringLiteral("recipeDescription") },
          { VRCYieldTag, QStringLiteral("yield") },
          { VRCCookTimeTag, QStringLiteral("cookTime") },
          { QStringLiteral("CTIME"), QStringLiteral("cookTime") },
          { VRCRatingTag, QStringLiteral("rating") },
          { VRCCategoryTag, QStringLiteral("category") },
          { VRCCuisineTag, QStringLiteral("cuisine") },
          { VRCKitchenTag, QStringLiteral("kitchen") },
      })
{
}

VRCReader::VRCReader(const QString& string)
    : VRCReader()
{
    m_workingString = string;
}

bool VRCReader::initWithContentsOfFile(const QString& path, Error* error)
{
    const QString expanded = expandingTilde(path);
    Error readError;
    std::optional<OutsideFile::Opened> file = OutsideFile::open(expanded, InputBudget::kCardFile, &readError);
    // A long file stays in the file while its text is checked, and is read a piece at a time as it
    // is walked when it is UTF-8; a short one is read whole, so that many dropped at once hold no
    // file open.
    const bool leftInFile = file && file->size() > kHeldWhole;
    std::optional<QByteArray> data;
    if (file && !leftInFile)
        data = file->readAll(&readError);
    if (!leftInFile && !data) {
        Log::logf(QStringLiteral("VRCReader: cannot read %1: %2"), expanded, readError.localizedDescription);
        if (error)
            *error = readError;
        return false;
    }
    m_check.reset();
    m_ascii = false;
    if (leftInFile) {
        m_file = std::make_shared<const OutsideFile::Opened>(std::move(*file));
        m_workingString.clear();
        m_check = TextCheck { 0, std::make_shared<QStringDecoder>(QStringConverter::Utf8), expanded };
    } else {
        m_file.reset();
        m_workingString = decodedText(*data, expanded);
    }
    return true;
}

bool VRCReader::checkText(qsizetype bytes) const
{
    if (!m_check)
        return true;
    TextCheck& check = *m_check;
    const qint64 size = m_file->size();
    bool utf8 = true;
    std::vector<QChar> scratch;
    for (qsizetype spent = 0; utf8 && check.checked < size && spent < bytes;) {
        const QByteArray piece = m_file->readAt(check.checked, std::min(kPieceSize, bytes - spent));
        scratch.resize(size_t(check.decoder->requiredSpace(piece.size())));
        check.decoder->appendToBuffer(scratch.data(), piece);
        utf8 = !piece.isEmpty() && !check.decoder->hasError();
        check.checked += piece.size();
        spent += piece.size();
    }
    if (utf8 && check.checked < size)
        return false;
    const std::optional<QStringConverter::Encoding> named
        = utf8 ? std::nullopt : QStringConverter::encodingForData(m_file->readAt(0, 4));
    if (!utf8 && (!named || *named == QStringConverter::Utf8)) {
        // Read as ASCII a piece at a time as it is walked, as UTF-8 would be: never decoded whole.
        m_ascii = true;
        Log::log(QStringLiteral(
            "VRCReader: %1 is not UTF-8 text; read as ASCII with each byte outside it replaced")
                     .arg(check.path));
    } else if (!utf8) {
        // A byte-order mark names another encoding: decoded whole.
        Error readError;
        const std::optional<QByteArray> data = m_file->readAll(&readError);
        m_workingString = data ? decodedText(*data, check.path) : QString();
        if (!data)
            Log::logf(
                QStringLiteral("VRCReader: cannot read %1: %2"), check.path, readError.localizedDescription);
        m_file.reset();
    }
    m_check.reset();
    return true;
}

const QString& VRCReader::string() const
{
    checkText(std::numeric_limits<qsizetype>::max());
    if (m_file && m_workingString.isEmpty()) {
        const QByteArray bytes = m_file->readAt(0, m_file->size());
        m_workingString = m_ascii ? asciiText(bytes) : QStringDecoder(QStringConverter::Utf8).decode(bytes);
    }
    return m_workingString;
}

void VRCReader::setString(const QString& string)
{
    m_file.reset();
    m_check.reset();
    m_ascii = false;
    m_workingString = string;
}

qsizetype VRCReader::textSize() const
{
    return m_file ? qsizetype(m_file->size()) : m_workingString.size();
}

struct VRCReader::WorkingLines::Ahead {
    qsizetype start = 0;
    std::shared_future<std::optional<Piece>> piece;
};

VRCReader::WorkingLines::Step VRCReader::WorkingLines::decodePiece(qsizetype* work) const
{
    if (m_longLine)
        return walkLongLine(work);
    if (!m_file || m_decoded >= m_sourceSize)
        return Step::Ended;
    if (std::optional<Piece> ahead = takeAhead()) {
        m_decoded += ahead->sourceSize;
        m_pieces.push_back(std::move(*ahead));
        readAhead();
        return Step::Decoded;
    }
    const QByteArray bytes = m_file->readAt(m_decoded, kPieceSize);
    if (bytes.isEmpty())
        return Step::Ended;
    const qsizetype end = pieceEnd(bytes, m_decoded + bytes.size() >= m_sourceSize);
    if (end < 0) {
        // One line longer than a piece: walked to its end a stretch at a time, then read in one
        // go or kept shortened, so that a long line is never held twice while it grows.
        m_longLine = LongLine();
        walkStretch(bytes);
        if (work)
            *work -= bytes.size();
        return walkLongLine(work);
    }
    Piece piece;
    piece.text = decodedStretch(QByteArrayView(bytes).first(end), m_decoded == 0, m_ascii);
    piece.sourceStart = m_decoded;
    piece.sourceSize = end;
    m_pieces.push_back(std::move(piece));
    m_decoded += end;
    readAhead();
    return Step::Decoded;
}

// The lines are walked on the thread that reads them while the next piece of the file is read,
// decoded and split into lines on another: a long file's text then costs the reading thread
// little more than its lines.
void VRCReader::WorkingLines::readAhead() const
{
    m_ahead.reset();
    if (!m_file || m_decoded >= m_sourceSize)
        return;
    const std::shared_ptr<const OutsideFile::Opened> file = m_file;
    const qsizetype start = m_decoded;
    const qsizetype sourceSize = m_sourceSize;
    const bool ascii = m_ascii;
    auto read = [file, start, sourceSize, ascii]() -> std::optional<Piece> {
        const QByteArray bytes = file->readAt(start, kPieceSize);
        const qsizetype end = pieceEnd(bytes, start + bytes.size() >= sourceSize);
        // A line longer than a piece is walked by the reading thread, a stretch at a time.
        if (bytes.isEmpty() || end < 0)
            return std::nullopt;
        Piece piece;
        piece.text = decodedStretch(QByteArrayView(bytes).first(end), start == 0, ascii);
        piece.sourceStart = start;
        piece.sourceSize = end;
        for (qsizetype scanned = 0;
             const std::optional<Range> line = BLStringUtilities::nextLineArrayRange(piece.text, scanned);)
            piece.found.append(*line);
        piece.foundAll = true;
        piece.scanned = piece.text.size();
        return piece;
    };
    m_ahead = std::make_shared<Ahead>(Ahead { start, std::async(std::launch::async, read).share() });
}

std::optional<VRCReader::WorkingLines::Piece> VRCReader::WorkingLines::takeAhead() const
{
    const std::shared_ptr<Ahead> ahead = std::exchange(m_ahead, nullptr);
    if (!ahead || ahead->start != m_decoded)
        return std::nullopt;
    return ahead->piece.get();
}

VRCReader::WorkingLines::Step VRCReader::WorkingLines::walkLongLine(qsizetype* work) const
{
    // Stretches no shorter than this, however little work is left.
    constexpr qsizetype shortest = 4096;
    while (!m_longLine->ended) {
        if (work && *work <= 0)
            return Step::Walking;
        const qsizetype stretch = work ? std::clamp(*work, shortest, kPieceSize) : kPieceSize;
        const QByteArray bytes = m_file->readAt(m_decoded + m_longLine->length, stretch);
        walkStretch(bytes);
        if (work)
            *work -= std::max(bytes.size(), shortest);
    }
    return endLongLine();
}

void VRCReader::WorkingLines::walkStretch(const QByteArray& stretch) const
{
    static const QByteArray markers[] = { startMarker.toLatin1(), altStartMarker.toLatin1(),
        endMarker.toLatin1(), altEndMarker.toLatin1() };
    // Line breaks other than a line feed, in UTF-8: a stretch that holds one is several lines.
    static const QByteArray breaks[] = { "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9" };
    constexpr qsizetype overlap = 16; // longer than any marker or break
    LongLine& line = *m_longLine;
    const bool first = line.length == 0;
    // A carriage return alone ends the line too: one that ended the last stretch, when no line
    // feed follows it.
    if (line.lastByte == '\r' && !stretch.isEmpty() && !stretch.startsWith('\n')) {
        line.ended = true;
        line.terminator = 1;
        return;
    }
    qsizetype feed = stretch.indexOf('\n');
    const qsizetype lastUnknown = feed >= 0 ? feed - 1 : stretch.size() - 1; // may begin "\r\n"
    const qsizetype lone = stretch.indexOf('\r');
    const bool endsAtReturn = lone >= 0 && lone < lastUnknown;
    if (endsAtReturn)
        feed = lone;
    const qsizetype text = feed >= 0 ? feed : stretch.size();
    line.length += feed >= 0 ? feed + 1 : stretch.size();
    line.ended = feed >= 0 || stretch.isEmpty() || m_decoded + line.length >= m_sourceSize;
    if (feed >= 0)
        line.terminator = !endsAtReturn && (feed > 0 ? stretch.at(feed - 1) : line.lastByte) == '\r' ? 2 : 1;
    if (!stretch.isEmpty())
        line.lastByte = stretch.back();
    if (m_longestLine <= 0)
        return;

    QByteArray seen = line.carry;
    seen.append(QByteArrayView(stretch).first(text));
    // A carriage return before the feed is the terminator's; one that ends a stretch may be.
    const bool returnLast = seen.endsWith('\r');
    if (returnLast && feed >= 0)
        seen.chop(1);
    const QByteArrayView checked
        = returnLast && !line.ended ? QByteArrayView(seen).chopped(1) : QByteArrayView(seen);
    if (first) {
        qsizetype indent = 0;
        while (indent < checked.size() && (checked.at(indent) == ' ' || checked.at(indent) == '\t'))
            ++indent;
        // The start, cut where a character begins.
        qsizetype end = std::min(checked.size(), indent + m_longestLine);
        while (end > indent && end < checked.size() && (uchar(checked.at(end)) & 0xC0) == 0x80)
            --end;
        line.kept = checked.first(end).toByteArray();
    }
    for (const QByteArray& lineBreak : breaks)
        line.otherBreaks = line.otherBreaks || checked.contains(lineBreak);
    for (size_t i = 0; i < 4; ++i)
        line.markers[i] = line.markers[i] || seen.contains(markers[i]);
    line.carry = seen.right(overlap);
}

VRCReader::WorkingLines::Step VRCReader::WorkingLines::endLongLine() const
{
    static const QByteArray markers[] = { startMarker.toLatin1(), altStartMarker.toLatin1(),
        endMarker.toLatin1(), altEndMarker.toLatin1() };
    const LongLine line = std::move(*m_longLine);
    m_longLine.reset();
    QByteArray bytes;
    if (m_longestLine > 0 && line.length > m_longestLine && !line.otherBreaks) {
        // The markers the line holds follow its start, past what any value keeps of it; the
        // terminator is kept as it is.
        bytes = line.kept;
        for (size_t i = 0; i < 4; ++i) {
            if (line.markers[i])
                bytes += markers[i];
        }
        bytes += m_file->readAt(m_decoded + line.length - line.terminator, line.terminator);
    } else {
        bytes = m_file->readAt(m_decoded, line.length);
        if (bytes.isEmpty())
            return Step::Ended;
    }
    Piece piece;
    piece.text = decodedStretch(bytes, m_decoded == 0, m_ascii);
    piece.sourceStart = m_decoded;
    piece.sourceSize = line.length;
    m_pieces.push_back(std::move(piece));
    m_decoded += line.length;
    return Step::Decoded;
}

const VRCReader::WorkingLines::Line& VRCReader::WorkingLines::lineAt(qsizetype index) const
{
    return m_lines.at(index - m_first);
}

const VRCReader::WorkingLines::Piece& VRCReader::WorkingLines::pieceOf(qsizetype line) const
{
    return m_pieces.at(size_t(lineAt(line).piece - m_firstPiece));
}

bool VRCReader::WorkingLines::has(qsizetype index) const
{
    find(index, nullptr);
    return index >= m_first && index < m_first + m_lines.size();
}

bool VRCReader::WorkingLines::ready(qsizetype index, qsizetype& work) const
{
    return find(index, &work);
}

bool VRCReader::WorkingLines::mayHave(qsizetype index) const
{
    qsizetype none = 0;
    return !ready(index, none) || has(index);
}

bool VRCReader::WorkingLines::find(qsizetype index, qsizetype* work) const
{
    while (!m_complete && index >= m_first + m_lines.size()) {
        if (!m_pieces.empty()) {
            Piece& piece = m_pieces.back();
            const qsizetype number = m_firstPiece + qsizetype(m_pieces.size()) - 1;
            if (piece.taken < piece.found.size()) {
                m_lines.append({ number, piece.found.at(piece.taken++) });
                continue;
            }
            if (piece.foundAll) {
                piece.found = {};
            } else if (const std::optional<Range> next
                = BLStringUtilities::nextLineArrayRange(piece.text, piece.scanned)) {
                m_lines.append({ number, *next });
                continue;
            }
        }
        const Step step = decodePiece(work);
        if (step == Step::Walking)
            return false;
        if (step == Step::Ended)
            m_complete = true;
    }
    return true;
}

QStringView VRCReader::WorkingLines::line(qsizetype index) const
{
    const Range range = lineAt(index).range;
    return QStringView(pieceOf(index).text).mid(range.location, range.length);
}

QString VRCReader::WorkingLines::remainderFrom(qsizetype line) const
{
    if (!has(line))
        return {};
    const qsizetype piece = lineAt(line).piece - m_firstPiece;
    QString rest = pieceOf(line).text.mid(lineAt(line).range.location);
    for (size_t later = size_t(piece) + 1; later < m_pieces.size(); ++later)
        rest += m_pieces.at(later).text;
    if (m_file && m_decoded < m_sourceSize)
        rest += decodedStretch(m_file->readAt(m_decoded, m_sourceSize - m_decoded), false, m_ascii);
    return rest;
}

qsizetype VRCReader::WorkingLines::sizeLeftFrom(qsizetype line) const
{
    // A line not found yet starts with the long line being walked.
    qsizetype none = 0;
    if (!ready(line, none))
        return m_sourceSize - m_decoded;
    if (!has(line))
        return 0;
    const Piece& piece = pieceOf(line);
    const qsizetype location = lineAt(line).range.location;
    // A text is one piece, its characters its source; a file's piece is pro-rated over its bytes.
    const qsizetype consumed = piece.text.size() == piece.sourceSize
        ? location
        : qsizetype(double(location) / double(piece.text.size()) * double(piece.sourceSize));
    return m_sourceSize - piece.sourceStart - consumed;
}

void VRCReader::WorkingLines::forgetBefore(qsizetype index)
{
    const qsizetype gone = std::clamp<qsizetype>(index - m_first, 0, m_lines.size());
    m_lines.remove(0, gone);
    m_first += gone;
    // The pieces before the first line kept; the last piece stays while lines are looked for in it.
    const qsizetype keepFrom
        = m_lines.isEmpty() ? m_firstPiece + qsizetype(m_pieces.size()) - 1 : m_lines.first().piece;
    while (m_firstPiece < keepFrom && m_pieces.size() > 1) {
        m_pieces.pop_front();
        ++m_firstPiece;
    }
}

VRCReader::WorkingLines VRCReader::workingLines(const QString& string)
{
    WorkingLines working;
    WorkingLines::Piece piece;
    piece.text = string;
    piece.text.replace(degreeEscape, QChar(degreeSign));
    piece.sourceSize = piece.text.size();
    working.m_sourceSize = piece.sourceSize;
    working.m_pieces.push_back(std::move(piece));
    return working;
}

VRCReader::WorkingLines VRCReader::workingLines() const
{
    checkText(std::numeric_limits<qsizetype>::max());
    if (!m_file)
        return workingLines(m_workingString);
    WorkingLines working;
    working.m_file = m_file;
    working.m_ascii = m_ascii;
    working.m_sourceSize = qsizetype(m_file->size());
    return working;
}

bool VRCReader::hasStartMarker(QStringView line)
{
    return line.contains(startMarker) || line.contains(altStartMarker);
}

bool VRCReader::hasEndMarker(QStringView line)
{
    return line.contains(endMarker) || line.contains(altEndMarker);
}

bool VRCReader::isCardBoundary(QStringView trimmedLine)
{
    return trimmedLine.startsWith(beginLine) || trimmedLine.startsWith(endLine);
}

QString VRCReader::multilineValue(const WorkingLines& working, qsizetype& index, qsizetype held)
{
    const qsizetype first = index;
    // The markers of the first and last line are taken out after they are kept: room for them.
    const qsizetype room
        = held > std::numeric_limits<qsizetype>::max() / 2 ? held : held + 2 * startMarker.size();
    QString buffer = firstValueLine(working.line(index), room);
    if (!hasEndMarker(working.line(index))) {
        while (working.has(index + 1)) {
            const QStringView next = working.line(index + 1);
            // A value whose end marker was lost must not run into the next card.
            if (isCardBoundary(viewByTrimmingWhitespaceAndNewlines(next))) {
                Log::log(QStringLiteral(
                    "VRCReader: no end marker for the value of line %1; it ends before line %2")
                             .arg(first + 1)
                             .arg(index + 2));
                break;
            }
            ++index;
            if (buffer.size() < room)
                buffer += next.left(room - buffer.size());
            if (hasEndMarker(next))
                break;
        }
    }
    return valueWithoutMarkers(std::move(buffer));
}

QString VRCReader::firstValueLine(QStringView line, qsizetype room)
{
    QString kept = line.left(room).toString();
    removeMarkers(kept, startMarker, altStartMarker);
    return kept;
}

QString VRCReader::valueWithoutMarkers(QString lines)
{
    removeMarkers(lines, endMarker, altEndMarker);
    return stringByTrimmingWhitespaceAndNewlines(lines);
}

std::pair<QString, QString> VRCReader::tagAndValue(const QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return { line, QStringLiteral("") };
    return { line.left(colon), line.mid(colon + 1) };
}

qint64 VRCReader::integerValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && BLStringUtilities::isWhitespaceOrNewline(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    constexpr qint64 limit = std::numeric_limits<int>::max();
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > limit) {
            value = limit + (negative ? 1 : 0);
            break;
        }
    }
    return negative ? -value : value;
}

QString VRCReader::loggable(const QString& line)
{
    if (line.size() <= loggedLineLength)
        return line;
    return QStringLiteral("%1... (%2 characters)")
        .arg(line.left(loggedLineLength), QString::number(line.size()));
}

QList<VRCRecipe> VRCReader::vrcObjects() const
{
    const WorkingLines working = workingLines();
    QList<VRCRecipe> result;
    std::optional<VRCRecipe> card;
    bool reportedOutside = false;

    for (qsizetype i = 0; working.has(i); ++i) {
        const QStringView trimmed = viewByTrimmingWhitespaceAndNewlines(working.line(i));
        if (trimmed.startsWith(VRCBeginTag)) {
            if (card)
                Log::log(
                    QStringLiteral("VRCReader: BEGIN in line %1 while a card is open; the open card has no "
                                   "END line and is left out")
                        .arg(i + 1));
            card.emplace();
            continue;
        }
        if (trimmed.startsWith(VRCEndTag)) {
            if (card) {
                result.append(std::move(*card));
                card.reset();
                reportedOutside = false;
            } else {
                Log::log(QStringLiteral("VRCReader: END in line %1 closes no card; ignored").arg(i + 1));
            }
            continue;
        }
        if (trimmed.isEmpty()) {
            Log::log(QStringLiteral("VRCReader: Trimmed empty line"));
            continue;
        }
        // Comments go before markers: a marker inside a comment opens no value.
        if (trimmed.startsWith(u'#'))
            continue;

        const qsizetype first = i;
        const QString line = hasStartMarker(trimmed) ? multilineValue(working, i) : trimmed.toString();
        if (!card) {
            if (!reportedOutside)
                Log::log(
                    QStringLiteral("VRCReader: text outside a card is ignored, from line %1").arg(first + 1));
            reportedOutside = true;
            continue;
        }
        parseLine(line, *card);
    }
    if (card)
        Log::log(QStringLiteral(
            "VRCReader: the text ends inside a card; that card has no END line and is left out"));
    return result;
}

void VRCReader::parseLine(const QString& line, VRCRecipe& object) const
{
    if (line.startsWith(u'#'))
        return;
    const auto [tag, value] = tagAndValue(line);
    const auto key = m_quickKeyTranslationTags.constFind(tag);
    if (key != m_quickKeyTranslationTags.constEnd()) {
        object.setValue(value, *key);
        return;
    }
    if (tag == VRCVersionTag)
        return;
    if (tag == VRCIngredientTag)
        parseIngredientLine(value, object);
    else if (tag == VRCDirectionTag)
        parseDirectionLine(value, object);
    else if (tag == VRCNoteTag)
        parseNoteLine(value, object);
    else
        Log::log(QStringLiteral("Unhandled tag: <%1> in line: %2").arg(loggable(tag), loggable(line)));
}

void VRCReader::parseIngredientLine(const QString& value, VRCRecipe& object) const
{
    const qsizetype colon = value.indexOf(u':');
    const QStringList fields = colon < 0 ? QStringList() : value.mid(colon + 1).split(u';');
    if (fields.size() < 4) {
        Log::log(QStringLiteral("VRCReader: Bad ingredient line, too few pieces: %1").arg(loggable(value)));
        return;
    }
    object.addIngredient(VRCIngredient(fields), integerValue(value.left(colon)) - 1);
}

void VRCReader::parseDirectionLine(const QString& value, VRCRecipe& object) const
{
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        Log::log(QStringLiteral("VRCReader: Bad direction line, no index: %1").arg(loggable(value)));
        return;
    }
    object.addDirection(value.mid(colon + 1), integerValue(value.left(colon)) - 1);
}

void VRCReader::parseNoteLine(const QString& value, VRCRecipe& object) const
{
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        Log::log(QStringLiteral("VRCReader: Bad note line, no index: %1").arg(loggable(value)));
        return;
    }
    object.addNote(value.mid(colon + 1), integerValue(value.left(colon)) - 1);
}
