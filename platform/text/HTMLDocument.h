#pragma once

#include <QByteArray>
#include <QString>
#include <gumbo.h>

// A page parsed as browsers parse it (HTML5 tree construction: unclosed and misnested
// elements, raw-text scripts, broken attributes), decoded as HTMLReader::decodedHTML does.
// Internal to the readers of platform/text; owns the tree and frees it.
class HTMLDocument
{
public:
    explicit HTMLDocument(const QByteArray& data);
    ~HTMLDocument();
    HTMLDocument(const HTMLDocument&) = delete;
    HTMLDocument& operator=(const HTMLDocument&) = delete;

    const GumboNode* root() const;

    // The value of an element's attribute, or a null string when it has none.
    static QString attribute(const GumboNode* element, const char* name);
    // The text of an element and all it holds, as in the DOM's textContent.
    static QString textContent(const GumboNode* node);

private:
    QByteArray m_utf8;
    GumboOutput* m_output = nullptr;
};
