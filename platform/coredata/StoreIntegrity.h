#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class PersistentStore;
struct sqlite3;

// Whether a store file reads whole, by SQLite's quick check of every page, and what is done with
// one that does not: it is copied aside untouched, and a running store whose objects stop reading
// is checked once and then refuses every write.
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
    // half copied). The original is only read.
    static QString copyAside(const QString& path, const QString& label, QString* message);
    // Renames the file aside in the same way (its log and shared-memory files go with it, named
    // alike), so a new store can be made at its path; the new path, or empty with `message` set.
    static QString moveAside(const QString& path, const QString& label, QString* message);

    // Starts the check of the file on a worker thread, for a store that opens meanwhile: its first
    // save waits for the check (awaitCheck), and someone should ask takeFinishedCheck soon after.
    static void startCheck(const QString& path);
    // Waits for the check started for the store's file, if one was: found damaged, the store
    // refuses every write from then on and the handler is told.
    static void awaitCheck(PersistentStore* store);
    // Without waiting: false while the check of the store's file still runs; one that ended is
    // taken as awaitCheck takes it.
    static bool takeFinishedCheck(PersistentStore* store);

    // Told on the main thread when a running store was found damaged, after it stopped writing.
    using DamageHandler = std::function<void(const QString& path, const Report& report)>;
    static void setDamageHandler(DamageHandler handler);
    // An object of the store could not be read: the first time for a store, its file is checked;
    // when damaged, the store refuses every write from then on and the handler is told. From any
    // thread; the store must not be locked by the caller.
    static void noteUnreadableObject(PersistentStore* store);
    // Lets the next unreadable object of every store be checked again (a new library, tests).
    static void forgetCheckedStores();
};
