// Cold start and quit of the program itself, on libraries of 1,000 to 100,000 recipes as a user
// has them (made from the sample cards by the sample-library tool, then opened once by the program,
// which adds the built-in collections and settings of a first run). Each iteration starts
// `kitchora` on the offscreen platform with KITCHORA_STARTUP_PROBE set: the program times its main
// window's first paint from the top of main (shown_ms) and the moment its event loop has done what
// that paint left queued (responsive_ms), reads its resident memory then (resident_mb; anon_mb of it
// private, file_mb mapped from files: libraries and the store's file), quits as the
// user would and times that until main is left (quit_ms, no changes to save). process_ms is the
// whole process, from start to exit, as seen from here.
//
// `bench_startup --make-library N DIR` only makes the N-recipe library, as a user's home in DIR
// (DIR/data, DIR/config, DIR/cache for the XDG variables), and keeps it: for the side-by-side
// script and for profiling the program on it.
#include "CopyFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace
{

struct Library {
    QTemporaryDir temporary;
    QDir home { temporary.path() };
    bool ready = false;
    QString failure;
};

QProcessEnvironment programEnvironment(const QDir& home, const QString& probePath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KITCHORA_STARTUP_PROBE"), probePath);
    return environment;
}

bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    QString* failure, int timeoutMs = 600000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *failure
            = QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAll()).left(2000));
        return false;
    }
    return true;
}

// Runs the program until the metadata folder is stamped as whole, then quits it by SIGTERM.
bool runUntilMetadataWritten(const QDir& home, const QProcessEnvironment& environment, QString* failure)
{
    // <caches>/Metadata/kitchora.stamp, <caches> under the XDG cache folder.
    const auto stamped = [&home] {
        QDirIterator found(home.filePath(QStringLiteral("cache")), { QStringLiteral("kitchora.stamp") },
            QDir::Files, QDirIterator::Subdirectories);
        return found.hasNext();
    };
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KITCHORA_PROGRAM), {});
    // Until it has started the process is not yet running.
    process.waitForStarted();
    const auto start = std::chrono::steady_clock::now();
    while (!stamped() && process.state() == QProcess::Running
        && std::chrono::steady_clock::now() - start < std::chrono::minutes(20))
        process.waitForFinished(200);
    process.terminate();
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0 || !stamped()) {
        *failure = QStringLiteral("the first run failed or left no metadata stamp: %1")
                       .arg(QString::fromUtf8(process.readAll()).left(2000));
        return false;
    }
    return true;
}

// `count` recipes: the sample cards over and over, each copy under a name of its own, in card files
// of at most `perFile` recipes (one file must stay under the card-file input limit).
QList<QByteArray> cards(int count, int perFile)
{
    QFile file(QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList sample;
    for (const QString& card : text.split(QStringLiteral("END:VRECIPECARD"), Qt::SkipEmptyParts)) {
        if (card.contains(QStringLiteral("BEGIN:VRECIPECARD")))
            sample.append(card.trimmed() + QStringLiteral("\nEND:VRECIPECARD\n"));
    }
    if (sample.isEmpty())
        return {};
    static const QRegularExpression name(QStringLiteral("^NAME:(.*)$"), QRegularExpression::MultilineOption);
    QList<QByteArray> files;
    QString out;
    for (int n = 0; n < count; ++n) {
        QString card = sample[n % sample.size()];
        card.replace(name, QStringLiteral("NAME:\\1 %1").arg(n / sample.size() + 1));
        out += card;
        if ((n + 1) % perFile == 0 || n + 1 == count) {
            files.append(out.toUtf8());
            out.clear();
        }
    }
    return files;
}

void makeLibrary(Library& made, int count)
{
    const QDir& home = made.home;
    QStringList cardPaths;
    for (const QByteArray& content : cards(count, 25000)) {
        cardPaths.append(home.filePath(QStringLiteral("cards-%1.vrc").arg(cardPaths.size())));
        QFile cardFile(cardPaths.last());
        if (!cardFile.open(QIODevice::WriteOnly) || cardFile.write(content) <= 0) {
            made.failure = QStringLiteral("cannot write the cards");
            return;
        }
    }
    // The program keeps its store as <data>/<organisation>/<application>/<executable>.recipedb.
    const QString storeFolder = home.filePath(QStringLiteral("data/Kitchora/Kitchora"));
    QDir().mkpath(storeFolder);
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    QDir().mkpath(home.filePath(QStringLiteral("cache")));
    const QString store = storeFolder + QStringLiteral("/kitchora.recipedb");
    QProcessEnvironment toolEnvironment = QProcessEnvironment::systemEnvironment();
    if (!run(QStringLiteral(KITCHORA_SAMPLE_TOOL), cardPaths + QStringList { store }, toolEnvironment,
            &made.failure))
        return;
    for (const QString& path : cardPaths)
        QFile::remove(path);
    // The first run on it, which is not measured: it stays open, as a user's would, until the
    // recipes' metadata files are written in the background (the stamp beside their folder says
    // so), and then quits.
    QProcessEnvironment firstRun = programEnvironment(home, home.filePath(QStringLiteral("warm-up.txt")));
    firstRun.insert(QStringLiteral("KITCHORA_STARTUP_PROBE_KEEPS_WINDOW"), QStringLiteral("1"));
    if (!runUntilMetadataWritten(home, firstRun, &made.failure))
        return;
    made.ready = true;
}

Library& library(int count)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    std::unique_ptr<Library>& slot = libraries[count];
    if (!slot) {
        slot = std::make_unique<Library>();
        makeLibrary(*slot, count);
    }
    return *slot;
}

// The figures of one start and quit, as the probe reports them.
struct Figures {
    double shownMs = 0, quitMs = 0, responsiveMs = 0, residentMb = 0, anonMb = 0, fileMb = 0, processMs = 0;

    void add(const Figures& other)
    {
        shownMs += other.shownMs;
        quitMs += other.quitMs;
        responsiveMs += other.responsiveMs;
        residentMb += other.residentMb;
        anonMb += other.anonMb;
        fileMb += other.fileMb;
        processMs += other.processMs;
    }
};

// Starts and quits the program on the library in `home`; an empty answer says why not.
QString startAndQuit(const QDir& home, Figures* figures)
{
    const QString probe = home.filePath(QStringLiteral("probe.txt"));
    QFile::remove(probe);
    QString failure;
    const auto start = std::chrono::steady_clock::now();
    if (!run(QStringLiteral(KITCHORA_PROGRAM), {}, programEnvironment(home, probe), &failure, 120000))
        return failure;
    figures->processMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    static const QRegularExpression report(
        QStringLiteral("^shown_ms=([0-9.]+) quit_ms=([0-9.]+) responsive_ms=([0-9.]+) resident_mb=([0-9.]+) "
                       "anon_mb=([0-9.]+) file_mb=([0-9.]+)"));
    QFile file(probe);
    const QRegularExpressionMatch match = file.open(QIODevice::ReadOnly)
        ? report.match(QString::fromUtf8(file.readAll()))
        : QRegularExpressionMatch();
    if (!match.hasMatch())
        return QStringLiteral("the program did not report its start and quit");
    figures->shownMs = match.captured(1).toDouble();
    figures->quitMs = match.captured(2).toDouble();
    figures->responsiveMs = match.captured(3).toDouble();
    figures->residentMb = match.captured(4).toDouble();
    figures->anonMb = match.captured(5).toDouble();
    figures->fileMb = match.captured(6).toDouble();
    return {};
}

void report(benchmark::State& state, const Figures& sum)
{
    const double runs = double(state.iterations());
    state.counters["shown_ms"] = sum.shownMs / runs;
    state.counters["quit_ms"] = sum.quitMs / runs;
    state.counters["responsive_ms"] = sum.responsiveMs / runs;
    state.counters["resident_mb"] = sum.residentMb / runs;
    state.counters["anon_mb"] = sum.anonMb / runs;
    state.counters["file_mb"] = sum.fileMb / runs;
    state.counters["process_ms"] = sum.processMs / runs;
}

bool skipUnlessReady(benchmark::State& state, const Library& made)
{
    if (made.ready)
        return false;
    static std::string message;
    message = made.failure.toStdString();
    state.SkipWithError(message.c_str());
    return true;
}

void BM_StartAndQuit(benchmark::State& state)
{
    Library& made = library(int(state.range(0)));
    if (skipUnlessReady(state, made))
        return;
    Figures sum;
    for (auto _ : state) {
        Figures one;
        const QString failure = startAndQuit(made.home, &one);
        if (!failure.isEmpty()) {
            static std::string message;
            message = failure.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(one.processMs / 1000.0);
        sum.add(one);
    }
    report(state, sum);
}

// The library as the version before the device receipts left it: the recipes' receipt column and
// its index gone, the model's version hash another, and no metadata stamp (the metadata files of
// that version stay).
QString makeOlder(const QDir& home)
{
    const QString store = home.filePath(QStringLiteral("data/Kitchora/Kitchora/kitchora.recipedb"));
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(store).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open %1").arg(store);
    }
    // The store's indexes of names compare in code point order, which for UTF-8 is the bytes'.
    sqlite3_create_collation(
        db, "KCP", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
            const int compared = std::memcmp(a, b, size_t(std::min(n1, n2)));
            return compared != 0 ? compared : n1 - n2;
        });
    char* error = nullptr;
    const int rc = sqlite3_exec(db,
        "DROP INDEX IF EXISTS \"i_t_Recipe_a_deviceReceipt\"; "
        "ALTER TABLE t_Recipe DROP COLUMN a_deviceReceipt; "
        "UPDATE meta SET value = 'an earlier model' WHERE key = 'KitchoraModelVersionHash';",
        nullptr, nullptr, &error);
    const QString message = rc == SQLITE_OK ? QString() : QString::fromUtf8(error);
    sqlite3_free(error);
    sqlite3_close(db);
    QDirIterator stamps(home.filePath(QStringLiteral("cache")), { QStringLiteral("*.stamp") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (stamps.hasNext())
        QFile::remove(stamps.next());
    return message;
}

// The first start (and quit) of a library an earlier version left, which this one upgrades:
// each run on a fresh copy of it.
void BM_StartOlderLibrary(benchmark::State& state)
{
    Library& made = library(int(state.range(0)));
    if (skipUnlessReady(state, made))
        return;
    Figures sum;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir copy;
        // The metadata files are replaced by renaming, never written in place: linked, not copied.
        QString failure = copyFolder(made.home.path(), copy.path(), QStringLiteral("cache"))
            ? makeOlder(QDir(copy.path()))
            : QStringLiteral("cannot copy the library");
        state.ResumeTiming();
        Figures one;
        if (failure.isEmpty())
            failure = startAndQuit(QDir(copy.path()), &one);
        if (!failure.isEmpty()) {
            static std::string message;
            message = failure.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(one.processMs / 1000.0);
        sum.add(one);
    }
    report(state, sum);
}

} // namespace

BENCHMARK(BM_StartAndQuit)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StartOlderLibrary)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--make-library") == 0) {
        Library made;
        made.home = QDir(QString::fromLocal8Bit(argv[3]));
        if (!made.home.mkpath(QStringLiteral(".")))
            return 1;
        made.home.makeAbsolute();
        makeLibrary(made, QByteArray(argv[2]).toInt());
        if (!made.ready)
            std::fprintf(stderr, "%s\n", qPrintable(made.failure));
        return made.ready ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
