// Members of new objects held as rows of values until their save (MemberRows).

#include "EntityDescription.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "RelationshipDescription.h"

#include <algorithm>
#include <unordered_set>

namespace
{

// Logs why member rows were refused and returns false, so callers can return its result directly.
bool refuse(const QString& why)
{
    Log::log(QStringLiteral("ManagedObjectContext: member rows refused: %1").arg(why));
    return false;
}

} // namespace

// Records the members of a new owner's one-to-many as rows of values, which are written with the
// owner's save instead of as objects. Each row holds one value per key in the order of keys, and
// each key names an attribute or a to-one of the member entity. Any failed check returns false and
// keeps none of the rows.
bool ManagedObjectContext::insertMemberRows(
    ManagedObject* owner, const QString& relationship, const QStringList& keys, QList<QVariantList> rows)
{
    checkThread();
    // A background save that holds the owner is awaited first, so the checks below see the owner
    // as that save leaves it.
    if (owner)
        awaitBackgroundSaveOf(owner);
    // Only a new, undeleted object of this context can own rows. A stored owner is refused.
    if (!owner || owner->m_context != this || !owner->m_inserted || owner->m_deleted)
        return refuse(QStringLiteral("the owner is not a new object of this context"));
    const RelationshipDescription* toMany = owner->entity()->relationshipNamed(relationship);
    const RelationshipDescription* inverse = toMany ? toMany->inverseRelationship() : nullptr;
    // The to-many must have a to-one inverse, which makes it a one-to-many.
    if (!toMany || !toMany->isToMany() || !inverse || inverse->isToMany())
        return refuse(QStringLiteral("%1 is no one-to-many").arg(relationship));
    auto set = std::make_unique<MemberRows>();
    set->owner = owner;
    set->toMany = toMany;
    set->entity = toMany->destinationEntity();
    for (const QString& key : keys) {
        const AttributeDescription* attribute = set->entity->attributeNamed(key);
        // A key names an attribute first; only when there is no attribute of that name is it
        // looked up as a to-one.
        const RelationshipDescription* toOne = attribute ? nullptr : set->entity->relationshipNamed(key);
        // The inverse to-one is refused as a key because each row's link to its owner comes from
        // set->owner.
        if (!attribute && (!toOne || toOne->isToMany() || toOne == inverse))
            return refuse(QStringLiteral("%1 has no attribute or to-one %2").arg(set->entity->name(), key));
        // attributes and toOnes run parallel to keys: at each index exactly one of the two is
        // non-null.
        set->attributes.push_back(attribute);
        set->toOnes.push_back(toOne);
    }
    // Every row is checked before any is kept. With 3 keys, one row of 2 values refuses the whole
    // call.
    for (const QVariantList& row : std::as_const(rows)) {
        if (row.size() != keys.size())
            return refuse(QStringLiteral("a row of %1 values for %2 keys").arg(row.size()).arg(keys.size()));
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QVariant& value = row.at(i);
            // A to-one value must be a ManagedObject pointer or invalid, which stands for no
            // target.
            if (set->toOnes[size_t(i)] && value.isValid()
                && value.metaType() != QMetaType::fromType<ManagedObject*>())
                return refuse(QStringLiteral("%1 is given no object").arg(keys.at(i)));
        }
    }
    // The rows are moved in only once every check has passed.
    set->rows = std::move(rows);
    m_memberRows.push_back(std::move(set));
    return true;
}

// Returns the row sets the next save writes, as pointers that stay owned by m_memberRows.
std::vector<MemberRows*> ManagedObjectContext::memberRowsToSave() const
{
    std::vector<MemberRows*> saving;
    for (const std::unique_ptr<MemberRows>& rows : m_memberRows) {
        // An owner deleted since (and not brought back by undo) takes its rows with it.
        const ManagedObject* owner = rows->owner;
        // Empty row sets are skipped, and so are owners held by a background save, which are left
        // to that save.
        if (owner->m_context == this && owner->m_inserted && !owner->m_deleted && !rows->rows.isEmpty()
            && !heldByBackgroundSave(owner))
            saving.push_back(rows.get());
    }
    return saving;
}

// After the save of the rows, the owner's to-many and the targets' inverse to-manys are read
// from the store: one read before the save does not hold the rows.
void ManagedObjectContext::unloadReadersOf(const MemberRows& rows)
{
    // Only a loaded member list of an object with row storage is reset; the next read of that
    // to-many goes to the store.
    const auto unload = [](ManagedObject* object, const RelationshipDescription* toMany) {
        if (object && object->m_context && object->hasRowStorage() && toMany && toMany->isToMany())
            object->relationSlot(toMany->index()).members.reset();
    };
    unload(rows.owner, rows.toMany);
    // For each to-one column, the inverse to-many of every row's target is stale as well.
    for (size_t key = 0; key < rows.toOnes.size(); ++key) {
        const RelationshipDescription* toOne = rows.toOnes[key];
        if (!toOne)
            continue;
        // An invalid value gives a null pointer, which unload ignores.
        for (const QVariantList& row : std::as_const(rows.rows))
            unload(row.at(qsizetype(key)).value<ManagedObject*>(), toOne->inverseRelationship());
    }
}

// After a save on this thread: drops every row set, first unloading the to-manys that each set's
// rows change.
void ManagedObjectContext::forgetSavedMemberRows()
{
    for (const std::unique_ptr<MemberRows>& rows : m_memberRows)
        unloadReadersOf(*rows);
    m_memberRows.clear();
}

// Those a background save wrote, and those whose owner left before it: rows added since stay.
void ManagedObjectContext::forgetMemberRows(const std::vector<MemberRows*>& saved)
{
    // stable_partition puts the sets to keep first, in their old order, and returns where the
    // forgotten ones begin.
    const std::unordered_set<const MemberRows*> written(saved.cbegin(), saved.cend());
    const auto forgotten = std::stable_partition(
        m_memberRows.begin(), m_memberRows.end(), [&](const std::unique_ptr<MemberRows>& rows) {
            const ManagedObject* owner = rows->owner;
            // gone covers an owner that was deleted, has been saved, or has left this context.
            const bool gone = !(owner->m_context == this && owner->m_inserted && !owner->m_deleted);
            return !written.contains(rows.get()) && !gone;
        });
    // Forgotten sets are moved to m_writtenRows instead of being destroyed. save() clears that
    // list when it starts.
    for (auto rows = forgotten; rows != m_memberRows.end(); ++rows) {
        unloadReadersOf(**rows);
        m_writtenRows.push_back(std::move(*rows));
    }
    m_memberRows.erase(forgotten, m_memberRows.end());
}

// Returns a to-many's members only when the whole list is in memory. A partial or unloaded list
// gives an empty list, and the store is never read.
QList<ManagedObject*> ManagedObjectContext::membersInMemory(
    const ManagedObject* object, const QString& relationship)
{
    const RelationshipDescription* toMany
        = object ? object->entity()->relationshipNamed(relationship) : nullptr;
    if (!toMany || !toMany->isToMany() || !object->hasRowStorage())
        return {};
    const ManagedObject::Members* members = object->relationSlot(toMany->index()).members.get();
    return members && !members->partial ? members->list : QList<ManagedObject*>();
}

// Matches by relationship name; an owner whose row sets are all empty counts as having none.
bool ManagedObjectContext::hasMemberRows(const ManagedObject* owner, const QString& relationship) const
{
    return std::any_of(
        m_memberRows.cbegin(), m_memberRows.cend(), [&](const std::unique_ptr<MemberRows>& rows) {
            return rows->owner == owner && rows->toMany->name() == relationship && !rows->rows.isEmpty();
        });
}
