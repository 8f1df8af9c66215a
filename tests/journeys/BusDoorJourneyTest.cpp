// A script's message longer than the program takes: it is refused with the reason on the program's
// one connection, which keeps its names, and a later `kitchora CARD` hands the card to it instead
// of opening the library a second time.
#include "EventLoopWait.h"
#include "HandOverJourney.h"
#include "KRApplicationScripting.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace
{

class BusDoorJourney : public HandOverJourney
{
protected:
    void SetUp() override
    {
        HandOverJourney::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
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

    QString doorOwner()
    {
        return m_script.interface()->serviceOwner(KRApplicationScripting::serviceName()).value();
    }

private:
    QDBusConnection m_script = QDBusConnection(QString());
};

TEST_F(BusDoorJourney, AMessageOverSixtyFourMegabytesLeavesTheProgramAnsweringAndALaterLaunchHandsOverToIt)
{
    start();
    ASSERT_EQ(send(QStringLiteral("selectedRecipe"), {}, 5000).type(), QDBusMessage::ReplyMessage);
    const QString door = doorOwner();
    ASSERT_FALSE(door.isEmpty());

    // One byte a character in UTF-8: over libdbus's 32 MiB a message, and more than the 63 MB of
    // unread messages after which it would stop reading the program's connection.
    const QDBusMessage refused
        = send(QStringLiteral("importText"), { QString(65 * 1024 * 1024, u'x') }, 120 * 1000);
    EXPECT_EQ(refused.errorName(), QDBusError::errorString(QDBusError::LimitsExceeded))
        << qPrintable(refused.errorMessage());
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("more than the")))
        << qPrintable(refused.errorMessage());
    EXPECT_EQ(doorOwner(), door) << "the program's connection was made again under another name";

    // The next call is answered, on the same connection (how soon is the benchmark's to measure).
    const QDBusMessage next = send(QStringLiteral("selectedRecipe"), {}, 60 * 1000);
    EXPECT_EQ(next.type(), QDBusMessage::ReplyMessage) << qPrintable(next.errorMessage());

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
