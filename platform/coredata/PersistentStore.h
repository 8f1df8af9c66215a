#pragma once

#include "EntityDescription.h"
#include "Error.h"
#include "MemberRows.h"
#include "PredicateSqlCompiler.h"
#include "RowsRead.h"
#include "SortDescriptor.h"
#include "SqlConnection.h"
#include "StoreIntegrity.h"
#include "StoreWriter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AttributeDescription;
class EntityDescription;
class ManagedObject;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class RelationshipDescription;
class SqlRecording;

// One SQLite store file. Sub-entities share their root entity's table; a to-one relationship is
// a key column on its own side, a to-many with a to-one inverse lives in that inverse's column,
// other to-many relationships get a table of pairs. Metadata sits in a table of its own so that
// it can be read from the file alone.
class PersistentStore
{
public:
    // The most objects one batched read takes.
    static constexpr int kReadBatchSize = 256;
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    QString type() const;
    // The store's UUID, kept in the file.
    QString identifier() const { return m_identifier; }
    QString path() const { return m_path; }
    QVariantMap metadata() const;
    PersistentStoreCoordinator* persistentStoreCoordinator() const { return m_coordinator; }
    quint32 storeNumber() const { return m_storeNumber; }
    // A read-only store reads as any other; every save fails and nothing is written to its files.
    // It is opened so when its folder or file cannot be written, or when asked to.
    bool isReadOnly() const { return m_readOnly; }
    // Why the store is read-only, naming the folder or file; empty when it is not.
    QString readOnlyReason() const { return m_readOnlyReason; }
    // From now on the store is read-only for `reason`: every save fails and nothing reaches its
    // files, not even the checkpoint SQLite makes at close (a file found damaged while open).
    void refuseWrites(const QString& reason);

    // The check of a large file runs on a worker while the store opens
    // (CheckIntegrityInBackgroundAboveOption); nothing is written before it ends. Found damaged,
    // the store refuses every write and the coordinator's damage handler is told on the main thread.
    void awaitIntegrityCheck();
    // Without waiting: false while the check still runs; one that ended is taken as
    // awaitIntegrityCheck takes it.
    bool takeFinishedIntegrityCheck();
    // An object of the store could not be read: the first time, its file is checked and taken as
    // above (an object deleted by another context fails to read too; only the check tells damage).
    // From any thread.
    void noteUnreadableObject();

    // The log of another library's changes found beside the file when it opened, renamed aside
    // unapplied (PersistentStoreIntegrity.cpp); empty when there was none.
    QString foreignLogSetAside() const { return m_foreignLogSetAside; }

    // The word indexes and member counts that opening left to fill, those of tables above
    // PersistentStoreCoordinator::FillInBackgroundAboveOption rows, are filled on a worker in short
    // steps (PersistentStoreUpkeep.cpp); until one is whole, searches read the text and counts
    // count the members. Whether any is still to fill, and waiting until none is (or the worker
    // gave up, or the store closes).
    // Nothing is filled before beginUpkeep (once the program's launch has saved what it saves);
    // a save waits for at most the step under way.
    void beginUpkeep();
    bool upkeepPending() const;
    // Gives back the pages of SQLite's page cache that no statement holds: a launch's reads leave
    // megabytes there that the next reads find about as fast in the system's file cache.
    void releaseMemory();
    void awaitUpkeep();
    // Test seam: the rows of a step (0: as the store sees fit), and what runs on the worker before
    // each step (nullptr for nothing). Set while no store fills.
    static void setUpkeepStepsForTesting(qsizetype rows, std::function<void()> hook);

    // While set, a save that adds many rows to a table leaves the rows' word index behind rather than
    // filling it for them: the index then holds the rows up to a key kept in the file, its triggers
    // follow only those, and searches read the text (PersistentStoreWords.cpp). Cleared, the index
    // catches up with the rows in one write on the worker connection, after the writes started
    // before; an index still behind when the store next opens (a write failed, the program was
    // killed) is made anew there. Saves of a run of batches (opening card files) are spared filling
    // it batch by batch. The member counts of such a table go likewise, to be counted anew in the
    // same catch-up or, when gone as the store opens, there (members are counted meanwhile). The
    // run's saves on the worker also commit without waiting for the disk (a kill loses none), and
    // are synced once when it is cleared.
    void setWordIndexesMayFallBehind(bool mayFallBehind);
    // The store is about to close: a catch-up under way rolls back, its index left behind.
    void abandonWordIndexCatchUp();
    // Whether the word index of the entity's table holds every row (tests).
    bool holdsWordsOfEveryRow(const EntityDescription* entity) const;
    // Waits for every write started on the worker connection, catch-ups included.
    void awaitWrites();

    // Moves the write-ahead log into the main file, so the file alone is the whole store
    // (before copying or replacing it).
    bool checkpoint(Error* error = nullptr);

    // Process-wide lookup of open stores by their number, and of the UUID of any number handed out.
    static PersistentStore* storeForNumber(quint32 number);
    static QString identifierForNumber(quint32 number);

    // Metadata keys.
    static const QString StoreTypeKey;
    static const QString StoreUUIDKey;
    static const QString ModelVersionKey;
    static const QString ModelVersionHashKey;

    // Leaves no file beside the store that was not there before.
    static std::optional<QVariantMap> readMetadata(const QString& path, Error* error);

    // Test seam: replaces the check whether a file or folder can be written (access(W_OK) by
    // default, which root passes whatever the modes); nullptr restores the default.
    static void setWritabilityCheckForTesting(std::function<bool(const QString& path)> check);
    // The text encoding of stores created from now on ("UTF-8" unless a test makes an old store).
    static void setNewStoreTextEncodingForTesting(const QString& encoding);

    // An ORDER BY list for sort descriptors on stored attributes; empty when SQL cannot order them
    // as the descriptors do.
    QString orderByFor(const EntityDescription* entity, const QList<SortDescriptor>& descriptors) const;
    // The table of pairs of a many-to-many: named after the side whose "Entity.name" sorts first,
    // whose objects are in column "a" (`ownerSide` says whether that is `relationship`'s).
    static QString joinTableName(const RelationshipDescription* relationship, bool* ownerSide);

    // Stored rows read for indexes that keep compact copies of them, without IDs or objects: the
    // caller holds the coordinator's lock and weighs unsaved changes itself (PersistentStoreRows.cpp).
    // The keys of the rows of `entity` and its sub-entities the predicate holds for, ascending;
    // nothing when SQL cannot judge it. Only those `wanted` holds for, when given: a caller that
    // drops most of thousands of keys has them dropped as they are read, none of them kept.
    std::optional<std::vector<qint64>> keysOfRowsMatching(const EntityDescription* entity,
        const Predicate& predicate, const std::function<bool(qint64)>& wanted = {});
    // The keys of the rows with a member of the many-to-many, ascending: those "relationship.@count
    // > 0" holds for, read from the pairs alone; only those `among` (ascending) when given.
    std::optional<std::vector<qint64>> keysOfOwnersWithMembers(
        const RelationshipDescription* relationship, const std::vector<qint64>* among = nullptr);
    // Each member of a one-to-many whose to-one `memberKey` reaches one of the targets: its key, its
    // owner's (-1 for none) and the target's, from the index on the members' key column.
    bool loadMembersReaching(const QList<qint64>& targetKeys, const RelationshipDescription* relationship,
        const RelationshipDescription* memberKey, const std::function<void(qint64, qint64, qint64)>& handler);

private:
    // Pages of write-ahead log after which a commit moves the log into the file.
    static constexpr int kAutoCheckpointPages = 16384;
    friend class PersistentStoreCoordinator;
    friend class ManagedObjectContext;
    friend class PredicateSqlCompiler;

    struct TableLayout;
    struct EntityLayout {
        const EntityDescription* entity = nullptr;
        TableLayout* table = nullptr;
        std::vector<int> attributeColumns; // per attribute index; -1 when not stored
        std::vector<int> relationshipColumns; // per relationship index; key column of a to-one, else -1
        qint64 storeEntityID = 0;
    };
    struct TableLayout {
        const EntityDescription* root = nullptr;
        QString name;
        QStringList columns; // after "pk" and "ent"
        QString selectList; // "pk","ent",columns...
        QString selectListT0; // the same, qualified by the alias t0
    };
    struct JoinTable {
        QString name;
        const RelationshipDescription* owner = nullptr; // the side whose objects go in column "a"
    };
    using RowHandler = std::function<void(const EntityDescription* entity, qint64 key, SqlStatement& row)>;

    // Working state of one migration and of one save; defined where they are used.
    struct Migration;
    struct Save;
    using MigrationStep = bool (PersistentStore::*)(Migration& migration);

    PersistentStore(
        PersistentStoreCoordinator* coordinator, const ManagedObjectModel* model, const QString& path);

    // Opening (PersistentStore.cpp). Each step that fails sets error and closes the connection.
    bool open(const QVariantMap& options, Error* error);
    bool openFiles(const QVariantMap& options, Error* error);
    void decideAccess(const QVariantMap& options);
    bool recoverInterruptedCreation(const QString& name, Error* error);
    bool discardInterruptedCreation(const QString& name, Error* error);
    bool openExistingFile(const QString& name, Error* error);
    bool createFile(const QString& name, Error* error);
    // Re-encoding a store of UTF-16 text (PersistentStoreEncoding.cpp).
    bool convertTextToUtf8(const QString& name, Error* error);
    bool writeUtf8Copy(const QString& copy, QString* message);
    QString convertedCopyPath() const;
    static QString newStoreTextEncoding();
    bool configureConnection(QString* message);
    // The settings of a connection that writes the file: the store's own, and its worker's.
    static bool configureWriter(SqlConnection& db, QString* message);
    // With CheckIntegrityOption, SQLite's quick check of an existing file before anything is
    // written to it (PersistentStoreIntegrity.cpp).
    bool checkIntegrityOnOpen(const QVariantMap& options, const QString& name, Error* error);
    bool opensWithinLog() const;
    Error damagedError(const QString& name, const StoreIntegrity::Report& report) const;
    void preferDamageFound(const QString& name, Error* error);
    void holdCheckpoints(bool held);
    bool setAsideForeignLog(const QString& name, Error* error);
    void takeIntegrityReport(const StoreIntegrity::Report& report);
    bool matchesModel() const;
    bool migrateOnOpen(const QVariantMap& options, const QString& name, Error* error);
    bool registerOpenStore(Error* error);
    bool failOpening(Error* error, int code, const QString& description);
    void registerFunctions();
    void close();
    void stopIntegrityCheck();

    // Layout and schema (PersistentStoreSchema.cpp).
    void buildLayout();
    void layoutEntity(TableLayout* table, const EntityDescription* entity);
    bool createSchema(QString* message);
    QStringList schemaStatements() const;
    bool writeInitialMetadata(QString* message);
    bool loadEntityIDs(QString* message);
    bool readEntityIDs(QHash<QString, qint64>* ids, QString* message);
    bool ensureIndexes(QString* message);
    // The word index of every table with word-indexed attributes (PersistentStoreWords.cpp): an
    // FTS5 table of the words of their folded text by row key (no copy of the text), kept in step
    // by triggers, made and filled for a store that lacks it or holds one of another form or
    // folding, filled again after a migration (a migration drops its triggers, so that the next
    // opening knows); a big table's is filled on the worker. A read-only store uses the index it
    // has and answers the others by reading the text.
    bool ensureWordIndexes(QString* message);
    QStringList wordIndexColumns(const TableLayout& table) const;
    bool makeWordIndex(const TableLayout& table, const QString& name, const QStringList& columns, bool fill,
        QString* message);
    static QStringList wordTriggerStatements(const QString& table, const QString& name,
        const QStringList& columns, const QString& filled = QString(), qint64 end = 0);
    static QStringList dropWordTriggersStatements(const QString& name);
    // The statements that leave the index behind from the row after `filled` on, and those that
    // let it catch up; both do nothing where the index already is as they leave it.
    static QStringList behindStatements(
        const QString& table, const QString& name, const QStringList& columns, qint64 filled);
    QStringList catchUpStatements(const TableLayout& table, const QString& name) const;
    bool leaveWordIndexesBehind(Save& save);
    bool leaveMemberCountsBehind(Save& save);
    // The word indexes and member counts left behind catch up (PersistentStoreBulkInserts.cpp).
    void catchUpLeftBehind();
    static QString fillWordsStatement(
        const TableLayout& table, const QString& name, const QStringList& columns, const QString& where);
    bool fillWordIndexStep(
        SqlConnection& db, const TableLayout& table, qsizetype rows, bool* done, QString* message);
    static qsizetype fillStepRows();
    // The word index of the table of `entity`, or empty.
    QString wordIndexTable(const EntityDescription* entity) const;
    // The word index kept whole for the table, or empty; and the member counts kept, by relationship.
    QString keptWordIndex(const TableLayout* table) const;
    QHash<const RelationshipDescription*, QString> keptMemberCounts() const;
    // The member counts of every one-to-many the model marks counted (PersistentStoreCounts.cpp):
    // a table of owner keys and counts kept in step by triggers on the members' table, made and
    // filled for a store that lacks it and after a migration. A read-only store without it
    // counts the members.
    bool ensureMemberCounts(QString* message);
    static QString memberCountsName(const QString& table, const QString& column);
    static QStringList memberCountsStatements(const QString& table, const QString& column, bool fill);
    std::pair<QString, QString> memberColumn(const RelationshipDescription* relationship) const;
    QStringList indexOwnersStatements(const QString& table, const QString& owner) const;
    bool fillMemberCounts(SqlConnection& db, const RelationshipDescription* relationship, QString* message);
    static bool execInTransaction(SqlConnection& db, const QStringList& statements, QString* message);
    // The fills left to the worker (PersistentStoreUpkeep.cpp).
    struct UpkeepTask {
        enum Kind { Words, Counts, Index } kind;
        const TableLayout* table;
        const RelationshipDescription* relationship;
        QString statement; // of an index
    };
    static QString indexName(const QString& statement);
    struct UpkeepWorker;
    bool fillsInBackground(const QString& table);
    void stopUpkeep();
    void runUpkeep(UpkeepWorker& worker);
    bool awaitCheckedWhole(UpkeepWorker& worker);
    QStringList indexStatements(const EntityDescription* entity, const AttributeDescription* attribute) const;
    QStringList tableColumns(const QString& table);
    QString entityListByName(const EntityDescription* entity, const QHash<QString, qint64>& storedIDs) const;

    // Migration (PersistentStoreSchema.cpp): the steps run in order in one transaction.
    bool migrate(QString* message);
    bool readStoredSchema(Migration& migration);
    bool dropMemberCounts(Migration& migration);
    bool dropWordTriggers(Migration& migration);
    bool renameEntities(Migration& migration);
    bool dropRemovedEntities(Migration& migration);
    bool migrateEntityTables(Migration& migration);
    bool migrateJoinTables(Migration& migration);
    bool dropUnwantedTables(Migration& migration);
    bool recordModelVersion(Migration& migration);
    bool migrateTable(const TableLayout& table, Migration& migration);
    bool migrateAttributeColumn(const TableLayout& table, const EntityDescription* entity,
        const AttributeDescription* attribute, QStringList& present, Migration& migration);
    bool migrateRelationshipColumn(const TableLayout& table, const RelationshipDescription* relationship,
        QStringList& present, Migration& migration);
    bool dropColumn(const TableLayout& table, const QString& column, Migration& migration);
    bool migrateJoinTable(const RelationshipDescription* relationship, Migration& migration);

    const EntityLayout& layout(const EntityDescription* entity) const
    {
        return m_entityLayouts[size_t(entity->entityIndex())];
    }
    const EntityDescription* entityForStoreID(qint64 id) const { return m_entitiesByStoreID.value(id); }

    // Reading (PersistentStoreRows.cpp; callers hold the coordinator's lock). `refused` is set, as
    // in RowsRead, when SQLite would not prepare the statement: nothing was read, and the caller may
    // ask again without the condition.
    // The rows of `entity` (with its sub-entities when asked) that meet `where`.
    struct RowQuery {
        const EntityDescription* entity = nullptr;
        bool includeSubentities = true;
        QString where;
        QVariantList bindings;
        QString orderBy;
        // Ascending; when given, limits the rows to those keys, which are read through them.
        const std::vector<qint64>* keys = nullptr;
        // Without values a row holds its key and entity only.
        bool values = true;
    };
    RowsRead fetchRows(const RowQuery& query, const RowHandler& handler);
    // The keys of a compiled key set, ascending, each once; only those `wanted` holds for, when
    // given.
    std::optional<std::vector<qint64>> keysOf(const PredicateSqlCompiler::KeySet& keys,
        const QVariantList& bindings, QString* message, bool* refused = nullptr,
        const std::function<bool(qint64)>& wanted = {});
    // -1 on error.
    qint64 countRows(const EntityDescription* entity, bool includeSubentities, const QString& where,
        const QVariantList& bindings, QString* message, bool* refused = nullptr);
    QString rowConditions(
        const EntityDescription* entity, bool includeSubentities, const QString& where) const;
    void fillObject(ManagedObject* object, SqlStatement& row) const;
    bool loadObject(ManagedObject* object);
    bool loadToMany(const ManagedObject* owner, const RelationshipDescription* relationship,
        const std::function<void(const EntityDescription*, qint64)>& handler);
    QString toManySql(const RelationshipDescription* relationship) const;
    // The same for many objects at once: rows of the table `entity` lives in, by key, and the
    // members of one to-many for many owners (owner key first). A key list longer than
    // kReadBatchSize is refused.
    bool loadRows(const EntityDescription* entity, const QList<qint64>& keys,
        const std::function<void(qint64, SqlStatement&)>& handler);
    // Attributes (their values in this order), or the target of one to-one (entity and key; none
    // for no target), of rows of the table `entity` lives in, without filling objects: any number
    // of keys, ascending, each once; the rows come in key order.
    bool loadAttributes(const EntityDescription* entity, const QList<const AttributeDescription*>& attributes,
        const std::vector<qint64>& keys, const std::function<void(qint64, const QVariantList&)>& handler);
    bool loadToOne(const EntityDescription* entity, const RelationshipDescription* relationship,
        const std::vector<qint64>& keys,
        const std::function<void(qint64, const EntityDescription*, qint64)>& handler);
    bool loadToManyOfOwners(const QList<qint64>& ownerKeys, const RelationshipDescription* relationship,
        const std::function<void(qint64, const EntityDescription*, qint64)>& handler);
    // How many members a one-to-many holds for each owner that has any (owner key, count), from
    // the kept counts or else by counting the members' keys; any number of owners (ascending, each
    // once).
    bool loadMemberCounts(const std::vector<qint64>& ownerKeys, const RelationshipDescription* relationship,
        const std::function<void(qint64, qint64)>& handler);
    // For each member of a one-to-many whose to-one `memberKey` reaches one of the targets, its
    // owner's key and the target's, found by the index on the members' key column; any number of
    // targets. Given the owners (ascending), only their members are read, through their owner key:
    // fewer rows when the targets have many members and the owners are few. Owners not asked for
    // may be given too.
    bool loadOwnersOfMembersReaching(const QList<qint64>& targetKeys,
        const RelationshipDescription* relationship, const RelationshipDescription* memberKey,
        const std::function<void(qint64, qint64)>& handler, const std::vector<qint64>* ownerKeys = nullptr);

    // Writing (PersistentStoreWriting.cpp): one transaction, in passes. A pass that fails leaves the
    // reason in the Save and the transaction to be rolled back.
    // On success each inserted object holds the key of its new row in m_newKey, for the caller
    // to take; on failure none does.
    // Member rows are written after the objects, their owners among them; each receives the key
    // of its first row in firstKey (0 on failure).
    bool saveChanges(const QList<ManagedObject*>& inserted, const QList<ManagedObject*>& updated,
        const QList<ManagedObject*>& deleted, const std::vector<MemberRows*>& memberRows, Error* error);
    // The same passes, recorded to be committed by startWrite on the store's worker connection:
    // keys are handed out now, and the objects may change once this returns.
    // What makes a recording right: while it records, a statement that reads still runs at once,
    // against the file as it was before this save, since none of the save's writes has happened.
    // So no read inside a write pass may depend on that pass's (or an earlier pass's) own writes:
    // keys come from highestKey and the keys handed out (m_keysGiven), never from reading rows the
    // save inserts, and each pass decides from the objects what it writes. A pass that needs to
    // read what the save wrote cannot be recorded, and must run through saveChanges.
    bool recordChanges(const QList<ManagedObject*>& inserted, const QList<ManagedObject*>& updated,
        const QList<ManagedObject*>& deleted, const std::vector<MemberRows*>& memberRows,
        SqlRecording* recording, Error* error);
    bool writeChanges(const QList<ManagedObject*>& inserted, const QList<ManagedObject*>& updated,
        const QList<ManagedObject*>& deleted, const std::vector<MemberRows*>& memberRows, Save& save);
    void forgetNewKeys(const QList<ManagedObject*>& inserted, const std::vector<MemberRows*>& memberRows);
    Error saveError(const QString& why) const;
    // With the save's error when the store may not be written.
    bool refusesWrites(Error* error) const;
    // Commits a recording on the worker connection after the writes started before it (one
    // recorded while the write before it had not been finished rolls back when that one did);
    // `done` runs on the worker when it has committed or rolled back. finishWrite waits for it:
    // false with the save's error when it rolled back. awaitWrites waits for every write started.
    bool startWrite(std::unique_ptr<SqlRecording> recording, std::function<void()> done,
        StoreWriter::Ticket* ticket, Error* error);
    StoreWriter& writer();
    bool finishWrite(StoreWriter::Ticket ticket, Error* error);
    // An empty recording for recordChanges, the last write's room kept when it has ended.
    std::unique_ptr<SqlRecording> spareRecording();
    bool assignKeys(const QList<ManagedObject*>& inserted, Save& save);
    // The next key of the table, the first of those handed out in this save noted.
    bool nextKey(const TableLayout* table, Save& save, qint64* key);
    bool highestKey(const TableLayout* table, qint64* key, QString* message);
    bool insertRows(const QList<ManagedObject*>& inserted, Save& save);
    // Binds row `row` of `count` new rows of the entity from parameter `first` on.
    using RowBinder = std::function<void(SqlStatement& insert, qsizetype row, int first)>;
    // The rows through multi-row statements prepared once, the rest one by one.
    bool insertInStatements(
        const EntityDescription* entity, qsizetype count, Save& save, const RowBinder& bindRow);
    // Member rows (PersistentStoreMemberRows.cpp).
    bool assignMemberKeys(const std::vector<MemberRows*>& memberRows, Save& save);
    bool insertMemberRows(const std::vector<MemberRows*>& memberRows, Save& save);
    void bindMemberRow(SqlStatement& insert, const MemberRows& rows, qsizetype row,
        const std::vector<int>& places, const Save& save, int first) const;
    // An INSERT of `rows` rows of the entity; *columns receives the parameters of each row.
    SqlStatement prepareInsert(
        const EntityDescription* entity, qsizetype rows, int* columns, QString* message);
    // Binds the object's row from parameter `first` on.
    void bindInsert(SqlStatement& insert, ManagedObject* object, const Save& save, int first) const;
    bool updateRows(const QList<ManagedObject*>& updated, Save& save);
    bool updateRow(ManagedObject* object, Save& save);
    bool writeJoinPairs(
        const QList<ManagedObject*>& inserted, const QList<ManagedObject*>& updated, Save& save);
    bool writeObjectPairs(ManagedObject* object, bool isNew, Save& save);
    bool writePair(const QString& table, ManagedObject* a, ManagedObject* b, bool add, Save& save);
    bool deleteRows(const QList<ManagedObject*>& deleted, Save& save);
    bool deleteRow(ManagedObject* object, Save& save);
    bool storeHighestKeys(Save& save);
    qint64 keyOf(const Save& save, ManagedObject* object) const;

    // Saves that add many rows to a table (PersistentStoreBulkInserts.cpp; the fills beside the
    // counts and the words): the insert triggers of its member counts and word index stand aside
    // while the rows go in, and what they would have written is then written for all the new rows
    // (keys from firstKey on) at once. triggers: the names of those set aside.
    bool setInsertTriggersAside(Save& save);
    bool fillKeptTablesOfNewRows(Save& save);
    bool fillMemberCountsOfNewRows(
        const TableLayout* table, const QStringList& triggers, qint64 firstKey, QString* message);
    bool fillWordIndexOfNewRows(
        const TableLayout* table, const QStringList& triggers, qint64 firstKey, QString* message);
    // Runs an insert whose one parameter is the first new row's key.
    bool fillFromKey(const QString& sql, qint64 firstKey, QString* message);
    void bindTarget(SqlStatement& statement, int index, ManagedObject* target, const Save& save) const;

    QVariant encode(const AttributeDescription* attribute, const QVariant& value) const;
    // Binds what encode() gives, the common types without a converted copy; a text is bound in
    // place, so the value must stay as it is until the statement has run.
    void bindValue(SqlStatement& statement, int index, const AttributeDescription* attribute,
        const QVariant& value) const;
    QVariant decode(const AttributeDescription* attribute, SqlStatement& row, int column) const;
    QString entityList(const EntityDescription* entity, bool includeSubentities) const;

    PersistentStoreCoordinator* m_coordinator;
    const ManagedObjectModel* m_model;
    QString m_path;
    QString m_identifier;
    quint32 m_storeNumber = 0;
    SqlConnection m_db;
    std::vector<std::unique_ptr<TableLayout>> m_tables;
    std::vector<EntityLayout> m_entityLayouts;
    QHash<qint64, const EntityDescription*> m_entitiesByStoreID;
    QVariantMap m_metadata;
    bool m_readOnly = false;
    QString m_readOnlyReason;
    QString m_foreignLogSetAside;
    // The check still to be taken, guarded by the coordinator's lock; and whether an unreadable
    // object has had the file checked already.
    std::unique_ptr<StoreIntegrity::BackgroundCheck> m_integrityCheck;
    std::atomic<bool> m_checkedForUnreadable { false };
    // The word indexes and counts kept whole; the worker adds those it has filled.
    mutable QMutex m_keptMutex;
    QHash<const TableLayout*, QString> m_wordIndexes;
    QHash<const RelationshipDescription*, QString> m_memberCounts;
    // The word indexes a save left behind, each with the number of the last save that did: an index
    // caught up is kept again only when no save has left it behind since its catch-up was started.
    QHash<const TableLayout*, quint64> m_wordsBehind;
    // The same for the member counts a save left behind (dropped, counted anew at the catch-up).
    QHash<const RelationshipDescription*, quint64> m_countsBehind;
    bool m_wordsMayFallBehind = false;
    // Tables above this many rows have their indexes and counts filled on the worker (-1: none).
    qint64 m_fillInBackgroundAbove = -1;
    std::vector<UpkeepTask> m_upkeep;
    // Saves about to write or writing: the worker lets them go first between its steps.
    std::atomic<int> m_savesWaiting { 0 };
    std::unique_ptr<UpkeepWorker> m_upkeepWorker;
    // Made at the first write on a worker; waited for before the store closes.
    std::unique_ptr<StoreWriter> m_writer;
    // The highest key handed out per table: a recorded save's rows are not in the file until its
    // write commits, and the keys of a save after it must not meet them.
    QHash<const TableLayout*, qint64> m_keysGiven;
};
