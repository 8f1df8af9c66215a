/*
 * Models a recipe with three ordered lists (ingredients, directions, notes), its image and its
 * collection membership. A new recipe gets a placeholder name, its date added, sharing flags when
 * the auto-share default exists, and an image with one placeholder per list unless
 * insertNewRecipeWithoutPlaceholderItems is inserting it. A posted set-up, or willSave if that has
 * not run, files it in the library collection. A fetched recipe keeps its lists asleep until a
 * list key or the image is first accessed; waking adds placeholders to empty lists and posts a
 * clean-up of extra ones. List items carry a 1-based index kept contiguous by insertIndex and
 * recomputeIndexesForKey.
 */
#include "RecipeMO.h"

#include "AmountFinding.h"
#include "BaseMOAdditions.h"
#include "ConstantManager.h"
#include "EntityDescription.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ManagerObjectContextStateSaving.h"
#include "MutableObjectSet.h"
#include "NounAgreement.h"
#include "PersistentStoreCoordinator.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <vector>

namespace
{

// The collection kinds that addCollectionsObject and removeCollectionsObject treat apart.
const QString kLibraryKind = QStringLiteral("RBCollectionKindMainLibrary");
const QString kSearchCacheKind = QStringLiteral("RBCollectionKindSearchCache");
// The list keys; wakeLists pairs them by position with their entity names.
const QStringList kListKeys
    = { QStringLiteral("ingredients"), QStringLiteral("directions"), QStringLiteral("notes") };

// Bookkeeping changes: no undo registration while alive.
class UndoOff
{
public:
    // Construction pushes the undo state and turns registration off; destruction pops and restores
    // it, so nested scopes unwind in order. Copying is barred, so each push has one pop.
    UndoOff() { ManagerObjectContextStateSaving::disableUndoSavingState(); }
    ~UndoOff() { ManagerObjectContextStateSaving::enableUndoWithSavedState(); }
    UndoOff(const UndoOff&) = delete;
    UndoOff& operator=(const UndoOff&) = delete;
};

QString kindOf(const ManagedObject* collection)
{
    // No collection gives an empty kind, which matches neither kind constant.
    return collection ? collection->valueForKey(QStringLiteral("kind")).toString() : QString();
}

QVariant itemText(const ManagedObject* item)
{
    // Read under the key BaseMO names as the item's text.
    return item->valueForKey(BaseMO::itemTextKey(item));
}

void deleteItem(ManagedObject* item)
{
    // A BaseMO deletes itself; any other item is deleted from its context and unlinked from the
    // recipe.
    if (auto* base = dynamic_cast<BaseMO*>(item)) {
        base->deleteFromManagedObjectContext();
        return;
    }
    if (ManagedObjectContext* context = item->managedObjectContext()) {
        context->deleteObject(item);
        item->setValueForKey(QVariant(), QStringLiteral("recipe"));
    }
}

QVariant objectVariant(ManagedObject* object)
{
    return QVariant::fromValue(object);
}

// Set while insertNewRecipeWithoutPlaceholderItems inserts; recipes are made on several threads.
thread_local bool s_withoutPlaceholderItems = false;

// The time now as the wall clock shows it. Local time is found by the C library, which looks at
// the zone's file each time, and a date in local time asks it again when it is saved: a card file
// of thousands of recipes spent a tenth of its reading there. The zone's offset from UTC is found
// again once a second (a change of summer time is seen within it).
QDateTime wallClockNow()
{
    thread_local std::optional<qint64> offsetFoundAt;
    thread_local int offset = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Found again when never found, when the clock went back, or a second or more after the last
    // lookup: found at 10,000 ms, the offset is reused at 10,600 and found again at 11,000.
    if (!offsetFoundAt || now < *offsetFoundAt || now - *offsetFoundAt >= 1000) {
        offset = QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc();
        offsetFoundAt = now;
    }
    return QDateTime::fromMSecsSinceEpoch(now, Qt::OffsetFromUTC, offset);
}

// The extent of the number that starts at `start`: digits, then a decimal part, a fraction
// ("1/2") or the fraction of a mixed number ("1 1/2").
qsizetype numberEnd(const QString& text, qsizetype start, const QChar decimalPoint)
{
    auto digitsFrom = [&text](qsizetype i) {
        while (i < text.size() && text.at(i).isDigit())
            ++i;
        return i;
    };
    auto digitAt = [&text](qsizetype i) { return i < text.size() && text.at(i).isDigit(); };

    // Examples: "2.5 cups" ends at 3, "1 1/2 loaves" at 5, "12 3" at 2 (a space and digits without
    // a slash make no mixed number), and "4-6" at 1.
    qsizetype end = digitsFrom(start);
    if (end < text.size()) {
        const QChar next = text.at(end);
        // Both a period and the locale's decimal point count, and only when a digit follows.
        if ((next == QLatin1Char('.') || next == decimalPoint) && digitAt(end + 1))
            return digitsFrom(end + 1);
        if (next == QLatin1Char('/') && digitAt(end + 1))
            return digitsFrom(end + 1);
        if (next == QLatin1Char(' ') && digitAt(end + 1)) {
            const qsizetype numerator = digitsFrom(end + 1);
            if (numerator < text.size() && text.at(numerator) == QLatin1Char('/') && digitAt(numerator + 1))
                return digitsFrom(numerator + 1);
        }
    }
    return end;
}

} // namespace

RecipeMO::UndoGroup::UndoGroup(ManagedObjectContext* context)
    : m_undoManager(context ? context->undoManager() : nullptr)
{
    // Nothing is recorded while registration is off (an import): opening and closing a group would
    // only make the context tell every observer of its changes, once per item made.
    if (m_undoManager && !m_undoManager->isUndoRegistrationEnabled())
        m_undoManager = nullptr;
    // Grouping begins only when a manager was kept, and the destructor ends it under the same
    // test, so begin and end pair.
    if (m_undoManager)
        m_undoManager->beginUndoGrouping();
}

RecipeMO::UndoGroup::~UndoGroup()
{
    if (m_undoManager)
        m_undoManager->endUndoGrouping();
}

RecipeMO::~RecipeMO()
{
    // Both posted set-ups capture this, so their tokens are cancelled here.
    RunLoop::cancel(m_defaultSetupToken);
    RunLoop::cancel(m_fetchSetupToken);
}

ManagedObject* RecipeMO::managedObjectForProxy(const QVariant& object)
{
    // Empty values and values that are no key-value object give null.
    if (isEmpty(object))
        return nullptr;
    KeyValueCoding* value = KeyValueCoding::fromVariant(object);
    if (!value)
        return nullptr;
    // A managed object is its own answer. Any other object is looked up by its objectID in the
    // shared main context, giving null when it has no objectID or no such object exists.
    if (auto* managed = dynamic_cast<ManagedObject*>(value))
        return managed;
    const QVariant idValue = value->valueForKey(QStringLiteral("objectID"));
    if (!idValue.canConvert<ManagedObjectID>())
        return nullptr;
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    return context ? context->existingObjectWithID(idValue.value<ManagedObjectID>()) : nullptr;
}

ParagraphStyle RecipeMO::defaultParagraphStyle()
{
    ParagraphStyle style;
    // Only the line spacing differs from a default style.
    style.lineSpacing = 2.0;
    return style;
}

// --- life cycle ---

void RecipeMO::awakeFromInsert()
{
    BaseMO::awakeFromInsert();
    // A name already set at insert is kept.
    if (isEmpty(primitiveValueForKey(QStringLiteral("name")))) {
        ConstantManager& manager = ConstantManager::defaultManager();
        // The constant manager is locked around the read, as in setName.
        manager.lock();
        const QString placeholder = manager.constantForKey(RVPlaceholderConstantKey, KRNameConstantGroup);
        manager.unlock();
        storeValue(placeholder, QStringLiteral("name"));
    }

    // With delay zero the set-up runs on a later turn of the run loop, after the inserting code
    // has returned; the token is cleared first, so later cancels have nothing to cancel.
    m_defaultSetupToken = RunLoop::postAfterDelay(0, [this] {
        m_defaultSetupToken = 0;
        defaultValueSetup();
    });

    // insertNewRecipeWithoutPlaceholderItems sets this flag for the span of its insert.
    if (!s_withoutPlaceholderItems) {
        // Called for its effect: it makes the image if there is none.
        pictureObject();
        insertPlaceholder(QStringLiteral("Note"));
        insertPlaceholder(QStringLiteral("Direction"));
        insertPlaceholder(QStringLiteral("RecipeIngredient"));
    }

    // An empty total time, as awakeFromFetch gives a stored null.
    storeValue(QStringLiteral(""), QStringLiteral("totalTime"));
    storeValue(wallClockNow(), QStringLiteral("dateAdded"));
    storeValue(true, QStringLiteral("defaultValues"));

    // Sharing is set only when the auto-share default exists; otherwise share is left as it is.
    const QVariant autoShare = UserDefaults::standardUserDefaults().objectForKey(KRAutoShareRecipes);
    if (autoShare.isValid() && !autoShare.isNull()) {
        storeValue(
            UserDefaults::standardUserDefaults().boolForKey(KRAutoShareRecipes), QStringLiteral("share"));
        storeValue(false, QStringLiteral("changedSharing"));
    }

    // No cached card exists yet.
    m_cached = false;
    m_cachedAttributedString.reset();
}

RecipeMO* RecipeMO::insertNewRecipeWithoutPlaceholderItems(ManagedObjectContext* context)
{
    // Set around the insert only, so awakeFromInsert skips the image and the placeholders.
    s_withoutPlaceholderItems = true;
    ManagedObject* object
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context);
    s_withoutPlaceholderItems = false;
    auto* recipe = dynamic_cast<RecipeMO*>(object);
    // An object of some other class is deleted again, and null is returned.
    if (!recipe && object)
        context->deleteObject(object);
    return recipe;
}

void RecipeMO::setUpListsWhenUsed()
{
    // The next access of a list key or of the image wakes the lists.
    m_listsAsleep = true;
}

ManagedObject* RecipeMO::pictureObject()
{
    // The flag is cleared while the image is read, so this read does not wake the lists; the old
    // flag is put back afterwards.
    const bool asleep = std::exchange(m_listsAsleep, false);
    ManagedObject* image = objectForKey(QStringLiteral("image"));
    if (!image && managedObjectContext()) {
        image = EntityDescription::insertNewObjectForEntityForName(
            QStringLiteral("Image"), managedObjectContext());
        if (image)
            BaseMO::setValueForKey(objectVariant(image), QStringLiteral("image"));
    }
    m_listsAsleep = asleep;
    return image;
}

void RecipeMO::letGoOfSavedRecipes(const QList<ManagedObject*>& recipes)
{
    const auto refresh = [](ManagedObject* object) {
        if (object && !object->isFault() && !object->hasChanges())
            object->managedObjectContext()->refreshObject(object, false);
    };
    for (ManagedObject* recipe : recipes) {
        // Faults and recipes with unsaved changes are skipped.
        if (!recipe || recipe->isFault() || recipe->hasChanges())
            continue;
        // Letting go of a recipe must not wake its lists, nor read lists saved as rows.
        QList<ManagedObject*> items;
        for (const QString& key : kListKeys)
            items += ManagedObjectContext::membersInMemory(recipe, key);
        if (auto* image = recipe->primitiveValueForKey(QStringLiteral("image")).value<ManagedObject*>())
            items.append(image);
        // The recipe holds its items; nothing else does, once they are saved.
        for (ManagedObject* item : recipe->managedObjectContext()->releaseObjects(items))
            refresh(item);
        // The recipe is refreshed after its items, and like them only if still loaded and
        // unchanged.
        refresh(recipe);
    }
}

void RecipeMO::defaultValueSetup()
{
    // Filing into the library is bookkeeping and registers no undo.
    UndoOff off;
    joinLibraryIfUnfiled();
}

// A recipe stored in no collection would be swept away as unconnected; when the deferred
// set-up has not filed it yet (a context whose thread never turns its run loop before saving),
// the save does.
void RecipeMO::willSave()
{
    BaseMO::willSave();
    // Only a recipe being inserted, and not deleted, is filed here.
    if (!isInserted() || isDeleted())
        return;
    // The posted set-up is cancelled, as the save does its work now.
    RunLoop::cancel(m_defaultSetupToken);
    m_defaultSetupToken = 0;
    joinLibraryIfUnfiled();
}

void RecipeMO::joinLibraryIfUnfiled()
{
    // A recipe that is deleted, has no context or is already in any collection is left alone.
    if (isDeleted() || !managedObjectContext() || !objectsForKey(QStringLiteral("collections")).isEmpty())
        return;
    if (ManagedObject* library = libraryCollection())
        BaseMO::setValueForKey(QVariantList { objectVariant(library) }, QStringLiteral("collections"));
}

ManagedObject* RecipeMO::libraryCollection()
{
    ManagedObjectContext* context = managedObjectContext();
    KitchoraServices* services = KitchoraServices::shared();
    // The main context uses the services' library.
    if (services && context == services->managedObjectContext())
        return services->libraryCollection();
    if (!context || !context->persistentStoreCoordinator())
        return nullptr;
    // Any other context fetches with the model's fetchLibrary template, limited to one result. A
    // missing template or coordinator gives null, and a failed fetch is shown on the main thread.
    std::optional<FetchRequest> request
        = context->persistentStoreCoordinator()->managedObjectModel()->fetchRequestTemplateForName(
            QStringLiteral("fetchLibrary"));
    if (!request)
        return nullptr;
    request->setFetchLimit(1);
    Error error;
    std::optional<QList<ManagedObject*>> result = context->executeFetchRequest(*request, &error);
    if (!result) {
        KitchoraServices::presentErrorOnMainThread(error);
        return nullptr;
    }
    return result->isEmpty() ? nullptr : result->first();
}

void RecipeMO::awakeFromFetch()
{
    BaseMO::awakeFromFetch();
    // A null total time becomes empty text through a primitive set, without change notifications.
    if (primitiveValueForKey(QStringLiteral("totalTime")).isNull())
        setPrimitiveValue(QStringLiteral(""), QStringLiteral("totalTime"));
    // Lists sleep until first used.
    m_listsAsleep = true;
    m_cached = false;
    m_cachedAttributedString.reset();
}

void RecipeMO::willAccessValueForKey(const QString& key) const
{
    BaseMO::willAccessValueForKey(key);
    // Access is const, hence the cast; only the list keys and the image wake the lists.
    if (m_listsAsleep && (kListKeys.contains(key) || key == QLatin1String("image")))
        const_cast<RecipeMO*>(this)->wakeLists();
}

void RecipeMO::wakeLists()
{
    // Cleared first, so accesses made while waking do not wake again; a deleted or context-free
    // recipe is only marked awake.
    m_listsAsleep = false;
    if (isDeleted() || !managedObjectContext())
        return;
    {
        // Waking is reading: it is nobody's change to undo.
        UndoOff off;
        const QStringList entities
            = { QStringLiteral("RecipeIngredient"), QStringLiteral("Direction"), QStringLiteral("Note") };
        ManagedObjectContext* context = managedObjectContext();
        for (int i = 0; i < kListKeys.size(); ++i) {
            // Rows that join the list at the save leave it no place for a placeholder.
            if (isEmpty(primitiveValueForKey(kListKeys.at(i)))
                && !context->hasMemberRows(this, kListKeys.at(i)))
                if (auto* item = dynamic_cast<BaseMO*>(insertPlaceholder(entities.at(i))))
                    item->markStandIn();
        }
    }
    // A fresh post replaces any still pending, so one set-up runs per wake.
    RunLoop::cancel(m_fetchSetupToken);
    m_fetchSetupToken = RunLoop::postAfterDelay(0, [this] {
        m_fetchSetupToken = 0;
        fetchSetup();
    });
}

void RecipeMO::fetchSetup()
{
    UndoOff off;
    // The recipe may have become a fault or been deleted before the post ran.
    if (isFault() || isDeleted() || !managedObjectContext())
        return;
    // The image is made if missing, then the extra empty placeholders go.
    pictureObject();
    removeExtraPlaceholders();
}

void RecipeMO::didTurnIntoFault()
{
    m_cachedAttributedString.reset();
    m_cached = false;
    BaseMO::didTurnIntoFault();
}

ManagedObject* RecipeMO::insertPlaceholder(const QString& entityName)
{
    ManagedObject* item
        = EntityDescription::insertNewObjectForEntityForName(entityName, managedObjectContext());
    if (!item)
        return nullptr;
    // The item gets index 1 and then its recipe link.
    item->setValueForKey(1, QStringLiteral("index"));
    item->setValueForKey(objectVariant(this), QStringLiteral("recipe"));
    return item;
}

// --- lists ---

bool RecipeMO::listForClass(const QString& className, QString* key, QString* entityName)
{
    // Each class name maps to its list key and entity; any other class gives false, and either
    // out-pointer may be null.
    static const QHash<QString, QPair<QString, QString>> lists = {
        { QStringLiteral("RecipeIngredientMO"),
            { QStringLiteral("ingredients"), QStringLiteral("RecipeIngredient") } },
        { QStringLiteral("DirectionMO"), { QStringLiteral("directions"), QStringLiteral("Direction") } },
        { QStringLiteral("NoteMO"), { QStringLiteral("notes"), QStringLiteral("Note") } },
    };
    const auto it = lists.constFind(className);
    if (it == lists.constEnd())
        return false;
    if (key)
        *key = it->first;
    if (entityName)
        *entityName = it->second;
    return true;
}

QList<ManagedObject*> RecipeMO::sortedItemsForKey(const QString& key) const
{
    // Each index read once, not once per comparison: items without one first.
    const QList<ManagedObject*> items = objectsForKey(key);
    struct Keyed {
        bool hasIndex;
        qlonglong index;
        ManagedObject* item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(items.size()));
    for (ManagedObject* item : items) {
        const QVariant index = item->valueForKey(QStringLiteral("index"));
        // Read once per item; a null index is kept apart rather than read as zero.
        keyed.push_back({ !index.isNull(), index.isNull() ? 0 : index.toLongLong(), item });
    }
    // The sort is stable, so equal indexes keep their fetched order, and items without an index
    // come first: [3, null, 1] sorts to [null, 1, 3].
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (!a.hasIndex || !b.hasIndex)
            return !a.hasIndex && b.hasIndex;
        return a.index < b.index;
    });
    QList<ManagedObject*> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed)
        sorted.append(k.item);
    return sorted;
}

void RecipeMO::addInstanceOfClass(const QString& className, quint64 index, quint64* insertedIndex)
{
    QString key;
    QString entityName;
    if (!listForClass(className, &key, &entityName)) {
        Log::logf(QStringLiteral("Unsupported add of class: %1 with index: %2\n"), className, index);
        return;
    }
    // The card cache is stale after any list change.
    m_cached = false;
    // The insert, the renumbering and the link undo as one step.
    UndoGroup group(managedObjectContext());
    ManagedObject* item
        = EntityDescription::insertNewObjectForEntityForName(entityName, managedObjectContext());
    if (!item)
        return;
    // The new item has no recipe yet, so this counts only the existing items.
    const quint64 count = quint64(objectsForKey(key).size());
    // 0 means the front; past the end means the end.
    const quint64 position = std::clamp<quint64>(index, 1, count + 1);
    // Existing items from that position on move down one before the new item takes it.
    insertIndex(position, key);
    item->setValueForKey(position, QStringLiteral("index"));
    item->setValueForKey(objectVariant(this), QStringLiteral("recipe"));
    if (insertedIndex)
        *insertedIndex = position;
}

void RecipeMO::insertIndex(quint64 index, const QString& key)
{
    // Zero-based slot of the new item, with index 0 treated as 1.
    const quint64 first = std::max<quint64>(index, 1) - 1;
    // Adding at the end moves nothing.
    if (first >= quint64(objectsForKey(key).size()))
        return;
    const QList<ManagedObject*> items = sortedItemsForKey(key);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Items from the slot on are renumbered by their sorted position, not by their old index:
        // with items 1, 2, 3 and index 2, the second and third become 3 and 4, leaving 2 free.
        if (quint64(i) >= first)
            items.at(i)->setValueForKey(quint64(i) + 2, QStringLiteral("index"));
    }
}

void RecipeMO::removeInstanceOfClass(const QString& className, quint64 index)
{
    QString key;
    if (!listForClass(className, &key, nullptr)) {
        Log::logf(QStringLiteral("Unsupported removal of class: %1 with index: %2\n"), className, index);
        return;
    }
    m_cached = false;
    UndoGroup group(managedObjectContext());
    for (ManagedObject* item : objectsForKey(key)) {
        const QVariant itemIndex = item->valueForKey(QStringLiteral("index"));
        // Only the first item carrying that index is deleted.
        if (!itemIndex.isNull() && itemIndex.toULongLong() == index) {
            deleteItem(item);
            break;
        }
    }
    // A list is never left empty: a fresh item is added at index 1.
    if (objectsForKey(key).isEmpty())
        addInstanceOfClass(className, 1);
    // The remaining items are numbered 1 to n again.
    recomputeIndexesForKey(key);
    setDirty(true);
}

void RecipeMO::recomputeIndexesForKey(const QString& key)
{
    const QList<ManagedObject*> items = sortedItemsForKey(key);
    m_cached = false;
    // One will/did pair wraps the whole renumbering for observers of the list.
    willChangeValueForKey(key);
    quint64 next = 1;
    for (ManagedObject* item : items) {
        // Deleted items take no number.
        if (item->isDeleted())
            continue;
        const QVariant current = item->valueForKey(QStringLiteral("index"));
        // Written only when different, so unchanged items record no change.
        if (current.isNull() || current.toULongLong() != next)
            item->setValueForKey(next, QStringLiteral("index"));
        ++next;
    }
    didChangeValueForKey(key);
}

void RecipeMO::removeExtraPlaceholdersForCollectionKey(const QString& key)
{
    const QList<ManagedObject*> items = sortedItemsForKey(key);
    if (items.size() >= 2) {
        // The first item is kept even when empty, and every later item with empty text is deleted.
        // Example: [empty, "flour", empty] leaves the empty first item and "flour", renumbered 1
        // and 2.
        for (qsizetype i = 1; i < items.size(); ++i) {
            if (isEmpty(itemText(items.at(i))))
                deleteItem(items.at(i));
        }
    }
    recomputeIndexesForKey(key);
}

void RecipeMO::removeExtraPlaceholders()
{
    // The clean-up registers no undo.
    UndoOff off;
    for (const QString& key : kListKeys)
        removeExtraPlaceholdersForCollectionKey(key);
}

void RecipeMO::clearDefaults()
{
    UndoOff off;
    // Every list item is deleted, the vocabulary entries and collections are cleared, and
    // defaultValues is marked false, all without undo.
    for (const QString& key : kListKeys) {
        for (ManagedObject* item : objectsForKey(key))
            deleteItem(item);
    }
    setCuisine(QVariant());
    setKitchen(QVariant());
    setCategory(QVariant());
    BaseMO::setValueForKey(QVariantList(), QStringLiteral("collections"));
    storeValue(false, QStringLiteral("defaultValues"));
}

// --- fields ---

void RecipeMO::storeValue(const QVariant& value, const QString& key)
{
    // Observers are notified around the primitive set.
    willChangeValueForKey(key);
    setPrimitiveValue(value, key);
    didChangeValueForKey(key);
}

void RecipeMO::setName(const QVariant& name)
{
    QVariant value = name;
    // An empty name falls back to the placeholder; when that too is empty, nothing is stored.
    if (isEmpty(value)) {
        ConstantManager& manager = ConstantManager::defaultManager();
        manager.lock();
        value = manager.constantForKey(RVPlaceholderConstantKey, KRNameConstantGroup);
        manager.unlock();
    }
    if (isEmpty(value))
        return;
    storeValue(value, QStringLiteral("name"));
    setDirty(true);
}

void RecipeMO::setVocabularyEntry(const QVariant& value, const QString& key, const QString& entityName)
{
    QVariant stored = value;
    // A string is a name, found or created as an object of the given entity; any other value, null
    // included, is stored as it is.
    if (value.typeId() == QMetaType::QString)
        stored = objectVariant(BaseMOAdditions::findOrCreateManagedObjectForName(
            value.toString(), entityName, managedObjectContext()));
    BaseMO::setValueForKey(stored, key);
    setDirty(true);
}

void RecipeMO::setKitchen(const QVariant& kitchen)
{
    setVocabularyEntry(kitchen, QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
}

void RecipeMO::setCategory(const QVariant& category)
{
    setVocabularyEntry(category, QStringLiteral("category"), QStringLiteral("Category"));
}

void RecipeMO::setCuisine(const QVariant& cuisine)
{
    setVocabularyEntry(cuisine, QStringLiteral("cuisine"), QStringLiteral("Cuisine"));
}

void RecipeMO::setRatingValue(const QVariant& rating)
{
    QVariant value = rating;
    // Clamped to 0 through 5: 7 becomes 5 and -1 becomes 0, while a value in range is stored as
    // given.
    if (rating.toDouble() < 0)
        value = 0.0f;
    else if (rating.toDouble() > 5)
        value = 5.0f;
    storeValue(value, QStringLiteral("rating"));
}

void RecipeMO::setRating(const QVariant& rating)
{
    {
        // The three stores undo as one step; the dirty mark comes after the group closes, with
        // registration off.
        UndoGroup group(managedObjectContext());
        setRatingValue(rating);
        storeValue(true, QStringLiteral("ratedLocally"));
        storeValue(true, QStringLiteral("changedRating"));
    }
    setDirty(true);
}

void RecipeMO::setShare(const QVariant& share)
{
    UndoGroup group(managedObjectContext());
    // Both stores undo as one step.
    storeValue(share, QStringLiteral("share"));
    storeValue(true, QStringLiteral("changedSharing"));
}

void RecipeMO::setEditing(const QVariant& editing)
{
    const QVariant current = primitiveValueForKey(QStringLiteral("editing"));
    // Equal values, or two valid values of the same truth, change nothing: true and 1 count as the
    // same.
    if (current == editing
        || (current.isValid() && editing.isValid() && current.toBool() == editing.toBool()))
        return;
    // Switching edit mode registers no undo.
    UndoOff off;
    if (current.toBool() != editing.toBool())
        m_cached = false;
    storeValue(editing, QStringLiteral("editing"));
    // Leaving edit mode drops the extra empty placeholders.
    if (!editing.toBool())
        removeExtraPlaceholders();
}

void RecipeMO::setEditingMarkOnly(bool editing)
{
    // Only the stored flag changes: no notifications, no cache reset and no placeholder clean-up.
    if (primitiveValueForKey(QStringLiteral("editing")).toBool() == editing)
        return;
    UndoOff off;
    setPrimitiveValue(editing, QStringLiteral("editing"));
}

void RecipeMO::setEditingKeyWithNumber(const QVariant& editing)
{
    // Goes through setValueForKey, and so through setEditing.
    setValueForKey(editing, QStringLiteral("editing"));
}

void RecipeMO::setDirty(const QVariant& dirty)
{
    UndoOff off;
    willChangeValueForKey(QStringLiteral("dirty"));
    // Dirtiness lives in this member, not in the store; attributedString lists dirty among its
    // dependencies, so these notifications reach its observers.
    m_dirtyFlag = dirty.toBool();
    didChangeValueForKey(QStringLiteral("dirty"));
}

void RecipeMO::incrementCookCount()
{
    UndoOff off;
    // A null count reads as zero, so the first cook stores 1.
    storeValue(
        primitiveValueForKey(QStringLiteral("cookCount")).toLongLong() + 1, QStringLiteral("cookCount"));
}

void RecipeMO::scaleByFactor(const Decimal& factor)
{
    // A zero factor changes nothing; each line also checks the factor's validity itself.
    if (factor.isZero())
        return;
    {
        UndoGroup group(managedObjectContext());
        // Each ingredient line scales and rewrites itself.
        for (ManagedObject* line : objectsForKey(QStringLiteral("ingredients"))) {
            if (auto* base = dynamic_cast<BaseMO*>(line))
                base->scaleByFactor(factor);
        }
        const QString yield = valueForKey(QStringLiteral("yield")).toString();
        if (!isEmpty(yield)) {
            // Only the first number of the yield is scaled.
            const auto digit = std::find_if(yield.begin(), yield.end(), [](QChar c) { return c.isDigit(); });
            if (digit != yield.end()) {
                const QLocale locale;
                const qsizetype start = digit - yield.begin();
                const qsizetype end = numberEnd(yield, start, locale.decimalPoint().at(0));
                QString number = yield.mid(start, end - start);
                // The locale's decimal point becomes a period before parsing. Example: "Serves 4"
                // by 1.5: the number "4", from 7 to 8, is replaced by the written 6, giving
                // "Serves 6".
                number.replace(locale.decimalPoint(), QStringLiteral("."));
                const Decimal amount = AmountFinding::amountDecimalNumberValue(number);
                const Decimal scaled = amount.decimalNumberByMultiplyingBy(factor);
                const QString written = scaled.descriptionWithLocale(locale);
                QString text = yield;
                text.replace(start, end - start, written);
                // The words after the number follow it into the plural or back: "1 loaf" doubled
                // is "2 loaves".
                const bool plural = NounAgreement::isPlural(scaled);
                if (plural != NounAgreement::isPlural(amount)) {
                    // Agreement applies to everything after the written number.
                    const qsizetype rest = start + written.size();
                    text = text.left(rest) + NounAgreement::agree(text.mid(rest), plural, nullptr);
                }
                storeValue(text, QStringLiteral("yield"));
            }
        }
    }
    // The card is refreshed after the group closes.
    BaseMOAdditions::refreshDisplayString(this);
}

// --- collections ---

void RecipeMO::addCollectionsObject(ManagedObject* collection)
{
    if (!collection)
        return;
    QList<ManagedObject*> joined { collection };
    const QString kind = kindOf(collection);
    // Joining any collection that is not a search cache or the library also joins the library.
    if (kind != kSearchCacheKind && kind != kLibraryKind) {
        ManagedObject* library = libraryCollection();
        if (library && library != collection)
            joined.append(library);
    }
    mutableSetValueForKey(QStringLiteral("collections")).addObjects(joined);
}

void RecipeMO::removeCollectionsObject(ManagedObject* collection)
{
    if (!collection)
        return;
    mutableSetValueForKey(QStringLiteral("collections")).removeObject(collection);
    // A recipe leaving the library keeps only its search cache if it is in one; otherwise it is
    // deleted.
    if (kindOf(collection) == kLibraryKind) {
        ManagedObject* cache = nullptr;
        for (ManagedObject* other : objectsForKey(QStringLiteral("collections"))) {
            if (kindOf(other) == kSearchCacheKind) {
                cache = other;
                break;
            }
        }
        if (cache)
            BaseMO::setValueForKey(QVariantList { objectVariant(cache) }, QStringLiteral("collections"));
        else
            deleteFromManagedObjectContext();
    }
    // Smart collections are updated after any removal.
    if (KitchoraServices* services = KitchoraServices::shared())
        services->updateSmartCollections();
}

// --- key-value coding ---

QVariant RecipeMO::valueForKey(const QString& key) const
{
    // The dirty flag comes from the member, not the store.
    if (key == QLatin1String("dirty"))
        return m_dirtyFlag;
    // Reading the card fills its cache, which is not part of the recipe's value.
    if (key == QLatin1String("attributedString"))
        return QVariant::fromValue(const_cast<RecipeMO*>(this)->attributedString());
    if (key == QLatin1String("string"))
        return const_cast<RecipeMO*>(this)->string();
    return BaseMO::valueForKey(key);
}

void RecipeMO::setValueForKey(const QVariant& value, const QString& key)
{
    using Setter = void (RecipeMO::*)(const QVariant&);
    static const QHash<QString, Setter> setters = {
        { QStringLiteral("name"), &RecipeMO::setName },
        { QStringLiteral("kitchen"), &RecipeMO::setKitchen },
        { QStringLiteral("category"), &RecipeMO::setCategory },
        { QStringLiteral("cuisine"), &RecipeMO::setCuisine },
        { QStringLiteral("rating"), &RecipeMO::setRating },
        { QStringLiteral("share"), &RecipeMO::setShare },
        { QStringLiteral("editing"), &RecipeMO::setEditing },
        { QStringLiteral("dirty"), &RecipeMO::setDirty },
    };
    // Keys in the table go to their setter; a card run is taken only when the value converts to
    // one.
    if (const auto it = setters.constFind(key); it != setters.constEnd()) {
        (this->*(*it))(value);
        return;
    }
    if (key == QLatin1String("attributedString")) {
        if (value.canConvert<AttributedString>())
            setAttributedString(value.value<AttributedString>());
        return;
    }
    if (key == QLatin1String("collections")) {
        QList<ManagedObject*> wanted;
        for (const QVariant& element : value.toList()) {
            // Elements that are no managed objects are dropped.
            if (auto* collection = dynamic_cast<ManagedObject*>(KeyValueCoding::fromVariant(element)))
                wanted.append(collection);
        }
        const QList<ManagedObject*> current = objectsForKey(key);
        // New collections are added first; the removal pass uses the list read before adding, so a
        // library joined along the way stays.
        for (ManagedObject* collection : wanted) {
            if (!current.contains(collection))
                addCollectionsObject(collection);
        }
        for (ManagedObject* collection : current) {
            // Nothing more is removed once the recipe is deleted, since leaving the library can
            // delete it.
            if (!wanted.contains(collection) && !isDeleted())
                removeCollectionsObject(collection);
        }
        return;
    }
    BaseMO::setValueForKey(value, key);
}

QStringList RecipeMO::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    QStringList keys = BaseMO::keyPathsForValuesAffectingValueForKey(key);
    if (key == QLatin1String("attributedString")) {
        // The card run depends on these keys, so a change to any of them reaches its observers.
        keys << QStringLiteral("dirty") << QStringLiteral("editing") << QStringLiteral("name")
             << QStringLiteral("onlineID") << QStringLiteral("recipeDescription")
             << QStringLiteral("image.data") << QStringLiteral("cookTime") << QStringLiteral("prepTime")
             << QStringLiteral("totalTime") << QStringLiteral("cuisine") << QStringLiteral("category")
             << QStringLiteral("kitchen.name");
    }
    return keys;
}
