// The library store stack: model, coordinator with the one library store, main context; a library
// file found empty, foreign or damaged.

#include "CoreDataErrors.h"
#include "FetchRequest.h"
#include "KitchoraController.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "MutableObjectSet.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "RecipeCollection.h"
#include "RecipeMetaDataChanges.h"
#include "RecipeMetaDataExporter.h"
#include "RecipeMetaDataFollower.h"
#include "SaveFailure.h"
#include "SearchEngineService.h"
#include "StoreIntegrity.h"
#include "StoreRecovery.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <cstdio>
#include <utility>

QString KitchoraController::processName()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return executable.isEmpty() ? QCoreApplication::applicationName() : executable;
}

QString KitchoraController::applicationSupportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!folder.isEmpty())
        return folder;
    return QDir(QDir::tempPath()).filePath(processName());
}

QString KitchoraController::storePath()
{
    return QDir(applicationSupportFolder()).filePath(processName() + QStringLiteral(".recipedb"));
}

// Set when a running library was found damaged: the next start checks it before opening it, so
// that its recovery can be offered.
static const QString KRCheckLibraryBeforeOpening = QStringLiteral("KRCheckLibraryBeforeOpening");

static qint64& fillInBackgroundAboveRows()
{
    static qint64 rows = KitchoraController::kFillInBackgroundAboveRows;
    return rows;
}

void KitchoraController::setFillInBackgroundAboveRowsForTesting(qint64 rows)
{
    fillInBackgroundAboveRows() = rows < 0 ? kFillInBackgroundAboveRows : rows;
}

static qint64& checkBeforeOpeningBytes()
{
    static qint64 bytes = KitchoraController::kCheckBeforeOpeningBytes;
    return bytes;
}

void KitchoraController::setCheckBeforeOpeningBytesForTesting(qint64 bytes)
{
    checkBeforeOpeningBytes() = bytes < 0 ? kCheckBeforeOpeningBytes : bytes;
}

QVariantMap KitchoraController::storeOptions()
{
    QVariantMap options { { PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true },
        { PersistentStoreCoordinator::InferMappingModelAutomaticallyOption, true },
        { PersistentStoreCoordinator::CheckIntegrityOption, true },
        { PersistentStoreCoordinator::FillInBackgroundAboveOption, fillInBackgroundAboveRows() } };
    // Reading every page of a library of 30,000 recipes takes about 150 ms; any but a small one is
    // checked while the window comes up, before its first save.
    if (!UserDefaults::standardUserDefaults().boolForKey(KRCheckLibraryBeforeOpening))
        options.insert(
            PersistentStoreCoordinator::CheckIntegrityInBackgroundAboveOption, checkBeforeOpeningBytes());
    return options;
}

const ManagedObjectModel* KitchoraController::managedObjectModel()
{
    if (!m_model) {
        QString message;
        m_model = ManagedObjectModel::modelWithContentsOfFile(m_environment.modelFile, &message);
        if (!m_model)
            Log::logf(
                QStringLiteral("unable to read the object model %1: %2"), m_environment.modelFile, message);
    }
    return m_model.get();
}

PersistentStoreCoordinator* KitchoraController::persistentStoreCoordinator()
{
    if (!m_coordinator)
        makeCoordinator();
    return m_coordinator.get();
}

void KitchoraController::makeCoordinator()
{
    const ManagedObjectModel* model = managedObjectModel();
    if (!model)
        return;
    const QString folder = applicationSupportFolder();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        Log::logf(QStringLiteral("unable to create application support folder \"Kitchora\"%1%2."),
            QStringLiteral(": "), folder);
    const QString path = storePath();
    if (!QFileInfo::exists(path))
        m_noRecipeDatabasePresent = true;
    m_coordinator = std::make_unique<PersistentStoreCoordinator>(model);
    const QString metaDataFolder = RecipeMetaDataExporter::metaDataFolderPath();
    m_metaDataChanges = std::make_unique<RecipeMetaDataChanges>(m_coordinator.get(), metaDataFolder);
    m_metaDataFollower = std::make_unique<RecipeMetaDataFollower>(
        m_coordinator.get(), m_metaDataChanges.get(), metaDataFolder);
    watchForDamage();
    if (!answerEmptyFile(path))
        return;
    Error error;
    if (!addStoreAtPath(path, &error))
        answerUnopenedStore(path, error);
    else if (const QString log = m_currentStore->foreignLogSetAside(); !log.isEmpty())
        m_presenter.runAlert(
            tr("Beside your library file lay another library’s unsaved changes (as when a library is put "
               "back "
               "from a copy). Kitchora has not applied them: your library opened as its own file holds it. "
               "Those changes are kept, unused, as “%1”.")
                .arg(QFileInfo(log).fileName()),
            { tr("OK") });
    if (UserDefaults::standardUserDefaults().boolForKey(KRCheckLibraryBeforeOpening))
        UserDefaults::standardUserDefaults().removeObjectForKey(KRCheckLibraryBeforeOpening);
    takeIntegrityCheck();
}

// The check of a large library ends while the window comes up; what it found is taken soon after.
void KitchoraController::takeIntegrityCheck()
{
    if (!m_currentStore || m_currentStore->takeFinishedIntegrityCheck()) {
        if (std::exchange(m_saveWhenChecked, false))
            saveLaunchChanges();
        return;
    }
    QPointer<KitchoraController> self(this);
    RunLoop::postAfterDelay(0.1, [self] {
        if (self)
            self->takeIntegrityCheck();
    });
}

bool KitchoraController::addStoreAtPath(const QString& path, Error* error)
{
    m_currentStore = m_coordinator->addPersistentStoreWithType(
        PersistentStoreCoordinator::SQLiteStoreType, QString(), path, storeOptions(), error);
    if (!m_currentStore)
        return false;
    // What an upgrade left to fill is filled once the window is up, not while the launch saves.
    QPointer<KitchoraController> self(this);
    PersistentStore* store = m_currentStore;
    RunLoop::postAfterDelay(kMetaDataFollowDelay, [self, store] {
        if (self && self->m_currentStore == store)
            store->beginUpkeep();
    });
    return true;
}

// --- a library file that does not open as it is ---

// A file cut to nothing holds no recipes; the user learns that the library is gone, rather than
// finding an empty one, and may quit to put a copy in its place.
bool KitchoraController::answerEmptyFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() > 0)
        return true;
    const int answer = m_presenter.runAlert(
        tr("The library file “%1” is empty (0 bytes): it holds no recipes. A full disk or an interrupted "
           "copy may have cut it short. If you have a copy of your library, quit and put the copy in its "
           "place; a new library keeps the empty file beside it.")
            .arg(QDir::toNativeSeparators(path)),
        { tr("Start New Library"), tr("Quit") });
    if (answer != 0) {
        refuseLibrary();
        return false;
    }
    return startNewLibrary(path, tr("empty"));
}

// A file that is no store (foreign, or its header damaged) is left as it is and the program quits,
// rather than going on with an empty library that could never be saved. The user who wants a new
// library moves the file away, as the message says; a damaged store is offered its recovery.
void KitchoraController::answerUnopenedStore(const QString& path, const Error& error)
{
    if (error.code == CoreDataErrors::PersistentStoreCorruptFileError) {
        answerDamagedStore(path, error);
        return;
    }
    if (error.code != CoreDataErrors::PersistentStoreInvalidType || !QFileInfo(path).isFile()) {
        // The program goes on without a store: every save then fails with its own error.
        if (SaveFailure::causeOf(error) == SaveFailure::Cause::DiskFull) {
            Error told = error;
            told.localizedDescription = tr(
                "Kitchora could not open your library: the disk is full. Free some space on it, then quit "
                "and open Kitchora again; nothing in the library was changed.");
            presentError(told);
        } else if (!error.isNull())
            presentError(error);
        else
            Log::log(QStringLiteral("unable to open persistent store."));
        return;
    }
    Error told = error;
    told.localizedDescription
        = tr("%1 Kitchora has not changed it and quits now. To start a new library, "
             "move the file out of the folder “%2” (keep it: it may still be "
             "recovered) and open Kitchora again.")
              .arg(error.localizedDescription, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    presentError(told);
    refuseLibrary();
}

void KitchoraController::answerDamagedStore(const QString& path, const Error& error)
{
    QString failure;
    const QString copy = StoreIntegrity::copyAside(path, tr("damaged"), &failure);
    const QString kept = copy.isEmpty()
        ? tr("No copy of it could be made (%1), so it is not recovered in place.").arg(failure)
        : tr("A copy of it, untouched, is kept as “%1”.").arg(QFileInfo(copy).fileName());
    QStringList buttons { tr("Open Read-Only"), tr("Quit") };
    if (!copy.isEmpty())
        buttons.prepend(tr("Recover Library"));
    const int answer = m_presenter.runAlert(
        tr("%1 Nothing is written to the damaged file. %2 Recovering copies every recipe that can still be "
           "read into a new library in its place.")
            .arg(error.localizedDescription, kept),
        buttons);
    const QString chosen = buttons.value(answer);
    if (chosen == tr("Recover Library")) {
        QString told;
        const bool recovered = recoverStore(path, copy, &told);
        m_presenter.runAlert(told, { tr("OK") });
        if (recovered)
            return;
    }
    if (chosen == tr("Quit")) {
        refuseLibrary();
        return;
    }
    QVariantMap options = storeOptions();
    options.insert(PersistentStoreCoordinator::ReadOnlyOption, true);
    options.remove(PersistentStoreCoordinator::CheckIntegrityOption);
    Error readOnly;
    m_currentStore = m_coordinator->addPersistentStoreWithType(
        PersistentStoreCoordinator::SQLiteStoreType, QString(), path, options, &readOnly);
    if (!m_currentStore) {
        presentError(readOnly);
        refuseLibrary();
    }
}

// The recovered rows go into a new file that takes the damaged one's place only once it is whole;
// the damaged file is the copy set aside.
bool KitchoraController::recoverStore(const QString& path, const QString& copy, QString* told)
{
    const QString recovered = path + QStringLiteral(".recovered");
    const StoreRecovery::Result result = StoreRecovery::copyReadableRows(path, recovered);
    const StoreIntegrity::Report check
        = result.made ? StoreIntegrity::check(recovered) : StoreIntegrity::Report();
    if (!result.made || !check.intact()) {
        QFile::remove(recovered);
        *told = tr("Kitchora could not recover the library: %1 The damaged file is left as it was.")
                    .arg(result.made ? check.summary() : result.failure);
        return false;
    }
    for (const QString& companion : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        QFile::remove(path + companion);
    Error error;
    if (::rename(QFile::encodeName(recovered).constData(), QFile::encodeName(path).constData()) != 0
        || !addStoreAtPath(path, &error)) {
        *told = tr("Kitchora could not open the recovered library: %1 The damaged library is kept as “%2”.")
                    .arg(error.localizedDescription, QFileInfo(copy).fileName());
        return false;
    }
    // Recipes whose collections were lost go back into the library, or launch would delete them as
    // belonging to none.
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(m_coordinator.get());
    FetchRequest libraries = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
    libraries.setPredicate(
        *Predicate::predicateWithFormat(QStringLiteral("kind == %@"), { KRCollectionKindMainLibrary }));
    const QList<ManagedObject*> library
        = context.executeFetchRequest(libraries).value_or(QList<ManagedObject*>());
    FetchRequest orphans = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    orphans.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("collections.@count == 0")));
    if (!library.isEmpty()) {
        for (ManagedObject* recipe : context.executeFetchRequest(orphans).value_or(QList<ManagedObject*>()))
            recipe->mutableSetValueForKey(QStringLiteral("collections")).addObject(library.first());
        if (!context.save(&error))
            Log::logf(QStringLiteral("Recovered recipes were not put back in the library: %1"),
                error.localizedDescription);
    }
    const qint64 recipes
        = context.countForFetchRequest(FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")));
    *told = tr("Kitchora recovered %1 into a new library.").arg(recipeCount(recipes));
    const QString recipeTable = StoreRecovery::tableOfEntity(QStringLiteral("Recipe"));
    if (const qint64 missed = result.rowsMissed.value(recipeTable); missed > 0)
        *told += QLatin1Char(' ')
            + (missed == 1 ? tr("1 recipe could not be read and is missing.")
                           : tr("%L1 recipes could not be read and are missing.").arg(missed));
    else if (result.tablesCut.contains(recipeTable))
        *told += QLatin1Char(' ') + tr("Some recipes could not be read and are missing.");
    if (result.tablesCut.size() > (result.tablesCut.contains(recipeTable) ? 1 : 0))
        *told += QLatin1Char(' ')
            + tr(
                "Some ingredients, directions, notes or pictures could not be read, and are missing from the "
                "recipes that held them.");
    *told += QLatin1Char(' ') + tr("The damaged library is kept as “%1”.").arg(QFileInfo(copy).fileName());
    return true;
}

QString KitchoraController::recipeCount(qint64 recipes)
{
    return recipes == 1 ? tr("1 recipe") : tr("%L1 recipes").arg(recipes);
}

bool KitchoraController::startNewLibrary(const QString& path, const QString& label)
{
    QString failure;
    if (StoreIntegrity::moveAside(path, label, &failure).isEmpty()) {
        presentError(Error { QStringLiteral("KitchoraErrorDomain"), 1, failure, {} });
        refuseLibrary();
        return false;
    }
    m_noRecipeDatabasePresent = true;
    return true;
}

// Nothing is opened; the program ends without its quit sequence, which would write to the folder.
void KitchoraController::refuseLibrary()
{
    m_libraryRefused = true;
}

// A store whose objects stop reading while the program runs is checked; found damaged, it writes
// no more, and the user is told, with a copy of it as it is set aside.
void KitchoraController::watchForDamage()
{
    QPointer<KitchoraController> self(this);
    m_coordinator->setDamageHandler([self](const QString& path, const StoreIntegrity::Report& report) {
        Log::logf(
            QStringLiteral("The check of “%1” found: %2"), path, report.problems.join(QStringLiteral("; ")));
        if (!self || !self->m_currentStore || self->m_currentStore->path() != path)
            return;
        UserDefaults::standardUserDefaults().setBool(true, KRCheckLibraryBeforeOpening);
        UserDefaults::standardUserDefaults().synchronize();
        QString failure;
        const QString copy = StoreIntegrity::copyAside(path, tr("damaged"), &failure);
        self->m_presenter.runAlert(
            tr("The library file “%1” is damaged: parts of it can no longer be read. Kitchora writes nothing "
               "more to it, so changes made from now on are not saved. %2 Quit and open Kitchora again to "
               "recover what can still be read.")
                .arg(QFileInfo(path).fileName(),
                    copy.isEmpty() ? tr("No copy of it could be made (%1).").arg(failure)
                                   : tr("A copy of it is kept as “%1”.").arg(QFileInfo(copy).fileName())),
            { tr("OK") });
    });
}

ManagedObjectContext* KitchoraController::managedObjectContext()
{
    if (m_context)
        return m_context.get();
    PersistentStoreCoordinator* coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    m_undoManager = std::make_unique<UndoManager>();
    m_context = std::make_unique<ManagedObjectContext>();
    m_context->setPersistentStoreCoordinator(coordinator);
    m_context->setMergePolicy(ManagedObjectContext::MergePolicy::PropertyObjectTrump);
    m_context->setUndoManager(m_undoManager.get());
    return m_context.get();
}

void KitchoraController::forgetStoreObjects()
{
    m_noUnconnectedRecipes = false;
    m_libraryCollection = nullptr;
    m_importedCollection = nullptr;
    m_recentlyCookedCollection = nullptr;
    m_devicesFolder = nullptr;
}

void KitchoraController::removePersistentStoreIfUninitialized()
{
    if (!m_noRecipeDatabasePresent || !m_coordinator || !m_currentStore)
        return;
    const QString path = m_coordinator->URLForPersistentStore(m_currentStore);
    if (m_metaDataFollower)
        m_metaDataFollower->stop();
    forgetStoreObjects();
    Error error;
    if (!m_coordinator->removePersistentStore(m_currentStore, &error)) {
        if (!error.isNull())
            presentError(error);
        return;
    }
    m_currentStore = nullptr;
    m_searchEngine->refetchSearchCache();
    // The journal files go with the store, so that no half of it is left behind.
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        QFile file(path + suffix);
        if (!file.exists() || file.moveToTrash() || file.remove())
            continue;
        presentError(Error { QStringLiteral("KitchoraErrorDomain"), 1,
            tr("The file “%1” could not be removed: %2").arg(file.fileName(), file.errorString()), {} });
    }
}
