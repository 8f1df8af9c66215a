#include "FuzzCardPage.h"

#include "FuzzSupport.h"
#include "IngredientTrie.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"
#include "RVRecipeView.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeMO.h"
#include "UnitsEngine.h"
#include "VRCManagedObjectReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>
#include <memory>

using FuzzSupport::require;

namespace
{

// The labels, numbers and breaks the page puts around a card's values, generously.
constexpr qsizetype kPageLabels = 4096 + 32 * VRCManagedObjectReader::kMaxCardLines;
constexpr qsizetype kLongestPage
    = VRCManagedObjectReader::kMaxCardCharacters + VRCManagedObjectReader::kMaxValueLength + kPageLabels;

// A library store for the recipes' context (never saved to: each input reads into a new context)
// and the page, shown on the offscreen platform, made once.
struct Page {
    Page()
        : dir(FuzzSupport::scratchFolderTemplate())
        , coordinator(&FuzzSupport::libraryModel())
    {
        FuzzSupport::addScratchStore(dir, coordinator);
        RecipeController::Outlets outlets;
        outlets.managedObjectContext = [this] { return context; };
        outlets.recipeListSelection = [this] { return shown; };
        controller = std::make_unique<RecipeController>(std::move(outlets));
        QWidget* widget = controller->recipePage();
        widget->resize(800, 900);
        widget->show();
    }

    void show(ManagedObject* recipe)
    {
        shown = recipe;
        controller->observedSelectionDidChange(
            RecipeControllerService::ObservedController::RecipeList, QStringLiteral("selection"));
        RVTextView* view = controller->recipeView()->textView();
        // Laid out to its end, as scrolling to the bottom would.
        (void)view->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    PersistentStoreCoordinator coordinator;
    ManagedObjectContext* context = nullptr;
    ManagedObject* shown = nullptr;
    std::unique_ptr<RecipeController> controller;
};

// The page needs widgets: the application is made here when the process has none yet.
bool ensureWidgets()
{
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never deleted: libFuzzer leaves through exit(), after which Qt must not tear down.
        static int argc = 1;
        static char name[] = "kitchora-fuzz";
        static char* argv[] = { name, nullptr };
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void fuzzCardPage(const uint8_t* data, size_t size)
{
    if (!ensureWidgets())
        return;
    Log::Capture quiet;
    if (UnitsEngine::defaultEngine().units().isEmpty())
        UnitsEngine::defaultEngine().loadUnits(QString());
    // Kept to the end of the process, as the program keeps its page.
    static Page* page = new Page;

    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(&page->coordinator);
    page->context = &context;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (RecipeMO* recipe : VRCManagedObjectReader(text).setOfManagedObjectsInContext(&context)) {
        page->show(recipe);
        const qsizetype length = page->controller->page().textStorage().length();
        if (length > kLongestPage)
            std::fprintf(stderr, "a page of %lld characters\n", static_cast<long long>(length));
        require(length <= kLongestPage);
    }
    // The page lets go of the recipe before its context goes.
    page->show(nullptr);
    page->context = nullptr;
    IngredientTrie::removeIngredientTrieForContext(&context);
}
