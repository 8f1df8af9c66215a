// First run, the sample library, and the built-in collections every library has.

#include "BaseMOAdditions.h"
#include "Completions.h"
#include "ConstantManager.h"
#include "EntityDescription.h"
#include "ImageMO.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "KitchoraController.h"
#include "Log.h"
#include "MainWindowAccess.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Presenter.h"
#include "RecipeCollection.h"
#include "RecipeMO.h"
#include "SmartCollection.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>

// One built-in collection: how it is found, and what it is given when made.
struct KitchoraController::BuiltInCollection {
    // The entity inserted when the lookup finds nothing, such as ManualCollection for the library
    // or SmartCollection for Recently Cooked; it is never used to find an existing collection.
    QString entity; // made as
    QString fetchTemplate; // found by this template, or by kind when empty
    QString name;
    QString kind;
    QString imageName;
    // The source-list position, written on every launch whether the collection was found or made.
    // The built-ins use 0 to 5, and verifyCollectionIndexes numbers the other top-level
    // collections from 6 upward.
    int index;
    // Prefix of the log line written when the lookup finds two or more collections.
    QString logName;
};

namespace
{

// Gives ": " followed by the description, or an empty string for a null error, so a log message
// ends the same way in both cases.
QString errorSuffix(const Error& error)
{
    return error.isNull() ? QString() : QStringLiteral(": ") + error.localizedDescription;
}

// Wraps a plain message, such as a QFile error string, in an Error of code 1 with no user info, so
// it can be presented or logged like the store's own errors.
Error fileError(const QString& message)
{
    return Error { QStringLiteral("KitchoraErrorDomain"), 1, message, {} };
}

// A store is its file and SQLite's journal files beside it.
const QStringList kStoreFileSuffixes { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") };

// Deletes the store file first, then each journal file. A file that is absent counts as removed.
// The first file that exists but cannot be removed stops the loop with its error, and files
// already deleted stay deleted.
bool removeStoreFiles(const QString& path, Error* error)
{
    for (const QString& suffix : kStoreFileSuffixes) {
        QFile file(path + suffix);
        if (file.exists() && !file.remove()) {
            *error = fileError(file.errorString());
            return false;
        }
    }
    return true;
}

// Copies the store file and whichever journal files it has; `to` must hold no store yet.
bool copyStoreFiles(const QString& from, const QString& to, Error* error)
{
    // Only the main store file must exist; a missing -wal or -shm file is skipped. QFile::copy
    // does not overwrite an existing file, which is why `to` must hold no store yet.
    for (const QString& suffix : kStoreFileSuffixes) {
        QFile file(from + suffix);
        if (!file.exists()) {
            if (suffix.isEmpty()) {
                *error = fileError(
                    QCoreApplication::translate("KitchoraController", "The file “%1” doesn’t exist.")
                        .arg(from));
                return false;
            }
            continue;
        }
        if (!file.copy(to + suffix)) {
            *error = fileError(file.errorString());
            return false;
        }
    }
    return true;
}

// True when any of the three relationships still links the ingredient to an object that is not
// marked deleted. Users that are already deleted in the context do not count.
bool isInUse(const ManagedObject* ingredient)
{
    for (const QString& key : { QStringLiteral("recipeIngredients"), QStringLiteral("substitutes"),
             QStringLiteral("ingredientIsSubstituteFor") }) {
        const QList<ManagedObject*> users = ingredient->objectsForKey(key);
        if (std::any_of(users.begin(), users.end(), [](ManagedObject* user) { return !user->isDeleted(); }))
            return true;
    }
    return false;
}

} // namespace

// --- first run ---

void KitchoraController::firstRun()
{
    // Writes the first-run defaults, then either finishes setup at once or leaves it for the setup
    // sheet that mainWindowDidBecomeMain shows while m_setupSheetPending is set.
    Log::log(QStringLiteral("Doing first run setup"));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, KRAutoShareRecipes);
    defaults.setFloat(128.0f, RVImageViewSize);
    defaults.setBool(true, KRIngredientTrieLookups);
    defaults.setBool(true, KRThreadedSearching);
    defaults.setInteger(30, KRSavedImportsCount);
    defaults.setBool(true, KRShowFullScreenDialog);
    defaults.setBool(true, KRConfirmsRecipeDelete);
    defaults.setBool(true, KRConfirmsCollectionDelete);
    defaults.setBool(true, KRConfirmsGroceryListDelete);
    defaults.setBool(true, SUEnableAutomaticChecks);
    if (m_window)
        m_window->centerWindow();
    // When a library file already existed there is nothing to choose, so setup is completed now. A
    // brand-new library leaves the choice between the sample and an empty library to the sheet.
    if (!m_noRecipeDatabasePresent)
        finishFirstRunSetup();
    else
        m_setupSheetPending = true;
}

void KitchoraController::showSetupSheet()
{
    // Shown once: whatever the answer, the question is settled.
    m_setupSheetPending = false;
    // Any answer other than Sample keeps the store already open, and setup is completed either
    // way.
    if (m_presenter.chooseStartingLibrary() == Presenter::LibraryChoice::Sample)
        openDemoLibrary();
    finishFirstRunSetup();
}

void KitchoraController::finishFirstRunSetup()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Flushed at once. awakeFromNib runs firstRun only while this flag is unset, so once it is on
    // disk first run is not repeated.
    defaults.setBool(true, KRCompletedSetup);
    defaults.synchronize();
}

// --- the sample library ---

QString KitchoraController::defaultSampleLibraryPath()
{
    // A sample built into the Qt resources is preferred. Otherwise the file of this name beside
    // the executable is returned, whether or not it exists.
    const QString name = QStringLiteral("DefaultDatabase.recipedb");
    const QString resource = QStringLiteral(":/") + name;
    if (QFileInfo::exists(resource))
        return resource;
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

bool KitchoraController::installSampleLibraryFiles(
    const QString& store, const QString& sample, QString* backupFolder)
{
    // With an existing store, it backs the store up into a new temporary folder, removes it,
    // copies the sample in and makes it owner-writable. Any failure after the backup puts the
    // user's files back. `backupFolder` is set once a backup exists, and it is cleared when the
    // backup is the only copy left, so the caller keeps it.
    Error error;
    if (QFileInfo::exists(store)) {
        // A folder of our own, so that a backup some earlier run left behind cannot get in the way.
        QTemporaryDir backup(
            QDir(QDir::tempPath()).filePath(QFileInfo(store).fileName() + QStringLiteral("-XXXXXX")));
        // The folder outlives this function: openDemoLibrary removes it after the swap, or
        // restores from it first.
        backup.setAutoRemove(false);
        const QString backupStore = QDir(backup.path()).filePath(QFileInfo(store).fileName());
        // A failed copy may have left part of a backup behind, so the folder is removed. The store
        // has not been touched and stays in place.
        if (!backup.isValid() || !copyStoreFiles(store, backupStore, &error)) {
            if (backup.isValid())
                QDir(backup.path()).removeRecursively();
            Log::logf(QStringLiteral("unable to move old recipe database out of the way%1%2."),
                error.isNull() ? QString() : QStringLiteral(": "), error.localizedDescription);
            return false;
        }
        *backupFolder = backup.path();
        // If removal fails partway, some of the old files may already be gone, so control falls
        // through to the restore below instead of returning.
        if (!removeStoreFiles(store, &error)) {
            Log::logf(QStringLiteral("unable to remove old recipe database%1%2."), QStringLiteral(": "),
                error.localizedDescription);
        } else {
            // QFile::copy of a resource leaves the copy read-only; the store must be writable.
            if (copyStoreFiles(sample, store, &error)
                && QFile::setPermissions(
                    store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser))
                return true;
            Log::logf(
                QStringLiteral("unable to copy default recipe database to application support folder%1%2."),
                QStringLiteral(": "), error.localizedDescription);
        }
        // Put the user's store back as it was.
        Error restoreError;
        // Any sample files already copied are removed before the backup goes back, because
        // copyStoreFiles will not overwrite them.
        if (!removeStoreFiles(store, &restoreError) || !copyStoreFiles(backupStore, store, &restoreError)) {
            Log::logf(QStringLiteral("unable to restore the recipe database, a copy is kept in %1%2"),
                *backupFolder, errorSuffix(restoreError));
            backupFolder->clear(); // never removed while it is the only copy
        }
        return false;
    }
    // With no store yet there is nothing to back up: the sample is copied straight in and
    // `backupFolder` stays empty.
    if (!copyStoreFiles(sample, store, &error)) {
        Log::logf(QStringLiteral("unable to copy default recipe database to application support folder%1%2."),
            QStringLiteral(": "), error.localizedDescription);
        return false;
    }
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    return true;
}

void KitchoraController::openDemoLibrary()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    removeDevicesFolder();

    // The Devices folder and its device collections are deleted while the old store is still
    // attached. forgetStoreObjects and removePersistentStore then detach it, and only after that
    // are its files replaced.
    if (m_currentStore) {
        Error error;
        forgetStoreObjects();
        if (!m_coordinator->removePersistentStore(m_currentStore, &error)) {
            // Never copy over a store that is still open.
            presentError(error);
            return;
        }
        m_currentStore = nullptr;
    }

    const QString store = storePath();
    const QString sample
        = m_environment.sampleLibraryPath ? m_environment.sampleLibraryPath() : defaultSampleLibraryPath();
    QString backupFolder;
    const bool installed = installSampleLibraryFiles(store, sample, &backupFolder);

    Error storeError;
    // Restores the user's store only when the sample was installed over an existing one but will
    // not open. When installation itself failed, installSampleLibraryFiles has already restored
    // the old files and this call reopens them. When no store existed before, a failure leaves no
    // store attached.
    if (!addStoreAtPath(store, &storeError) && installed && !backupFolder.isEmpty()) {
        // The sample copied but does not open: the user's store comes back.
        Log::logf(QStringLiteral("unable to open the default recipe database%1"), errorSuffix(storeError));
        const QString backupStore = QDir(backupFolder).filePath(QFileInfo(store).fileName());
        Error restoreError;
        if (removeStoreFiles(store, &restoreError) && copyStoreFiles(backupStore, store, &restoreError)) {
            // Added without an error report, because storeError, shown at the end, already tells
            // the user that the sample did not open.
            addStoreAtPath(store, nullptr);
        } else {
            Log::logf(QStringLiteral("unable to restore the recipe database, a copy is kept in %1%2"),
                backupFolder, errorSuffix(restoreError));
            backupFolder.clear();
        }
    }

    // Runs only while `backupFolder` is non-empty, meaning a backup was made and it is not the
    // sole surviving copy.
    if (!backupFolder.isEmpty() && !QDir(backupFolder).removeRecursively())
        Log::logf(QStringLiteral("error removing temporary copy of recipe library%1%2."),
            QStringLiteral(": "), backupFolder);

    // With a different store attached, the search cache, completions and ingredient tries are
    // rebuilt. Each built-in collection is then found or made in the new library.
    m_searchEngine->refetchSearchCache();
    Completions::rebuildCompletions();
    IngredientTrie::rebuildIngredientTries();

    setupLibrary();
    setupImportedCollection();
    setupRecentlyCookedCollection();
    setupDevicesFolder();
    setupPlaceholders();
    // Recipes and grocery lists held in Dropbox are fetched into the new store as well.
    m_collectionsController->fetchRecipesFromDropbox();
    m_groceryListController->fetchGroceryListsFromDropbox();
    m_groceryListController->fetchGroceryListCollection();
    verifyCollectionIndexes();

    // storeError stays set even when the user's own store was reopened, so the user learns that
    // the sample did not open.
    if (!storeError.isNull())
        presentError(storeError);
}

// --- built-in collections ---

std::optional<QList<ManagedObject*>> KitchoraController::fetchTemplate(const QString& name, Error* error)
{
    // Without a context or a model it answers an empty list rather than nullopt, so callers see
    // nothing found rather than a failure. A template name missing from the model is reported as
    // an error.
    ManagedObjectContext* context = managedObjectContext();
    const ManagedObjectModel* model = managedObjectModel();
    if (!context || !model)
        return QList<ManagedObject*>();
    const std::optional<FetchRequest> request = model->fetchRequestTemplateForName(name);
    if (!request) {
        *error = fileError(QStringLiteral("The object model has no fetch request “%1”.").arg(name));
        return std::nullopt;
    }
    return context->executeFetchRequest(*request, error);
}

ManagedObject* KitchoraController::setupBuiltInCollection(const BuiltInCollection& builtIn)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return nullptr;
    Error error;
    std::optional<QList<ManagedObject*>> found;
    // Built-ins with a template are found by it. Recently Cooked, which has none, is found by a
    // RecipeCollection fetch on its kind alone.
    if (!builtIn.fetchTemplate.isEmpty()) {
        found = fetchTemplate(builtIn.fetchTemplate, &error);
    } else {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
        request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("kind == %@"), { builtIn.kind }));
        found = context->executeFetchRequest(request, &error);
    }
    // nullopt means the fetch failed. When the failure carries no error, nothing is shown and the
    // caller gets nullptr.
    if (!found) {
        if (!error.isNull())
            presentError(error);
        return nullptr;
    }
    // Duplicates are only logged: the first result is used and the others are left in place.
    if (found->size() >= 2)
        Log::log(builtIn.logName + QStringLiteral(": multiple results\n"));

    RecipeCollection* collection = nullptr;
    if (!found->isEmpty()) {
        // A found object that is not a RecipeCollection yields nullptr, and no new collection is
        // inserted in its place.
        collection = dynamic_cast<RecipeCollection*>(found->first());
    } else {
        // Name and kind are set only on a new collection; a found one keeps whatever name it has.
        collection = dynamic_cast<RecipeCollection*>(
            EntityDescription::insertNewObjectForEntityForName(builtIn.entity, context));
        if (collection) {
            collection->setName(builtIn.name);
            collection->setValueForKey(builtIn.kind, QStringLiteral("kind"));
        }
    }
    if (!collection)
        return nullptr;
    // Image, index and the draggable flag are applied on every launch, whether the collection was
    // found or made.
    collection->setCollectionImageName(builtIn.imageName);
    // Neither changes a value already held: a library with changes is listed from its objects
    // instead of from the store's order.
    collection->setIndex(builtIn.index);
    collection->setDraggable(false);
    return collection;
}

void KitchoraController::setupLibrary()
{
    // Index 0 puts the library at the top of the source list.
    m_libraryCollection = setupBuiltInCollection({ QStringLiteral("ManualCollection"),
        QStringLiteral("fetchLibrary"), tr("Recipe Library"), KRCollectionKindMainLibrary,
        QStringLiteral("image_collection_library"), 0, QStringLiteral("setupLibrary") });
    auto* library = dynamic_cast<RecipeCollection*>(m_libraryCollection);
    // A library that carries the Recently Cooked name gets its own name back. Both names are
    // translated, so the match only works in the current language.
    if (library && library->name() == tr("Recently Cooked"))
        library->setName(tr("Recipe Library"));
}

void KitchoraController::setupImportedCollection()
{
    // With several found, the first is taken like the other built-ins, so imports keep a home.
    m_importedCollection = setupBuiltInCollection(
        { QStringLiteral("ManualCollection"), QStringLiteral("fetchImportedCollection"),
            tr("Recent Imports") + QChar(0x2026), KRCollectionKindImportedCollection,
            QStringLiteral("image_collection_import"), 2, QStringLiteral("setupImportedCollection") });
}

// The start of the day 30 days back, local time: the window moves a day at a time, so a launch on
// the same day finds the predicate as the last one left it and has nothing to save (a save waits
// for the check of a large library, and with it a quit soon after the start).
QDateTime KitchoraController::date30DaysAgo()
{
    // For example, any time on 31 March gives midnight local time on 1 March.
    return QDateTime(QDate::currentDate().addDays(-30), QTime(0, 0));
}

void KitchoraController::setupRecentlyCookedCollection()
{
    // Found by its kind: a user collection that bears the same name stays the user's.
    m_recentlyCookedCollection = nullptr;
    m_recentlyCookedCollection = setupBuiltInCollection({ QStringLiteral("SmartCollection"), QString(),
        tr("Recently Cooked"), KRCollectionKindRecentlyCookedCollection,
        QStringLiteral("image_collection_cooked"), 2, QStringLiteral("setupRecentlyCookedCollection") });
    if (auto* smart = dynamic_cast<SmartCollection*>(m_recentlyCookedCollection)) {
        // The predicate is rewritten on every launch. It matches recipes cooked after the cutoff
        // that belong to at least one collection whose kind is not the search cache.
        smart->setPredicate(
            Predicate::predicateWithFormat(QStringLiteral("dateCooked > %@ AND ANY collections.kind != %@"),
                { date30DaysAgo(), KRCollectionKindSearchCache }));
    }
}

void KitchoraController::setupDevicesFolder()
{
    // With Dropbox unlinked and sharing off, the folder and every DeviceCollection are deleted
    // instead of set up.
    if (!m_dropbox->isLinked()
        && !UserDefaults::standardUserDefaults().boolForKey(QLMKitchoraDropboxSharingEnabledKey)) {
        removeDevicesFolder();
        return;
    }
    m_devicesFolder = setupBuiltInCollection({ QStringLiteral("Folder"), QStringLiteral("fetchDevicesFolder"),
        tr("Devices"), KRCollectionKindDevicesFolder, QStringLiteral("image_collection_devices"), 5,
        QStringLiteral("setupDevicesFolder") });
    if (!m_devicesFolder)
        return;
    // The device list arrives later through a callback that may outlive the controller. The
    // QPointer turns such a late call into nothing.
    QPointer<KitchoraController> self(this);
    m_dropbox->readArrayOfDevicePlists([self](const QList<QLMKitchoraDevice>& devices) {
        if (self)
            self->m_collectionsController->updateDeviceCollectionsWithDeviceArray(devices);
    });
}

void KitchoraController::removeDevicesFolder()
{
    ManagedObjectContext* context = managedObjectContext();
    // Cleared before any early return, so the pointer never outlives the folder. devicesFolder()
    // will then try setupDevicesFolder again on its next call.
    m_devicesFolder = nullptr;
    if (!context)
        return;
    Error error;
    const std::optional<QList<ManagedObject*>> folders
        = fetchTemplate(QStringLiteral("fetchDevicesFolder"), &error);
    if (!folders) {
        presentError(error);
        return;
    }
    if (folders->size() >= 2)
        Log::log(QStringLiteral("removeDevicesFolder: multiple results\n"));
    // Every matching folder is deleted, duplicates included, and after that every DeviceCollection
    // in the context, whichever folder held it.
    for (ManagedObject* folder : *folders)
        context->deleteObject(folder);
    const std::optional<QList<ManagedObject*>> devices = context->executeFetchRequest(
        FetchRequest::fetchRequestWithEntityName(QStringLiteral("DeviceCollection")), &error);
    if (!devices) {
        presentError(error);
        return;
    }
    for (ManagedObject* device : *devices)
        context->deleteObject(device);
}

// --- placeholders, long ingredients, indexes ---

void KitchoraController::setupPlaceholders()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Substitution rules come from the user's file in the support folder when it exists, and
    // otherwise from the bundled resource.
    BaseMOAdditions::findOrCreatePlaceholderEntries(context);
    const QString userFile = QDir(applicationSupportFolder()).filePath(QStringLiteral("substitutions.plist"));
    readSubstitutionsFromFile(
        QFileInfo::exists(userFile) ? userFile : QStringLiteral(":/substitutions.plist"));
}

void KitchoraController::cleanUpLongIngredients()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    Error error;
    std::optional<QList<ManagedObject*>> ingredients = context->executeFetchRequest(
        FetchRequest::fetchRequestWithEntityName(QStringLiteral("Ingredient")), &error);
    if (!ingredients) {
        Log::logf(QStringLiteral("No fetched ingredients in [%1 %2]: %3"),
            QStringLiteral("KitchoraController"), QStringLiteral("cleanUpLongIngredients"),
            error.localizedDescription);
        return;
    }
    QList<IngredientMO*> longest;
    for (ManagedObject* object : *ingredients) {
        auto* ingredient = dynamic_cast<IngredientMO*>(object);
        // With kLongIngredientLength at 1025, an ingredient of length 1024 is kept and one of
        // length 1025 becomes a candidate.
        if (ingredient && ingredient->length() >= kLongIngredientLength)
            longest.append(ingredient);
    }
    for (IngredientMO* ingredient : longest) {
        // The store refuses to delete an ingredient that recipe lines or substitutions still use;
        // such a name stays rather than the lines losing their ingredient.
        if (isInUse(ingredient)) {
            Log::logf(QStringLiteral(
                          "cleanUpLongIngredients: kept an ingredient of %1 characters that is still in use"),
                ingredient->length());
            continue;
        }
        context->deleteObject(ingredient);
    }
}

void KitchoraController::verifyCollectionIndexes()
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Renumbers the top-level collections that are not invincible consecutively from 6, after the
    // built-ins' 0 to 5. Only differing values are written, so indexes 6, 9, 9 become 6, 7, 8, and
    // an already ordered library gains nothing to save.
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
    request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("parent == NULL")));
    // In the order the user left them, so that renumbering keeps the drag order.
    request.setSortDescriptors({ SortDescriptor(QStringLiteral("index"), true) });
    Error error;
    const std::optional<QList<ManagedObject*>> collections = context->executeFetchRequest(request, &error);
    if (!collections) {
        presentError(error);
        return;
    }
    int index = 6;
    for (ManagedObject* object : *collections) {
        auto* collection = dynamic_cast<RecipeCollection*>(object);
        // Objects that are not RecipeCollections, and invincible ones, keep their index and take
        // no number.
        if (!collection || collection->isInvincible())
            continue;
        if (collection->index().toLongLong() != index)
            collection->setIndex(index);
        ++index;
    }
}
