/*
 * Keeps the SQLite stores of one model open for its contexts. Each store is opened at its absolute
 * path, a second open of that path is refused, and the coordinator holds every store until it is
 * removed or the coordinator is destroyed, checkpointing it first. Registered contexts are told
 * before a store is removed and are cut loose when the coordinator goes. Object URIs resolve to
 * IDs: permanent ones through the store identifier in the host, temporary ones through the keys
 * noteSavedIDs records or the inserted objects of contexts on the calling thread. One mutex guards
 * the stores, the contexts, that key map and the damage handler.
 */
#include "PersistentStoreCoordinator.h"

#include "CoreDataErrors.h"
#include "EntityDescription.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

const QString PersistentStoreCoordinator::SQLiteStoreType = QStringLiteral("SQLite");
const QString PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption
    = QStringLiteral("NSMigratePersistentStoresAutomaticallyOption");
const QString PersistentStoreCoordinator::InferMappingModelAutomaticallyOption
    = QStringLiteral("NSInferMappingModelAutomaticallyOption");
const QString PersistentStoreCoordinator::ReadOnlyOption = QStringLiteral("NSReadOnlyPersistentStoreOption");
const QString PersistentStoreCoordinator::CheckIntegrityOption
    = QStringLiteral("KitchoraCheckIntegrityOption");
const QString PersistentStoreCoordinator::CheckIntegrityInBackgroundAboveOption
    = QStringLiteral("KitchoraCheckIntegrityInBackgroundAboveOption");
const QString PersistentStoreCoordinator::FillInBackgroundAboveOption
    = QStringLiteral("KitchoraFillInBackgroundAboveOption");

PersistentStoreCoordinator::PersistentStoreCoordinator(const ManagedObjectModel* model)
    : m_model(model)
{
}

// Contexts lose their pointer to the coordinator before any store is freed, so none reaches it
// once it is gone.
PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    QMutexLocker lock(&m_lock);
    for (ManagedObjectContext* context : m_contexts)
        context->m_coordinator = nullptr;
    // Each store is checkpointed while it still exists; clearing the list then frees them all.
    for (auto& store : m_stores)
        store->checkpoint();
    m_stores.clear();
}

PersistentStore* PersistentStoreCoordinator::addPersistentStoreWithType(const QString& storeType,
    const QString& configuration, const QString& path, const QVariantMap& options, Error* error)
{
    Q_UNUSED(configuration);
    if (storeType != SQLiteStoreType) {
        if (error)
            *error = Error { CoreDataErrors::domain, CoreDataErrors::PersistentStoreInvalidType,
                QStringLiteral("The store type “%1” is not supported.").arg(storeType),
                { { CoreDataErrors::filePathKey, path } } };
        return nullptr;
    }
    QMutexLocker lock(&m_lock);
    // The absolute path is what stores are matched by, so "data/../x.sqlite" and "x.sqlite" from
    // the same directory name one store.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (persistentStoreForURL(canonical)) {
        if (error)
            *error = Error { CoreDataErrors::domain, CoreDataErrors::PersistentStoreOpenError,
                QStringLiteral("The store “%1” is already open.").arg(QFileInfo(path).fileName()),
                { { CoreDataErrors::filePathKey, path } } };
        return nullptr;
    }
    std::unique_ptr<PersistentStore> store(new PersistentStore(this, m_model, canonical));
    // When open fails the unique_ptr frees the store here, and nothing is added to the list.
    if (!store->open(options, error))
        return nullptr;
    m_stores.push_back(std::move(store));
    return m_stores.back().get();
}

bool PersistentStoreCoordinator::removePersistentStore(PersistentStore* store, Error* error)
{
    QMutexLocker lock(&m_lock);
    auto it
        = std::find_if(m_stores.begin(), m_stores.end(), [store](const auto& s) { return s.get() == store; });
    if (it == m_stores.end()) {
        if (error)
            *error = Error { CoreDataErrors::domain, CoreDataErrors::PersistentStoreOpenError,
                QStringLiteral("The store is not one of this coordinator's."), {} };
        return false;
    }
    // Contexts hear of the removal while the store still exists, before it is checkpointed and
    // freed.
    for (ManagedObjectContext* context : m_contexts)
        context->storeWillBeRemoved(store);
    store->checkpoint();
    m_stores.erase(it);
    return true;
}

QList<PersistentStore*> PersistentStoreCoordinator::persistentStores() const
{
    QMutexLocker lock(&m_lock);
    QList<PersistentStore*> result;
    for (const auto& store : m_stores)
        result.append(store.get());
    return result;
}

PersistentStore* PersistentStoreCoordinator::persistentStoreForURL(const QString& path) const
{
    QMutexLocker lock(&m_lock);
    const QString canonical = QFileInfo(path).absoluteFilePath();
    for (const auto& store : m_stores) {
        if (store->path() == canonical)
            return store.get();
    }
    return nullptr;
}

QString PersistentStoreCoordinator::URLForPersistentStore(const PersistentStore* store) const
{
    return store ? store->path() : QString();
}

ManagedObjectID PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl& uri) const
{
    // Only x-coredata URIs whose path is exactly an entity name then a key resolve, as in
    // "/Recipe/p42"; anything else gives an empty ID.
    if (!uri.isValid() || uri.scheme() != QStringLiteral("x-coredata"))
        return ManagedObjectID();
    const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return ManagedObjectID();
    const EntityDescription* entity = m_model->entityNamed(parts.at(0));
    // The key is "p" or "t" and a number with no leading zero, up to 19 digits; toLongLong still
    // fails for 19-digit values above the qint64 maximum, such as 9999999999999999999.
    static const QRegularExpression keyPattern(QStringLiteral("^([pt])([1-9][0-9]{0,18})$"));
    const QRegularExpressionMatch match = keyPattern.match(parts.at(1));
    if (!entity || !match.hasMatch())
        return ManagedObjectID();
    bool ok = false;
    const qint64 key = match.captured(2).toLongLong(&ok);
    if (!ok)
        return ManagedObjectID();
    if (match.captured(1) == QStringLiteral("t")) {
        // Temporary IDs resolve only through the objects that still carry them.
        if (!uri.host().isEmpty())
            return ManagedObjectID();
        // A URI with a host is refused as temporary, since only permanent URIs name a store there.
        QMutexLocker lock(&m_lock);
        // A saved object's permanent ID names the entity its temporary one did.
        const auto saved = m_savedTemporaryIDs.constFind(key);
        // A match needs the same entity too, so key 5 saved as a Recipe does not resolve from
        // "/Tag/t5".
        if (saved != m_savedTemporaryIDs.cend() && saved->entity() == entity)
            return ManagedObjectID::temporaryIDWithNumber(entity, key);
        for (ManagedObjectContext* context : m_contexts) {
            // Only contexts of the calling thread may be looked into.
            if (context->thread() != QThread::currentThread())
                continue;
            // Only objects still in the context's inserted list carry a temporary ID; the first
            // with the key and entity wins.
            for (ManagedObject* object : context->m_inserted.list()) {
                if (object->m_objectID.referenceKey() == key && object->entity() == entity)
                    return object->objectID();
            }
        }
        return ManagedObjectID();
    }
    QMutexLocker lock(&m_lock);
    for (const auto& store : m_stores) {
        // QUrl lowers the case of hosts, so the store identifier is compared without case.
        if (store->identifier().compare(uri.host(), Qt::CaseInsensitive) == 0)
            return ManagedObjectID::permanentID(entity, store->storeNumber(), key);
    }
    return ManagedObjectID();
}

std::optional<QVariantMap> PersistentStoreCoordinator::metadataForPersistentStoreOfType(
    const QString& storeType, const QString& path, Error* error)
{
    // An empty type is taken as SQLite; any other named type is refused before the file is read.
    if (!storeType.isEmpty() && storeType != SQLiteStoreType) {
        if (error)
            *error = Error { CoreDataErrors::domain, CoreDataErrors::PersistentStoreInvalidType,
                QStringLiteral("The store type “%1” is not supported.").arg(storeType),
                { { CoreDataErrors::filePathKey, path } } };
        return std::nullopt;
    }
    return PersistentStore::readMetadata(path, error);
}

void PersistentStoreCoordinator::registerContext(ManagedObjectContext* context)
{
    QMutexLocker lock(&m_lock);
    // Registering twice keeps one entry, and unregistering removes every entry for the context.
    if (!m_contexts.contains(context))
        m_contexts.append(context);
}

void PersistentStoreCoordinator::unregisterContext(ManagedObjectContext* context)
{
    QMutexLocker lock(&m_lock);
    m_contexts.removeAll(context);
}

void PersistentStoreCoordinator::noteSavedIDs(const QList<std::pair<ManagedObjectID, ManagedObjectID>>& saved)
{
    QMutexLocker lock(&m_lock);
    // Reserving first keeps a large save's insertions from growing the hash step by step.
    m_savedTemporaryIDs.reserve(m_savedTemporaryIDs.size() + saved.size());
    // A later save of the same temporary key replaces the permanent ID noted before.
    for (const auto& [temporary, permanent] : saved)
        m_savedTemporaryIDs.insert(temporary.referenceKey(), permanent);
}

ManagedObjectID PersistentStoreCoordinator::permanentIDFor(const ManagedObjectID& temporary) const
{
    if (!temporary.isTemporaryID())
        return ManagedObjectID();
    QMutexLocker lock(&m_lock);
    const ManagedObjectID permanent = m_savedTemporaryIDs.value(temporary.referenceKey());
    // A permanent ID is given only when its entity matches the temporary one's; an unsaved key
    // gives a default ID, which is returned only if its entity matches.
    return permanent.entity() == temporary.entity() ? permanent : ManagedObjectID();
}

void PersistentStoreCoordinator::setDamageHandler(DamageHandler handler)
{
    QMutexLocker lock(&m_lock);
    m_damageHandler = std::move(handler);
}

PersistentStoreCoordinator::DamageHandler PersistentStoreCoordinator::damageHandler() const
{
    QMutexLocker lock(&m_lock);
    // The handler is returned by value under the lock, so callers can run it without holding the
    // lock.
    return m_damageHandler;
}
