/*
 * Keeps the content and its arrangement as variant lists, or a DeferredContent whose callbacks
 * answer the count, objects and places without making the list. Each change of content, sort or
 * filter captures the selected objects, rearranges, then maps those objects back to indexes before
 * notifying observers, so the selection follows objects rather than positions. arrange reads every
 * sort key once into SortKey values and stable-sorts a permutation of indexes. Inserts and
 * removals edit both lists in place; deferred content is made whole whenever filtering, local
 * sorting or an insert needs real lists.
 */
#include "ArrayController.h"

#include "KeyValueCoding.h"
#include "StringFolding.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace
{

QVariant defaultValueForKeyPath(const QVariant& object, const QString& keyPath)
{
    // A map is looked up with the whole key path as one key; variants of other types give an
    // invalid value.
    if (const KeyValueCoding* coding = KeyValueCoding::fromVariant(object))
        return coding->valueForKeyPath(keyPath);
    if (object.typeId() == QMetaType::QVariantMap)
        return object.toMap().value(keyPath);
    return {};
}

// A sort key read once: texts folded as the descriptor compares them, dates as their time; other
// values are compared as SortDescriptor compares them.
struct SortKey {
    enum class Kind { Text, Date, Number, Other } kind = Kind::Other;
    QString text;
    qint64 time = 0;
    double number = 0;
    QVariant value;

    SortKey() = default;
    SortKey(const QVariant& v, SortDescriptor::Selector selector)
        : value(v)
    {
        switch (v.typeId()) {
        case QMetaType::QString:
            kind = Kind::Text;
            // Folded once per object so each comparison is a plain code-point comparison; case is
            // folded only for CaseInsensitiveCompare.
            text = StringFolding::fold(
                v.toString(), selector == SortDescriptor::Selector::CaseInsensitiveCompare, false);
            break;
        case QMetaType::QDateTime:
            // An invalid date becomes Other and is compared through compareValues with its
            // variant.
            kind = v.toDateTime().isValid() ? Kind::Date : Kind::Other;
            time = v.toDateTime().toMSecsSinceEpoch();
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Float:
            // Numeric types not listed here stay Other and go through compareValues.
            number = v.toDouble();
            // NaN has an order of its own among numbers.
            kind = std::isnan(number) ? Kind::Other : Kind::Number;
            break;
        default:
            break;
        }
    }

    static int compare(const SortKey& a, const SortKey& b, SortDescriptor::Selector selector)
    {
        // Mixed kinds, such as text against a number, and Other keys compare their original
        // variants.
        if (a.kind != b.kind || a.kind == Kind::Other)
            return SortDescriptor::compareValues(a.value, b.value, selector);
        switch (a.kind) {
        case Kind::Text:
            return StringFolding::compareCodePoints(a.text, b.text);
        case Kind::Date:
            return a.time < b.time ? -1 : (a.time > b.time ? 1 : 0);
        case Kind::Number:
            return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        default:
            return 0;
        }
    }
};

QList<qsizetype> sortedUnique(QList<qsizetype> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    // unique needs sorted input: [3, 1, 3] becomes [1, 3].
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

ArrayController::ArrayController()
    : m_valueForKeyPath(defaultValueForKeyPath)
{
}

QVariant ArrayController::valueAt(const QVariant& object, const QString& keyPath) const
{
    return m_valueForKeyPath(object, keyPath);
}

void ArrayController::setContent(const QVariantList& content)
{
    const QVariantList selected = selectedObjects();
    m_deferred.reset();
    m_content = content;
    arrange();
    // Clearing first lets setSelectionIndexes see a change and notify Selection whenever any
    // selected object is still present.
    m_selection.clear();
    setSelectedObjects(selected);
    notify(Change::Arrangement);
}

void ArrayController::setDeferredContent(DeferredContent content)
{
    const QVariantList selected = selectedObjects();
    m_content.clear();
    m_arranged.clear();
    m_deferred = std::move(content);
    // Without a filter the deferred content keeps the owner's order as it stands; with one, every
    // object is made and filtered here.
    if (m_filterPredicate) {
        makeObjects();
        arrange();
    }
    m_selection.clear();
    setSelectedObjects(selected);
    notify(Change::Arrangement);
}

QVariantList ArrayController::madeObjects() const
{
    QVariantList objects;
    // Makes every object through objectAt, the cost deferred content otherwise avoids.
    const qsizetype total = m_deferred->count();
    objects.reserve(total);
    for (qsizetype i = 0; i < total; ++i)
        objects.append(m_deferred->objectAt(i));
    return objects;
}

void ArrayController::makeObjects()
{
    if (!m_deferred)
        return;
    m_content = madeObjects();
    // Deferred content is already in its arrangement, so the arrangement starts as a copy of it.
    m_arranged = m_content;
    m_deferred.reset();
}

QVariant ArrayController::objectAt(qsizetype index) const
{
    if (index < 0 || index >= count())
        return {};
    // Deferred content's order is the arrangement, so the index goes to the owner as it is.
    return m_deferred ? m_deferred->objectAt(index) : m_arranged.at(index);
}

qsizetype ArrayController::indexOfArrangedObject(const QVariant& object) const
{
    if (!m_deferred)
        return m_arranged.indexOf(object);
    // The owner answers places ascending, so the first is the lowest.
    const QList<qsizetype> places = m_deferred->indexesOf({ object });
    return places.isEmpty() ? -1 : places.first();
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    rearrangeObjects();
}

void ArrayController::setFilterPredicate(const std::optional<Predicate>& predicate)
{
    m_filterPredicate = predicate;
    rearrangeObjects();
}

void ArrayController::rearrangeObjects()
{
    const QVariantList selected = selectedObjects();
    // Content stays deferred only without a filter and when the owner can follow the new
    // descriptors; otherwise it is made and arranged here.
    if (m_deferred && (m_filterPredicate || !m_deferred->rearrange()))
        makeObjects();
    if (!m_deferred)
        arrange();
    m_selection.clear();
    setSelectedObjects(selected);
    notify(Change::Arrangement);
}

void ArrayController::arrange()
{
    // With no sort and no filter the arrangement is the content as it stands.
    if (arrangesPlainly()) {
        m_arranged = m_content;
        return;
    }
    QVariantList kept;
    kept.reserve(m_content.size());
    for (const QVariant& object : m_content) {
        if (!m_filterPredicate || m_filterPredicate->evaluateWithObject(object))
            kept.append(object);
    }
    if (m_sortDescriptors.isEmpty()) {
        m_arranged = kept;
        return;
    }
    // Each object's keys are read once, not once per comparison: reading a managed object's value
    // is far dearer than comparing two values.
    const qsizetype keyCount = m_sortDescriptors.size();
    // A row-major table: object i's key k sits at i * keyCount + k, so with three descriptors
    // object 2's key 1 is at 7.
    std::vector<SortKey> keys(size_t(kept.size() * keyCount));
    for (qsizetype k = 0; k < keyCount; ++k) {
        const SortDescriptor& descriptor = m_sortDescriptors.at(k);
        const QVariantList values
            = m_valuesForKeyPath ? m_valuesForKeyPath(kept, descriptor.key()) : QVariantList();
        if (!values.isEmpty()) {
            for (qsizetype i = 0; i < kept.size(); ++i)
                keys[size_t(i * keyCount + k)] = SortKey(values.value(i), descriptor.selector());
            continue;
        }
        for (qsizetype i = 0; i < kept.size(); ++i)
            keys[size_t(i * keyCount + k)]
                = SortKey(valueAt(kept.at(i), descriptor.key()), descriptor.selector());
    }
    std::vector<qsizetype> order(size_t(kept.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so objects equal on every key keep their content order; answering false for equal
    // keys keeps the ordering strict.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype k = 0; k < keyCount; ++k) {
            const SortDescriptor& descriptor = m_sortDescriptors.at(k);
            const int result = SortKey::compare(
                keys[size_t(a * keyCount + k)], keys[size_t(b * keyCount + k)], descriptor.selector());
            if (result != 0)
                return descriptor.ascending() ? result < 0 : result > 0;
        }
        return false;
    });
    m_arranged.clear();
    m_arranged.reserve(kept.size());
    for (qsizetype i : order)
        m_arranged.append(kept.at(i));
}

void ArrayController::setSelectionIndexes(const QList<qsizetype>& indexes)
{
    QList<qsizetype> selection;
    const qsizetype total = count();
    // Sorted, deduplicated and bounded: [5, 2, 2, -1] with a count of 4 gives [2].
    for (qsizetype index : sortedUnique(indexes)) {
        if (index >= 0 && index < total)
            selection.append(index);
    }
    // An unchanged selection notifies no one.
    if (std::ranges::equal(selection, m_selection))
        return;
    m_selection = selection;
    notify(Change::Selection);
}

QVariantList ArrayController::selectedObjects() const
{
    QVariantList objects;
    // Only the selected objects are made when content is deferred.
    for (qsizetype index : m_selection)
        objects.append(objectAt(index));
    return objects;
}

namespace
{

// The pointer a variant holds, for variants of pointer types (managed objects), which compare
// equal exactly when their pointers are.
std::optional<const void*> heldPointer(const QVariant& value)
{
    if (!(value.metaType().flags() & QMetaType::IsPointer))
        return std::nullopt;
    // Reads the pointer value stored in the variant's own data.
    return *static_cast<const void* const*>(value.constData());
}

} // namespace

void ArrayController::setSelectedObjects(const QVariantList& objects)
{
    setSelectionIndexes(indexesOf(objects));
}

QList<qsizetype> ArrayController::indexesOf(const QVariantList& objects) const
{
    // Deferred content answers places through its owner.
    if (m_deferred)
        return m_deferred->indexesOf(objects);
    // Many objects (the recipes of an import, selected while it goes on) are looked up through
    // one pass over the arrangement rather than a search of it for each.
    QHash<const void*, qsizetype> places;
    // Above eight objects, a hash from pointer to first place is built in one pass; the first
    // place kept matches what indexOf finds, and variants without pointers still go through
    // indexOf.
    if (objects.size() > 8) {
        places.reserve(m_arranged.size());
        for (qsizetype i = 0; i < m_arranged.size(); ++i) {
            if (const std::optional<const void*> pointer = heldPointer(m_arranged.at(i)))
                if (!places.contains(*pointer))
                    places.insert(*pointer, i);
        }
    }
    QList<qsizetype> indexes;
    for (const QVariant& object : objects) {
        const std::optional<const void*> pointer = places.isEmpty() ? std::nullopt : heldPointer(object);
        const qsizetype index = pointer ? places.value(*pointer, -1) : m_arranged.indexOf(object);
        if (index >= 0)
            indexes.append(index);
    }
    return indexes;
}

void ArrayController::add()
{
    const QVariant object = newObject();
    if (object.isValid())
        insertObjectAtArrangedObjectIndex(object, count());
}

void ArrayController::insertObjectAtArrangedObjectIndex(const QVariant& object, qsizetype index)
{
    insertObjectsAtArrangedObjectIndexes({ object }, { index });
}

void ArrayController::insertObjectsAtArrangedObjectIndexes(
    const QVariantList& objects, const QList<qsizetype>& indexes)
{
    if (objects.size() != indexes.size())
        return;
    // Inserting needs real lists, so deferred content is made whole first.
    makeObjects();
    const bool plain = arrangesPlainly();
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Out-of-range indexes are clamped to the ends; each index applies to the list as grown by
        // the inserts before it.
        const qsizetype index = std::clamp<qsizetype>(indexes.at(i), 0, m_arranged.size());
        // A sorted or filtered arrangement keeps the new objects where they were put until it is
        // arranged again; the content only needs to hold them.
        m_arranged.insert(index, objects.at(i));
        // A plain arrangement matches the content place for place, so the same index holds in
        // both.
        if (plain)
            m_content.insert(index, objects.at(i));
        else
            m_content.append(objects.at(i));
    }
    // With selectsInsertedObjects, the inserted objects replace the selection.
    const QVariantList selected = m_selectsInsertedObjects ? objects : selectedObjects();
    m_selection.clear();
    setSelectedObjects(selected);
    notify(Change::Arrangement);
}

void ArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    removeObjectsAtArrangedObjectIndexes({ index });
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes)
{
    QVariantList objects;
    for (qsizetype index : sortedUnique(indexes)) {
        if (index >= 0 && index < count())
            objects.append(objectAt(index));
    }
    removeObjects(objects);
}

void ArrayController::removeObject(const QVariant& object)
{
    dropObjects({ object });
}

void ArrayController::removeObjects(const QVariantList& objects)
{
    dropObjects(objects);
}

void ArrayController::dropObjects(const QVariantList& objects)
{
    if (objects.isEmpty())
        return;
    if (m_deferred) {
        // Deferred content is removed by place, since its owner answers places.
        dropObjectsAtArrangedObjectIndexes(m_deferred->indexesOf(objects));
        return;
    }
    const QVariantList selected = selectedObjects();
    for (const QVariant& object : objects) {
        // removeOne takes only the first equal object for each entry, in both lists.
        m_content.removeOne(object);
        m_arranged.removeOne(object);
    }
    m_selection.clear();
    setSelectedObjects(selected);
    notify(Change::Arrangement);
}

void ArrayController::dropObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes)
{
    QList<qsizetype> sorted;
    for (qsizetype index : sortedUnique(indexes)) {
        if (index >= 0 && index < count())
            sorted.append(index);
    }
    if (sorted.isEmpty())
        return;
    QList<qsizetype> selection;
    for (qsizetype index : m_selection) {
        // A surviving index moves down by the removed indexes below it: selection [1, 4, 6] with
        // [2, 4] removed gives [1, 4].
        if (!std::binary_search(sorted.begin(), sorted.end(), index))
            selection.append(index
                - std::count_if(sorted.begin(), sorted.end(), [index](qsizetype s) { return s < index; }));
    }
    const bool plain = arrangesPlainly();
    if (m_deferred)
        m_deferred->drop(sorted);
    // From the back, so earlier indexes stay valid; deferred content was already dropped by its
    // owner and skips this loop.
    for (auto it = sorted.rbegin(); it != sorted.rend() && !m_deferred; ++it) {
        const QVariant object = m_arranged.takeAt(*it);
        // In a plain arrangement the same index holds in the content; otherwise the first equal
        // object is removed from it.
        if (plain)
            m_content.removeAt(*it);
        else
            m_content.removeOne(object);
    }
    // Set directly, so only Arrangement is notified and no Selection change.
    m_selection = selection;
    notify(Change::Arrangement);
}

int ArrayController::addObserver(Observer observer)
{
    // Tokens start at 1 and only grow, so each is returned once.
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void ArrayController::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void ArrayController::notify(Change change)
{
    // An observer may remove itself while being told.
    const auto observers = m_observers;
    for (const auto& entry : observers)
        entry.second(change);
}
