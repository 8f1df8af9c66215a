#include "StoreIntegrity.h"

#include "PersistentStorePrivate.h"
#include "SqlConnection.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <future>
#include <sqlite3.h>

using namespace PersistentStorePrivate;

namespace
{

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

// Whether two files hold the same bytes; a missing file is the same as an empty one.
bool sameBytes(const QString& a, const QString& b)
{
    const qint64 size = fileSize(a);
    if (size != fileSize(b))
        return false;
    if (size <= 0)
        return true;
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!first.atEnd()) {
        if (first.read(kChunk) != second.read(kChunk))
            return false;
    }
    return true;
}

// A copy set aside before under the same label that holds the file's bytes as they are now: a
// library found damaged at every start is kept once, not once a start.
QString earlierCopy(const QString& path, const QString& label)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QStringList candidates
        = info.dir().entryList({ QStringLiteral("%1 (%2 *)%3").arg(info.completeBaseName(), label, suffix) },
            QDir::Files, QDir::Name);
    for (const QString& name : candidates) {
        const QString aside = info.dir().filePath(name);
        if (sameBytes(aside, path)
            && sameBytes(aside + QStringLiteral("-wal"), path + QStringLiteral("-wal")))
            return aside;
    }
    return {};
}

// A row of the check is "ok", or the database's name as a header line followed, in the same row,
// by one finding a line; each finding counts, however the rows are cut. A row that is not "ok" is
// never whole, even when it holds nothing but its header.
void appendFindings(const QString& row, StoreIntegrity::Report* report)
{
    const QString whole = row.trimmed();
    if (whole == QLatin1String("ok"))
        return;
    QStringList findings;
    for (const QString& line : whole.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString finding = line.trimmed();
        const bool header
            = finding.startsWith(QLatin1String("*** in database")) && finding.endsWith(QLatin1String("***"));
        if (!finding.isEmpty() && !header)
            findings.append(finding);
    }
    if (findings.isEmpty())
        findings.append(whole.isEmpty() ? QStringLiteral("The check answered an empty finding.") : whole);
    for (const QString& finding : std::as_const(findings)) {
        if (report->problems.size() < StoreIntegrity::kMostProblems)
            report->problems.append(finding);
    }
}

QMutex backgroundHookMutex;
std::function<void(const std::atomic<bool>&)> backgroundHook;

} // namespace

void StoreIntegrity::setBackgroundCheckHookForTesting(
    std::function<void(const std::atomic<bool>& stopping)> hook)
{
    QMutexLocker lock(&backgroundHookMutex);
    backgroundHook = std::move(hook);
}

std::unique_ptr<StoreIntegrity::BackgroundCheck> StoreIntegrity::checkInBackground(const QString& path)
{
    return std::make_unique<BackgroundCheck>(path);
}

StoreIntegrity::BackgroundCheck::BackgroundCheck(const QString& path)
{
    std::promise<Report> promise;
    m_report = promise.get_future().share();
    m_thread = std::thread(&BackgroundCheck::run, this, path, std::move(promise));
}

StoreIntegrity::BackgroundCheck::~BackgroundCheck()
{
    stop();
}

bool StoreIntegrity::BackgroundCheck::hasEnded() const
{
    return m_report.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void StoreIntegrity::BackgroundCheck::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        if (m_running)
            sqlite3_interrupt(m_running);
    }
    if (m_thread.joinable())
        m_thread.join();
}

void StoreIntegrity::BackgroundCheck::run(const QString& path, std::promise<Report> promise)
{
    std::function<void(const std::atomic<bool>&)> hook;
    {
        QMutexLocker lock(&backgroundHookMutex);
        hook = backgroundHook;
    }
    if (hook)
        hook(m_stopping);
    Report report;
    report.unreadable = QStringLiteral("The check was stopped.");
    const ReadOnlyTarget target = readOnlyTarget(path);
    SqlConnection db;
    if (!m_stopping && db.open(target.name, target.flags, &report.unreadable)) {
        registerStoreFunctions(db.handle());
        // The interrupt reaches a statement that runs; one stopped before it starts ends at the
        // handler's first call.
        sqlite3_progress_handler(
            db.handle(), 64,
            [](void* stopping) { return int(static_cast<std::atomic<bool>*>(stopping)->load()); },
            &m_stopping);
        {
            QMutexLocker lock(&m_mutex);
            m_running = m_stopping ? nullptr : db.handle();
        }
        if (!m_stopping)
            report = check(db.handle());
        QMutexLocker lock(&m_mutex);
        m_running = nullptr;
    }
    promise.set_value(report);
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
        if (rc == SQLITE_ROW)
            appendFindings(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), &report);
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
    if (const QString earlier = earlierCopy(path, label); !earlier.isEmpty())
        return earlier;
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

QString StoreIntegrity::moveLogAside(const QString& path, const QString& label, QString* message)
{
    const QString log = asideName(path, label) + QStringLiteral("-wal");
    if (!QFile::rename(path + QStringLiteral("-wal"), log)) {
        *message = QStringLiteral("“%1” could not be renamed.")
                       .arg(QFileInfo(path).fileName() + QStringLiteral("-wal"));
        return {};
    }
    // The shared memory indexes the log that went; SQLite makes it anew for the file's own.
    QFile::remove(path + QStringLiteral("-shm"));
    return log;
}
