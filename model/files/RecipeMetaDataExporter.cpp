#include "RecipeMetaDataExporter.h"

#include "FetchRequest.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "PropertyList.h"
#include "RecipeCollection.h"
#include "RecipeMetaDataChanges.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{

const QString extension = QStringLiteral("recipemetadata");
// The longest file name most file systems take, in bytes.
constexpr qsizetype maximumFileNameBytes = 255;

QString untitledRecipe()
{
    return QCoreApplication::translate("Kitchora", "Untitled Recipe");
}

QString processName()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return executable.isEmpty() ? QCoreApplication::applicationName() : executable;
}

// The text without what XML 1.0 cannot carry: NUL and the other C0 controls but tab, line feed
// and carriage return, lone surrogates, U+FFFE and U+FFFF. A recipe named with any of them still
// gets its file; the rest of its text is kept.
QString xmlSafe(const QString& text)
{
    const auto allowed = [](char16_t c) {
        return (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') && c != 0xFFFE && c != 0xFFFF;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            out.append(c);
        }
    }
    return out;
}

QString stringValue(const ManagedObject* object, const QString& keyPath)
{
    const QVariant value = object->valueForKeyPath(keyPath);
    return value.typeId() == QMetaType::QString ? xmlSafe(value.toString()) : QString();
}

QString recipeTitle(const ManagedObject* recipe)
{
    const QString name = stringValue(recipe, QStringLiteral("name"));
    return isEmpty(name) ? untitledRecipe() : name;
}

// One path component that stays inside the folder and that indexers look at: no separator, no
// parent reference, no NUL, and no leading dot (hidden files are not indexed).
QString safeComponent(QString text)
{
    text.replace(u'/', u'_');
    text.replace(QChar(u'\0'), u'_');
    text.replace(QStringLiteral(".."), QStringLiteral("_"));
    if (text.startsWith(u'.'))
        text[0] = u'_';
    return text;
}

// Shortens the name so that the whole file name fits the file system, never splitting a
// surrogate pair; the object id tail keeps shortened names apart.
QString fittedName(QString name, const QString& suffix)
{
    const qsizetype room = maximumFileNameBytes - suffix.toUtf8().size();
    while (!name.isEmpty() && name.toUtf8().size() > room) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

using Report = RecipeMetaDataExporter::Report;

// Recipes in at least one collection other than the search-results cache.
std::optional<Predicate> libraryPredicate()
{
    QString parseError;
    std::optional<Predicate> predicate = Predicate::predicateWithFormat(
        QStringLiteral("ANY collections.kind != %@"), { KRCollectionKindSearchCache }, &parseError);
    if (!predicate)
        Log::log(QStringLiteral("Saving metadata: %1").arg(parseError));
    return predicate;
}

// The library's recipes by ID, in key order. Read from the store without objects where SQL can
// judge the predicate; the context's unsaved changes are judged in memory.
std::optional<std::vector<ManagedObjectID>> libraryRecipeIDs(
    ManagedObjectContext* context, const Predicate& predicate)
{
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(predicate);
    std::optional<std::vector<ManagedObjectID>> stored = context->storedObjectIDsForFetchRequest(request);
    if (stored && context->hasChanges())
        stored = context->objectIDsWithUnsavedChanges(request, std::move(*stored));
    if (stored)
        return stored;
    const std::optional<QList<ManagedObject*>> recipes = context->executeFetchRequest(request);
    if (!recipes)
        return std::nullopt;
    std::vector<ManagedObjectID> ids;
    ids.reserve(size_t(recipes->size()));
    for (const ManagedObject* recipe : *recipes)
        ids.push_back(recipe->objectID());
    return ids;
}

using Batching = RecipeMetaDataExporter::Batching;

// Between two batches: the objects read go when the context is the export's own, and the export
// ends here when asked to.
bool endBatch(ManagedObjectContext* context, const Batching& batching, Report& report)
{
    if (batching.resetBetweenBatches)
        context->reset();
    if (batching.stopped && batching.stopped()) {
        report.interrupted = true;
        return false;
    }
    return true;
}

qsizetype batchSize(const Batching& batching)
{
    return batching.size > 0 ? batching.size : std::numeric_limits<qsizetype>::max();
}

bool ensureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (QDir().mkpath(folder))
        return true;
    const bool exists = QFileInfo::exists(folder);
    const QString reason = exists ? QStringLiteral("%1 is not a folder").arg(folder) : QString();
    Log::log(QStringLiteral("Saving metadata: unable to create meta data directory structure%1%2.")
                 .arg(reason.isEmpty() ? QString() : QStringLiteral(": "), reason));
    return false;
}

// Writes the bytes unless the file already holds exactly them. Atomic: an interrupted write
// leaves the previous file, never a damaged one. The new file is renamed over the path, so
// whatever stands there (a symbolic link planted in the folder included) is replaced, never
// followed to write somewhere else.
bool writeIfChanged(const QString& path, const QByteArray& data, Report& report)
{
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == data.size()) {
            ++report.filesRead;
            if (existing.readAll() == data)
                return true;
        }
    }
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.XXXXXX.partial"));
    if (!file.open())
        return false;
    if (file.write(data) != data.size() || !file.flush())
        return false;
    file.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    ++report.filesWritten;
    return true;
}

bool writeRecipe(const ManagedObject* recipe, const QString& path, Report& report)
{
    Error error;
    const QByteArray data = PropertyList::dataWithPropertyList(
        RecipeMetaDataExporter::metaDataForRecipe(recipe), PropertyList::Format::Xml, &error);
    if (!data.isEmpty() && writeIfChanged(path, data, report))
        return true;
    Log::log(QStringLiteral("unable to export recipe meta data to path: %1").arg(path));
    return false;
}

bool removeFile(const QString& path, Report& report)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (QFile::remove(path)) {
        ++report.filesRemoved;
        return true;
    }
    Log::log(QStringLiteral("Saving metadata: unable to remove stale meta data file %1").arg(path));
    return false;
}

// Files of recipes that are gone from the library, or that were written under an older name.
bool removeStaleFiles(const QString& folder, const QSet<QString>& current, Report& report)
{
    bool removed = true;
    const QStringList files
        = QDir(folder).entryList({ QStringLiteral("*.") + extension }, QDir::Files | QDir::Hidden);
    for (const QString& name : files) {
        if (!current.contains(name))
            removed = removeFile(QDir(folder).filePath(name), report) && removed;
    }
    return removed;
}

// Every library recipe's file written, every other file of the folder's kind removed, a batch of
// recipes at a time. False when some file could not be written or removed, or when stopped.
bool exportAll(ManagedObjectContext* context, const QString& folder, const Batching& batching, Report& report)
{
    report.checkedWholeFolder = true;
    const std::optional<Predicate> predicate = libraryPredicate();
    // Without a trustworthy list of the library, no file may be judged stale.
    const std::optional<std::vector<ManagedObjectID>> ids
        = predicate ? libraryRecipeIDs(context, *predicate) : std::nullopt;
    if (!ids)
        return false;
    if (ids->empty() && !QFileInfo::exists(folder))
        return true;
    if (!ensureFolder(folder))
        return false;
    bool complete = true;
    QSet<QString> current;
    const qsizetype size = batchSize(batching);
    qsizetype inBatch = 0;
    for (const ManagedObjectID& id : *ids) {
        if (inBatch++ == size) {
            inBatch = 1;
            if (!endBatch(context, batching, report))
                return false;
        }
        const ManagedObject* recipe = context->existingObjectWithID(id);
        if (!recipe || recipe->isDeleted())
            continue; // deleted since: its file is stale
        const QString name = RecipeMetaDataExporter::fileNameForRecipe(recipe);
        current.insert(name);
        complete = writeRecipe(recipe, QDir(folder).filePath(name), report) && complete;
    }
    if (batching.resetBetweenBatches)
        context->reset();
    return removeStaleFiles(folder, current, report) && complete;
}

// One recipe saved since the last export: its file written when it is in the library, removed
// when it left it or is gone, and its files under former names removed.
bool exportChangedRecipe(ManagedObjectContext* context, const QString& folder, const Predicate& predicate,
    const ManagedObjectID& id, const RecipeMetaDataChanges::Pending& pending, Report& report)
{
    ManagedObject* recipe = pending.deleted.contains(id) ? nullptr : context->existingObjectWithID(id);
    if (recipe && recipe->isDeleted())
        recipe = nullptr;
    QSet<QString> stale = pending.formerFileNames.value(id);
    bool complete = true;
    if (recipe) {
        const QString name = RecipeMetaDataExporter::fileNameForRecipe(recipe);
        if (predicate.evaluateWithObject(QVariant::fromValue(recipe))) {
            complete = writeRecipe(recipe, QDir(folder).filePath(name), report);
            stale.remove(name);
        } else {
            stale.insert(name);
        }
    }
    for (const QString& name : std::as_const(stale))
        complete = removeFile(QDir(folder).filePath(name), report) && complete;
    return complete;
}

// What of `pending` the recipes from `from` on still need.
RecipeMetaDataChanges::Pending restOf(
    const RecipeMetaDataChanges::Pending& pending, const QList<ManagedObjectID>& ids, qsizetype from)
{
    RecipeMetaDataChanges::Pending rest;
    for (qsizetype i = from; i < ids.size(); ++i) {
        const ManagedObjectID& id = ids[i];
        if (pending.recipes.contains(id))
            rest.recipes.insert(id);
        if (pending.deleted.contains(id))
            rest.deleted.insert(id);
        if (const auto names = pending.formerFileNames.constFind(id); names != pending.formerFileNames.cend())
            rest.formerFileNames.insert(id, *names);
    }
    return rest;
}

// The files of the recipes saved since the last export, a batch at a time. When stopped, what
// is left goes back to `changes` (which must then be given).
bool exportChanged(ManagedObjectContext* context, const QString& folder,
    const RecipeMetaDataChanges::Pending& pending, RecipeMetaDataChanges* changes, const Batching& batching,
    Report& report)
{
    const std::optional<Predicate> predicate = libraryPredicate();
    if (!predicate || !ensureFolder(folder))
        return false;
    QSet<ManagedObjectID> idSet = pending.recipes;
    for (auto it = pending.formerFileNames.cbegin(); it != pending.formerFileNames.cend(); ++it)
        idSet.insert(it.key());
    const QList<ManagedObjectID> ids = idSet.values();
    bool complete = true;
    const qsizetype size = batchSize(batching);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0 && i % size == 0 && !endBatch(context, batching, report)) {
            if (changes)
                changes->putBack(restOf(pending, ids, i));
            return complete;
        }
        complete = exportChangedRecipe(context, folder, *predicate, ids[i], pending, report) && complete;
    }
    if (batching.resetBetweenBatches)
        context->reset();
    return complete;
}

QString storeIdentifier(ManagedObjectContext* context)
{
    const PersistentStoreCoordinator* coordinator = context->persistentStoreCoordinator();
    const QList<PersistentStore*> stores
        = coordinator ? coordinator->persistentStores() : QList<PersistentStore*>();
    return stores.isEmpty() ? QString() : stores.first()->identifier();
}

} // namespace

QString RecipeMetaDataExporter::metaDataFolderPath()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (caches.isEmpty())
        return {};
    return QDir(caches).filePath(QStringLiteral("Metadata/") + safeComponent(processName()));
}

QString RecipeMetaDataExporter::fileNameForRecipe(const ManagedObject* recipe)
{
    const QVariant name = recipe->valueForKey(QStringLiteral("name"));
    return fileNameForName(
        name.typeId() == QMetaType::QString ? name.toString() : QString(), recipe->objectID());
}

QString RecipeMetaDataExporter::fileNameForName(const QString& name, const ManagedObjectID& recipeID)
{
    const QString uri = recipeID.URIRepresentation().toString();
    const QString marker = QStringLiteral("Recipe/");
    const qsizetype at = uri.indexOf(marker);
    const QString tail = at < 0 ? uri : uri.mid(at + marker.size());
    const QString suffix = QStringLiteral("-%1.%2").arg(safeComponent(tail), extension);
    const QString safeName = xmlSafe(name);
    const QString title = isEmpty(safeName) ? untitledRecipe() : safeName;
    return fittedName(safeComponent(title), suffix) + suffix;
}

QVariantMap RecipeMetaDataExporter::metaDataForRecipe(const ManagedObject* recipe)
{
    QVariantMap metadata;
    const auto putString = [&](const QString& key, const QString& value) {
        if (!isEmpty(value))
            metadata.insert(key, value);
    };
    putString(QStringLiteral("title"), recipeTitle(recipe));
    putString(QStringLiteral("recipeDescription"), stringValue(recipe, QStringLiteral("recipeDescription")));
    putString(QStringLiteral("author"), stringValue(recipe, QStringLiteral("kitchen.name")));
    putString(QStringLiteral("cuisine"), stringValue(recipe, QStringLiteral("cuisine.name")));
    putString(QStringLiteral("category"), stringValue(recipe, QStringLiteral("category.name")));
    putString(QStringLiteral("cookTime"), stringValue(recipe, QStringLiteral("cookTime")));

    const QVariant rating = recipe->valueForKey(QStringLiteral("rating"));
    if (rating.isValid() && !rating.isNull())
        metadata.insert(QStringLiteral("starRating"), rating.toDouble());
    const QVariant dateAdded = recipe->valueForKey(QStringLiteral("dateAdded"));
    if (dateAdded.typeId() == QMetaType::QDateTime && dateAdded.toDateTime().isValid())
        metadata.insert(QStringLiteral("contentCreationDate"), dateAdded.toDateTime());

    QStringList ingredients;
    // Read without waking the recipe's lists: a placeholder line names no ingredient, and waking
    // every recipe of a library at quit would leave a change to follow for each.
    for (const ManagedObject* line : recipe->primitiveObjectsForKey(QStringLiteral("ingredients"))) {
        const ManagedObject* ingredient = line->objectForKey(QStringLiteral("baseIngredient"));
        const QString name = ingredient ? stringValue(ingredient, QStringLiteral("name")) : QString();
        if (!isEmpty(name) && !ingredients.contains(name))
            ingredients.append(name);
    }
    // Sorted, so that an unchanged recipe gives the same bytes and its file is left alone.
    ingredients.sort();
    if (!ingredients.isEmpty())
        metadata.insert(QStringLiteral("ingredients"), ingredients);

    metadata.insert(QStringLiteral("coreDataObjectID"), recipe->objectID().URIRepresentation().toString());
    return metadata;
}

RecipeMetaDataExporter::Report RecipeMetaDataExporter::exportMetaData(
    RecipeMetaDataChanges* changes, Check check)
{
    return exportMetaData(changes, check, Batching());
}

RecipeMetaDataExporter::Report RecipeMetaDataExporter::exportMetaData(
    RecipeMetaDataChanges* changes, Check check, const Batching& batching)
{
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    if (!context)
        return {};
    return exportMetaData(context, metaDataFolderPath(), changes, check, batching);
}

RecipeMetaDataExporter::Report RecipeMetaDataExporter::exportMetaData(ManagedObjectContext* context,
    const QString& folder, RecipeMetaDataChanges* changes, Check check, const Batching& batching)
{
    Report report;
    if (folder.isEmpty())
        return report;
    const QString store = storeIdentifier(context);
    std::optional<RecipeMetaDataChanges::Pending> pending;
    if (changes && changes->folder() == folder) {
        pending = changes->take(store);
        if (check == Check::WholeFolder)
            pending.reset();
    }
    // A folder to be checked in full is left to the next check in the background.
    if (!pending && check == Check::ChangedRecipesOnly)
        return report;
    if (pending && pending->isEmpty())
        return report;
    if (pending && check == Check::ChangedRecipesOnly && batching.limit > 0
        && pending->recipes.size() + pending->formerFileNames.size() > batching.limit) {
        if (changes)
            changes->distrust();
        return report;
    }
    const bool complete = pending ? exportChanged(context, folder, *pending, changes, batching, report)
                                  : exportAll(context, folder, batching, report);
    if (!changes)
        return report;
    // Stopped in the changes, the folder holds what was done of them and the rest is pending.
    if (complete && (!report.interrupted || pending))
        changes->exported(store);
    else
        changes->distrust();
    return report;
}
