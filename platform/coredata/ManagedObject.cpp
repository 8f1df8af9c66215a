/*
 * Holds one stored object: its attribute values and relationship slots live in a single block
 * taken from RowBlocks, and the context fills them lazily (faults, to-one foreign keys resolved on
 * first read, to-many members loaded on first read or only noted when the inverse is to-one). The
 * store* methods make the recorded changes: they keep each property's first value in the
 * m_original maps, register an undo step and tell the context. The public setters (setValueForKey,
 * setToOne, addToMany, removeToMany, setToMany) update the other side through inverseLink first,
 * then call a store* method. willChangeValueForKey and didChangeValueForKey must be called in
 * pairs around a change: the first collects observers' old values, the second delivers them with
 * the new ones.
 */
#include "ManagedObject.h"

#include "EntityDescription.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "MutableObjectSet.h"
#include "RowBlocks.h"

#include <QMutex>
#include <atomic>
#include <memory>
#include <mutex>

namespace
{

// The factories by class name, shared by registerClass and factoryForClass; the mutex lets classes
// register from any thread.
struct ClassRegistry {
    QMutex mutex;
    QHash<QString, ManagedObject::Factory> factories;
};

// A function-local static, so it is built on its first call, whatever order other static objects
// are initialised in.
ClassRegistry& classRegistry()
{
    static ClassRegistry registry;
    return registry;
}

// Runs once per process, from the constructor and from registerClass, so a QVariant holding a
// ManagedObject* can be converted to KeyValueCoding*.
void registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<ManagedObject*, KeyValueCoding*>(
            [](ManagedObject* object) -> KeyValueCoding* { return object; });
    });
}

// A variant holding ManagedObject* is read directly; anything else goes through
// KeyValueCoding::fromVariant, and a result that is not a ManagedObject gives null.
ManagedObject* objectFromVariant(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ManagedObject*>())
        return value.value<ManagedObject*>();
    return dynamic_cast<ManagedObject*>(KeyValueCoding::fromVariant(value));
}

// Null gives an invalid QVariant rather than one holding a null pointer, so nil reads as "no
// value" wherever isValid is tested.
QVariant variantOf(ManagedObject* object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}

// The list in its own order, each element a ManagedObject* variant.
QVariant listVariant(const QList<ManagedObject*>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (ManagedObject* object : objects)
        list.append(QVariant::fromValue(object));
    return list;
}

} // namespace

// Duplicates are ignored. The set stays empty until the list reaches kIndexedFrom members, is then
// built from the whole list at once, and afterwards gets each new member as well.
void ManagedObject::Members::add(ManagedObject* object)
{
    if (contains(object))
        return;
    list.append(object);
    if (!set.isEmpty())
        set.insert(object);
    else if (list.size() >= kIndexedFrom)
        set = QSet<ManagedObject*>(list.cbegin(), list.cend());
}

// When the set is in use, an object missing from it returns at once, skipping the scan of a list
// that may be very long.
void ManagedObject::Members::remove(ManagedObject* object)
{
    if (!set.isEmpty() && !set.remove(object))
        return;
    // Looked for from the end: a member that leaves soon after it came (a new line that leaves the
    // default ingredient for the one its text names) is among the last, and a common ingredient
    // has tens of thousands.
    const qsizetype at = list.lastIndexOf(object);
    // -1 when the object is not a member, which only happens while there is no set.
    if (at >= 0)
        list.removeAt(at);
}

ManagedObject::ManagedObject()
{
    registerMetaTypes();
}

// Gives the row block back to RowBlocks.
ManagedObject::~ManagedObject()
{
    freeRowStorage();
}

// A second registration under the same name replaces the first (QHash::insert).
void ManagedObject::registerClass(const QString& className, Factory factory)
{
    registerMetaTypes();
    ClassRegistry& registry = classRegistry();
    QMutexLocker lock(&registry.mutex);
    registry.factories.insert(className, std::move(factory));
}

// An unknown name gives a default-constructed Factory, which createInstance tests.
ManagedObject::Factory ManagedObject::factoryForClass(const QString& className)
{
    ClassRegistry& registry = classRegistry();
    QMutexLocker lock(&registry.mutex);
    return registry.factories.value(className);
}

// A class with no registered factory still gets a plain ManagedObject.
ManagedObject* ManagedObject::createInstance(const QString& className)
{
    const Factory factory = factoryForClass(className);
    return factory ? factory() : new ManagedObject;
}

// The old block is freed first: its sizes belong to the previous entity, and the new entity's
// attribute indexes must not read it.
void ManagedObject::attach(
    ManagedObjectContext* context, const EntityDescription* entity, const ManagedObjectID& id)
{
    freeRowStorage();
    m_context = context;
    m_entity = entity;
    m_objectID = id;
}

namespace
{

// Ahead of a row's values: their numbers, for taking them down without the entity.
struct RowHeader {
    quint32 attributes;
    quint32 relations;
};
// Keeps the values behind it as aligned as operator new's own blocks.
constexpr size_t kRowHeaderSize = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// The header must fit in its space and leave the QVariants behind it aligned.
static_assert(kRowHeaderSize >= sizeof(RowHeader) && kRowHeaderSize % alignof(QVariant) == 0);

} // namespace

// One allocation for the values and the relationship slots: every object read or made has both.
void ManagedObject::allocateRowStorage() const
{
    // Layout: header, then one QVariant per attribute, then one RelationSlot per relationship; the
    // assert keeps the slots after the QVariant array aligned. With 3 attributes and 2
    // relationships the block is kRowHeaderSize + 3·sizeof(QVariant) + 2·sizeof(RelationSlot)
    // bytes.
    static_assert(sizeof(QVariant) % alignof(RelationSlot) == 0);
    // Without an entity both counts are 0 and the block is only the header; m_attributes is still
    // set, so freeRowStorage gives it back.
    const size_t attributes = m_entity ? m_entity->attributes().size() : 0;
    const size_t relations = m_entity ? m_entity->relationships().size() : 0;
    char* block = static_cast<char*>(
        RowBlocks::take(kRowHeaderSize + attributes * sizeof(QVariant) + relations * sizeof(RelationSlot)));
    *reinterpret_cast<RowHeader*>(block) = { quint32(attributes), quint32(relations) };
    auto* values = reinterpret_cast<QVariant*>(block + kRowHeaderSize);
    // Value-construction leaves invalid QVariants and default RelationSlots.
    std::uninitialized_value_construct_n(values, attributes);
    auto* relationSlots = reinterpret_cast<RelationSlot*>(values + attributes);
    std::uninitialized_value_construct_n(relationSlots, relations);
    m_attributes = values;
    m_relations = relationSlots;
}

// The pointers are cleared before anything is destroyed, so a second call returns at once.
void ManagedObject::freeRowStorage() const
{
    if (!m_attributes)
        return;
    QVariant* values = m_attributes;
    RelationSlot* relationSlots = m_relations;
    m_attributes = nullptr;
    m_relations = nullptr;
    // The block starts kRowHeaderSize bytes before the values.
    char* block = reinterpret_cast<char*>(values) - kRowHeaderSize;
    const RowHeader header = *reinterpret_cast<const RowHeader*>(block);
    std::destroy_n(values, header.attributes);
    std::destroy_n(relationSlots, header.relations);
    // The size given back is the one taken in allocateRowStorage, rebuilt from the header's
    // counts.
    RowBlocks::give(block,
        kRowHeaderSize + header.attributes * sizeof(QVariant) + header.relations * sizeof(RelationSlot));
}

// Any recorded original counts, even a value set back to what it was; changedValues compares with
// the originals instead.
bool ManagedObject::isUpdated() const
{
    return !m_inserted && !m_deleted
        && (!m_originalAttributes.isEmpty() || !m_originalToOne.isEmpty() || !m_originalToMany.isEmpty());
}

// Inserted and deleted objects count as changed throughout. A null relationship asks about
// attributes and to-one relationships together.
bool ManagedObject::mayHaveChanged(const RelationshipDescription* relationship) const
{
    if (m_inserted || m_deleted)
        return true;
    if (!relationship)
        return !m_originalAttributes.isEmpty() || !m_originalToOne.isEmpty();
    return relationship->isToMany() ? m_originalToMany.contains(relationship->index())
                                    : m_originalToOne.contains(relationship->index());
}

// The flag is cleared after the context has filled the object, and also when there is no context,
// so later reads do not try again.
void ManagedObject::fireFault() const
{
    if (!m_fault)
        return;
    if (m_context)
        m_context->fulfillFault(const_cast<ManagedObject*>(this));
    m_fault = false;
}

QVariant ManagedObject::attributeValue(const AttributeDescription* attribute) const
{
    ensureLoaded();
    return attributeSlot(attribute->index());
}

// A row read with a foreign key leaves it in pendingKey (0 means none pending); the object is
// looked up through the context on the first read, in this object's store, and the key is cleared
// so later reads use slot.object. Without a context the target is null.
ManagedObject* ManagedObject::toOneValue(const RelationshipDescription* relationship) const
{
    ensureLoaded();
    RelationSlot& slot = relationSlot(relationship->index());
    if (slot.pendingKey != 0) {
        slot.object = m_context
            ? m_context->objectForRow(slot.pendingEntity, m_objectID.storeNumber(), slot.pendingKey)
            : nullptr;
        slot.pendingKey = 0;
        slot.pendingEntity = nullptr;
    }
    return slot.object;
}

// The first read creates the Members and loads them from the store, unless there is no context,
// the ID is temporary or the object is invalid, in which case they start empty. Members that only
// noted changes are completed here.
const ManagedObject::Members& ManagedObject::toManyMembers(const RelationshipDescription* relationship) const
{
    RelationSlot& slot = relationSlot(relationship->index());
    if (!slot.members) {
        slot.members = std::make_unique<Members>();
        if (m_context && !m_objectID.isTemporaryID() && !m_invalid)
            m_context->loadToMany(const_cast<ManagedObject*>(this), relationship, *slot.members);
    } else if (slot.members->partial) {
        completeMembers(relationship, slot);
    }
    return *slot.members;
}

// The noted changes are held aside while the stored members load, then replayed. Stored {A, B, C}
// with B noted removed and D noted added ends as A, C, D, and the recorded original becomes {A, B,
// C} in place of the empty placeholder storeAdd or storeRemove left.
void ManagedObject::completeMembers(const RelationshipDescription* relationship, RelationSlot& slot) const
{
    const std::unique_ptr<Members> noted = std::move(slot.members);
    slot.members = std::make_unique<Members>();
    Members& members = *slot.members;
    if (m_context && !m_objectID.isTemporaryID() && !m_invalid)
        m_context->loadToMany(const_cast<ManagedObject*>(this), relationship, members);
    // What was stored is what the change started from.
    auto& original = const_cast<ManagedObject*>(this)->m_originalToMany;
    // Only a relationship with a recorded change gets its original replaced.
    if (original.contains(relationship->index()))
        original.insert(relationship->index(), members.list);
    for (ManagedObject* object : noted->removed)
        members.remove(object);
    for (ManagedObject* object : noted->list)
        members.add(object);
}

// Only relationships with a recorded to-many original can hold noted members, so only those are
// walked; each is completed through toManyMembers.
void ManagedObject::completeAllMembers() const
{
    if (!m_relations || m_originalToMany.isEmpty())
        return;
    for (const int index : m_originalToMany.keys()) {
        const Members* members = m_relations[size_t(index)].members.get();
        if (members && members->partial)
            toManyMembers(m_entity->relationships()[size_t(index)]);
    }
}

// Always the whole member list, loaded when needed, unlike membersToChange.
ManagedObject::Members& ManagedObject::mutableMembers(const RelationshipDescription* relationship)
{
    toManyMembers(relationship);
    return *relationSlot(relationship->index()).members;
}

// An existing slot is used as it is, full or noted. Only a stored, non-inserted object with a
// context whose inverse is to-one gets noted members, which change without the members being read;
// in any other case the whole list is loaded.
ManagedObject::Members& ManagedObject::membersToChange(const RelationshipDescription* relationship)
{
    RelationSlot& slot = relationSlot(relationship->index());
    if (slot.members)
        return *slot.members;
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!m_context || m_inserted || m_objectID.isTemporaryID() || m_invalid || !inverse
        || inverse->isToMany())
        return mutableMembers(relationship);
    slot.members = std::make_unique<Members>();
    slot.members->partial = true;
    return *slot.members;
}

// Empty for an unknown key or a to-one relationship. The access calls around the read load the
// object first.
QList<ManagedObject*> ManagedObject::objectsForKey(const QString& key) const
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipNamed(key) : nullptr;
    if (!relationship || !relationship->isToMany())
        return {};
    willAccessValueForKey(key);
    QList<ManagedObject*> result = toManyMembers(relationship).list;
    didAccessValueForKey(key);
    return result;
}

// The same members as objectsForKey, without the access calls.
QList<ManagedObject*> ManagedObject::primitiveObjectsForKey(const QString& key) const
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipNamed(key) : nullptr;
    if (!relationship || !relationship->isToMany())
        return {};
    return toManyMembers(relationship).list;
}

// Null for an unknown key or a to-many relationship.
ManagedObject* ManagedObject::objectForKey(const QString& key) const
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipNamed(key) : nullptr;
    if (!relationship || relationship->isToMany())
        return nullptr;
    willAccessValueForKey(key);
    ManagedObject* result = toOneValue(relationship);
    didAccessValueForKey(key);
    return result;
}

// Attributes are looked up before relationships; an unknown key, or an object without an entity,
// goes to valueForUndefinedKey, which logs and answers an invalid QVariant.
QVariant ManagedObject::valueForKey(const QString& key) const
{
    if (m_context)
        m_context->checkThread();
    if (!m_entity)
        return valueForUndefinedKey(key);
    if (const AttributeDescription* attribute = m_entity->attributeNamed(key)) {
        willAccessValueForKey(key);
        QVariant value = attributeValue(attribute);
        didAccessValueForKey(key);
        return value;
    }
    if (const RelationshipDescription* relationship = m_entity->relationshipNamed(key)) {
        willAccessValueForKey(key);
        QVariant value = relationship->isToMany() ? listVariant(toManyMembers(relationship).list)
                                                  : variantOf(toOneValue(relationship));
        didAccessValueForKey(key);
        return value;
    }
    return valueForUndefinedKey(key);
}

// Unlike valueForKey: no thread check, no access calls, and an unknown key gives an invalid
// QVariant without a log entry.
QVariant ManagedObject::primitiveValueForKey(const QString& key) const
{
    if (!m_entity)
        return QVariant();
    if (const AttributeDescription* attribute = m_entity->attributeNamed(key))
        return attributeValue(attribute);
    if (const RelationshipDescription* relationship = m_entity->relationshipNamed(key))
        return relationship->isToMany() ? listVariant(toManyMembers(relationship).list)
                                        : variantOf(toOneValue(relationship));
    return QVariant();
}

// A value the attribute cannot coerce is logged and dropped before any observer is told. For a
// to-many relationship, list elements that are not objects are skipped without a log entry.
void ManagedObject::setValueForKey(const QVariant& value, const QString& key)
{
    if (m_context)
        m_context->checkThread();
    if (!m_entity) {
        setValueForUndefinedKey(value, key);
        return;
    }
    if (const AttributeDescription* attribute = m_entity->attributeNamed(key)) {
        bool ok = false;
        const QVariant coerced = attribute->coerce(value, &ok);
        if (!ok) {
            Log::log(QStringLiteral("%1: unacceptable value of type %2 for the attribute \"%3\"")
                         .arg(m_entity->name(), QString::fromLatin1(value.typeName()), key));
            return;
        }
        willChangeValueForKey(key);
        storeAttribute(attribute, coerced);
        didChangeValueForKey(key);
        return;
    }
    if (const RelationshipDescription* relationship = m_entity->relationshipNamed(key)) {
        if (relationship->isToMany()) {
            QList<ManagedObject*> targets;
            for (const QVariant& element : value.toList()) {
                if (ManagedObject* target = objectFromVariant(element))
                    targets.append(target);
            }
            willChangeValueForKey(key);
            setToMany(relationship, targets);
            didChangeValueForKey(key);
            return;
        }
        ManagedObject* target = objectFromVariant(value);
        // An invalid or null variant clears the relationship; anything else that is not an object,
        // a string for example, is logged and ignored.
        if (value.isValid() && !value.isNull() && !target) {
            Log::log(QStringLiteral("%1: the value for the relationship \"%2\" is not an object")
                         .arg(m_entity->name(), key));
            return;
        }
        willChangeValueForKey(key);
        setToOne(relationship, target);
        didChangeValueForKey(key);
        return;
    }
    setValueForUndefinedKey(value, key);
}

QVariant ManagedObject::valueForUndefinedKey(const QString& key) const
{
    Log::log(QStringLiteral("%1: this class is not key value coding-compliant for the key %2.")
                 .arg(m_entity ? m_entity->name() : QStringLiteral("ManagedObject"), key));
    return QVariant();
}

void ManagedObject::setValueForUndefinedKey(const QVariant& value, const QString& key)
{
    Q_UNUSED(value);
    Log::log(QStringLiteral("%1: this class is not key value coding-compliant for the key %2.")
                 .arg(m_entity ? m_entity->name() : QStringLiteral("ManagedObject"), key));
}

// No observer notices and no inverse upkeep. A value that does not coerce is dropped silently, and
// on a to-one relationship any non-object value stores null.
void ManagedObject::setPrimitiveValue(const QVariant& value, const QString& key)
{
    if (!m_entity)
        return;
    if (const AttributeDescription* attribute = m_entity->attributeNamed(key)) {
        bool ok = false;
        const QVariant coerced = attribute->coerce(value, &ok);
        if (ok)
            storeAttribute(attribute, coerced);
        return;
    }
    if (const RelationshipDescription* relationship = m_entity->relationshipNamed(key)) {
        if (!relationship->isToMany()) {
            storeToOne(relationship, objectFromVariant(value));
            return;
        }
        QList<ManagedObject*> targets;
        for (const QVariant& element : value.toList()) {
            if (ManagedObject* target = objectFromVariant(element))
                targets.append(target);
        }
        // Members missing from the new list are removed first, then every target is added;
        // storeAdd ignores those already present.
        const QList<ManagedObject*> current = toManyMembers(relationship).list;
        for (ManagedObject* object : current) {
            if (!targets.contains(object))
                storeRemove(relationship, object);
        }
        for (ManagedObject* object : targets)
            storeAdd(relationship, object);
    }
}

// Anything but a to-many relationship is logged and gets a set bound to no object.
MutableObjectSet ManagedObject::mutableSetValueForKey(const QString& key)
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipNamed(key) : nullptr;
    if (!relationship || !relationship->isToMany()) {
        Log::log(QStringLiteral("%1: \"%2\" is not a to-many relationship")
                     .arg(m_entity ? m_entity->name() : QStringLiteral("ManagedObject"), key));
        return MutableObjectSet(nullptr, nullptr);
    }
    return MutableObjectSet(this, relationship);
}

// --- recorded primitive changes ---

void ManagedObject::storeAttribute(const AttributeDescription* attribute, const QVariant& value)
{
    // awaitBackgroundSaveOf is called before the row is touched.
    if (m_context)
        m_context->awaitBackgroundSaveOf(this);
    ensureLoaded();
    const int index = attribute->index();
    QVariant& slot = attributeSlot(index);
    const QVariant old = slot;
    // Only the first change of a stored object is recorded: setting "A" to "B" and then to "C"
    // keeps "A" as the original. Inserted objects record none, since all their values count as
    // changes.
    if (!m_inserted && !m_originalAttributes.contains(index))
        m_originalAttributes.insert(index, old);
    slot = value;
    if (m_context) {
        // Undo puts the old value back through storeAttribute itself, with observer notices around
        // it.
        m_context->registerUndo([this, attribute, old] {
            willChangeValueForKey(attribute->name());
            storeAttribute(attribute, old);
            didChangeValueForKey(attribute->name());
        });
        m_context->objectDidChange(this);
    }
}

// The target as it stands; setting the same one returns before anything is recorded or registered
// for undo.
void ManagedObject::storeToOne(const RelationshipDescription* relationship, ManagedObject* target)
{
    if (m_context)
        m_context->awaitBackgroundSaveOf(this);
    ManagedObject* old = toOneValue(relationship);
    if (old == target)
        return;
    const int index = relationship->index();
    if (!m_inserted && !m_originalToOne.contains(index))
        m_originalToOne.insert(index, old);
    relationSlot(index).object = target;
    if (m_context) {
        m_context->registerUndo([this, relationship, old] {
            willChangeValueForKey(relationship->name());
            storeToOne(relationship, old);
            didChangeValueForKey(relationship->name());
        });
        m_context->objectDidChange(this);
    }
}

// Whether a write is under way is asked before membersToChange can replace the slot.
void ManagedObject::storeAdd(const RelationshipDescription* relationship, ManagedObject* target)
{
    const bool duringWrite = m_context && m_context->changesMembersDuringWrite(this, relationship);
    Members& members = membersToChange(relationship);
    const int index = relationship->index();
    // With noted members, adding an object noted as removed only cancels that removal. The empty
    // original is a placeholder that completeMembers replaces with the stored list.
    if (members.partial) {
        if (!members.removed.removeOne(target)) {
            if (members.contains(target))
                return;
            members.add(target);
        }
        // What it started from is read with the members (completeMembers).
        if (!m_originalToMany.contains(index))
            m_originalToMany.insert(index, {});
    } else {
        if (members.contains(target))
            return;
        // A full member list records a copy of itself before its first change.
        if (!m_inserted && !m_originalToMany.contains(index))
            m_originalToMany.insert(index, members.list);
        members.add(target);
    }
    // The context is told of the added member only when changesMembersDuringWrite answered true;
    // true marks an add and false a removal.
    if (duringWrite)
        m_context->noteMemberSince(this, index, target, true);
    if (m_context) {
        m_context->registerUndo([this, relationship, target] {
            willChangeValueForKey(relationship->name());
            storeRemove(relationship, target);
            didChangeValueForKey(relationship->name());
        });
        m_context->objectDidChange(this);
    }
}

// The mirror of storeAdd, and its undo step.
void ManagedObject::storeRemove(const RelationshipDescription* relationship, ManagedObject* target)
{
    const bool duringWrite = m_context && m_context->changesMembersDuringWrite(this, relationship);
    Members& members = membersToChange(relationship);
    const int index = relationship->index();
    // With noted members, removing a noted addition drops it; removing anything else notes it
    // once, and removing it again does nothing.
    if (members.partial) {
        if (members.contains(target))
            members.remove(target);
        else if (!members.removed.contains(target))
            members.removed.append(target);
        else
            return;
        if (!m_originalToMany.contains(index))
            m_originalToMany.insert(index, {});
    } else {
        if (!members.contains(target))
            return;
        if (!m_inserted && !m_originalToMany.contains(index))
            m_originalToMany.insert(index, members.list);
        members.remove(target);
    }
    if (duringWrite)
        m_context->noteMemberSince(this, index, target, false);
    if (m_context) {
        m_context->registerUndo([this, relationship, target] {
            willChangeValueForKey(relationship->name());
            storeAdd(relationship, target);
            didChangeValueForKey(relationship->name());
        });
        m_context->objectDidChange(this);
    }
}

// --- relationship changes with inverse upkeep ---

void ManagedObject::inverseLink(const RelationshipDescription* relationship, ManagedObject* other, bool link)
{
    // Updates only the other side, through store* methods, so it never calls back into the public
    // setters.
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!inverse || !other)
        return;
    const QString inverseKey = inverse->name();
    if (inverse->isToMany()) {
        other->willChangeValueForKey(inverseKey);
        if (link)
            other->storeAdd(inverse, this);
        else
            other->storeRemove(inverse, this);
        other->didChangeValueForKey(inverseKey);
        return;
    }
    // With a to-one inverse, the other object can belong to one partner only. Moving X from P to Q
    // through a to-many relationship whose inverse is to-one: P loses X, X points to Q, and the
    // caller then adds X to Q.
    ManagedObject* previous = other->toOneValue(inverse);
    if (link) {
        if (previous == this)
            return;
        if (previous) {
            // The other object leaves its previous partner.
            previous->willChangeValueForKey(relationship->name());
            if (relationship->isToMany())
                previous->storeRemove(relationship, other);
            else
                previous->storeToOne(relationship, nullptr);
            previous->didChangeValueForKey(relationship->name());
        }
        other->willChangeValueForKey(inverseKey);
        other->storeToOne(inverse, this);
        other->didChangeValueForKey(inverseKey);
    } else if (previous == this) {
        other->willChangeValueForKey(inverseKey);
        other->storeToOne(inverse, nullptr);
        other->didChangeValueForKey(inverseKey);
    }
}

// The old target is unlinked before the new one is linked, and this side is stored last. When B
// belonged to C, setting A's relationship from D to B clears D's side, takes B from C and points B
// at A.
void ManagedObject::setToOne(const RelationshipDescription* relationship, ManagedObject* target)
{
    ManagedObject* old = toOneValue(relationship);
    if (old == target)
        return;
    if (relationship->inverseRelationship()) {
        if (old)
            inverseLink(relationship, old, false);
        if (target)
            inverseLink(relationship, target, true);
    }
    storeToOne(relationship, target);
}

void ManagedObject::addToMany(const RelationshipDescription* relationship, ManagedObject* target)
{
    // Null targets and present members are ignored, so the inverse is not touched twice.
    if (!target || toManyMembers(relationship).contains(target))
        return;
    if (relationship->inverseRelationship())
        inverseLink(relationship, target, true);
    storeAdd(relationship, target);
}

void ManagedObject::removeToMany(const RelationshipDescription* relationship, ManagedObject* target)
{
    if (!target || !toManyMembers(relationship).contains(target))
        return;
    if (relationship->inverseRelationship())
        inverseLink(relationship, target, false);
    storeRemove(relationship, target);
}

// Unwanted members are removed before the targets are added in their order; a target listed twice
// is added once.
void ManagedObject::setToMany(
    const RelationshipDescription* relationship, const QList<ManagedObject*>& targets)
{
    const QList<ManagedObject*> current = toManyMembers(relationship).list;
    const QSet<ManagedObject*> wanted(targets.begin(), targets.end());
    for (ManagedObject* object : current) {
        if (!wanted.contains(object))
            removeToMany(relationship, object);
    }
    for (ManagedObject* object : targets)
        addToMany(relationship, object);
}

// --- observers ---

void ManagedObject::willChangeValueForKey(const QString& key)
{
    // Without observers nothing is recorded, and the matching didChangeValueForKey then finds no
    // frame and returns.
    if (!m_observing || m_observing->observers.empty())
        return;
    QSet<QString> affected;
    for (const ObserverEntry& entry : m_observing->observers) {
        // An observed key is affected when it is the changed key or names it among the keys its
        // value depends on.
        if (entry.key == key || keyPathsForValuesAffectingValueForKey(entry.key).contains(key))
            affected.insert(entry.key);
    }
    // A marker entry opens the frame of this key; the affected keys follow with their old values.
    std::vector<PendingNotice>& pending = m_observing->pendingNotices;
    // Frames nest: will(a), will(b), did(b), did(a) gives each call its own entries, because
    // didChangeValueForKey takes the innermost frame of its key.
    pending.push_back({ QStringLiteral("\x01") + key, QVariant() });
    for (const QString& observed : affected)
        pending.push_back({ observed, valueForKey(observed) });
}

void ManagedObject::didChangeValueForKey(const QString& key)
{
    if (!m_observing || m_observing->pendingNotices.empty())
        return;
    std::vector<PendingNotice>& pending = m_observing->pendingNotices;
    const QString marker = QStringLiteral("\x01") + key;
    auto begin = pending.end();
    // Searched from the end, so the most recent frame of this key is found.
    for (auto it = pending.end(); it != pending.begin();) {
        --it;
        if (it->key == marker) {
            begin = it;
            break;
        }
    }
    if (begin == pending.end())
        return;
    // The frame is copied out and erased before any observer runs, so an observer that changes
    // values opens its own frames without disturbing this one.
    std::vector<PendingNotice> notices(begin + 1, pending.end());
    pending.erase(begin, pending.end());
    for (const PendingNotice& notice : notices)
        notifyObservers(notice.key, notice.oldValue);
}

void ManagedObject::notifyObservers(const QString& key, const QVariant& oldValue)
{
    // Read before the check below, because valueForKey may run code that touches m_observing.
    const QVariant newValue = valueForKey(key);
    // Copy: an observer may add or remove observers.
    if (!m_observing)
        return;
    std::vector<ObserverEntry> observers = m_observing->observers;
    for (const ObserverEntry& entry : observers) {
        if (entry.key == key)
            entry.observer(this, key, oldValue, newValue);
    }
}

void ManagedObject::willAccessValueForKey(const QString& key) const
{
    Q_UNUSED(key);
    // Loads the object before a value is read; didAccessValueForKey does nothing.
    ensureLoaded();
}

void ManagedObject::didAccessValueForKey(const QString& key) const
{
    Q_UNUSED(key);
}

quint64 ManagedObject::addObserver(const QString& key, Observer observer)
{
    // One counter for all objects, starting at 1, so a token is never 0 and no two observers share
    // one.
    static std::atomic<quint64> next { 0 };
    const quint64 token = ++next;
    if (!m_observing)
        m_observing = std::make_unique<Observing>();
    m_observing->observers.push_back({ token, key, std::move(observer) });
    return token;
}

void ManagedObject::removeObserver(quint64 token)
{
    // An unknown token is ignored; tokens are unique, so one erase is enough.
    if (!m_observing)
        return;
    std::vector<ObserverEntry>& observers = m_observing->observers;
    for (auto it = observers.begin(); it != observers.end(); ++it) {
        if (it->token == token) {
            observers.erase(it);
            return;
        }
    }
}

// No key depends on another here; willChangeValueForKey asks this for each observed key.
QStringList ManagedObject::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    Q_UNUSED(key);
    return {};
}

// --- change state ---

QVariantMap ManagedObject::changedValues() const
{
    QVariantMap result;
    if (!m_entity)
        return result;
    // Noted members are completed first, so both the stored members and the originals are whole
    // before they are compared.
    completeAllMembers();
    // An inserted object reports every non-transient attribute with a value and every relationship
    // that is set or has members.
    if (m_inserted) {
        for (const AttributeDescription* attribute : m_entity->attributes()) {
            const QVariant& value = attributeSlot(attribute->index());
            if (!attribute->isTransient() && value.isValid())
                result.insert(attribute->name(), value);
        }
        for (const RelationshipDescription* relationship : m_entity->relationships()) {
            if (relationship->isToMany()) {
                if (!toManyMembers(relationship).list.isEmpty())
                    result.insert(relationship->name(), listVariant(toManyMembers(relationship).list));
            } else if (ManagedObject* target = toOneValue(relationship)) {
                result.insert(relationship->name(), variantOf(target));
            }
        }
        return result;
    }
    // A stored object reports only what differs from its recorded original, so a value set back to
    // its original drops out. The map keys are attribute indexes, which index
    // m_entity->attributes() directly.
    for (auto it = m_originalAttributes.begin(); it != m_originalAttributes.end(); ++it) {
        const AttributeDescription* attribute = m_entity->attributes()[size_t(it.key())];
        const QVariant& current = attributeSlot(it.key());
        if (!attribute->isTransient() && current != it.value())
            result.insert(attribute->name(), current);
    }
    for (auto it = m_originalToOne.begin(); it != m_originalToOne.end(); ++it) {
        const RelationshipDescription* relationship = m_entity->relationships()[size_t(it.key())];
        ManagedObject* current = toOneValue(relationship);
        if (current != it.value())
            result.insert(relationship->name(), variantOf(current));
    }
    for (auto it = m_originalToMany.begin(); it != m_originalToMany.end(); ++it) {
        const RelationshipDescription* relationship = m_entity->relationships()[size_t(it.key())];
        const Members& members = toManyMembers(relationship);
        // Compared as sets, so the same members in another order are no change.
        const QSet<ManagedObject*> original(it.value().begin(), it.value().end());
        if (original != QSet<ManagedObject*>(members.list.cbegin(), members.list.cend()))
            result.insert(relationship->name(), listVariant(members.list));
    }
    return result;
}

QVariantMap ManagedObject::committedValuesForKeys(const QStringList& keys) const
{
    QVariantMap result;
    if (!m_entity)
        return result;
    // An empty list asks for every property of the entity.
    const QStringList wanted = keys.isEmpty() ? m_entity->propertyNames() : keys;
    for (const QString& key : wanted) {
        if (const AttributeDescription* attribute = m_entity->attributeNamed(key)) {
            if (attribute->isTransient())
                continue;
            const int index = attribute->index();
            // The recorded original when there is one, otherwise the current value, which is also
            // what an inserted object answers.
            result.insert(key,
                m_originalAttributes.contains(index) ? m_originalAttributes.value(index)
                                                     : attributeValue(attribute));
        } else if (const RelationshipDescription* relationship = m_entity->relationshipNamed(key)) {
            const int index = relationship->index();
            if (relationship->isToMany()) {
                // Reading noted members sets what they started from.
                const QList<ManagedObject*> current = toManyMembers(relationship).list;
                result.insert(key,
                    listVariant(m_originalToMany.contains(index) ? m_originalToMany.value(index) : current));
            } else {
                result.insert(key,
                    variantOf(m_originalToOne.contains(index) ? m_originalToOne.value(index)
                                                              : toOneValue(relationship)));
            }
        }
    }
    return result;
}

void ManagedObject::clearChanges()
{
    // Noted changes are in the store once saved, and gone once rolled back: the members are read
    // again when wanted.
    if (m_relations) {
        for (auto it = m_originalToMany.cbegin(); it != m_originalToMany.cend(); ++it) {
            std::unique_ptr<Members>& members = m_relations[size_t(it.key())].members;
            if (members && members->partial)
                members.reset();
        }
    }
    // The full member lists stay as they are; only the record of where they started goes.
    m_originalAttributes.clear();
    m_originalToOne.clear();
    m_originalToMany.clear();
}

void ManagedObject::forgetRow() const
{
    freeRowStorage();
}

void ManagedObject::turnIntoFault()
{
    // willTurnIntoFault runs while the values are still there; clearing m_fault's opposite state
    // here means the next read asks the context to fill the object again.
    willTurnIntoFault();
    clearChanges();
    forgetRow();
    m_fault = true;
    m_prefilled = false;
    didTurnIntoFault();
}

void ManagedObject::dropPrefill() const
{
    // Only a prefilled object has anything to drop, and the flag is cleared before the row goes.
    if (!m_prefilled)
        return;
    m_prefilled = false;
    // A fault's to-many changes are changes, not the row: they stay.
    std::vector<std::pair<int, std::unique_ptr<Members>>> changed;
    if (m_relations) {
        // Every to-many relationship with a recorded change keeps its members, full or noted: they
        // are moved out before the block is freed and put back into the slots afterwards.
        for (auto it = m_originalToMany.cbegin(); it != m_originalToMany.cend(); ++it)
            changed.emplace_back(it.key(), std::move(m_relations[size_t(it.key())].members));
    }
    forgetRow();
    for (auto& [index, members] : changed)
        relationSlot(index).members = std::move(members);
}
