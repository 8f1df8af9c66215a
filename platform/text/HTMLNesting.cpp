/*
 * Removes start and end tags from a UTF-8 page wherever elements nest deeper than a limit, so the
 * parser downstream never builds a tree that deep. Scanner walks the page once, tag by tag,
 * skipping comments, declarations and the content of raw-text elements. It keeps a stack of open
 * elements, and only elements that can hold content add to the depth. It records the byte ranges
 * of tags opened past the limit and of their matching end tags, and flattened() copies the page
 * around those ranges. Text between removed tags stays.
 */
#include "HTMLNesting.h"

#include <QHash>
#include <utility>
#include <vector>

namespace
{

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isOneOf(const QByteArray& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Elements that never hold anything.
bool isVoid(const QByteArray& name)
{
    return isOneOf(name,
        { "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
            "keygen", "link", "meta", "param", "source", "track", "wbr" });
}

// Elements the parser closes by itself when the next one comes.
bool closesItself(const QByteArray& name)
{
    return isOneOf(name,
        { "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "caption",
            "colgroup", "rb", "rt", "rtc", "rp", "html", "head", "body" });
}

// Elements whose content is text up to their end tag.
bool holdsRawText(const QByteArray& name)
{
    return isOneOf(name, { "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes" });
}

bool isForeign(const QByteArray& name)
{
    return name == "svg" || name == "math";
}

struct Tag {
    QByteArray name;
    bool end = false;
    bool selfClosing = false;
    qsizetype start = 0;
    // Just past the closing '>' (or the page's end).
    qsizetype next = 0;
};

class Scanner
{
public:
    Scanner(const QByteArray& page, int maximumDepth)
        : m_page(page)
        , m_maximumDepth(maximumDepth)
    {
    }

    // The ranges of the page to take out, in order.
    std::vector<std::pair<qsizetype, qsizetype>> scan()
    {
        // Each step returns a position past the '<' it started at, so the loop always advances and
        // ends.
        qsizetype at = 0;
        while (at < m_page.size()) {
            const qsizetype open = m_page.indexOf('<', at);
            if (open < 0)
                break;
            at = step(open);
        }
        return std::move(m_removed);
    }

private:
    struct Open {
        QByteArray name;
        bool removed;
    };

    // Reads what begins at the '<' at `open`; answers where to go on.
    qsizetype step(qsizetype open)
    {
        const char next = open + 1 < m_page.size() ? m_page.at(open + 1) : '\0';
        // An unclosed comment swallows the rest of the page.
        if (next == '!' && m_page.mid(open, 4) == "<!--") {
            const qsizetype close = m_page.indexOf("-->", open + 4);
            return close < 0 ? m_page.size() : close + 3;
        }
        if (next == '!' || next == '?') {
            const qsizetype close = m_page.indexOf('>', open);
            return close < 0 ? m_page.size() : close + 1;
        }
        const Tag tag = readTag(open);
        // A '<' not followed by a letter, or by '/' and a letter, is text; scanning resumes on the
        // next byte.
        if (tag.name.isEmpty())
            return open + 1;
        if (tag.end) {
            endTag(tag);
            return tag.next;
        }
        // After plaintext every byte is text, so nothing further is scanned.
        if (tag.name == "plaintext")
            return m_page.size();
        if (holdsRawText(tag.name)) {
            // Scanning resumes at the content's end tag, which the next step reads as an end tag.
            // That name was never pushed on the open stack, so endTag ignores it.
            return rawTextEnd(tag.name, tag.next);
        }
        startTag(tag);
        return tag.next;
    }

    // Where the end tag of a raw-text element begins, in any case.
    qsizetype rawTextEnd(const QByteArray& name, qsizetype from) const
    {
        for (qsizetype close = m_page.indexOf("</", from); close >= 0;
             close = m_page.indexOf("</", close + 2)) {
            // Only the name's bytes are compared, ignoring case, so "</SCRIPT>" ends a script.
            if (m_page.size() - close - 2 >= name.size()
                && qstrnicmp(m_page.constData() + close + 2, name.constData(), size_t(name.size())) == 0)
                return close;
        }
        return m_page.size();
    }

    Tag readTag(qsizetype open) const
    {
        Tag tag;
        tag.start = open;
        tag.end = open + 1 < m_page.size() && m_page.at(open + 1) == '/';
        qsizetype at = open + 1 + (tag.end ? 1 : 0);
        if (at >= m_page.size() || !isLetter(m_page.at(at)))
            return tag;
        const qsizetype nameStart = at;
        while (at < m_page.size() && !isSpace(m_page.at(at)) && m_page.at(at) != '>' && m_page.at(at) != '/')
            ++at;
        tag.name = m_page.mid(nameStart, at - nameStart).toLower();
        // Attribute values in quotes may hold '>'.
        char quote = 0;
        bool afterEquals = false;
        for (; at < m_page.size(); ++at) {
            const char c = m_page.at(at);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '>') {
                break;
            } else if (afterEquals && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '=') {
                afterEquals = true;
                continue;
            }
            if (!isSpace(c))
                afterEquals = false;
        }
        // The '/' must sit just before the closing '>', as in "<path/>"; a tag cut off by the
        // page's end is not self-closing.
        tag.selfClosing = at < m_page.size() && at > nameStart && m_page.at(at - 1) == '/';
        tag.next = std::min(at + 1, m_page.size());
        return tag;
    }

    void startTag(const Tag& tag)
    {
        // Void, parser-closed and self-closing foreign elements are never pushed, so they add no
        // depth and need no end tag.
        if (isVoid(tag.name) || closesItself(tag.name) || (tag.selfClosing && m_foreign > 0))
            return;
        // With a limit of 2, "<div><div><div>x</div></div></div>" keeps the first two divs at
        // depths 1 and 2. The third div's tag is recorded for removal and depth stays 2, and its
        // end tag is later removed as well. The result is "<div><div>x</div></div>".
        const bool removed = m_depth >= m_maximumDepth;
        if (removed)
            m_removed.emplace_back(tag.start, tag.next);
        else
            ++m_depth;
        if (isForeign(tag.name))
            ++m_foreign;
        ++m_openNamed[tag.name];
        // Removed elements are still pushed, so their end tag can be matched and taken out.
        m_open.push_back({ tag.name, removed });
    }

    // Closes the innermost open element of the tag's name, and all inside it.
    void endTag(const Tag& tag)
    {
        const auto named = m_openNamed.find(tag.name);
        // An end tag with no open element of its name changes nothing instead of emptying the
        // stack.
        if (named == m_openNamed.end() || *named == 0)
            return;
        while (!m_open.empty()) {
            Open closed = std::move(m_open.back());
            m_open.pop_back();
            --m_openNamed[closed.name];
            if (isForeign(closed.name))
                --m_foreign;
            // Elements inside the one being closed are popped too, and each gives back the depth
            // it took.
            if (!closed.removed)
                --m_depth;
            if (closed.name == tag.name) {
                if (closed.removed)
                    m_removed.emplace_back(tag.start, tag.next);
                return;
            }
        }
    }

    const QByteArray& m_page;
    const int m_maximumDepth;
    std::vector<Open> m_open;
    QHash<QByteArray, int> m_openNamed;
    int m_depth = 0;
    int m_foreign = 0;
    // Ranges are appended as the scan moves forward, so they are ascending and do not overlap,
    // which flattened relies on.
    std::vector<std::pair<qsizetype, qsizetype>> m_removed;
};

} // namespace

QByteArray HTMLNesting::flattened(const QByteArray& utf8, int maximumDepth)
{
    const std::vector<std::pair<qsizetype, qsizetype>> removed = Scanner(utf8, maximumDepth).scan();
    // Returning the input as it is avoids a copy when nothing lies past the limit.
    if (removed.empty())
        return utf8;
    QByteArray kept;
    kept.reserve(utf8.size());
    qsizetype from = 0;
    for (const auto& [start, end] : removed) {
        kept.append(utf8.constData() + from, start - from);
        from = end;
    }
    kept.append(utf8.constData() + from, utf8.size() - from);
    return kept;
}
