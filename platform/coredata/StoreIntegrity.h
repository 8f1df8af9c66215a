#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

struct sqlite3;

// Whether a store file reads whole, by SQLite's quick check of every page, and how one that does
// not is kept: copied aside untouched, or renamed aside. What a running store does when its file is
// found damaged is its own (PersistentStore::awaitIntegrityCheck, noteUnreadableObject).
class StoreIntegrity
{
public:
    struct Report {
        // False when the file could not be checked at all (`unreadable` says why).
        bool checked = false;
        // What the check found, at most kMostProblems of them; empty when the file is whole.
        QStringList problems;
        QString unreadable;
        qint64 milliseconds = 0;

        bool intact() const { return checked && problems.isEmpty(); }
        // The first few problems, for a message.
        QString summary() const;
    };
    static constexpr int kMostProblems = 20;

    // Checks the file through a read-only connection of its own; writes nothing to it.
    static Report check(const QString& path);
    // Checks the database an open connection reads.
    static Report check(sqlite3* db);

    // Copies the file, and its write-ahead log when it has one, beside it as "<name> (<label>
    // <date and time>).<suffix>"; the copy's path, or empty with `message` set (nothing is left
    // half copied). The original is only read. A copy made before under the same label that holds
    // the same bytes is that copy: a file is set aside once however often it is found damaged.
    static QString copyAside(const QString& path, const QString& label, QString* message);
    // Renames the file aside in the same way (its log and shared-memory files go with it, named
    // alike), so a new store can be made at its path; the new path, or empty with `message` set.
    static QString moveAside(const QString& path, const QString& label, QString* message);

    // Renames the file's write-ahead log and shared-memory file aside, named as moveAside names a
    // copy of the file with "-wal" after it; the log's new path, or empty with `message` set.
    static QString moveLogAside(const QString& path, const QString& label, QString* message);

    // The check of a file on a thread of its own, which the store that opens the file meanwhile
    // holds (PersistentStore::awaitIntegrityCheck). Stopped, it ends at once with the file
    // unchecked; it is stopped and its thread joined when it goes, so none outlives its store and
    // the program's end waits for none.
    class BackgroundCheck
    {
    public:
        explicit BackgroundCheck(const QString& path);
        ~BackgroundCheck();
        BackgroundCheck(const BackgroundCheck&) = delete;
        BackgroundCheck& operator=(const BackgroundCheck&) = delete;

        // Waits for the check to end.
        Report report() const { return m_report.get(); }
        // The report to come, for a thread that waits for it.
        std::shared_future<Report> ended() const { return m_report; }
        bool hasEnded() const;
        // Interrupts SQLite's check and waits for the thread to end; the report says unchecked.
        void stop();

    private:
        void run(const QString& path, std::promise<Report> promise);

        std::atomic<bool> m_stopping { false };
        QMutex m_mutex;
        sqlite3* m_running = nullptr;
        std::shared_future<Report> m_report;
        std::thread m_thread;
    };

    // Starts the check of the file on a thread of its own.
    static std::unique_ptr<BackgroundCheck> checkInBackground(const QString& path);
    // For tests: run on a background check's thread before it reads the file, with the flag a stop
    // raises; empty: none.
    static void setBackgroundCheckHookForTesting(std::function<void(const std::atomic<bool>& stopping)> hook);
};
