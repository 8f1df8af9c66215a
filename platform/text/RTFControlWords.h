#pragma once

#include <string_view>

// The control words the RTF reader acts on, by what they do; any other word is passed over.
enum class RTFWord {
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    FontTable,
    ColorTable,
    Font,
    Charset,
    CodePage,
    Red,
    Green,
    Blue,
    FontSize,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Plain,
    Color,
    Pard,
    AlignLeft,
    AlignRight,
    AlignCenter,
    AlignJustified,
    LeftIndent,
    FirstIndent,
    SpaceAfter,
    TabPosition,
    TabRight,
    TabCenter,
    TabDecimal,
    BarTab,
    Par,
    Line,
    Tab,
    Cell,
    Row,
    Page,
    Sect,
    Unicode,
    UnicodeSkip,
    Binary,
    Upr,
    Ud,
    Picture,
    Skip,
    Character,
};

struct RTFWordInfo {
    RTFWord word;
    char16_t character = 0; // for RTFWord::Character
};

namespace RTFControlWords
{

// The word's meaning, or nullptr for a word the reader passes over. Any thread.
const RTFWordInfo* find(std::string_view name);

} // namespace RTFControlWords
