/*
 * Parses RTF in one forward pass over the raw bytes. A '{' pushes a copy of the current group's
 * state, a '}' pops it, a backslash starts a control word or symbol, and other bytes are text.
 * 8-bit text is buffered with its code page and decoded only when a control, a group edge or a
 * change of code page comes. The decoded text then goes to the current destination: the document
 * builder, the font name being read, or the picture name. Control words are looked up by name and
 * offered in turn to the document, character, paragraph and text handlers. Unknown \* destinations
 * and \pict groups outside the text are passed over by a scan that counts braces.
 */
#include "RTFParser.h"

#include "CodePages.h"
#include "RTFReader.h"

#include <QObject>
#include <algorithm>
#include <climits>

namespace
{

// Caps font sizes in half points: 3276 half points is 1638 points.
constexpr int kMaximumHalfPoints = 3276;
// Tab stops beyond this many in one paragraph are ignored.
constexpr int kMaximumTabStops = 100;

// Plain ASCII tests, so bytes at or above 0x80 are neither letters nor digits.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -1 marks a character that is not a hex digit, which controlSymbol treats as a broken escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int RTFParser::currentCodePage() const
{
    // Inside the font table, the entry's own \fcharset or \cpg comes first. Otherwise the code
    // page of the group's font (the default font when the group names none) applies, and failing
    // that the document's. A font missing from the table or with code page 0 falls through.
    const RTFGroup& g = m_groups.back();
    if (g.destination == RTFDestination::FontTable && m_fontCodePage > 0)
        return m_fontCodePage;
    const int font = g.chars.font < 0 ? m_defaultFont : g.chars.font;
    const auto found = m_fonts.constFind(font);
    if (found != m_fonts.constEnd() && found->codePage > 0)
        return found->codePage;
    return m_documentCodePage;
}

bool RTFParser::parse(QString* error)
{
    // Leading white space (and a byte-order mark some programs add) before "{\rtf".
    qsizetype start = 0;
    if (m_size >= 3 && std::string_view(m_data, 3) == "\xEF\xBB\xBF")
        start = 3;
    while (start < m_size
        && (m_data[start] == ' ' || m_data[start] == '\r' || m_data[start] == '\n' || m_data[start] == '\t'))
        ++start;
    // Fewer than five bytes left, or anything other than "{\rtf" at the start, is refused before
    // any state is built.
    if (m_size - start < 5 || std::string_view(m_data + start, 5) != "{\\rtf") {
        if (error)
            *error = QObject::tr("The document is not in the RTF format.");
        return false;
    }
    m_pos = start;
    // The base group holds the defaults. The document's opening brace pushes a copy of it, and the
    // brace that closes that copy brings the stack back to one group, which popGroup takes as the
    // end.
    m_groups.push_back(RTFGroup());
    // Reserves a quarter of the input size in characters, so 400000 bytes reserve 100000.
    m_document.reserve(m_size / 4);

    while (m_pos < m_size && !m_done) {
        const char c = m_data[m_pos];
        if (c == '{') {
            ++m_pos;
            if (!pushGroup(error))
                return false;
        } else if (c == '}') {
            ++m_pos;
            popGroup();
        } else if (c == '\\') {
            ++m_pos;
            // A backslash as the last byte ends the input.
            if (m_pos >= m_size)
                break;
            readControl();
        } else {
            // Everything up to the next brace or backslash is handled as one stretch.
            qsizetype end = m_pos + 1;
            while (end < m_size && m_data[end] != '{' && m_data[end] != '}' && m_data[end] != '\\')
                ++end;
            textBytes(end);
        }
    }
    // Bytes still buffered when the input runs out before the closing brace are decoded before the
    // builder closes its last paragraph.
    flushBytes();
    m_document.finish();
    return true;
}

AttributedString RTFParser::result() const
{
    return m_document.result(m_fonts, m_colors, m_defaultFont);
}

// A control symbol, or a control word with its number and the space that ends it.
void RTFParser::readControl()
{
    // A non-letter after the backslash is a one-character control symbol. This includes \', whose
    // hex digits controlSymbol reads itself.
    if (!isLetter(m_data[m_pos])) {
        controlSymbol(m_data[m_pos++]);
        return;
    }
    const qsizetype nameStart = m_pos;
    // Names are cut at 32 letters.
    while (m_pos < m_size && isLetter(m_data[m_pos]) && m_pos - nameStart < 32)
        ++m_pos;
    const std::string_view name(m_data + nameStart, std::size_t(m_pos - nameStart));
    bool negative = false;
    // A minus counts only when a digit follows it, so "\li-x" reads as \li with no number.
    if (m_pos + 1 < m_size && m_data[m_pos] == '-' && isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    const qsizetype digitsStart = m_pos;
    qint64 value = 0;
    while (m_pos < m_size && isDigit(m_data[m_pos])) {
        // Only the first ten digits are added up, which always fits in qint64; further digits are
        // consumed but ignored. The value is then clamped to int, so \fs99999999999 gives INT_MAX.
        if (m_pos - digitsStart < 10)
            value = value * 10 + (m_data[m_pos] - '0');
        ++m_pos;
    }
    const bool hasNumber = m_pos > digitsStart;
    // One space ends the word and belongs to it; a second space is text.
    if (m_pos < m_size && m_data[m_pos] == ' ')
        ++m_pos;
    value = std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX);
    controlWord(name, hasNumber, int(value));
}

void RTFParser::closeStretch()
{
    flushBytes();
    // A group edge between a picture and the next text means that text is not its placeholder.
    m_document.forgetPictureMark();
    m_starred = false;
    m_pendingSkip = 0;
}

bool RTFParser::pushGroup(QString* error)
{
    closeStretch();
    // The check comes before the push, so the stack holds at most kMaximumGroupDepth + 1 groups,
    // the base group included.
    if (int(m_groups.size()) > RTFReader::kMaximumGroupDepth) {
        if (error)
            *error = QObject::tr("The RTF document nests its groups too deeply to be read.");
        return false;
    }
    m_groups.push_back(m_groups.back());
    // The inner group inherits formats and destination but not the picture flag, so only the group
    // where \pict was read appends the picture when it closes.
    m_groups.back().picture = false;
    return true;
}

void RTFParser::popGroup()
{
    closeStretch();
    // Copied before the pop because its destination and picture flag are needed afterwards.
    const RTFGroup closed = m_groups.back();
    // A font entry whose closing ';' never came is still committed when the table's group closes.
    if (closed.destination == RTFDestination::FontTable && m_fontNumber >= 0 && !m_fontName.isEmpty())
        commitFont();
    m_groups.pop_back();
    if (m_groups.size() <= 1) {
        m_done = true; // the document's own group ended
        return;
    }
    // The picture goes to the enclosing group, with that group's formats, and only when that group
    // takes text. An empty name becomes '?' in the builder.
    if (closed.picture && group().destination == RTFDestination::Text)
        m_document.appendPicture(m_pictureName.trimmed(), group());
}

// Passes over the rest of the current group, counting braces but reading nothing, so pictures and
// other binary data cost no more than a scan, and then closes it.
void RTFParser::skipGroup()
{
    m_pendingBytes.clear();
    int depth = 1;
    while (m_pos < m_size) {
        const char c = m_data[m_pos++];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                break;
        } else if (c == '\\' && m_pos < m_size) {
            // An escaped brace or backslash is stepped over so that it does not change the depth.
            if (m_data[m_pos] == '{' || m_data[m_pos] == '}' || m_data[m_pos] == '\\') {
                ++m_pos;
            } else if (m_size - m_pos > 3 && std::string_view(m_data + m_pos, 3) == "bin"
                && isDigit(m_data[m_pos + 3])) {
                // The N raw bytes after \binN may contain braces, so they are jumped over by
                // count. N is capped at the input size while it is read, so a long digit string
                // cannot overflow. For example, \bin4 skips four bytes after the optional space.
                m_pos += 3;
                qint64 length = 0;
                while (m_pos < m_size && isDigit(m_data[m_pos])) {
                    length = std::min<qint64>(length * 10 + (m_data[m_pos] - '0'), m_size);
                    ++m_pos;
                }
                if (m_pos < m_size && m_data[m_pos] == ' ')
                    ++m_pos;
                m_pos += std::min<qint64>(length, m_size - m_pos);
            }
        }
    }
    // Depth 0 means the group's own closing brace was consumed, so the group is popped as if that
    // brace had been read normally.
    if (depth == 0) {
        popGroup();
    } else {
        m_done = true; // cut short inside the skipped group
        m_groups.resize(1);
    }
}

void RTFParser::controlSymbol(char symbol)
{
    if (symbol == '\'') {
        // \'hh: one byte in the current code page.
        const int high = m_pos < m_size ? hexValue(m_data[m_pos]) : -1;
        const int low = m_pos + 1 < m_size ? hexValue(m_data[m_pos + 1]) : -1;
        if (high < 0 || low < 0) {
            // If the first digit is bad, nothing is consumed. If only the second is bad, the first
            // digit is consumed and the second byte is read again as text.
            m_pos += high < 0 ? 0 : 1; // a broken escape shows nothing
            return;
        }
        m_pos += 2;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        const int codePage = currentCodePage();
        // Bytes are gathered across escapes so that a character split over several \'hh decodes as
        // a whole. A change of code page decodes what came before first.
        if (!m_pendingBytes.isEmpty() && codePage != m_pendingCodePage)
            flushBytes();
        m_pendingCodePage = codePage;
        m_pendingBytes += char(high * 16 + low);
        return;
    }
    // Any other symbol ends the stretch of buffered bytes.
    flushBytes();
    m_document.forgetPictureMark();
    if (symbol == '*') {
        // \* only marks the next control word and does not use up a fallback character.
        m_starred = true;
        return;
    }
    if (m_pendingSkip > 0) {
        --m_pendingSkip;
        return;
    }
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        deliver(QString(QLatin1Char(symbol)));
        break;
    case '~':
        deliver(QString(QChar(0x00A0)));
        break;
    case '_':
        deliver(QString(QChar(0x2011)));
        break;
    case '\n':
    case '\r':
        // A backslash before a raw line end acts as \par.
        controlWord("par", false, 0);
        break;
    default:
        break; // \- (optional hyphen), \: and the rest show nothing
    }
}

void RTFParser::textBytes(qsizetype end)
{
    // Read once, since text bytes never change the group.
    const RTFDestination destination = group().destination;
    for (; m_pos < end; ++m_pos) {
        const char c = m_data[m_pos];
        // Raw line ends are not text, and they do not count as fallback characters either.
        if (c == '\r' || c == '\n')
            continue;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            continue;
        }
        // ';' ends a font or colour entry. The name bytes before it are decoded first so they join
        // the font name.
        if (c == ';'
            && (destination == RTFDestination::FontTable || destination == RTFDestination::ColorTable)) {
            flushBytes();
            if (destination == RTFDestination::FontTable)
                commitFont();
            else
                commitColor();
            continue;
        }
        if (destination == RTFDestination::Ignored || destination == RTFDestination::ColorTable)
            continue;
        if (c == '\t') {
            flushBytes();
            deliver(QStringLiteral("\t"));
            continue;
        }
        // Plain ASCII straight into the text, a stretch at a time.
        if (destination == RTFDestination::Text && m_pendingBytes.isEmpty()
            && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80) {
            qsizetype stop = m_pos + 1;
            while (stop < end && static_cast<unsigned char>(m_data[stop]) >= 0x20
                && static_cast<unsigned char>(m_data[stop]) < 0x80)
                ++stop;
            m_document.appendText(QString::fromLatin1(m_data + m_pos, stop - m_pos), group());
            // Left on the last byte taken, since the loop's increment steps past it.
            m_pos = stop - 1;
            continue;
        }
        // Other bytes, and all bytes bound for the font or picture name, are buffered with the
        // code page they were read in.
        const int codePage = currentCodePage();
        if (!m_pendingBytes.isEmpty() && codePage != m_pendingCodePage)
            flushBytes();
        m_pendingCodePage = codePage;
        m_pendingBytes += c;
    }
}

void RTFParser::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // Decodes the whole buffer in the code page it was gathered under.
    const QString text = CodePages::decode(m_pendingBytes, m_pendingCodePage);
    m_pendingBytes.clear();
    deliver(text);
}

void RTFParser::deliver(const QString& text)
{
    // Only the text, the font name and an open picture name keep text; the other destinations drop
    // it.
    switch (group().destination) {
    case RTFDestination::Text:
        m_document.appendText(text, group());
        break;
    case RTFDestination::FontTable:
        m_fontName += text;
        break;
    case RTFDestination::PictureName:
        // Only text before the first control word inside the picture group counts as its name,
        // since controlWord closes the name.
        if (m_pictureNameOpen)
            m_pictureName += text;
        break;
    case RTFDestination::Ignored:
    case RTFDestination::Skip:
    case RTFDestination::ColorTable:
        break;
    }
}

void RTFParser::commitFont()
{
    QString name = m_fontName.trimmed();
    // The first definition of a font number wins, and an entry without a number is dropped. The
    // name is cleared in every case.
    if (m_fontNumber >= 0 && !m_fonts.contains(m_fontNumber))
        m_fonts.insert(m_fontNumber, RTFFont { name, m_fontCodePage });
    m_fontName.clear();
}

void RTFParser::commitColor()
{
    // An entry with no \red, \green or \blue is stored as an invalid QColor, so
    // characterAttributes sets no colour for it. Components are clamped, so \red300 gives 255.
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.append(QColor());
    else
        m_colors.append(
            QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255), std::clamp(m_blue, 0, 255)));
    // Reset so the next entry starts with no components.
    m_red = m_green = m_blue = -1;
}

void RTFParser::controlWord(std::string_view name, bool hasNumber, int number)
{
    flushBytes();
    m_document.forgetPictureMark();
    const RTFWordInfo* found = RTFControlWords::find(name);
    const bool starred = m_starred;
    m_starred = false;
    // The picture name is only the text before the picture group's first control word.
    if (group().destination == RTFDestination::PictureName)
        m_pictureNameOpen = false;

    // \binN is handled before fallback counting and the \* check. It jumps over N bytes, clamped
    // to what remains, and a negative N skips nothing.
    if (found && found->word == RTFWord::Binary) {
        // Raw bytes follow, in whatever destination.
        m_pos += std::clamp<qsizetype>(number, 0, m_size - m_pos);
        return;
    }
    if (m_pendingSkip > 0) {
        --m_pendingSkip;
        return;
    }
    if (starred && (!found || found->word != RTFWord::Ud)) {
        // An optional destination this reader does not know.
        skipGroup();
        return;
    }
    // Unknown words without \* are passed over.
    if (!found)
        return;
    // A toggle with no number or any nonzero number turns on, and \b0 turns off. Words that are
    // not toggles ignore this.
    const bool on = !hasNumber || number != 0;
    // The handlers are tried in this order until one knows the word.
    if (!documentWord(found->word, number) && !characterWord(found->word, on, number)
        && !paragraphWord(found->word, number))
        textWord(*found, number);
}

// Code pages, the font and colour tables.
bool RTFParser::documentWord(RTFWord word, int number)
{
    RTFGroup& g = group();
    switch (word) {
    case RTFWord::Ansi:
        m_documentCodePage = kWindows1252;
        return true;
    case RTFWord::Mac:
        m_documentCodePage = 10000;
        return true;
    case RTFWord::Pc:
        m_documentCodePage = 437;
        return true;
    case RTFWord::Pca:
        m_documentCodePage = 850;
        return true;
    case RTFWord::AnsiCodePage:
        // \ansicpg0 or a negative number keeps the current code page.
        if (number > 0)
            m_documentCodePage = number;
        return true;
    case RTFWord::DefaultFont:
        m_defaultFont = number;
        return true;
    case RTFWord::FontTable:
        // Entry fields are reset; an entry is committed by ';', by the next \f, or when the
        // table's group closes.
        g.destination = RTFDestination::FontTable;
        m_fontNumber = -1;
        m_fontName.clear();
        m_fontCodePage = 0;
        return true;
    case RTFWord::ColorTable:
        g.destination = RTFDestination::ColorTable;
        m_red = m_green = m_blue = -1;
        return true;
    case RTFWord::Font:
        // Inside the font table, \fN starts a new entry and commits the previous one if it has a
        // name. Elsewhere it selects the group's font.
        if (g.destination == RTFDestination::FontTable) {
            if (m_fontNumber >= 0 && !m_fontName.isEmpty())
                commitFont();
            m_fontNumber = number;
            m_fontName.clear();
            m_fontCodePage = 0;
        } else {
            g.chars.font = number;
        }
        return true;
    case RTFWord::Charset:
        // A charset without a mapped code page leaves the entry's code page unchanged.
        if (g.destination == RTFDestination::FontTable && CodePages::codePageForCharset(number) > 0)
            m_fontCodePage = CodePages::codePageForCharset(number);
        return true;
    case RTFWord::CodePage:
        if (g.destination == RTFDestination::FontTable && number > 0)
            m_fontCodePage = number;
        return true;
    case RTFWord::Red:
        // Components are kept whatever the destination, and the next ';' in the colour table uses
        // them.
        m_red = number;
        return true;
    case RTFWord::Green:
        m_green = number;
        return true;
    case RTFWord::Blue:
        m_blue = number;
        return true;
    default:
        return false;
    }
}

bool RTFParser::characterWord(RTFWord word, bool on, int number)
{
    RTFCharFormat& chars = group().chars;
    switch (word) {
    case RTFWord::FontSize:
        // \fs0 or \fs with no number returns to 24 half points. Larger sizes are capped, so
        // \fs5000 gives 3276.
        chars.halfPoints
            = number > 0 ? std::min(number, kMaximumHalfPoints) : RTFCharFormat::kDefaultHalfPoints;
        return true;
    case RTFWord::Bold:
        chars.bold = on;
        return true;
    case RTFWord::Italic:
        chars.italic = on;
        return true;
    case RTFWord::Underline:
        chars.underline = on;
        return true;
    case RTFWord::UnderlineNone:
        chars.underline = false;
        return true;
    case RTFWord::Plain:
        // \plain resets every character property, including the font, which goes back to the
        // default one.
        chars = RTFCharFormat();
        return true;
    case RTFWord::Color:
        // A negative index becomes 0.
        chars.color = std::max(number, 0);
        return true;
    default:
        return false;
    }
}

bool RTFParser::paragraphWord(RTFWord word, int number)
{
    RTFParaFormat& para = group().para;
    switch (word) {
    case RTFWord::Pard:
        // \pard resets alignment, indents, spacing and tab stops to their defaults.
        para = RTFParaFormat();
        return true;
    case RTFWord::AlignLeft:
        para.alignment = ParagraphStyle::Alignment::Left;
        return true;
    case RTFWord::AlignRight:
        para.alignment = ParagraphStyle::Alignment::Right;
        return true;
    case RTFWord::AlignCenter:
        para.alignment = ParagraphStyle::Alignment::Center;
        return true;
    case RTFWord::AlignJustified:
        para.alignment = ParagraphStyle::Alignment::Justified;
        return true;
    case RTFWord::LeftIndent:
        para.leftIndent = number;
        return true;
    case RTFWord::FirstIndent:
        para.firstIndent = number;
        return true;
    case RTFWord::SpaceAfter:
        para.spaceAfter = number;
        return true;
    case RTFWord::TabRight:
        para.nextTabType = TabStop::Type::Right;
        return true;
    case RTFWord::TabCenter:
        para.nextTabType = TabStop::Type::Center;
        return true;
    case RTFWord::TabDecimal:
        para.nextTabType = TabStop::Type::Decimal;
        return true;
    // A bar tab is kept as a left stop.
    case RTFWord::BarTab:
        para.nextTabType = TabStop::Type::Left;
        return true;
    case RTFWord::TabPosition:
        // Twips become points, so \tx720 gives a stop at 36. The kind set before it applies to
        // this stop only and then goes back to left.
        if (para.tabs.size() < kMaximumTabStops)
            para.tabs.append(TabStop { number / 20.0, para.nextTabType });
        para.nextTabType = TabStop::Type::Left;
        return true;
    default:
        return false;
    }
}

// Breaks, characters and destinations.
bool RTFParser::textWord(const RTFWordInfo& info, int number)
{
    RTFGroup& g = group();
    const bool inText = g.destination == RTFDestination::Text;
    switch (info.word) {
    case RTFWord::Par:
    case RTFWord::Row:
        // \row ends a paragraph too, so endParagraph drops the pending tab of the row's last cell.
        if (inText)
            m_document.endParagraph(g);
        return true;
    case RTFWord::Line:
        // These go through deliver, so they also reach a font or picture name.
        deliver(QString(QChar::LineSeparator));
        return true;
    case RTFWord::Tab:
        deliver(QStringLiteral("\t"));
        return true;
    case RTFWord::Cell:
        if (inText)
            m_document.endCell(g);
        return true;
    case RTFWord::Page:
    case RTFWord::Sect:
        if (inText)
            m_document.breakSection(g);
        return true;
    case RTFWord::Unicode: {
        const int unit = number < 0 ? number + 0x10000 : number;
        if (unit >= 0 && unit <= 0xFFFF)
            deliver(QString(QChar(char16_t(unit))));
        // The next unicodeSkip bytes, \'hh escapes or control words are the fallback and are
        // passed over. A group edge cancels the count.
        m_pendingSkip = g.unicodeSkip;
        return true;
    }
    case RTFWord::UnicodeSkip:
        g.unicodeSkip = std::clamp(number, 0, 16);
        return true;
    case RTFWord::Upr:
        g.destination = RTFDestination::Ignored;
        return true;
    case RTFWord::Ud:
        g.destination = RTFDestination::Text;
        return true;
    case RTFWord::Picture:
        // Inside text, a picture takes its name from the text that follows. Anywhere else the
        // group is skipped whole.
        if (inText) {
            g.destination = RTFDestination::PictureName;
            g.picture = true;
            m_pictureName.clear();
            m_pictureNameOpen = true;
        } else {
            skipGroup();
        }
        return true;
    case RTFWord::Skip:
        skipGroup();
        return true;
    case RTFWord::Character:
        // Words that stand for a single character deliver that character from their table entry.
        deliver(QString(QChar(info.character)));
        return true;
    default:
        return false;
    }
}
