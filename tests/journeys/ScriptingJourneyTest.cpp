/*
 * Tests that a script calling the program's scripting interface over a private session bus changes
 * what the user sees and what is stored. SetUp starts the program and skips the journey when no
 * bus daemon can run. It then makes two named connections, one for the program and one for the
 * script. call() sends each method call from the script's connection without blocking. It keeps
 * the program's event loop turning until the reply arrives, and returns the reply's first
 * argument. One test removes a direction from the shown recipe, the other opens a recipe card
 * file. Each then quits and reads the store back to check the change was kept.
 */
#include "EventLoopWait.h"
#include "Journey.h"
#include "KRApplicationScripting.h"
#include "PrivateSessionBus.h"
#include "RVTextView.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QTemporaryDir>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");

// A script working on the library over the session bus while the user looks at it.
class ScriptingJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        // Without a running daemon neither connection could be made, so the test is skipped rather
        // than failed.
        if (!sessionBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: scripting over the bus is not tried";
        bus = sessionBus.connect(QStringLiteral("program"));
        script = sessionBus.connect(QStringLiteral("script"));
    }

    // The script's call; the program answers from the same thread, so the call must not block.
    QVariant call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = script.asyncCall(message);
        // Each round settles the event loop, which lets the program, on this thread, receive the
        // call and send its reply; a timeout is recorded as a failure but the reply is still read.
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return pending.isFinished();
        }));
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Settling after the reply lets the page and lists redraw from the change before the
        // caller checks them.
        settle();
        // A method with no return value, or an error reply, yields an invalid QVariant here;
        // openFiles's result is ignored for that reason.
        return reply.arguments().value(0);
    }

    PrivateSessionBus sessionBus;
    // Starts as an unconnected connection and is replaced in SetUp.
    QDBusConnection script = QDBusConnection(QString());
};

TEST_F(ScriptingJourney, AScriptsChangeToTheShownRecipeShowsOnThePageAtOnceAndIsKept)
{
    start();
    clickRecipe(scones);
    const QString last = QStringLiteral("Serve warm with jam and clotted cream.");
    ASSERT_TRUE(pageText().toPlainText().contains(last));

    // The script takes the last direction off the recipe the user is looking at.
    const QString recipe = call(QStringLiteral("selectedRecipe"), {}).toString();
    ASSERT_FALSE(recipe.isEmpty());
    const QStringList directions
        = call(QStringLiteral("recipeItemURIs"), { recipe, QStringLiteral("ASdirections") }).toStringList();
    // Keeping the first five of the six drops only the last direction, the one asserted to be on
    // the page above.
    ASSERT_EQ(directions.size(), 6);
    ASSERT_TRUE(call(QStringLiteral("setRecipeItems"),
        { recipe, QStringLiteral("ASdirections"), QStringList(directions.mid(0, 5)) })
                    .toBool());

    EXPECT_FALSE(pageText().toPlainText().contains(last)) << "the page still shows the removed direction";
    quitByMenu();
    const auto library = readStore();
    EXPECT_EQ(StoredLibrary::itemTexts(library->recipeNamed(scones), QStringLiteral("directions")).size(), 5);
}

TEST_F(ScriptingJourney, ACardFileAScriptOpensShowsInTheLibraryAtOnce)
{
    QTemporaryDir folder;
    const QString card = folder.filePath(QStringLiteral("Soda Bread.vrc"));
    {
        QFile file(card);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The card is written and closed at the end of this scope, before the program starts, so
        // its contents are on disk when the script asks the program to open it.
        file.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Soda Bread\nING:1:500;g;(null);flour;500 g flour\n"
                   "DIR:1:Mix and bake.\nEND:VRECIPECARD\n");
    }
    start();
    // Checking it is absent first shows the later presence comes from the script's call.
    ASSERT_FALSE(recipeListNames().contains(QStringLiteral("Soda Bread")));

    call(QStringLiteral("openFiles"), { QStringList { card } });

    EXPECT_TRUE(recipeListNames().contains(QStringLiteral("Soda Bread")))
        << recipeListNames().join(QStringLiteral(" | ")).toStdString();
    quitByMenu();
    EXPECT_TRUE(readStore()->recipeNames().contains(QStringLiteral("Soda Bread")));
}

} // namespace
