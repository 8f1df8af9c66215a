/*
 * Builds the collection list's behaviour on the tree controller, which holds the selection and
 * reaches the current object context. Inserting, deleting and rule edits change objects in that
 * context, process pending changes, and then rearrange the tree so the model and view follow. The
 * outline view and recipe table are optional; each step that needs one checks for it first. A
 * change of selection sets the recipe table's extra date column, and a sort order saved in a
 * member is brought back when the date column goes. Top-level indexes from 6 on belong to user
 * collections.
 */
#include "CollectionsController.h"

#include "CollectionKindBehaviour.h"
#include "CollectionsOutlineView.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "Folder.h"
#include "KitchoraController.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "Presenter.h"
#include "RecipeCollection.h"
#include "RecipeTableColumns.h"
#include "SmartCollection.h"
#include "SmartCollectionRuleEditor.h"
#include "UserDefaults.h"

#include <QApplication>
#include <algorithm>

namespace
{

const QString kIndex = QStringLiteral("index");
const QString kKind = QStringLiteral("kind");
const QString kParent = QStringLiteral("parent");
const QString kChildren = QStringLiteral("children");

// Built-in collections hold the top-level indexes 0 to 5.
constexpr int kFirstUserIndex = 6;

bool isFolder(const ManagedObject* collection)
{
    return collection && collection->valueForKey(kKind).toString() == KRCollectionKindFolder;
}

} // namespace

// The tree controller gets a lambda, so it asks the application controller for the context on each
// use rather than keeping the one from construction. m_model is declared after m_treeController,
// which is therefore built first.
CollectionsController::CollectionsController(KitchoraController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_treeController([&controller] { return controller.managedObjectContext(); })
    , m_model(m_treeController)
{
    // Called with the number of collections about to be removed; true lets the removal go ahead.
    // With the default off, nothing is asked.
    m_treeController.setConfirmation([this](qsizetype count) {
        if (!UserDefaults::standardUserDefaults().boolForKey(KRConfirmsCollectionDelete))
            return true;
        const QString message = count == 1
            ? tr("Are you sure you want to delete the selected collection? The recipes in it stay in "
                 "the library.")
            : tr("Are you sure you want to delete the %n selected collections? The recipes in them "
                 "stay in the library.",
                nullptr, int(count));
        // runAlert answers the index of the button chosen, so only "Delete", the first, confirms.
        return m_controller.presenter().runAlert(message, { tr("Delete"), tr("Cancel") }) == 0;
    });
    connect(&m_treeController, &CollectionsTreeController::selectionDidChange, this,
        &CollectionsController::selectionDidChange);
}

CollectionsController::~CollectionsController() = default;

void CollectionsController::setCollectionsOutlineView(CollectionsOutlineView* view)
{
    m_outlineView = view;
}

// Besides the sound, beeped lets a listener see the refusal.
void CollectionsController::beep()
{
    QApplication::beep();
    emit beeped();
}

// --- service ---

ManagedObject* CollectionsController::selectedCollection()
{
    // With several rows selected, the last one counts as the collection.
    const QList<ManagedObject*> selected = m_treeController.selectedObjects();
    return selected.isEmpty() ? nullptr : selected.last();
}

// A failed fetch is presented and then treated as an empty list, so the log line still appears.
// Each SmartCollection is refreshed, and pending changes are processed once after all of them.
void CollectionsController::updateSmartCollections()
{
    ManagedObjectContext* context = m_treeController.managedObjectContext();
    if (!context)
        return;
    Error error;
    const std::optional<QList<ManagedObject*>> found = context->executeFetchRequest(
        FetchRequest::fetchRequestWithEntityName(QStringLiteral("SmartCollection")), &error);
    if (!found)
        m_controller.presentError(error);
    const QList<ManagedObject*> smart = found.value_or(QList<ManagedObject*>());
    if (smart.isEmpty())
        Log::logf(QStringLiteral("smart collection refresh: nothing to refresh\n"));
    for (ManagedObject* object : smart) {
        if (auto* collection = dynamic_cast<SmartCollection*>(object))
            collection->refresh();
    }
    context->processPendingChanges();
}

void CollectionsController::rearrangeCollections()
{
    m_treeController.rearrangeObjects();
}

// --- new collections ---

ManagedObject* CollectionsController::newCollection()
{
    // Renaming starts only when there is a view and the insert worked; a null result is returned
    // unchanged.
    ManagedObject* made = insertCollection(NewKind::Collection);
    startRenaming(made);
    return made;
}

ManagedObject* CollectionsController::newFolder()
{
    ManagedObject* made = insertCollection(NewKind::Folder);
    startRenaming(made);
    return made;
}

// The selection from before the insert is kept so that a cancelled rule can bring it back.
ManagedObject* CollectionsController::newSmartCollection()
{
    const QList<ManagedObject*> before = m_treeController.selectedObjects();
    ManagedObject* made = insertCollection(NewKind::SmartCollection);
    auto* smart = dynamic_cast<SmartCollection*>(made);
    if (!smart)
        return made;
    // A smart collection is its rule: without one it would hold every recipe, so cancelling
    // the rule takes the new collection back.
    const std::optional<Predicate> rule = runRuleEditor(std::nullopt);
    if (!rule) {
        ManagedObjectContext* context = m_treeController.managedObjectContext();
        context->deleteObject(made);
        context->processPendingChanges();
        m_treeController.rearrangeObjects();
        m_treeController.setSelectedObjects(before);
        return nullptr;
    }
    smart->setPredicate(*rule);
    // The new rule is processed before renaming starts.
    m_treeController.managedObjectContext()->processPendingChanges();
    startRenaming(made);
    return made;
}

void CollectionsController::startRenaming(ManagedObject* collection)
{
    if (m_outlineView && collection)
        m_outlineView->editCollection(collection);
}

std::optional<Predicate> CollectionsController::runRuleEditor(const std::optional<Predicate>& current)
{
    // An injected editor takes precedence. The sheet is parented on the view, which may be null.
    if (m_ruleEditor)
        return m_ruleEditor(current);
    return SmartCollectionRuleEditor::run(m_outlineView, current);
}

// Requires both the SmartCollection class and the smart-collection kind. A SmartCollection object
// with another kind is refused.
bool CollectionsController::canEditRule(const ManagedObject* collection)
{
    return dynamic_cast<const SmartCollection*>(collection)
        && collection->valueForKey(kKind).toString() == KRCollectionKindSmartCollection;
}

bool CollectionsController::editSmartCollectionRule()
{
    auto* smart = dynamic_cast<SmartCollection*>(selectedCollection());
    if (!canEditRule(smart)) {
        beep();
        return false;
    }
    // The context is taken before the editor runs, because the editor can block while the list
    // changes underneath.
    ManagedObjectContext* context = smart->managedObjectContext();
    const std::optional<Predicate> rule = runRuleEditor(smart->predicate());
    // The collection may have gone while the sheet was open; compared, not touched, until known.
    ManagedObjectContext* now = m_treeController.managedObjectContext();
    // Each check can fail on its own: the user cancelled, the collection had no context, the
    // controller now has another context, the object is no longer registered there, or it was
    // deleted.
    if (!rule || !context || now != context || !context->registeredObjects().contains(smart)
        || smart->isDeleted())
        return false;
    smart->setPredicate(*rule);
    context->processPendingChanges();
    return true;
}

// Siblings are the parent's children, or at the top level the collections with no parent. Deleted
// siblings and ones without an index are skipped. For example, top-level indexes 0 to 5 and 7 give
// 8, top-level indexes 0 to 5 give 6, and an empty folder gives 0.
int CollectionsController::nextIndexAtLevel(ManagedObject* parent)
{
    QList<ManagedObject*> siblings;
    if (parent) {
        siblings = parent->objectsForKey(kChildren);
    } else if (ManagedObjectContext* context = m_treeController.managedObjectContext()) {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
        request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("parent == nil")));
        siblings = context->executeFetchRequest(request).value_or(QList<ManagedObject*>());
    }
    int next = parent ? 0 : kFirstUserIndex;
    for (const ManagedObject* sibling : siblings) {
        if (sibling->isDeleted())
            continue;
        const QVariant index = sibling->valueForKey(kIndex);
        if (index.isValid())
            next = std::max(next, index.toInt() + 1);
    }
    return next;
}

// A missing or multiple selection is only logged. The new collection still goes in, placed by the
// last selected object.
ManagedObject* CollectionsController::insertCollection(NewKind kind)
{
    ManagedObjectContext* context = m_treeController.managedObjectContext();
    if (!context)
        return nullptr;
    QList<ManagedObject*> selected = m_treeController.selectedObjects();
    if (kind != NewKind::SmartCollection) {
        if (selected.isEmpty())
            Log::logf(QStringLiteral("newCollection: no selection unsupported\n"));
        else if (selected.size() > 1)
            Log::logf(QStringLiteral("newCollection: multiple selection unsupported\n"));
    }
    ManagedObject* last = selected.isEmpty() ? nullptr : selected.last();

    // Both tables are indexed by the NewKind value, so their order must stay Collection, Folder,
    // SmartCollection.
    static const QString entities[]
        = { QStringLiteral("ManualCollection"), QStringLiteral("Folder"), QStringLiteral("SmartCollection") };
    static const QString kinds[]
        = { KRCollectionKindManualCollection, KRCollectionKindFolder, KRCollectionKindSmartCollection };
    const int which = int(kind);
    ManagedObject* made = EntityDescription::insertNewObjectForEntityForName(entities[which], context);
    if (!made)
        return nullptr;

    // A smart collection goes into a folder only when that folder is the single selection. With
    // two rows selected and a folder last, a new collection goes into the folder, but a smart
    // collection goes beside it.
    const bool intoFolder = isFolder(last) && (kind != NewKind::SmartCollection || selected.size() == 1);
    ManagedObject* parent = nullptr;
    if (intoFolder) {
        // Into the folder, at the end of its children.
        parent = last;
        made->setValueForKey(nextIndexAtLevel(parent), kIndex);
        if (auto* folder = dynamic_cast<Folder*>(parent))
            folder->addChildrenObject(made);
    } else {
        // At the end of the selected collection's level; the top level without a selection.
        parent = last ? last->objectForKey(kParent) : nullptr;
        // The index is computed before the object joins its folder, so it is not yet counted among
        // the siblings.
        made->setValueForKey(nextIndexAtLevel(parent), kIndex);
        if (auto* folder = dynamic_cast<Folder*>(parent))
            folder->addChildrenObject(made);
    }
    made->setValueForKey(kinds[which], kKind);
    // The insert is processed before the rearrangement so that the tree shows it. Then the parent
    // is expanded and the new row selected.
    context->processPendingChanges();
    m_treeController.rearrangeObjects();
    if (m_outlineView && parent)
        m_outlineView->expandCollection(parent);
    m_treeController.setSelectedObjects({ made });
    return made;
}

// --- deletion and renaming ---

bool CollectionsController::canRenameOrDelete(const ManagedObject* collection)
{
    // Null objects, objects that are not a RecipeCollection, and invincible collections are
    // refused.
    const auto* recipeCollection = dynamic_cast<const RecipeCollection*>(collection);
    return recipeCollection && !recipeCollection->isInvincible();
}

// Any renamable collection passes the guard, and no confirmation is asked.
void CollectionsController::deleteSmartCollection()
{
    ManagedObject* collection = selectedCollection();
    if (!canRenameOrDelete(collection)) {
        beep();
        return;
    }
    ManagedObjectContext* context = m_treeController.managedObjectContext();
    context->deleteObject(collection);
    context->processPendingChanges();
    m_treeController.rearrangeObjects();
}

bool CollectionsController::canDeleteSelection()
{
    const QList<ManagedObject*> selected = m_treeController.selectedObjects();
    // An empty selection is refused, and one built-in collection in it refuses the whole
    // selection.
    return !selected.isEmpty() && std::all_of(selected.begin(), selected.end(), canRenameOrDelete);
}

QString CollectionsController::deleteMenuItemTitle()
{
    return canDeleteSelection() ? tr("Delete Recipe Collection") : tr("Delete");
}

bool CollectionsController::deleteSelectedItems()
{
    if (!canDeleteSelection()) {
        beep();
        return false;
    }
    // The tree controller runs the confirmation set in the constructor before removing anything.
    return m_treeController.removeObjectsAtArrangedObjectIndexPaths(m_treeController.selectionIndexPaths());
}

void CollectionsController::selectCollection(ManagedObject* collection)
{
    m_treeController.setSelectionIndexPath(m_treeController.arrangedIndexPathForObject(collection));
}

// --- selection ---

void CollectionsController::selectionDidChange()
{
    // Selecting a collection that shows device info starts a fetch each time. The date columns are
    // then updated before listeners hear of the new collection.
    ManagedObject* collection = selectedCollection();
    const CollectionKindBehaviour behaviour = CollectionKindBehaviour::forCollection(collection);
    if (behaviour.shows == CollectionKindBehaviour::Shows::DeviceInfo)
        fetchRecipesFromDropbox();
    updateDateColumns(collection);
    emit selectedCollectionChanged(collection);
}

void CollectionsController::updateDateColumns(const ManagedObject* collection)
{
    RecipeTableColumns* table = m_recipeTableColumns;
    if (!table)
        return;
    // For example, a user sorting by name who selects a collection with the Added column gets that
    // order saved and the table sorted by dateAdded. Moving straight to one with the Cooked column
    // swaps the columns and keeps the saved name order. Selecting a plain collection brings the
    // name order back and removes both columns.
    const auto extra = CollectionKindBehaviour::forCollection(collection).extraDateColumn;
    if (extra == CollectionKindBehaviour::ExtraDateColumn::None) {
        // The saved order is restored only once, and is then forgotten.
        if (m_savedSortDescriptors) {
            table->setSortDescriptors(*m_savedSortDescriptors);
            m_savedSortDescriptors.reset();
        }
        for (const QString& column : { KRDateAddedColumnIdentifier, KRDateCookedColumnIdentifier }) {
            if (table->hasColumn(column))
                table->removeColumn(column);
        }
        return;
    }
    const bool added = extra == CollectionKindBehaviour::ExtraDateColumn::Added;
    const QString wanted = added ? KRDateAddedColumnIdentifier : KRDateCookedColumnIdentifier;
    const QString other = added ? KRDateCookedColumnIdentifier : KRDateAddedColumnIdentifier;
    if (table->hasColumn(other))
        table->removeColumn(other);
    if (table->hasColumn(wanted))
        return;
    // The order to come back to is the one from before any date column: going straight from one
    // date column to the other keeps it.
    if (!m_savedSortDescriptors)
        m_savedSortDescriptors = table->sortDescriptors();
    const QString key = added ? QStringLiteral("dateAdded") : QStringLiteral("dateCooked");
    table->addDateColumn(wanted, added ? tr("Added") : tr("Cooked"), key);
    table->setSortDescriptors({ SortDescriptor(key, false) });
}

// --- renumbering ---

void CollectionsController::renumber(const QList<ManagedObject*>& siblings, bool topLevel)
{
    // Built-in collections at the top level are skipped without using up a number. So [built-in,
    // A, B] gives A 6 and B 7, and a folder's [A, B] gives 0 and 1.
    int next = topLevel ? kFirstUserIndex : 0;
    for (ManagedObject* sibling : siblings) {
        if (topLevel && !canRenameOrDelete(sibling))
            continue;
        // A missing index reads as 0 through toInt, so the validity test makes sure a first child
        // without an index still gets 0 written. Siblings already holding their number are not
        // written.
        if (sibling->valueForKey(kIndex).toInt() != next || !sibling->valueForKey(kIndex).isValid())
            sibling->setValueForKey(next, kIndex);
        ++next;
    }
}
