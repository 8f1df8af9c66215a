// The importers on a first-run library: 10,000 evaluation recipes given as labelled text blocks
// (name, yield, category, cuisine, description, ingredient lines, direction steps) through the
// tagged-text importer, their lists made as objects and as rows, and a generated 10,000-recipe
// database of the other recipe program (10 ingredient rows, a category and a cuisine each, a
// picture for one in a hundred) through the database import, batches, periodic and final saves
// included. Times and recipes per second.
#include "BaseMOAdditions.h"
#include "BenchServices.h"
#include "ConstantManager.h"
#include "EntityDescription.h"
#include "EvalData.h"
#include "ImportProgress.h"
#include "IngredientTrie.h"
#include "MGDatabaseGenerator.h"
#include "MGImporter.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ModelClasses.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeCollection.h"
#include "TaggedTextBlockImporter.h"
#include "UnitsEngine.h"
#include "VirtualClock.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{

constexpr int recipeCount = 10000;

// Hands the import the recently-imported collection. Library fills `imported` when it is built.
class ImportServices : public BenchServices
{
public:
    ManagedObject* importedCollection() override { return imported; }
    ManagedObject* imported = nullptr;
};

// Shows nothing; notes when reading ended (the bar gets its maximum) and when the final save
// began (the bar turns busy for the last time).
class SilentProgress : public ImportProgress
{
public:
    void beginSheet(std::function<void()>) override { }
    // The database benchmark requires exactly one endSheet call to count the import as finished.
    void endSheet() override { ++ended; }
    void setIndeterminate(bool indeterminate) override
    {
        // Each busy turn overwrites `lastBusy`, so after the import it holds the time of the last
        // one.
        if (indeterminate)
            lastBusy = std::chrono::steady_clock::now();
    }
    // Each call overwrites `read`, so the time of the last call is kept.
    void setMaximum(qint64) override { read = std::chrono::steady_clock::now(); }
    void setValue(qint64) override { }
    void setText(const QString&) override { }
    void setImportMenusEnabled(bool) override { }
    void runAlert(const QString&) override { }

    int ended = 0;
    std::chrono::steady_clock::time_point read;
    std::chrono::steady_clock::time_point lastBusy;
};

const ManagedObjectModel* libraryModel()
{
    // Setup runs once. It registers the model classes, sets first-run defaults and loads the
    // constants. Units are loaded only when none are present yet. Then the model is read from the
    // Qt resource. A null model makes both importers skip.
    static const std::unique_ptr<ManagedObjectModel> model = [] {
        registerModelClasses();
        useFirstRunDefaults();
        ConstantManager::importRecipeViewingConstants();
        ConstantManager::importRecipeImportConstants();
        if (UnitsEngine::defaultEngine().units().isEmpty())
            UnitsEngine::defaultEngine().loadUnits(QString());
        return ManagedObjectModel::modelWithContentsOfFile(QStringLiteral(":/Kitchora.model.json"));
    }();
    return model.get();
}

// A library as the first run leaves it: the library and recent-imports collections and the
// placeholder entries, saved.
struct Library {
    // The coordinator is built from the shared model in the initializer list, because the body
    // adds its SQLite store and connects the context to it at once.
    explicit Library(const QString& path)
        : coordinator(libraryModel())
    {
        coordinator.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, {}, path);
        context.setPersistentStoreCoordinator(&coordinator);
        services.context = &context;
        // The shared services point at this Library, so a second Library would replace it. The
        // destructor clears the pointer before the context and coordinator go away.
        KitchoraServices::setShared(&services);
        IngredientTrie::rebuildIngredientTries();
        // Each services slot is paired with its kind, so both collections are made the same way:
        // as a ManualCollection whose "kind" names its role.
        const struct {
            ManagedObject** slot;
            const QString& kind;
        } collections[] = { { &services.library, KRCollectionKindMainLibrary },
            { &services.imported, KRCollectionKindImportedCollection } };
        for (const auto& collection : collections) {
            *collection.slot = EntityDescription::insertNewObjectForEntityForName(
                QStringLiteral("ManualCollection"), &context);
            (*collection.slot)->setValueForKey(collection.kind, QStringLiteral("kind"));
        }
        BaseMOAdditions::findOrCreatePlaceholderEntries(&context);
        clock.advance(0);
        // `ok` records whether the first-run save worked. Every benchmark skips when it did not.
        ok = context.save();
    }
    ~Library()
    {
        KitchoraServices::setShared(nullptr);
        services.context = nullptr;
    }

    VirtualClock clock;
    ImportServices services;
    PersistentStoreCoordinator coordinator;
    ManagedObjectContext context;
    bool ok = false;
};

// A value that is not an array gives an empty string. Array items that are not strings become
// empty lines.
QString joined(const QJsonValue& value)
{
    QStringList lines;
    for (const QJsonValue& line : value.toArray())
        lines.append(line.toString());
    return lines.join(u'\n');
}

// The English evaluation recipes as the import window would hand them over, repeated to 10,000.
const QList<QVariantMap>& evaluationBlocks()
{
    static const QList<QVariantMap> blocks = [] {
        QList<QVariantMap> recipes;
        QFile file(EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/expected.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return recipes;
        for (const QByteArray& row : file.readAll().split('\n')) {
            const QJsonObject json = QJsonDocument::fromJson(row).object();
            // Rows that are not valid JSON give an empty object and are skipped. Only rows whose
            // language starts with "en" are kept, and missing keys give empty strings.
            if (json.isEmpty() || !json.value(QStringLiteral("language")).toString().startsWith(u"en"))
                continue;
            recipes.append({ { QStringLiteral("Name"), json.value(QStringLiteral("title")).toString() },
                { QStringLiteral("Yield"), json.value(QStringLiteral("yields")).toString() },
                { QStringLiteral("Category"), json.value(QStringLiteral("category")).toString() },
                { QStringLiteral("Cuisine"), json.value(QStringLiteral("cuisine")).toString() },
                { QStringLiteral("Description"), json.value(QStringLiteral("description")).toString() },
                { QStringLiteral("Ingredients"), joined(json.value(QStringLiteral("ingredients"))) },
                { QStringLiteral("Directions"), joined(json.value(QStringLiteral("instructions_list"))) } });
        }
        QList<QVariantMap> repeated;
        // The English recipes are cycled through. For example, 2,500 of them would each appear 4
        // times. With none, the list stays empty and the benchmarks skip.
        for (int i = 0; i < recipeCount && !recipes.isEmpty(); ++i)
            repeated.append(recipes.at(i % recipes.size()));
        return repeated;
    }();
    return blocks;
}

// With `asRows`, each recipe's lists go to the store as rows, as the database import hands them.
void taggedTextImport(benchmark::State& state, bool asRows)
{
    if (!libraryModel()) {
        state.SkipWithError("no model");
        return;
    }
    const QList<QVariantMap>& blocks = evaluationBlocks();
    if (blocks.isEmpty()) {
        state.SkipWithError("evaluation recipes not found");
        return;
    }
    // Each iteration imports into a fresh temporary library, so earlier imports never add to the
    // store being saved.
    for (auto _ : state) {
        QTemporaryDir dir;
        Library library(dir.filePath(QStringLiteral("Bench.recipedb")));
        if (!library.ok) {
            state.SkipWithError("first-run save failed");
            return;
        }
        TaggedTextBlockImporter importer;
        importer.setListsAsRows(asRows);
        auto start = std::chrono::steady_clock::now();
        for (const QVariantMap& recipe : blocks)
            benchmark::DoNotOptimize(importer.recipeFromTaggedTextBlocks(recipe));
        // The clock step falls inside the import time, so any work it runs counts toward import_ms
        // rather than save_ms.
        library.clock.advance(0);
        const double importMs = msSince(start);
        start = std::chrono::steady_clock::now();
        if (!library.context.save())
            state.SkipWithError("save failed");
        const double saveMs = msSince(start);
        state.counters["import_ms"] = importMs;
        state.counters["save_ms"] = saveMs;
        // For example, 10,000 recipes taking 4,000 ms to import and 1,000 ms to save give 2,000
        // per second overall and 2,500 per second before the save.
        state.counters["recipes_per_s"] = double(blocks.size()) / ((importMs + saveMs) / 1000.0);
        state.counters["recipes_per_s_before_save"] = double(blocks.size()) / (importMs / 1000.0);
    }
}
void BM_TaggedTextImportEvaluationRecipes(benchmark::State& state)
{
    taggedTextImport(state, false);
}
BENCHMARK(BM_TaggedTextImportEvaluationRecipes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TaggedTextImportEvaluationRecipesAsRows(benchmark::State& state)
{
    taggedTextImport(state, true);
}
BENCHMARK(BM_TaggedTextImportEvaluationRecipesAsRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// The output is the same on every run, built only from n. For n = 7: rating 1, Category 7, Cuisine
// 7, and no picture. Its first ingredient is foods[7] ("garlic"), amount 1 + 7 % 4 = 4, unit
// units[0] ("cup"), marked "chopped" because i = 0. Only multiples of 100 get a picture name.
QList<MGDatabaseGenerator::Recipe> generatedRecipes()
{
    static const QStringList foods
        = { "flour", "sugar", "butter", "eggs", "milk", "salt", "onion", "garlic", "carrots", "rice",
              "chicken breast", "olive oil", "tomatoes", "basil", "lemon juice", "black pepper" };
    static const QStringList units = { "cup", "tablespoon", "teaspoon", "g", "", "pound", "ounce" };
    QList<MGDatabaseGenerator::Recipe> recipes;
    for (int n = 1; n <= recipeCount; ++n) {
        MGDatabaseGenerator::Recipe recipe;
        recipe.recipeID = n;
        recipe.columns = { { "name", QStringLiteral("Recipe %1").arg(n) }, { "source", "Test Kitchen" },
            { "summary", "A dish for the benchmark." },
            { "directions", "Heat the oven.\nMix everything well.\nBake for an hour." },
            { "note", "Keeps for two days." }, { "rating", QString::number(n % 6) }, { "servings", "4" },
            { "date_created", 1.0e9 + n }, { "date_last_modified", 1.1e9 + n } };
        recipe.category = QStringLiteral("Category %1").arg(n % 20);
        recipe.cuisine = QStringLiteral("Cuisine %1").arg(n % 12);
        if (n % 100 == 0)
            recipe.pictureFileName = QStringLiteral("picture-%1").arg(n);
        for (int i = 0; i < 10; ++i) {
            recipe.ingredients.append(
                { foods.at((n + i * 3) % foods.size()), QString::number(1 + (n + i) % 4),
                    units.at((n + i) % units.size()), i % 3 == 0 ? QVariant("chopped") : QVariant(), 0 });
        }
        recipes.append(recipe);
    }
    return recipes;
}

void BM_DatabaseImportGeneratedPackage(benchmark::State& state)
{
    if (!libraryModel()) {
        state.SkipWithError("no model");
        return;
    }
    // The package is written once, outside the timed loop. Each iteration then imports it into a
    // fresh first-run library.
    QTemporaryDir packages;
    const QString package = packages.filePath(QStringLiteral("Bench.mgdatabase"));
    QString error;
    if (!MGDatabaseGenerator::writePackage(package, generatedRecipes(), &error)) {
        state.SkipWithError("could not generate the package");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        Library library(dir.filePath(QStringLiteral("Bench.recipedb")));
        if (!library.ok) {
            state.SkipWithError("first-run save failed");
            return;
        }
        SilentProgress progress;
        MGImporter importer(progress, library.services);
        const auto start = std::chrono::steady_clock::now();
        importer.importMGDatabaseAtPath(package);
        library.clock.advance(0);
        const double totalMs = msSince(start);
        // A finished import means exactly one endSheet and no import still running. Otherwise the
        // run is marked skipped, but the counters below are still filled.
        if (progress.ended != 1 || importer.isImporting())
            state.SkipWithError("the import did not finish");
        const qint64 count = library.context.countForFetchRequest(
            FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")));
        state.counters["recipes"] = double(count);
        state.counters["total_ms"] = totalMs;
        state.counters["read_ms"] = std::chrono::duration<double, std::milli>(progress.read - start).count();
        // Both msSince calls run now, so their difference cancels the time spent since totalMs was
        // taken. For example, with lastBusy at 9,000 ms, totalMs at 10,000 ms and now at 10,002
        // ms, the result is 1,002 − 2 = 1,000 ms.
        state.counters["final_save_ms"] = msSince(progress.lastBusy) - (msSince(start) - totalMs);
        // The rate divides the number of generated recipes, not the count read back above, by the
        // total time.
        state.counters["recipes_per_s"] = double(recipeCount) / (totalMs / 1000.0);
    }
}
BENCHMARK(BM_DatabaseImportGeneratedPackage)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Pictures are decoded and stored through Qt Gui.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
