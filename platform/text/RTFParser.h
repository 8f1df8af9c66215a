#pragma once

#include "AttributedString.h"
#include "RTFControlWords.h"
#include "RTFDocumentBuilder.h"
#include "RTFGroupState.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <string_view>
#include <vector>

// Reads the groups, control words and text of an RTF document, keeping each group's state (its
// formats, destination and code page) and the font and colour tables, and hands the document's
// text to an RTFDocumentBuilder. Any thread; one document per parser.
class RTFParser
{
public:
    // `data` must outlive the parser.
    explicit RTFParser(const QByteArray& data)
        : m_data(data.constData())
        , m_size(data.size())
    {
    }

    // False, with a message for the user, for input that is no RTF or nests too deeply.
    bool parse(QString* error);
    AttributedString result() const;

private:
    static constexpr int kWindows1252 = 1252;

    RTFGroup& group() { return m_groups.back(); }
    int currentCodePage() const;

    void readControl();
    bool pushGroup(QString* error);
    void popGroup();
    void skipGroup();
    void controlWord(std::string_view name, bool hasNumber, int number);
    void controlSymbol(char symbol);
    void textBytes(qsizetype end);
    void flushBytes();
    void deliver(const QString& text);
    // At a group's edge: the bytes read so far are text, and no skip or \* carries over.
    void closeStretch();

    // Each answers whether it knew the word.
    bool documentWord(RTFWord word, int number);
    bool characterWord(RTFWord word, bool on, int number);
    bool paragraphWord(RTFWord word, int number);
    bool textWord(const RTFWordInfo& info, int number);

    void commitFont();
    void commitColor();

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_done = false;

    std::vector<RTFGroup> m_groups;
    int m_documentCodePage = kWindows1252;
    int m_defaultFont = 0;
    bool m_starred = false; // \* came before the next control word
    int m_pendingSkip = 0; // fallback characters still to pass over after \uN
    QByteArray m_pendingBytes; // 8-bit text not yet decoded
    int m_pendingCodePage = kWindows1252;

    QHash<int, RTFFont> m_fonts;
    int m_fontNumber = -1; // the font table entry being read
    QString m_fontName;
    int m_fontCodePage = 0;
    QList<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
    QString m_pictureName;
    bool m_pictureNameOpen = false;

    RTFDocumentBuilder m_document;
};
