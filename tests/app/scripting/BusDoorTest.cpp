#include "BusDoor.h"

#include "EventLoopWait.h"
#include "KRApplicationScripting.h"
#include "PrivateSessionBus.h"
#include "VirtualClock.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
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

    // The answer to one call from the client to `destination`, the run loop's clock moved on by
    // `step` seconds at each look while it is awaited.
    QDBusMessage call(const QString& destination, const QString& method = QStringLiteral("selectedRecipe"),
        const QVariantList& arguments = {}, double step = 0)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(destination,
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message, 120 * 1000);
        waitUntil(
            [&] {
                clock.advance(step);
                return pending.isFinished();
            },
            125 * 1000);
        return pending.reply();
    }

    QString owner()
    {
        return client.interface()->serviceOwner(KRApplicationScripting::serviceName()).value();
    }

    VirtualClock clock;
    PrivateSessionBus bus;
    QDBusConnection program { QString() };
    QDBusConnection client { QString() };
    KRApplicationScripting scripting { KRApplicationScripting::Hooks {} };
};

TEST_F(BusDoorTest, AMessageOverTheBudgetIsRefusedOnTheSameConnectionWhichKeepsItsNames)
{
    KRApplicationScripting::Limits limits;
    limits.textLength = 64 * 1024;
    scripting.setLimits(limits);
    BusDoor door(KRApplicationScripting::serviceName(), KRApplicationScripting::objectPath(), &scripting);
    ASSERT_TRUE(door.open(program));
    const QString unique = door.uniqueName();
    ASSERT_EQ(owner(), unique);

    // Past libdbus's own limit of 32 MiB, which would end the connection at the message's header.
    const QDBusMessage refused = call(KRApplicationScripting::serviceName(), QStringLiteral("importText"),
        { QString(33 * 1024 * 1024, u'x') });
    EXPECT_EQ(refused.errorName(), QDBusError::errorString(QDBusError::LimitsExceeded))
        << qPrintable(refused.errorMessage());
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("characters")))
        << qPrintable(refused.errorMessage());

    // A caller that holds the unique name, as proxies do, is still answered there.
    EXPECT_EQ(door.uniqueName(), unique);
    EXPECT_EQ(owner(), unique);
    const QDBusMessage next = call(unique);
    EXPECT_EQ(next.type(), QDBusMessage::ReplyMessage) << qPrintable(next.errorMessage());
}

TEST_F(BusDoorTest, ALongButAllowedCallIsAnsweredWithItsRealAnswerHoweverTimePasses)
{
    QStringList imported;
    KRApplicationScripting::Hooks hooks;
    hooks.importText = [&imported](const QString& text) {
        imported.append(text.left(3));
        return QString();
    };
    KRApplicationScripting importing(std::move(hooks));
    BusDoor door(KRApplicationScripting::serviceName(), KRApplicationScripting::objectPath(), &importing);
    ASSERT_TRUE(door.open(program));
    const QString unique = door.uniqueName();

    // Minutes go by on the program's clock while the message is read.
    const QDBusMessage answer = call(KRApplicationScripting::serviceName(), QStringLiteral("importText"),
        { QString(7 * 1024 * 1024, u'y') }, 30);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
    clock.advance(0);
    EXPECT_EQ(imported, QStringList { QStringLiteral("yyy") });
    EXPECT_EQ(door.uniqueName(), unique);
}

TEST_F(BusDoorTest, AnOpenDoorWakesNothingWhileNobodyCalls)
{
    const int before = clock.pendingCount();
    BusDoor door(KRApplicationScripting::serviceName(), KRApplicationScripting::objectPath(), &scripting);
    ASSERT_TRUE(door.open(program));
    EXPECT_EQ(clock.pendingCount(), before) << "the door keeps a timer";
    ASSERT_EQ(call(KRApplicationScripting::serviceName()).type(), QDBusMessage::ReplyMessage);
    clock.advance(0);
    EXPECT_EQ(clock.pendingCount(), before);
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
