#include "StoreWriter.h"

#include "SqlRecording.h"

#include <QMutexLocker>
#include <QThreadPool>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

struct StoreWriter::Write {
    Ticket ticket = 0;
    quint64 serial = 0;
    std::unique_ptr<SqlRecording> recording;
    std::function<void()> done;
    // A detached write's end (startDetached).
    std::function<void(bool)> detachedDone;
    // The write this one was recorded on top of, while it had not been waited for.
    std::shared_ptr<Write> after;
    bool deferSync = false;
    bool ended = false;
    bool written = false;
    QString message;
};

namespace
{

// Recordings kept for the next saves: one being recorded while one is written, at most.
constexpr std::size_t kSpareRecordings = 2;

std::function<void()>& beforeCommit()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

StoreWriter::StoreWriter(QString path, std::function<bool(SqlConnection&, QString*)> configure)
    : m_path(std::move(path))
    , m_configure(std::move(configure))
{
}

StoreWriter::~StoreWriter()
{
    waitForAll();
}

bool StoreWriter::openConnection(QString* message)
{
    if (m_db.isOpen())
        return true;
    // Opened before any write runs. One thread at a time uses the connection (the worker plays
    // every write), so SQLite need not lock it for every call: a batch binds hundreds of thousands
    // of values.
    QString why;
    if (!m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &why)
        || (m_configure && !m_configure(m_db, &why))) {
        m_db.close();
        *message = why;
        return false;
    }
    return true;
}

bool StoreWriter::start(
    std::unique_ptr<SqlRecording> recording, std::function<void()> done, Ticket* ticket, QString* message)
{
    QMutexLocker lock(&m_mutex);
    if (!openConnection(message))
        return false;
    auto write = std::make_shared<Write>();
    write->ticket = ++m_lastTicket;
    write->recording = std::move(recording);
    write->done = std::move(done);
    *ticket = write->ticket;
    enqueue(write);
    return true;
}

bool StoreWriter::startDetached(
    std::unique_ptr<SqlRecording> recording, std::function<void(bool written)> done, QString* message)
{
    QMutexLocker lock(&m_mutex);
    if (!openConnection(message))
        return false;
    auto write = std::make_shared<Write>();
    write->recording = std::move(recording);
    write->detachedDone = std::move(done);
    enqueue(write);
    return true;
}

// With the mutex held.
void StoreWriter::enqueue(const std::shared_ptr<Write>& write)
{
    write->serial = ++m_lastSerial;
    write->deferSync = m_deferSyncs;
    // A detached write is nothing a later one builds on.
    const auto before = std::find_if(m_writes.crbegin(), m_writes.crend(),
        [](const std::shared_ptr<Write>& queued) { return !queued->detachedDone; });
    if (write->detachedDone && !m_writes.empty())
        write->after = m_writes.back();
    else if (before != m_writes.crend())
        write->after = *before;
    m_writes.push_back(write);
    if (!m_draining) {
        m_draining = true;
        QThreadPool::globalInstance()->start([this] { drain(); });
    }
}

void StoreWriter::drain()
{
    for (;;) {
        std::shared_ptr<Write> write;
        bool abandoned = false;
        {
            QMutexLocker lock(&m_mutex);
            const auto next = std::find_if(m_writes.cbegin(), m_writes.cend(),
                [](const std::shared_ptr<Write>& queued) { return !queued->ended; });
            if (next == m_writes.cend()) {
                m_draining = false;
                m_ended.wakeAll();
                return;
            }
            write = *next;
            abandoned = write->detachedDone && write->serial <= m_abandonedUpTo;
            if (abandoned)
                write->message = QStringLiteral("abandoned as the store closes");
            else
                m_playing = write;
        }
        const bool written = !abandoned && play(*write);
        std::unique_ptr<SqlRecording> recording = std::move(write->recording);
        recording->clear();
        // Told before the write counts as ended, so that whoever waits for it finds this posted.
        if (write->done)
            std::exchange(write->done, nullptr)();
        if (write->detachedDone)
            write->detachedDone(written);
        QMutexLocker lock(&m_mutex);
        m_playing.reset();
        write->written = written;
        write->ended = true;
        write->after.reset();
        if (const auto queued = std::find(m_writes.cbegin(), m_writes.cend(), write);
            write->detachedDone && queued != m_writes.cend())
            m_writes.erase(queued);
        if (m_spare.size() < kSpareRecordings)
            m_spare.push_back(std::move(recording));
        m_ended.wakeAll();
    }
}

bool StoreWriter::play(Write& write)
{
    // Its rows refer to the keys of the one before, which never reached the file.
    if (write.after && !write.after->written) {
        write.message = QStringLiteral("the save before it was not written (%1)").arg(write.after->message);
        return false;
    }
    QString why;
    const bool played = syncCommits(write.deferSync, &why)
        && m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), &why)
        && (write.recording->play(m_db, &why) || (m_db.exec(QStringLiteral("ROLLBACK")), false));
    if (played && beforeCommit())
        beforeCommit()();
    const bool written = played
        && (m_db.exec(QStringLiteral("COMMIT"), &why) || (m_db.exec(QStringLiteral("ROLLBACK")), false));
    if (written && write.deferSync)
        startWritingLog();
    write.message = why;
    return written;
}

// The system starts writing what the commit put in the log without being waited for, so that the
// sync once the run ends finds little left to write, rather than all of it at once.
void StoreWriter::startWritingLog()
{
#ifdef __linux__
    const int fd = ::open((m_path + QStringLiteral("-wal")).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#endif
}

bool StoreWriter::wait(Ticket ticket, QString* message)
{
    QMutexLocker lock(&m_mutex);
    const auto found
        = std::find_if(m_writes.cbegin(), m_writes.cend(), [ticket](const std::shared_ptr<Write>& write) {
              return write->ticket == ticket && !write->detachedDone;
          });
    // Taken before, or never started.
    if (found == m_writes.cend())
        return true;
    const std::shared_ptr<Write> write = *found;
    while (!write->ended)
        m_ended.wait(&m_mutex);
    m_writes.erase(std::find(m_writes.cbegin(), m_writes.cend(), write));
    if (!write->written && message)
        *message = write->message;
    return write->written;
}

void StoreWriter::waitForAll()
{
    QMutexLocker lock(&m_mutex);
    while (m_draining)
        m_ended.wait(&m_mutex);
}

void StoreWriter::abandonDetached()
{
    QMutexLocker lock(&m_mutex);
    m_abandonedUpTo = m_lastSerial;
    // With no statement running (the write has just ended) this does nothing.
    if (m_playing && m_playing->detachedDone)
        sqlite3_interrupt(m_db.handle());
}

bool StoreWriter::setSyncDeferred(bool deferred, QString* message)
{
    QMutexLocker lock(&m_mutex);
    m_deferSyncs = deferred;
    // Nothing to sync unless a write committed, or is to commit, without waiting for the disk.
    const bool pending = std::any_of(m_writes.cbegin(), m_writes.cend(),
        [](const std::shared_ptr<Write>& write) { return write->deferSync && !write->ended; });
    if (deferred || (!pending && !m_syncsDeferred))
        return true;
    while (m_draining)
        m_ended.wait(&m_mutex);
    // No write plays until the mutex is let go, so the connection is this thread's meanwhile.
    return syncCommits(false, message);
}

bool StoreWriter::syncCommits(bool deferred, QString* message)
{
    if (deferred == m_syncsDeferred)
        return true;
    if (!m_db.exec(deferred ? QStringLiteral("PRAGMA synchronous = NORMAL")
                            : QStringLiteral("PRAGMA synchronous = FULL"),
            message))
        return false;
    m_syncsDeferred = deferred;
    if (deferred)
        return true;
    // The log the deferred commits went to, open since the first of them.
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(m_db.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log
        || !log->pMethods)
        return true;
    if (const int code = log->pMethods->xSync(log, SQLITE_SYNC_FULL); code != SQLITE_OK) {
        *message = QString::fromUtf8(sqlite3_errstr(code));
        return false;
    }
    return true;
}

void StoreWriter::setBeforeCommitForTesting(std::function<void()> hook)
{
    beforeCommit() = std::move(hook);
}

std::unique_ptr<SqlRecording> StoreWriter::spareRecording()
{
    QMutexLocker lock(&m_mutex);
    if (m_spare.empty())
        return std::make_unique<SqlRecording>();
    std::unique_ptr<SqlRecording> recording = std::move(m_spare.back());
    m_spare.pop_back();
    return recording;
}
