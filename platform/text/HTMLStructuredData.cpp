/*
 * Walks the parsed page depth first with an explicit stack, collecting the text of JSON-LD scripts
 * and one MicrodataProperty for each itemprop name. Each stack entry carries the item type its
 * node belongs to. An element with itemscope passes its own itemtype down to its children only,
 * while its own properties keep the type from around it. Children are pushed in reverse, so they
 * pop in page order.
 */
#include "HTMLStructuredData.h"

#include "HTMLDocument.h"

#include <QRegularExpression>

namespace
{

// What the microdata rules take as a property's value.
QString propertyValue(const GumboNode* element)
{
    // Attribute values are trimmed. A <time> without datetime, like any tag not listed, falls back
    // to its text with runs of white space collapsed to one blank.
    const auto attribute = [&](const char* name) { return HTMLDocument::attribute(element, name).trimmed(); };
    switch (element->v.element.tag) {
    case GUMBO_TAG_META:
        return attribute("content");
    case GUMBO_TAG_A:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_AREA:
        return attribute("href");
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_TRACK:
        return attribute("src");
    case GUMBO_TAG_OBJECT:
        return attribute("data");
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_METER:
        return attribute("value");
    case GUMBO_TAG_TIME:
        if (const QString datetime = attribute("datetime"); !datetime.isNull())
            return datetime;
        break;
    default:
        break;
    }
    return HTMLDocument::textContent(element).simplified();
}

} // namespace

HTMLStructuredData HTMLStructuredData::fromHTML(const QByteArray& data)
{
    HTMLStructuredData found;
    const HTMLDocument document(data);
    if (!document.root())
        return found;
    struct Frame {
        const GumboNode* node;
        QString itemType; // of the item the node's children belong to
    };
    QList<Frame> pending { { document.root(), QString() } };
    while (!pending.isEmpty()) {
        // takeLast pops the most recent push; with children pushed last to first, nodes are
        // visited in page order, each before its children.
        const Frame frame = pending.takeLast();
        const GumboNode* node = frame.node;
        QString childrenItemType = frame.itemType;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            if (element.tag == GUMBO_TAG_SCRIPT
                && HTMLDocument::attribute(node, "type")
                        .trimmed()
                        .compare(QLatin1String("application/ld+json"), Qt::CaseInsensitive)
                    == 0) {
                found.jsonLD.append(HTMLDocument::textContent(node));
                // The script's children are not walked, so nothing inside it is read as microdata.
                continue;
            }
            const QString names = HTMLDocument::attribute(node, "itemprop");
            if (!names.isNull()) {
                const QString value = propertyValue(node);
                // Splits on white space: itemprop="name headline" gives two properties with the
                // same value, and a blank itemprop gives none.
                for (const QString& name :
                    names.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    found.microdata.append({ name, value, frame.itemType });
            }
            if (!HTMLDocument::attribute(node, "itemscope").isNull())
                childrenItemType = HTMLDocument::attribute(node, "itemtype").trimmed();
        } else if (node->type != GUMBO_NODE_DOCUMENT) {
            // Text, comments and other nodes that are not elements have no children and are
            // dropped.
            continue;
        }
        const GumboVector& children
            = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            pending.append({ static_cast<const GumboNode*>(children.data[i - 1]), childrenItemType });
    }
    return found;
}
