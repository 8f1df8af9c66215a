// The recipe metadata files after a big opening, in the assembled program from a new user's first
// run with the sample library: 11,100 or 100,000 cards (the sample cards repeated, in card files
// of 25,000) are opened, and then
//   quit_after_opening/N/0   the user quits at once: quit_ms is the whole quit sequence, with
//                            the metadata worker stopped and what it left to the quit;
//   quit_after_opening/N/1   the user works on while the worker writes every opened recipe's
//                            file: follow_s until it is done, export_peak_MB how far resident
//                            memory rose above where it had settled after the opening, files
//                            the files in the folder; then quits (quit_ms).
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "Memory.h"
#include "Presenter.h"
#include "RecipeMetaDataExporter.h"
#include "UserDefaults.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

// The first run takes the sample library; nothing else is asked.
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

// The sample cards repeated up to `count` cards, in files of at most 25,000 in `folder`.
QStringList writeCards(const QDir& folder, int count)
{
    QFile sample(QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc"));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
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
    if (cards.isEmpty())
        return {};
    QStringList paths;
    QFile file;
    for (int i = 0; i < count; ++i) {
        if (i % 25000 == 0) {
            file.close();
            paths.append(folder.filePath(QStringLiteral("Box %1.vrc").arg(paths.size() + 1)));
            file.setFileName(paths.last());
            if (!file.open(QIODevice::WriteOnly))
                return {};
        }
        file.write(cards.at(i % cards.size()));
    }
    return paths;
}

void settle(VirtualClock& clock)
{
    for (int pass = 0; pass < 3; ++pass) {
        clock.advance(0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

qsizetype metadataFiles()
{
    return QDir(RecipeMetaDataExporter::metaDataFolderPath())
        .entryList({ QStringLiteral("*.recipemetadata") }, QDir::Files)
        .size();
}

void quit_after_opening(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool followFirst = state.range(1) != 0;
    QTemporaryDir files;
    const QStringList paths = writeCards(QDir(files.path()), count);
    if (paths.isEmpty()) {
        state.SkipWithError("cannot write the cards");
        return;
    }
    double quitMs = 0, followS = 0, peakGrowth = 0;
    qsizetype written = 0;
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
        clock.advance(KitchoraController::kMetaDataFollowDelay + 0.5);
        settle(clock);
        QThreadPool::globalInstance()->waitForDone();

        program->controller().openFiles(paths);
        while (program->controller().runningCardFileImport())
            settle(clock);
        settle(clock);
        if (said->errors > 0) {
            state.SkipWithError("the opening did not end cleanly");
            return;
        }
        QElapsedTimer timer;
        if (followFirst) {
            const double settled = Memory::residentMB();
            Memory::resetPeak();
            timer.start();
            QThreadPool::globalInstance()->waitForDone();
            followS = double(timer.nsecsElapsed()) / 1e9;
            peakGrowth = Memory::peakMB() - settled;
            written = metadataFiles();
        }
        timer.start();
        program->quit(KitchoraProgram::QuitReason::Window);
        quitMs = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(quitMs / 1000.0);
        if (!program->hasQuit())
            state.SkipWithError("the program did not quit");
        program.reset();
        settle(clock);
        QThreadPool::globalInstance()->waitForDone();
    }
    state.counters["cards"] = count;
    state.counters["quit_ms"] = quitMs;
    if (followFirst) {
        state.counters["follow_s"] = followS;
        state.counters["export_peak_MB"] = peakGrowth;
        state.counters["files"] = double(written);
    }
}
BENCHMARK(quit_after_opening)
    ->ArgsProduct({ { 11100, 100000 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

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
