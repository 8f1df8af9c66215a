/*
 * Turns a file or its bytes into an AttributedString, choosing a reader by extension or, when that
 * is unknown, by sniffing the first bytes. readFile reads through OutsideFile within the
 * imported-document budget and hands the bytes to readData. readData dispatches to the RTF, HTML
 * or PDF reader and treats anything else as plain text. RTFD packages, directories holding
 * TXT.rtf, go through readRTFDPackage, which can also collect the package's pictures. On failure
 * the result is nullopt, with a message in `error` when one is given.
 */
#include "DocumentReader.h"

#include "HTMLReader.h"
#include "InputBudget.h"
#include "OutsideFile.h"
#include "PDFReader.h"
#include "PlainTextReader.h"
#include "RTFReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace DocumentReader
{

namespace
{

// Always returns nullopt, so callers can return it directly; the message is dropped when `error`
// is null.
std::optional<AttributedString> failure(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

std::optional<QByteArray> fileData(const QString& path, QString* error)
{
    Error readError;
    std::optional<QByteArray> data = OutsideFile::read(path, InputBudget::kImportedDocument, &readError);
    // Called here only for its message; the empty optional is returned as it is.
    if (!data)
        failure(error, readError.localizedDescription);
    return data;
}

// PDF text sets words with ligature characters that no search or parser expects.
QString withoutLigatures(QString text)
{
    static const std::pair<char16_t, const char16_t*> ligatures[] = { { 0xFB00, u"ff" }, { 0xFB01, u"fi" },
        { 0xFB02, u"fl" }, { 0xFB03, u"ffi" }, { 0xFB04, u"ffl" }, { 0xFB05, u"st" }, { 0xFB06, u"st" } };
    for (const auto& [ligature, letters] : ligatures)
        text.replace(QChar(ligature), QString::fromUtf16(letters));
    return text;
}

std::optional<AttributedString> readPDF(const QByteArray& data, QString* error)
{
    const std::optional<QStringList> pages = PDFReader::pagesFromPDF(data, error);
    if (!pages)
        return std::nullopt;
    QString text;
    for (const QString& page : *pages) {
        // Pages are joined with one newline, which is left out when the previous page already ends
        // with one.
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        // Pages end with a form feed in some documents; poppler's lines may end in "\r\n".
        QString cleaned = page;
        cleaned.remove(u'\f');
        text += PlainTextReader::withUnixLineEnds(withoutLigatures(cleaned));
    }
    return AttributedString(text);
}

} // namespace

Kind kindForPath(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("txt") || extension == QLatin1String("text"))
        return Kind::PlainText;
    if (extension == QLatin1String("rtf"))
        return Kind::RTF;
    if (extension == QLatin1String("rtfd"))
        return Kind::RTFD;
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return Kind::HTML;
    if (extension == QLatin1String("pdf"))
        return Kind::PDF;
    return Kind::Unknown;
}

Kind kindForData(const QByteArray& data)
{
    // Only the first 1024 bytes are inspected, and a UTF-8 byte order mark is dropped before any
    // test.
    QByteArray head = data.left(1024);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QByteArray trimmed = head.trimmed();
    // RTF may come after leading whitespace, but "%PDF-" must open the data. The HTML markers are
    // matched in any case anywhere in those bytes.
    if (trimmed.startsWith("{\\rtf"))
        return Kind::RTF;
    if (head.startsWith("%PDF-"))
        return Kind::PDF;
    const QByteArray lower = trimmed.toLower();
    if (lower.startsWith("<!doctype html") || lower.contains("<html") || lower.contains("<head")
        || lower.contains("<body"))
        return Kind::HTML;
    // Plain text is the fallback, so readData never dispatches on Unknown after sniffing.
    return Kind::PlainText;
}

std::optional<AttributedString> readFile(const QString& path, QString* error)
{
    const Kind kind = kindForPath(path);
    // Only a directory is read as a package; a plain file named .rtfd falls through to readData
    // and is read as RTF.
    if (kind == Kind::RTFD && QFileInfo(path).isDir())
        return readRTFDPackage(path, nullptr, error);
    const std::optional<QByteArray> data = fileData(path, error);
    if (!data)
        return std::nullopt;
    return readData(*data, kind, error);
}

std::optional<AttributedString> readData(const QByteArray& data, Kind kind, QString* error)
{
    if (kind == Kind::Unknown)
        kind = kindForData(data);
    switch (kind) {
    case Kind::RTF:
    case Kind::RTFD:
        return RTFReader::attributedStringFromRTF(data, error);
    case Kind::HTML:
        return HTMLReader::attributedStringFromHTML(data);
    case Kind::PDF:
        return readPDF(data, error);
    case Kind::PlainText:
    case Kind::Unknown:
        break;
    }
    return AttributedString(PlainTextReader::stringFromData(data));
}

std::optional<AttributedString> readRTFDPackage(const QString& path, Pictures* pictures, QString* error)
{
    const QDir package(path);
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isDir())
        return failure(error, QObject::tr("The file “%1” could not be read.").arg(name));
    // The text's name is fixed; some programs spell it in another case.
    QString textName = QStringLiteral("TXT.rtf");
    // When the exact name is absent, the first entry matching "txt.rtf" under QDir's name filter
    // is used instead.
    if (!package.exists(textName)) {
        const QStringList found = package.entryList({ QStringLiteral("txt.rtf") }, QDir::Files);
        if (found.isEmpty())
            return failure(error, QObject::tr("The document “%1” has no text.").arg(name));
        textName = found.first();
    }
    const std::optional<QByteArray> data = fileData(package.filePath(textName), error);
    if (!data)
        return std::nullopt;
    std::optional<AttributedString> text = RTFReader::attributedStringFromRTF(*data, error);
    // Pictures are gathered only when a map is given and the text was read.
    if (!text || !pictures)
        return text;

    // Canonical paths resolve symbolic links. The trailing slash keeps a sibling such as
    // "Notes.rtfd2" from passing as inside "Notes.rtfd".
    const QString root = QFileInfo(path).canonicalFilePath() + u'/';
    text->enumerateAttribute(
        NSAttachmentAttributeName, Range { 0, text->length() }, [&](const QVariant& value, Range, bool&) {
            if (!value.canConvert<TextAttachment>())
                return;
            const QString picture = value.value<TextAttachment>().title;
            // A name already in the map is neither read again nor replaced, so entries the caller
            // put there are kept.
            if (pictures->contains(picture))
                return;
            const QFileInfo file(package.filePath(picture));
            if (!file.isFile() || !file.canonicalFilePath().startsWith(root))
                return;
            // A picture that OutsideFile does not return is skipped without failing the document.
            if (std::optional<QByteArray> bytes = OutsideFile::read(file.filePath(), InputBudget::kPicture))
                pictures->insert(picture, *bytes);
        });
    return text;
}

} // namespace DocumentReader
