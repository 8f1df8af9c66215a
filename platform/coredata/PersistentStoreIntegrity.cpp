#include "Log.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"
#include "RunLoop.h"
#include "SqlConnection.h"
#include "StoreIntegrity.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

namespace
{

// The store's UUID as the main file alone holds it, or as read with its log applied; empty when
// it cannot be read (a file made but not yet written holds none).
QString identityOf(const QString& path, bool withLog)
{
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
    const QString target = withLog
        ? path
        : QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?immutable=1");
    SqlConnection db;
    if (!db.open(target, SQLITE_OPEN_READONLY | (withLog ? 0 : SQLITE_OPEN_URI), nullptr))
        return {};
    // A reader never moves the log into the file, whatever happens at its close.
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    SqlStatement select = db.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    if (!select)
        return {};
    select.bind(1, PersistentStore::StoreUUIDKey);
    return select.step() == SQLITE_ROW ? select.text(0) : QString();
}

} // namespace

// A write-ahead log is tied to its file by name alone: a library put back from a backup beside the
// log of the one it replaced would take that library's pages as its own, and the first checkpoint
// would make the mix permanent. Read with the log, the file naming another store than without it
// means the log is not its own; it is renamed aside, never applied, and the cook is told.
bool PersistentStore::setAsideForeignLog(const QString& name, Error* error)
{
    const QString log = m_path + QStringLiteral("-wal");
    if (fileSize(log) <= 0)
        return true;
    const QString own = identityOf(m_path, false);
    const QString read = identityOf(m_path, true);
    if (own.isEmpty() || read.isEmpty() || own == read)
        return true;
    if (m_readOnly)
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral(
                "Beside the library file “%1” lies the log of another library’s unsaved changes, and "
                "it cannot be moved away (%2). Move “%3” out of its folder and open the library again.")
                .arg(name, m_readOnlyReason, QFileInfo(log).fileName()));
    QString message;
    const QString aside
        = StoreIntegrity::moveLogAside(m_path, QStringLiteral("another library’s log"), &message);
    if (aside.isEmpty())
        return failOpening(error, CoreDataErrors::PersistentStoreOpenError,
            QStringLiteral(
                "Beside the library file “%1” lies the log of another library’s unsaved changes, and "
                "it could not be moved away: %2")
                .arg(name, message));
    m_foreignLogSetAside = aside;
    Log::logf(
        QStringLiteral("The log beside “%1” belongs to the store %2, not to %3: it is set aside as “%4”."),
        m_path, read, own, aside);
    return true;
}

// Whether what opening writes stays in the write-ahead log until the checkpoints are let go: the
// file is in log mode already, and its text needs no conversion (which rewrites the file).
bool PersistentStore::opensWithinLog() const
{
    FileHeader header;
    QString readError;
    return readFileHeader(m_path, &header, &readError) && header.complete && header.walMode
        && header.textEncoding == 1;
}

// Run on the store's own connection, before the text conversion, the switch to the write-ahead
// log and the indexes could write to the file.
bool PersistentStore::checkIntegrityOnOpen(const QVariantMap& options, const QString& name, Error* error)
{
    if (!options.value(PersistentStoreCoordinator::CheckIntegrityOption, false).toBool())
        return true;
    const QVariant above = options.value(PersistentStoreCoordinator::CheckIntegrityInBackgroundAboveOption);
    // An upgrade goes on meanwhile only where its writes wait in the log, which no checkpoint moves
    // into the file before the check has found it whole (holdCheckpoints).
    if (above.isValid() && fileSize(m_path) > above.toLongLong() && (matchesModel() || opensWithinLog())) {
        m_integrityCheck = StoreIntegrity::checkInBackground(m_path);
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
    setError(error, damagedError(name, report));
    m_db.close();
    return false;
}

Error PersistentStore::damagedError(const QString& name, const StoreIntegrity::Report& report) const
{
    // SQLite's findings are for the log and the details; the cook reads what they mean.
    Log::logf(
        QStringLiteral("The check of “%1” found: %2"), m_path, report.problems.join(QStringLiteral("; ")));
    Error damaged = storeError(CoreDataErrors::PersistentStoreCorruptFileError, m_path,
        QStringLiteral("The library file “%1” is damaged: parts of it can no longer be read.").arg(name));
    damaged.userInfo.insert(CoreDataErrors::integrityProblemsKey, report.problems);
    return damaged;
}

// An opening that failed while the check ran in the background (an upgrade that met an unreadable
// page) is told as the damage the check finds, so that the file is offered its recovery.
void PersistentStore::preferDamageFound(const QString& name, Error* error)
{
    std::unique_ptr<StoreIntegrity::BackgroundCheck> check = std::exchange(m_integrityCheck, nullptr);
    if (!check)
        return;
    const StoreIntegrity::Report report = check->report();
    if (report.checked && !report.intact())
        setError(error, damagedError(name, report));
}

// While the file is not yet known whole, what is written waits in the write-ahead log: neither a
// commit's automatic checkpoint nor the one SQLite makes at close moves it into the file.
void PersistentStore::holdCheckpoints(bool held)
{
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, held ? 1 : 0, nullptr);
    m_db.exec(held ? QStringLiteral("PRAGMA wal_autocheckpoint = 0")
                   : QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kAutoCheckpointPages));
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

void PersistentStore::awaitIntegrityCheck()
{
    std::unique_ptr<StoreIntegrity::BackgroundCheck> check;
    {
        QMutexLocker lock(&m_coordinator->lock());
        check = std::exchange(m_integrityCheck, nullptr);
    }
    if (check)
        takeIntegrityReport(check->report());
}

bool PersistentStore::takeFinishedIntegrityCheck()
{
    {
        QMutexLocker lock(&m_coordinator->lock());
        if (m_integrityCheck && !m_integrityCheck->hasEnded())
            return false;
    }
    awaitIntegrityCheck();
    return true;
}

// Whatever had to wait for the check has been written by the time the store closes; a check still
// running is stopped rather than waited for (a quit soon after the start), and the next opening
// checks the file again.
void PersistentStore::stopIntegrityCheck()
{
    std::unique_ptr<StoreIntegrity::BackgroundCheck> check;
    {
        QMutexLocker lock(&m_coordinator->lock());
        check = std::exchange(m_integrityCheck, nullptr);
    }
    if (!check)
        return;
    const bool running = !check->hasEnded();
    check->stop();
    if (running)
        Log::logf(QStringLiteral("The check of “%1” was stopped as the store closed."), m_path);
}

void PersistentStore::noteUnreadableObject()
{
    if (m_checkedForUnreadable.exchange(true))
        return;
    Log::logf(QStringLiteral("An object of “%1” could not be read: the file is checked."), m_path);
    takeIntegrityReport(StoreIntegrity::check(m_path));
}

// A damaged store writes no more, and whoever shows the program's messages is told.
void PersistentStore::takeIntegrityReport(const StoreIntegrity::Report& report)
{
    Log::logf(QStringLiteral("The check of “%1” took %2 ms: %3"), m_path, report.milliseconds,
        report.intact()      ? QStringLiteral("ok")
            : report.checked ? report.problems.join(QStringLiteral("; "))
                             : report.unreadable);
    if (report.intact() && !isReadOnly() && m_db.isOpen())
        holdCheckpoints(false);
    // A store already read-only writes nothing: there is nothing to stop, and its user knows.
    if (!report.checked || report.intact() || isReadOnly())
        return;
    refuseWrites(QStringLiteral("The library file is damaged (%1); nothing more is written to it.")
                     .arg(report.summary()));
    if (PersistentStoreCoordinator::DamageHandler handler = m_coordinator->damageHandler())
        RunLoop::postToMain([handler, path = m_path, report] { handler(path, report); });
}
