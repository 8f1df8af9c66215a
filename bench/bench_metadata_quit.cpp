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
#include "Memory.h"
#include "ProgramSession.h"
#include "RecipeMetaDataExporter.h"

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
    const QStringList paths = writeSampleCards(QDir(files.path()), QStringLiteral("Box"), count);
    if (paths.isEmpty()) {
        state.SkipWithError("cannot write the cards");
        return;
    }
    double quitMs = 0, followS = 0, peakGrowth = 0;
    qsizetype written = 0;
    for (auto _ : state) {
        ProgramSession session;
        VirtualClock& clock = session.clock;
        KitchoraProgram* program = session.program.get();
        clock.advance(KitchoraController::kMetaDataFollowDelay + 0.5);
        settle(clock);
        QThreadPool::globalInstance()->waitForDone();

        program->controller().openFiles(paths);
        while (program->controller().runningCardFileImport())
            settle(clock);
        settle(clock);
        if (session.presenter->errors > 0) {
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
        session.program.reset();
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
