#pragma once

#include "Error.h"
#include "OutsideFile.h"
#include "Range.h"
#include "VRCRecipe.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

// Tags of the card lines.
inline const QString VRCBeginTag = QStringLiteral("BEGIN");
inline const QString VRCVersionTag = QStringLiteral("VERSION");
inline const QString VRCNameTag = QStringLiteral("NAME");
inline const QString VRCOnlineIDTag = QStringLiteral("ONLINEID");
inline const QString VRCCategoryTag = QStringLiteral("CATEGORY");
inline const QString VRCCuisineTag = QStringLiteral("CUISINE");
inline const QString VRCDescriptionTag = QStringLiteral("DESCRIPTION");
inline const QString VRCYieldTag = QStringLiteral("YIELD");
inline const QString VRCCookTimeTag = QStringLiteral("COOKTIME");
inline const QString VRCTotalTimeTag = QStringLiteral("TOTALTIME");
inline const QString VRCKitchenTag = QStringLiteral("KITCHEN");
inline const QString VRCRatingTag = QStringLiteral("RATING");
inline const QString VRCIngredientTag = QStringLiteral("ING");
inline const QString VRCDirectionTag = QStringLiteral("DIR");
inline const QString VRCNoteTag = QStringLiteral("NOTE");
inline const QString VRCEndTag = QStringLiteral("END");

inline const QString VRCMaxSupportedVersionString = QStringLiteral("1.0");

// Reads Virtual Recipe Card text into plain VRCRecipe values. Never fails on bad text: lines it
// cannot use are logged and skipped, and only whole cards (BEGIN to END) are answered.
class VRCReader
{
public:
    VRCReader();
    explicit VRCReader(const QString& string);
    virtual ~VRCReader() = default;

    // Loads the text of a file ("~" stands for the home folder): UTF-8, else the encoding its
    // byte-order mark names, else ASCII with every other byte replaced (logged). Answers false,
    // keeping the current text, when the file cannot be read: it is missing, no ordinary file or
    // larger than InputBudget::kCardFile (`error` says which, naming the file). A file over 1 MB
    // is not read here: it stays open, and once checkText has found it UTF-8 text the readers read
    // it a piece at a time.
    bool initWithContentsOfFile(const QString& path, Error* error = nullptr);
    // Checks up to `bytes` more of a long file's text for being UTF-8, so that a reader that reads
    // in batches checks it a stretch at a time; answers whether the check is done. A file that is
    // not UTF-8 is then read whole and decoded. Whatever asks for the text finishes the check.
    bool checkText(qsizetype bytes) const;

    // The text, decoded in full when a file's text is first asked for as a string.
    const QString& string() const;
    void setString(const QString& string);
    // The size of the text: its characters, or the bytes of a file's UTF-8 text, as
    // WorkingLines::sizeLeftFrom counts them.
    qsizetype textSize() const;

    const QStringList& allTags() const { return m_allTags; }
    // Tag to the property key its value is set under.
    const QHash<QString, QString>& quickKeyTranslationTags() const { return m_quickKeyTranslationTags; }

    // One recipe per whole card, in the order of their END lines.
    QList<VRCRecipe> vrcObjects() const;

protected:
    // The text as the readers walk it: where its lines lie (as lineArray gives them: indent
    // trimmed, terminator kept), so that a reader which stops early can hand back the rest with
    // its line breaks untouched.
    // Lines are found as they are first asked for, and those a reader has moved past can be let
    // go of, so that a long text read in batches holds the places of one batch's lines only.
    struct WorkingLines {
        // Whether line `index` exists (and has not been let go of).
        bool has(qsizetype index) const;
        // Finds the lines up to `index` as has does, but walks at most about `work` bytes of a line
        // longer than a piece (work receives what is left): false when that line's end is not yet
        // found. The walk goes on from there at the next call.
        bool ready(qsizetype index, qsizetype& work) const;
        // Whether line `index` may exist: true unless the text is known to end before it. Walks
        // no long line further.
        bool mayHave(qsizetype index) const;
        // A line that `has` answered for; it stays put until it is let go of.
        QStringView line(qsizetype index) const;
        // The text from the start of line on; empty when line is past the end.
        QString remainderFrom(qsizetype line) const;
        // How much of the source is left from the start of line on: characters of a text, bytes
        // of a file (estimated inside a piece); 0 when line is past the end.
        qsizetype sizeLeftFrom(qsizetype line) const;
        // The lines before `index` will not be asked for again.
        void forgetBefore(qsizetype index);
        // A line of a file longer than `bytes` keeps only its start, past its indent, and the value
        // markers the rest holds: it is walked without being held. 0, the default, keeps each whole.
        void setLongestLine(qsizetype bytes) { m_longestLine = bytes; }

    private:
        friend class VRCReader;
        // Whole lines of the text and the stretch of the source they were decoded from.
        struct Piece {
            QString text;
            qsizetype sourceStart = 0;
            qsizetype sourceSize = 0;
            qsizetype scanned = 0; // where the next line is looked for
            // The piece's lines when they were found as it was decoded, and how many are taken.
            QList<Range> found;
            bool foundAll = false;
            qsizetype taken = 0;
        };
        // The piece of a file after the last decoded, read and decoded on another thread meanwhile.
        struct Ahead;
        struct Line {
            qsizetype piece = 0; // counted from the first piece ever made
            Range range;
        };
        // A line longer than a piece, walked a stretch at a time from m_decoded to its end (a line
        // feed, or a carriage return alone): what is kept of it when it is longer than m_longestLine.
        struct LongLine {
            qsizetype length = 0; // bytes walked, with the terminator once it is found
            qsizetype terminator = 0;
            bool ended = false;
            char lastByte = 0;
            QByteArray kept; // its start, past its indent
            bool markers[4] = {};
            bool otherBreaks = false; // it holds Unicode's line breaks: several lines
            QByteArray carry; // the end of the last stretch, for a marker or break cut in two
        };
        enum class Step { Decoded, Walking, Ended };
        bool find(qsizetype index, qsizetype* work) const;
        // Decodes the next piece of a file's bytes; Walking when `work` ran out inside a long line.
        Step decodePiece(qsizetype* work) const;
        // Starts reading the piece after the last decoded on another thread; the piece read ahead,
        // when it starts where the last ended and is made of whole lines.
        void readAhead() const;
        std::optional<Piece> takeAhead() const;
        Step walkLongLine(qsizetype* work) const;
        void walkStretch(const QByteArray& stretch) const;
        // The piece of the long line just walked: the line whole, or kept shortened.
        Step endLongLine() const;
        const Line& lineAt(qsizetype index) const;
        const Piece& pieceOf(qsizetype line) const;

        // A file of UTF-8 text, read and decoded a piece at a time; none for a text.
        std::shared_ptr<const OutsideFile::Opened> m_file;
        bool m_ascii = false; // the file is not UTF-8: read as ASCII
        qsizetype m_sourceSize = 0;
        mutable qsizetype m_decoded = 0; // bytes of m_file decoded so far
        // A deque keeps each piece's text in place as pieces are added, so lines stay valid.
        mutable std::deque<Piece> m_pieces;
        mutable qsizetype m_firstPiece = 0; // the number of m_pieces.front()
        mutable QList<Line> m_lines; // the lines from m_first on found so far
        mutable qsizetype m_first = 0;
        mutable bool m_complete = false;
        mutable std::optional<LongLine> m_longLine;
        mutable std::shared_ptr<Ahead> m_ahead;
        qsizetype m_longestLine = 0;
    };
    // The lines of a text, or of the text this reader holds.
    static WorkingLines workingLines(const QString& string);
    WorkingLines workingLines() const;

    static bool hasStartMarker(QStringView line);
    static bool hasEndMarker(QStringView line);
    // A BEGIN or END line as written: a value that lacks its end marker stops before it.
    static bool isCardBoundary(QStringView trimmedLine);
    // The multi-line value that starts at line index (which holds a start marker), without its
    // markers and trimmed; index moves to the last line it took. Past `held` characters the
    // value's lines are still taken but not kept, so a huge value costs no memory.
    static QString multilineValue(const WorkingLines& working, qsizetype& index,
        qsizetype held = std::numeric_limits<qsizetype>::max());
    // The parts of multilineValue: the first line as kept (up to `room` characters, its start
    // marker taken out), and the kept lines as answered (end marker taken out, trimmed).
    static QString firstValueLine(QStringView line, qsizetype room);
    static QString valueWithoutMarkers(QString lines);
    // The tag before the first ":" and the whole rest; no ":" gives the line and an empty value.
    static std::pair<QString, QString> tagAndValue(const QString& line);
    // The leading integer of a text, as an item index is read: "12abc" is 12, "x" is 0.
    static qint64 integerValue(QStringView text);
    // A line as it goes into a log message; very long lines are shortened.
    static QString loggable(const QString& line);

    void setQuickKeyTranslationTags(const QHash<QString, QString>& tags) { m_quickKeyTranslationTags = tags; }

    void parseLine(const QString& line, VRCRecipe& object) const;
    void parseIngredientLine(const QString& value, VRCRecipe& object) const;
    void parseDirectionLine(const QString& value, VRCRecipe& object) const;
    void parseNoteLine(const QString& value, VRCRecipe& object) const;

private:
    mutable QString m_workingString;
    // A long file whose text is UTF-8 (or read as ASCII), left in the file: the readers that walk it
    // read and decode it a piece at a time, so it is never held whole.
    mutable std::shared_ptr<const OutsideFile::Opened> m_file;
    // The check of a long file's text while it goes on: the bytes found UTF-8 so far, and the
    // decoder, which carries a character cut between two stretches.
    struct TextCheck {
        qint64 checked = 0;
        std::shared_ptr<QStringDecoder> decoder;
        QString path;
    };
    mutable std::optional<TextCheck> m_check;
    // The long file left in m_file is not UTF-8: its pieces are read as ASCII.
    mutable bool m_ascii = false;
    QStringList m_allTags;
    QHash<QString, QString> m_quickKeyTranslationTags;
};
