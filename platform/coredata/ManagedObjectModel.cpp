/*
 * Builds a managed object model from a JSON description of entities, their attributes and
 * relationships, inheritance and named fetch request templates. load runs the steps in a fixed
 * order: version, entities with their own properties, parent links, the cycle check, inherited
 * property lists in parents-first order, relationship destinations and inverses, templates, and
 * finally a version hash of the stored shape. Each step stops at its first problem and reports it
 * through an optional error string. The model owns every entity through m_entities, while
 * m_entitiesByName and m_entityList hold raw pointers to the same objects. Templates keep an
 * entity name and a parsed predicate, and become FetchRequest values only when asked for.
 */
#include "ManagedObjectModel.h"

#include "Decimal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <algorithm>
#include <functional>

namespace
{

// Writes the message only when the caller passed an error pointer, and always returns false, so a
// caller can fail and return in one statement.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool deleteRuleFromName(const QString& name, RelationshipDescription::DeleteRule* rule)
{
    using Rule = RelationshipDescription::DeleteRule;
    // Names match exactly, case included, so "Nullify" is unknown. The table is static and built
    // once.
    static const QHash<QString, Rule> rules {
        { QStringLiteral("nullify"), Rule::Nullify },
        { QStringLiteral("cascade"), Rule::Cascade },
        { QStringLiteral("deny"), Rule::Deny },
        { QStringLiteral("noAction"), Rule::NoAction },
    };
    auto it = rules.find(name);
    // An unknown name leaves *rule untouched; loadRelationship turns the false into an error that
    // quotes the name.
    if (it == rules.end())
        return false;
    *rule = *it;
    return true;
}

// A JSON default in the attribute's own type.
bool defaultFromJson(const AttributeDescription& attribute, const QVariant& json, QVariant* result)
{
    using Type = AttributeDescription::AttributeType;
    // A missing or JSON null default yields an invalid QVariant and still succeeds: the attribute
    // simply has no default.
    if (!json.isValid() || json.isNull()) {
        *result = QVariant();
        return true;
    }
    QVariant value = json;
    // JSON has no date, decimal or binary values, so these types take strings: ISO dates with
    // milliseconds, decimal text and base64. Any other pairing, such as a number for a Date, goes
    // to coerce unchanged.
    if (attribute.attributeType() == Type::Date && json.metaType().id() == QMetaType::QString) {
        QDateTime date = QDateTime::fromString(json.toString(), Qt::ISODateWithMs);
        if (!date.isValid())
            return false;
        value = date;
    } else if (attribute.attributeType() == Type::Decimal && json.metaType().id() == QMetaType::QString) {
        Decimal decimal = Decimal::decimalNumberWithString(json.toString());
        if (!decimal.isValid())
            return false;
        value = QVariant::fromValue(decimal);
    } else if (attribute.attributeType() == Type::Binary && json.metaType().id() == QMetaType::QString) {
        value = QByteArray::fromBase64(json.toString().toLatin1());
    }
    // coerce converts the value to the attribute's type and reports through ok; loadAttribute
    // fails the whole load when ok is false.
    bool ok = false;
    *result = attribute.coerce(value, &ok);
    return ok;
}

} // namespace

ManagedObjectModel::~ManagedObjectModel() = default;

std::unique_ptr<ManagedObjectModel> ManagedObjectModel::modelWithContentsOfFile(
    const QString& path, QString* error)
{
    QFile file(path);
    // A file that cannot be opened gives an error with the path and Qt's reason; an open file is
    // read whole and parsed by modelWithJSON.
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read the model file %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    return modelWithJSON(file.readAll(), error);
}

std::unique_ptr<ManagedObjectModel> ManagedObjectModel::modelWithJSON(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // The message carries the parser's offset into the bytes, which locates the problem in the
    // file.
    if (parseError.error != QJsonParseError::NoError) {
        fail(error,
            QStringLiteral("the model is not valid JSON: %1 at offset %2")
                .arg(parseError.errorString())
                .arg(parseError.offset));
        return nullptr;
    }
    if (!document.isObject()) {
        fail(error, QStringLiteral("the model must be a JSON object"));
        return nullptr;
    }
    std::unique_ptr<ManagedObjectModel> model(new ManagedObjectModel);
    // When load fails, the unique_ptr destroys the partly built model, so a caller gets either a
    // complete model or nullptr.
    if (!model->load(document.object().toVariantMap(), error))
        return nullptr;
    return model;
}

// The order matters: parents must be linked before the cycle check, and the cycle check must pass
// before buildPropertyLists, whose parents-first walk would recurse without end on a cycle. The
// hash is computed only after every check has passed.
bool ManagedObjectModel::load(const QVariantMap& root, QString* error)
{
    if (!loadVersion(root, error))
        return false;
    if (!loadEntities(root.value(QStringLiteral("entities")).toList(), error))
        return false;
    if (!linkParents(error) || !checkInheritanceCycles(error))
        return false;
    if (!buildPropertyLists(error))
        return false;
    if (!linkRelationships(error))
        return false;
    if (!loadTemplates(root.value(QStringLiteral("fetchRequestTemplates")).toMap(), error))
        return false;
    computeVersionHash();
    return true;
}

bool ManagedObjectModel::loadVersion(const QVariantMap& root, QString* error)
{
    // The version key is optional; without it m_version keeps its initial value. Zero, negatives
    // and values toInt cannot convert are rejected.
    if (!root.contains(QStringLiteral("version")))
        return true;
    bool ok = false;
    m_version = root.value(QStringLiteral("version")).toInt(&ok);
    if (!ok || m_version < 1)
        return fail(error, QStringLiteral("\"version\" must be a positive integer"));
    return true;
}

// --- entities and their own properties ---

bool ManagedObjectModel::loadEntities(const QVariantList& entities, QString* error)
{
    // A missing "entities" key gives an empty list and fails the same way as an explicit empty
    // array.
    if (entities.isEmpty())
        return fail(error, QStringLiteral("the model has no \"entities\""));
    for (const QVariant& entry : entities) {
        // An entry that is not an object becomes an empty map and fails as an entity without a
        // name.
        if (!loadEntity(entry.toMap(), error))
            return false;
    }
    return true;
}

bool ManagedObjectModel::loadEntity(const QVariantMap& map, QString* error)
{
    // The entity is built completely before it is registered; on any failure the unique_ptr frees
    // it and no map refers to it.
    auto entity = std::make_unique<EntityDescription>();
    entity->m_name = map.value(QStringLiteral("name")).toString();
    if (entity->m_name.isEmpty())
        return fail(error, QStringLiteral("an entity has no name"));
    // Duplicates are found against entities loaded earlier, so each name appears once in
    // m_entitiesByName.
    if (m_entitiesByName.contains(entity->m_name))
        return fail(error, QStringLiteral("entity %1 is defined twice").arg(entity->m_name));
    // Without "class", the entity's class name is "ManagedObject".
    entity->m_className = map.value(QStringLiteral("class"), QStringLiteral("ManagedObject")).toString();
    // The parent is kept as a name and resolved in linkParents after every entity is loaded, so a
    // parent may come after its children in the JSON.
    entity->m_parentName = map.value(QStringLiteral("parent")).toString();
    entity->m_abstract = map.value(QStringLiteral("abstract")).toBool();
    entity->m_renamingIdentifier = map.value(QStringLiteral("renamingIdentifier")).toString();
    entity->m_model = this;
    // The index is the entity's position in m_entities: the first entity gets 0, the second 1, and
    // m_entityList keeps the same order.
    entity->m_entityIndex = int(m_entities.size());
    for (const QVariant& attribute : map.value(QStringLiteral("attributes")).toList()) {
        if (!loadAttribute(*entity, attribute.toMap(), error))
            return false;
    }
    for (const QVariant& relationship : map.value(QStringLiteral("relationships")).toList()) {
        if (!loadRelationship(*entity, relationship.toMap(), error))
            return false;
    }
    // The raw pointer is taken before the move into m_entities, which then owns the object the
    // other two containers point to.
    m_entitiesByName.insert(entity->m_name, entity.get());
    m_entityList.push_back(entity.get());
    m_entities.push_back(std::move(entity));
    return true;
}

bool ManagedObjectModel::loadAttribute(EntityDescription& entity, const QVariantMap& map, QString* error)
{
    auto attribute = std::make_unique<AttributeDescription>();
    attribute->m_name = map.value(QStringLiteral("name")).toString();
    if (attribute->m_name.isEmpty())
        return fail(error, QStringLiteral("an attribute of %1 has no name").arg(entity.m_name));
    const QString typeName = map.value(QStringLiteral("type")).toString();
    if (!AttributeDescription::typeFromName(typeName, &attribute->m_type))
        return fail(error,
            QStringLiteral("attribute %1.%2 has the unknown type \"%3\"")
                .arg(entity.m_name, attribute->m_name, typeName));
    // A property is optional unless it says otherwise; transient, indexed and wordIndexed default
    // to false.
    attribute->m_optional = map.value(QStringLiteral("optional"), true).toBool();
    attribute->m_transient = map.value(QStringLiteral("transient"), false).toBool();
    attribute->m_indexed = map.value(QStringLiteral("indexed"), false).toBool();
    attribute->m_wordIndexed = map.value(QStringLiteral("wordIndexed"), false).toBool();
    attribute->m_foldedIndexes = map.value(QStringLiteral("foldedIndexes")).toStringList();
    // Only the forms "c", "d" and "cd" are accepted: ["c","cd"] passes, while ["dc"] fails.
    for (const QString& form : attribute->m_foldedIndexes) {
        if (form != QLatin1String("c") && form != QLatin1String("d") && form != QLatin1String("cd"))
            return fail(error,
                QStringLiteral("attribute %1.%2 has the unknown folded index \"%3\"")
                    .arg(entity.m_name, attribute->m_name, form));
    }
    if (!attribute->m_foldedIndexes.isEmpty()
        && attribute->m_type != AttributeDescription::AttributeType::String)
        return fail(error,
            QStringLiteral("attribute %1.%2 has folded indexes but is not a string")
                .arg(entity.m_name, attribute->m_name));
    attribute->m_renamingIdentifier = map.value(QStringLiteral("renamingIdentifier")).toString();
    attribute->m_entity = &entity;
    // A default that does not fit its type fails the load here, not later when an object is
    // created.
    if (!defaultFromJson(*attribute, map.value(QStringLiteral("default")), &attribute->m_defaultValue))
        return fail(error,
            QStringLiteral("attribute %1.%2 has a default that does not fit its type")
                .arg(entity.m_name, attribute->m_name));
    // Own attributes keep their JSON order, which later sets their m_index.
    entity.m_ownAttributes.push_back(std::move(attribute));
    return true;
}

bool ManagedObjectModel::loadRelationship(EntityDescription& entity, const QVariantMap& map, QString* error)
{
    auto relationship = std::make_unique<RelationshipDescription>();
    relationship->m_name = map.value(QStringLiteral("name")).toString();
    if (relationship->m_name.isEmpty())
        return fail(error, QStringLiteral("a relationship of %1 has no name").arg(entity.m_name));
    // The destination and inverse stay names until linkRelationships, when every entity and its
    // property lists exist.
    relationship->m_destinationName = map.value(QStringLiteral("destination")).toString();
    relationship->m_inverseName = map.value(QStringLiteral("inverse")).toString();
    relationship->m_toMany = map.value(QStringLiteral("toMany"), false).toBool();
    relationship->m_optional = map.value(QStringLiteral("optional"), true).toBool();
    relationship->m_counted = map.value(QStringLiteral("counted"), false).toBool();
    relationship->m_renamingIdentifier = map.value(QStringLiteral("renamingIdentifier")).toString();
    // Without "deleteRule", the rule is "nullify".
    const QString rule = map.value(QStringLiteral("deleteRule"), QStringLiteral("nullify")).toString();
    if (!deleteRuleFromName(rule, &relationship->m_deleteRule))
        return fail(error,
            QStringLiteral("relationship %1.%2 has the unknown delete rule \"%3\"")
                .arg(entity.m_name, relationship->m_name, rule));
    relationship->m_entity = &entity;
    entity.m_ownRelationships.push_back(std::move(relationship));
    return true;
}

// --- inheritance ---

bool ManagedObjectModel::linkParents(QString* error)
{
    // m_entitiesByName is complete by now, so the parent lookup does not depend on load order.
    for (auto& entity : m_entities) {
        if (entity->m_parentName.isEmpty())
            continue;
        const EntityDescription* parent = m_entitiesByName.value(entity->m_parentName);
        if (!parent)
            return fail(error,
                QStringLiteral("entity %1 has the unknown parent %2")
                    .arg(entity->m_name, entity->m_parentName));
        entity->m_superentity = parent;
        // m_superentity points to const, so const_cast is needed to add the child to the parent,
        // which m_entities owns as a non-const object. Subentities are appended in load order.
        const_cast<EntityDescription*>(parent)->m_subentities.append(entity.get());
    }
    return true;
}

bool ManagedObjectModel::checkInheritanceCycles(QString* error) const
{
    for (auto& entity : m_entities) {
        QSet<const EntityDescription*> seen;
        // Walks up from each entity and remembers each entity passed. If A's parent is B and B's
        // parent is A, the walk from A sees A, then B, then A again, and reports A. An entity that
        // is its own parent is caught at the second step.
        for (const EntityDescription* e = entity.get(); e; e = e->m_superentity) {
            if (seen.contains(e))
                return fail(error, QStringLiteral("entity %1 inherits from itself").arg(entity->m_name));
            seen.insert(e);
        }
    }
    return true;
}

std::vector<EntityDescription*> ManagedObjectModel::entitiesParentsFirst() const
{
    std::vector<EntityDescription*> ordered;
    QSet<EntityDescription*> done;
    // Each entity visits its superentity before adding itself, and done keeps an entity from being
    // added twice. Listed as C, B, A, with C a child of B and B a child of A, the result is A, B,
    // C. This terminates only because checkInheritanceCycles has already passed.
    std::function<void(EntityDescription*)> visit = [&](EntityDescription* e) {
        if (done.contains(e))
            return;
        if (e->m_superentity)
            visit(const_cast<EntityDescription*>(e->m_superentity));
        done.insert(e);
        ordered.push_back(e);
    };
    for (auto& entity : m_entities)
        visit(entity.get());
    return ordered;
}

bool ManagedObjectModel::buildPropertyLists(QString* error)
{
    // A child's lists start from its parent's, so parents go first.
    for (EntityDescription* entity : entitiesParentsFirst()) {
        if (!inheritAndIndexProperties(*entity, error))
            return false;
    }
    return true;
}

bool ManagedObjectModel::inheritAndIndexProperties(EntityDescription& entity, QString* error)
{
    // A child starts from copies of its parent's lists, so inherited properties keep their
    // positions and its own properties come after them.
    if (const EntityDescription* parent = entity.m_superentity) {
        entity.m_attributes = parent->m_attributes;
        entity.m_relationships = parent->m_relationships;
        entity.m_attributeNames = parent->m_attributeNames;
        entity.m_relationshipNames = parent->m_relationshipNames;
    }
    for (auto& attribute : entity.m_ownAttributes) {
        if (entity.hasProperty(attribute->m_name))
            return fail(error,
                QStringLiteral("property %1.%2 is defined twice").arg(entity.m_name, attribute->m_name));
        // The index is the position in this entity's list. With two inherited attributes, the
        // first own attribute gets 2. Subentities copy the list, so the index holds for them too.
        // Relationships count separately from 0.
        attribute->m_index = int(entity.m_attributes.size());
        entity.m_attributes.push_back(attribute.get());
        entity.m_attributeNames.push_back(attribute->m_name);
    }
    for (auto& relationship : entity.m_ownRelationships) {
        if (entity.hasProperty(relationship->m_name))
            return fail(error,
                QStringLiteral("property %1.%2 is defined twice").arg(entity.m_name, relationship->m_name));
        relationship->m_index = int(entity.m_relationships.size());
        entity.m_relationships.push_back(relationship.get());
        entity.m_relationshipNames.push_back(relationship->m_name);
    }
    return true;
}

// --- destinations and inverses ---

bool ManagedObjectModel::linkRelationships(QString* error)
{
    // Only own relationships are linked, so each relationship object is linked once, in the entity
    // that defines it; subentities reach it through their copied lists.
    for (auto& entity : m_entities) {
        for (auto& relationship : entity->m_ownRelationships) {
            if (!linkRelationship(*entity, *relationship, error))
                return false;
        }
    }
    return true;
}

bool ManagedObjectModel::linkRelationship(
    const EntityDescription& entity, RelationshipDescription& relationship, QString* error) const
{
    // The destination must exist, and an inverse must name this relationship back.
    const QString where = entity.m_name + QLatin1Char('.') + relationship.m_name;
    relationship.m_destination = m_entitiesByName.value(relationship.m_destinationName);
    if (!relationship.m_destination)
        return fail(error,
            QStringLiteral("relationship %1 has the unknown destination \"%2\"")
                .arg(where, relationship.m_destinationName));
    if (relationship.m_inverseName.isEmpty()) {
        // A counted relationship needs an inverse; one without an inverse is otherwise complete
        // once its destination is found.
        if (relationship.m_counted)
            return fail(error, QStringLiteral("relationship %1 is counted but has no inverse").arg(where));
        return true;
    }
    const RelationshipDescription* inverse
        = relationship.m_destination->relationshipNamed(relationship.m_inverseName);
    if (!inverse)
        return fail(error,
            QStringLiteral("relationship %1 has the unknown inverse \"%2\"")
                .arg(where, relationship.m_inverseName));
    // The inverse must name this relationship back, and this entity must be of the kind its
    // destination names. An unknown destination name on the inverse passes nullptr to
    // isKindOfEntity.
    if (inverse->m_inverseName != relationship.m_name
        || !entity.isKindOfEntity(m_entitiesByName.value(inverse->m_destinationName)))
        return fail(error,
            QStringLiteral("relationship %1 and its inverse %2.%3 do not name each other")
                .arg(where, relationship.m_destinationName, relationship.m_inverseName));
    relationship.m_inverse = inverse;
    // Counted is allowed only on a to-many whose inverse is to-one. The inverse is stored first,
    // but a failure here fails the whole load anyway.
    if (relationship.m_counted && (!relationship.m_toMany || inverse->m_toMany))
        return fail(error, QStringLiteral("relationship %1 is counted but is not one-to-many").arg(where));
    return true;
}

// --- templates and version hash ---

bool ManagedObjectModel::loadTemplates(const QVariantMap& templates, QString* error)
{
    // A QVariantMap iterates in key order, so templates are checked in name order and the first
    // bad one stops the load.
    for (auto it = templates.begin(); it != templates.end(); ++it) {
        const QVariantMap map = it.value().toMap();
        Template t;
        t.entityName = map.value(QStringLiteral("entity")).toString();
        t.predicateFormat = map.value(QStringLiteral("predicate")).toString();
        // A template without "entity" has an empty name, which no entity has, so it fails here.
        if (!m_entitiesByName.contains(t.entityName))
            return fail(error,
                QStringLiteral("fetch request template %1 names the unknown entity \"%2\"")
                    .arg(it.key(), t.entityName));
        // An empty predicate leaves the template without one, so its request fetches every object
        // of the entity. Otherwise the format is parsed once here, without variables, and shared
        // read-only by copies of the Template.
        if (!t.predicateFormat.isEmpty()) {
            QString parseError;
            std::optional<Predicate> predicate
                = Predicate::predicateWithFormat(t.predicateFormat, {}, &parseError);
            if (!predicate)
                return fail(error,
                    QStringLiteral("fetch request template %1 has an unreadable predicate: %2")
                        .arg(it.key(), parseError));
            t.predicate = std::make_shared<const Predicate>(*predicate);
        }
        m_templates.insert(it.key(), t);
    }
    return true;
}

void ManagedObjectModel::computeVersionHash()
{
    // The hash covers what is stored: entities, stored attributes and relationships.
    QStringList lines;
    // Each entity gives one line such as "E:Step|Recipe|A:…|R:recipe:Recipe:steps:0". Transient
    // attributes are left out; optionality, indexes, delete rules and class names are not covered.
    for (const EntityDescription* entity : m_entityList) {
        QStringList parts { QStringLiteral("E:") + entity->m_name, entity->m_parentName };
        for (auto& attribute : entity->m_ownAttributes) {
            if (!attribute->m_transient)
                parts << QStringLiteral("A:%1:%2").arg(
                    attribute->m_name, AttributeDescription::nameOfType(attribute->m_type));
        }
        for (auto& relationship : entity->m_ownRelationships)
            parts << QStringLiteral("R:%1:%2:%3:%4")
                         .arg(relationship->m_name, relationship->m_destinationName,
                             relationship->m_inverseName)
                         .arg(relationship->m_toMany ? 1 : 0);
        lines << parts.join(QLatin1Char('|'));
    }
    // Sorting the lines makes the hash independent of entity order in the JSON. The order of
    // properties inside an entity still changes it. The result is a 40-character hex SHA-1.
    lines.sort();
    m_versionHash
        = QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex();
}

std::optional<FetchRequest> ManagedObjectModel::fetchRequestTemplateForName(const QString& name) const
{
    auto it = m_templates.find(name);
    // An unknown name gives nullopt; the stored predicate is used unchanged, with any variables
    // still in it.
    if (it == m_templates.end())
        return std::nullopt;
    FetchRequest request(m_entitiesByName.value(it->entityName));
    if (it->predicate)
        request.setPredicate(*it->predicate);
    return request;
}

std::optional<FetchRequest> ManagedObjectModel::fetchRequestFromTemplateWithName(
    const QString& name, const QVariantMap& variables) const
{
    auto it = m_templates.find(name);
    if (it == m_templates.end())
        return std::nullopt;
    FetchRequest request(m_entitiesByName.value(it->entityName));
    // Variables are substituted into a new predicate, so the stored template stays reusable for
    // later calls.
    if (it->predicate)
        request.setPredicate(it->predicate->predicateWithSubstitutionVariables(variables));
    return request;
}

QString ManagedObjectModel::fetchRequestTemplatePredicateFormat(const QString& name) const
{
    // An unknown name gives a default Template, so the result is an empty string, the same as for
    // a template without a predicate.
    return m_templates.value(name).predicateFormat;
}
