#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <vector>

class AttributeDescription;
class EntityDescription;
class ManagedObject;
class RelationshipDescription;

// New members of a new object's one-to-many held as values instead of objects, until the save
// that writes them with their owner (ManagedObjectContext::insertMemberRows). A bulk reader's
// thousands of lines cost a row each this way, not an object, its key-value sets and its notes.
struct MemberRows {
    ManagedObject* owner = nullptr;
    // The owner's one-to-many; its inverse, the members' to-one back, is set by the save.
    const RelationshipDescription* toMany = nullptr;
    const EntityDescription* entity = nullptr;
    // Per key, the attribute it names, or the to-one (whose values hold a ManagedObject*).
    std::vector<const AttributeDescription*> attributes;
    std::vector<const RelationshipDescription*> toOnes;
    // A value per key, row after row; what no key names takes its default, or no target.
    QList<QVariantList> rows;
    // The key of the first row, while a save writes them (the rest follow it).
    qint64 firstKey = 0;
};
