/*
 * Keeps, between exports, the set of recipes whose metadata files may be out of date, and whether
 * the folder can be trusted to hold the last export. Two notification observers feed it.
 * objectsDidChange runs before a save and notes the file names under committed recipe names, plus
 * the recipes that show a renamed kitchen, cuisine, category or ingredient. contextDidSave runs
 * after a save; it adds the saved and deleted recipes, removes the stamp file and calls the change
 * handler. An export calls take, then putBack for what it did not reach, then exported or
 * distrust. One mutex guards the pending set, the stamp and the handler.
 */
#include "RecipeMetaDataChanges.h"

#include "EntityDescription.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PropertyList.h"
#include "RecipeMetaDataExporter.h"

#include <QFile>
#include <filesystem>

namespace
{

const QString nameKey = QStringLiteral("name");
// Keys of the stamp property list that the constructor reads and exported writes.
const QString storeKey = QStringLiteral("store");
const QString folderModifiedKey = QStringLiteral("folderModified");

// The folder's modification time in the file system's own resolution: a file added, removed or
// renamed in it moves it. Nullopt when there is no folder.
std::optional<qint64> folderModified(const QString& folder)
{
    std::error_code error;
    // Encoded with QFile::encodeName, so the filesystem gets the same bytes that Qt's own file
    // calls would use.
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    // The error_code overloads throw nothing. A missing path, or a path that is a plain file,
    // gives nullopt.
    if (!std::filesystem::is_directory(path, error))
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    // A raw tick count of the file clock. It is only compared for equality with a count this class
    // stored, never turned into a date.
    return qint64(time.time_since_epoch().count());
}

QString entityName(const ManagedObject* object)
{
    // A null object, or one without an entity, gives an empty name, which matches none of the
    // entity tests in this file.
    return object && object->entity() ? object->entity()->name() : QString();
}

// The entities whose name a recipe's file shows, with the key that leads from one to its recipes
// (or to its lines, for ingredients).
QString recipesKeyOf(const QString& entity)
{
    // An ingredient reaches its recipes through its lines: noteRecipesOf follows each line's
    // "recipe". An empty result means the entity's name appears in no recipe's file.
    if (entity == QLatin1String("Ingredient"))
        return QStringLiteral("recipeIngredients");
    if (entity == QLatin1String("Kitchen") || entity == QLatin1String("Cuisine")
        || entity == QLatin1String("Category"))
        return QStringLiteral("recipes");
    return {};
}

QVariant committedName(const ManagedObject* object)
{
    return object->committedValuesForKeys({ nameKey }).value(nameKey);
}

bool nameChanged(const ManagedObject* object)
{
    return committedName(object) != object->primitiveValueForKey(nameKey);
}

} // namespace

RecipeMetaDataChanges::RecipeMetaDataChanges(
    const PersistentStoreCoordinator* coordinator, const QString& folder)
    : m_coordinator(coordinator)
    , m_folder(folder)
{
    // A stamp that is missing or unreadable, lacks either key, or has a non-string store leaves
    // m_stamp empty, so the first take returns nullopt and a full check follows.
    if (!m_folder.isEmpty() && QFile::exists(stampPath(m_folder))) {
        const std::optional<QVariantMap> stamp
            = PropertyList::dictionaryWithContentsOfFile(stampPath(m_folder));
        if (stamp && stamp->value(storeKey).typeId() == QMetaType::QString
            && stamp->contains(folderModifiedKey))
            m_stamp
                = Stamp { stamp->value(storeKey).toString(), stamp->value(folderModifiedKey).toLongLong() };
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Registered for every sender; watches keeps only contexts on this coordinator. The observers
    // are declared last among the members, so they are destroyed before the state their lambdas
    // use.
    m_changeObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
            [this](const Notification& notification) {
                objectsDidChange(notification.object, notification.userInfo);
            }));
    m_saveObserver = ScopedObserver(center,
        center.addObserver(
            ManagedObjectContext::DidSaveNotification, nullptr, [this](const Notification& notification) {
                contextDidSave(notification.object, notification.userInfo);
            }));
}

RecipeMetaDataChanges::~RecipeMetaDataChanges() = default;

QString RecipeMetaDataChanges::stampPath(const QString& folder)
{
    // For example, ".../Metadata/app" gives ".../Metadata/app.stamp", a sibling of the folder
    // rather than a file inside it. An empty folder gives an empty path, and callers test for that
    // before touching files.
    return folder.isEmpty() ? QString() : folder + QStringLiteral(".stamp");
}

bool RecipeMetaDataChanges::watches(const void* sender) const
{
    // The sender is taken to be a context; a null sender gives false.
    const auto* context = static_cast<const ManagedObjectContext*>(sender);
    return context && context->persistentStoreCoordinator() == m_coordinator;
}

// Before a save: what the files were named by, and which recipes show a name that changes. The
// objects still hold their committed values here; after the save they hold only the new ones.
void RecipeMetaDataChanges::objectsDidChange(const void* sender, const QVariantMap& userInfo)
{
    if (!watches(sender))
        return;
    for (const ManagedObject* object :
        ManagedObjectContext::objectsInUserInfo(userInfo, ManagedObjectContext::UpdatedObjectsKey)) {
        // Faults here are objects another context's save refreshed: that context saw the change.
        if (object->isFault() || !object->managedObjectContext())
            continue;
        const QString entity = entityName(object);
        if (entity == QLatin1String("Recipe")) {
            // The file written under the old name stays on disk after a rename, so that name is
            // recorded for removal.
            if (nameChanged(object))
                noteFormerFileName(object, committedName(object));
        } else if (const QString key = recipesKeyOf(entity); !key.isEmpty() && nameChanged(object)) {
            noteRecipesOf(object, key);
        }
    }
    for (const ManagedObject* object :
        ManagedObjectContext::objectsInUserInfo(userInfo, ManagedObjectContext::DeletedObjectsKey)) {
        // A deleted recipe's file carries its committed name; the export removes it through
        // formerFileNames.
        if (object->managedObjectContext() && entityName(object) == QLatin1String("Recipe"))
            noteFormerFileName(object, committedName(object));
    }
}

void RecipeMetaDataChanges::noteFormerFileName(const ManagedObject* recipe, const QVariant& name)
{
    const ManagedObjectID id = recipe->objectID();
    if (id.isTemporaryID())
        return; // never saved, so never given a file
    // A committed name that is not a string gives an empty name, which fileNameForName turns into
    // the untitled title, just as that file was named.
    const QString fileName = RecipeMetaDataExporter::fileNameForName(
        name.typeId() == QMetaType::QString ? name.toString() : QString(), id);
    QMutexLocker lock(&m_mutex);
    // A set per recipe, so several renames before one export collect every former name.
    m_pending.formerFileNames[id].insert(fileName);
}

void RecipeMetaDataChanges::noteRecipesOf(const ManagedObject* object, const QString& key)
{
    QList<ManagedObjectID> ids;
    // The objects are walked before the lock is taken, so the mutex is never held during object
    // access.
    for (const ManagedObject* related : object->objectsForKey(key)) {
        const ManagedObject* recipe
            = key == QLatin1String("recipes") ? related : related->objectForKey(QStringLiteral("recipe"));
        if (recipe && !recipe->objectID().isTemporaryID())
            ids.append(recipe->objectID());
    }
    QMutexLocker lock(&m_mutex);
    for (const ManagedObjectID& id : ids)
        m_pending.recipes.insert(id);
}

// After a save: the recipes it wrote. A line's recipe changes with the lines it gains or loses,
// so only a line changed in place names its recipe here.
void RecipeMetaDataChanges::contextDidSave(const void* sender, const QVariantMap& userInfo)
{
    if (!watches(sender))
        return;
    // saved gathers every recipe ID in the save; deleted and present split deletions from
    // insertions and updates.
    QList<ManagedObjectID> saved, deleted, present;
    bool relevant = false;
    for (const QString& key : { ManagedObjectContext::InsertedObjectsKey,
             ManagedObjectContext::UpdatedObjectsKey, ManagedObjectContext::DeletedObjectsKey }) {
        const bool isDeletion = key == ManagedObjectContext::DeletedObjectsKey;
        for (const ManagedObject* object : ManagedObjectContext::objectsInUserInfo(userInfo, key)) {
            const QString entity = entityName(object);
            if (entity == QLatin1String("Recipe")) {
                saved.append(object->objectID());
                (isDeletion ? deleted : present).append(object->objectID());
                relevant = true;
            } else if (entity == QLatin1String("RecipeIngredient")) {
                relevant = true;
                if (key != ManagedObjectContext::UpdatedObjectsKey)
                    continue;
                if (const ManagedObject* recipe = object->objectForKey(QStringLiteral("recipe")))
                    saved.append(recipe->objectID());
            } else if (!recipesKeyOf(entity).isEmpty() || entity == QLatin1String("RecipeCollection")) {
                relevant = true;
            }
        }
    }
    // A save that touches none of these entities leaves the stamp and the handler alone.
    if (!relevant)
        return;
    {
        QMutexLocker lock(&m_mutex);
        for (const ManagedObjectID& id : saved) {
            if (!id.isTemporaryID())
                m_pending.recipes.insert(id);
        }
        // Removal runs before insertion. For example, a recipe deleted in one save and restored by
        // undo in a later one arrives in present, which takes it out of deleted.
        for (const ManagedObjectID& id : present)
            m_pending.deleted.remove(id); // an undone deletion
        for (const ManagedObjectID& id : deleted)
            m_pending.deleted.insert(id);
    }
    // The stamp is removed before the handler runs.
    storeChanged();
    std::function<void()> handler;
    {
        QMutexLocker lock(&m_mutex);
        // Copied under the lock and called without it: QMutex is not recursive, so the handler may
        // call hasPending or take.
        handler = m_changeHandler;
    }
    if (handler)
        handler();
}

void RecipeMetaDataChanges::setChangeHandler(std::function<void()> handler)
{
    QMutexLocker lock(&m_mutex);
    m_changeHandler = std::move(handler);
}

void RecipeMetaDataChanges::storeChanged()
{
    QMutexLocker lock(&m_mutex);
    // Only the first relevant save after an export touches the disk; exported clears the flag once
    // it writes a new stamp.
    if (m_stampRemoved)
        return;
    m_stampRemoved = true;
    const QString path = stampPath(m_folder);
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        Log::log(QStringLiteral("Saving metadata: unable to remove %1").arg(path));
}

std::optional<RecipeMetaDataChanges::Pending> RecipeMetaDataChanges::take(const QString& storeIdentifier)
{
    QMutexLocker lock(&m_mutex);
    // Pending is cleared even when nullopt is returned, because the full check that follows covers
    // those recipes.
    Pending pending = std::exchange(m_pending, Pending());
    // A folder that no longer exists gives nullopt, which never equals the stored count, so take
    // fails.
    if (!m_stamp || m_stamp->store != storeIdentifier || folderModified(m_folder) != m_stamp->folderModified)
        return std::nullopt;
    return pending;
}

void RecipeMetaDataChanges::putBack(const Pending& rest)
{
    QMutexLocker lock(&m_mutex);
    // A recipe saved again since knows its state from that save (a deletion may have been undone).
    for (const ManagedObjectID& id : rest.deleted) {
        if (!m_pending.recipes.contains(id))
            m_pending.deleted.insert(id);
    }
    // Recipes noted since take stay; the returned ones are added to them.
    m_pending.recipes.unite(rest.recipes);
    for (auto it = rest.formerFileNames.cbegin(); it != rest.formerFileNames.cend(); ++it)
        m_pending.formerFileNames[it.key()].unite(it.value());
}

bool RecipeMetaDataChanges::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    // deleted is not checked: contextDidSave puts each non-temporary deleted ID into recipes as
    // well.
    return !m_pending.isEmpty();
}

void RecipeMetaDataChanges::exported(const QString& storeIdentifier)
{
    QMutexLocker lock(&m_mutex);
    // Read after the export's own writes, so the stamp matches the folder as that export left it.
    const std::optional<qint64> modified = folderModified(m_folder);
    if (!modified) {
        m_stamp.reset();
        return;
    }
    m_stamp = Stamp { storeIdentifier, *modified };
    // Changes saved while the export ran are not in the folder: the stamp waits for the next one.
    if (!m_pending.isEmpty())
        return;
    Error error;
    // Written as an XML property list, in the form the constructor reads back.
    const QVariantMap stamp { { storeKey, storeIdentifier }, { folderModifiedKey, *modified } };
    if (PropertyList::writePropertyList(stamp, stampPath(m_folder), PropertyList::Format::Xml, &error))
        m_stampRemoved = false;
    else
        Log::log(QStringLiteral("Saving metadata: unable to write %1: %2")
                     .arg(stampPath(m_folder), error.localizedDescription));
}

void RecipeMetaDataChanges::distrust()
{
    QMutexLocker lock(&m_mutex);
    // With no stamp, take returns nullopt until a later exported call.
    m_stamp.reset();
    const QString path = stampPath(m_folder);
    // The file goes as well, so the next run's constructor finds no stamp and that run also checks
    // in full.
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}
