/*
 * Keeps the list of recipes shown for one collection in step with its managed object context,
 * through the context's change, save and teardown notifications. Each change is sorted into a
 * pending level. Levels merge by the larger value, and one main run loop post applies them in
 * followPendingChanges, unless following is held. A sorted, unfiltered manual collection with no
 * unsaved recipe or collection changes is listed from the store's member keys as deferred content,
 * so a recipe is woken only when its row is read. Any other collection is set as plain content of
 * recipe objects. Removing recipes goes through planRemoval, an optional confirmation alert,
 * unlinking from the collection and deleting recipes that are in no other collection.
 */
#include "RecipeArrayController.h"

#include "EntityDescription.h"
#include "KeyValueCoding.h"
#include "KitchoraController.h"
#include "Localized.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManualCollection.h"
#include "Presenter.h"
#include "RecipeMO.h"
#include "RunLoop.h"
#include "SmartCollection.h"
#include "UserDefaults.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

namespace
{

// Returns the object only when it is a RecipeMO; any other object, or a variant holding none,
// gives null.
ManagedObject* recipeOf(const QVariant& object)
{
    auto* recipe = object.value<ManagedObject*>();
    return dynamic_cast<RecipeMO*>(recipe) ? recipe : nullptr;
}

bool isRecipe(const ManagedObject* object)
{
    return dynamic_cast<const RecipeMO*>(object) != nullptr;
}

// Objects whose names the list shows through its recipes (the category and cuisine columns).
bool isShownThroughRecipes(const ManagedObject* object)
{
    // An object with no entity is never counted as shown through recipes.
    const EntityDescription* entity = object->entity();
    if (!entity)
        return false;
    const QString name = entity->name();
    return name == QLatin1String("Category") || name == QLatin1String("Cuisine")
        || name == QLatin1String("Kitchen");
}

// Sorting thousands of recipes reads their first key from the store in one pass, the recipes left
// as faults: a recipe is woken only when its row is shown or used.
QVariantList valuesForKeyPath(const QVariantList& objects, const QString& keyPath)
{
    // Every object must be a non-null managed object from a single context, or the result is an
    // empty list.
    QList<ManagedObject*> recipes;
    recipes.reserve(objects.size());
    ManagedObjectContext* context = nullptr;
    for (const QVariant& object : objects) {
        ManagedObject* recipe = object.value<ManagedObject*>();
        if (!recipe || (context && recipe->managedObjectContext() != context))
            return {};
        context = recipe->managedObjectContext();
        recipes.append(recipe);
    }
    if (!context)
        return {};
    // With no dot, dot is -1 and left(-1) returns the whole path, so a plain key is read in one
    // pass and returned.
    const qsizetype dot = keyPath.indexOf(u'.');
    QVariantList values = context->valuesForKey(recipes, keyPath.left(dot));
    if (dot < 0)
        return values;
    // The rest of the path is read once for each object the first key leads to (a category).
    const QString rest = keyPath.mid(dot + 1);
    // Caches by pointer, so each distinct target is read once. Example: for "category.name", 3000
    // recipes in 12 categories give one bulk read of "category" and 12 reads of "name".
    QHash<const void*, QVariant> read;
    for (QVariant& value : values) {
        const KeyValueCoding* next = KeyValueCoding::fromVariant(value);
        // A value that is not key-value coding, such as a recipe with no category, becomes a null
        // variant.
        if (!next) {
            value = QVariant();
            continue;
        }
        auto it = read.constFind(next);
        if (it == read.constEnd())
            it = read.insert(next, next->valueForKeyPath(rest));
        value = *it;
    }
    return values;
}

} // namespace

RecipeArrayController::RecipeArrayController()
    : RecipeArrayController(Outlets {})
{
}

RecipeArrayController::RecipeArrayController(Outlets outlets)
    : m_outlets(std::move(outlets))
{
    setEntityName(QStringLiteral("Recipe"));
    // Sorting reads its values through valuesForKeyPath above, rather than object by object.
    setValuesForKeyPath(valuesForKeyPath);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observers listen to every context (sender nullptr), and each handler checks the notification
    // against m_context itself.
    m_changeObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
            [this](const Notification& notification) { objectsDidChange(notification); }));
    m_contextEndObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::WillBeDestroyedNotification, nullptr,
            [this](const Notification& notification) {
                // The context takes its objects with it: the list lets go of them first.
                if (m_context && notification.object == m_context)
                    setCollection(nullptr);
            }));
    m_saveObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::DidSaveNotification, nullptr,
            [this](const Notification& notification) { contextDidSave(notification); }));
}

RecipeArrayController::~RecipeArrayController()
{
    // A post still waiting would call followPendingChanges on a destroyed controller.
    RunLoop::cancel(m_followPost);
}

void RecipeArrayController::objectsDidChange(const Notification& notification)
{
    // Ignores notifications from other contexts, or while no collection is shown.
    if (!m_collection || !m_context || notification.object != m_context)
        return;
    const QVariantMap& info = notification.userInfo;
    // Invalidation skips the finer classification below and reloads at once, with m_followingStore
    // set for the reload and restored after it.
    if (info.contains(ManagedObjectContext::InvalidatedObjectsKey)) {
        // Invalidated objects may be gone by the next pass: the list lets go of them now.
        if (ManagedObjectContext::objectsInUserInfo(info, ManagedObjectContext::InvalidatedObjectsKey)
                .contains(m_collection)) {
            setCollection(nullptr);
            return;
        }
        if (auto* smart = dynamic_cast<SmartCollection*>(m_collection))
            smart->refresh(notification);
        const bool wasFollowing = std::exchange(m_followingStore, true);
        reloadContent();
        m_followingStore = wasFollowing;
        return;
    }
    auto* smart = dynamic_cast<SmartCollection*>(m_collection);
    const QList<ManagedObject*> inserted
        = ManagedObjectContext::objectsInUserInfo(info, ManagedObjectContext::InsertedObjectsKey);
    const QList<ManagedObject*> updated
        = ManagedObjectContext::objectsInUserInfo(info, ManagedObjectContext::UpdatedObjectsKey);
    const QList<ManagedObject*> deleted
        = ManagedObjectContext::objectsInUserInfo(info, ManagedObjectContext::DeletedObjectsKey);
    const auto anyOf = [](const QList<ManagedObject*>& objects, auto&& test) {
        return std::any_of(objects.begin(), objects.end(), test);
    };
    // Which recipes belong here may have changed: a manual collection's membership shows as a
    // change of the collection, a smart collection's as a change of any recipe.
    if (m_pending != Pending::Reload) {
        // Membership changes when the collection itself changed or went away, a recipe was
        // inserted, any recipe changed under a smart collection's predicate, or a listed object
        // was deleted.
        const bool membership = updated.contains(m_collection) || deleted.contains(m_collection)
            || anyOf(inserted, isRecipe) || (smart && anyOf(updated, isRecipe)) || listsAnyOf(deleted);
        // A deleted recipe leaves the list at once, held or not.
        const bool wasHeld = std::exchange(m_followingHeld, m_followingHeld && deleted.isEmpty());
        if (membership) {
            setPending(Pending::Reload);
        } else if (anyOf(updated, isShownThroughRecipes) || listsAnyOf(mayMove(updated))) {
            setPending(Pending::Rearrangement);
        } else if (listsAnyOf(updated)) {
            // The recipe page fills in a shown recipe's empty parts: sorting thousands again
            // would give the same order.
            m_valuesChanged = true;
            // Passing None keeps the level waiting (max) but makes sure a post exists to send the
            // values change.
            setPending(Pending::None);
        }
        m_followingHeld = wasHeld;
    }
    // The collection drops its stale result itself too, but perhaps only after this list.
    if (smart && m_pending == Pending::Reload)
        smart->refresh(notification);
}

void RecipeArrayController::holdFollowing(bool held)
{
    // Releasing the hold posts for changes that gathered while it was on.
    m_followingHeld = held;
    if (!held && m_pending != Pending::None)
        setPending(m_pending);
}

void RecipeArrayController::setPending(Pending pending)
{
    // The larger level stays, by the enum's order, so a waiting Reload is never lowered to
    // Rearrangement.
    m_pending = std::max(m_pending, pending);
    // Only one post is kept at a time; while held, the level is stored but nothing is posted.
    if (!m_followPost && !m_followingHeld)
        m_followPost = RunLoop::postToMain([this] {
            m_followPost = 0;
            followPendingChanges();
        });
}

void RecipeArrayController::clearPending()
{
    m_pending = Pending::None;
    m_valuesChanged = false;
    // Cancels the post too, so changes already applied are not followed a second time.
    RunLoop::cancel(m_followPost);
    m_followPost = 0;
}

void RecipeArrayController::followPendingChanges()
{
    const Pending pending = m_pending;
    const bool valuesChanged = m_valuesChanged;
    // The state is cleared before acting, so changes raised during the reload start a fresh level
    // and post.
    clearPending();
    const bool wasFollowing = std::exchange(m_followingStore, true);
    bool arranged = true;
    if (pending == Pending::Reload) {
        reloadContent();
    } else if (pending == Pending::Rearrangement) {
        rearrangeObjects();
    } else if (std::optional<StoredMemberOrder::Members> members
        = pending == Pending::Keys && !hasDeferredContent() ? storedMembers() : std::nullopt) {
        listMembers(std::move(*members));
    } else {
        arranged = false;
    }
    // A new arrangement shows the new values as well.
    if (valuesChanged && !arranged)
        notify(Change::Values);
    m_followingStore = wasFollowing;
}

QList<ManagedObject*> RecipeArrayController::mayMove(const QList<ManagedObject*>& updated) const
{
    QList<ManagedObject*> moving;
    for (ManagedObject* object : updated) {
        // Under a filter predicate any updated recipe may enter or leave, so it counts; without
        // one, only a changed sort key can move it.
        if (isRecipe(object) && (filterPredicate() || sortKeysMayHaveChanged(object)))
            moving.append(object);
    }
    return moving;
}

bool RecipeArrayController::sortKeysMayHaveChanged(const ManagedObject* recipe) const
{
    const EntityDescription* entity = recipe->entity();
    // A recipe with no entity, or one not yet saved, has no committed values to compare with, so
    // it may always move.
    if (!entity || recipe->isInserted())
        return true;
    for (const SortDescriptor& descriptor : sortDescriptors()) {
        // Only the first part of the key path is checked. Example: "category.name" compares the
        // recipe's committed category with its current one.
        const QString key = descriptor.key().section(u'.', 0, 0);
        // A key worked out from others may change with any of them.
        const RelationshipDescription* relationship = entity->relationshipNamed(key);
        if ((!entity->attributeNamed(key) && !relationship) || (relationship && relationship->isToMany()))
            return true;
        // A changed value of that key may move the recipe.
        if (recipe->committedValuesForKeys({ key }).value(key) != recipe->primitiveValueForKey(key))
            return true;
    }
    return false;
}

void RecipeArrayController::setCollection(ManagedObject* collection)
{
    // Reselecting the same live manual collection in its own context, with nothing waiting, keeps
    // the current list when m_keepsUnchangedContent allows it.
    if (m_keepsUnchangedContent && collection && collection == m_collection && m_pending == Pending::None
        && !collection->isDeleted() && dynamic_cast<const ManualCollection*>(collection)
        && m_context == collection->managedObjectContext())
        return;
    // Reading the content anew takes in whatever changes were waiting.
    clearPending();
    m_collection = collection;
    m_context = collection ? collection->managedObjectContext() : nullptr;
    if (std::optional<StoredMemberOrder::Members> members = storedMembers()) {
        listMembers(std::move(*members));
        return;
    }
    QVariantList content;
    // Deleted recipes are left out of the plain content.
    for (ManagedObject* recipe : recipesOf(collection)) {
        if (recipe && !recipe->isDeleted())
            content.append(QVariant::fromValue(recipe));
    }
    setContent(content);
    // Plain content has no member keys, so listsAnyOf and placesOf fall back to the content.
    m_members.reset();
}

bool RecipeArrayController::storeMayDiffer() const
{
    // True when the context holds unsaved changes to the collection or any recipe, which the
    // stored member order would not show yet.
    const auto changes = [this](const QList<ManagedObject*>& objects) {
        return std::any_of(objects.begin(), objects.end(),
            [this](const ManagedObject* object) { return object == m_collection || isRecipe(object); });
    };
    return changes(m_context->insertedObjects()) || changes(m_context->updatedObjects())
        || changes(m_context->deletedObjects());
}

std::optional<StoredMemberOrder::Members> RecipeArrayController::storedMembers()
{
    // Without sort descriptors the list keeps the collection's own order, which is not the store's.
    auto* manual = dynamic_cast<ManualCollection*>(m_collection);
    // Only a manual collection with sort descriptors, no filter and no unsaved recipe or
    // collection changes is listed from the store.
    if (!manual || manual->isDeleted() || !m_context || filterPredicate() || sortDescriptors().isEmpty()
        || storeMayDiffer())
        return std::nullopt;
    return m_storedOrder.membersOf(manual, QStringLiteral("recipes"), sortDescriptors());
}

void RecipeArrayController::listMembers(StoredMemberOrder::Members listed)
{
    // The content's functions keep their own list: the arrangement they replace is read with its own.
    auto members = std::make_shared<StoredMemberOrder::Members>(std::move(listed));
    DeferredContent content;
    content.count = [members] { return members->size(); };
    content.objectAt = [this, members](qsizetype index) {
        // Gives an invalid variant once the context is gone, or when no object answers the
        // member's ID.
        ManagedObject* recipe = m_context ? m_context->objectWithID(members->idAt(index)) : nullptr;
        return recipe ? QVariant::fromValue(recipe) : QVariant();
    };
    content.indexesOf = [this, members](const QVariantList& objects) { return placesOf(*members, objects); };
    content.drop = [members](const QList<qsizetype>& indexes) {
        // Erases from the back, so each earlier index still points at its member; this needs the
        // indexes in ascending order.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            members->keys.erase(members->keys.begin() + *it);
            // Entities are kept per member only when the list has no single entity.
            if (!members->entity)
                members->entities.erase(members->entities.begin() + *it);
        }
    };
    content.rearrange = [this, members] {
        // Returns false when the collection can no longer be read from the store, and the list is
        // left as it was.
        std::optional<StoredMemberOrder::Members> fresh = storedMembers();
        if (fresh)
            *members = std::move(*fresh);
        return fresh.has_value();
    };
    setDeferredContent(std::move(content));
    m_members = members;
}

QList<qsizetype> RecipeArrayController::placesOf(
    const StoredMemberOrder::Members& members, const QVariantList& objects) const
{
    const auto keyOf = [this, &members](const QVariant& object) -> std::optional<qint64> {
        const auto* recipe = object.value<ManagedObject*>();
        // Objects from another context, unsaved objects with temporary IDs, and objects from
        // another store have no key here and are skipped.
        if (!recipe || recipe->managedObjectContext() != m_context)
            return std::nullopt;
        const ManagedObjectID id = recipe->objectID();
        if (id.isTemporaryID() || id.storeNumber() != members.storeNumber)
            return std::nullopt;
        return id.referenceKey();
    };
    const std::vector<qint64>& keys = members.keys;
    QList<qsizetype> places;
    // A few are looked for along the keys; many through a table of them.
    QHash<qint64, qsizetype> byKey;
    // Above 8 objects a hash of all keys is built; fewer are each found by a linear search of the
    // keys.
    if (objects.size() > 8) {
        byKey.reserve(qsizetype(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
            byKey.insert(keys[i], qsizetype(i));
    }
    for (const QVariant& object : objects) {
        const std::optional<qint64> key = keyOf(object);
        if (!key)
            continue;
        if (!byKey.isEmpty()) {
            if (auto it = byKey.constFind(*key); it != byKey.constEnd())
                places.append(*it);
            continue;
        }
        const auto it = std::find(keys.begin(), keys.end(), *key);
        if (it != keys.end())
            places.append(qsizetype(it - keys.begin()));
    }
    // Sorted and without repeats, as drop needs. Example: the same recipe given twice at place 7
    // yields one 7.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

bool RecipeArrayController::listsAnyOf(const QList<ManagedObject*>& objects) const
{
    if (objects.isEmpty())
        return false;
    // With member keys a recipe counts only if its key is listed; non-recipes never count.
    if (hasDeferredContent() && m_members) {
        QVariantList recipes;
        for (ManagedObject* object : objects) {
            if (isRecipe(object))
                recipes.append(QVariant::fromValue(object));
        }
        return !placesOf(*m_members, recipes).isEmpty();
    }
    // The set costs a walk of the list: only for changes that may concern it.
    const QVariantList listed = content();
    QSet<const ManagedObject*> set;
    set.reserve(listed.size());
    for (const QVariant& object : listed)
        set.insert(object.value<ManagedObject*>());
    return std::any_of(
        objects.begin(), objects.end(), [&set](const ManagedObject* object) { return set.contains(object); });
}

void RecipeArrayController::contextDidSave(const Notification& notification)
{
    // Saved, the recipes made for sorting here are the store's again: the list goes back to its
    // keys on the next pass.
    if (m_collection && m_context && notification.object == m_context && !hasDeferredContent()
        && dynamic_cast<ManualCollection*>(m_collection) && !filterPredicate())
        setPending(Pending::Keys);
}

ManagedObject* RecipeArrayController::recipeAt(qsizetype index) const
{
    return objectAt(index).value<ManagedObject*>();
}

qsizetype RecipeArrayController::indexOfRecipe(const ManagedObject* recipe) const
{
    // A null recipe is never listed and gives -1.
    if (!recipe)
        return -1;
    return indexOfArrangedObject(QVariant::fromValue(const_cast<ManagedObject*>(recipe)));
}

QList<ManagedObject*> RecipeArrayController::selectedRecipes() const
{
    QList<ManagedObject*> recipes;
    for (const QVariant& object : selectedObjects())
        recipes.append(object.value<ManagedObject*>());
    return recipes;
}

QString RecipeArrayController::itemCountString() const
{
    // Deferred content counts its members; plain content counts its objects.
    return itemCountString(hasDeferredContent() ? count() : content().size());
}

QString RecipeArrayController::itemCountString(qsizetype count)
{
    // Example: 1 gives "1 Recipe", 0 gives "0 Recipes", 3 gives "3 Recipes".
    if (count == 1)
        return localized("1 Recipe");
    return QStringLiteral("%1 %2").arg(count).arg(localized("Recipes"));
}

QList<ManagedObject*> RecipeArrayController::recipesOf(ManagedObject* collection)
{
    // Null or deleted collections, and objects of any other kind, list no recipes.
    if (!collection || collection->isDeleted())
        return {};
    if (const auto* smart = dynamic_cast<const SmartCollection*>(collection))
        return smart->recipes();
    if (const auto* manual = dynamic_cast<const ManualCollection*>(collection))
        return manual->recipes();
    // A folder holds collections, not recipes.
    return {};
}

QVariant RecipeArrayController::newObject()
{
    // With no selected collection, or one with no context, no recipe is made and an invalid
    // variant is returned.
    ManagedObject* selected = m_outlets.selectedCollection ? m_outlets.selectedCollection() : nullptr;
    ManagedObjectContext* context = selected ? selected->managedObjectContext() : nullptr;
    if (!context)
        return {};
    ManagedObject* recipe
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context);
    auto* collection = dynamic_cast<ManualCollection*>(selected);
    auto* mo = dynamic_cast<RecipeMO*>(recipe);
    // The new recipe joins the selected collection only when that collection is manual and accepts
    // additions.
    if (mo && collection && collection->canAdd())
        mo->addCollectionsObject(collection);
    return recipe ? QVariant::fromValue(recipe) : QVariant();
}

void RecipeArrayController::add()
{
    ArrayController::add();
    // The new recipe's own change may be waiting: the add delegate gets its place in the order.
    followPendingChanges();
    if (!selectsInsertedObjects() || selectionIndex() < 0)
        return;
    if (m_outlets.didAddObjectAtIndex)
        m_outlets.didAddObjectAtIndex(*this, selectionIndex());
    const bool editing = m_outlets.recipePageEditable && m_outlets.recipePageEditable();
    if (!editing && m_outlets.editRecipe) {
        // The recipe page takes the new selection first.
        const std::function<void()> edit = m_outlets.editRecipe;
        // Posted so the recipe page takes the new selection before editing starts.
        RunLoop::postAfterDelay(0.0, [edit] { edit(); });
    }
}

bool RecipeArrayController::canAdd() const
{
    ManagedObject* selected = m_outlets.selectedCollection ? m_outlets.selectedCollection() : nullptr;
    const auto* collection = dynamic_cast<const ManualCollection*>(selected);
    // Recipes can only be added to a live manual collection that accepts them.
    return collection && !collection->isDeleted() && collection->canAdd();
}

RecipeArrayController::RemovalPlan RecipeArrayController::planRemoval(
    ManagedObject* collection, const QList<ManagedObject*>& recipes)
{
    RemovalPlan plan;
    // The list's collection as the main context has it now; a collection gone meanwhile is none.
    auto* kind = dynamic_cast<RecipeCollection*>(collection);
    // Smart and import collections, deleted ones and objects that are not recipe collections
    // refuse any removal.
    if (!kind || kind->isDeleted() || kind->isSmartCollection() || kind->isImportCollection()) {
        plan.refused = true;
        return plan;
    }
    for (ManagedObject* recipe : recipes) {
        if (!isRecipe(recipe) || recipe->isDeleted())
            continue;
        // Leaving the library, or the last collection, is leaving the store.
        bool elsewhere = false;
        // Counts the recipe's other live collections. Example: in "Soups" and "Winter", removed
        // from Soups, it is only unlinked; in Soups alone, it is deleted.
        for (const ManagedObject* other : recipe->objectsForKey(QStringLiteral("collections")))
            elsewhere = elsewhere || (other != collection && !other->isDeleted());
        (kind->isLibrary() || !elsewhere ? plan.deleted : plan.removed).append(recipe);
    }
    return plan;
}

QString RecipeArrayController::removalQuestion(const ManagedObject* collection, const RemovalPlan& plan)
{
    const qsizetype count = plan.deleted.size() + plan.removed.size();
    // With nothing only unlinked, the question asks about deleting rather than removing.
    if (plan.removed.isEmpty())
        return count > 1 ? localized("Are you sure you want to delete the selected recipes?")
                         : localized("Are you sure you want to delete the selected recipe?");
    const auto* kind = dynamic_cast<const RecipeCollection*>(collection);
    const QString name = kind ? kind->name() : QString();
    QString question = count > 1
        ? localized("Are you sure you want to remove the selected recipes from the collection “%1”?")
        : localized("Are you sure you want to remove the selected recipe from the collection “%1”?");
    question = question.arg(name);
    // Only unlinked recipes stay; a mixed plan warns that some are deleted.
    if (plan.deleted.isEmpty())
        return question + u' '
            + (count > 1 ? localized("They stay in your other collections and in the library.")
                         : localized("It stays in your other collections and in the library."));
    return question + u' ' + localized("Those that are in no other collection are deleted from the library.");
}

QStringList RecipeArrayController::removalButtons(const RemovalPlan& plan)
{
    // Button 0 reads Delete or Remove to match the question; Cancel follows it.
    return { plan.removed.isEmpty() ? localized("Delete") : localized("Remove"), localized("Cancel") };
}

bool RecipeArrayController::confirmRemoval(const RemovalPlan& plan) const
{
    // With no presenter, off the main thread, or with the confirmation setting off, removal goes
    // on without asking.
    if (!m_outlets.presenter || !RunLoop::isMainThread()
        || !UserDefaults::standardUserDefaults().boolForKey(KRConfirmsRecipeDelete))
        return true;
    ManagedObject* selected = m_outlets.selectedCollection ? m_outlets.selectedCollection() : nullptr;
    // The first button goes on; any other answer is the panel's abort.
    return m_outlets.presenter->runAlert(removalQuestion(selected, plan), removalButtons(plan)) == 0;
}

void RecipeArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    const QVariant object = objectAt(index);
    if (object.isValid())
        removeAsked({ object });
}

void RecipeArrayController::removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes)
{
    QVariantList objects;
    // The set drops repeated indexes; the objects' order then follows the set, not the indexes.
    for (qsizetype index : QSet<qsizetype>(indexes.begin(), indexes.end())) {
        const QVariant object = objectAt(index);
        if (object.isValid())
            objects.append(object);
    }
    removeAsked(objects);
}

void RecipeArrayController::removeObject(const QVariant& object)
{
    removeAsked({ object });
}

void RecipeArrayController::removeObjects(const QVariantList& objects)
{
    removeAsked(objects);
}

void RecipeArrayController::removeAsked(const QVariantList& objects)
{
    QList<ManagedObject*> recipes;
    QVariantList others;
    for (const QVariant& object : objects) {
        // Non-recipe objects leave the list without any change to the store.
        if (ManagedObject* recipe = recipeOf(object))
            recipes.append(recipe);
        else if (object.isValid())
            others.append(object);
    }
    dropObjects(others);
    if (recipes.isEmpty())
        return;

    Log::log(QStringLiteral("Handling recipe delete"));
    ManagedObject* selected = m_outlets.selectedCollection ? m_outlets.selectedCollection() : nullptr;
    const RemovalPlan plan = planRemoval(selected, recipes);
    // Removing from a refused collection only beeps.
    if (plan.refused) {
        beep();
        return;
    }
    if (!confirmRemoval(plan))
        return;
    // The question may have run an event loop: the plan holds only if the selection is the same.
    if (selected != (m_outlets.selectedCollection ? m_outlets.selectedCollection() : nullptr))
        return;
    // The plan was not refused, so the selection is a RecipeCollection.
    auto* collection = static_cast<RecipeCollection*>(selected);
    QSet<ManagedObjectContext*> contexts;
    // Every planned recipe is unlinked from this collection; the contexts touched are kept for
    // processing.
    for (ManagedObject* recipe : plan.removed + plan.deleted) {
        if (recipe->isDeleted() || !recipe->managedObjectContext())
            continue;
        static_cast<RecipeMO*>(recipe)->removeCollectionsObject(collection);
        contexts.insert(recipe->managedObjectContext());
    }
    // Deletion follows unlinking, only for recipes in no other collection, or removed from the
    // library.
    for (ManagedObject* recipe : plan.deleted) {
        if (!recipe->isDeleted() && recipe->managedObjectContext())
            recipe->managedObjectContext()->deleteObject(recipe);
    }
    // Each touched context processes its changes before the recipes leave the list.
    for (ManagedObjectContext* context : contexts)
        context->processPendingChanges();
    QVariantList gone;
    for (ManagedObject* recipe : plan.removed + plan.deleted)
        gone.append(QVariant::fromValue(recipe));
    dropObjects(gone);
}

void RecipeArrayController::beep() const
{
    // Without a beep outlet a refused removal gives no signal.
    if (m_outlets.beep)
        m_outlets.beep();
}
