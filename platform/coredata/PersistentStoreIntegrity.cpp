#include "Log.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"
#include "StoreIntegrity.h"

#include <QMutexLocker>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

// Run on the store's own connection, before the text conversion, the switch to the write-ahead
// log and the indexes could write to the file.
bool PersistentStore::checkIntegrityOnOpen(const QVariantMap& options, const QString& name, Error* error)
{
    if (!options.value(PersistentStoreCoordinator::CheckIntegrityOption, false).toBool())
        return true;
    const QVariant above = options.value(PersistentStoreCoordinator::CheckIntegrityInBackgroundAboveOption);
    // An upgrade writes at once, so it waits for the check.
    if (above.isValid() && fileSize(m_path) > above.toLongLong() && matchesModel()) {
        StoreIntegrity::startCheck(m_path);
        return true;
    }
    // The indexes compare with the store's collation, which the check needs too.
    registerFunctions();
    const StoreIntegrity::Report report = StoreIntegrity::check(m_db.handle());
    Log::logf(QStringLiteral("The check of “%1” took %2 ms."), m_path, report.milliseconds);
    if (report.intact())
        return true;
    if (!report.checked)
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral("The file “%1” could not be read: %2").arg(name, report.unreadable));
    Error damaged = storeError(CoreDataErrors::PersistentStoreCorruptFileError, m_path,
        QStringLiteral("The library file “%1” is damaged: %2").arg(name, report.summary()));
    damaged.userInfo.insert(CoreDataErrors::integrityProblemsKey, report.problems);
    setError(error, damaged);
    m_db.close();
    return false;
}

void PersistentStore::refuseWrites(const QString& reason)
{
    QMutexLocker lock(&m_coordinator->lock());
    m_readOnly = true;
    m_readOnlyReason = reason;
    if (m_db.isOpen())
        sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Log::log(QStringLiteral("The store “%1” writes no more. %2").arg(m_path, reason));
}
