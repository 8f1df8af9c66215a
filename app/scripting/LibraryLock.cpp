#include "LibraryLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    // A file left by a process that is gone is taken over; one a live process holds is not.
    if (m_file.tryLock(0))
        return true;
    if (m_file.error() != QLockFile::LockFailedError)
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_file.getLockInfo(&pid, &host, &application))
        m_holder = pid;
    return m_holder == QCoreApplication::applicationPid();
}

QString LibraryLock::inUseMessage() const
{
    return QCoreApplication::translate("LibraryLock",
        "The library “%1” is in use by another Kitchora (process %2) that does not answer. Quit that "
        "program, or end its process, and start Kitchora again.")
        .arg(QDir::toNativeSeparators(m_storePath), QString::number(m_holder));
}
