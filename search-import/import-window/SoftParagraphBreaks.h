#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QTextBlock>
#include <QTextFormat>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

// Qt lays out a paragraph in time that grows with the square of its length once it holds a long
// word (each wrapped line looks ahead to the word's end), and slowly even without one; a pasted
// text of one 1 MB line would freeze the window. So text goes into the document in pieces of at
// most kMaximumPieceLength characters, each ended by a block break of its own, after a space where
// there is one. Those breaks are not part of the text: plainText() leaves them out, and the
// mapping below turns document positions into text indexes and back.
class SoftParagraphBreaks
{
public:
    static constexpr qsizetype kMaximumPieceLength = 2000;
    // Set on a block whose break before it is a soft one.
    static constexpr int kSoftBreakProperty = QTextFormat::UserProperty + 0x4b52;

    // Inserts `text` at the cursor in `format`, its line ends as blocks, with soft breaks where a
    // block would grow past the maximum.
    static void insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format);
    static bool isSoft(const QTextBlock& block);
    // The blocks the paragraph of `block` was cut into: its first and its last.
    static QTextBlock paragraphStart(QTextBlock block);
    static QTextBlock paragraphEnd(QTextBlock block);
    // The document's plain text without the soft breaks.
    static QString plainText(const QTextDocument* document);

    // Follows the document's edits.
    explicit SoftParagraphBreaks(const QTextDocument* document);
    ~SoftParagraphBreaks();
    SoftParagraphBreaks(const SoftParagraphBreaks&) = delete;
    SoftParagraphBreaks& operator=(const SoftParagraphBreaks&) = delete;

    // The text index of a document position (a soft break's is that of the character after it),
    // and the document position of a text index.
    qsizetype textIndex(int documentPosition) const;
    int documentPosition(qsizetype textIndex) const;

private:
    void update() const;

    const QTextDocument* m_document;
    QMetaObject::Connection m_changed;
    mutable bool m_stale = true;
    // Document positions of the soft breaks, and the text index each stands before.
    mutable QList<int> m_breaks;
    mutable QList<qsizetype> m_textBreaks;
};
