/*
 * Checks RTFWriter by parsing its output back with a small reader kept in this file and comparing
 * the text, the style of each character, the font and colour tables and the paragraph control runs
 * against the input. DocumentReader walks the bytes once and keeps a stack of group states: '{'
 * pushes a copy of the top and '}' pops it, so formatting and the font-table or colour-table
 * destination end with their group. Control words change the top state or append text, and each
 * character appended to the text records the style then in force.
 */
#include "RTFWriter.h"

#include "RunAttributes.h"

#include <QColor>
#include <QFont>
#include <gtest/gtest.h>

namespace
{

// What a reader makes of one character.
struct ReadStyle {
    QString family;
    // 24 half-points is the 12-point size a reader assumes before any \fs.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    QColor color;
    bool operator==(const ReadStyle&) const = default;
};

// A small RTF reader, enough to read back what the writer writes: groups, control words with
// their numbers, \'hh, \uN with its fallback skipped, the font and colour tables.
struct ReadDocument {
    bool wellFormed = true;
    QString text;
    QList<ReadStyle> styles; // one per character of text
    QStringList fonts;
    // The first ';' of the colour table adds an invalid QColor, so cf0 reads as no colour.
    QList<QColor> colors; // index 0 is automatic
    // Each entry is the run of paragraph control words from \pard up to the next space.
    QList<QByteArray> paragraphs;

    static ReadDocument read(const QByteArray& rtf);
};

// The reader's state while it goes through one document.
class DocumentReader
{
public:
    explicit DocumentReader(const QByteArray& rtf)
        : m_rtf(rtf)
    {
    }

    ReadDocument read()
    {
        for (qsizetype i = 0; i < m_rtf.size(); ++i) {
            const char c = m_rtf.at(i);
            if (c == '{') {
                // The stack starts with one state, so last() always exists here.
                m_stack.append(m_stack.last());
                ++m_depth;
            } else if (c == '}') {
                // A '}' that would pop the base state marks the document malformed and stops
                // reading.
                if (m_stack.size() <= 1) {
                    m_doc.wellFormed = false;
                    return m_doc;
                }
                m_stack.removeLast();
                --m_depth;
            } else if (c == '\\') {
                i = control(i);
            } else if (c != '\n' && c != '\r') {
                // Each byte is taken as Latin-1; line breaks in the RTF source are not text.
                putUnlessSkipped(QChar(char16_t(static_cast<unsigned char>(c))));
            }
        }
        m_doc.wellFormed = m_doc.wellFormed && m_depth == 0;
        return m_doc;
    }

private:
    struct State {
        int font = 0;
        int halfPoints = 24;
        bool bold = false;
        bool italic = false;
        int color = 0;
        QByteArray destination;
    };

    // A control symbol or word at the backslash at i; answers the index of its last character.
    qsizetype control(qsizetype i)
    {
        // A backslash at the very end reads as '\0' and falls through as an empty control word.
        const char next = i + 1 < m_rtf.size() ? m_rtf.at(i + 1) : '\0';
        if (next == '\\' || next == '{' || next == '}') {
            putUnlessSkipped(QChar(next));
            return i + 1;
        }
        if (next == '\'') {
            // Reads the two hex digits after \'; the index returned covers the backslash, the
            // quote and both digits.
            const int byte = m_rtf.mid(i + 2, 2).toInt(nullptr, 16);
            putUnlessSkipped(QChar(byte)); // Latin-1 part only; enough for these tests
            return i + 3;
        }
        qsizetype j = i + 1;
        while (j < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf.at(j))))
            ++j;
        const QByteArray word = m_rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        // An optional '-' and then digits form the parameter, and one space after it is a
        // delimiter that belongs to the word.
        if (k < m_rtf.size() && (m_rtf.at(k) == '-' || std::isdigit(static_cast<unsigned char>(m_rtf.at(k)))))
            ++k;
        while (k < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf.at(k))))
            ++k;
        const bool hasNumber = k > j;
        const int number = m_rtf.mid(j, k - j).toInt();
        if (k < m_rtf.size() && m_rtf.at(k) == ' ')
            ++k;
        controlWord(word, hasNumber, number, k - 1);
        return k - 1;
    }

    // The control word ending at `last`.
    void controlWord(const QByteArray& word, bool hasNumber, int number, qsizetype last)
    {
        State& s = m_stack.last();
        if (word == "fonttbl" || word == "colortbl")
            s.destination = word;
        else if (word == "f" && s.destination == "fonttbl")
            m_fontNumber = number;
        else if (word == "f")
            s.font = number;
        else if (word == "fs")
            s.halfPoints = number;
        else if (word == "b")
            s.bold = !hasNumber || number != 0;
        else if (word == "i")
            s.italic = !hasNumber || number != 0;
        else if (word == "cf")
            s.color = number;
        else if (word == "red")
            m_r = number;
        else if (word == "green")
            m_g = number;
        else if (word == "blue")
            m_b = number;
        else if (word == "uc")
            m_uc = number;
        else if (word == "u") {
            // A negative parameter is a signed 16-bit unit: -10179 + 0x10000 = 0xD83D, the high
            // surrogate of U+1F600.
            put(QChar(char16_t(number < 0 ? number + 0x10000 : number)));
            m_skip = m_uc;
        } else if (word == "par")
            put(u'\n');
        else if (word == "tab")
            put(u'\t');
        else if (word == "line")
            put(QChar::LineSeparator);
        else if (word == "pard") {
            // This takes the \pard backslash as four characters before `last`, so it holds when
            // \pard is followed directly by another control word. For "\pard\qc\li360 " it
            // collects "\pard\qc\li360".
            qsizetype end = m_rtf.indexOf(' ', last);
            m_doc.paragraphs.append(m_rtf.mid(last - 4, end - last + 4));
        }
    }

    // A character of text, or the fallback of a \u being skipped.
    void putUnlessSkipped(QChar c)
    {
        // Both plain bytes and \'hh pass through here, so either can be the skipped fallback.
        if (m_skip > 0)
            --m_skip;
        else
            put(c);
    }

    void put(QChar c)
    {
        State& s = m_stack.last();
        // Inside the font table, characters build the name of the font whose \f came last, and the
        // ';' stores it at that index.
        if (s.destination == "fonttbl") {
            if (c == u';') {
                while (m_doc.fonts.size() <= m_fontNumber)
                    m_doc.fonts.append(QString());
                m_doc.fonts[m_fontNumber] = QString::fromUtf8(m_fontName).trimmed();
                m_fontName.clear();
            } else {
                m_fontName += QString(c).toUtf8();
            }
            return;
        }
        if (s.destination == "colortbl") {
            if (c == u';') {
                // The colour components collect from \red, \green and \blue and are reset after
                // each ';' for the next entry.
                m_doc.colors.append(m_doc.colors.isEmpty() ? QColor() : QColor(m_r, m_g, m_b));
                m_r = m_g = m_b = 0;
            }
            return;
        }
        m_doc.text += c;
        ReadStyle style;
        // A font or colour index outside the tables gives an empty family or an invalid colour.
        style.family = m_doc.fonts.value(s.font);
        style.halfPoints = s.halfPoints;
        style.bold = s.bold;
        style.italic = s.italic;
        style.color = m_doc.colors.value(s.color);
        m_doc.styles.append(style);
    }

    const QByteArray& m_rtf;
    ReadDocument m_doc;
    QList<State> m_stack { State() };
    int m_depth = 0;
    int m_skip = 0;
    int m_uc = 1;
    QByteArray m_fontName;
    int m_fontNumber = 0;
    int m_r = 0, m_g = 0, m_b = 0;
};

ReadDocument ReadDocument::read(const QByteArray& rtf)
{
    return DocumentReader(rtf).read();
}

TEST(RTFWriterTest, ReadsBackTextFontsSizesFacesAndColours)
{
    MutableAttributedString string;
    // runAttributes takes family, point size, bold and italic, and an optional colour.
    string.appendAttributedString(AttributedString(
        QStringLiteral("Soup\n"), runAttributes(QStringLiteral("Helvetica"), 18, true, false)));
    string.appendAttributedString(AttributedString(
        QStringLiteral("1 cup"), runAttributes(QStringLiteral("Times"), 12, false, true, Qt::red)));
    string.appendAttributedString(AttributedString(QStringLiteral("\tbroth"),
        runAttributes(QStringLiteral("Helvetica"), 12, false, false, QColor(0, 128, 255))));

    const ReadDocument read = ReadDocument::read(RTFWriter::RTFFromAttributedString(string));

    ASSERT_TRUE(read.wellFormed);
    EXPECT_EQ(read.text, string.string());
    ASSERT_EQ(read.styles.size(), string.length());
    // 18 points is 36 half-points, and Helvetica without a colour reads as cf0, the invalid
    // colour.
    EXPECT_EQ(read.styles.at(0), (ReadStyle { QStringLiteral("Helvetica"), 36, true, false, QColor() }));
    // Index 5 is the first character after "Soup\n", and index 11 is the 'b' of "broth".
    EXPECT_EQ(read.styles.at(5), (ReadStyle { QStringLiteral("Times"), 24, false, true, QColor(Qt::red) }));
    EXPECT_EQ(read.styles.at(11),
        (ReadStyle { QStringLiteral("Helvetica"), 24, false, false, QColor(0, 128, 255) }));
    // Each family appears once in the font table, in the order it is first used.
    EXPECT_EQ(read.fonts, QStringList({ QStringLiteral("Helvetica"), QStringLiteral("Times") }));
}

TEST(RTFWriterTest, SpecialAndNonAsciiCharactersSurviveAndCannotBreakTheGroups)
{
    // Backslashes and braces must be escaped so they neither open nor close groups, and "\par" in
    // the text must stay text. The other lines cover non-ASCII text, a character outside the BMP,
    // and U+2028, which comes back through \line.
    const QList<QString> texts = {
        QStringLiteral("a\\b{c}d"),
        QStringLiteral("}}}\\{{{"),
        QStringLiteral("\\par injected\\"),
        QStringLiteral("Crème brûlée ½ cup – “quoted” €5"),
        QStringLiteral("日本語 and 😀 (outside the BMP)"),
        QStringLiteral("line\u2028break"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray rtf = RTFWriter::RTFFromAttributedString(AttributedString(text));
        // Every non-ASCII character must be written as an escape, so no byte has the high bit set.
        for (char c : rtf)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80); // 7-bit clean
        const ReadDocument read = ReadDocument::read(rtf);
        ASSERT_TRUE(read.wellFormed);
        EXPECT_EQ(read.text, text);
    }
}

TEST(RTFWriterTest, FallbackBytesForReadersWithoutUnicode)
{
    const QByteArray rtf = RTFWriter::RTFFromAttributedString(AttributedString(QStringLiteral("é€日😀")));
    EXPECT_TRUE(rtf.contains("\\uc1"));
    EXPECT_TRUE(rtf.contains("\\u233\\'e9")); // Latin-1 part of Windows-1252
    EXPECT_TRUE(rtf.contains("\\u8364\\'80")); // the euro sign's own byte
    // A character with no byte in the code page falls back to '?'.
    EXPECT_TRUE(rtf.contains("\\u26085?")); // no byte in the code page
    // U+1F600 is written as its two UTF-16 units, each as a signed 16-bit number.
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?")); // a surrogate pair, signed 16-bit
}

TEST(RTFWriterTest, ParagraphsCarryTheirStyle)
{
    ParagraphStyle centred;
    centred.alignment = ParagraphStyle::Alignment::Center;
    centred.paragraphSpacing = 6;
    centred.headIndent = 18;
    centred.firstLineHeadIndent = 0;
    centred.tabStops = { TabStop { 36, TabStop::Type::Right } };
    MutableAttributedString string(QStringLiteral("Title\nBody"));
    // The range 0..6 covers "Title\n", so only the first paragraph is centred.
    string.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(centred), Range { 0, 6 });

    const QByteArray rtf = RTFWriter::RTFFromAttributedString(string);
    const ReadDocument read = ReadDocument::read(rtf);

    ASSERT_EQ(read.paragraphs.size(), 2);
    // Points become twips, twenty to a point: head indent 18 gives \li360, a first line at 0 gives
    // \fi-360 (0 - 18), spacing 6 gives \sa120 and the right tab at 36 gives \tx720.
    EXPECT_EQ(read.paragraphs.at(0), QByteArray("\\pard\\qc\\li360\\fi-360\\sa120\\tqr\\tx720"));
    EXPECT_TRUE(read.paragraphs.at(1).startsWith("\\pard\\ql\\li0\\fi0\\sa0"));
    // Two paragraphs give one \par, because the text does not end with a newline.
    EXPECT_EQ(rtf.count("\\par\n"), 1); // no paragraph mark after the last paragraph
    EXPECT_EQ(read.text, string.string());
}

TEST(RTFWriterTest, AttachmentsAndEmptyTextWriteNoText)
{
    // An empty string still gives a well-formed document with balanced groups.
    const ReadDocument empty = ReadDocument::read(RTFWriter::RTFFromAttributedString(AttributedString()));
    EXPECT_TRUE(empty.wellFormed);
    EXPECT_TRUE(empty.text.isEmpty());

    // The attachment character is dropped from the text, leaving the characters around it.
    const QString withAttachment = QStringLiteral("a") + QChar(NSAttachmentCharacter) + QStringLiteral("b");
    EXPECT_EQ(ReadDocument::read(RTFWriter::RTFFromAttributedString(AttributedString(withAttachment))).text,
        QStringLiteral("ab"));
}

TEST(RTFWriterTest, RangeWritesOnlyThatPart)
{
    const AttributedString string(QStringLiteral("one two three"));
    // Range {4, 3} starts after "one " and covers three characters: "two".
    EXPECT_EQ(
        ReadDocument::read(RTFWriter::RTFFromRange(string, Range { 4, 3 })).text, QStringLiteral("two"));
}

} // namespace

namespace
{

// Properties hold until changed, so a long export of like paragraphs names each once.
TEST(RTFWriterTest, PropertiesAreWrittenWhereTheyChange)
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("1 cup flour\n");
    const QByteArray rtf = RTFWriter::RTFFromAttributedString(
        AttributedString(text, runAttributes(QStringLiteral("Times"), 12, false, false)));
    // A hundred identical lines give one \pard and one \fs24 (12 points as half-points), written
    // where they first take effect.
    EXPECT_EQ(rtf.count("\\pard"), 1);
    EXPECT_EQ(rtf.count("\\fs24"), 1);
    EXPECT_EQ(ReadDocument::read(rtf).text, text);
}

} // namespace
