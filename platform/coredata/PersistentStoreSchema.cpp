/*
 * Maps the managed object model onto SQLite tables and brings an existing file into line with it.
 * buildLayout gives each root entity's family one table, whose columns combine the stored
 * attributes and to-one keys of every entity in the family, and records for each entity where its
 * members land. createSchema writes that layout into a new file in one transaction, and
 * loadEntityIDs gives entities their file numbers on every opening. migrate runs a fixed sequence
 * of steps that share a Migration record, all inside one transaction that is rolled back on the
 * first failure. ensureIndexes adds missing attribute indexes, queuing those on tables that fill
 * in the background as upkeep tasks.
 */
#include "AttributeDescription.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"
#include "RelationshipDescription.h"

#include <QSet>
#include <QUuid>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

namespace
{

// A table of an entity family with the indexes on its to-one key columns.
QStringList entityTableStatements(const QString& name, const QStringList& tableColumns)
{
    // pk and ent are always the first two columns, which is why layout column numbers elsewhere
    // are list positions plus 2. The data columns carry no declared type, so SQLite stores each
    // value with its own type.
    QStringList columns { QStringLiteral("pk INTEGER PRIMARY KEY"), QStringLiteral("ent INTEGER NOT NULL") };
    for (const QString& column : tableColumns)
        columns.append(quoted(column));
    QStringList sql;
    sql << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), columns.join(QStringLiteral(", ")));
    for (const QString& column : tableColumns) {
        // Only the key column of a to-one pair gets an index. For example, columns r_owner and
        // r_owner_ent in t_Note yield just the index i_t_Note_r_owner. migrateRelationshipColumn
        // gives an added column an index under this same name.
        if (column.startsWith(QStringLiteral("r_")) && !column.endsWith(QStringLiteral("_ent")))
            sql << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                       .arg(quoted(QStringLiteral("i_") + name + QLatin1Char('_') + column), quoted(name),
                           quoted(column));
    }
    return sql;
}

// Drops each schema object of a kind ("TRIGGER", "INDEX") that the query names. Every name is read,
// and the query reset, before the first drop: a query still stepping would hold the schema.
bool dropEachNamed(SqlConnection& db, SqlStatement query, const QString& kind, QString* message)
{
    // A statement that failed to prepare counts as failure, so callers can pass prepare's result
    // straight in without checking it.
    if (!query)
        return false;
    QStringList names;
    while (query.step() == SQLITE_ROW)
        names.append(query.text(0));
    query.reset();
    for (const QString& name : names) {
        // Stops at the first failed drop. Earlier drops from this call are not undone here;
        // undoing them is left to the caller's enclosing transaction.
        if (!db.exec(QStringLiteral("DROP %1 %2").arg(kind, quoted(name)), message))
            return false;
    }
    return true;
}

// The indexes kept for layers above (StoreKeptIndex): their triggers name columns a migration may
// change, so they go first, made again on next need.
bool dropKeptIndexes(SqlConnection& db, QStringList& existingTables, QString* message)
{
    SqlStatement triggers = db.prepare(
        QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'kept!_%' ESCAPE '!'"),
        message);
    if (!dropEachNamed(db, std::move(triggers), QStringLiteral("TRIGGER"), message))
        return false;
    // The same test picks both the tables to drop and the entries to remove from the list.
    const auto kept = [](const QString& table) { return table.startsWith(QStringLiteral("kept_")); };
    for (const QString& table : existingTables) {
        if (kept(table) && !db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(table)), message))
            return false;
    }
    // The dropped tables leave the list so that later migration steps, such as dropUnwantedTables,
    // do not try to drop them again.
    existingTables.removeIf(kept);
    return true;
}

// A table of pairs of a many-to-many relationship, searchable from both sides.
QStringList joinTableStatements(const QString& name)
{
    // With the primary key (a, b) and WITHOUT ROWID, each pair is stored once, ordered by a, and
    // inserting the same pair twice fails. The index on b serves lookups from the other side of
    // the relationship.
    return {
        QStringLiteral("CREATE TABLE %1 (a INTEGER NOT NULL, a_ent INTEGER, b INTEGER NOT NULL, "
                       "b_ent INTEGER, PRIMARY KEY (a, b)) WITHOUT ROWID")
            .arg(quoted(name)),
        QStringLiteral("CREATE INDEX %1 ON %2 (b)")
            .arg(quoted(QStringLiteral("i_") + name + QStringLiteral("_b")), quoted(name)),
    };
}

} // namespace

// --- layout ---

void PersistentStore::buildLayout()
{
    // m_entityLayouts gets one slot per model entity, so an entity's entityIndex addresses its
    // layout directly. A second call replaces all earlier layouts.
    m_tables.clear();
    m_entityLayouts.assign(m_model->entities().size(), EntityLayout());
    for (const EntityDescription* root : m_model->entities()) {
        // Only root entities get a table. Subentities reach their root's table through
        // selfAndDescendants, and their rows are told apart by ent.
        if (root->superentity())
            continue;
        auto table = std::make_unique<TableLayout>();
        table->root = root;
        table->name = QStringLiteral("t_") + root->name();
        // Columns are appended in the order entities are visited. A name already taken by an
        // earlier family member is reused rather than repeated.
        for (const EntityDescription* entity : root->selfAndDescendants())
            layoutEntity(table.get(), entity);
        // The select list keeps the layout numbering: pk is result column 0, ent is 1, and
        // table->columns[i] is i + 2.
        QStringList select { QStringLiteral("pk"), QStringLiteral("ent") };
        for (const QString& column : table->columns)
            select.append(quoted(column));
        table->selectList = select.join(QStringLiteral(", "));
        // Same list with every name prefixed t0., for queries that alias the table as t0.
        for (QString& column : select)
            column.prepend(QStringLiteral("t0."));
        table->selectListT0 = select.join(QStringLiteral(", "));
        m_tables.push_back(std::move(table));
    }
}

// Gives the entity's stored attributes and to-one keys their columns, adding those its
// family does not have yet.
void PersistentStore::layoutEntity(TableLayout* table, const EntityDescription* entity)
{
    // entityIndex must be below the model's entity count, because buildLayout sized the vector to
    // that count.
    EntityLayout& layout = m_entityLayouts[size_t(entity->entityIndex())];
    layout.entity = entity;
    layout.table = table;
    // -1 marks members without a column: transient attributes and to-many relationships keep it.
    layout.attributeColumns.assign(entity->attributes().size(), -1);
    layout.relationshipColumns.assign(entity->relationships().size(), -1);
    for (const AttributeDescription* attribute : entity->attributes()) {
        if (attribute->isTransient())
            continue;
        const QString column = attributeColumn(attribute->name());
        // If two entities in one family have attributes with the same name, both map to one shared
        // column.
        qsizetype position = table->columns.indexOf(column);
        if (position < 0) {
            table->columns.append(column);
            position = table->columns.size() - 1;
        }
        // The +2 skips pk and ent. For example, the first appended column (position 0) becomes
        // column 2 in a row.
        layout.attributeColumns[size_t(attribute->index())] = int(position) + 2;
    }
    for (const RelationshipDescription* relationship : entity->relationships()) {
        if (relationship->isToMany())
            continue;
        const QString column = relationshipColumn(relationship->name());
        qsizetype position = table->columns.indexOf(column);
        if (position < 0) {
            table->columns.append(column);
            // Each to-one takes two adjacent columns: the key, then the _ent column beside it. The
            // recorded number points at the key, and number + 1 is the entity column.
            table->columns.append(column + QStringLiteral("_ent"));
            position = table->columns.size() - 2;
        }
        layout.relationshipColumns[size_t(relationship->index())] = int(position) + 2;
    }
}

QString PersistentStore::joinTableName(const RelationshipDescription* relationship, bool* ownerSide)
{
    // Both sides of a many-to-many must resolve to the same table, so the side whose
    // "Entity.relationship" string sorts first owns it. For example, "Note.tags" sorts before
    // "Tag.notes", so both sides give j_Note_tags; ownerSide is true for Note.tags and false for
    // Tag.notes. A relationship without an inverse owns its own table.
    const RelationshipDescription* owner = relationship;
    if (const RelationshipDescription* inverse = relationship->inverseRelationship()) {
        const QString mine = relationship->entity()->name() + QLatin1Char('.') + relationship->name();
        const QString theirs = inverse->entity()->name() + QLatin1Char('.') + inverse->name();
        if (theirs < mine)
            owner = inverse;
    }
    // ownerSide is optional; schemaStatements passes null.
    if (ownerSide)
        *ownerSide = owner == relationship;
    return QStringLiteral("j_%1_%2").arg(owner->entity()->name(), owner->name());
}

// --- a new file ---

bool PersistentStore::createSchema(QString* message)
{
    for (const QString& statement : schemaStatements()) {
        if (!m_db.exec(statement, message)) {
            // ROLLBACK runs without a message pointer, so message keeps the first failure's
            // reason. The schema statements began the transaction with BEGIN IMMEDIATE.
            m_db.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (!writeInitialMetadata(message)) {
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    // The tables and the metadata are committed together, so a failure leaves neither behind.
    if (!m_db.exec(QStringLiteral("COMMIT"), message)) {
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

// The whole schema of the current model, after opening its transaction.
QStringList PersistentStore::schemaStatements() const
{
    QStringList sql;
    sql << QStringLiteral("BEGIN IMMEDIATE");
    // application_id and user_version are SQLite header fields. Setting them inside the
    // transaction makes them part of the same commit.
    sql << QStringLiteral("PRAGMA application_id = %1").arg(applicationID);
    sql << QStringLiteral("PRAGMA user_version = %1").arg(schemaFormat);
    sql << QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value)");
    // id is an INTEGER PRIMARY KEY, so it is the rowid that SQLite assigns on insert;
    // loadEntityIDs reads it back with sqlite3_last_insert_rowid.
    sql << QStringLiteral("CREATE TABLE entities (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL)");
    for (const auto& table : m_tables)
        sql << entityTableStatements(table->name, table->columns);
    QSet<QString> joins;
    for (const EntityDescription* entity : m_model->entities()) {
        for (const RelationshipDescription* relationship : entity->relationships()) {
            // A relationship is handled only on the entity that declares it, not on the
            // subentities that inherit it. Both sides of a pair give the same name, so the set
            // lets its table be created once.
            if (!relationship->isManyToMany() || relationship->entity() != entity)
                continue;
            const QString name = joinTableName(relationship, nullptr);
            if (joins.contains(name))
                continue;
            joins.insert(name);
            sql << joinTableStatements(name);
        }
    }
    return sql;
}

bool PersistentStore::writeInitialMetadata(QString* message)
{
    // A fresh UUID is made for each new file. QVariantMap iterates in key order, and the insert
    // order does not matter.
    const QVariantMap meta {
        { StoreTypeKey, PersistentStoreCoordinator::SQLiteStoreType },
        { StoreUUIDKey, QUuid::createUuid().toString(QUuid::WithoutBraces) },
        { ModelVersionKey, m_model->version() },
        { ModelVersionHashKey, QString::fromLatin1(m_model->versionHash()) },
    };
    SqlStatement insert
        = m_db.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"), message);
    if (!insert)
        return false;
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        // reset lets the one prepared statement run once per entry. It does nothing on the first
        // pass.
        insert.reset();
        insert.bindText(1, it.key());
        insert.bind(2, it.value());
        if (!insert.run()) {
            *message = m_db.lastError();
            return false;
        }
    }
    return true;
}

// --- every opening ---

// Gives each entity of the model its number in the file, numbering new ones.
bool PersistentStore::loadEntityIDs(QString* message)
{
    QHash<QString, qint64> ids;
    if (!readEntityIDs(&ids, message))
        return false;
    for (const EntityDescription* entity : m_model->entities()) {
        if (ids.contains(entity->name()))
            continue;
        SqlStatement insert = m_db.prepare(QStringLiteral("INSERT INTO entities (name) VALUES (?)"), message);
        if (!insert)
            return false;
        insert.bindText(1, entity->name());
        if (!insert.run()) {
            *message = m_db.lastError();
            return false;
        }
        // Because entities.id is the rowid, the last inserted rowid is the new entity's number.
        ids.insert(entity->name(), sqlite3_last_insert_rowid(m_db.handle()));
    }
    // The map is rebuilt from scratch. Entities the file lists but the model lacks appear in
    // neither it nor the layouts.
    m_entitiesByStoreID.clear();
    for (const EntityDescription* entity : m_model->entities()) {
        const qint64 id = ids.value(entity->name());
        m_entityLayouts[size_t(entity->entityIndex())].storeEntityID = id;
        m_entitiesByStoreID.insert(id, entity);
    }
    return true;
}

// Entity numbers by name, as the file has them.
bool PersistentStore::readEntityIDs(QHash<QString, qint64>* ids, QString* message)
{
    SqlStatement select = m_db.prepare(QStringLiteral("SELECT id, name FROM entities"), message);
    if (!select)
        return false;
    // Names are UNIQUE in the table, so no entry overwrites another.
    while (select.step() == SQLITE_ROW)
        ids->insert(select.text(1), select.int64(0));
    return true;
}

// An index a big table lacks (one an upgrade asks for) is made on the worker once the store is
// open: until then the rows are read without it.
bool PersistentStore::ensureIndexes(QString* message)
{
    // The list is prepared without a message. If it fails, present stays empty and every statement
    // is tried; IF NOT EXISTS makes that harmless.
    QSet<QString> present;
    {
        SqlStatement list
            = m_db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
        while (list && list.step() == SQLITE_ROW)
            present.insert(list.text(0));
    }
    for (const EntityDescription* entity : m_model->entities()) {
        for (const AttributeDescription* attribute : entity->attributes()) {
            for (const QString& statement : indexStatements(entity, attribute)) {
                // Missing indexes are recognised by name, so a changed definition under an
                // existing name is not made again.
                if (present.contains(indexName(statement)))
                    continue;
                // For a table that fillsInBackground reports, the statement is queued as an Index
                // upkeep task instead of being run now.
                if (fillsInBackground(layout(entity).table->name)) {
                    m_upkeep.push_back({ UpkeepTask::Index, nullptr, nullptr, statement });
                    continue;
                }
                if (!m_db.exec(statement, message))
                    return false;
            }
        }
    }
    return true;
}

// The quoted name after "CREATE INDEX IF NOT EXISTS ".
QString PersistentStore::indexName(const QString& statement)
{
    // This relies on the exact text that indexStatements produces. For example, 'CREATE INDEX IF
    // NOT EXISTS "i_t_Note_x" ON "t_Note" (...)' gives i_t_Note_x. The search starts after the
    // head so that the head's own quote is not matched.
    static const QString head = QStringLiteral("CREATE INDEX IF NOT EXISTS \"");
    const qsizetype end = statement.indexOf(QStringLiteral("\" ON "), head.size());
    // Turns each doubled quote back into one, undoing SQL identifier quoting so the name matches
    // the form sqlite_master stores.
    return statement.mid(head.size(), end - head.size())
        .replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// The indexes an attribute asks for, on the entity that declares it: by value (in code point
// order for strings) and by each folded form it is searched in.
QStringList PersistentStore::indexStatements(
    const EntityDescription* entity, const AttributeDescription* attribute) const
{
    const EntityLayout& entityLayout = layout(entity);
    const int column = entityLayout.attributeColumns[size_t(attribute->index())];
    // Returns nothing when no index is asked for, when the attribute is inherited (each family's
    // table is indexed once, for the declaring entity), or when the attribute has no column
    // because it is transient.
    if ((!attribute->isIndexed() && attribute->foldedIndexes().isEmpty()) || attribute->entity() != entity
        || column < 0)
        return {};
    const QString table = entityLayout.table->name;
    // column - 2 turns the layout number back into a position in table->columns.
    const QString name = entityLayout.table->columns[column - 2];
    const QString prefix = QStringLiteral("i_") + table + QLatin1Char('_') + name;
    const bool string = attribute->attributeType() == AttributeDescription::AttributeType::String;
    QStringList sql;
    // The KCP collation must be registered on the connection, or SQLite rejects the statement.
    if (attribute->isIndexed())
        sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3%4)")
                   .arg(quoted(prefix), quoted(table), quoted(name),
                       string ? QStringLiteral(" COLLATE KCP") : QString());
    // Each folded form becomes an expression index on kfold, with a flag per letter. For example,
    // form "cd" gives i_..._cd on kfold(col, 1, 1). SQLite uses such an index only for queries
    // that repeat the same expression.
    for (const QString& form : attribute->foldedIndexes())
        sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (kfold(%3, %4, %5))")
                   .arg(quoted(prefix + QLatin1Char('_') + form), quoted(table), quoted(name))
                   .arg(form.contains(QLatin1Char('c')) ? 1 : 0)
                   .arg(form.contains(QLatin1Char('d')) ? 1 : 0);
    return sql;
}

QStringList PersistentStore::tableColumns(const QString& table)
{
    QStringList columns;
    SqlStatement info = m_db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    if (!info)
        return columns;
    info.bindText(1, table);
    while (info.step() == SQLITE_ROW)
        columns.append(info.text(0));
    return columns;
}

QString PersistentStore::entityListByName(
    const EntityDescription* entity, const QHash<QString, qint64>& storedIDs) const
{
    QStringList ids;
    for (const EntityDescription* e : entity->selfAndDescendants()) {
        if (storedIDs.contains(e->name()))
            ids.append(QString::number(storedIDs.value(e->name())));
    }
    // "NULL" keeps "ent IN (NULL)" valid SQL while matching no row. Entities not yet numbered in
    // the file are skipped, since they have no rows.
    return ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QLatin1Char(','));
}

// --- migration ---

// What a migration has learnt of the file so far. message receives SQLite's reason for a failure.
struct PersistentStore::Migration {
    // Every step writes its failure reason through this one pointer.
    QString* message = nullptr;
    // The file's tables as they stand now; the steps update the list as they rename, create and
    // drop tables.
    QStringList existingTables;
    // storedEntities is updated by renameEntities, so later steps find renamed entities under
    // their new names.
    QHash<QString, qint64> storedEntities; // by name
    // wantedTables starts with meta and entities so that dropUnwantedTables keeps them.
    // migrateTable and migrateJoinTable add the rest.
    QSet<QString> wantedTables { QStringLiteral("meta"), QStringLiteral("entities") };
};

// Brings an older store to the model's shape in one transaction: renamed entities, attributes
// and relationships keep their data (renamingIdentifier), new ones are added (attributes with
// their default), removed ones dropped. On any failure nothing changes.
bool PersistentStore::migrate(QString* message)
{
    // In order: renames come before anything that looks tables or columns up by their new name.
    static constexpr MigrationStep steps[] = {
        &PersistentStore::readStoredSchema,
        &PersistentStore::dropMemberCounts,
        &PersistentStore::dropWordTriggers,
        &PersistentStore::renameEntities,
        &PersistentStore::dropRemovedEntities,
        &PersistentStore::migrateEntityTables,
        &PersistentStore::migrateJoinTables,
        &PersistentStore::dropUnwantedTables,
        &PersistentStore::recordModelVersion,
    };
    // BEGIN IMMEDIATE takes the write lock before the first read, so the schema read by
    // readStoredSchema cannot change under the later steps.
    if (!m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), message))
        return false;
    Migration migration;
    migration.message = message;
    for (const MigrationStep step : steps) {
        // The step that fails has set the message. The rollback undoes every earlier step,
        // including drops and renames.
        if (!(this->*step)(migration)) {
            m_db.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (!m_db.exec(QStringLiteral("COMMIT"), message)) {
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

bool PersistentStore::readStoredSchema(Migration& migration)
{
    {
        // The list also includes SQLite's own sqlite_ tables, which dropUnwantedTables skips.
        SqlStatement list = m_db.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), migration.message);
        if (!list)
            return false;
        while (list.step() == SQLITE_ROW)
            migration.existingTables.append(list.text(0));
    }
    return readEntityIDs(&migration.storedEntities, migration.message);
}

// A migration may rename or drop what the triggers name: the counts go first, and are made and
// filled again once the tables have their new shape (ensureMemberCounts).
bool PersistentStore::dropMemberCounts(Migration& migration)
{
    // The kept indexes go before the count tables, and existingTables loses their names as well.
    if (!dropKeptIndexes(m_db, migration.existingTables, migration.message))
        return false;
    SqlStatement triggers = m_db.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'counts!_%' "
                       "ESCAPE '!'"),
        migration.message);
    if (!dropEachNamed(m_db, std::move(triggers), QStringLiteral("TRIGGER"), migration.message))
        return false;
    // The triggers are already gone, so only the counts_ tables are left to drop.
    for (const QString& table : migration.existingTables) {
        if (table.startsWith(QStringLiteral("counts_"))
            && !m_db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(table)), migration.message))
            return false;
    }
    // The counts_ tables are removed from the list so that no later step sees them.
    migration.existingTables.removeIf(
        [](const QString& table) { return table.startsWith(QStringLiteral("counts_")); });
    return true;
}

// The word indexes are filled anew after a migration (ensureWordIndexes): without their triggers
// from here on, in this transaction, so that an upgrade interrupted after it still finds them to
// fill. Rows the migration deletes or changes then leave the indexes as they are.
bool PersistentStore::dropWordTriggers(Migration& migration)
{
    SqlStatement triggers = m_db.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'words!_%' "
                       "ESCAPE '!'"),
        migration.message);
    // This also deletes the meta rows whose keys start with WordIndexFill, so that every word
    // index is filled again from the beginning.
    return dropEachNamed(m_db, std::move(triggers), QStringLiteral("TRIGGER"), migration.message)
        && m_db.exec(QStringLiteral("DELETE FROM meta WHERE key LIKE 'WordIndexFill%'"), migration.message);
}

// Renamed entities keep their number, and a renamed root entity its table.
bool PersistentStore::renameEntities(Migration& migration)
{
    QStringList& existingTables = migration.existingTables;
    QHash<QString, qint64>& storedEntities = migration.storedEntities;
    for (const EntityDescription* entity : m_model->entities()) {
        const QString old = entity->renamingIdentifier();
        // Skips entities with no renaming identifier, entities already stored under their new
        // name, and entities whose old name is unknown. For example, Memo renamed from Note, with
        // Note stored as 3, becomes Memo with 3.
        if (old.isEmpty() || storedEntities.contains(entity->name()) || !storedEntities.contains(old))
            continue;
        if (!m_db.exec(
                QStringLiteral("UPDATE entities SET name = '%1' WHERE name = '%2'").arg(entity->name(), old),
                migration.message))
            return false;
        // The number moves to the new name, so later steps keep matching rows by their unchanged
        // ent.
        storedEntities.insert(entity->name(), storedEntities.take(old));
        const QString oldTable = QStringLiteral("t_") + old;
        // Only a root entity has a table of its own; a subentity's rows stay in its root's table.
        if (!entity->superentity() && existingTables.contains(oldTable)) {
            const QString newTable = QStringLiteral("t_") + entity->name();
            if (!m_db.exec(
                    QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(oldTable), quoted(newTable)),
                    migration.message))
                return false;
            existingTables.replace(existingTables.indexOf(oldTable), newTable);
        }
    }
    return true;
}

// Rows of entities the model no longer has, and their numbers.
bool PersistentStore::dropRemovedEntities(Migration& migration)
{
    QSet<QString> modelEntities;
    for (const EntityDescription* entity : m_model->entities())
        modelEntities.insert(entity->name());
    for (auto it = migration.storedEntities.begin(); it != migration.storedEntities.end(); ++it) {
        if (modelEntities.contains(it.key()))
            continue;
        for (const QString& table : migration.existingTables) {
            // A removed entity's family is no longer known, so its rows are deleted from every t_
            // table that has an ent column.
            if (table.startsWith(QStringLiteral("t_")) && tableColumns(table).contains(QStringLiteral("ent"))
                && !m_db.exec(
                    QStringLiteral("DELETE FROM %1 WHERE ent = %2").arg(quoted(table)).arg(it.value()),
                    migration.message))
                return false;
        }
        // The number is freed only after its rows are gone.
        if (!m_db.exec(
                QStringLiteral("DELETE FROM entities WHERE id = %1").arg(it.value()), migration.message))
            return false;
    }
    return true;
}

bool PersistentStore::migrateEntityTables(Migration& migration)
{
    for (const auto& table : m_tables) {
        if (!migrateTable(*table, migration))
            return false;
    }
    return true;
}

// Creates a new family's table; in an existing one renames, adds and drops columns.
bool PersistentStore::migrateTable(const TableLayout& table, Migration& migration)
{
    // The table is marked as wanted first, so a newly created table also survives
    // dropUnwantedTables.
    migration.wantedTables.insert(table.name);
    if (!migration.existingTables.contains(table.name)) {
        for (const QString& statement : entityTableStatements(table.name, table.columns)) {
            if (!m_db.exec(statement, migration.message))
                return false;
        }
        return true;
    }
    // present follows the table's columns through the renames and additions below, so the drop
    // pass sees the final set.
    QStringList present = tableColumns(table.name);
    // A member is handled only on the entity that declares it, so inherited members are not
    // processed twice.
    for (const EntityDescription* entity : table.root->selfAndDescendants()) {
        for (const AttributeDescription* attribute : entity->attributes()) {
            if (attribute->entity() == entity && !attribute->isTransient()
                && !migrateAttributeColumn(table, entity, attribute, present, migration))
                return false;
        }
        for (const RelationshipDescription* relationship : entity->relationships()) {
            if (relationship->entity() == entity && !relationship->isToMany()
                && !migrateRelationshipColumn(table, relationship, present, migration))
                return false;
        }
    }
    // Whatever column remains outside the layout (a removed attribute, or an old to-one pair) is
    // dropped. The _ent columns are kept because the layout lists them.
    for (const QString& column : present) {
        if (column == QLatin1String("pk") || column == QLatin1String("ent") || table.columns.contains(column))
            continue;
        if (!dropColumn(table, column, migration))
            return false;
    }
    return true;
}

// A renamed attribute's column is renamed; a new one is added and filled with the default.
bool PersistentStore::migrateAttributeColumn(const TableLayout& table, const EntityDescription* entity,
    const AttributeDescription* attribute, QStringList& present, Migration& migration)
{
    const QString column = attributeColumn(attribute->name());
    // An existing column needs nothing, including one a family member with the same attribute name
    // handled earlier.
    if (present.contains(column))
        return true;
    const QString old = attributeColumn(attribute->renamingIdentifier());
    // A rename happens only if the old column still exists. For example, title renamed from name
    // turns the name column into the title column.
    if (!attribute->renamingIdentifier().isEmpty() && present.contains(old)) {
        if (!m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                           .arg(quoted(table.name), quoted(old), quoted(column)),
                migration.message))
            return false;
        present.replace(present.indexOf(old), column);
        return true;
    }
    if (!m_db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(table.name), quoted(column)),
            migration.message))
        return false;
    present.append(column);
    // If encode returns no valid value, the new column is left NULL.
    const QVariant value = encode(attribute, attribute->defaultValue());
    if (!value.isValid())
        return true;
    // Only rows of the declaring entity and its subentities are filled, chosen by their file
    // numbers. Other family members sharing the table keep NULL.
    SqlStatement fill = m_db.prepare(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE ent IN (%3)")
            .arg(quoted(table.name), quoted(column), entityListByName(entity, migration.storedEntities)),
        migration.message);
    if (!fill)
        return false;
    fill.bind(1, value);
    return fill.run();
}

// A to-one's key and entity columns, renamed with the relationship or added with an index.
bool PersistentStore::migrateRelationshipColumn(const TableLayout& table,
    const RelationshipDescription* relationship, QStringList& present, Migration& migration)
{
    const QString column = relationshipColumn(relationship->name());
    if (present.contains(column))
        return true;
    const QString old = relationshipColumn(relationship->renamingIdentifier());
    const QString entityColumn = column + QStringLiteral("_ent");
    // The key and its _ent column are renamed together, keeping the pair adjacent in name.
    if (!relationship->renamingIdentifier().isEmpty() && present.contains(old)) {
        const QString oldEntityColumn = old + QStringLiteral("_ent");
        if (!m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                           .arg(quoted(table.name), quoted(old), quoted(column)),
                migration.message)
            || !m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                              .arg(quoted(table.name), quoted(oldEntityColumn), quoted(entityColumn)),
                migration.message))
            return false;
        present.replace(present.indexOf(old), column);
        present.replace(present.indexOf(oldEntityColumn), entityColumn);
        return true;
    }
    if (!m_db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(table.name), quoted(column)),
            migration.message)
        || !m_db.exec(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(table.name), quoted(entityColumn)),
            migration.message))
        return false;
    present << column << entityColumn;
    // The index gets the name that entityTableStatements uses, so a migrated file and a new one
    // have matching index names.
    return m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                         .arg(quoted(QStringLiteral("i_") + table.name + QLatin1Char('_') + column),
                             quoted(table.name), quoted(column)),
        migration.message);
}

// A column the model no longer has, with the indexes on it.
bool PersistentStore::dropColumn(const TableLayout& table, const QString& column, Migration& migration)
{
    // Indexes keep the name they had before a table was renamed: found by column.
    SqlStatement indexes = m_db.prepare(
        QStringLiteral("SELECT il.name FROM pragma_index_list(?1) il, pragma_index_info(il.name) ii "
                       "WHERE ii.name = ?2"),
        migration.message);
    // If prepare failed, binding is skipped and dropEachNamed reports the failure.
    if (indexes) {
        indexes.bindText(1, table.name);
        indexes.bindText(2, column);
    }
    if (!dropEachNamed(m_db, std::move(indexes), QStringLiteral("INDEX"), migration.message))
        return false;
    // SQLite refuses DROP COLUMN on an indexed column, so the indexes found above must be gone
    // first.
    return m_db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoted(table.name), quoted(column)),
        migration.message);
}

// Tables of pairs, renamed with their owning entity or relationship.
bool PersistentStore::migrateJoinTables(Migration& migration)
{
    for (const EntityDescription* entity : m_model->entities()) {
        for (const RelationshipDescription* relationship : entity->relationships()) {
            if (relationship->isManyToMany() && relationship->entity() == entity
                && !migrateJoinTable(relationship, migration))
                return false;
        }
    }
    return true;
}

bool PersistentStore::migrateJoinTable(const RelationshipDescription* relationship, Migration& migration)
{
    bool ownerSide = false;
    const QString name = joinTableName(relationship, &ownerSide);
    // Both sides of a pair come here. The first marks the table wanted, which makes the second a
    // no-op.
    if (migration.wantedTables.contains(name))
        return true;
    migration.wantedTables.insert(name);
    // A table already present under its current name is kept as it is.
    if (migration.existingTables.contains(name))
        return true;
    // The old name is built from the owner's renaming identifiers. For example, Note renamed from
    // Memo, with its tags relationship unchanged, looks for j_Memo_tags.
    const RelationshipDescription* owner = ownerSide ? relationship : relationship->inverseRelationship();
    const QString oldEntity = owner->entity()->renamingIdentifier().isEmpty()
        ? owner->entity()->name()
        : owner->entity()->renamingIdentifier();
    const QString oldName
        = owner->renamingIdentifier().isEmpty() ? owner->name() : owner->renamingIdentifier();
    const QString old = QStringLiteral("j_%1_%2").arg(oldEntity, oldName);
    if (migration.existingTables.contains(old)) {
        if (!m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(old), quoted(name)),
                migration.message))
            return false;
        migration.existingTables.replace(migration.existingTables.indexOf(old), name);
        return true;
    }
    // A pair table found under neither name is created empty.
    for (const QString& statement : joinTableStatements(name)) {
        if (!m_db.exec(statement, migration.message))
            return false;
    }
    return true;
}

bool PersistentStore::dropUnwantedTables(Migration& migration)
{
    // Tables of removed families and relationships, and the renamed-away names, all fall outside
    // wantedTables here.
    for (const QString& table : migration.existingTables) {
        // The word indexes are checked after the migration (ensureWordIndexes).
        if (!migration.wantedTables.contains(table) && !table.startsWith(QStringLiteral("sqlite_"))
            && !table.startsWith(QStringLiteral("words_"))
            && !m_db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(table)), migration.message))
            return false;
    }
    return true;
}

bool PersistentStore::recordModelVersion(Migration& migration)
{
    // INSERT OR REPLACE overwrites the rows that createSchema inserted, matching them on the key
    // primary key.
    SqlStatement meta = m_db.prepare(
        QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), migration.message);
    if (!meta)
        return false;
    meta.bindText(1, ModelVersionKey);
    meta.bindInt64(2, m_model->version());
    if (!meta.run())
        return false;
    // reset is needed before the same statement can run for the second key.
    meta.reset();
    meta.bindText(1, ModelVersionHashKey);
    meta.bindText(2, QString::fromLatin1(m_model->versionHash()));
    return meta.run();
}
