#include "LibraryLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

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
        other.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=LibraryLockChild.DISABLED_HoldsTheLibraryUntilItsInputEnds"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(other.waitForStarted());
        while (!other.readAllStandardOutput().contains("@@ held") && other.state() == QProcess::Running)
            other.waitForReadyRead(10000);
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
        EXPECT_TRUE(second.take()) << "the same process is kept out of its own library";
    }

    startOtherProgram();
    LibraryLock mine(store);
    EXPECT_FALSE(mine.take());
    EXPECT_EQ(mine.holder(), other.processId());
    EXPECT_TRUE(mine.inUseMessage().contains(QString::number(other.processId())));

    // Killed, it leaves its lock file; no process holds it any more.
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(QFile::exists(LibraryLock::lockPathFor(store)));
    EXPECT_TRUE(mine.take());
}

TEST_F(LibraryLockTest, AFolderWhereNoLockCanBeMadeKeepsNoOneOut)
{
    LibraryLock lock(QStringLiteral("/proc/no-such-folder/Kitchora.recipedb"));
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
    while (std::getchar() != EOF) { }
}

} // namespace
