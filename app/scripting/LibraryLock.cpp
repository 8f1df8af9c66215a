#include "LibraryLock.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// Whether some process has the file locked as a running program's lock is (the lock library
// holds an advisory lock on it from before its first byte is written).
bool lockedByAnyone(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

} // namespace

LibraryLock::LibraryLock(const QString& storePath)
    : m_storePath(storePath)
    , m_file(lockPathFor(storePath))
{
    // Only a process that is gone leaves a lock to take over, however old the file: the lock is
    // held for as long as the program runs.
    m_file.setStaleLockTime(0);
}

LibraryLock::~LibraryLock() = default;

QString LibraryLock::lockPathFor(const QString& storePath)
{
    return storePath + QStringLiteral(".lock");
}

bool LibraryLock::take()
{
    if (m_file.isLocked())
        return true;
    m_holder = 0;
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    // A file left by a process that is gone is taken over by the lock itself; what it cannot
    // judge is set aside once, and the lock tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_file.tryLock(0))
            return true;
        if (m_file.error() != QLockFile::LockFailedError)
            return true;
        if (heldByLiveProcess())
            return m_holder == QCoreApplication::applicationPid();
        qint64 pid = 0;
        QString host;
        QString application;
        const bool readable = m_file.getLockInfo(&pid, &host, &application);
        const QString why = QFileInfo(lockPathFor(m_storePath)).isDir() ? QStringLiteral("it is a folder")
            : readable ? QStringLiteral("it was written on the computer “%1”").arg(host)
                       : QStringLiteral("it cannot be read");
        if (!setAside(why))
            return true;
    }
    return m_file.isLocked();
}

bool LibraryLock::heldByLiveProcess()
{
    const QString path = lockPathFor(m_storePath);
    qint64 pid = 0;
    QString host;
    QString application;
    const bool readable = m_file.getLockInfo(&pid, &host, &application);
    if (readable)
        m_holder = pid;
    // A program still writing its lock, or one that holds it from wherever it runs.
    if (lockedByAnyone(path))
        return true;
    // The lock has already judged a file of this computer whose process is gone; one whose
    // process runs (and is this program) it leaves, and so does this.
    return readable && (host.isEmpty() || host == QSysInfo::machineHostName());
}

bool LibraryLock::setAside(const QString& why)
{
    const QString path = lockPathFor(m_storePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.set-aside-%2").arg(path, stamp);
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = QStringLiteral("%1.set-aside-%2-%3").arg(path, stamp, QString::number(n));
    // A folder moves as a file does.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        Log::logf(QStringLiteral("LibraryLock: the lock file %1 holds no running Kitchora (%2) and could "
                                 "not be set aside (%3); the library is opened without it."),
            path, why, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    Log::logf(QStringLiteral("LibraryLock: the lock file %1 held no running Kitchora of this computer "
                             "(%2); it was set aside as %3 and the library taken."),
        path, why, aside);
    m_holder = 0;
    return true;
}

void LibraryLock::release()
{
    if (m_file.isLocked())
        m_file.unlock();
}

QString LibraryLock::inUseMessage() const
{
    const QString library = QDir::toNativeSeparators(m_storePath);
    if (m_holder <= 0)
        return QCoreApplication::translate("LibraryLock",
            "The library “%1” is in use by another Kitchora that does not answer. Quit that program "
            "and start Kitchora again.")
            .arg(library);
    return QCoreApplication::translate("LibraryLock",
        "The library “%1” is in use by another Kitchora (process %2) that does not answer. Quit that "
        "program, or end its process, and start Kitchora again.")
        .arg(library, QString::number(m_holder));
}
