/*
 * Tests the lock that keeps two programs from opening the same recipe library. For the other
 * program, this executable runs itself again, running only the disabled child test, which takes
 * the lock, prints a marker and holds the lock until its input ends. The tests cover a second lock
 * taken in the same process, a live other process keeping the library, a killed process's leftover
 * file, and lock files that name no running program here; such files are moved aside and kept.
 */
#include "LibraryLock.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

// The child reads the library path from this environment variable, since it is started with only
// gtest flags.
const char* const storeVariable = "KITCHORA_LOCK_TEST_STORE";

// Another program with the library open: this executable, running the child test below.
class LibraryLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        store = folder.filePath(QStringLiteral("Kitchora.recipedb"));
    }

    void startOtherProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(storeVariable), store);
        other.setProcessEnvironment(environment);
        // The filter plus --gtest_also_run_disabled_tests runs just the child test, which
        // otherwise never runs in a normal test run.
        other.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=LibraryLockChild.DISABLED_HoldsTheLibraryUntilItsInputEnds"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(other.waitForStarted());
        // Reads output until the child reports the lock as held, or exits; only then is the
        // parent's take() sure to find the lock taken.
        while (!other.readAllStandardOutput().contains("@@ held") && other.state() == QProcess::Running)
            other.waitForReadyRead(10000);
        // A child that exited before printing the marker means nothing is holding the library, and
        // the test would prove nothing.
        ASSERT_EQ(other.state(), QProcess::Running);
    }

    QTemporaryDir folder;
    QString store;
    QProcess other;
};

TEST_F(LibraryLockTest, ALibraryThisProcessHoldsIsItsOwnAndAnotherProcessKeepsItUntilItIsGone)
{
    {
        LibraryLock first(store);
        ASSERT_TRUE(first.take());
        LibraryLock second(store);
        // A second lock in the same process succeeds, so one program is never kept out of its own
        // library.
        EXPECT_TRUE(second.take()) << "the same process is kept out of its own library";
    }

    startOtherProgram();
    Log::Capture log;
    LibraryLock mine(store);
    EXPECT_FALSE(mine.take());
    // A lock held by a live process must be refused as it stands, not moved aside like a stale
    // file.
    EXPECT_FALSE(log.contains(QStringLiteral("set aside"))) << "a running program's lock was set aside";
    EXPECT_EQ(mine.holder(), other.processId());
    EXPECT_TRUE(mine.inUseMessage().contains(QString::number(other.processId())));

    // Killed, it leaves its lock file; no process holds it any more.
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(QFile::exists(LibraryLock::lockPathFor(store)));
    // The killed child's file still exists, but the process it names is gone, so this process can
    // take the lock.
    EXPECT_TRUE(mine.take());
}

// What stands where the lock goes and names no running program of this computer: a power cut
// between making the file and writing it, something else's folder, another computer's lock.
TEST_F(LibraryLockTest, ALockFileThatNamesNoRunningProgramHereIsSetAsideAndTheLibraryTaken)
{
    const QString lockPath = LibraryLock::lockPathFor(store);
    const struct Case {
        const char* name;
        bool folder;
        QByteArray contents;
    } cases[] = {
        { "a folder", true, {} },
        { "an empty file", false, {} },
        { "garbage", false, QByteArrayLiteral("\xff\xfe not a lock") },
        { "another computer's lock", false, QByteArrayLiteral("4242\nkitchora\nthe-other-computer\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder) {
            // A folder with an entry inside stands where the lock file goes, so the folder cannot
            // simply be removed.
            ASSERT_TRUE(QDir().mkpath(lockPath + QStringLiteral("/inside")));
        } else {
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        Log::Capture log;
        {
            LibraryLock lock(store);
            EXPECT_TRUE(lock.take()) << "the cook is locked out";
            EXPECT_TRUE(log.contains(QStringLiteral("set aside"))) << qPrintable(log.lines().join(u'\n'));
            // Held now, as a running program's lock is.
            EXPECT_TRUE(QFileInfo(lockPath).isFile());
            // While this process holds the lock, another lock taken in this same process still
            // succeeds.
            EXPECT_TRUE(LibraryLock(store).take());
        }
        // What was there is kept beside it, as it was.
        const QStringList aside
            = QDir(folder.path())
                  .entryList({ QStringLiteral("*.set-aside-*") }, QDir::AllEntries | QDir::Hidden);
        // Exactly one set-aside entry per case; the entry is deleted at the end of each case, so
        // the next case's count starts from zero.
        ASSERT_EQ(aside.size(), 1) << qPrintable(aside.join(u' '));
        const QString kept = folder.filePath(aside.constFirst());
        if (c.folder) {
            EXPECT_TRUE(QFileInfo(kept + QStringLiteral("/inside")).isDir());
            EXPECT_TRUE(QDir(kept).removeRecursively());
        } else {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.contents);
            file.close();
            EXPECT_TRUE(QFile::remove(kept));
        }
    }
}

TEST_F(LibraryLockTest, AFolderWhereNoLockCanBeMadeKeepsNoOneOut)
{
    LibraryLock lock(QStringLiteral("/proc/no-such-folder/Kitchora.recipedb"));
    // A folder under /proc cannot be created, so no lock file can exist there; take() still
    // succeeds rather than locking the user out.
    EXPECT_TRUE(lock.take());
}

TEST(LibraryLockChild, DISABLED_HoldsTheLibraryUntilItsInputEnds)
{
    const QString store = qEnvironmentVariable(storeVariable);
    ASSERT_FALSE(store.isEmpty()) << "runs only as the child of LibraryLockTest";
    LibraryLock lock(store);
    ASSERT_TRUE(lock.take());
    std::printf("@@ held\n");
    std::fflush(stdout);
    // Holds the lock while stdin stays open; the parent kills the child instead of closing its
    // input.
    while (std::getchar() != EOF) { }
}

} // namespace
