// Files and calls from outside that would freeze, exhaust or kill a careless program, handed to the
// assembled program through each of its doors: each is refused with a message naming it, the
// library is unchanged, memory stays bounded and the window answers at once afterwards.
#include "EventLoopWait.h"
#include "HostileFiles.h"
#include "InputBudget.h"
#include "Journey.h"
#include "KRApplicationScripting.h"
#include "MainWindow.h"
#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace
{

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A second in the shipped program; the sanitizers and a busy test machine slow everything about
// twofold, and a door that holds the program holds it far longer.
constexpr qint64 kAnswerMs = 2000;

// Far below what reading any of the files whole would take (the sparse file is 8 GB), far above
// what the program itself moves in a journey under the sanitizers.
constexpr qint64 kMemoryBound = qint64(256) * 1024 * 1024;

class HostileInputJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }

    // Everything the user was told.
    QString told()
    {
        QStringList said = presenter().messages;
        for (const Error& error : presenter().errors)
            said << error.localizedDescription;
        for (const RecordingPresenter::Alert& alert : presenter().alerts)
            said << alert.message;
        return said.join(u'\n');
    }

    // The window answers a click at once after the door was tried.
    void expectResponsive(const char* door)
    {
        QElapsedTimer answer;
        answer.start();
        clickCollection(QStringLiteral("Recipe Library"));
        settle();
        EXPECT_LT(answer.elapsed(), kAnswerMs)
            << door << ": the window took " << answer.elapsed() << " ms to answer";
    }

    // Runs `door` on each hostile file (named with placeholders a format string would eat), and
    // checks the four promises for each.
    void tryEveryFile(const char* door, const QString& extension, qint64 budget,
        const std::function<void(const QString&)>& open)
    {
        start();
        const QStringList before = readStore()->recipeNames();
        for (const HostileFile& hostile : hostileFiles()) {
            const QString name = QStringLiteral("%1 %n %s.%2").arg(QLatin1String(hostile.name), extension);
            SCOPED_TRACE(std::string(door) + " " + name.toStdString());
            const QString path = makeHostileFile(m_files.path(), QLatin1String(hostile.name), name, budget);
            presenter().messages.clear();
            presenter().errors.clear();
            presenter().alerts.clear();
            const qint64 memory = residentBytes();
            QElapsedTimer took;
            took.start();
            open(path);
            settle();
            EXPECT_LT(took.elapsed(), 5000) << "the door held the program";
            EXPECT_LT(residentBytes() - memory, kMemoryBound)
                << "memory grew by " << residentBytes() - memory;
            const QString said = told();
            EXPECT_TRUE(said.contains(name)) << "not told by name: " << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(hostile.messageHolds))) << said.toStdString();
            expectResponsive(door);
        }
        quitByMenu();
        EXPECT_EQ(readStore()->recipeNames(), before) << door << " changed the library";
    }

    QTemporaryDir m_files;
};

TEST_F(HostileInputJourney, FileOpen)
{
    tryEveryFile("File > Open", QStringLiteral("vrc"), InputBudget::kCardFile, [this](const QString& path) {
        presenter().openAnswers.enqueue({ path });
        trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    });
}

class HostileBusJourney : public HostileInputJourney
{
protected:
    void SetUp() override
    {
        HostileInputJourney::SetUp();
        if (!sessionBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: the session-bus door is not tried";
        bus = sessionBus.connect(QStringLiteral("program"));
        script = sessionBus.connect(QStringLiteral("script"));
    }

    // The call as a script makes it; the answer must come at once.
    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        QElapsedTimer took;
        took.start();
        QDBusPendingCall pending = script.asyncCall(message);
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return pending.isFinished();
        }));
        EXPECT_LT(took.elapsed(), kAnswerMs)
            << method.toStdString() << " answered after " << took.elapsed() << " ms";
        return pending.reply();
    }

    PrivateSessionBus sessionBus;
    QDBusConnection script = QDBusConnection(QString());
};

TEST_F(HostileBusJourney, OpenFiles)
{
    tryEveryFile("openFiles", QStringLiteral("vrc"), InputBudget::kCardFile, [this](const QString& path) {
        const QDBusMessage reply = call(QStringLiteral("openFiles"), { QStringList { path } });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    });
}

TEST_F(HostileBusJourney, TenThousandPathsAreRefusedAtOnce)
{
    start();
    const QStringList before = readStore()->recipeNames();
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths << m_files.filePath(QStringLiteral("missing %1.vrc").arg(i));
    const QDBusMessage reply = call(QStringLiteral("openFiles"), { paths });
    EXPECT_EQ(reply.errorName(), QDBusError::errorString(QDBusError::LimitsExceeded));
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("10000"))) << reply.errorMessage().toStdString();
    expectResponsive("openFiles of 10,000 paths");
    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames(), before);
}

} // namespace
