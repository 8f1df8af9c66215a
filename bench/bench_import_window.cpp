// The import window opening a document of about 1 MB on the offscreen platform, the window
// 700 by 900 and shown. Times:
//   open_text  reading a plain text file of recipes into the window until its text is laid out
//   open_rtf   the same text as an RTF file (skipped while the reader answers no string for it)
//   find_areas placing the ingredients and directions areas over the loaded text (the engine
//              keeps the last text's labels, so only the first iteration labels its lines)
//   label_lines labelling every line of that text and placing the areas from the labels, anew
//   paste_long_line pasting one line of 200 KB to 1 MB (words, or one word) until it is laid out
//              and has its areas
//   open_html_page            a 1 MB recipe web page until its text is laid out (target 500 ms)
//   find_areas_from_page_data placing the areas from that page's schema.org data (target 300 ms)
// The text is the evaluation data's recipes (title, ingredients, steps) repeated to 1 MB, or
// a made-up recipe repeated when the data is not at hand. The page is the evaluation data's
// largest page that carries a Recipe in JSON-LD, its body repeated to 1 MB as a long page of
// comments and related posts would pad it; or a made-up page when the data is not at hand.
#include "ConstantManager.h"
#include "DocumentReader.h"
#include "EntityDescription.h"
#include "EvalData.h"
#include "FirstRunLibrary.h"
#include "ImportController.h"
#include "IngredientTrie.h"
#include "LineLabeller.h"
#include "LongLine.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ModelClasses.h"
#include "ParsingEngine.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeTextAreas.h"
#include "SchemaRecipe.h"
#include "UnitsEngine.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{

constexpr qsizetype kTargetSize = 1024 * 1024;

QString recipeText()
{
    QString text;
    QFile file(EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/expected.jsonl"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd() && text.size() < kTargetSize) {
            const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
            QStringList lines { record.value(QStringLiteral("title")).toString(), QString() };
            for (const QJsonValue& line : record.value(QStringLiteral("ingredients")).toArray())
                lines.append(line.toString());
            lines.append(QString());
            for (const QJsonValue& step : record.value(QStringLiteral("instructions_list")).toArray())
                lines.append(step.toString());
            text += lines.join(u'\n') + QStringLiteral("\n\n");
        }
    }
    const QString fallback = QStringLiteral(
        "Sugar Cookies\n\n2 cups all-purpose flour\n1 cup sugar\n2 eggs\n1 cup butter, softened\n\n"
        "1. Cream the butter and the sugar until light and fluffy, about three minutes.\n"
        "2. Beat in the eggs, then stir in the flour until just combined.\n\n");
    while (text.size() < kTargetSize)
        text += fallback;
    return text.left(kTargetSize);
}

QByteArray recipePage()
{
    const QDir folder(EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/html-fixtures"));
    QByteArray page;
    for (const QFileInfo& info :
        folder.entryInfoList({ QStringLiteral("*.html") }, QDir::Files, QDir::Size)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray candidate = file.readAll();
        bool jsonLd = false;
        for (const QByteArray& script : SchemaRecipe::jsonLdScripts(candidate))
            jsonLd = jsonLd || SchemaRecipe::fromJsonLd(script).has_value();
        if (jsonLd && candidate.contains("<body") && candidate.contains("</body>")) {
            page = candidate;
            break;
        }
    }
    if (page.isEmpty()) {
        page = R"(<!DOCTYPE html><html><head><title>Soup</title><script type="application/ld+json">
{"@type":"Recipe","name":"Onion Soup","recipeIngredient":["2 cups chicken stock","1 onion, chopped"],
"recipeInstructions":[{"@type":"HowToStep","text":"Simmer the onion in the stock for twenty minutes."}]}
</script></head><body><p>A soup for cold days, and the story of how we came to make it.</p>
<h2>Onion Soup</h2><ul><li>2 cups chicken stock</li><li>1 onion, chopped</li></ul>
<p>Simmer the onion in the stock for <b>twenty minutes</b>.</p></body></html>)";
    }
    const qsizetype bodyStart = page.indexOf('>', page.indexOf("<body")) + 1;
    const qsizetype bodyEnd = page.lastIndexOf("</body>");
    const QByteArray body = page.mid(bodyStart, bodyEnd - bodyStart);
    QByteArray html = page.left(bodyEnd);
    while (!body.isEmpty() && html.size() < kTargetSize)
        html += body;
    return html + page.mid(bodyEnd);
}

QByteArray rtfOf(const QString& text)
{
    QByteArray rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ");
    for (const QChar c : text) {
        if (c == u'\n')
            rtf += "\\par\n";
        else if (c == u'\\' || c == u'{' || c == u'}')
            rtf += '\\' + QByteArray(1, char(c.unicode()));
        else if (c.unicode() < 128)
            rtf += char(c.unicode());
        else
            rtf += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    return rtf + '}';
}

struct WindowBench {
    FirstRunLibrary library;
    QTemporaryDir& dir = library.dir;
    std::unique_ptr<ImportController> controller;
    QString textPath;
    QString rtfPath;
    QString pagePath;

    bool setUp()
    {
        if (!library.setUp(QStringLiteral("Import.recipedb")))
            return false;

        const QString text = recipeText();
        textPath = dir.filePath(QStringLiteral("recipes.txt"));
        rtfPath = dir.filePath(QStringLiteral("recipes.rtf"));
        QFile plain(textPath);
        QFile rich(rtfPath);
        if (!plain.open(QIODevice::WriteOnly) || !rich.open(QIODevice::WriteOnly))
            return false;
        plain.write(text.toUtf8());
        rich.write(rtfOf(text));
        pagePath = dir.filePath(QStringLiteral("recipe.html"));
        QFile page(pagePath);
        if (!page.open(QIODevice::WriteOnly))
            return false;
        page.write(recipePage());

        controller = std::make_unique<ImportController>();
        controller->importWindow()->resize(700, 900);
        controller->importWindow()->show();
        QApplication::processEvents();
        return true;
    }

    bool open(const QString& path)
    {
        controller->importView()->clearAreas();
        const bool read = controller->readDataForFilename(path);
        // Laid out to the end, as scrolling through it would need.
        benchmark::DoNotOptimize(controller->importView()->document()->documentLayout()->documentSize());
        return read;
    }
};

WindowBench* bench()
{
    static WindowBench* instance = [] {
        auto* made = new WindowBench;
        if (!made->setUp()) {
            delete made;
            return static_cast<WindowBench*>(nullptr);
        }
        return made;
    }();
    return instance;
}

using Clock = std::chrono::steady_clock;

void openFile(benchmark::State& state, QString WindowBench::*file)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    WindowBench& window = *bench();
    const QString path = window.*file;
    for (auto _ : state) {
        window.controller->importView()->clear();
        const auto start = Clock::now();
        const bool read = window.open(path);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!read) {
            state.SkipWithError("the reader answers no string for this kind");
            return;
        }
    }
    state.counters["bytes"] = double(QFile(path).size());
    state.counters["characters"] = double(window.controller->importView()->string().size());
}

void BM_OpenText(benchmark::State& state)
{
    openFile(state, &WindowBench::textPath);
}
BENCHMARK(BM_OpenText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenRTF(benchmark::State& state)
{
    openFile(state, &WindowBench::rtfPath);
}
BENCHMARK(BM_OpenRTF)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Places the areas over the text of `file` (already read), anew in each iteration.
void findAreasIn(benchmark::State& state, QString WindowBench::*file, bool fromPageData)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    WindowBench& window = *bench();
    window.open(window.*file);
    if (fromPageData && !window.controller->pageRecipe()) {
        state.SkipWithError("the page carries no recipe data");
        return;
    }
    for (auto _ : state) {
        window.controller->importView()->clearAreas();
        const auto start = Clock::now();
        window.controller->findAreas();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["areas"] = double(window.controller->importView()->areaCount());
}

void BM_FindAreas(benchmark::State& state)
{
    findAreasIn(state, &WindowBench::textPath, false);
}
BENCHMARK(BM_FindAreas)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LabelLines(benchmark::State& state)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    QFile file(bench()->textPath);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no text");
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const ParsingEngine& engine = ParsingEngine::defaultParsingEngine();
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::vector<LineLabeller::LabelledLine> labelled
            = LineLabeller::defaultLabeller().labelsOfLines(text, engine);
        benchmark::DoNotOptimize(RecipeTextAreas::fromLabelledLines(labelled));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        lines = labelled.size();
    }
    state.counters["lines"] = double(lines);
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_LabelLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One line without line breaks pasted into the window, laid out to its end and given its areas;
// range(0) is its length in KB, range(1) 1 for words, 0 for a single long word.
void BM_PasteLongLine(benchmark::State& state)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    WindowBench& window = *bench();
    const QString line = LongLine::ofKilobytes(state.range(0), state.range(1) != 0);
    QMimeData pasteboard;
    pasteboard.setText(
        QStringLiteral("Sugar Cookies\n\n2 cups all-purpose flour\n1 cup sugar\n2 eggs\n\n") + line);
    for (auto _ : state) {
        window.controller->importView()->clear();
        const auto start = Clock::now();
        window.controller->readPasteboardData(&pasteboard, true);
        benchmark::DoNotOptimize(
            window.controller->importView()->document()->documentLayout()->documentSize());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["areas"] = double(window.controller->importView()->areaCount());
}
BENCHMARK(BM_PasteLongLine)
    ->ArgsProduct({ { 200, 400, 1024 }, { 1, 0 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_OpenHtmlPage(benchmark::State& state)
{
    openFile(state, &WindowBench::pagePath);
    if (bench())
        state.counters["target_ms"] = 500;
}
BENCHMARK(BM_OpenHtmlPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindAreasFromPageData(benchmark::State& state)
{
    findAreasIn(state, &WindowBench::pagePath, true);
    state.counters["target_ms"] = 300;
}
BENCHMARK(BM_FindAreasFromPageData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    useFirstRunDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
