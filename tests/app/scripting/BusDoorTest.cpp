#include "BusDoor.h"

#include "EventLoopWait.h"
#include "KRApplicationScripting.h"
#include "PrivateSessionBus.h"
#include "VirtualClock.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <gtest/gtest.h>

namespace
{

// The scripting interface behind a door on a bus of the test's own, called as another program would.
class BusDoorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: the bus door is not tested";
        program = bus.connect(QStringLiteral("door-program"));
        client = bus.connect(QStringLiteral("door-client"));
    }

    // The answer to one call from the client, the run loop's posts run while it is awaited.
    QDBusMessage call(const QString& method = QStringLiteral("selectedRecipe"),
        const QVariantList& arguments = {}, int timeoutMs = 3000)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message, timeoutMs);
        waitUntil(
            [&] {
                clock.advance(0);
                return pending.isFinished();
            },
            timeoutMs + 2000);
        return pending.reply();
    }

    // Lets the watchdog's rounds run, `step` seconds at a time, until the door was made again.
    bool reopenedWithin(BusDoor& door, double step)
    {
        return waitUntil(
            [&] {
                clock.advance(step);
                return door.reopenings() > 0;
            },
            5000);
    }

    VirtualClock clock;
    PrivateSessionBus bus;
    QDBusConnection program { QString() };
    QDBusConnection client { QString() };
    KRApplicationScripting scripting { KRApplicationScripting::Hooks {} };
};

TEST_F(BusDoorTest, AMessageOverTheLimitIsRefusedAtItsHeaderAndTheDoorOpensAgainAtOnce)
{
    BusDoor door(KRApplicationScripting::serviceName(), KRApplicationScripting::objectPath(), &scripting);
    BusDoor::Settings settings;
    settings.largestMessage = 64 * 1024;
    door.setSettings(settings);
    ASSERT_TRUE(door.open(program));
    ASSERT_EQ(call().type(), QDBusMessage::ReplyMessage);

    const QDBusMessage refused = call(QStringLiteral("importText"), { QString(256 * 1024, u'x') });
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    // Made again as the bus tells of the dropped connection, with no watchdog round needed.
    EXPECT_TRUE(reopenedWithin(door, 0));
    const QDBusMessage next = call();
    EXPECT_EQ(next.type(), QDBusMessage::ReplyMessage) << qPrintable(next.errorMessage());
    EXPECT_EQ(door.reopenings(), 1);
}

TEST_F(BusDoorTest, ADoorThatStopsReadingIsFoundByItsWatchdogAndMadeAgain)
{
    BusDoor door(KRApplicationScripting::serviceName(), KRApplicationScripting::objectPath(), &scripting);
    BusDoor::Settings settings;
    // libdbus stops reading once a message handled on the main thread outgrows this backlog, and
    // never starts again.
    settings.unreadBacklog = 1;
    settings.silenceMs = 100;
    door.setSettings(settings);
    ASSERT_TRUE(door.open(program));
    // Its answer may still go out; nothing after it is read.
    call(QStringLiteral("selectedRecipe"), {}, 200);

    settings.unreadBacklog = BusDoor::Settings().unreadBacklog;
    door.setSettings(settings);
    ASSERT_TRUE(reopenedWithin(door, settings.pingInterval));
    const QDBusMessage next = call();
    EXPECT_EQ(next.type(), QDBusMessage::ReplyMessage) << qPrintable(next.errorMessage());
}

TEST_F(BusDoorTest, ANameAnotherProgramHoldsKeepsTheDoorShutAndAClosedDoorLetsItGo)
{
    QDBusConnection other = bus.connect(QStringLiteral("door-other"));
    ASSERT_TRUE(other.registerService(KRApplicationScripting::serviceName()));
    BusDoor door(KRApplicationScripting::serviceName(), KRApplicationScripting::objectPath(), &scripting);
    EXPECT_FALSE(door.open(program));
    ASSERT_TRUE(other.unregisterService(KRApplicationScripting::serviceName()));

    ASSERT_TRUE(door.open(program));
    door.close();
    // Free at once for the next program, not once the bus notices the connection gone.
    EXPECT_TRUE(other.registerService(KRApplicationScripting::serviceName()));
}

} // namespace
