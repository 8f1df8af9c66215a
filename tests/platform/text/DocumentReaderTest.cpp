/*
 * Tests DocumentReader's conversion of plain text, HTML, RTF, RTF packages and PDF into an
 * AttributedString. readData reads by a given Kind, and under Kind::Unknown it sniffs the kind
 * from the leading bytes, as kindForData does. readFile works on paths, including package folders.
 * The cases cover text encodings and line ends, font, colour and paragraph attributes taken from
 * HTML, PDF pages, and refusal with a non-empty error for broken input. They also cover a time
 * limit on PDF pages with endless text, and which pictures a package may load. Tests that rely on
 * the evaluation data skip when it is absent.
 */
#include "DocumentReader.h"

#include "EvaluationData.h"
#include "HTMLReader.h"
#include "HostileDocuments.h"
#include "PDFReader.h"
#include "PlainTextReader.h"
#include "ThreadCpuClock.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QString dataPath(const char* name)
{
    // KITCHORA_TEST_DATA is a build-time folder path joined with the file name.
    return QStringLiteral(KITCHORA_TEST_DATA "/") + QLatin1String(name);
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString readText(const QByteArray& data, DocumentReader::Kind kind)
{
    QString error;
    const std::optional<AttributedString> string = DocumentReader::readData(data, kind, &error);
    // A failed read fails the current test without stopping it, and returns an empty string so the
    // caller's comparison can still run.
    EXPECT_TRUE(string.has_value()) << error.toStdString();
    return string ? string->string() : QString();
}

// Runs of white space as one blank, so layout differences don't matter.
QString simplified(const QString& text)
{
    // No-break spaces, which &nbsp; produces, become plain blanks as well, so expected strings can
    // use ordinary spaces.
    return QString(text).replace(QChar::Nbsp, u' ').simplified();
}

// ---- Kinds ----

TEST(DocumentReaderTest, TheKindOfDataComesFromItsFirstBytes)
{
    using Kind = DocumentReader::Kind;
    // An RTF signature still counts after a byte-order mark and blank lines. HTML needs a doctype
    // or an html tag at the start, while a bare paragraph tag or empty data falls back to plain
    // text.
    const std::pair<QByteArray, Kind> cases[] = {
        { "{\\rtf1\\ansi x}", Kind::RTF },
        { "\xEF\xBB\xBF\r\n  {\\rtf1 x}", Kind::RTF },
        { "%PDF-1.7\n...", Kind::PDF },
        { "<!DOCTYPE html><p>x", Kind::HTML },
        { "\n<html lang=en><body>x", Kind::HTML },
        { "<p>just a paragraph</p>", Kind::PlainText },
        { "2 cups flour\n1 egg", Kind::PlainText },
        { "", Kind::PlainText },
    };
    for (const auto& [data, kind] : cases) {
        SCOPED_TRACE(data.toStdString());
        EXPECT_EQ(DocumentReader::kindForData(data), kind);
    }
    // Kind::Unknown makes readData sniff the data, so the RTF is parsed and only its visible text
    // remains.
    EXPECT_EQ(readText("{\\rtf1 {\\b bold}}", Kind::Unknown), QStringLiteral("bold"));
}

// ---- Plain text ----

TEST(DocumentReaderTest, PlainTextEncodingsAndLineEnds)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString text;
    };
    // A byte-order mark chooses the UTF-8, UTF-16 or UTF-32 decoding. Bytes that are not valid
    // UTF-8 fall back to Windows-1252. CR LF and lone CR both become LF. NUL characters are
    // dropped, which is why UTF-16 without a mark reads as 8-bit text with its zero bytes removed.
    const Case cases[] = {
        { "UTF-8", "Crème brûlée ½ cup", QStringLiteral("Crème brûlée ½ cup") },
        { "UTF-8 with its mark", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", QStringLiteral("été") },
        { "UTF-16 little-endian", QByteArray("\xFF\xFE\xE9\x00t\x00\x3D\xD8\x00\xDE", 10),
            QStringLiteral("ét😀") },
        { "UTF-16 big-endian", QByteArray("\xFE\xFF\x00\xE9\x00t", 6), QStringLiteral("ét") },
        { "UTF-32 little-endian", QByteArray("\xFF\xFE\x00\x00\xE9\x00\x00\x00", 8), QStringLiteral("é") },
        { "not UTF-8: Windows-1252", "caf\xE9 \x80 \x93q\x94 \x85", QStringLiteral("café € “q” …") },
        { "Windows line ends", "one\r\ntwo\r\n", QStringLiteral("one\ntwo\n") },
        { "old Mac line ends", "one\rtwo\r\rthree", QStringLiteral("one\ntwo\n\nthree") },
        { "NUL characters", QByteArray("a\0b", 3), QStringLiteral("ab") },
        { "UTF-16 without its mark stays bytes", QByteArray("a\0b\0", 4), QStringLiteral("ab") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readText(c.data, DocumentReader::Kind::PlainText), c.text);
    }
}

// Real files: a MasterCook XML export in an 8-bit encoding with CRLF line ends, and a
// MealMaster file.
TEST(DocumentReaderTest, RealTextFiles)
{
    const QString mx2
        = evaluationDataPath(QStringLiteral("recipes/mealmaster-fixtures/gourmand/athenos.mx2"));
    const QString mmf
        = evaluationDataPath(QStringLiteral("recipes/mealmaster-fixtures/gourmand/mealmaster.mmf"));
    // evaluationDataPath gives an empty string when the file is not found.
    if (mx2.isEmpty() || mmf.isEmpty())
        GTEST_SKIP() << "the evaluation data is not beside the checkout";

    QString error;
    const std::optional<AttributedString> xml = DocumentReader::readFile(mx2, &error);
    ASSERT_TRUE(xml.has_value()) << error.toStdString();
    EXPECT_TRUE(xml->string().contains(QStringLiteral("Oreo® Cheesecake")));
    EXPECT_TRUE(xml->string().contains(QStringLiteral("fresh jalapeño pepper")));
    EXPECT_TRUE(xml->string().contains(QStringLiteral("sautéed")));
    EXPECT_FALSE(xml->string().contains(u'\r'));
    // No CR and no replacement characters: the line ends were normalised, and the 8-bit encoding
    // was recognised instead of being forced through UTF-8.
    EXPECT_FALSE(xml->string().contains(QChar::ReplacementCharacter));

    const std::optional<AttributedString> mealMaster = DocumentReader::readFile(mmf, &error);
    ASSERT_TRUE(mealMaster.has_value()) << error.toStdString();
    QFile raw(mmf);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // A file that is already valid UTF-8 must come through unchanged, equal to a plain UTF-8
    // decode of its bytes.
    EXPECT_EQ(mealMaster->string(), QString::fromUtf8(raw.readAll()));
}

// ---- HTML ----

TEST(DocumentReaderTest, HTMLShowsItsTextWithFacesColoursAndParagraphs)
{
    const QByteArray html = "<html><head><title>Not shown</title><style>p { color: red }</style>"
                            "<script>var notShown = 1;</script></head><body>"
                            "<h1>Lemon Tart</h1>"
                            "<p>A <b>bold</b>, <i>italic</i> and <span style=\"color:#00ff00\">green</span>"
                            " tart &amp; more&nbsp;text<img src=\"x.png\">.</p>"
                            "<p align=\"center\">Centred<br>two lines</p>"
                            "<ul><li>2 lemons</li><li>100 g sugar</li></ul>"
                            "<table><tr><td>flour</td><td>200 g</td></tr></table>"
                            "</body></html>";
    const std::optional<AttributedString> doc = DocumentReader::readData(html, DocumentReader::Kind::HTML);
    ASSERT_TRUE(doc.has_value());
    const QString text = doc->string();
    // The title, style and script text are dropped. The simplified comparison ignores layout, and
    // the checks that follow pin down the exact separators.
    EXPECT_EQ(simplified(text),
        QStringLiteral("Lemon Tart A bold, italic and green tart & more text. Centred two lines 2 lemons "
                       "100 g sugar flour 200 g"));
    EXPECT_TRUE(text.contains(QStringLiteral("Lemon Tart\nA bold")));
    // A <br> becomes U+2028, a line separator inside the paragraph; headings and list items end
    // with a newline.
    EXPECT_TRUE(text.contains(QStringLiteral("Centred\u2028two lines")));
    EXPECT_TRUE(text.contains(QStringLiteral("2 lemons\n100 g sugar")));
    // The image adds no object replacement character.
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));

    const auto fontAt = [&](const QString& word) {
        // Reads the attribute at the first occurrence of the word. Searching for "A bold"
        // therefore lands on the plain "A" before the bold span.
        return doc->attributeAtIndex(NSFontAttributeName, text.indexOf(word)).value<QFont>();
    };
    EXPECT_TRUE(fontAt(QStringLiteral("Lemon")).bold());
    // The heading's font is larger than the body text's.
    EXPECT_GT(fontAt(QStringLiteral("Lemon")).pointSizeF(), fontAt(QStringLiteral("tart")).pointSizeF());
    EXPECT_TRUE(fontAt(QStringLiteral("bold")).bold());
    EXPECT_FALSE(fontAt(QStringLiteral("A bold")).bold());
    EXPECT_TRUE(fontAt(QStringLiteral("italic")).italic());
    EXPECT_EQ(doc->attributeAtIndex(NSForegroundColorAttributeName, text.indexOf(QStringLiteral("green")))
                  .value<QColor>(),
        QColor(0, 255, 0));
    EXPECT_EQ(doc->attributeAtIndex(NSParagraphStyleAttributeName, text.indexOf(QStringLiteral("Centred")))
                  .value<ParagraphStyle>()
                  .alignment,
        ParagraphStyle::Alignment::Center);
}

TEST(DocumentReaderTest, HTMLEncodings)
{
    struct Case {
        const char* name;
        QByteArray html;
        QString text;
    };
    // A charset declared by meta charset or http-equiv overrides the UTF-8 default. Without one,
    // bytes that are not valid UTF-8 still decode through a fallback, and a byte-order mark
    // selects UTF-16.
    const Case cases[] = {
        { "UTF-8 by default", "<p>Crème ½</p>", QStringLiteral("Crème ½") },
        { "meta charset", "<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8\xe2\xe5\xf2</p>",
            QStringLiteral("Привет") },
        { "http-equiv",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><p>caf\xe9 \x80</p>",
            QStringLiteral("café €") },
        { "not UTF-8 without a charset", "<p>caf\xe9</p>", QStringLiteral("café") },
        { "UTF-16 with its mark", QByteArray("\xFF\xFE<\0p\0>\0\xE9\0", 10), QStringLiteral("é") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplified(readText(c.html, DocumentReader::Kind::HTML)), c.text);
    }
}

// Real recipe pages: each page's title and most of its ingredient lines are in the text.
TEST(DocumentReaderTest, RealRecipePages)
{
    const QString folder = evaluationDataPath(QStringLiteral("recipes/recipe-scrapers/html-fixtures"));
    if (folder.isEmpty())
        GTEST_SKIP() << "the evaluation data is not beside the checkout";
    // Name order keeps the pages, and therefore any failures, in a stable order.
    const QStringList pages = QDir(folder).entryList({ QStringLiteral("*.html") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty());
    int found = 0;
    int lines = 0;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QString error;
        const std::optional<AttributedString> doc
            = DocumentReader::readFile(QDir(folder).filePath(page), &error);
        ASSERT_TRUE(doc.has_value()) << error.toStdString();
        const QString text = simplified(doc->string());
        // No script text may leak into the visible text.
        EXPECT_FALSE(text.contains(QStringLiteral("function(")));

        // Each page's expected ingredients sit beside it in a file with the same name ending
        // .json.
        QFile golden(
            QDir(folder).filePath(QString(page).replace(QStringLiteral(".html"), QStringLiteral(".json"))));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(golden.readAll()).object();
        for (const QJsonValue line : expected.value(QStringLiteral("ingredients")).toArray()) {
            ++lines;
            // Both sides are collapsed to single blanks and compared without regard to case.
            if (text.contains(simplified(line.toString()), Qt::CaseInsensitive))
                ++found;
        }
    }
    // Scrapers rewrite some lines (joined spans, fractions as characters); most stand as shown.
    EXPECT_GT(found, lines * 3 / 4) << found << " of " << lines;
}

// ---- PDF ----

// three-pages.pdf: LibreOffice's PDF export of three-pages.html, one paragraph per page.
TEST(DocumentReaderTest, PDFTextPageByPage)
{
    QString error;
    const std::optional<AttributedString> doc = DocumentReader::readFile(dataPath("three-pages.pdf"), &error);
    ASSERT_TRUE(doc.has_value()) << error.toStdString();
    const QString text = doc->string();
    EXPECT_EQ(simplified(text),
        QStringLiteral("Page One Soup 2 cups of stock on the first page. The finest flour. "
                       "Second page: simmer for 20 minutes. Third page: serve hot."));
    // The title and the following paragraph are separated by a newline. Page breaks leave no form
    // feeds, and line ends leave no CRs.
    EXPECT_TRUE(text.contains(QStringLiteral("Page One Soup\n2 cups")));
    EXPECT_FALSE(text.contains(u'\f'));
    EXPECT_FALSE(text.contains(u'\r'));
}

TEST(DocumentReaderTest, BrokenPDFsAreRefusedWithAMessage)
{
    QFile file(dataPath("three-pages.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // The broken inputs are empty data, non-PDF text, a catalog with no pages, the first 200 bytes
    // of the file, and the first third of the file with its page objects retyped so that none is a
    // page.
    const QByteArray broken[] = {
        "",
        "not a pdf at all",
        "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF",
        whole.left(200),
        QByteArray(whole).replace("/Type/Page", "/Type/Junk").left(whole.size() / 3),
    };
    for (const QByteArray& data : broken) {
        SCOPED_TRACE(data.size());
        QString error;
        EXPECT_FALSE(DocumentReader::readData(data, DocumentReader::Kind::PDF, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    // Cut anywhere, a PDF reads as far as poppler can repair it, or is refused; never more.
    for (qsizetype length = 0; length < whole.size(); length += whole.size() / 17) {
        QString error;
        const std::optional<AttributedString> doc
            = DocumentReader::readData(whole.left(length), DocumentReader::Kind::PDF, &error);
        // Each prefix must either give a document or leave a non-empty error.
        EXPECT_TRUE(doc.has_value() || !error.isEmpty());
    }
}

// A page whose text would take minutes and gigabytes to read (the same lines shown over and
// over, a few KB that inflate to megabytes of text operators) gives no text within the page's
// time: with nothing else to read, the document is refused with a message.
TEST(DocumentReaderTest, APDFPageOfEndlessTextIsCutOffInTime)
{
    const QByteArray pdf = HostileDocuments::pdfOfTextOperators(8 * 1024 * 1024);
    // The hostile document must stay small, so its cost comes from expansion and not from its
    // size.
    ASSERT_LT(pdf.size(), 200 * 1024);
    ThreadCpuClock clock;
    QString error;
    int cut = -1;
    // pagesFromPDF refuses with a message about reading more than it can, and cut is its
    // out-parameter for pages that were cut.
    EXPECT_FALSE(PDFReader::pagesFromPDF(pdf, &error, &cut).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("more than can be read"))) << error.toStdString();
    // Read whole, it took over a minute; the bound is a fraction of a second of the reading thread.
    EXPECT_LT(clock.elapsed(), 15000);
    // Through readData the same data is refused too, because the only page gave no text.
    EXPECT_FALSE(DocumentReader::readData(pdf, DocumentReader::Kind::PDF, &error).has_value());

    // An ordinary page is read whole, and none is counted as cut.
    const std::optional<QStringList> pages
        = PDFReader::pagesFromPDF(HostileDocuments::pdfOfTextOperators(1), &error, &cut);
    ASSERT_TRUE(pages.has_value()) << error.toStdString();
    EXPECT_TRUE(pages->first().contains(QStringLiteral("Chop the onions, line 49")));
    // An ordinary page is read whole, so cut is set to 0.
    EXPECT_EQ(cut, 0);
}

// ---- RTF packages ----

TEST(DocumentReaderTest, RTFPackageWithItsPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString package = dir.filePath(QStringLiteral("Recipe.rtfd"));
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("secret.png")), "outside"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/photo.png"), "\x89PNG picture bytes"));
    // The package refers to three pictures: one inside it, one reaching outside with ../, and one
    // that does not exist.
    ASSERT_TRUE(writeFile(package + QStringLiteral("/TXT.rtf"),
        "{\\rtf1\\ansi Pie{{\\NeXTGraphic photo.png \\width20 \\height20\n}\\'ac}"
        "{{\\NeXTGraphic ../secret.png \\width20\n}\\'ac}{{\\NeXTGraphic missing.tiff \\width20\n}\\'ac}}"));

    QString error;
    DocumentReader::Pictures pictures;
    const std::optional<AttributedString> doc = DocumentReader::readRTFDPackage(package, &pictures, &error);
    ASSERT_TRUE(doc.has_value()) << error.toStdString();
    // Each NeXTGraphic group gives one attachment character whether or not its file was loaded.
    // Only photo.png is loaded; the file outside the package and the missing file are not.
    EXPECT_EQ(doc->string(), QStringLiteral("Pie") + QString(3, QChar(NSAttachmentCharacter)));
    EXPECT_EQ(
        pictures, (DocumentReader::Pictures { { QStringLiteral("photo.png"), "\x89PNG picture bytes" } }));

    // Opened as a file, the package gives the same text.
    const std::optional<AttributedString> opened = DocumentReader::readFile(package, &error);
    ASSERT_TRUE(opened.has_value()) << error.toStdString();
    // readFile recognises the package folder and returns text equal to that from readRTFDPackage.
    EXPECT_EQ(*opened, *doc);

    const QString empty = dir.filePath(QStringLiteral("Empty.rtfd"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_FALSE(DocumentReader::readFile(empty, &error).has_value());
    // A package folder with nothing in it is refused, and the message names the package.
    EXPECT_TRUE(error.contains(QStringLiteral("Empty.rtfd")));
}

// ---- Files ----

TEST(DocumentReaderTest, FilesThatCannotBeReadAreReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.txt"))));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("broken.rtf")), "{\\rtx not rtf}"));
    // The cases are a missing file, a folder with a text-file name, an .rtf file whose data is not
    // RTF, and a missing package; each is refused with a message.
    for (const QString& name : { QStringLiteral("missing.txt"), QStringLiteral("folder.txt"),
             QStringLiteral("broken.rtf"), QStringLiteral("missing.rtfd") }) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        EXPECT_FALSE(DocumentReader::readFile(dir.filePath(name), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    // A file's extension names its kind; data in another kind is read as that kind anyway.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("recipe.card")), "{\\rtf1 {\\i Soup}}"));
    const std::optional<AttributedString> sniffed
        = DocumentReader::readFile(dir.filePath(QStringLiteral("recipe.card")));
    ASSERT_TRUE(sniffed.has_value());
    // recipe.card holds RTF data and is read as RTF, leaving only the visible word.
    EXPECT_EQ(sniffed->string(), QStringLiteral("Soup"));
}

} // namespace
