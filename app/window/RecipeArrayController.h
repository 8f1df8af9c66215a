#pragma once

#include "ArrayController.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "StoredMemberOrder.h"

#include <QString>
#include <functional>
#include <memory>

class ManagedObject;
class ManagedObjectContext;
class Presenter;

// The recipe list's content: the recipes of the collection selected in the source list, kept in
// step with every change of that collection's context, whoever made it (the recipe page, scripts,
// imports, devices, undo): new recipes appear, deleted ones go, changed ones are arranged again
// (only shown anew where what the list sorts by is as saved and no filter is set), and the
// selection stays on the same recipes. The changes of one pass of the run loop are
// followed together on the next post to it, before the window paints: an import posts a change
// per recipe, and each would otherwise read and sort the whole library again. Knows what removing
// a recipe means there: it leaves that collection only, and a recipe left in no collection, or
// removed from the library, is deleted. Removal asks first when KRConfirmsRecipeDelete is on, once
// for however many recipes, in words that say which of the two will happen. A manual collection
// whose recipes the store holds as the context does (no unsaved recipe change) is listed in the
// store's order as row keys, and a recipe is made only when its row is used; otherwise, and with
// a filter, every recipe is made and sorted here. After a save the list goes back to the keys and
// lets go of the recipes it made. Main thread only.
class RecipeArrayController : public ArrayController
{
public:
    // What removing recipes from the list of a collection does to each of them.
    struct RemovalPlan {
        bool refused = false; // no collection, or one that fills itself
        QList<ManagedObject*> deleted; // gone from the store
        QList<ManagedObject*> removed; // out of the collection, still in others
    };

    // What the controller reaches outside itself; empty functions do nothing.
    struct Outlets {
        // The collection selected in the source list, or nullptr.
        std::function<ManagedObject*()> selectedCollection;
        // Confirmations; none: removal never asks.
        Presenter* presenter = nullptr;
        // A refused removal.
        std::function<void()> beep;
        // Told of each recipe add() inserted, with its index in the arranged objects.
        std::function<void(RecipeArrayController&, qsizetype)> didAddObjectAtIndex;
        // Whether the recipe page is in editing mode, and the way to put it there.
        std::function<bool()> recipePageEditable;
        std::function<void()> editRecipe;
    };

    RecipeArrayController();
    explicit RecipeArrayController(Outlets outlets);
    ~RecipeArrayController() override;

    void setOutlets(Outlets outlets) { m_outlets = std::move(outlets); }
    const Outlets& outlets() const { return m_outlets; }

    // Shows the recipes `collection` holds (a manual collection's, the library's included; the
    // recipes a smart collection matches; none for a folder or nullptr), without deleted ones.
    void setCollection(ManagedObject* collection);
    ManagedObject* collection() const { return m_collection; }
    // While set, showing the manual collection already shown, with no change of the store told
    // since, keeps the list as it is: for a caller that only makes sure (the end of the launch), on
    // a library of thousands whose reading and sorting would give the same list.
    void setKeepsUnchangedContent(bool keeps) { m_keepsUnchangedContent = keeps; }
    // Reads the collection's recipes again.
    void reloadContent() { setCollection(m_collection); }
    // Whether the list holds row keys rather than recipes (see above).
    bool listsStoredOrder() const { return hasDeferredContent(); }
    // "Objects did change" of any context; only the listed collection's context counts. Told by
    // the notification centre; the list follows on the next pass of the run loop, or at
    // followPendingChanges().
    void objectsDidChange(const Notification& notification);
    // Follows the changes told since the list last followed the store, now: for code that reads
    // the list right after changing the store.
    void followPendingChanges();
    bool hasPendingChanges() const { return m_pending != Pending::None || m_valuesChanged; }
    // While held, the list notes the changes told and follows them once the hold ends (a deletion
    // at once): an opening of thousands of cards adds recipes at every pass, and reading and
    // sorting the library again each time cost more than reading the cards.
    void holdFollowing(bool held);
    // True while the list follows a change of the store: a selection that moves then is the same
    // recipes in new places, not the user's choice.
    bool isFollowingStore() const { return m_followingStore; }
    ManagedObject* recipeAt(qsizetype index) const;
    qsizetype indexOfRecipe(const ManagedObject* recipe) const;
    QList<ManagedObject*> selectedRecipes() const;

    // "1 Recipe", else the count and "Recipes" ("0 Recipes", "12 Recipes").
    QString itemCountString() const;
    static QString itemCountString(qsizetype count);

    // A new recipe in the main context, in the library and in the selected collection when that
    // is a manual collection that takes recipes.
    QVariant newObject() override;
    // Inserts a recipe; when it is selected, tells the add delegate and, unless the recipe page
    // is already editing, puts it into editing mode on the next pass of the run loop.
    void add() override;
    // Whether a new recipe would show in the list: the selected collection is a manual one that
    // takes recipes (the library among them).
    bool canAdd() const;

    void removeObjectAtArrangedObjectIndex(qsizetype index) override;
    void removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes) override;
    void removeObject(const QVariant& object) override;
    void removeObjects(const QVariantList& objects) override;

    static RemovalPlan planRemoval(ManagedObject* collection, const QList<ManagedObject*>& recipes);
    // The question before carrying out `plan` in `collection`, and its buttons (going on first).
    static QString removalQuestion(const ManagedObject* collection, const RemovalPlan& plan);
    static QStringList removalButtons(const RemovalPlan& plan);
    // Whether the user went on with `plan`. Asked only on the main thread with
    // KRConfirmsRecipeDelete on; otherwise true.
    bool confirmRemoval(const RemovalPlan& plan) const;

    // What the collection holds, unordered.
    static QList<ManagedObject*> recipesOf(ManagedObject* collection);

private:
    // Recipes go by the removal rule, after the question; other objects simply leave the list.
    void removeAsked(const QVariantList& objects);
    void beep() const;

    // The collection's recipes in the store's order, when the store's rows are the context's.
    std::optional<StoredMemberOrder::Members> storedMembers();
    bool storeMayDiffer() const;
    // Lists the members as deferred content, which keeps them.
    void listMembers(StoredMemberOrder::Members members);
    QList<qsizetype> placesOf(const StoredMemberOrder::Members& members, const QVariantList& objects) const;
    // Whether any of the objects is listed.
    bool listsAnyOf(const QList<ManagedObject*>& objects) const;
    // The changed recipes whose place in the arrangement may be another now.
    QList<ManagedObject*> mayMove(const QList<ManagedObject*>& updated) const;
    // Whether a value the list sorts by differs from the recipe's saved one.
    bool sortKeysMayHaveChanged(const ManagedObject* recipe) const;
    void contextDidSave(const Notification& notification);

    // What the changes told so far need, the larger winning; Keys: back to the store's order
    // where it answers again (after a save).
    enum class Pending { None, Keys, Rearrangement, Reload };
    void setPending(Pending pending);
    void clearPending();

    Outlets m_outlets;
    ManagedObject* m_collection = nullptr;
    // The collection's context, kept apart: the collection itself may be gone when it ends.
    ManagedObjectContext* m_context = nullptr;
    ScopedObserver m_changeObserver;
    bool m_followingStore = false;
    bool m_keepsUnchangedContent = false;
    Pending m_pending = Pending::None;
    // Listed recipes changed in what the rows show, not in their order.
    bool m_valuesChanged = false;
    RunLoop::Token m_followPost = 0;
    bool m_followingHeld = false;
    ScopedObserver m_contextEndObserver;
    ScopedObserver m_saveObserver;
    StoredMemberOrder m_storedOrder;
    // The listed recipes while the list holds row keys.
    std::shared_ptr<StoredMemberOrder::Members> m_members;
};
