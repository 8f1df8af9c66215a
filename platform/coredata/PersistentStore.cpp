#include "PersistentStore.h"

#include "CoreDataErrors.h"
#include "Log.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"
#include "Predicate.h"
#include "SqlKeyList.h"
#include "StoreWriter.h"
#include "StringFolding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

const QString PersistentStore::StoreTypeKey = QStringLiteral("NSStoreType");
const QString PersistentStore::StoreUUIDKey = QStringLiteral("NSStoreUUID");
const QString PersistentStore::ModelVersionKey = QStringLiteral("KitchoraModelVersion");
const QString PersistentStore::ModelVersionHashKey = QStringLiteral("KitchoraModelVersionHash");

namespace
{

struct Registry {
    QMutex mutex;
    quint32 next = 0;
    QHash<quint32, PersistentStore*> stores;
    QHash<quint32, QString> identifiers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

QString textOf(sqlite3_value* value)
{
    const void* data = sqlite3_value_text(value);
    return stringFromUtf8Bytes(data, sqlite3_value_bytes(value));
}

QByteArrayView utf8Of(sqlite3_value* value)
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return data ? QByteArrayView(data, sqlite3_value_bytes(value)) : QByteArrayView();
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) == 0; });
}

char lowered(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : byte;
}

void resultText(sqlite3_context* context, const QString& text)
{
    const QByteArray utf8 = utf8Text(text);
    sqlite3_result_text64(
        context, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// kfold(text, caseInsensitive, diacriticInsensitive): the evaluator's folding, in SQL.
void foldFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    // ASCII text folds to itself, lower-cased for case folding: no marks, nothing to compose.
    // Handled here without the heap, as most searched text is plain ASCII.
    const QByteArrayView text = utf8Of(argv[0]);
    if (isAscii(text)) {
        if (sqlite3_value_int(argv[1]) == 0) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
        QVarLengthArray<char, 256> buffer(text.size());
        std::transform(text.begin(), text.end(), buffer.begin(), lowered);
        sqlite3_result_text64(
            context, buffer.constData(), sqlite3_uint64(buffer.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    resultText(context,
        StringFolding::fold(
            textOf(argv[0]), sqlite3_value_int(argv[1]) != 0, sqlite3_value_int(argv[2]) != 0));
}

// kcontains(text, needle, caseInsensitive, diacriticInsensitive): whether the folded text holds
// the needle, which the caller has folded the same way. Plain ASCII text is searched where it
// lies, lower-cased as it is read, so the common case makes no folded copy for every row.
void containsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArrayView text = utf8Of(argv[0]);
    const QByteArrayView needle = utf8Of(argv[1]);
    const bool lower = sqlite3_value_int(argv[2]) != 0;
    if (!isAscii(text) || !isAscii(needle)) {
        const QString folded = StringFolding::fold(textOf(argv[0]), lower, sqlite3_value_int(argv[3]) != 0);
        sqlite3_result_int(context, folded.contains(textOf(argv[1])) ? 1 : 0);
        return;
    }
    const auto same = [lower](char a, char b) { return (lower ? lowered(a) : a) == b; };
    // An empty needle is in any text, an empty one too, as QString::contains has it.
    const bool found = needle.isEmpty()
        || std::search(text.begin(), text.end(), needle.begin(), needle.end(), same) != text.end();
    sqlite3_result_int(context, found ? 1 : 0);
}

// kmatches(text, pattern, options): the evaluator's MATCHES, so SQL and memory agree on every
// pattern, an invalid one included.
void matchesFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const bool matches
        = Predicate::matchesRegularExpression(textOf(argv[0]), textOf(argv[1]), sqlite3_value_int(argv[2]));
    sqlite3_result_int(context, matches ? 1 : 0);
}

// kwords(text, phrases): the evaluator's HASWORDS, the phrases separated by U+001F; for text
// that has no word index.
void wordsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const QStringList phrases = textOf(argv[1]).split(QChar(0x1f));
    sqlite3_result_int(context, Predicate::hasWords(textOf(argv[0]), phrases) ? 1 : 0);
}

// kends(text, suffix)
void endsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, textOf(argv[0]).endsWith(textOf(argv[1])) ? 1 : 0);
}

// Code point order, as the evaluator and sort descriptors compare strings: for UTF-8, the order of
// the bytes.
int codePointCollation(void*, int length1, const void* data1, int length2, const void* data2)
{
    const int compared = memcmp(data1, data2, size_t(std::min(length1, length2)));
    if (compared != 0)
        return compared;
    return length1 < length2 ? -1 : length1 > length2 ? 1 : 0;
}

// SQLite errors that say the file could not be read now, not that its content is wrong.
bool isAccessError(int code)
{
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

// The model version the metadata records: 0 when it records none, nullopt when the value is not
// an integer (nor text that is one), which no version of the program writes.
std::optional<qint64> modelVersionOf(const QVariantMap& metadata)
{
    if (!metadata.contains(PersistentStore::ModelVersionKey))
        return 0;
    const QVariant value = metadata.value(PersistentStore::ModelVersionKey);
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    bool ok = text.size() > digitsFrom;
    for (qsizetype i = digitsFrom; ok && i < text.size(); ++i)
        ok = text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9');
    const qint64 version = ok ? text.toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(version) : std::nullopt;
}

// The meta table of a file whose header is ours; nullopt when SQLite disagrees or the table is
// unreadable, has no UUID or no integer model version. When SQLite could not read the file at all,
// `unreadable` says why.
std::optional<QVariantMap> readMetaTable(const ReadOnlyTarget& target, QString* unreadable)
{
    SqlConnection db;
    QString message;
    if (!db.open(target.name, target.flags, &message)) {
        *unreadable = message;
        return std::nullopt;
    }
    const auto failed = [&db, unreadable]() -> std::optional<QVariantMap> {
        if (isAccessError(sqlite3_errcode(db.handle())))
            *unreadable = db.lastError();
        return std::nullopt;
    };
    {
        SqlStatement appID = db.prepare(QStringLiteral("PRAGMA application_id"), &message);
        if (!appID || appID.step() != SQLITE_ROW)
            return failed();
        if (appID.int64(0) != applicationID)
            return std::nullopt;
    }
    SqlStatement meta = db.prepare(QStringLiteral("SELECT key, value FROM meta"), &message);
    if (!meta)
        return failed();
    QVariantMap result;
    int rc;
    while ((rc = meta.step()) == SQLITE_ROW) {
        const QString key = meta.text(0);
        if (!key.startsWith(QStringLiteral("maxpk.")))
            result.insert(key, meta.value(1));
    }
    if (rc != SQLITE_DONE)
        return failed();
    if (!result.contains(PersistentStore::StoreUUIDKey) || !modelVersionOf(result))
        return std::nullopt;
    return result;
}

// Tells our stores from other and damaged files by their header and meta table, writing nothing.
std::optional<QVariantMap> identifyStore(const QString& path, Error* error)
{
    const QString name = QFileInfo(path).fileName();
    FileHeader header;
    QString readError;
    if (!readFileHeader(path, &header, &readError)) {
        setError(error,
            storeError(CoreDataErrors::PersistentStoreOpenError, path,
                QStringLiteral("The file “%1” could not be read: %2").arg(name, readError)));
        return std::nullopt;
    }
    const Error notAStore = storeError(CoreDataErrors::PersistentStoreInvalidType, path,
        QStringLiteral("The file “%1” is not a library store or is damaged.").arg(name));
    if (!header.complete || header.applicationID != quint32(applicationID)
        || !hasWholePages(header, fileSize(path + QStringLiteral("-wal")) > 0)) {
        setError(error, notAStore);
        return std::nullopt;
    }
    std::optional<QVariantMap> metadata = readMetaTable(readOnlyTarget(path), &readError);
    if (!metadata && !readError.isEmpty())
        setError(error,
            storeError(CoreDataErrors::PersistentStoreOpenError, path,
                QStringLiteral("The file “%1” could not be read: %2").arg(name, readError)));
    else if (!metadata)
        setError(error, notAStore);
    return metadata;
}

// SQLite rolls a hot journal back at the first read through a connection that may write.
void rollBackJournal(const QString& path)
{
    SqlConnection db;
    QString message;
    if (db.open(path, SQLITE_OPEN_READWRITE, &message))
        db.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"), &message);
}

} // namespace

// The functions and collation the store's indexes, triggers and queries use.
void PersistentStorePrivate::registerStoreFunctions(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "kfold", 3, flags, nullptr, foldFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kends", 2, flags, nullptr, endsFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "kcontains", 4, flags, nullptr, containsFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kmatches", 3, flags, nullptr, matchesFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kwords", 2, flags, nullptr, wordsFunction, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "KCP", SQLITE_UTF8, nullptr, codePointCollation, nullptr);
    SqlKeyList::registerModule(db);
}

void PersistentStore::registerFunctions()
{
    registerStoreFunctions(m_db.handle());
}

PersistentStore::PersistentStore(
    PersistentStoreCoordinator* coordinator, const ManagedObjectModel* model, const QString& path)
    : m_coordinator(coordinator)
    , m_model(model)
    , m_path(path)
{
}

PersistentStore::~PersistentStore()
{
    close();
}

void PersistentStore::close()
{
    // A write or fill on a worker connection commits or rolls back whole before the file closes.
    stopUpkeep();
    m_writer.reset();
    stopIntegrityCheck();
    if (m_storeNumber) {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        r.stores.remove(m_storeNumber);
    }
    m_db.close();
}

QString PersistentStore::type() const
{
    return PersistentStoreCoordinator::SQLiteStoreType;
}

QVariantMap PersistentStore::metadata() const
{
    return m_metadata;
}

PersistentStore* PersistentStore::storeForNumber(quint32 number)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.stores.value(number);
}

QString PersistentStore::identifierForNumber(quint32 number)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.identifiers.value(number);
}

void PersistentStore::releaseMemory()
{
    if (m_db.isOpen())
        sqlite3_db_release_memory(m_db.handle());
}

bool PersistentStore::checkpoint(Error* error)
{
    // A read-only store has nothing of its own in a log, and may not write the file.
    if (m_readOnly)
        return true;
    // The store is about to close or be copied: a fill left goes on at the next opening, and so
    // does a word index's catch-up.
    stopUpkeep();
    abandonWordIndexCatchUp();
    awaitWrites();
    // A file not yet checked whole is not written: what an upgrade wrote stays in the log, and the
    // next opening checks the file again.
    if (!takeFinishedIntegrityCheck()) {
        stopIntegrityCheck();
        return true;
    }
    if (m_readOnly)
        return true;
    QString message;
    if (!m_db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), &message)) {
        setError(error,
            storeError(CoreDataErrors::PersistentStoreSaveError, m_path,
                QStringLiteral("The store “%1” could not be checkpointed: %2").arg(m_path, message)));
        return false;
    }
    return true;
}

// --- opening ---

std::optional<QVariantMap> PersistentStore::readMetadata(const QString& path, Error* error)
{
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        setError(error,
            storeError(CoreDataErrors::PersistentStoreOpenError, path,
                QStringLiteral("The file “%1” doesn’t exist.").arg(name)));
        return std::nullopt;
    }
    const Companions before = companionsOf(path);
    std::optional<QVariantMap> metadata = identifyStore(path, error);
    removeCreatedFiles(path, before);
    return metadata;
}

bool PersistentStore::failOpening(Error* error, int code, const QString& description)
{
    setError(error, storeError(code, m_path, description));
    m_db.close();
    return false;
}

// A refused open leaves the folder as it found it.
bool PersistentStore::open(const QVariantMap& options, Error* error)
{
    const Companions before = companionsOf(m_path);
    if (!openFiles(options, error)) {
        m_db.close();
        preferDamageFound(QFileInfo(m_path).fileName(), error);
        removeCreatedFiles(m_path, before);
        return false;
    }
    if (m_readOnly)
        Log::log(QStringLiteral("The store “%1” was opened read-only. %2").arg(m_path, m_readOnlyReason));
    return true;
}

bool PersistentStore::openFiles(const QVariantMap& options, Error* error)
{
    const QString name = QFileInfo(m_path).fileName();
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile())
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” is not a file.").arg(name));
    decideAccess(options);
    if (const QVariant above = options.value(PersistentStoreCoordinator::FillInBackgroundAboveOption);
        above.isValid())
        m_fillInBackgroundAbove = above.toLongLong();
    if (!m_readOnly && !recoverInterruptedCreation(name, error))
        return false;
    const bool exists = fileSize(m_path) > 0;
    if (exists && !setAsideForeignLog(name, error))
        return false;
    if (!(exists ? openExistingFile(name, error) : createFile(name, error)))
        return false;
    if (exists && !checkIntegrityOnOpen(options, name, error))
        return false;
    if (exists && !convertTextToUtf8(name, error))
        return false;
    registerFunctions();
    buildLayout();
    QString message;
    // Created before the switch to the write-ahead log, so the header that identifies the file is
    // in the main file from the start.
    if (!exists && !createSchema(&message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be created: %2").arg(name, message));
    if (!configureConnection(&message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be opened: %2").arg(name, message));
    if (m_integrityCheck && !m_readOnly)
        holdCheckpoints(true);
    if (exists && !matchesModel() && !migrateOnOpen(options, name, error))
        return false;
    // A read-only store is queried without the indexes it lacks.
    if (!m_readOnly && !ensureIndexes(&message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be indexed: %2").arg(name, message));
    if (!ensureWordIndexes(&message) || !ensureMemberCounts(&message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be indexed: %2").arg(name, message));
    if (!loadEntityIDs(&message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be read: %2").arg(name, message));
    return registerOpenStore(error);
}

// An existing store that cannot be written is opened read-only, so that it says so at once rather
// than failing at its first save.
void PersistentStore::decideAccess(const QVariantMap& options)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (options.value(PersistentStoreCoordinator::ReadOnlyOption, false).toBool())
        m_readOnlyReason = QStringLiteral("Read-only access was asked for.");
    else if (fileSize(m_path) > 0 && !isWritable(folder))
        m_readOnlyReason
            = QStringLiteral("The folder “%1” cannot be written.").arg(QDir::toNativeSeparators(folder));
    else if (fileSize(m_path) > 0 && !isWritable(m_path))
        m_readOnlyReason = QStringLiteral("The file “%1” is read-only.").arg(QFileInfo(m_path).fileName());
    m_readOnly = !m_readOnlyReason.isEmpty();
}

// A store killed in its first commit keeps a hot rollback journal, which the read-only
// identification cannot roll back. Done only for files whose header is ours or not yet whole, and
// never while another process could be writing.
bool PersistentStore::recoverInterruptedCreation(const QString& name, Error* error)
{
    const std::optional<quint32> initialPages = hotJournalInitialPages(m_path + QStringLiteral("-journal"));
    FileHeader header;
    QString readError;
    if (!initialPages || !readFileHeader(m_path, &header, &readError) || isLockedElsewhere(m_path))
        return true;
    const bool ours = header.complete && header.applicationID == quint32(applicationID);
    if (*initialPages == 0 && (ours || !header.complete))
        return discardInterruptedCreation(name, error);
    if (*initialPages > 0 && ours)
        rollBackJournal(m_path);
    return true;
}

// Rolling back the file's creation leaves an empty file; the store is then created anew. The file
// is emptied before the journal goes, so that a second interruption finds the same state.
bool PersistentStore::discardInterruptedCreation(const QString& name, Error* error)
{
    QFile file(m_path);
    QFile journal(m_path + QStringLiteral("-journal"));
    if (!file.resize(0))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be opened: %2").arg(name, file.errorString()));
    if (!journal.remove())
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be opened: %2").arg(name, journal.errorString()));
    return true;
}

// Identifies the file before anything could write to it.
bool PersistentStore::openExistingFile(const QString& name, Error* error)
{
    std::optional<QVariantMap> metadata = readMetadata(m_path, error);
    if (!metadata)
        return false;
    m_metadata = *metadata;
    const qint64 storeVersion = modelVersionOf(m_metadata).value_or(0);
    if (storeVersion > m_model->version())
        return failOpening(error, CoreDataErrors::PersistentStoreIncompatibleVersionHash,
            QStringLiteral("The store “%1” was made by a newer version of the program "
                           "(model version %2; this one reads up to %3).")
                .arg(name, QString::number(storeVersion), QString::number(m_model->version())));
    QString message;
    const ReadOnlyTarget target
        = m_readOnly ? readOnlyTarget(m_path) : ReadOnlyTarget { m_path, SQLITE_OPEN_READWRITE };
    if (!m_db.open(target.name, target.flags | SQLITE_OPEN_FULLMUTEX, &message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be opened: %2").arg(name, message));
    return true;
}

bool PersistentStore::createFile(const QString& name, Error* error)
{
    QString message;
    if (m_readOnly)
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be created: %2").arg(name, m_readOnlyReason));
    if (!m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, &message))
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The store “%1” could not be created: %2").arg(name, message));
    m_db.setTextEncoding(newStoreTextEncoding());
    return true;
}

bool PersistentStore::configureConnection(QString* message)
{
    // A page cache of 8 MB: index updates of a big save touch many pages, but four times as much
    // only held 24 MB more through an import of 100,000 cards, no faster. No memory-mapped reads:
    // each fault maps the file's neighbouring pages too, and a store's tables and indexes lie
    // interleaved, so reading 7 MB of indexes at start kept 34 MB of a 100,000-recipe store
    // resident. A read-only store keeps its journal mode, as switching it writes. Statement
    // journals and sorts stay in memory: each insert that fires a trigger needs a statement
    // journal, which would otherwise be a temporary file written at every row.
    if (m_readOnly)
        return m_db.exec(
            QStringLiteral("PRAGMA cache_size = -8192; PRAGMA mmap_size = 0; PRAGMA temp_store = MEMORY;"),
            message);
    return configureWriter(m_db, message);
}

bool PersistentStore::configureWriter(SqlConnection& db, QString* message)
{
    return db.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                                  "PRAGMA cache_size = -8192; PRAGMA mmap_size = 0; PRAGMA "
                                  "wal_autocheckpoint = %1; PRAGMA temp_store = MEMORY;")
                       .arg(kAutoCheckpointPages),
        message);
}

bool PersistentStore::matchesModel() const
{
    return m_metadata.value(ModelVersionHashKey).toByteArray() == m_model->versionHash()
        && modelVersionOf(m_metadata) == qint64(m_model->version());
}

bool PersistentStore::migrateOnOpen(const QVariantMap& options, const QString& name, Error* error)
{
    if (m_readOnly)
        return failOpening(error, CoreDataErrors::PersistentStoreIncompatibleVersionHash,
            QStringLiteral("The store “%1” is read-only and must be upgraded before this version of the "
                           "program can open it. %2")
                .arg(name, m_readOnlyReason));
    const bool allowed
        = options.value(PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true).toBool()
        && options.value(PersistentStoreCoordinator::InferMappingModelAutomaticallyOption, true).toBool();
    if (!allowed)
        return failOpening(error, CoreDataErrors::PersistentStoreIncompatibleVersionHash,
            QStringLiteral("The store “%1” was made by another version of the model.").arg(name));
    QString message;
    if (!migrate(&message))
        return failOpening(error, CoreDataErrors::MigrationError,
            QStringLiteral("The store “%1” could not be upgraded: %2").arg(name, message));
    return true;
}

// Takes the metadata as the file now has it and hands out the store's number.
bool PersistentStore::registerOpenStore(Error* error)
{
    std::optional<QVariantMap> metadata = readMetadata(m_path, error);
    if (!metadata) {
        m_db.close();
        return false;
    }
    m_metadata = *metadata;
    m_identifier = m_metadata.value(StoreUUIDKey).toString();
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    m_storeNumber = ++r.next;
    r.stores.insert(m_storeNumber, this);
    r.identifiers.insert(m_storeNumber, m_identifier);
    return true;
}
