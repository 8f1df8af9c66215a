// Opening a card file of 11,100 recipes (the sample cards repeated) in the assembled program, from
// a new user's first run with the sample library, through the application controller's opening
// with its batches under the progress sheet and the library window's recipe list following:
//   open_big_card_file   total time until the opened recipes are selected;
//                        longest_batch_ms: the longest pass of the run loop while the cards are
//                        read, the longest the window stays frozen then;
//                        finish_ms: the pass that ends the opening (the save of all the recipes)
//                        after_ms: the passes after it, until the window shows the opened
//                        recipes selected
//                        peak_growth_MB: how far resident memory rose above where it stood before
//                        main_cpu_ms: the window's thread's CPU time meanwhile (the store's worker
//                        writes alongside: this is what the opening costs where the window waits)
//                        workers_cpu_ms: the other threads' CPU time meanwhile (the store's writes)
// KITCHORA_BENCH_CARD_FILE names another card file to open in place of the sample cards (the
// recipes a peer program imports, for a side-by-side timing), or several, separated as in PATH,
// opened together (100,000 cards take more than one file within the size a card file may have).
//   open_big_card_file_kept_index   the same, into a library that keeps the search index in its
//                        file (made before the opening, as after a first search of a big library):
//                        what keeping it in step costs the opening's writes
//   open_hostile_card/N  the cards that froze the window, at full size, one per N (the label names
//                        it): total time until it is read and told, the longest pass before the
//                        last and the last (finish_ms), the peak growth, and allowed_MB, the most
//                        it may take (5x the file + 100 MB)
#include "KitchoraController.h"
#include "Memory.h"
#include "ProgramSession.h"
#include "RunLoop.h"
#include "SearchIndex.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace
{

constexpr int cardCount = 11100;

double cpuMs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One opening in the assembled program, from a new user's first run.
struct Opening {
    double seconds = 0;
    double growth = 0;
    double longest = 0;
    double finishing = 0;
    double after = 0;
    double mainCpu = 0;
    double otherCpu = 0;
    int passes = 0;
    int idleWaits = 0; // waits that found nothing to run after 50 ms
    int errors = 0;
    bool ended = false;
};

Opening openInProgram(const QStringList& paths, bool keptIndex = false)
{
    Opening opening;
    ProgramSession session;
    KitchoraProgram* program = session.program.get();
    if (keptIndex && !SearchIndex::makeStoredIndex(program->controller().managedObjectContext())) {
        opening.errors = 1;
        return opening;
    }

    // A task that comes round once every pass of the run loop, between the batches, and notes how
    // long the pass took.
    QElapsedTimer timer;
    double last = 0;
    std::function<void()> watch = [&] {
        const double now = double(timer.nsecsElapsed()) / 1e6;
        const bool running = program->controller().runningCardFileImport() != nullptr;
        if (running)
            opening.longest = std::max(opening.longest, now - last);
        else
            opening.finishing = now - last;
        last = now;
        ++opening.passes;
        if (!running)
            return;
        // While only the store's worker has work, sleep until it posts, as the program's event
        // loop does; coming round at once would spin, taking a core from the worker. The window
        // is not frozen meanwhile: the next pass is timed from the wake.
        if (!session.clock.waitForDueTask(0.05))
            ++opening.idleWaits;
        last = double(timer.nsecsElapsed()) / 1e6;
        RunLoop::postToMain(watch);
    };
    const double residentBefore = Memory::residentMB();
    Memory::resetPeak();
    const double cpuBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double processCpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    timer.start();
    program->controller().openFiles(paths);
    RunLoop::postToMain(watch);
    settle(session.clock);
    opening.seconds = double(timer.nsecsElapsed()) / 1e9;
    opening.mainCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    opening.otherCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processCpuBefore - opening.mainCpu;
    opening.after = opening.seconds * 1e3 - last;
    opening.growth = Memory::peakMB() - residentBefore;
    opening.ended = !program->controller().runningCardFileImport();
    opening.errors = session.presenter->errors;
    return opening;
}

void openBigCardFile(benchmark::State& state, bool keptIndex)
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
        paths = writeSampleCards(QDir(files.path()), QStringLiteral("Big Box"), cardCount);
        if (paths.isEmpty())
            cards = 0;
    }
    if (cards == 0) {
        state.SkipWithError("no card file to open");
        return;
    }
    Opening opening;
    for (auto _ : state) {
        opening = openInProgram(paths, keptIndex);
        state.SetIterationTime(opening.seconds);
        if (!opening.ended || opening.errors > 0)
            state.SkipWithError("the opening did not end cleanly");
    }
    state.counters["cards"] = cards;
    state.counters["peak_growth_MB"] = opening.growth;
    state.counters["passes"] = opening.passes;
    state.counters["idle_waits"] = opening.idleWaits;
    state.counters["longest_batch_ms"] = opening.longest;
    state.counters["finish_ms"] = opening.finishing;
    state.counters["after_ms"] = opening.after;
    state.counters["main_cpu_ms"] = opening.mainCpu;
    state.counters["workers_cpu_ms"] = opening.otherCpu;
}
void open_big_card_file(benchmark::State& state)
{
    openBigCardFile(state, false);
}
BENCHMARK(open_big_card_file)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void open_big_card_file_kept_index(benchmark::State& state)
{
    openBigCardFile(state, true);
}
BENCHMARK(open_big_card_file_kept_index)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

QByteArray repeatedLines(const char* format, int count)
{
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += QByteArray(format).replace("%1", QByteArray::number(i)) + '\n';
    return lines;
}

// The cards that froze the window, as they were met.
const struct {
    const char* name;
    QByteArray (*card)();
} kHostileCards[] = {
    { "100,000 nested BEGINs",
        [] {
            return repeatedLines("BEGIN:VRECIPECARD\nNAME:Nest %1\nCATEGORY:Nested", 100000)
                + "NAME:Innermost\nEND:VRECIPECARD\n";
        } },
    { "a 64 MB name",
        [] { return "BEGIN:VRECIPECARD\nNAME:" + QByteArray(64000000, 'N') + "\nEND:VRECIPECARD\n"; } },
    { "a 65 MB direction",
        [] {
            return "BEGIN:VRECIPECARD\nNAME:Long\nDIR:1:" + QByteArray(65000000, 's') + "\nEND:VRECIPECARD\n";
        } },
    { "a 50 MB name",
        [] { return "BEGIN:VRECIPECARD\nNAME:" + QByteArray(50000000, 'N') + "\nEND:VRECIPECARD\n"; } },
    { "a 52 MB direction",
        [] {
            return "BEGIN:VRECIPECARD\nNAME:Long\nDIR:1:" + QByteArray(52000000, 's') + "\nEND:VRECIPECARD\n";
        } },
    { "no END and 500,000 lines",
        [] { return "BEGIN:VRECIPECARD\nNAME:No End\n" + repeatedLines("DIR:%1:Stir.", 500000); } },
    { "a 52 MB card with carriage returns only",
        [] {
            QByteArray card = "BEGIN:VRECIPECARD\rNAME:Returns\r" + repeatedLines("DIR:%1:Stir.", 3000000);
            return card.replace('\n', '\r') + "END:VRECIPECARD\r";
        } },
    // Not UTF-8: Latin-1 bytes (0xE0, 0xE9) all along.
    { "a 52 MB direction in Latin-1",
        [] {
            return "BEGIN:VRECIPECARD\nNAME:Cr\xE9me\nDIR:1:"
                + QByteArray("Remuez \xE0 feu doux. ").repeated(2600000) + "\nEND:VRECIPECARD\n";
        } },
};

void open_hostile_card(benchmark::State& state)
{
    const auto& hostile = kHostileCards[state.range(0)];
    state.SetLabel(hostile.name);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("Hostile.vrc"));
    qint64 size = 0;
    {
        QFile file(path);
        const QByteArray card = hostile.card();
        if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size()) {
            state.SkipWithError("cannot write the card");
            return;
        }
        size = card.size();
    }
    Opening opening;
    for (auto _ : state) {
        opening = openInProgram({ path });
        state.SetIterationTime(opening.seconds);
        if (!opening.ended)
            state.SkipWithError("the opening did not end");
    }
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_growth_MB"] = opening.growth;
    state.counters["allowed_MB"] = 5 * double(size) / (1024 * 1024) + 100;
    state.counters["passes"] = opening.passes;
    state.counters["longest_batch_ms"] = opening.longest;
    // A card read in one pass is all in the pass that ends the opening.
    state.counters["finish_ms"] = opening.finishing;
}
BENCHMARK(open_hostile_card)
    ->DenseRange(0, std::size(kHostileCards) - 1)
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
