/*
 * Builds a new library store from card files in one pass. It loads the constants and units, opens
 * the model and a SQLite store, inserts the library collection and the placeholder entries, then
 * reads and saves each card file's recipes in turn. A failure at any step ends the build with an
 * Error. This includes any line the model logged and any error the services were asked to present;
 * buildLibrary then removes the store files written. On success the store is checkpointed and torn
 * down, and no -wal or -shm companion may remain.
 */
#include "SampleLibraryBuilder.h"

#include "BaseMOAdditions.h"
#include "ConstantManager.h"
#include "EntityDescription.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ModelClasses.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeCollection.h"
#include "RecipeMO.h"
#include "SampleLibraryServices.h"
#include "UnitsEngine.h"
#include "VRCManagedObjectReader.h"

#include <QFile>
#include <QStringList>
#include <memory>

namespace
{

const QString errorDomain = QStringLiteral("SampleLibraryBuilder");

bool fail(Error* error, const QString& message)
{
    // A null `error` is allowed. The code is always 1, and answering false lets callers return the
    // call directly.
    if (error)
        *error = Error { errorDomain, 1, message, {} };
    return false;
}

QStringList storeFiles(const QString& storePath)
{
    // The first entry is the store itself, which the final check skips with mid(1).
    return { storePath, storePath + QStringLiteral("-wal"), storePath + QStringLiteral("-shm") };
}

bool removeStoreFiles(const QString& storePath, Error* error)
{
    for (const QString& file : storeFiles(storePath)) {
        // Missing files are fine; the first existing file that cannot be removed ends the loop
        // with an error.
        if (QFile::exists(file) && !QFile::remove(file))
            return fail(error, QStringLiteral("Cannot remove the old file %1.").arg(file));
    }
    return true;
}

// What launch loads before the first card is read: the field constants and the units.
void loadLaunchData()
{
    registerModelClasses();
    ConstantManager& constants = ConstantManager::defaultManager();
    // Constants are imported only while the kitchen group is absent, so a second build in the same
    // process does not import them again.
    if (!constants.constantGroupForGroupKey(KRKitchenConstantGroup)) {
        ConstantManager::importRecipeViewingConstants();
        ConstantManager::importRecipeImportConstants();
    }
    UnitsEngine& units = UnitsEngine::defaultEngine();
    // The engine stays locked across both the emptiness check and the load.
    std::lock_guard<UnitsEngine> guard(units);
    if (units.units().isEmpty())
        units.loadUnits(QString());
}

// The library collection as the program's first run makes it.
ManagedObject* insertLibraryCollection(ManagedObjectContext* context)
{
    ManagedObject* object
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("ManualCollection"), context);
    auto* library = dynamic_cast<RecipeCollection*>(object);
    // A ManualCollection entity that is not a RecipeCollection answers nullptr, which build
    // reports as a model error.
    if (!library)
        return nullptr;
    library->setName(QStringLiteral("Recipe Library"));
    library->setValueForKey(KRCollectionKindMainLibrary, QStringLiteral("kind"));
    library->setCollectionImageName(QStringLiteral("image_collection_library"));
    library->setIndex(0);
    library->setValueForKey(false, QStringLiteral("draggable"));
    return library;
}

// The entries named by the fields' placeholders, which a new library holds from the start.
bool insertPlaceholders(ManagedObjectContext* context, Error* error)
{
    QString entity;
    // On failure the helper names the entity it could not make, and the message carries that name.
    if (BaseMOAdditions::findOrCreatePlaceholderEntries(context, &entity))
        return true;
    return fail(error, QStringLiteral("Cannot make the placeholder %1.").arg(entity));
}

std::optional<int> build(const QStringList& cardFilePaths, const QString& storePath, Error* error)
{
    loadLaunchData();
    QString modelError;
    const std::unique_ptr<ManagedObjectModel> model
        = ManagedObjectModel::modelWithContentsOfFile(QStringLiteral(":/Kitchora.model.json"), &modelError);
    if (!model) {
        fail(error, QStringLiteral("Cannot read the library model: %1").arg(modelError));
        return std::nullopt;
    }

    // Declared so that the context goes first, then the services that answer for it, then the
    // coordinator with the store.
    auto coordinator = std::make_unique<PersistentStoreCoordinator>(model.get());
    std::unique_ptr<SampleLibraryServices> services;
    auto context = std::make_unique<ManagedObjectContext>();
    PersistentStore* store = coordinator->addPersistentStoreWithType(
        PersistentStoreCoordinator::SQLiteStoreType, QString(), storePath, {}, error);
    // A null store ends the build with only whatever `error` the call left.
    if (!store)
        return std::nullopt;
    context->setPersistentStoreCoordinator(coordinator.get());
    // The services are made only after the context has its coordinator.
    services = std::make_unique<SampleLibraryServices>(context.get());

    // Log lines are collected for the whole build and checked only after every file is read.
    Log::Capture log;
    ManagedObject* library = insertLibraryCollection(context.get());
    if (!library) {
        fail(error, QStringLiteral("The library model has no manual collection."));
        return std::nullopt;
    }
    services->setLibraryCollection(library);
    if (!insertPlaceholders(context.get(), error))
        return std::nullopt;

    int count = 0;
    for (const QString& cardFilePath : cardFilePaths) {
        VRCManagedObjectReader reader;
        if (!reader.initWithContentsOfFile(cardFilePath)) {
            fail(error, QStringLiteral("Cannot read the card file %1.").arg(cardFilePath));
            return std::nullopt;
        }
        const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context.get());
        if (recipes.isEmpty()) {
            fail(error, QStringLiteral("The card file %1 holds no recipe.").arg(cardFilePath));
            return std::nullopt;
        }
        // Saving after each file means a later failure still removes all earlier files' work,
        // through buildLibrary's cleanup.
        if (!context->save(error))
            return std::nullopt;
        count += int(recipes.size());
        // Each file's recipes are let go once saved, so that a library of many files builds in
        // the memory of one.
        RecipeMO::letGoOfSavedRecipes(QList<ManagedObject*>(recipes.begin(), recipes.end()));
    }
    // A logged problem fails the build even when every file read and saved.
    if (!log.lines().isEmpty()) {
        fail(error,
            QStringLiteral("Reading %1 went wrong:\n%2")
                .arg(cardFilePaths.join(u' '), log.lines().join(u'\n')));
        return std::nullopt;
    }
    if (!services->presentedErrors().isEmpty()) {
        fail(error, services->presentedErrors().first().localizedDescription);
        return std::nullopt;
    }
    if (!store->checkpoint(error))
        return std::nullopt;
    // The context, services and coordinator are released in this order before the companion files
    // are checked.
    context.reset();
    services.reset();
    coordinator.reset();

    for (const QString& companion : storeFiles(storePath).mid(1)) {
        if (QFile::exists(companion)) {
            fail(error, QStringLiteral("The store left %1 behind.").arg(companion));
            return std::nullopt;
        }
    }
    return count;
}

} // namespace

std::optional<int> SampleLibraryBuilder::buildLibrary(
    const QString& cardFilePath, const QString& storePath, Error* error)
{
    return buildLibrary(QStringList { cardFilePath }, storePath, error);
}

std::optional<int> SampleLibraryBuilder::buildLibrary(
    const QStringList& cardFilePaths, const QString& storePath, Error* error)
{
    // Old files are removed first. If that fails, nothing is built and the old files that remain
    // are left in place.
    if (!removeStoreFiles(storePath, error))
        return std::nullopt;
    std::optional<int> count = build(cardFilePaths, storePath, error);
    if (!count) {
        // Cleanup errors are ignored, so the build's own error is the one reported.
        Error ignored;
        removeStoreFiles(storePath, &ignored);
    }
    return count;
}
