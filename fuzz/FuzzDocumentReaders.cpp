/*
 * Four entry points each feed the bytes to one document reader and check its output with require.
 * RTF and HTML results also go through requireRTFRoundTrip. That function writes the text with the
 * RTF writer, reads it back, and compares the result with asRTFCarriesIt, a model of what that
 * trip keeps. hasLoneSurrogate and the per-character loop check the RTF reader's text, and
 * requireFontsEverywhere checks that every attribute run has a font of positive size. Plain text
 * is compared with a strict UTF-8 decoding only when the bytes carry no byte order mark, carriage
 * return or NUL, since the reader changes those.
 */
#include "FuzzDocumentReaders.h"

#include "DocumentReader.h"
#include "FuzzSupport.h"
#include "HTMLReader.h"
#include "HTMLStructuredData.h"
#include "RTFReader.h"
#include "RTFWriter.h"

#include <QFont>
#include <QStringDecoder>
#include <cstdio>

using FuzzSupport::require;

namespace
{

// A well-formed pair is stepped over together; any other surrogate code unit is lone, whether it
// is a high one with no low after it or a low one on its own. D83D DE00 passes, but D83D at the
// end returns true.
bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The text as the RTF writer and reader carry it: no attachments, no control characters but tab
// and line end, a paragraph separator as a line end, an unpaired surrogate as U+FFFD.
QString asRTFCarriesIt(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // DEL (0x7F) is dropped with the C0 controls other than tab and line end.
        if (u == NSAttachmentCharacter || (u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F)
            continue;
        if (c == QChar::ParagraphSeparator) {
            out += u'\n';
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // The pair is copied whole and i moves past its low half, so that half is not seen
            // again as a lone surrogate.
            out += c;
            out += text.at(++i);
        } else {
            out += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return out;
}

void requireFontsEverywhere(const AttributedString& string)
{
    // enumerateAttribute calls the block for each run over the whole string. A run without a font
    // gives a value that cannot convert to QFont, so it fails just as a font of zero size does.
    string.enumerateAttribute(
        NSFontAttributeName, Range { 0, string.length() }, [](const QVariant& value, Range, bool&) {
            require(value.canConvert<QFont>());
            require(value.value<QFont>().pointSizeF() > 0);
        });
}

void requireRTFRoundTrip(const AttributedString& string)
{
    QString error;
    const std::optional<AttributedString> again
        = RTFReader::attributedStringFromRTF(RTFWriter::RTFFromAttributedString(string), &error);
    require(again.has_value());
    const QString expected = asRTFCarriesIt(string.string());
    // On a mismatch both texts are printed percent-encoded, with space and line end left as they
    // are, so that invisible differences show before require stops the run.
    if (again->string() != expected) {
        std::fprintf(stderr, "read back:\n%s\nexpected:\n%s\n",
            again->string().toUtf8().toPercentEncoding(" \n").constData(),
            expected.toUtf8().toPercentEncoding(" \n").constData());
    }
    require(again->string() == expected);
}

} // namespace

void fuzzRTFReader(const uint8_t* data, size_t size)
{
    FuzzSupport::ensureApplication();
    QString error;
    const std::optional<AttributedString> string
        = RTFReader::attributedStringFromRTF(FuzzSupport::bytesOf(data, size), &error);
    if (!string) {
        // A refusal with an empty message is a finding.
        require(!error.isEmpty());
        return;
    }
    const QString& text = string->string();
    require(!hasLoneSurrogate(text));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        require(u >= 0x20 || u == u'\t' || u == u'\n');
        // The attachment attribute must be present exactly where the attachment character stands;
        // a character of one without the other fails.
        const QVariant attachment = string->attributeAtIndex(NSAttachmentAttributeName, i);
        require(attachment.isValid() == (u == NSAttachmentCharacter));
        if (attachment.isValid()) {
            // Each attachment must be an image cell with a title.
            require(attachment.value<TextAttachment>().cell == TextAttachment::Cell::Image);
            require(!attachment.value<TextAttachment>().title.isEmpty());
        }
    }
    requireFontsEverywhere(*string);
    requireRTFRoundTrip(*string);
}

void fuzzHTMLReader(const uint8_t* data, size_t size)
{
    FuzzSupport::ensureApplication();
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const AttributedString string = HTMLReader::attributedStringFromHTML(bytes);
    // With no attachment characters in the HTML reader's text, the round trip below compares the
    // whole text unchanged.
    require(!string.string().contains(QChar(NSAttachmentCharacter)));
    requireFontsEverywhere(string);
    requireRTFRoundTrip(string);
    // Each microdata property name must be non-empty and free of spaces.
    for (const HTMLStructuredData::MicrodataProperty& property :
        HTMLStructuredData::fromHTML(bytes).microdata)
        require(!property.name.isEmpty() && !property.name.contains(u' '));
}

void fuzzPDFReader(const uint8_t* data, size_t size)
{
    FuzzSupport::ensureApplication();
    QString error;
    const std::optional<AttributedString> string
        = DocumentReader::readData(FuzzSupport::bytesOf(data, size), DocumentReader::Kind::PDF, &error);
    if (!string) {
        // As with RTF, a refusal must come with a message.
        require(!error.isEmpty());
        return;
    }
    require(!string->string().contains(u'\r'));
    require(!string->string().contains(u'\f'));
}

void fuzzPlainTextReader(const uint8_t* data, size_t size)
{
    FuzzSupport::ensureApplication();
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    // This call takes no error argument, and the result must always have a value, whatever the
    // bytes.
    const std::optional<AttributedString> string
        = DocumentReader::readData(bytes, DocumentReader::Kind::PlainText);
    require(string.has_value());
    require(!string->string().contains(u'\r'));
    require(!string->string().contains(QChar(u'\0')));

    // Stateless: the whole input is decoded in one call, and hasError then reports any invalid
    // sequence in it.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // These are the UTF-8, UTF-16 LE and BE, and UTF-32 BE byte order marks; when one is present,
    // the exact comparison is skipped. The last is built with an explicit length of 4 because a
    // plain literal would end at its first NUL.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
        || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
    // An input such as "a\r\nb" contains '\r', so it gets only the checks for no carriage return
    // and no NUL.
    if (!utf8.hasError() && !marked && !bytes.contains('\r') && !bytes.contains('\0'))
        require(string->string() == decoded);
}
