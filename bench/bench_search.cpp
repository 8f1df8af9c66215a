// The search engine's local search on a library of 100,000 recipes, each with 10 ingredient lines
// whose ingredients, and the two halves of whose names, are drawn from the 5,000 ingredient names
// of data/ingredient-names.txt. The library starts as the program's first run leaves it (library
// collection, placeholder entries), is filled through the recipe model and saved, then opened in a
// fresh context as the program opens it. Each timing runs from the engine's search call to the
// ranked local list:
//   ingredient   one ingredient name ("garlic"): the recipes with a line of it, or with it in name
//   name         one word of recipe names ("chicken")
//   combined     three terms that must all hold ("chicken", "garlic", "onion")
// cold: each search in a fresh context on the store and a fresh engine (nothing read yet but the
// search index the store keeps, which the library has),
// the context settled as the program's launch leaves its main one (every ingredient fetched, the
// heap handed back); first_cold_*: the process's first cold search, which also pays for first use
// of code and memory; warm: the same search again in the context and engine the cold one read into. *_ms is
// the time that passed,
// *_cpu_ms this thread's processor time (SQLite runs on it too), which stays put while the machine is busy.
// kept_mb: the resident memory the cold and warm searches add (what the engine keeps, and the store's
// page cache). same_as_rows: 1 when a cold search ranks every result (recipe and rank, in order)
// as one reading the rows alone, without the search index, does. cold_rows_match_cpu_ms: a cold
// search that finds its recipes from the rows (the store joining the lines), the index ranking them.
#include "Memory.h"
#include "SearchBenchLibrary.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{

using namespace SearchBenchLibrary;

const QList<QStringList>& searches()
{
    static const QList<QStringList> list { { QStringLiteral("garlic") }, { QStringLiteral("chicken") },
        { QStringLiteral("chicken"), QStringLiteral("garlic"), QStringLiteral("onion") } };
    return list;
}

// Each result's recipe key and rank, in the list's order, of a cold search.
std::vector<std::pair<qint64, double>> ranked(Library& l, const SearchTermList& terms)
{
    std::vector<std::pair<qint64, double>> list;
    VirtualClock clock;
    BenchServices services;
    KitchoraServices::setShared(&services);
    {
        OpenedLibrary opened(l, services);
        SearchEngine engine;
        SearchEngine::Pane pane;
        pane.sortDescriptors
            = [] { return QList<SortDescriptor> { SortDescriptor(QStringLiteral("rank"), false) }; };
        engine.setPane(std::move(pane));
        engine.search(terms);
        const LocalResultList& results = engine.localResultsDataSourceArray();
        for (qsizetype i = 0; i < results.size(); ++i)
            list.emplace_back(results.entry(i).id.referenceKey(), results.rank(i));
    }
    KitchoraServices::setShared(nullptr);
    return list;
}

bool sameAsRows(Library& l, const SearchTermList& terms)
{
    const auto fromIndex = ranked(l, terms);
    SearchIndex::setReadsStoredIndexForTesting(false);
    const auto fromRows = ranked(l, terms);
    SearchIndex::setReadsStoredIndexForTesting(true);
    return !fromRows.empty() && fromIndex == fromRows;
}

void BM_Search(benchmark::State& state)
{
    Library& l = library();
    if (!l.ready) {
        state.SkipWithError("library not made");
        return;
    }
    SearchTermList terms;
    for (const QString& text : searches().at(state.range(0)))
        terms.append(SearchTerm::searchTermWithSearchString(text, false));
    double coldMs = 0;
    double warmMs = 0;
    double coldCpuMs = 0;
    double warmCpuMs = 0;
    double unsavedMs = 0;
    double rowsMatchCpuMs = 0;
    double keptMB = 0;
    static double firstColdCpuMs = -1; // of the process, whichever search it is
    qint64 results = 0;
    for (auto _ : state) {
        VirtualClock clock;
        BenchServices services;
        KitchoraServices::setShared(&services);
        {
            OpenedLibrary opened(l, services);
            SearchEngine engine;
            settleAsLaunched(opened.context);
            const double before = Memory::residentMB();
            auto start = std::chrono::steady_clock::now();
            double cpu = cpuMs();
            engine.search(terms);
            coldMs += msSince(start);
            const double coldCpu = cpuMs() - cpu;
            coldCpuMs += coldCpu;
            if (firstColdCpuMs < 0)
                firstColdCpuMs = coldCpu;
            start = std::chrono::steady_clock::now();
            cpu = cpuMs();
            engine.search(terms);
            warmMs += msSince(start);
            warmCpuMs += cpuMs() - cpu;
            results = engine.localResultsDataSourceArray().size();
            keptMB += Memory::residentMB() - before;
            // A web result arriving leaves the context with an unsaved recipe.
            EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), &opened.context)
                ->setValueForKey(QStringLiteral("Chicken with garlic"), QStringLiteral("name"));
            start = std::chrono::steady_clock::now();
            engine.search(terms);
            unsavedMs += msSince(start);
            opened.context.rollback();
        }
        {
            OpenedLibrary opened(l, services);
            SearchEngine engine;
            settleAsLaunched(opened.context);
            SearchIndex::setMatchesFromStoredIndexForTesting(false);
            const double cpu = cpuMs();
            engine.search(terms);
            rowsMatchCpuMs += cpuMs() - cpu;
            SearchIndex::setMatchesFromStoredIndexForTesting(true);
        }
        KitchoraServices::setShared(nullptr);
    }
    state.counters["cold_ms"] = coldMs / double(state.iterations());
    state.counters["warm_ms"] = warmMs / double(state.iterations());
    state.counters["cold_cpu_ms"] = coldCpuMs / double(state.iterations());
    state.counters["warm_cpu_ms"] = warmCpuMs / double(state.iterations());
    state.counters["unsaved_ms"] = unsavedMs / double(state.iterations());
    state.counters["results"] = double(results);
    state.counters["kept_mb"] = keptMB / double(state.iterations());
    state.counters["first_cold_cpu_ms"] = firstColdCpuMs;
    state.counters["same_as_rows"] = sameAsRows(l, terms) ? 1 : 0;
    state.counters["cold_rows_match_cpu_ms"] = rowsMatchCpuMs / double(state.iterations());
}

} // namespace

BENCHMARK(BM_Search)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({ "search" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
