#pragma once

#include "AttributedString.h"

#include <QByteArray>
#include <QString>

// HTML as the text a browser shows. The page is parsed as browsers parse it (unclosed
// elements, scripts holding "<", broken attributes lose nothing) and laid out from the tree:
// each block (paragraph, heading, list item, table row) a paragraph with its alignment,
// indents and spacing after, table cells apart by a tab, <br> as U+2028; each stretch of text
// its font, size, bold (headings, <b>, <strong>), italic, underline and colour. Scripts, styles,
// templates, pictures, control characters and hidden elements (the hidden attribute,
// aria-hidden="true", an inline display:none or visibility:hidden) show no text; half a
// surrogate pair shows as U+FFFD. The page's JSON-LD and microdata: HTMLStructuredData.
// The encoding comes from a byte-order mark or the page's meta charset; pages without one
// are read as UTF-8 when they are valid UTF-8, else as Windows-1252. Any thread.
class HTMLReader
{
public:
    HTMLReader() = delete;

    static AttributedString attributedStringFromHTML(const QByteArray& data);
    // The page's text, decoded as above.
    static QString decodedHTML(const QByteArray& data);
    // Whether the page decodes as UTF-8 (no byte-order mark, no other charset named, valid UTF-8):
    // its bytes are then its UTF-8 as they are.
    static bool isPlainUTF8(const QByteArray& data);
};
