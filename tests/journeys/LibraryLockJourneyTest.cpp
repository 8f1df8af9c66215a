// The lock file beside the library: one that a power cut, a stray folder or another computer left
// never keeps the cook out, and a second start beside a running program that cannot be reached
// says so in an alert, the card it was given named, and writes nothing.
#include "Journey.h"
#include "LibraryLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace
{

const char* const heldStoreVariable = "KITCHORA_JOURNEY_HELD_STORE";

class LibraryLockJourney : public Journey
{
protected:
    // Another running program with the library open: this executable, holding its lock.
    void startHolder()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(heldStoreVariable), storePath());
        m_holder.setProcessEnvironment(environment);
        m_holder.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=LibraryLockHolder.DISABLED_HoldsTheLibraryUntilItsInputEnds"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(m_holder.waitForStarted());
        while (!m_holder.readAllStandardOutput().contains("@@ held") && m_holder.state() == QProcess::Running)
            m_holder.waitForReadyRead(10000);
        ASSERT_EQ(m_holder.state(), QProcess::Running);
    }

    void endHolder()
    {
        m_holder.closeWriteChannel();
        m_holder.waitForFinished();
    }

    // What was set aside beside the library.
    QStringList setAside() const
    {
        return QFileInfo(storePath())
            .dir()
            .entryList({ QStringLiteral("*.lock.set-aside-*") },
                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QProcess m_holder;
};

TEST_F(LibraryLockJourney, ALockFileLeftByAPowerCutOrAFolderInItsPlaceIsSetAsideAndTheLibraryOpens)
{
    start();
    quitByMenu();
    const QStringList before = readStore()->recipeNames();
    ASSERT_FALSE(before.isEmpty());
    const QString lockPath = LibraryLock::lockPathFor(storePath());

    // A power cut between making the lock file and writing it.
    ASSERT_TRUE(QFile(lockPath).open(QIODevice::WriteOnly));
    start();
    EXPECT_TRUE(presenter().alerts.isEmpty());
    EXPECT_EQ(recipeListNames().size(), before.size());
    EXPECT_EQ(setAside().size(), 1) << "the empty lock file was not set aside";
    quitByMenu();

    // A folder where the lock file goes.
    ASSERT_TRUE(QDir().mkpath(lockPath));
    start();
    EXPECT_TRUE(presenter().alerts.isEmpty());
    EXPECT_EQ(recipeListNames().size(), before.size());
    EXPECT_EQ(setAside().size(), 2) << "the folder was not set aside";
    quitByMenu();

    EXPECT_EQ(readStore()->recipeNames(), before);
}

TEST_F(LibraryLockJourney, ASecondStartBesideARunningProgramItCannotReachSaysSoAndOpensNothing)
{
    start();
    quitByMenu();
    const QStringList before = readStore()->recipeNames();
    QTemporaryDir cards;
    const QString card = cards.filePath(QStringLiteral("Harvest Loaf.vrc"));
    {
        QFile file(card);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Harvest Loaf\nDIR:1:Bake.\nEND:VRECIPECARD\n");
    }
    startHolder();

    // Started as a file manager starts it, on a session bus the running program is not on.
    KitchoraProgram::Options options;
    options.files = { card };
    auto presenter = std::make_unique<RecordingPresenter>();
    RecordingPresenter& told = *presenter;
    options.presenter = std::move(presenter);
    options.exit = [](int) {};
    {
        KitchoraProgram second(std::move(options));
        EXPECT_EQ(second.handOffToRunningProgram(), std::optional<int>(1));
        ASSERT_EQ(told.alerts.size(), 1) << "the refusal was not shown";
        const QString alert = told.alerts.constFirst().message;
        EXPECT_TRUE(alert.contains(QStringLiteral("in use"))) << qPrintable(alert);
        EXPECT_TRUE(alert.contains(QString::number(m_holder.processId()))) << qPrintable(alert);
        EXPECT_TRUE(alert.contains(QStringLiteral("“Harvest Loaf.vrc” was not opened"))) << qPrintable(alert);
    }
    EXPECT_TRUE(setAside().isEmpty()) << "a running program's lock was set aside";
    endHolder();

    start();
    EXPECT_FALSE(recipeListNames().contains(QStringLiteral("Harvest Loaf")));
    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames(), before);
}

TEST(LibraryLockHolder, DISABLED_HoldsTheLibraryUntilItsInputEnds)
{
    const QString store = qEnvironmentVariable(heldStoreVariable);
    ASSERT_FALSE(store.isEmpty()) << "runs only as the child of LibraryLockJourney";
    LibraryLock lock(store);
    ASSERT_TRUE(lock.take());
    std::printf("@@ held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
}

} // namespace
