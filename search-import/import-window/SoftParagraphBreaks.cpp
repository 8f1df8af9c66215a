/*
 * Inserts text into a QTextDocument with extra block breaks, marked by a block-format property,
 * wherever a block would pass the piece length, and maps between document positions and the text
 * without those breaks. The static functions work on any document: insertText sets the marks,
 * isSoft reads them, paragraphStart and paragraphEnd walk across them, and plainText drops them.
 * An instance follows one document. Any content change sets a stale flag, and the next mapping
 * call rebuilds two sorted lists of break positions, which it then searches.
 */
#include "SoftParagraphBreaks.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace
{

// The characters QTextCursor::insertText turns into a block break ("\r\n" counts once).
bool isBlockBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0)
        || c == QChar(0xfdd1);
}

// The new block copies the current block format plus the soft property, so every piece of a cut
// paragraph keeps the paragraph's block format; the character format goes on across the break.
void insertSoftBreak(QTextCursor& cursor, const QTextCharFormat& format)
{
    QTextBlockFormat block = cursor.blockFormat();
    block.setProperty(SoftParagraphBreaks::kSoftBreakProperty, true);
    cursor.insertBlock(block, format);
}

} // namespace

void SoftParagraphBreaks::insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    const qsizetype length = text.size();
    qsizetype start = 0; // of what is not inserted yet
    // Counts from the cursor's place in its block, so text added to a long block is cut as soon as
    // the block as a whole passes the maximum.
    qsizetype column = cursor.positionInBlock();
    for (qsizetype i = 0; i < length; ++i) {
        if (isBlockBreak(text.at(i))) {
            // A "\r\n" pair is taken as one break and makes one block, as QTextCursor::insertText
            // does.
            if (text.at(i) == u'\r' && i + 1 < length && text.at(i + 1) == u'\n')
                ++i;
            column = 0;
            // A block made by a real break takes the format of the one before: not its softness.
            if (isSoft(cursor.block())) {
                // The text up to and including this break is written now, so the block it makes
                // exists and can lose the soft property it copied; after a break in a block that
                // is not soft, the text stays pending and goes in with a later piece.
                cursor.insertText(text.sliced(start, i + 1 - start), format);
                QTextBlockFormat block = cursor.blockFormat();
                block.clearProperty(kSoftBreakProperty);
                cursor.setBlockFormat(block);
                start = i + 1;
            }
            continue;
        }
        // column counts the characters already in the block; the character at i stays in it while
        // fewer than the maximum come before it.
        if (column < kMaximumPieceLength) {
            ++column;
            continue;
        }
        // Cut after the last space of the piece's second half, else here (a pair of surrogates
        // stays whole).
        const qsizetype floor = std::max(start, i - kMaximumPieceLength / 2);
        qsizetype cut = i;
        for (qsizetype j = i - 1; j >= floor; --j) {
            if (text.at(j).isSpace()) {
                cut = j + 1;
                break;
            }
        }
        // Without a space the cut falls at i; if i holds the second half of a surrogate pair, the
        // cut moves back one so both halves go to the next block.
        if (cut == i && cut > start && text.at(cut).isLowSurrogate())
            --cut;
        if (cut > start)
            cursor.insertText(text.sliced(start, cut - start), format);
        insertSoftBreak(cursor, format);
        start = cut;
        column = i - cut + 1;
    }
    if (start < length)
        cursor.insertText(text.sliced(start), format);
}

bool SoftParagraphBreaks::isSoft(const QTextBlock& block)
{
    // An invalid block counts as not soft, which stops paragraphEnd at the document's last block.
    return block.isValid() && block.blockFormat().boolProperty(kSoftBreakProperty);
}

QTextBlock SoftParagraphBreaks::paragraphStart(QTextBlock block)
{
    // The first block stays the start even when marked, as no break lies before it.
    while (isSoft(block) && block.previous().isValid())
        block = block.previous();
    return block;
}

QTextBlock SoftParagraphBreaks::paragraphEnd(QTextBlock block)
{
    while (isSoft(block.next()))
        block = block.next();
    return block;
}

QString SoftParagraphBreaks::plainText(const QTextDocument* document)
{
    // toPlainText joins blocks with one character each, so document positions are indexes into
    // this text and a soft block's position minus one is its break.
    const QString text = document->toPlainText();
    QString joined;
    qsizetype from = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!isSoft(block))
            continue;
        // Nothing is allocated until a soft break turns up; with none, the document's text comes
        // back unchanged.
        if (from == 0)
            joined.reserve(text.size());
        // Blocks "ab" at 0 and a soft "cd" at 3: the break is at 2, "ab" is appended, from moves
        // to 3, and the tail gives "abcd".
        const qsizetype softBreak = block.position() - 1;
        joined.append(QStringView(text).sliced(from, softBreak - from));
        from = softBreak + 1;
    }
    if (from == 0)
        return text;
    joined.append(QStringView(text).sliced(from));
    return joined;
}

SoftParagraphBreaks::SoftParagraphBreaks(const QTextDocument* document)
    : m_document(document)
{
    // Edits only mark the lists stale; they are rebuilt on the next mapping call, so many edits in
    // a row cost one rebuild.
    m_changed = QObject::connect(document, &QTextDocument::contentsChange, [this] { m_stale = true; });
}

SoftParagraphBreaks::~SoftParagraphBreaks()
{
    // The connection's lambda captures this, so it is cut before the object goes away while the
    // document may live on.
    QObject::disconnect(m_changed);
}

void SoftParagraphBreaks::update() const
{
    if (!m_stale)
        return;
    m_stale = false;
    m_breaks.clear();
    m_textBreaks.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (!isSoft(block))
            continue;
        // Each entry is lowered by the breaks before it: breaks at document positions 2 and 5 give
        // text indexes 2 and 4, each the index of the character after its break.
        m_textBreaks.append(block.position() - 1 - m_breaks.size());
        m_breaks.append(block.position() - 1);
    }
}

qsizetype SoftParagraphBreaks::textIndex(int documentPosition) const
{
    update();
    // lower_bound counts the breaks strictly before the position: with breaks at 2 and 5,
    // positions 2 (a break) and 3 both give 2, and 6 gives 4.
    const auto before = std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), documentPosition);
    return documentPosition - (before - m_breaks.cbegin());
}

int SoftParagraphBreaks::documentPosition(qsizetype textIndex) const
{
    update();
    // upper_bound counts the breaks at or before the index, so an index equal to a break's lands
    // after that break: with text breaks 2 and 4, index 2 gives 3 and index 4 gives 6.
    const auto before = std::upper_bound(m_textBreaks.cbegin(), m_textBreaks.cend(), textIndex);
    return int(textIndex + (before - m_textBreaks.cbegin()));
}
