// Opening a card file of 11,100 recipes (the sample cards repeated) in the assembled program, from
// a new user's first run with the sample library, through the application controller's opening
// with its batches under the progress sheet and the library window's recipe list following:
//   open_big_card_file   total time until the opened recipes are selected;
//                        longest_batch_ms: the longest pass of the run loop while the cards are
//                        read, the longest the window stays frozen then;
//                        finish_ms: the pass that ends the opening (the save of all the recipes)
//                        peak_growth_MB: how far resident memory rose above where it stood before
// KITCHORA_BENCH_CARD_FILE names another card file to open in place of the sample cards (the
// recipes a peer program imports, for a side-by-side timing), or several, separated as in PATH,
// opened together (100,000 cards take more than one file within the size a card file may have).
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "Memory.h"
#include "Presenter.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

constexpr int cardCount = 11100;

// The first run takes the sample library; the open panel is never shown.
class SilentPresenter : public Presenter
{
public:
    void presentError(const Error&) override { ++errors; }
    void showMessage(const QString&) override { ++errors; }
    int runAlert(const QString&, const QStringList&) override { return 0; }
    LibraryChoice chooseStartingLibrary() override { return LibraryChoice::Sample; }
    bool runPrintPanel(QPrinter&) override { return false; }
    QStringList runOpenPanel(const OpenPanel&) override { return {}; }
    QString runExportPanel(const ExportPanel&) override { return {}; }
    UsernameSheetAnswer runEditUsernameSheet(const QString&) override { return {}; }
    UsernameSheetAnswer runFirstSubmitUsernameSheet() override { return {}; }
    std::optional<QString> runAddIngredientSheet(
        const std::function<std::optional<QString>(const QString&)>&) override
    {
        return std::nullopt;
    }
    void beep() override { }
    int runSuppressibleAlert(const QString&, const QString&, const QStringList&, bool*) override { return 0; }
    int errors = 0;
};

// The sample cards repeated up to `count` cards; empty when the sample cannot be read.
bool writeCards(const QString& path, int count)
{
    QFile sample(QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc"));
    if (!sample.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = sample.readAll();
    const QByteArray end("END:VRECIPECARD");
    QList<QByteArray> cards;
    for (qsizetype from = 0;;) {
        const qsizetype at = text.indexOf(end, from);
        if (at < 0)
            break;
        cards.append(text.mid(from, at + end.size() - from) + '\n');
        from = at + end.size();
    }
    QFile file(path);
    if (cards.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < count; ++i)
        file.write(cards.at(i % cards.size()));
    return true;
}

void settle(VirtualClock& clock)
{
    for (int pass = 0; pass < 3; ++pass) {
        clock.advance(0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void open_big_card_file(benchmark::State& state)
{
    QTemporaryDir files;
    QStringList paths
        = qEnvironmentVariable("KITCHORA_BENCH_CARD_FILE").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    int cards = cardCount;
    if (!paths.isEmpty()) {
        cards = 0;
        for (const QString& path : std::as_const(paths)) {
            QFile given(path);
            cards += given.open(QIODevice::ReadOnly) ? int(given.readAll().count("END:VRECIPECARD")) : 0;
        }
    } else {
        paths = QStringList { files.filePath(QStringLiteral("Big Box.vrc")) };
        if (!writeCards(paths.first(), cardCount))
            cards = 0;
    }
    if (cards == 0) {
        state.SkipWithError("no card file to open");
        return;
    }
    double growth = 0;
    double longest = 0;
    double finishing = 0;
    int passes = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
        UserDefaults::setStandardUserDefaultsFile(home.filePath(QStringLiteral("defaults.ini")));
        VirtualClock clock;
        KitchoraProgram::Options options;
        auto presenter = std::make_unique<SilentPresenter>();
        SilentPresenter* said = presenter.get();
        options.presenter = std::move(presenter);
        options.catchSignals = false;
        options.exit = [](int) {};
        auto program = std::make_unique<KitchoraProgram>(std::move(options));
        program->launch();
        settle(clock);

        // A task that comes round once every pass of the run loop, between the batches, and
        // notes how long the pass took.
        QElapsedTimer timer;
        double last = 0;
        longest = 0;
        passes = 0;
        std::function<void()> watch = [&] {
            const double now = double(timer.nsecsElapsed()) / 1e6;
            const bool running = program->controller().runningCardFileImport() != nullptr;
            if (running)
                longest = std::max(longest, now - last);
            else
                finishing = now - last;
            last = now;
            ++passes;
            if (running)
                RunLoop::postToMain(watch);
        };
        const double residentBefore = Memory::residentMB();
        Memory::resetPeak();
        timer.start();
        program->controller().openFiles(paths);
        RunLoop::postToMain(watch);
        settle(clock);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        growth = Memory::peakMB() - residentBefore;
        if (program->controller().runningCardFileImport() || said->errors > 0)
            state.SkipWithError("the opening did not end cleanly");
        program.reset();
        settle(clock);
    }
    state.counters["cards"] = cards;
    state.counters["peak_growth_MB"] = growth;
    state.counters["passes"] = passes;
    state.counters["longest_batch_ms"] = longest;
    state.counters["finish_ms"] = finishing;
}
BENCHMARK(open_big_card_file)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
