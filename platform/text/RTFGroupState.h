#pragma once

#include "ParagraphStyle.h"

#include <QHash>
#include <QList>
#include <QString>

// What an RTF group carries and hands on to the groups inside it, and the font table's entries.
// Plain values; any thread.

// Where the text of a group goes.
enum class RTFDestination {
    Text, // the document's text
    Ignored, // text dropped, control words read (\upr's 8-bit half, whose \ud half is read)
    Skip, // the whole group passed over
    FontTable,
    ColorTable,
    PictureName, // a package picture's file name
};

struct RTFCharFormat {
    static constexpr int kDefaultHalfPoints = 24;

    int font = -1; // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;
    bool operator==(const RTFCharFormat&) const = default;
};

inline size_t qHash(const RTFCharFormat& format, size_t seed = 0)
{
    return qHashMulti(
        seed, format.font, format.halfPoints, format.bold, format.italic, format.underline, format.color);
}

struct RTFParaFormat {
    ParagraphStyle::Alignment alignment = ParagraphStyle::Alignment::Natural;
    int leftIndent = 0; // twips
    int firstIndent = 0; // twips, from the left indent
    int spaceAfter = 0; // twips
    QList<TabStop> tabs; // empty: the default stops
    TabStop::Type nextTabType = TabStop::Type::Left;
    bool operator==(const RTFParaFormat&) const = default;
};

struct RTFGroup {
    RTFCharFormat chars;
    RTFParaFormat para;
    RTFDestination destination = RTFDestination::Text;
    int unicodeSkip = 1; // \ucN: fallback characters after each \uN
    bool picture = false; // the group of a package picture
};

struct RTFFont {
    QString family;
    int codePage = 0; // 0: the document's
};
