// Quit: the clean-up of unconnected recipes, the save with its validation repair, and what is
// written as the program ends.

#include "BaseMO.h"
#include "CoreDataErrors.h"
#include "EntityDescription.h"
#include "KitchoraController.h"
#include "Log.h"
#include "MainWindowAccess.h"
#include "ManagedObjectContext.h"
#include "ManagerObjectContextStateSaving.h"
#include "Presenter.h"
#include "RecipeMetaDataChanges.h"
#include "RecipeMetaDataExporter.h"
#include "RecipeMetaDataFollower.h"
#include "RepairingSave.h"
#include "SaveFailure.h"
#include "UnitsEngine.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <mutex>

namespace
{

// Whether no recipe is in no collection, as the store's row keys and the collections' pairs tell
// it (both from indexes) with the context's unsaved changes judged in memory. A count would fetch
// while the launch's changes are unsaved, and reading a big library's recipe table fills SQLite's
// page cache (8 MB at 100,000 recipes) to find, most often, nothing.
bool noUnconnectedRecipesStored(ManagedObjectContext* context, const FetchRequest& request)
{
    std::optional<std::vector<ManagedObjectID>> unconnected
        = context->storedObjectIDsForFetchRequest(request);
    if (unconnected && context->hasChanges())
        unconnected = context->objectIDsWithUnsavedChanges(request, std::move(*unconnected));
    return unconnected && unconnected->empty();
}

} // namespace

void KitchoraController::cleanupUnconnectedRecipes()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Changes still pending are told now, so that none of them is missed.
    context->processPendingChanges();
    if (m_noUnconnectedRecipes && !context->hasChanges())
        return;
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("collections.@count == 0")));
    if (noUnconnectedRecipesStored(context, request)) {
        m_noUnconnectedRecipes = true;
        return;
    }
    Error error;
    if (context->countForFetchRequest(request, &error) == 0) {
        m_noUnconnectedRecipes = error.isNull();
        return;
    }
    ManagerObjectContextStateSaving::disableUndoSavingState();
    const std::optional<QList<ManagedObject*>> recipes = context->executeFetchRequest(request, &error);
    if (!recipes) {
        Log::logf(QStringLiteral("Error fetching results in %1: %2"),
            QStringLiteral("cleanupUnconnectedRecipes:"), RepairingSave::describe(error));
    } else if (!recipes->isEmpty()) {
        for (ManagedObject* recipe : *recipes) {
            if (auto* base = dynamic_cast<BaseMO*>(recipe))
                base->deleteFromManagedObjectContext();
            else
                context->deleteObject(recipe);
        }
        if (!context->save(&error))
            Log::logf(QStringLiteral("KitchoraController: -cleanupUnconnectedRecipes: save error (%1)"),
                RepairingSave::describe(error));
    }
    ManagerObjectContextStateSaving::enableUndoWithSavedState();
}

bool KitchoraController::saveContext(Error* error)
{
    ManagedObjectContext* context = m_context.get();
    if (!context)
        return true;
    if (m_window && !m_window->commitEditing()) {
        if (error)
            *error = Error { QStringLiteral("KitchoraErrorDomain"), 2,
                tr("Kitchora could not finish the edit in progress, so your changes were not saved. "
                   "Complete or undo the edit, then try again."),
                {} };
        return false;
    }
    // A save that cannot be repaired leaves its error for the caller, who asks the user.
    RepairingSave::save(
        *context, QStringLiteral("-applicationShouldTerminate"), error, m_environment.saveMainContext);
    return true;
}

KitchoraController::TerminateReply KitchoraController::applicationShouldTerminate()
{
    // The quit's save would wait behind the word indexes catching up after a big opening (most of
    // a second at 100,000 cards); the next start does that instead.
    if (ManagedObjectContext* context = managedObjectContext())
        context->abandonWordIndexCatchUp();
    cleanupUnconnectedRecipes();
    Error error;
    const bool saved = saveContext(&error);
    if (!saved) {
        // The user learns why the program did not quit.
        presentError(error);
        return TerminateReply::Cancel;
    }
    if (error.isNull())
        return TerminateReply::Now;
    Log::logf(QStringLiteral("Save error: %1"), RepairingSave::describe(error));
    // The cause in plain words, and the default button keeps the program and its changes open.
    const int choice
        = m_presenter.runAlert(SaveFailure::quitMessage(error), { tr("Don't Quit"), tr("Quit Anyway") });
    return choice == 1 ? TerminateReply::Now : TerminateReply::Cancel;
}

void KitchoraController::applicationWillTerminate()
{
    m_exitUpdateThread = true;
    // The worker ends its batch; what it left, and what the quit's own save changed, is written
    // here when it is a batch or two. More (a big opening just saved), or a folder still to be
    // checked in full, waits for the next start's worker.
    if (m_metaDataFollower)
        m_metaDataFollower->stop();
    RecipeMetaDataExporter::Batching atQuit;
    atQuit.limit = 2 * RecipeMetaDataFollower::kBatchSize;
    RecipeMetaDataExporter::exportMetaData(
        m_metaDataChanges.get(), RecipeMetaDataExporter::Check::ChangedRecipesOnly, atQuit);
    m_searchEngine->clearSearchCache();
    if (m_window)
        m_window->collapseAllSearchFields();
    const QDir folder(applicationSupportFolder());
    {
        UnitsEngine& units = UnitsEngine::defaultEngine();
        std::lock_guard<UnitsEngine> guard(units);
        units.writeUnitsToFile(folder.filePath(QStringLiteral("units.plist")), true);
    }
    writeSubstitutionsToFile(folder.filePath(QStringLiteral("substitutions.plist")), true);
    if (m_window) {
        // Set only when it changed: the settings file is then not written again as the program ends.
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QString key
            = QStringLiteral("OutlineView Disclosure State %1").arg(m_window->outlineAutosaveName());
        const QVariant state = m_window->expandedStateArray();
        if (defaults.objectForKey(key) != state)
            defaults.setObject(state, key);
    }
}
