#pragma once

#include "SqlConnection.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class SqlRecording;

// A second connection to a store's file that commits recorded saves on a worker of the thread pool,
// one at a time in the order they were started, so that the thread that made the changes goes on
// (and records the next save) while SQLite writes them. Used from the store's own thread; the
// worker touches only this connection and the recordings.
class StoreWriter
{
public:
    // Names one write started, to wait for.
    using Ticket = quint64;

    // `configure` readies the connection as the store's own (pragmas, the store's functions).
    StoreWriter(QString path, std::function<bool(SqlConnection&, QString*)> configure);
    // Waits for every write started: each commits or rolls back whole.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Queues the recording to run in one transaction on the worker, after the writes started
    // before it; `done` runs there once it has committed or rolled back. A write started while
    // the one before it had not been waited for was recorded on top of it, and so rolls back
    // unplayed when that one did. False, with nothing started, when the connection cannot be
    // opened.
    bool start(std::unique_ptr<SqlRecording> recording, std::function<void()> done, Ticket* ticket,
        QString* message);
    // As start, for a write no one waits for and no later write depends on: `done` runs on the worker
    // with whether it committed, and the write is forgotten once it has ended. It still rolls back
    // unplayed when the write before it did.
    bool startDetached(
        std::unique_ptr<SqlRecording> recording, std::function<void(bool written)> done, QString* message);
    // Waits for that write and takes its outcome: false with the reason when it rolled back.
    bool wait(Ticket ticket, QString* message);
    // Waits for every write started (their outcomes stay to be taken).
    void waitForAll();
    // Rolls back the detached write running, and leaves unplayed those queued: a store about to
    // close does not wait for work it does again when it next opens. Writes started later play.
    void abandonDetached();
    // While set, the writes started commit without waiting for the disk: a killed program loses
    // none of them (the log is the system's to write), a power cut may. Cleared, it waits for the
    // writes started and syncs the log they went to, so that they are as durable as any other
    // (false with the reason when the sync failed).
    bool setSyncDeferred(bool deferred, QString* message);
    // Tests: runs on the worker once a write's statements have run, before it commits.
    static void setBeforeCommitForTesting(std::function<void()> hook);

    // A recording whose write has ended, emptied (a new one when none has): recording into it again
    // spares the allocation and first touch of its values.
    std::unique_ptr<SqlRecording> spareRecording();

private:
    struct Write;
    bool openConnection(QString* message);
    void enqueue(const std::shared_ptr<Write>& write);
    // The worker's loop: plays the queued writes until none is left.
    void drain();
    bool play(Write& write);
    // On the thread that holds the connection: commits from now on wait for the disk or not; the
    // log is synced when they go back to waiting.
    bool syncCommits(bool deferred, QString* message);
    void startWritingLog();

    QString m_path;
    std::function<bool(SqlConnection&, QString*)> m_configure;
    SqlConnection m_db;
    Ticket m_lastTicket = 0;
    QMutex m_mutex;
    QWaitCondition m_ended;
    // Started and not yet waited for, in order; the worker plays those not yet ended.
    std::deque<std::shared_ptr<Write>> m_writes;
    bool m_draining = false;
    // The write the worker plays, while it plays it; detached writes up to this serial are abandoned.
    std::shared_ptr<Write> m_playing;
    quint64 m_lastSerial = 0;
    quint64 m_abandonedUpTo = 0;
    std::vector<std::unique_ptr<SqlRecording>> m_spare;
    // What writes started now ask for, and how the connection commits.
    bool m_deferSyncs = false;
    std::atomic<bool> m_syncsDeferred { false };
};
