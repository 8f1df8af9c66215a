// The start of a library that a bad disk, a power cut or another copy of the program left in a
// state of its own, in the assembled program as a user meets it: a library of 5,000 opened cards
// plus the sample's, made once, then copied for each case and spoiled as the case says.
//   time            from the program's construction until its launch has settled and the check
//                   of the library ended (the alerts answered with their first button: Recover for
//                   a damaged library)
//   told_ms         from the construction until the first alert (-1: none)
//   peak_growth_MB  the process's peak resident memory during that start, over what it was before
//   alerts          the alerts shown
//   next_start_ms   the start after that one (which recovers a library found damaged), and
//   next_alerts     the alerts it showed; recipes: the library's recipes after it
// The second start beside a running program that holds the library but answers on no bus this one
// reaches times how long the start takes to refuse (refused = 1) and say so (told: what it showed).
#include "CopyFolder.h"
#include "KitchoraController.h"
#include "LibraryLock.h"
#include "Memory.h"
#include "PersistentStore.h"
#include "ProgramSession.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace
{

constexpr int cardCount = 5000;

// The library's file in `home`, where the program in this process keeps it.
QString storeIn(const QString& home)
{
    qputenv("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral("data")).toLocal8Bit());
    return KitchoraController::storePath();
}

// The library the cases start from: a first run with the sample library, 5,000 cards opened, quit.
const QString& madeLibrary()
{
    static QTemporaryDir home;
    static bool made = false;
    if (!made) {
        made = true;
        QTemporaryDir cards;
        const QStringList paths = writeSampleCards(QDir(cards.path()), QStringLiteral("Box"), cardCount);
        ProgramSession session(home.path());
        session.program->controller().openFiles(paths);
        do
            settle(session.clock);
        while (session.program->controller().runningCardFileImport());
    }
    static const QString path = home.path();
    return path;
}

qsizetype recipeCount(const QString& store)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    qsizetype count = -1;
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT count(*) FROM t_Recipe NOT INDEXED", -1, &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

bool exec(const QString& store, const char* sql, bool keepLog)
{
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK;
    if (keepLog)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    done = done && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Notes when the first alert came, from the start of the program.
class TimedPresenter : public SilentPresenter
{
public:
    explicit TimedPresenter(const QElapsedTimer& timer)
        : m_timer(timer)
    {
    }
    int runAlert(const QString& message, const QStringList& buttons) override
    {
        if (firstAlertMs < 0)
            firstAlertMs = double(m_timer.nsecsElapsed()) / 1e6;
        return SilentPresenter::runAlert(message, buttons);
    }
    double firstAlertMs = -1;

private:
    const QElapsedTimer& m_timer;
};

// Each case spoils the copy in `home`; false when it could not.
using Spoil = bool (*)(const QString& home);

const struct {
    const char* name;
    Spoil spoil;
} kCases[] = {
    { "200 bytes flipped inside the pages",
        [](const QString& home) {
            // As a failing disk leaves it: bytes inverted at seeded places past the first pages.
            QFile file(storeIn(home));
            if (!file.open(QIODevice::ReadWrite))
                return false;
            QByteArray bytes = file.readAll();
            std::mt19937 random(7);
            std::uniform_int_distribution<qsizetype> place(8192, bytes.size() - 1);
            for (int i = 0; i < 200; ++i)
                bytes[place(random)] ^= char(0xFF);
            return file.seek(0) && file.write(bytes) == bytes.size();
        } },
    { "another library's log beside it",
        [](const QString& home) {
            const QString store = storeIn(home);
            const QString other = store + QStringLiteral(".other");
            return QFile::copy(store, other)
                && exec(other, "UPDATE meta SET value = 'another-library' WHERE key = 'NSStoreUUID'", true)
                && (QFile::remove(store + QStringLiteral("-wal")) || true)
                && QFile::copy(other + QStringLiteral("-wal"), store + QStringLiteral("-wal"));
        } },
    { "an empty lock file",
        [](const QString& home) {
            return QFile(LibraryLock::lockPathFor(storeIn(home))).open(QIODevice::WriteOnly);
        } },
    { "a folder where the lock goes",
        [](const QString& home) { return QDir().mkpath(LibraryLock::lockPathFor(storeIn(home))); } },
};

void BM_StartSpoiledLibrary(benchmark::State& state)
{
    const auto& spoiled = kCases[state.range(0)];
    state.SetLabel(spoiled.name);
    const QString& library = madeLibrary();
    double growth = 0;
    double toldMs = -1;
    double nextMs = 0;
    int alerts = 0;
    int nextAlerts = 0;
    qsizetype recipes = 0;
    for (auto _ : state) {
        QTemporaryDir copy;
        if (!copyFolder(library, copy.path()) || !spoiled.spoil(copy.path())) {
            state.SkipWithError("cannot make the case");
            return;
        }
        Memory::resetPeak();
        const double before = Memory::residentMB();
        QElapsedTimer timer;
        timer.start();
        auto timed = std::make_unique<TimedPresenter>(timer);
        TimedPresenter& presenter = *timed;
        {
            ProgramSession session(copy.path(), std::move(timed));
            // A big library's check ends in the background while the window is up; what it found
            // is told, and its recovery offered, when it has.
            PersistentStore* store = session.program->controller().currentStore();
            while (store && !store->takeFinishedIntegrityCheck())
                QThread::msleep(1);
            for (int pass = 0; pass < 10; ++pass) {
                session.clock.advance(0.2);
                settle(session.clock);
            }
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            growth = Memory::peakMB() - before;
            alerts = presenter.alerts;
            toldMs = presenter.firstAlertMs;
        }
        // The next start, which checks a library found damaged before it opens it and recovers it.
        QElapsedTimer next;
        next.start();
        {
            ProgramSession session(copy.path());
            nextMs = double(next.nsecsElapsed()) / 1e6;
            nextAlerts = session.presenter->alerts;
        }
        recipes = recipeCount(storeIn(copy.path()));
    }
    state.counters["peak_growth_MB"] = growth;
    state.counters["alerts"] = alerts;
    state.counters["told_ms"] = toldMs;
    state.counters["next_start_ms"] = nextMs;
    state.counters["next_alerts"] = nextAlerts;
    state.counters["recipes"] = double(recipes);
}
BENCHMARK(BM_StartSpoiledLibrary)
    ->DenseRange(0, std::size(kCases) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A second start, as a file manager starts it with a card, beside a running program that holds
// the library but is not on this session bus (here this benchmark run again to hold the lock).
void BM_SecondStartBesideAnUnreachableProgram(benchmark::State& state)
{
    const QString& library = madeLibrary();
    QTemporaryDir copy;
    if (!copyFolder(library, copy.path())) {
        state.SkipWithError("cannot copy the library");
        return;
    }
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--hold"), storeIn(copy.path()) });
    if (!holder.waitForReadyRead(60000)) {
        state.SkipWithError("the library was not held");
        return;
    }
    const QDir root(copy.path());
    std::optional<int> status;
    for (auto _ : state) {
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit());
        const QString card = root.filePath(QStringLiteral("Harvest Loaf.vrc"));
        QFile written(card);
        if (written.open(QIODevice::WriteOnly))
            written.write("BEGIN:VRECIPECARD\nNAME:Harvest Loaf\nDIR:1:Bake.\nEND:VRECIPECARD\n");
        written.close();
        KitchoraProgram::Options options;
        options.files = { card };
        auto silent = std::make_unique<SilentPresenter>();
        SilentPresenter& told = *silent;
        options.presenter = std::move(silent);
        options.catchSignals = false;
        options.exit = [](int) {};
        QElapsedTimer timer;
        timer.start();
        KitchoraProgram second(std::move(options));
        status = second.handOffToRunningProgram();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["told"] = told.alerts + told.errors;
    }
    state.counters["refused"] = status == std::optional<int>(1);
    holder.closeWriteChannel();
    if (!holder.waitForFinished(60000))
        holder.kill();
}
BENCHMARK(BM_SecondStartBesideAnUnreachableProgram)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // `bench_doors --hold STORE`: holds the library's lock until its input ends.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        LibraryLock lock(QString::fromLocal8Bit(argv[2]));
        if (!lock.take())
            return 1;
        std::printf("held\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) { }
        return 0;
    }
    // The programs started here answer on a session bus of their own, which the one holding the
    // library in the second-start case is not on.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (bus.waitForReadyRead(10000))
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bus.kill();
    bus.waitForFinished(10000);
    return 0;
}
