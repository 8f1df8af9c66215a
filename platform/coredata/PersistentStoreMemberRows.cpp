// Members written as rows with their new owner, without objects (MemberRows).

#include "AttributeDescription.h"
#include "ManagedObject.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"

#include <QHash>

namespace
{

// Where a column's value comes from: a key's place in the row, the attribute's default, the owner.
constexpr int kDefault = -1;
// Both markers are negative, so neither can be mistaken for a place in a row, which counts from 0.
constexpr int kOwner = -2;

// Compares pointers in order. For keys {a, c}, wanted c gives 1 and wanted b gives kDefault. So an
// attribute left out of a set takes its default, and a to-one left out binds no target.
template <class Description>
int placeOf(const std::vector<const Description*>& keys, const Description* wanted)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == wanted)
            return int(i);
    }
    return kDefault;
}

} // namespace

// Draws one key per row of each set from nextKey for the set's table, but records only the first
// as firstKey. bindMemberRow later rebuilds each row's key as firstKey + row, so this must run
// before insertMemberRows. It stops at the first failing nextKey, and sets before that one are
// already keyed. A set with no rows leaves its firstKey as it was.
bool PersistentStore::assignMemberKeys(const std::vector<MemberRows*>& memberRows, Save& save)
{
    for (MemberRows* rows : memberRows) {
        const TableLayout* table = layout(rows->entity).table;
        for (qsizetype row = 0; row < rows->rows.size(); ++row) {
            qint64 key = 0;
            if (!nextKey(table, save, &key))
                return false;
            // One set's keys follow each other: nothing else takes a key of the table meanwhile.
            if (row == 0)
                rows->firstKey = key;
        }
    }
    return true;
}

// For each set, builds a list of places: one per attribute that has a column, then one per to-one,
// in the entity's order. bindMemberRow walks the same order, so the nth place feeds the nth bound
// column. Rows are then grouped by entity and written with one insertInStatements per entity. The
// first entity that fails ends the call with false.
bool PersistentStore::insertMemberRows(const std::vector<MemberRows*>& memberRows, Save& save)
{
    // Each entity's rows together, so that they go many to a statement.
    struct Row {
        const MemberRows* rows;
        qsizetype row;
        const std::vector<int>* places;
    };
    QHash<const EntityDescription*, std::vector<Row>> byEntity;
    QList<const EntityDescription*> entities;
    // Sized once and never grown, so the &places[set] pointers held in Row stay valid until the
    // inserts finish.
    std::vector<std::vector<int>> places(memberRows.size());
    for (size_t set = 0; set < memberRows.size(); ++set) {
        const MemberRows& rows = *memberRows[set];
        if (rows.rows.isEmpty())
            continue;
        const EntityDescription* entity = rows.entity;
        const EntityLayout& entityLayout = layout(entity);
        for (const AttributeDescription* attribute : entity->attributes()) {
            // Attributes without a column get no place; bindMemberRow skips exactly the same ones,
            // so the counts match.
            if (entityLayout.attributeColumns[size_t(attribute->index())] >= 0)
                places[set].push_back(placeOf(rows.attributes, attribute));
        }
        for (const RelationshipDescription* relationship : entity->relationships()) {
            // To-many relationships have no column. The to-one that leads back along the set's
            // to-many is bound to the owner, not to a value in the row.
            if (!relationship->isToMany())
                places[set].push_back(relationship == rows.toMany->inverseRelationship()
                        ? kOwner
                        : placeOf(rows.toOnes, relationship));
        }
        // byEntity[entity] creates an empty vector the first time an entity is seen. Recording the
        // entity then makes statements follow the order of the sets, which QHash would not keep.
        std::vector<Row>& entityRows = byEntity[entity];
        if (entityRows.empty())
            entities.append(entity);
        for (qsizetype row = 0; row < rows.rows.size(); ++row)
            entityRows.push_back({ &rows, row, &places[set] });
    }
    for (const EntityDescription* entity : std::as_const(entities)) {
        const std::vector<Row>& rows = byEntity[entity];
        const bool written = insertInStatements(
            entity, qsizetype(rows.size()), save, [&](SqlStatement& insert, qsizetype at, int first) {
                const Row& row = rows[size_t(at)];
                bindMemberRow(insert, *row.rows, row.row, *row.places, save, first);
            });
        if (!written)
            return false;
    }
    return true;
}

// Binds in the column order of prepareInsert(). Defaults are the model's, held by it, so that a
// text bound in place outlives the statement.
void PersistentStore::bindMemberRow(SqlStatement& insert, const MemberRows& rows, qsizetype row,
    const std::vector<int>& places, const Save& save, int first) const
{
    const EntityDescription* entity = rows.entity;
    const EntityLayout& entityLayout = layout(entity);
    const QVariantList& values = rows.rows.at(row);
    int index = first;
    // The key is firstKey plus the row's position, so the row at position 2 of a set whose
    // firstKey is 100 gets key 102.
    insert.bindInt64(index++, rows.firstKey + row);
    insert.bindInt64(index++, entityLayout.storeEntityID);
    size_t place = 0;
    for (const AttributeDescription* attribute : entity->attributes()) {
        if (entityLayout.attributeColumns[size_t(attribute->index())] < 0)
            continue;
        // place is shared by both loops: attribute places first, then to-one places, as
        // insertMemberRows pushed them.
        const int from = places[place++];
        if (from >= 0)
            bindValue(insert, index++, attribute, values.at(from));
        else
            bindValue(insert, index++, attribute, attribute->defaultValue());
    }
    for (const RelationshipDescription* relationship : entity->relationships()) {
        if (relationship->isToMany())
            continue;
        const int from = places[place++];
        ManagedObject* target = from == kOwner ? rows.owner
            : from >= 0                        ? values.at(from).value<ManagedObject*>()
                                               : nullptr;
        bindTarget(insert, index, target, save);
        // Each to-one takes two parameters, so index moves on by two after bindTarget.
        index += 2;
    }
}
