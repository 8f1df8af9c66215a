#include "StoreIntegrity.h"

#include "Log.h"
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"
#include "RunLoop.h"
#include "SqlConnection.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>
#include <future>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace PersistentStorePrivate;

namespace
{

// A check running on a worker thread for the file with this inode.
struct PendingCheck {
    std::shared_future<StoreIntegrity::Report> report;
    quint64 inode = 0;
};

struct Watch {
    QMutex mutex;
    QSet<QString> checked;
    QHash<QString, PendingCheck> pending;
    StoreIntegrity::DamageHandler handler;
};

Watch& watch()
{
    static Watch instance;
    return instance;
}

// "Kitchora.recipedb" with "damaged" becomes "Kitchora (damaged 2026-12-13 07.05.09).recipedb"; a
// second one in the same second gets a number.
QString asideName(const QString& path, const QString& label)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString number = n == 1 ? QString() : QStringLiteral(" %1").arg(n);
        const QString name
            = QStringLiteral("%1 (%2 %3%4)%5").arg(info.completeBaseName(), label, stamp, number, suffix);
        const QString aside = info.dir().filePath(name);
        if (!QFileInfo::exists(aside) && !QFileInfo::exists(aside + QStringLiteral("-wal")))
            return aside;
    }
}

// Copies through a temporary name, so that no half copy carries the final one.
bool copyWhole(const QString& from, const QString& to, QString* message)
{
    const QString partial = to + QStringLiteral(".partial");
    QFile::remove(partial);
    QFile source(from);
    if (!source.copy(partial)) {
        *message = source.errorString();
        QFile::remove(partial);
        return false;
    }
    if (!QFile::rename(partial, to)) {
        *message = QStringLiteral("“%1” could not be written.").arg(QFileInfo(to).fileName());
        QFile::remove(partial);
        return false;
    }
    return true;
}

quint64 inodeOf(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

// A damaged store writes no more, and whoever shows the program's messages is told.
void act(PersistentStore* store, const StoreIntegrity::Report& report)
{
    const QString path = store->path();
    Log::logf(QStringLiteral("The check of “%1” took %2 ms: %3"), path, report.milliseconds,
        report.intact()      ? QStringLiteral("ok")
            : report.checked ? report.summary()
                             : report.unreadable);
    // A store already read-only writes nothing: there is nothing to stop, and its user knows.
    if (!report.checked || report.intact() || store->isReadOnly())
        return;
    store->refuseWrites(QStringLiteral("The library file is damaged (%1); nothing more is written to it.")
                            .arg(report.summary()));
    RunLoop::postToMain([path, report] {
        StoreIntegrity::DamageHandler handler;
        {
            QMutexLocker lock(&watch().mutex);
            handler = watch().handler;
        }
        if (handler)
            handler(path, report);
    });
}

// The check running for the store's file, taken out of the list; none for another file since
// put at the same path.
std::optional<PendingCheck> takePending(PersistentStore* store, bool onlyFinished)
{
    QMutexLocker lock(&watch().mutex);
    const auto found = watch().pending.find(store->path());
    if (found == watch().pending.end())
        return std::nullopt;
    if (onlyFinished && found->report.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return PendingCheck {};
    PendingCheck pending = found.value();
    watch().pending.erase(found);
    if (pending.inode != inodeOf(store->path()))
        return std::nullopt;
    return pending;
}

} // namespace

void StoreIntegrity::startCheck(const QString& path)
{
    auto task = std::make_shared<std::packaged_task<Report()>>([path] { return check(path); });
    PendingCheck pending { task->get_future().share(), inodeOf(path) };
    {
        QMutexLocker lock(&watch().mutex);
        watch().pending.insert(path, pending);
    }
    QThreadPool::globalInstance()->start([task] { (*task)(); });
}

void StoreIntegrity::awaitCheck(PersistentStore* store)
{
    if (std::optional<PendingCheck> pending = takePending(store, false))
        act(store, pending->report.get());
}

bool StoreIntegrity::takeFinishedCheck(PersistentStore* store)
{
    std::optional<PendingCheck> pending = takePending(store, true);
    if (!pending)
        return true;
    if (!pending->report.valid())
        return false;
    act(store, pending->report.get());
    return true;
}

QString StoreIntegrity::Report::summary() const
{
    if (!checked)
        return unreadable;
    QStringList shown = problems.mid(0, 3);
    if (problems.size() > shown.size())
        shown.append(QStringLiteral("…"));
    return shown.join(QStringLiteral("; "));
}

StoreIntegrity::Report StoreIntegrity::check(const QString& path)
{
    const ReadOnlyTarget target = readOnlyTarget(path);
    SqlConnection db;
    Report report;
    if (!db.open(target.name, target.flags, &report.unreadable))
        return report;
    registerStoreFunctions(db.handle());
    return check(db.handle());
}

StoreIntegrity::Report StoreIntegrity::check(sqlite3* db)
{
    QElapsedTimer clock;
    clock.start();
    Report report;
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = QByteArrayLiteral("PRAGMA quick_check(") + QByteArray::number(kMostProblems) + ')';
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        const QString line = rc == SQLITE_ROW
            ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
            : QString();
        // The check heads its findings with the database's name.
        if (rc == SQLITE_ROW && line != QLatin1String("ok")
            && !line.startsWith(QLatin1String("*** in database")))
            report.problems.append(line);
    }
    sqlite3_finalize(statement);
    report.milliseconds = clock.elapsed();
    // A page too damaged for the check to go on is a problem too, not an unreadable file.
    const int primary = rc & 0xff;
    if (rc == SQLITE_DONE || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        report.checked = true;
        if (rc != SQLITE_DONE)
            report.problems.append(QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        report.unreadable = QString::fromUtf8(sqlite3_errmsg(db));
        report.problems.clear();
    }
    return report;
}

QString StoreIntegrity::copyAside(const QString& path, const QString& label, QString* message)
{
    const QString aside = asideName(path, label);
    const QString wal = path + QStringLiteral("-wal");
    if (!copyWhole(path, aside, message))
        return {};
    if (fileSize(wal) > 0 && !copyWhole(wal, aside + QStringLiteral("-wal"), message)) {
        QFile::remove(aside);
        return {};
    }
    return aside;
}

QString StoreIntegrity::moveAside(const QString& path, const QString& label, QString* message)
{
    const QString aside = asideName(path, label);
    if (!QFile::rename(path, aside)) {
        *message = QStringLiteral("“%1” could not be renamed.").arg(QFileInfo(path).fileName());
        return {};
    }
    for (const QString& companion : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFileInfo::exists(path + companion))
            QFile::rename(path + companion, aside + companion);
    }
    return aside;
}

void StoreIntegrity::setDamageHandler(DamageHandler handler)
{
    QMutexLocker lock(&watch().mutex);
    watch().handler = std::move(handler);
}

void StoreIntegrity::noteUnreadableObject(PersistentStore* store)
{
    if (!store)
        return;
    const QString path = store->path();
    {
        QMutexLocker lock(&watch().mutex);
        if (watch().checked.contains(path))
            return;
        watch().checked.insert(path);
    }
    // An object deleted by another context fails to read too; only the check tells damage.
    Log::logf(QStringLiteral("An object of “%1” could not be read: the file is checked."), path);
    act(store, check(path));
}

void StoreIntegrity::forgetCheckedStores()
{
    QMutexLocker lock(&watch().mutex);
    watch().checked.clear();
}
