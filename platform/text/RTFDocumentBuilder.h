#pragma once

#include "AttributedString.h"
#include "RTFGroupState.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

// The document an RTF parser reads, as it grows: the text, the character format of each run and
// the paragraph format of each paragraph, turned into an attributed string at the end. Table cells
// end with a tab, rows with a line end. Any thread; one document per builder.
class RTFDocumentBuilder
{
public:
    void reserve(qsizetype characters) { m_text.reserve(characters); }
    // Text of the group's destination, in the group's formats: the placeholder character a package
    // picture leaves after itself is dropped, and a pending cell end comes first.
    void appendText(QStringView text, const RTFGroup& group);
    // The attachment character of a package picture, titled with its file name.
    void appendPicture(const QString& name, const RTFGroup& group);
    // The next text is no package picture's placeholder.
    void forgetPictureMark() { m_swallowMark = false; }
    void endParagraph(const RTFGroup& group);
    void endCell(const RTFGroup& group);
    // A page or section break: a paragraph end, but never an empty paragraph of its own.
    void breakSection(const RTFGroup& group);
    // Closes the last paragraph; called once, when the document has been read.
    void finish();

    AttributedString result(
        const QHash<int, RTFFont>& fonts, const QList<QColor>& colors, int defaultFont) const;

private:
    struct Run {
        qsizetype start;
        RTFCharFormat format;
        QString attachment; // the picture's name on its attachment character
    };
    struct Paragraph {
        qsizetype start;
        qsizetype end;
        RTFParaFormat format;
    };

    void appendRaw(QStringView text, const RTFGroup& group);
    void startRun(const RTFCharFormat& format, const QString& attachment = QString());
    void replaceLoneSurrogates();

    QString m_text;
    std::vector<Run> m_runs;
    std::vector<Paragraph> m_paragraphs;
    qsizetype m_paragraphStart = 0;
    RTFParaFormat m_lastTextPara;
    bool m_pendingCell = false; // a cell ended: a tab comes before any more text of the row
    bool m_swallowMark = false; // a package picture's placeholder character may follow
};
