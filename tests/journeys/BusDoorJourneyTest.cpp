// A script's message longer than the program's bus door takes: the program goes on answering, and
// a later `kitchora CARD` hands the card to it instead of opening the library a second time.
#include "EventLoopWait.h"
#include "Journey.h"
#include "KRApplicationScripting.h"
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace
{

class BusDoorJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(m_cards.isValid());
        if (!m_sessionBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: the bus door is not tried";
        bus = m_sessionBus.connect(QStringLiteral("program"));
        m_script = m_sessionBus.connect(QStringLiteral("script"));
    }

    // The script's call and its answer; the program, on this same thread, runs while it is awaited.
    QDBusMessage send(const QString& method, const QVariantList& arguments, int timeoutMs)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_script.asyncCall(message, timeoutMs);
        waitUntil(
            [&] {
                settle();
                return pending.isFinished();
            },
            timeoutMs + 1000);
        return pending.reply();
    }

    QString writeCard(const QString& name)
    {
        const QString path = m_cards.filePath(name + QStringLiteral(".vrc"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:" + name.toUtf8()
            + "\nING:1:500;g;(null);flour;500 g flour\nDIR:1:Mix and bake.\nEND:VRECIPECARD\n");
        return path;
    }

    // Another `kitchora FILE…` on the same bus, as its main() runs it: the exit status it ends with,
    // or nullopt when it would go on to open the library itself.
    std::optional<int> launchAgainWith(const QStringList& files)
    {
        KitchoraProgram::Options options;
        options.files = files;
        options.bus = m_sessionBus.connect(QStringLiteral("second launch"));
        options.presenter = std::make_unique<RecordingPresenter>();
        KitchoraProgram second(std::move(options));
        return second.handOffToRunningProgram();
    }

private:
    PrivateSessionBus m_sessionBus;
    QDBusConnection m_script = QDBusConnection(QString());
    QTemporaryDir m_cards;
};

TEST_F(BusDoorJourney, AMessageOverSixtyFourMegabytesLeavesTheProgramAnsweringAndALaterLaunchHandsOverToIt)
{
    start();
    ASSERT_EQ(send(QStringLiteral("selectedRecipe"), {}, 5000).type(), QDBusMessage::ReplyMessage);

    // One byte a character in UTF-8: more than the 63 MB of unread messages after which libdbus
    // would stop reading the program's connection.
    const QDBusMessage refused
        = send(QStringLiteral("importText"), { QString(65 * 1024 * 1024, u'x') }, 60 * 1000);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);

    // The next call is answered within 2 s, the program's clock moving on as it waits.
    QElapsedTimer clock;
    clock.start();
    QDBusMessage next;
    while (clock.elapsed() < 2000) {
        next = send(QStringLiteral("selectedRecipe"), {}, 2000);
        if (next.type() == QDBusMessage::ReplyMessage)
            break;
        wait(0.25);
    }
    EXPECT_EQ(next.type(), QDBusMessage::ReplyMessage) << qPrintable(next.errorMessage());
    EXPECT_LT(clock.elapsed(), 2000);

    // A later launch with a card hands it over and ends; the card joins this program's library.
    EXPECT_EQ(launchAgainWith({ writeCard(QStringLiteral("Door Loaf")) }), std::optional<int>(0))
        << "the second launch did not hand its card over";
    wait(1);
    EXPECT_TRUE(recipeListNames().contains(QStringLiteral("Door Loaf")));
    EXPECT_TRUE(presenter().alerts.isEmpty());
    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames().count(QStringLiteral("Door Loaf")), 1);
}

} // namespace
