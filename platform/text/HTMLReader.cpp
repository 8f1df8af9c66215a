/*
 * Decodes HTML bytes to text and lays a parsed page out as an attributed string.
 * attributedStringFromHTML walks the HTMLDocument tree depth first with an explicit stack of Frame
 * values. For each element, enter decides whether it shows text, derives its CharStyle and
 * ParagraphStyle from the parent's through applyTag and then applyStyle, and tells the TextBuilder
 * where blocks and cells break. TextBuilder gathers characters into runs of one style within one
 * paragraph, and holds spaces, tabs and line breaks pending until the next visible character, so
 * none of them trail a paragraph. finish must be called last: it turns the runs into attributes on
 * a MutableAttributedString.
 */
#include "HTMLReader.h"

#include "CodePages.h"
#include "HTMLDocument.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace
{

const QString kDefaultFamily = QStringLiteral("Helvetica");
constexpr qreal kDefaultPointSize = 12;

// The charset a page names in its first few kilobytes (<meta charset> or http-equiv).
QByteArray declaredCharset(const QByteArray& data)
{
    // The pattern is static, so it is compiled once; it is case-insensitive, so META and Charset
    // match too. The capture stops at a quote, space, semicolon or '>': for example, <meta
    // content="text/html; charset=Shift_JIS"> gives "shift_jis".
    static const QRegularExpression pattern(
        QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9_.:\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched. Latin-1 maps each byte to one character, so the scan
    // finds an ASCII declaration whatever the page's real encoding is.
    const QString head = QString::fromLatin1(data.left(4096));
    const QRegularExpressionMatch match = pattern.match(head);
    // Lower-cased so that callers can compare against lower-case labels; empty when no declaration
    // matches.
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

// The faces one run carries; equality decides in TextBuilder::append whether a character joins the
// last run. The default colour is invalid, which means no foreground attribute.
struct CharStyle {
    QString family = kDefaultFamily;
    qreal points = kDefaultPointSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor colour;
    bool operator==(const CharStyle&) const = default;
};

// Builds the font and colour attributes of one run; the paragraph style is added later by finish.
QVariantMap characterAttributes(const CharStyle& style)
{
    QFont font(style.family);
    font.setPointSizeF(style.points);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    if (style.underline)
        font.setUnderline(true);
    QVariantMap attributes { { NSFontAttributeName, font } };
    // An invalid colour leaves the foreground attribute out, so the text keeps the default colour.
    if (style.colour.isValid())
        attributes.insert(NSForegroundColorAttributeName, style.colour);
    return attributes;
}

// Only these five ASCII characters count as white space; U+00A0 and other Unicode spaces stay as
// text.
bool isHTMLSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The text as a browser lays it out: white space collapsed outside <pre>, a paragraph break
// between blocks (never an empty paragraph), U+2028 for <br>, a tab between table cells.
class TextBuilder
{
public:
    // Decodes one text node and feeds it in one character at a time. In preformatted text each
    // newline first flushes pending breaks, is appended to the current paragraph, and then starts
    // a new one. Outside preformatted text, a run of white space becomes at most one pending
    // space.
    void text(const char* utf8, const CharStyle& style, const ParagraphStyle& paragraph, bool preformatted)
    {
        const QString piece = QString::fromUtf8(utf8);
        for (const QChar c : piece) {
            const char16_t u = c.unicode();
            if (preformatted && u == u'\n') {
                flush(style, paragraph);
                append(u'\n', style);
                startParagraph();
            } else if (!preformatted && isHTMLSpace(u)) {
                // m_collapseSpace is set at a paragraph start and after any break, so leading
                // white space is dropped: "  a  b" gives "a b".
                if (!m_collapseSpace)
                    m_pendingSpace = true;
            } else if ((u < 0x20 && u != u'\t') || u == 0x7F || u == QChar::ObjectReplacementCharacter) {
                // Control characters other than tab, DEL and U+FFFC are dropped without a flush,
                // so they neither open a paragraph nor send out a pending space.
                continue;
            } else {
                // Pending breaks, tab or space go out before this character and take this
                // character's style.
                flush(style, paragraph);
                append(c, style);
            }
        }
    }

    // A <br> is counted rather than appended, so breaks still pending at the end of a block are
    // thrown away by blockBoundary. Two <br> before text give two U+2028, and white space right
    // after a break is collapsed.
    void lineBreak()
    {
        ++m_pendingLineBreaks;
        m_pendingSpace = false;
        m_collapseSpace = true;
    }

    // Drops whatever is pending, then ends the paragraph with a newline only if something has been
    // written since it started. This is why several boundaries in a row give one newline and no
    // empty paragraph.
    void blockBoundary()
    {
        m_pendingLineBreaks = 0;
        m_pendingTab = false;
        m_pendingSpace = false;
        m_collapseSpace = true;
        if (!m_atLineStart) {
            // The newline takes the last run's style, so it joins that run and stays in the
            // paragraph it ends.
            append(u'\n', m_runs.isEmpty() ? CharStyle() : m_runs.last().style);
            startParagraph();
        }
    }

    // The tab is made pending only when the row already has content, so the first cell of a row
    // gets no leading tab. flush writes it before the next visible character, and it replaces any
    // pending space.
    void cellBoundary()
    {
        if (!m_atLineStart)
            m_pendingTab = true;
        m_pendingSpace = false;
        m_collapseSpace = true;
    }

    AttributedString finish()
    {
        // The last paragraph ends the text.
        if (m_text.endsWith(u'\n')) {
            // The trailing newline belongs to the last run, which must exist since the newline was
            // appended. A run shortened to zero is removed, so no empty range is styled.
            m_text.chop(1);
            if (--m_runs.last().length == 0)
                m_runs.removeLast();
        }
        // Character references can name half a surrogate pair.
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            // A valid high-and-low pair is stepped over whole, and any lone surrogate becomes
            // U+FFFD: for example, "&#xD800;x" gives U+FFFD followed by "x".
            if (m_text.at(i).isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate())
                ++i;
            else if (m_text.at(i).isSurrogate())
                m_text[i] = QChar::ReplacementCharacter;
        }
        MutableAttributedString string;
        // The whole text goes in first, then each run styles its own range. The runs lie end to
        // end from 0 without overlap, so every character gets attributes.
        string.replaceCharactersInRange(Range { 0, 0 }, m_text);
        for (const Run& run : std::as_const(m_runs)) {
            QVariantMap attributes = characterAttributes(run.style);
            // run.paragraph indexes m_paragraphs. Every append follows either a flush or a check
            // of !m_atLineStart, so the entry for a run's paragraph exists before the run does.
            attributes.insert(NSParagraphStyleAttributeName, m_paragraphs.at(run.paragraph));
            string.setAttributes(attributes, Range { run.start, run.length });
        }
        return string;
    }

private:
    // A stretch of m_text, from start for length characters, with one style in one paragraph.
    struct Run {
        qsizetype start;
        qsizetype length;
        CharStyle style;
        qsizetype paragraph;
    };

    void startParagraph()
    {
        // The paragraph's style is not recorded here but in flush, at its first visible character,
        // so a paragraph takes the style of the block that holds that character.
        m_atLineStart = true;
        m_collapseSpace = true;
        m_pendingSpace = false;
    }

    // What waits before the next visible character; a new paragraph takes its block's style.
    void flush(const CharStyle& style, const ParagraphStyle& paragraph)
    {
        if (m_atLineStart) {
            // One entry per paragraph, added when its first visible character arrives; append uses
            // the last index as the current paragraph.
            m_paragraphs.append(QVariant::fromValue(paragraph));
            m_atLineStart = false;
        }
        // Pending line breaks go out before a tab or space, and a pending tab wins over a pending
        // space.
        for (; m_pendingLineBreaks > 0; --m_pendingLineBreaks)
            append(QChar::LineSeparator, style);
        if (m_pendingTab)
            append(u'\t', style);
        else if (m_pendingSpace)
            append(u' ', style);
        m_pendingTab = false;
        m_pendingSpace = false;
        // Once visible text is out, white space counts again until the next break.
        m_collapseSpace = false;
    }

    void append(QChar c, const CharStyle& style)
    {
        const qsizetype paragraph = m_paragraphs.size() - 1;
        // Extends the last run when its paragraph and style match, or else opens a run at the
        // current end. For example, bold "ab" followed by plain "c" gives the runs {0,2} and
        // {2,1}.
        if (m_runs.isEmpty() || m_runs.last().paragraph != paragraph || !(m_runs.last().style == style))
            m_runs.append({ m_text.size(), 0, style, paragraph });
        ++m_runs.last().length;
        m_text += c;
    }

    QString m_text;
    QList<Run> m_runs;
    QVariantList m_paragraphs;
    // True until the current paragraph's first visible character; while it is true, that paragraph
    // has no entry in m_paragraphs yet.
    bool m_atLineStart = true;
    // When true, white space is dropped instead of made pending.
    bool m_collapseSpace = true;
    bool m_pendingSpace = false;
    bool m_pendingTab = false;
    // Line breaks made by <br> that have not been written yet; blockBoundary sets this back to
    // zero.
    int m_pendingLineBreaks = 0;
};

// Inline CSS as lower-case property names and values, without !important.
QHash<QString, QString> declarations(const QString& css)
{
    // Splits at each ';' and at the first ':' of each piece: "color: red; font-weight:bold" gives
    // {color: red, font-weight: bold}. Pieces without a colon are skipped, and a later duplicate
    // of a property replaces the earlier one.
    QHash<QString, QString> found;
    for (const QString& declaration : css.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        QString value = declaration.mid(colon + 1).trimmed();
        // The marker is removed wherever it appears, whatever its case; trimming again takes off
        // the space left in front of it.
        value.remove(QLatin1String("!important"), Qt::CaseInsensitive);
        found.insert(declaration.left(colon).trimmed().toLower(), value.trimmed());
    }
    return found;
}

// Elements whose content a browser doesn't show as text of the page.
bool showsNoText(const GumboNode* node)
{
    // When this returns true, enter gives no frame, so the whole subtree is skipped, including any
    // text nested in it.
    if (node->type == GUMBO_NODE_TEMPLATE)
        return true;
    const GumboElement& element = node->v.element;
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG)
        return true;
    switch (element.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_SVG:
        return true;
    default:
        return false;
    }
}

bool isHidden(const GumboNode* node, const QHash<QString, QString>& style)
{
    // The hidden attribute counts when present with any value, aria-hidden only when it is "true".
    // The CSS names come lower-cased from declarations but the values do not, hence toLower.
    if (!HTMLDocument::attribute(node, "hidden").isNull())
        return true;
    if (HTMLDocument::attribute(node, "aria-hidden")
            .trimmed()
            .compare(QLatin1String("true"), Qt::CaseInsensitive)
        == 0)
        return true;
    const QString display = style.value(QStringLiteral("display")).toLower();
    const QString visibility = style.value(QStringLiteral("visibility")).toLower();
    return display == QLatin1String("none") || visibility == QLatin1String("hidden")
        || visibility == QLatin1String("collapse");
}

bool isBlock(GumboTag tag)
{
    // These tags end the paragraph before and after their content. td and th are absent because
    // enter treats them as cells, and CSS display can still override the choice in applyStyle.
    switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
        return true;
    default:
        return false;
    }
}

std::optional<ParagraphStyle::Alignment> alignment(const QString& value)
{
    // "middle" counts as centre. An unknown or empty value gives nothing, so the alignment
    // inherited from the parent stays.
    const QString name = value.trimmed().toLower();
    if (name == QLatin1String("center") || name == QLatin1String("middle"))
        return ParagraphStyle::Alignment::Center;
    if (name == QLatin1String("right"))
        return ParagraphStyle::Alignment::Right;
    if (name == QLatin1String("left"))
        return ParagraphStyle::Alignment::Left;
    if (name == QLatin1String("justify"))
        return ParagraphStyle::Alignment::Justified;
    return std::nullopt;
}

// An element being laid out, with the faces and block its text takes.
struct Frame {
    // Borrowed from the HTMLDocument, which stays alive for the whole walk.
    const GumboNode* node;
    // Index of the next child to visit; the frame is popped once it reaches the child count.
    unsigned nextChild = 0;
    CharStyle style;
    ParagraphStyle paragraph;
    bool preformatted = false;
    bool block = false;
    // Set only on a closed <details>. Its summary's own frame starts with this false, so the
    // summary's content shows.
    bool closedDetails = false;
};

// The faces and block an element's tag gives it; answers the spacing after its block.
qreal applyTag(const GumboNode* node, Frame& frame)
{
    // Faces and paragraph start as the parent's and are changed in place. Spacing is not
    // inherited: it is returned, and enter keeps it only for blocks.
    qreal spacing = 0;
    CharStyle& style = frame.style;
    const GumboTag tag = node->v.element.tag;
    constexpr qreal headingPoints[] = { 24, 18, 14, 12, 10, 9 };
    switch (tag) {
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        // Indexes by distance from H1, relying on H1 to H6 being consecutive tags: H1 gives 24
        // points and H6 gives 9.
        style.points = headingPoints[tag - GUMBO_TAG_H1];
        style.bold = true;
        spacing = 12;
        break;
    case GUMBO_TAG_P:
        spacing = 12;
        break;
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TH:
        style.bold = true;
        break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_ADDRESS:
        style.italic = true;
        break;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        style.underline = true;
        break;
    case GUMBO_TAG_SMALL:
        // Scales by 5/6 with a floor of 6 points: 12 becomes 10, nested again 8.33, then 6.94,
        // then 6.
        style.points = std::max<qreal>(6, style.points * 5 / 6);
        break;
    case GUMBO_TAG_BIG:
        // 12 becomes 14.4; nesting has no upper bound.
        style.points = style.points * 6 / 5;
        break;
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_TT:
        style.family = QStringLiteral("Courier");
        break;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
        style.family = QStringLiteral("Courier");
        frame.preformatted = true;
        spacing = 12;
        break;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DD:
        // Indents add up with nesting, so a list inside a blockquote sits at 80. The first line
        // gets the same indent, so nothing hangs.
        frame.paragraph.headIndent += 40;
        frame.paragraph.firstLineHeadIndent = frame.paragraph.headIndent;
        break;
    case GUMBO_TAG_CENTER:
        frame.paragraph.alignment = ParagraphStyle::Alignment::Center;
        break;
    case GUMBO_TAG_FONT:
        if (const QColor colour = QColor::fromString(HTMLDocument::attribute(node, "color").trimmed());
            colour.isValid())
            style.colour = colour;
        break;
    case GUMBO_TAG_DETAILS:
        // A <details> without the open attribute is closed; the walk then enters only its summary
        // children.
        frame.closedDetails = HTMLDocument::attribute(node, "open").isNull();
        break;
    default:
        break;
    }
    return spacing;
}

// What the element's align attribute and inline CSS change of its faces and block.
void applyStyle(const GumboNode* node, const QHash<QString, QString>& css, Frame& frame)
{
    CharStyle& style = frame.style;
    // Runs after applyTag, so an align attribute or the CSS overrides what the tag set. text-align
    // is applied second and wins over align.
    if (const auto aligned = alignment(HTMLDocument::attribute(node, "align")))
        frame.paragraph.alignment = *aligned;
    if (const auto aligned = alignment(css.value(QStringLiteral("text-align"))))
        frame.paragraph.alignment = *aligned;
    if (const auto weight = css.find(QStringLiteral("font-weight")); weight != css.end()) {
        bool number = false;
        const int value = weight->toInt(&number);
        // A numeric weight of 600 or more is bold, and so are keywords starting with "bold" (bold,
        // bolder). Anything else, such as "normal" or "lighter", clears bold even inside <b>.
        style.bold = number ? value >= 600 : (weight->startsWith(QLatin1String("bold"), Qt::CaseInsensitive));
    }
    if (const auto face = css.find(QStringLiteral("font-style")); face != css.end())
        style.italic = face->compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0
            || face->compare(QLatin1String("oblique"), Qt::CaseInsensitive) == 0;
    // Underline is only ever added here, so "text-decoration: none" leaves an inherited underline
    // in place.
    if (css.value(QStringLiteral("text-decoration"))
            .contains(QLatin1String("underline"), Qt::CaseInsensitive))
        style.underline = true;
    if (const QString colour = css.value(QStringLiteral("color")); !colour.isEmpty()) {
        if (const QColor parsed = QColor::fromString(colour); parsed.isValid())
            style.colour = parsed;
    }
    // display can turn an inline element into a block or a block into inline. Other values, such
    // as "contents" or "table-cell", leave the tag's choice.
    if (const QString display = css.value(QStringLiteral("display")).toLower(); !display.isEmpty()) {
        if (display.startsWith(QLatin1String("inline")))
            frame.block = false;
        else if (display == QLatin1String("block") || display == QLatin1String("flex")
            || display == QLatin1String("grid") || display == QLatin1String("list-item")
            || display == QLatin1String("table") || display == QLatin1String("table-row"))
            frame.block = true;
    }
}

// The frame for an element inside `parent`, or nothing when it shows no text. Breaks
// before blocks and cells go to the builder here.
std::optional<Frame> enter(const GumboNode* node, const Frame& parent, TextBuilder& builder)
{
    if (showsNoText(node))
        return std::nullopt;
    const GumboTag tag = node->v.element.tag;
    // <br> and <hr> only give the builder a break and return no frame, so nothing inside them is
    // walked.
    if (tag == GUMBO_TAG_BR) {
        builder.lineBreak();
        return std::nullopt;
    }
    if (tag == GUMBO_TAG_HR) {
        builder.blockBoundary();
        return std::nullopt;
    }
    const QHash<QString, QString> css = declarations(HTMLDocument::attribute(node, "style"));
    if (isHidden(node, css))
        return std::nullopt;

    // The child starts from the parent's faces, paragraph and preformatted state; block comes from
    // the tag alone until applyStyle reads display.
    Frame frame { node, 0, parent.style, parent.paragraph, parent.preformatted, isBlock(tag), false };
    const qreal spacing = applyTag(node, frame);
    applyStyle(node, css, frame);

    // A block's spacing is its own; alignment and indents carry into the blocks it holds.
    if (frame.block)
        frame.paragraph.paragraphSpacing = spacing;
    // A cell gets a pending tab instead of a new paragraph, and a block ends the current paragraph
    // before its content. The matching break after a block is made when its frame is popped in
    // attributedStringFromHTML.
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH)
        builder.cellBoundary();
    else if (frame.block)
        builder.blockBoundary();
    return frame;
}

} // namespace

QString HTMLReader::decodedHTML(const QByteArray& data)
{
    // The evidence is taken in order: byte-order mark, then meta charset, then UTF-8 if the bytes
    // are valid, else Windows-1252.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(data);
    if (marked)
        return QStringDecoder(*marked).decode(data);
    const QByteArray charset = declaredCharset(data);
    // A declared UTF-8 falls through to the validity check, so a page labelled UTF-8 whose bytes
    // are not valid UTF-8 is still read as Windows-1252.
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        // Browsers read the Latin-1 labels as Windows-1252.
        if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii"
            || charset == "windows-1252")
            return CodePages::decodeWindows1252(data);
        // Any other label is looked up by name; an unknown label leaves the decoder invalid and
        // falls through to the UTF-8 check.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(data);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(data);
    // After any invalid sequence the whole page is decoded again as Windows-1252, instead of
    // keeping the UTF-8 result.
    return utf8.hasError() ? CodePages::decodeWindows1252(data) : text;
}

bool HTMLReader::isPlainUTF8(const QByteArray& data)
{
    // Follows decodedHTML's choice: true only when decodedHTML would take its UTF-8 branch without
    // error. A page that names another charset gives false even when its bytes are valid UTF-8.
    if (QStringConverter::encodingForData(data))
        return false;
    const QByteArray charset = declaredCharset(data);
    return (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        && QByteArrayView(data).isValidUtf8();
}

AttributedString HTMLReader::attributedStringFromHTML(const QByteArray& data)
{
    const HTMLDocument document(data);
    TextBuilder builder;
    // An empty tree gives the empty string that a fresh builder finishes with.
    if (!document.root())
        return builder.finish();
    // Without recursion: pages nest elements thousands deep.
    QList<Frame> open { Frame { document.root(), 0, {}, {}, false, false, false } };
    while (!open.isEmpty()) {
        const Frame& frame = open.last();
        const GumboVector& children = frame.node->type == GUMBO_NODE_DOCUMENT
            ? frame.node->v.document.children
            : frame.node->v.element.children;
        // Once all children are visited, a block ends its paragraph on the way out and its frame
        // is popped, and the parent resumes at its own nextChild.
        if (frame.nextChild >= children.length) {
            if (frame.block)
                builder.blockBoundary();
            open.removeLast();
            continue;
        }
        // frame is a const reference, so the index is advanced through open.last(). The reference
        // is last used by enter, before open.append can move the list's storage.
        const GumboNode* child = static_cast<const GumboNode*>(children.data[open.last().nextChild++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // Text directly in a closed <details> is skipped; text in its summary is read through
            // the summary's own frame.
            if (!frame.closedDetails)
                builder.text(child->v.text.text, frame.style, frame.paragraph, frame.preformatted);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            // A closed <details> shows only its summary.
            if (frame.closedDetails && child->v.element.tag != GUMBO_TAG_SUMMARY)
                break;
            if (std::optional<Frame> inner = enter(child, frame, builder))
                open.append(std::move(*inner));
            break;
        // Comments and nested document nodes show nothing and are passed over.
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_COMMENT:
            break;
        }
    }
    return builder.finish();
}
