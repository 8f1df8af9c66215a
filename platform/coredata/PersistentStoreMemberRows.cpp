// Members written as rows with their new owner, without objects (MemberRows).

#include "AttributeDescription.h"
#include "ManagedObject.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"

#include <QHash>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace
{

// Where a column's value comes from: a key's place in the row, the attribute's default, the owner.
constexpr int kDefault = -1;
constexpr int kOwner = -2;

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

// One save's member rows as the connection that writes them binds them: taken on the objects'
// thread, read on the writer's until the recording is cleared.
struct PersistentStore::MemberRowsWrite {
    struct Set {
        // Shared with the context's rows: a later change there detaches it, this stays.
        QList<QVariantList> rows;
        qint64 firstKey = 0;
        // Per attribute column, the place of its value in a row, or kDefault.
        std::vector<int> places;
        // Per row and to-one, its target's key and entity (0 for NULL).
        std::vector<qint64> targets;
    };
    struct Entity {
        qint64 entityID = 0;
        QString many;
        QString one;
        int columns = 0;
        std::vector<const AttributeDescription*> attributes;
        int toOnes = 0;
        // Set and row, in the order they are written.
        std::vector<std::pair<size_t, qsizetype>> rows;
    };
    std::vector<Set> sets;
    std::vector<Entity> entities;

    bool insert(SqlConnection& db, QString* message) const
    {
        std::vector<char> texts;
        for (const Entity& entity : entities) {
            const qsizetype count = qsizetype(entity.rows.size());
            qsizetype done = 0;
            if (count >= kRowsPerInsert) {
                SqlStatement insert = db.prepare(entity.many, message);
                if (!insert)
                    return false;
                for (; count - done >= kRowsPerInsert; done += kRowsPerInsert) {
                    if (!run(db, insert, entity, done, kRowsPerInsert, texts, message))
                        return false;
                }
            }
            if (done == count)
                continue;
            SqlStatement insert = db.prepare(entity.one, message);
            if (!insert)
                return false;
            for (; done < count; ++done) {
                if (!run(db, insert, entity, done, 1, texts, message))
                    return false;
            }
        }
        return true;
    }

    // Binds `n` rows from `from` on and runs the statement. Texts are encoded one after another
    // into `texts`, which the statement reads in place until it is reset.
    bool run(SqlConnection& db, SqlStatement& insert, const Entity& entity, qsizetype from, qsizetype n,
        std::vector<char>& texts, QString* message) const
    {
        const bool inPlace = !db.textIsUtf16();
        if (inPlace) {
            size_t room = 0;
            forEachValue(
                entity, from, n, [&](int, const AttributeDescription* attribute, const QVariant& value) {
                    if (attribute->attributeType() == AttributeDescription::AttributeType::String
                        && value.metaType() == QMetaType::fromType<QString>())
                        room += size_t(static_cast<const QString*>(value.constData())->size()) * 3 + 1;
                });
            if (texts.size() < room)
                texts.resize(room);
        }
        insert.reset();
        char* next = texts.data();
        forEachValue(
            entity, from, n, [&](int index, const AttributeDescription* attribute, const QVariant& value) {
                if (inPlace && attribute->attributeType() == AttributeDescription::AttributeType::String
                    && value.metaType() == QMetaType::fromType<QString>()) {
                    char* end = encodeUtf8(next, *static_cast<const QString*>(value.constData()));
                    sqlite3_bind_text64(
                        insert.handle(), index, next, sqlite3_uint64(end - next), SQLITE_STATIC, SQLITE_UTF8);
                    next = end + 1;
                } else {
                    bindValue(insert, index, attribute, value);
                }
            });
        const int columns = entity.columns;
        for (qsizetype i = 0; i < n; ++i) {
            const auto& [setPlace, row] = entity.rows[size_t(from + i)];
            const Set& set = sets[setPlace];
            int index = int(i) * columns + 1;
            insert.bindInt64(index, set.firstKey + row);
            insert.bindInt64(index + 1, entity.entityID);
            index += 2 + int(entity.attributes.size());
            const qint64* target = set.targets.data() + size_t(row) * size_t(entity.toOnes) * 2;
            for (int k = 0; k < entity.toOnes; ++k, target += 2, index += 2) {
                if (target[0] == 0) {
                    insert.bindNull(index);
                    insert.bindNull(index + 1);
                } else {
                    insert.bindInt64(index, target[0]);
                    insert.bindInt64(index + 1, target[1]);
                }
            }
        }
        if (insert.run())
            return true;
        *message = db.lastError();
        return false;
    }

    // Calls `bind` with each attribute column's parameter, attribute and value (or default) of the
    // rows `from` to `from + n`.
    template <class Bind>
    void forEachValue(const Entity& entity, qsizetype from, qsizetype n, Bind&& bind) const
    {
        for (qsizetype i = 0; i < n; ++i) {
            const auto& [setPlace, row] = entity.rows[size_t(from + i)];
            const Set& set = sets[setPlace];
            const QVariantList& values = set.rows.at(row);
            int index = int(i) * entity.columns + 3;
            for (size_t a = 0; a < entity.attributes.size(); ++a, ++index) {
                const int place = set.places[a];
                const AttributeDescription* attribute = entity.attributes[a];
                bind(index, attribute, place >= 0 ? values.at(place) : attribute->defaultValue());
            }
        }
    }
};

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

bool PersistentStore::insertMemberRows(const std::vector<MemberRows*>& memberRows, Save& save)
{
    // Taken here, where the objects live: the statements, the values (shared with the rows, not
    // copied) and the targets' keys. The binding is the writing connection's: a batch of opened
    // cards binds hundreds of thousands of values, work the window's thread is spared.
    auto write = std::make_shared<MemberRowsWrite>();
    QHash<const EntityDescription*, size_t> entityPlace;
    for (const MemberRows* rows : memberRows) {
        if (rows->rows.isEmpty())
            continue;
        const EntityDescription* entity = rows->entity;
        const EntityLayout& entityLayout = layout(entity);
        auto known = entityPlace.constFind(entity);
        if (known == entityPlace.cend()) {
            MemberRowsWrite::Entity written;
            written.entityID = entityLayout.storeEntityID;
            written.many = insertSql(entity, kRowsPerInsert, &written.columns);
            written.one = insertSql(entity, 1, &written.columns);
            for (const AttributeDescription* attribute : entity->attributes()) {
                if (entityLayout.attributeColumns[size_t(attribute->index())] >= 0)
                    written.attributes.push_back(attribute);
            }
            for (const RelationshipDescription* relationship : entity->relationships())
                written.toOnes += relationship->isToMany() ? 0 : 1;
            known = entityPlace.insert(entity, write->entities.size());
            write->entities.push_back(std::move(written));
        }
        MemberRowsWrite::Entity& written = write->entities[known.value()];
        MemberRowsWrite::Set set;
        set.rows = rows->rows;
        set.firstKey = rows->firstKey;
        for (const AttributeDescription* attribute : written.attributes)
            set.places.push_back(placeOf(rows->attributes, attribute));
        std::vector<int> targetPlaces;
        for (const RelationshipDescription* relationship : entity->relationships()) {
            if (!relationship->isToMany())
                targetPlaces.push_back(relationship == rows->toMany->inverseRelationship()
                        ? kOwner
                        : placeOf(rows->toOnes, relationship));
        }
        set.targets.reserve(size_t(rows->rows.size()) * targetPlaces.size() * 2);
        for (const QVariantList& values : rows->rows) {
            for (const int from : targetPlaces) {
                ManagedObject* target = from == kOwner ? rows->owner
                    : from >= 0                        ? values.at(from).value<ManagedObject*>()
                                                       : nullptr;
                const qint64 key = keyOf(save, target);
                const bool stored = key != 0 && !target->isDeleted();
                set.targets.push_back(stored ? key : 0);
                set.targets.push_back(stored ? layout(target->entity()).storeEntityID : 0);
            }
        }
        const size_t setPlace = write->sets.size();
        write->sets.push_back(std::move(set));
        for (qsizetype row = 0; row < rows->rows.size(); ++row)
            written.rows.push_back({ setPlace, row });
    }
    if (write->entities.empty())
        return true;
    return m_db.runOrDefer(
               [write](SqlConnection& db, QString* message) { return write->insert(db, message); },
               &save.message)
        || save.fail(save.message);
}
