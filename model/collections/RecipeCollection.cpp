/*
 * Gives stored recipe collections their shared behaviour. Kind tests read the stored "kind"
 * string. Names are kept unique within the store by fetching namesakes through a model fetch
 * template. A source-list title with an icon is built on demand and cached, and because it depends
 * on the name and the icon override, setName, setCollectionImageName and willTurnIntoFault each
 * drop it. valueForKey and setValueForKey send derived keys such as nameWithImage and the kind
 * flags to these methods before falling back to the base object, and the recent-imports collection
 * is trimmed to its newest recipes by date added.
 */
#include "RecipeCollection.h"

#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "MutableObjectSet.h"
#include "PersistentStoreCoordinator.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <vector>

namespace
{

const QString kNameKey = QStringLiteral("name");
const QString kIndexKey = QStringLiteral("index");
const QString kKindKey = QStringLiteral("kind");
const QString kDraggableKey = QStringLiteral("draggable");
const QString kRecipesKey = QStringLiteral("recipes");
const QString kNameWithImageKey = QStringLiteral("nameWithImage");
const QString kNameWithoutImageKey = QStringLiteral("nameWithoutImage");

// What the application keeps when the user never chose a number.
constexpr qint64 kDefaultSavedImportsCount = 30;

// Null when either the context or its coordinator is missing, so callers treat a detached object
// like a store without fetch templates.
const ManagedObjectModel* modelOf(const ManagedObjectContext* context)
{
    if (!context || !context->persistentStoreCoordinator())
        return nullptr;
    return context->persistentStoreCoordinator()->managedObjectModel();
}

// Reports an error by the best means at hand: it is only logged when there are no shared services,
// shown directly on the main thread, and otherwise handed to the main thread to be shown.
void presentError(const Error& error)
{
    KitchoraServices* services = KitchoraServices::shared();
    if (!services)
        Log::log(error.localizedDescription);
    else if (RunLoop::isMainThread())
        services->presentError(error);
    else
        KitchoraServices::presentErrorOnMainThread(error);
}

// Collections of the store named `name`; nullopt (after presenting the error) when the fetch fails.
std::optional<QList<ManagedObject*>> collectionsNamed(ManagedObjectContext* context, const QString& name)
{
    const ManagedObjectModel* model = modelOf(context);
    std::optional<FetchRequest> request;
    if (model)
        request = model->fetchRequestFromTemplateWithName(
            QStringLiteral("fetchCollectionByName"), { { kNameKey, name } });
    // Reached both when there is no model and when the model lacks the template; either way the
    // caller gets nullopt after the error is shown.
    if (!request) {
        Error error;
        error.domain = QStringLiteral("KitchoraErrorDomain");
        error.code = 1;
        error.localizedDescription
            = QStringLiteral("The store has no fetch request \"fetchCollectionByName\".");
        presentError(error);
        return std::nullopt;
    }
    Error error;
    std::optional<QList<ManagedObject*>> result = context->executeFetchRequest(*request, &error);
    // A failed fetch yields nullopt, which is passed on unchanged after presenting the error the
    // context filled in.
    if (!result)
        presentError(error);
    return result;
}

} // namespace

bool RecipeCollection::isLibrary() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindMainLibrary;
}

bool RecipeCollection::isSearchCache() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindSearchCache;
}

bool RecipeCollection::isImportCollection() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindImportedCollection;
}

bool RecipeCollection::isRecentlyCookedCollection() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindRecentlyCookedCollection;
}

bool RecipeCollection::isGroceryListsCollection() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindGroceryListsCollection;
}

bool RecipeCollection::isDeviceCollection() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindDeviceCollection;
}

bool RecipeCollection::isDevicesFolder() const
{
    return valueForKey(kKindKey).toString() == KRCollectionKindDevicesFolder;
}

// Only these seven kinds count; manual, smart and folder kinds are not built in by this test.
bool RecipeCollection::isInvincible() const
{
    return isLibrary() || isSearchCache() || isImportCollection() || isRecentlyCookedCollection()
        || isGroceryListsCollection() || isDevicesFolder() || isDeviceCollection();
}

bool RecipeCollection::canAdd() const
{
    // Checked before the virtual allowsSubRecipes, so no subclass can make the recently-cooked
    // collection accept additions.
    if (isRecentlyCookedCollection())
        return false;
    return allowsSubRecipes();
}

QString RecipeCollection::recipeSummary(qsizetype count)
{
    // Three recipes count as one day of cooking: 7 recipes give 7 / 3 = 2.33 days, shown with two
    // decimals.
    const double days = double(count) / 3.0;
    const QString recipes = count == 1 ? QCoreApplication::translate("RecipeCollection", "%1 recipe")
                                       : QCoreApplication::translate("RecipeCollection", "%1 recipes");
    // Only exactly one day (three recipes) reads as singular: "1.33 days".
    const QString dayText = count == 3 ? QCoreApplication::translate("RecipeCollection", "%1 day")
                                       : QCoreApplication::translate("RecipeCollection", "%1 days");
    return recipes.arg(count) + QStringLiteral(", ") + dayText.arg(days, 0, 'f', 2);
}

QString RecipeCollection::collectionImageName() const
{
    // A null override means none is set; an empty but non-null override is returned as it is and
    // yields a title without an icon.
    if (!m_collectionImageName.isNull())
        return m_collectionImageName;
    return defaultCollectionImageName();
}

QString RecipeCollection::defaultCollectionImageName() const
{
    Log::log(QStringLiteral("collectionImageName should be implemented by subclass"));
    return QString();
}

void RecipeCollection::setCollectionImageName(const QString& imageName)
{
    // Qt treats null and empty strings as equal, so nullness is compared too: switching between no
    // override and an empty override is a real change.
    if (imageName == m_collectionImageName && imageName.isNull() == m_collectionImageName.isNull())
        return;
    m_collectionImageName = imageName;
    // The title shows the icon, so it is built again with the new one.
    dropCachedTitle();
}

QString RecipeCollection::name() const
{
    return valueForKey(kNameKey).toString();
}

void RecipeCollection::setName(const QString& name)
{
    QString candidate = name;
    ManagedObjectContext* context = managedObjectContext();
    // No name is not a name to keep unique.
    if (context && !name.isNull()) {
        // Each pass fetches the collections holding the candidate. With "Soups" and "Soups 1"
        // taken by others, the passes try "Soups", then "Soups 1", and the name stored is "Soups
        // 2".
        for (int attempt = 1;; ++attempt) {
            const std::optional<QList<ManagedObject*>> namesakes = collectionsNamed(context, candidate);
            // A failed fetch cannot tell us more on the next try; keep what we have.
            if (!namesakes || namesakes->isEmpty())
                break;
            // On the first pass, finding this collection among the holders means it already owns
            // the name, so the name is kept without a suffix.
            if (attempt == 1 && namesakes->contains(this))
                break;
            // The suffix is built from the original name, not from the previous candidate, so
            // suffixes never stack into "Soups 1 2".
            candidate = name + QStringLiteral(" %1").arg(attempt);
        }
    }
    willChangeValueForKey(kNameKey);
    // Written as a primitive between the change notifications; a null name becomes a null value
    // rather than an empty string.
    setPrimitiveValue(candidate.isNull() ? QVariant() : QVariant(candidate), kNameKey);
    // Dropped before didChange, so observers that read the title in the notification rebuild it
    // from the new name.
    dropCachedTitle();
    didChangeValueForKey(kNameKey);
    // Only the main context's collections are in the source list.
    KitchoraServices* services = KitchoraServices::shared();
    // The source list is re-sorted after a rename, but only on the main thread and only for
    // collections of the shared context.
    if (services && RunLoop::isMainThread() && services->managedObjectContext() == managedObjectContext())
        services->rearrangeCollections();
}

AttributedString RecipeCollection::nameWithImage() const
{
    // Rebuilt only after dropCachedTitle; the cache is mutable so this const getter can fill it.
    if (m_cachedNameWithImage)
        return *m_cachedNameWithImage;
    // The leading space separates the name from the icon inserted at position 0, giving icon,
    // space, name; with no icon the space still leads.
    const QString text = QStringLiteral(" ") + name();
    MutableAttributedString title(text);
    const QString imageName = collectionImageName();
    if (!imageName.isEmpty()) {
        TextAttachment icon;
        icon.cell = TextAttachment::Cell::Image;
        icon.title = imageName;
        const AttributedString iconString(QString(QChar(NSAttachmentCharacter)),
            { { NSAttachmentAttributeName, QVariant::fromValue(icon) } });
        title.insertAttributedString(iconString, 0);
    }
    m_cachedNameWithImage = title;
    return title;
}

void RecipeCollection::setNameWithImage(const QString& name)
{
    // Wraps setName in nameWithImage notifications, so bindings on the title see the rename as a
    // change of that key.
    willChangeValueForKey(kNameWithImageKey);
    setName(name);
    dropCachedTitle();
    didChangeValueForKey(kNameWithImageKey);
}

AttributedString RecipeCollection::nameWithoutImage() const
{
    return AttributedString(name());
}

void RecipeCollection::setNameWithoutImage(const QString& name)
{
    if (isEmpty(name))
        return;
    willChangeValueForKey(kNameWithoutImageKey);
    setName(name);
    didChangeValueForKey(kNameWithoutImageKey);
}

QVariant RecipeCollection::index() const
{
    willAccessValueForKey(kIndexKey);
    const QVariant value = primitiveValueForKey(kIndexKey);
    didAccessValueForKey(kIndexKey);
    return value;
}

void RecipeCollection::setIndex(const QVariant& index)
{
    // The built-in collections are placed again at every launch: the same place is no change.
    const QVariant current = primitiveValueForKey(kIndexKey);
    // Compared as integers, so a stored 1 and a given 1 count as no change and send no
    // notifications; a null on either side always writes.
    if (!current.isNull() && !index.isNull() && current.toLongLong() == index.toLongLong())
        return;
    willChangeValueForKey(kIndexKey);
    setPrimitiveValue(index, kIndexKey);
    didChangeValueForKey(kIndexKey);
}

void RecipeCollection::setDraggable(bool draggable)
{
    // Goes through valueForKey and setValueForKey, which leave "draggable" to the base object, so
    // the write carries its change notifications; an unset value is always written.
    const QVariant current = valueForKey(kDraggableKey);
    if (!current.isNull() && current.toBool() == draggable)
        return;
    setValueForKey(draggable, kDraggableKey);
}

void RecipeCollection::trimImportCollection()
{
    if (!isImportCollection())
        return;
    // For example, with keep at 30 and 35 recipes, the 30 newest by date added stay and the other
    // 5 are removed from this relationship only.
    const qint64 keep = savedImportsCount();
    MutableObjectSet recipes = mutableSetValueForKey(kRecipesKey);
    // Nothing is done when the set is unavailable, already within the limit, or there is no
    // context to read dates from.
    if (!recipes.isValid() || recipes.count() <= keep || !managedObjectContext())
        return;
    const QList<ManagedObject*> members = recipes.allObjects();
    const QList<ManagedObject*> kept = newestRecipes(managedObjectContext(), members, keep);
    // A set makes each membership test cheap while collecting the recipes to drop.
    const QSet<ManagedObject*> keptSet(kept.cbegin(), kept.cend());
    QList<ManagedObject*> dropped;
    for (ManagedObject* recipe : members) {
        if (!keptSet.contains(recipe))
            dropped.append(recipe);
    }
    // Removed through the mutable relationship set, so the change is recorded on the collection.
    recipes.removeObjects(dropped);
}

qint64 RecipeCollection::savedImportsCount()
{
    const qint64 keep = UserDefaults::standardUserDefaults().integerForKey(KRSavedImportsCount);
    // Unset (or nonsense) would otherwise empty the collection.
    return keep <= 0 ? kDefaultSavedImportsCount : keep;
}

QList<ManagedObject*> RecipeCollection::newestRecipes(
    ManagedObjectContext* context, const QList<ManagedObject*>& recipes, qint64 count)
{
    // Each date read once, the recipes left as they are (faults stay faults).
    const QVariantList dates = context->valuesForKey(recipes, QStringLiteral("dateAdded"));
    std::vector<std::pair<QDateTime, ManagedObject*>> dated;
    dated.reserve(size_t(recipes.size()));
    // dates.value(i) gives an invalid variant past the end of the list, which becomes an invalid
    // date and so sorts as oldest.
    for (qsizetype i = 0; i < recipes.size(); ++i)
        dated.emplace_back(dates.value(i).toDateTime(), recipes.at(i));
    // Valid dates go before invalid ones, newest first; two undated recipes compare equal, and
    // stable_sort keeps list order among equals.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        // Recipes without a date count as the oldest.
        if (!a.first.isValid() || !b.first.isValid())
            return a.first.isValid() && !b.first.isValid();
        return a.first > b.first;
    });
    QList<ManagedObject*> newestFirst;
    newestFirst.reserve(std::min<qsizetype>(recipes.size(), count));
    for (const auto& [date, recipe] : dated) {
        // A count of zero or less returns an empty list; a count above the size returns every
        // recipe.
        if (newestFirst.size() >= count)
            break;
        newestFirst.append(recipe);
    }
    return newestFirst;
}

QVariant RecipeCollection::valueForKey(const QString& key) const
{
    // Derived keys are answered by the methods here before the base object's stored values; the
    // calls are virtual, so subclass versions of canAdd or summaryString apply.
    if (key == kNameWithImageKey)
        return QVariant::fromValue(nameWithImage());
    if (key == kNameWithoutImageKey)
        return QVariant::fromValue(nameWithoutImage());
    if (key == QLatin1String("collectionImageName"))
        return collectionImageName();
    if (key == QLatin1String("summaryString"))
        return summaryString();
    if (key == QLatin1String("canAdd"))
        return canAdd();
    if (key == QLatin1String("allowsSubRecipes"))
        return allowsSubRecipes();
    if (key == QLatin1String("canEditPredicate"))
        return canEditPredicate();
    if (key == QLatin1String("isSmartCollection"))
        return isSmartCollection();
    if (key == QLatin1String("isInvincible"))
        return isInvincible();
    if (key == QLatin1String("isLibrary"))
        return isLibrary();
    if (key == QLatin1String("isSearchCache"))
        return isSearchCache();
    if (key == QLatin1String("isImportCollection"))
        return isImportCollection();
    if (key == QLatin1String("isRecentlyCookedCollection"))
        return isRecentlyCookedCollection();
    if (key == QLatin1String("isGroceryListsCollection"))
        return isGroceryListsCollection();
    if (key == QLatin1String("isDeviceCollection"))
        return isDeviceCollection();
    if (key == QLatin1String("isDevicesFolder"))
        return isDevicesFolder();
    return Super::valueForKey(key);
}

void RecipeCollection::setValueForKey(const QVariant& value, const QString& key)
{
    // Bound text fields hand over plain or attributed text.
    const auto text = [&value] {
        if (value.userType() == qMetaTypeId<AttributedString>())
            return value.value<AttributedString>().string();
        return value.toString();
    };
    if (key == kNameKey) {
        // A null value clears the name, which skips the uniqueness check in setName; any other
        // text goes through that check.
        setName(value.isNull() ? QString() : text());
        return;
    }
    if (key == kNameWithImageKey) {
        setNameWithImage(text());
        return;
    }
    if (key == kNameWithoutImageKey) {
        // Through setNameWithoutImage, an empty edit is ignored rather than blanking the name.
        setNameWithoutImage(text());
        return;
    }
    if (key == kIndexKey) {
        setIndex(value);
        return;
    }
    if (key == QLatin1String("collectionImageName")) {
        setCollectionImageName(value.isNull() ? QString() : value.toString());
        return;
    }
    Super::setValueForKey(value, key);
}

QStringList RecipeCollection::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Observers of either title key are also notified whenever name changes.
    if (key == kNameWithImageKey || key == kNameWithoutImageKey)
        return { kNameKey };
    return Super::keyPathsForValuesAffectingValueForKey(key);
}

void RecipeCollection::awakeFromInsert()
{
    Super::awakeFromInsert();
    // Goes through setName, so a new collection becomes "untitled collection 1" when another
    // collection already holds the default name.
    setName(KRCollectionDefaultName);
}

void RecipeCollection::awakeFromFetch()
{
    Super::awakeFromFetch();
    // Fills defaults directly as primitives, without the change notifications the setters send; an
    // unset draggable becomes true.
    if (primitiveValueForKey(kDraggableKey).isNull())
        setPrimitiveValue(true, kDraggableKey);
    // The search cache is pinned undraggable at index 1, and each write is made only when the
    // stored value differs.
    if (isSearchCache()) {
        if (primitiveValueForKey(kDraggableKey).toBool())
            setPrimitiveValue(false, kDraggableKey);
        if (primitiveValueForKey(kIndexKey).isNull() || primitiveValueForKey(kIndexKey).toLongLong() != 1)
            setPrimitiveValue(1, kIndexKey);
    }
}

void RecipeCollection::willTurnIntoFault()
{
    // The icon override is not stored, so it is cleared together with the cached title before the
    // base object faults.
    m_collectionImageName = QString();
    dropCachedTitle();
    Super::willTurnIntoFault();
}
