/*
 * Builds an in-memory tree of recipe collections from a managed object context and keeps a
 * selection that holds only objects found in that tree. rearrangeObjects fetches the collections
 * with no parent, and addChildren recurses through each one's "children", ordering every level
 * with arranged(). Each Node records its row, so an index path is the list of rows from the top
 * level down. nodeAt and levelAt walk such paths, while arrangedIndexPathForObject searches the
 * tree depth first. A rearrangement asked for during a Deferral or during another rearrangement is
 * queued through rearrangeLater, and m_pending folds repeated requests into one.
 */
#include "CollectionsTreeController.h"

#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "RecipeCollection.h"
#include "SortDescriptor.h"

#include <QThread>
#include <algorithm>
#include <functional>

namespace
{

// Folders nest only as deep as the user drags them; this keeps a corrupt parent cycle finite.
constexpr int kMaximumDepth = 64;

const QString kName = QStringLiteral("name");
const QString kIndex = QStringLiteral("index");

} // namespace

CollectionsTreeController::CollectionsTreeController(ContextSource context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

CollectionsTreeController::~CollectionsTreeController() = default;

CollectionsTreeController::Deferral::Deferral(CollectionsTreeController& controller)
    : m_controller(controller)
{
    // A counter rather than a flag, so nested Deferrals keep rearrangements waiting until the
    // outermost one ends.
    ++m_controller.m_deferrals;
}

CollectionsTreeController::Deferral::~Deferral()
{
    // Reaching zero does not rearrange by itself; a refused rearrangement was already queued by
    // rearrangeLater.
    --m_controller.m_deferrals;
}

ManagedObjectContext* CollectionsTreeController::managedObjectContext() const
{
    // Without a source there is no context: rearrangeObjects then leaves the tree empty and remove
    // deletes nothing.
    return m_context ? m_context() : nullptr;
}

QList<ManagedObject*> CollectionsTreeController::arranged(const QList<ManagedObject*>& collections)
{
    QList<ManagedObject*> result;
    for (ManagedObject* collection : collections) {
        // Null and deleted objects are dropped before sorting, so they never become nodes.
        if (collection && !collection->isDeleted())
            result.append(collection);
    }
    // Index decides first and name only breaks ties: (1,"B") comes before (2,"A"), and (1,"A")
    // before (1,"B"). The stable sort keeps input order when both are equal.
    std::stable_sort(result.begin(), result.end(), [](const ManagedObject* a, const ManagedObject* b) {
        const int byIndex = SortDescriptor::compareValues(
            a->valueForKey(kIndex), b->valueForKey(kIndex), SortDescriptor::Selector::Compare);
        if (byIndex != 0)
            return byIndex < 0;
        return SortDescriptor::compareValues(
                   a->valueForKey(kName), b->valueForKey(kName), SortDescriptor::Selector::Compare)
            < 0;
    });
    return result;
}

void CollectionsTreeController::clear()
{
    // Emitted before the nodes are freed, so views can let go of indexes that point into them.
    emit willRearrange();
    m_roots.clear();
    const bool hadSelection = !m_selection.isEmpty();
    m_selection.clear();
    emit didRearrange();
    // No selection signal when nothing was selected, since clearing changed nothing.
    if (hadSelection)
        emit selectionDidChange();
}

void CollectionsTreeController::rearrangeLater()
{
    // A queued call is already waiting and will cover this request too.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A rearrangement done at once in between cleared m_pending, so this queued call then
            // does nothing.
            if (m_pending)
                rearrangeObjects();
        },
        Qt::QueuedConnection);
}

void CollectionsTreeController::rearrangeObjects()
{
    // Checking m_rearranging stops a slot on willRearrange or didRearrange from rebuilding the
    // tree in the middle of a reset; the request is queued instead.
    if (m_deferrals > 0 || m_rearranging) {
        rearrangeLater();
        return;
    }
    // Cleared here so that a direct call satisfies requests queued earlier.
    m_pending = false;
    m_rearranging = true;
    emit willRearrange();
    // Freed only once every view heard of the reset.
    const std::vector<std::unique_ptr<Node>> old = std::move(m_roots);
    // A moved-from vector is valid but unspecified, so it is emptied before refilling.
    m_roots.clear();
    if (ManagedObjectContext* context = managedObjectContext()) {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
        request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("parent == nil")));
        const std::optional<QList<ManagedObject*>> topLevel = context->executeFetchRequest(request);
        // A failed fetch (no value) leaves m_roots empty.
        if (topLevel)
            addChildren(nullptr, *topLevel, m_roots, 0);
    }
    // Keeps the previous order and drops each selected object that the new tree no longer holds.
    const QList<ManagedObject*> before = m_selection;
    m_selection.clear();
    for (ManagedObject* collection : before) {
        if (!arrangedIndexPathForObject(collection).isEmpty())
            m_selection.append(collection);
    }
    emit didRearrange();
    m_rearranging = false;
    // The kept objects stay in order, so the lists differ only when some object dropped out.
    if (m_selection != before)
        emit selectionDidChange();
}

void CollectionsTreeController::addChildren(Node* parent, const QList<ManagedObject*>& collections,
    std::vector<std::unique_ptr<Node>>& into, int depth)
{
    // Nodes are added from depth 0 to kMaximumDepth, so a cycle among parents stops after 65
    // levels instead of recursing without end.
    if (depth > kMaximumDepth)
        return;
    for (ManagedObject* collection : arranged(collections)) {
        auto node = std::make_unique<Node>();
        node->collection = collection;
        node->parent = parent;
        // The count before the push is this node's position among its siblings.
        node->row = int(into.size());
        // Children point at the heap-allocated node, so their parent pointers stay valid after the
        // unique_ptr moves into the vector.
        addChildren(
            node.get(), collection->objectsForKey(QStringLiteral("children")), node->children, depth + 1);
        into.push_back(std::move(node));
    }
}

QList<int> CollectionsTreeController::arrangedIndexPathForObject(const ManagedObject* collection) const
{
    // Depth first; the tree is a few dozen rows.
    std::function<bool(const std::vector<std::unique_ptr<Node>>&, QList<int>&)> find
        = [&](const std::vector<std::unique_ptr<Node>>& nodes, QList<int>& path) {
              for (const auto& node : nodes) {
                  // The path grows while descending and shrinks when backtracking; the second
                  // child of the first root gives [0, 1].
                  path.append(node->row);
                  if (node->collection == collection || find(node->children, path))
                      return true;
                  path.removeLast();
              }
              return false;
          };
    QList<int> path;
    // A found object always has at least one row, so an empty path unambiguously means absent.
    if (!collection || !find(m_roots, path))
        return {};
    return path;
}

const CollectionsTreeController::Node* CollectionsTreeController::nodeAt(const QList<int>& path) const
{
    const std::vector<std::unique_ptr<Node>>* level = &m_roots;
    const Node* node = nullptr;
    for (int row : path) {
        // A negative or too-large row gives nullptr. An empty path also gives nullptr, because the
        // loop never runs.
        if (row < 0 || std::size_t(row) >= level->size())
            return nullptr;
        node = (*level)[std::size_t(row)].get();
        level = &node->children;
    }
    return node;
}

ManagedObject* CollectionsTreeController::objectAtArrangedIndexPath(const QList<int>& path) const
{
    const Node* node = nodeAt(path);
    return node ? node->collection : nullptr;
}

const std::vector<std::unique_ptr<CollectionsTreeController::Node>>* CollectionsTreeController::levelAt(
    const QList<int>& parentPath) const
{
    // Unlike nodeAt, an empty path here names the top level itself.
    if (parentPath.isEmpty())
        return &m_roots;
    const Node* parent = nodeAt(parentPath);
    return parent ? &parent->children : nullptr;
}

QList<ManagedObject*> CollectionsTreeController::siblingObjectsAtArrangedIndexPath(
    const QList<int>& path) const
{
    // Drops the last row: both [2] and [] become [], which is the roots, and [0, 3] becomes [0],
    // the first root's children.
    const auto* level = levelAt(path.mid(0, std::max<qsizetype>(0, path.size() - 1)));
    QList<ManagedObject*> siblings;
    if (!level)
        return siblings;
    for (const auto& node : *level)
        siblings.append(node->collection);
    return siblings;
}

QList<ManagedObject*> CollectionsTreeController::descendantsOf(const ManagedObject* collection) const
{
    QList<ManagedObject*> found;
    // An object not in the tree gives an empty path, so nodeAt returns nullptr and the result is
    // empty.
    const Node* node = nodeAt(arrangedIndexPathForObject(collection));
    if (!node)
        return found;
    // Preorder: each child is followed by its own subtree before its next sibling.
    std::function<void(const Node&)> visit = [&](const Node& parent) {
        for (const auto& child : parent.children) {
            found.append(child->collection);
            visit(*child);
        }
    };
    visit(*node);
    return found;
}

QList<QList<int>> CollectionsTreeController::selectionIndexPaths() const
{
    QList<QList<int>> paths;
    for (const ManagedObject* collection : m_selection)
        paths.append(arrangedIndexPathForObject(collection));
    return paths;
}

bool CollectionsTreeController::setSelectionIndexPath(const QList<int>& path)
{
    ManagedObject* collection = objectAtArrangedIndexPath(path);
    // Goes through setSelectedObjects, so selectionDidChange fires only on a real change.
    setSelectedObjects(collection ? QList<ManagedObject*>({ collection }) : QList<ManagedObject*>());
    return collection != nullptr;
}

void CollectionsTreeController::setSelectedObjects(const QList<ManagedObject*>& collections)
{
    QList<ManagedObject*> selection;
    for (ManagedObject* collection : collections) {
        // Duplicates collapse to their first occurrence.
        if (!selection.contains(collection) && !arrangedIndexPathForObject(collection).isEmpty())
            selection.append(collection);
    }
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionDidChange();
}

bool CollectionsTreeController::removeObjectAtArrangedObjectIndexPath(const QList<int>& path)
{
    ManagedObject* collection = objectAtArrangedIndexPath(path);
    if (!collection)
        return false;
    // Removals from other threads are not asked.
    if (m_confirmation && QThread::currentThread() == thread() && !m_confirmation(1))
        return false;
    remove({ collection });
    return true;
}

bool CollectionsTreeController::removeObjectsAtArrangedObjectIndexPaths(const QList<QList<int>>& paths)
{
    if (paths.isEmpty())
        return false;
    // A single path goes through the one-object route, so its confirmation count is 1.
    if (paths.size() == 1)
        return removeObjectAtArrangedObjectIndexPath(paths.first());
    QList<ManagedObject*> collections;
    for (const QList<int>& path : paths) {
        // Paths that lead nowhere are skipped, so the confirmation is asked for the number of
        // collections found, not the number of paths.
        if (ManagedObject* collection = objectAtArrangedIndexPath(path))
            collections.append(collection);
    }
    if (collections.isEmpty())
        return false;
    if (m_confirmation && QThread::currentThread() == thread() && !m_confirmation(collections.size()))
        return false;
    remove(collections);
    return true;
}

void CollectionsTreeController::remove(const QList<ManagedObject*>& collections)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    bool removed = false;
    for (ManagedObject* collection : collections) {
        // Objects that are not RecipeCollections are skipped as well.
        const auto* recipeCollection = dynamic_cast<const RecipeCollection*>(collection);
        // The built-in collections stay whatever asked for their removal.
        if (!recipeCollection || recipeCollection->isInvincible() || collection->isDeleted())
            continue;
        context->deleteObject(collection);
        removed = true;
    }
    // When nothing was deleted, the tree and the selection stay as they were.
    if (!removed)
        return;
    // Pending changes are processed before the rebuild, which drops deleted objects through
    // arranged()'s check and removes them from the selection.
    context->processPendingChanges();
    rearrangeObjects();
}
