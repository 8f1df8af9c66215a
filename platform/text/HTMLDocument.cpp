/*
 * Parses a page with gumbo after converting it to UTF-8 and flattening its nesting with
 * HTMLNesting. The converted buffer lives as long as the tree, because gumbo's output points back
 * into the text it parsed. The two static helpers read nodes of that tree: one looks up
 * attributes, and one collects text depth-first with an explicit stack.
 */
#include "HTMLDocument.h"

#include "HTMLNesting.h"
#include "HTMLReader.h"

#include <QList>

namespace
{

const GumboOptions& options()
{
    // Parse errors are of no use here, and each one records the elements open at the time:
    // a page nesting thousands of elements deep would take gigabytes.
    static const GumboOptions options = [] {
        GumboOptions given = kGumboDefaultOptions;
        given.max_errors = 0;
        return given;
    }();
    return options;
}

} // namespace

// Bytes that are already plain UTF-8 are used as they are; anything else goes through decodedHTML
// first.
HTMLDocument::HTMLDocument(const QByteArray& data)
    : m_utf8(
        HTMLNesting::flattened(HTMLReader::isPlainUTF8(data) ? data : HTMLReader::decodedHTML(data).toUtf8()))
{
    m_output = gumbo_parse_with_options(&options(), m_utf8.constData(), size_t(m_utf8.size()));
}

HTMLDocument::~HTMLDocument()
{
    // The tree is freed with the same options it was parsed with.
    if (m_output)
        gumbo_destroy_output(&options(), m_output);
}

const GumboNode* HTMLDocument::root() const
{
    return m_output ? m_output->document : nullptr;
}

QString HTMLDocument::attribute(const GumboNode* element, const char* name)
{
    // Text, comment and document nodes have no attributes and yield a null string.
    if (element->type != GUMBO_NODE_ELEMENT && element->type != GUMBO_NODE_TEMPLATE)
        return QString();
    const GumboAttribute* found = gumbo_get_attribute(&element->v.element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

QString HTMLDocument::textContent(const GumboNode* node)
{
    // Without recursion: pages nest elements thousands deep.
    QString text;
    QList<const GumboNode*> pending { node };
    while (!pending.isEmpty()) {
        const GumboNode* next = pending.takeLast();
        switch (next->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            text += QString::fromUtf8(next->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
        case GUMBO_NODE_DOCUMENT: {
            const GumboVector& children
                = next->type == GUMBO_NODE_DOCUMENT ? next->v.document.children : next->v.element.children;
            // Children are pushed last to first, so takeLast pops them first to last. For children
            // A, B, C the stack holds C, B, A, and A's text comes out first, keeping document
            // order.
            for (unsigned i = children.length; i > 0; --i)
                pending.append(static_cast<const GumboNode*>(children.data[i - 1]));
            break;
        }
        case GUMBO_NODE_COMMENT:
            break;
        }
    }
    return text;
}
