// The recipe page on a recipe of 40 ingredient lines, 30 directions and 5 notes, in a library store
// on disk, the page 800 by 900 on the offscreen platform. Times:
//   show          selecting the recipe in the list until its card is laid out on the page (the
//                 card built anew from the recipe each time)
//   keystroke     one letter typed at the end of direction 15 in editing mode: the rules, the
//                 change mirrored into the page's document and laid out
//   leave_editing leaving editing mode: the card written back into the recipe and the store saved
//   show_long_step a recipe whose one direction is a line of 200 or 400 KB, shown until laid out
#include "ConstantManager.h"
#include "EntityDescription.h"
#include "FirstRunLibrary.h"
#include "LongLine.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ModelClasses.h"
#include "PersistentStoreCoordinator.h"
#include "RVRecipeView.h"
#include "RVTextView.h"
#include "RecipeCardAttributes.h"
#include "RecipeController.h"
#include "RecipeMO.h"
#include "UndoManager.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{

// One library store with the big recipe, and the page showing it.
struct PageBench {
    // Builds one on-disk library store holding a large recipe, shows that recipe's page through a
    // RecipeController, and times showing it, typing into it and leaving editing mode. setUp fills
    // the recipe with fill, saves it, and clears the undo stack; it then points the controller's
    // outlets at the shared context and at the selection field. select changes that field, tells
    // the controller, and forces layout. bench() makes the fixture once per process and returns
    // null if setUp fails, so every benchmark checks it first. All benchmarks share this one page,
    // and BM_Keystroke and BM_LeaveEditing each end with editing turned off.
    FirstRunLibrary library;
    // A reference into library, so it must stay declared after library, which is constructed
    // first.
    ManagedObjectContext& context = library.context;
    UndoManager undoManager;
    RecipeMO* recipe = nullptr;
    // Read by the recipeListSelection outlet; select(nullptr) clears it between timings so the
    // next select is a real change of selection.
    ManagedObject* selection = nullptr;
    std::unique_ptr<RecipeController> controller;
    RVTextView* view = nullptr;

    bool setUp()
    {
        if (!library.setUp(QStringLiteral("Page.recipedb")))
            return false;
        // Attached before the recipe is built, so the set-up's changes are recorded and then
        // dropped by removeAllActions below, leaving an empty undo stack for the timed edits.
        context.setUndoManager(&undoManager);

        recipe = dynamic_cast<RecipeMO*>(
            EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), &context));
        if (!recipe)
            return false;
        recipe->setName(QStringLiteral("Harvest Vegetable Stew"));
        // 40 ingredient lines, then 30 directions and 5 notes, the sizes the timings describe.
        fill(QStringLiteral("RecipeIngredientMO"), QStringLiteral("ingredients"), 40,
            [](ManagedObject* line, int n) {
                line->setValueForKey(QStringLiteral("%1 cups diced carrot number %2").arg(n % 4 + 1).arg(n),
                    QStringLiteral("string"));
            });
        fill(QStringLiteral("DirectionMO"), QStringLiteral("directions"), 30, [](ManagedObject* step, int n) {
            step->setValueForKey(
                QStringLiteral("Stir the pot for %1 minutes over a medium flame, then taste and season "
                               "with salt and pepper before the next step.")
                    .arg(n + 2),
                QStringLiteral("text"));
        });
        fill(QStringLiteral("NoteMO"), QStringLiteral("notes"), 5, [](ManagedObject* note, int n) {
            note->setValueForKey(
                QStringLiteral("Keeps for %1 days in the refrigerator.").arg(n + 2), QStringLiteral("text"));
        });
        Error error;
        if (!context.save(&error))
            return false;
        undoManager.removeAllActions();

        RecipeController::Outlets outlets;
        outlets.managedObjectContext = [this] { return &context; };
        outlets.recipeListSelection = [this] { return selection; };
        controller = std::make_unique<RecipeController>(std::move(outlets));
        QWidget* page = controller->recipePage();
        page->resize(800, 900);
        page->show();
        view = controller->recipeView()->textView();
        QApplication::processEvents();
        return true;
    }

    void fill(const QString& className, const QString& key, int count,
        const std::function<void(ManagedObject*, int)>& set)
    {
        // Starts at 1, adding count − 1 instances with the numbers 2 to count; e.g. count 30 adds
        // 29, so the loop below reaches 30 items only if the new recipe already has one.
        for (int i = 1; i < count; ++i)
            recipe->addInstanceOfClass(className, quint64(i + 1));
        int n = 0;
        // The callback sees the items in sorted order, with n counting from 0, so the text of item
        // n differs by position.
        for (ManagedObject* item : recipe->sortedItemsForKey(key))
            set(item, n++);
    }

    void select(ManagedObject* object)
    {
        selection = object;
        // The controller reads the selection through the outlet, so the field is set before the
        // notice.
        controller->observedSelectionDidChange(
            RecipeControllerService::ObservedController::RecipeList, QStringLiteral("selection"));
        // Laid out to the end.
        benchmark::DoNotOptimize(view->document()->documentLayout()->documentSize());
    }

    // The run of direction 15.
    Range direction15() const
    {
        const AttributedString& card = controller->page().textStorage();
        // Walks the card run by run: fieldAtIndex gives the field at `at` and its run, and
        // maxRange(run) jumps to the next run. Direction 15 is the "directions.text" run whose
        // RVIndexAttribute is 15.
        for (qsizetype at = 0; at < card.length();) {
            Range run;
            const QString value = controller->page().fieldAtIndex(at, &run);
            if (value == QLatin1String("directions.text")
                && card.attributeAtIndex(RVIndexAttribute, at).toInt() == 15)
                return run;
            at = maxRange(run);
        }
        // Reached only when no run matches.
        return {};
    }

    void typeLetter()
    {
        // sendEvent delivers synchronously, so both events are handled before the layout size is
        // read below.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
        QApplication::sendEvent(view, &release);
        benchmark::DoNotOptimize(view->document()->documentLayout()->documentSize());
    }

    void enterEditingAtDirection15()
    {
        // Editing is turned on before the card is searched, so the run found is the one in the
        // editable card.
        controller->setEditable(true);
        const Range field = direction15();
        RecipeEditingModel& page = controller->page();
        page.setEditRange(field);
        page.setIsEditing(true);
        // A zero-length selection at the run's end puts the caret after direction 15's last
        // character, where typeLetter adds its letter.
        page.setSelectedRange({ maxRange(field), 0 });
    }
};

PageBench* bench()
{
    // Runs once; a failed set-up frees the partial fixture and leaves null, which every later call
    // returns.
    static PageBench* instance = [] {
        auto* made = new PageBench;
        if (!made->setUp()) {
            delete made;
            return static_cast<PageBench*>(nullptr);
        }
        return made;
    }();
    return instance;
}

using Clock = std::chrono::steady_clock;

void BM_ShowRecipe(benchmark::State& state)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    PageBench& page = *bench();
    for (auto _ : state) {
        // Untimed: the selection is cleared and the recipe's cache dropped, so the timed select
        // below builds the card anew each iteration.
        page.select(nullptr);
        page.recipe->setCached(false);
        const auto start = Clock::now();
        page.select(page.recipe);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // The card's length after the last iteration.
    state.counters["characters"] = double(page.controller->page().textStorage().length());
}
BENCHMARK(BM_ShowRecipe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A recipe whose one direction is a line of range(0) KB, words (range(1) 1) or one long word (0),
// shown on the page until laid out to its end.
void BM_ShowLongStep(benchmark::State& state)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    PageBench& page = *bench();
    // Inserted into the shared context and deleted at the end, so it does not stay selected or
    // stored for the benchmarks run after it.
    auto* recipe = dynamic_cast<RecipeMO*>(
        EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), &page.context));
    recipe->setName(QStringLiteral("One Long Step"));
    const QString line = LongLine::ofKilobytes(state.range(0), state.range(1) != 0);
    recipe->sortedItemsForKey(QStringLiteral("directions"))
        .first()
        ->setValueForKey(line, QStringLiteral("text"));
    for (auto _ : state) {
        page.select(nullptr);
        recipe->setCached(false);
        const auto start = Clock::now();
        page.select(recipe);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    page.select(nullptr);
    page.context.deleteObject(recipe);
}
// Four runs: 200 and 400 KB, each as words and as one long word.
BENCHMARK(BM_ShowLongStep)
    ->ArgsProduct({ { 200, 400 }, { 1, 0 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_Keystroke(benchmark::State& state)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    PageBench& page = *bench();
    page.select(page.recipe);
    page.enterEditingAtDirection15();
    // The counter below is the card's growth, so 200 iterations should give 200 if each letter
    // lands.
    const qsizetype before = page.controller->page().textStorage().length();
    for (auto _ : state) {
        const auto start = Clock::now();
        page.typeLetter();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Every keystroke reached the card.
    state.counters["typed"] = double(page.controller->page().textStorage().length() - before);
    // Leaves editing so the page is back out of editing mode for the next benchmark.
    page.controller->setEditable(false);
}
BENCHMARK(BM_Keystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LeaveEditing(benchmark::State& state)
{
    if (!bench()) {
        state.SkipWithError("no store");
        return;
    }
    PageBench& page = *bench();
    page.select(page.recipe);
    for (auto _ : state) {
        // Untimed set-up: entering editing and typing one letter gives each timed
        // setEditable(false) a change to write back and save.
        page.enterEditingAtDirection15();
        page.typeLetter();
        const auto start = Clock::now();
        page.controller->setEditable(false);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_LeaveEditing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    useFirstRunDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
