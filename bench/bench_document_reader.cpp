// Reading outside documents as the import window opens them (the readers alone, not the window):
//   read_pdf_20_pages          a 20-page PDF of recipes, written with QPdfWriter, page by page
//   read_rtf_1mb_word_processor  1 MB of RTF as LibreOffice writes it (its export of the tests'
//                              recipe document, the body repeated)
//   read_rtf_1mb_our_writer    1 MB of RTF from our writer: recipes with headings, faces, colours
//   read_html_page             the largest recipe web page of the evaluation data
//   read_html_1mb_page         1 MB of web page: the largest page with its body repeated
//   read_text_1mb              1 MB of plain text in Windows-1252 with CRLF line ends
// Recipes come from the evaluation data (recipes/recipe-scrapers/expected.jsonl) when it is there.
#include "DocumentReader.h"
#include "EvalData.h"
#include "RTFWriter.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace
{

// One recipe from the evaluation data: its title, then its ingredient and direction lines with one
// entry per line.
struct Recipe {
    QString title;
    QStringList ingredients;
    QStringList directions;
};

// The list is built once, on the first call, and every later call returns that same list. Each
// line of the JSONL file is parsed as its own JSON object. Rows without a title are dropped.
QList<Recipe> recipes()
{
    static const QList<Recipe> loaded = [] {
        QList<Recipe> list;
        QFile file(EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/expected.jsonl"));
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.atEnd()) {
                // A line that is not valid JSON yields an empty object, so its title is empty and
                // the row is skipped below.
                const QJsonObject object = QJsonDocument::fromJson(file.readLine()).object();
                Recipe recipe { object.value(QStringLiteral("title")).toString(), {}, {} };
                for (const QJsonValue line : object.value(QStringLiteral("ingredients")).toArray())
                    recipe.ingredients.append(line.toString());
                for (const QJsonValue line : object.value(QStringLiteral("instructions_list")).toArray())
                    recipe.directions.append(line.toString());
                if (!recipe.title.isEmpty())
                    list.append(recipe);
            }
        }
        // When the file is missing or gives no titled row, 200 numbered soups are used instead, so
        // every document made from this list has text.
        if (list.isEmpty()) {
            for (int i = 0; i < 200; ++i)
                list.append({ QStringLiteral("Soup %1").arg(i),
                    { QStringLiteral("2 cups chicken stock"), QStringLiteral("1 onion, chopped") },
                    { QStringLiteral("Simmer the onion in the stock for twenty minutes, then season.") } });
        }
        return list;
    }();
    return loaded;
}

QByteArray twentyPagePDF()
{
    // The HTML grows by one recipe at a time and is laid out again after each one, on a
    // 612×792-point page. This stops once the layout fills 20 pages or the recipes run out, so a
    // short recipe list gives fewer pages. The static means this work runs only once.
    static const QByteArray pdf = [] {
        QString html;
        QTextDocument document;
        QByteArray bytes;
        for (const Recipe& recipe : recipes()) {
            html += QStringLiteral("<h2>%1</h2><ul>").arg(recipe.title.toHtmlEscaped());
            for (const QString& line : recipe.ingredients)
                html += QStringLiteral("<li>%1</li>").arg(line.toHtmlEscaped());
            html += QStringLiteral("</ul>");
            for (const QString& line : recipe.directions)
                html += QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped());
            document.setHtml(html);
            document.setPageSize(QSizeF(612, 792));
            if (document.pageCount() >= 20)
                break;
        }
        // The PDF writer paints into a buffer wrapped around `bytes`, so the document never
        // touches the disk.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        document.print(&writer);
        buffer.close();
        return bytes;
    }();
    return pdf;
}

QByteArray oneMegabyteOfWordProcessorRTF()
{
    // An empty result, from a missing file or one without the body marker, makes read() skip the
    // benchmark.
    static const QByteArray rtf = [] {
        QFile file(QStringLiteral(KITCHORA_SOURCE_DIR "/tests/platform/text/data/writer-recipe.rtf"));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray whole = file.readAll();
        // The body: from the first paragraph to the document's closing brace.
        const qsizetype start = whole.indexOf("\\pgndec\\pard");
        // The last '}' is taken as the brace that closes the outer RTF group, so the body stops
        // just before it.
        const qsizetype end = whole.lastIndexOf('}');
        if (start < 0 || end < start)
            return QByteArray();
        const QByteArray body = whole.mid(start, end - start);
        // `out` keeps the header plus one body, without the closing brace. Bodies are appended
        // until `out` reaches 1 MiB (1,048,576 bytes), and then the brace is put back. For
        // example, a 40 KB file with a 30 KB body needs 33 more bodies and ends near 1,030 KB.
        QByteArray out = whole.left(end);
        while (out.size() < 1024 * 1024)
            out += body;
        return out + "}";
    }();
    return rtf;
}

QByteArray oneMegabyteOfOurRTF()
{
    // Headings are 16 pt bold Helvetica. Ingredients are 12 pt Times in dark green (0, 96, 0).
    // Directions use the same Times face in italic. The same string keeps growing across the outer
    // passes, and the whole string is written to RTF again after each pass until the RTF reaches 1
    // MiB.
    static const QByteArray rtf = [] {
        QFont heading(QStringLiteral("Helvetica"));
        heading.setPointSizeF(16);
        heading.setBold(true);
        QFont body(QStringLiteral("Times"));
        body.setPointSizeF(12);
        QFont step = body;
        step.setItalic(true);
        MutableAttributedString string;
        QByteArray written;
        while (written.size() < 1024 * 1024) {
            for (const Recipe& recipe : recipes()) {
                string.appendAttributedString(
                    AttributedString(recipe.title + u'\n', { { NSFontAttributeName, heading } }));
                for (const QString& line : recipe.ingredients)
                    string.appendAttributedString(AttributedString(line + u'\n',
                        { { NSFontAttributeName, body },
                            { NSForegroundColorAttributeName, QColor(0, 96, 0) } }));
                for (const QString& line : recipe.directions)
                    string.appendAttributedString(
                        AttributedString(line + u'\n', { { NSFontAttributeName, step } }));
                // The check comes after each recipe is added. Once the string is past 350 K
                // characters, each further outer pass adds one recipe and writes again, so the RTF
                // creeps up to 1 MiB one recipe at a time.
                if (string.length() > 350 * 1024)
                    break;
            }
            written = RTFWriter::RTFFromAttributedString(string);
        }
        return written;
    }();
    return rtf;
}

// Only the last pass's character count is kept, since every pass reads the same bytes. The
// counters report the input size and the length of the text read from it.
void read(benchmark::State& state, const QByteArray& data, DocumentReader::Kind kind)
{
    // An empty input means its maker could not build the document, so the benchmark is marked
    // skipped rather than timing a failed read.
    if (data.isEmpty()) {
        state.SkipWithError("the document could not be made");
        return;
    }
    qsizetype characters = 0;
    for (auto _ : state) {
        QString error;
        const std::optional<AttributedString> string = DocumentReader::readData(data, kind, &error);
        if (!string) {
            state.SkipWithError("the document could not be read");
            return;
        }
        characters = string->length();
        // DoNotOptimize keeps the compiler from dropping the read, because the length is the only
        // thing that uses its result.
        benchmark::DoNotOptimize(characters);
    }
    state.counters["bytes"] = double(data.size());
    state.counters["characters"] = double(characters);
}

void read_pdf_20_pages(benchmark::State& state)
{
    // The document is made before read() starts timing, and only on the first call, so making it
    // is never measured.
    read(state, twentyPagePDF(), DocumentReader::Kind::PDF);
}
BENCHMARK(read_pdf_20_pages)->Unit(benchmark::kMillisecond);

void read_rtf_1mb_word_processor(benchmark::State& state)
{
    read(state, oneMegabyteOfWordProcessorRTF(), DocumentReader::Kind::RTF);
}
BENCHMARK(read_rtf_1mb_word_processor)->Unit(benchmark::kMillisecond);

void read_rtf_1mb_our_writer(benchmark::State& state)
{
    read(state, oneMegabyteOfOurRTF(), DocumentReader::Kind::RTF);
}
BENCHMARK(read_rtf_1mb_our_writer)->Unit(benchmark::kMillisecond);

// The largest .html fixture by byte size is chosen. The strict '>' keeps the first of equal sizes
// in the order listed. With no folder or no file, `largest` stays empty, the open fails, and the
// empty result makes read() skip.
QByteArray largestPage()
{
    const QDir folder(EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/html-fixtures"));
    QString largest;
    qint64 size = 0;
    for (const QFileInfo& file : folder.entryInfoList({ QStringLiteral("*.html") }, QDir::Files)) {
        if (file.size() > size) {
            size = file.size();
            largest = file.filePath();
        }
    }
    QFile file(largest);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void read_html_1mb_page(benchmark::State& state)
{
    const QByteArray page = largestPage();
    // `bodyStart` moves to the '>' that closes the <body …> tag, so any attributes stay with the
    // head. It is -1 when either "<body" or that '>' is missing.
    qsizetype bodyStart = page.indexOf("<body");
    bodyStart = bodyStart < 0 ? -1 : page.indexOf('>', bodyStart);
    qsizetype bodyEnd = page.lastIndexOf("</body>");
    QByteArray html;
    QByteArray body;
    if (bodyStart >= 0 && bodyEnd > bodyStart) {
        // For "<html><body class=x>abc</body>", the '>' is at 19, so `html` is the first 20 bytes.
        // `bodyEnd` is 23, and `body` is mid(20, 3), which is "abc".
        html = page.left(bodyStart + 1);
        body = page.mid(bodyStart + 1, bodyEnd - bodyStart - 1);
    } else {
        // This small soup page is used when the page has no body in order or no page was found.
        html = "<!DOCTYPE html><html><head><title>Soups</title></head><body>";
        body = "<h2>Soup</h2><ul><li>2 cups chicken stock</li><li>1 onion, chopped</li></ul>"
               "<p>Simmer the onion in the stock for <b>twenty minutes</b>, then season.</p>";
    }
    // Copies of the body follow the original head until 1 MiB. Whatever came after </body> in the
    // page is not kept.
    while (html.size() < 1024 * 1024)
        html += body;
    html += "</body></html>";
    read(state, html, DocumentReader::Kind::HTML);
}
BENCHMARK(read_html_1mb_page)->Unit(benchmark::kMillisecond);

void read_html_page(benchmark::State& state)
{
    read(state, largestPage(), DocumentReader::Kind::HTML);
}
BENCHMARK(read_html_page)->Unit(benchmark::kMillisecond);

void read_text_1mb(benchmark::State& state)
{
    // Each line is 37 bytes, so 28,340 lines are written for 1,048,580 bytes. The literal is split
    // after \xEE because the next 'c' is a hex digit and would otherwise be read as part of the
    // escape.
    QByteArray text;
    while (text.size() < 1024 * 1024)
        text += "2 cups cr\xE8me fra\xEE"
                "che \x96 about \xBD pint\r\n";
    read(state, text, DocumentReader::Kind::PlainText);
}
BENCHMARK(read_text_1mb)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets QGuiApplication start without a display. Fonts, text layout and
    // the PDF writer need that application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
