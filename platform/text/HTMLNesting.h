#pragma once

#include <QByteArray>

// The HTML parser walks its stack of open elements for most tags it meets, so a page nesting
// elements a hundred thousand deep takes minutes to parse. Before parsing, the tags that would
// open an element deeper than a limit are taken out with their end tags: what they hold stays,
// in the element the limit reached (as browsers flatten what nests beyond their own limit).
// Elements whose end tag may be left out (p, li, td…) are not counted, since their parser closes
// them itself. Linear in the page's size.
class HTMLNesting
{
public:
    HTMLNesting() = delete;

    static constexpr int kMaximumDepth = 256;

    // The page (UTF-8) with the tags past `maximumDepth` taken out; the page itself when none is.
    static QByteArray flattened(const QByteArray& utf8, int maximumDepth = kMaximumDepth);
};
