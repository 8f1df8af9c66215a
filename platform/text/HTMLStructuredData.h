#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The machine-readable data a web page carries beside its text, as found in the page's tree
// (parsed like HTMLReader, so broken markup elsewhere loses none of it):
// - jsonLD: the text of each <script type="application/ld+json">, in page order, unparsed
//   (pages often carry several, or one with an @graph; some are not valid JSON).
// - microdata: each element with an itemprop, in page order. Its value is what the
//   microdata rules read: content of <meta>, href of <a>/<link>/<area>, src of
//   <img>/<source>/<video>/<audio>/<iframe>/<embed>, data of <object>, value of
//   <data>/<meter>, datetime of <time> when given, else the element's text with runs of
//   white space as one blank. itemType is the itemtype of the nearest itemscope holding the
//   element (e.g. "https://schema.org/Recipe"), empty when there is none; an element that is
//   itself an itemscope (a HowToStep inside a Recipe) belongs to the item around it.
// Hidden elements count: structured data is meant for machines, not for eyes. Any thread.
class HTMLStructuredData
{
public:
    struct MicrodataProperty {
        QString name; // one itemprop; an element naming several gives one property for each
        QString value;
        QString itemType;
        bool operator==(const MicrodataProperty&) const = default;
    };

    QStringList jsonLD;
    QList<MicrodataProperty> microdata;

    static HTMLStructuredData fromHTML(const QByteArray& data);
};
