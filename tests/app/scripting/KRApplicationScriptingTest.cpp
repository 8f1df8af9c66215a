/*
 * Tests the scripting interface by calling it over a private D-Bus session bus, with one
 * connection acting as the program and another as a separate client. SetUp saves a recipe whose
 * name and direction text hold placeholders, then registers an interface whose hooks only record
 * what they receive. Each `call` sends an asynchronous message, runs the event loop until the
 * reply arrives, and measures this thread's CPU time. Work the interface queues runs only when the
 * fixture's clock is advanced, so tests can check what happens before and after that pass.
 */
#include "KRApplicationScripting.h"

#include "EventLoopWait.h"
#include "LibraryLock.h"
#include "ModelStoreFixture.h"
#include "PrivateSessionBus.h"
#include "RecipeMO.h"
#include "ThreadCpuClock.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The name holds %1, %2, %n and %s, so any formatting pass over it, such as QString::arg or
// printf, would change it; the tests expect it back byte for byte.
const QString kPlaceholderName = QStringLiteral("Pie %1 and %2 %n %s");

// The interface on a bus of the test's own, called as another program would call it.
class KRApplicationScriptingTest : public ModelStoreFixture
{
protected:
    struct Answer {
        QDBusMessage reply;
        // Milliseconds of this thread's CPU time, not wall time, so a loaded machine does not push
        // a prompt answer past the one-second checks.
        qint64 elapsedMs = 0;
    };

    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: the bus interface is not tested";
        pie = insertNamed(QStringLiteral("Recipe"), kPlaceholderName);
        // Lets queued model work run before the recipe's directions are read; the next step needs
        // at least one directions item for `first()`.
        clock.advance(0);
        auto* recipe = dynamic_cast<RecipeMO*>(pie);
        ASSERT_NE(recipe, nullptr);
        recipe->sortedItemsForKey(QStringLiteral("directions"))
            .first()
            ->setValueForKey(QStringLiteral("Bake at %1 for %n minutes"), QStringLiteral("text"));
        // The recipe is saved before the interface exists, so every lookup below goes through
        // stored data.
        ASSERT_TRUE(save());

        server = bus.connect(QStringLiteral("kitchora-scripting-server"));
        client = bus.connect(QStringLiteral("kitchora-scripting-client"));
        ASSERT_TRUE(server.isConnected() && client.isConnected());
        KRApplicationScripting::Hooks hooks;
        // The hooks capture `this`, so they stay valid only while the fixture lives; TearDown
        // destroys the interface first for that reason.
        hooks.context = [this] { return context.get(); };
        hooks.openFiles = [this](const QStringList& paths) { opened.append(paths); };
        hooks.importText = [this](const QString& text) {
            imported.append(text.size());
            // An empty text returns an error string, and any other text returns an empty string,
            // which means success.
            return text.isEmpty() ? QStringLiteral("no text") : QString();
        };
        scripting = std::make_unique<KRApplicationScripting>(std::move(hooks));
        ASSERT_TRUE(scripting->registerOn(server));
    }

    void TearDown() override
    {
        // Destroys the interface, and the hooks that reach the fixture's context, before the
        // fixture's own teardown runs.
        scripting.reset();
        ModelStoreFixture::TearDown();
    }

    // An asynchronous call, waited for by running the event loop; how much work of this thread (the
    // program's) the answer took, which a busy machine does not stretch.
    Answer call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        ThreadCpuClock timer;
        // Both the call timeout and the wait are 5000 ms; if the wait fails, the EXPECT records
        // it, and the reply is still returned for the checks that follow.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        EXPECT_TRUE(waitUntil([&pending] { return pending.isFinished(); }, 5000));
        return { pending.reply(), timer.elapsed() };
    }

    QString uriOf(ManagedObject* object) const { return object->objectID().URIRepresentation().toString(); }

    PrivateSessionBus bus;
    QTemporaryDir libraryFolder;
    QDBusConnection server { QString() };
    QDBusConnection client { QString() };
    std::unique_ptr<KRApplicationScripting> scripting;
    ManagedObject* pie = nullptr;
    QList<QStringList> opened;
    QList<qsizetype> imported;
};

QString errorName(QDBusError::ErrorType type)
{
    return QDBusError::errorString(type);
}

} // namespace

// Every refusal answers within a second with an error naming what was wrong; nothing is queued.
TEST_F(KRApplicationScriptingTest, BadArgumentsAnswerAnErrorAtOnce)
{
    KRApplicationScripting::Limits limits;
    limits.textLength = 1000;
    // With 1000 characters allowed, the 1001-character text below is one over the limit and must
    // be refused.
    scripting->setLimits(limits);
    QStringList manyPaths;
    for (int i = 0; i < 10000; ++i)
        manyPaths.append(QStringLiteral("/tmp/card %1.vrc").arg(i));
    const QStringList manyURIs(10001, uriOf(pie));
    // The path is 70 × 1024 + 5 = 71685 characters long.
    const QString longPath = QLatin1Char('/') + QString(70 * 1024, u'p') + QStringLiteral(".vrc");
    const QString noSuch = KRApplicationScripting::noSuchObjectError();
    const QString invalid = errorName(QDBusError::InvalidArgs);
    const QString limit = errorName(QDBusError::LimitsExceeded);

    const struct {
        const char* label;
        QString method;
        QVariantList arguments;
        QString error;
    } cases[] = {
        { "10,000 paths", "openFiles", { manyPaths }, limit },
        { "a path over the budget", "openFiles", { QStringList { longPath } }, limit },
        { "text over the budget", "importText", { QString(1001, u'a') }, limit },
        { "10,001 item URIs", "setRecipeItems", { "index:0", "ASdirections", manyURIs }, limit },
        { "a key over the budget", "elements", { QString(70 * 1024, u'k') }, limit },
        { "paths as a number", "openFiles", { 5 }, errorName(QDBusError::UnknownMethod) },
        { "text as a list", "importText", { QStringList { "a" } }, errorName(QDBusError::UnknownMethod) },
        { "no argument", "elements", {}, errorName(QDBusError::UnknownMethod) },
        { "unknown element key", "elements", { "spoons" }, invalid },
        { "unknown key in a specifier", "objectURI", { "spoons", "index:0" }, invalid },
        { "index past the end", "objectURI", { "recipes", "index:1" }, noSuch },
        { "negative index", "objectURI", { "recipes", "index:-1" }, noSuch },
        { "index beyond 64 bits", "objectURI", { "recipes", "index:99999999999999999999" }, invalid },
        { "index that is no number", "objectURI", { "recipes", "index:two" }, invalid },
        { "unknown specifier", "objectURI", { "recipes", "Pie" }, invalid },
        { "no such name", "objectURI", { "recipes", "name:Pie" }, noSuch },
        { "no such object URI", "objectSpecifier", { "x-coredata://none/Recipe/p999" }, noSuch },
        { "unknown recipe list", "recipeItems", { "index:0", "ASsteps" }, invalid },
        { "unknown list to write", "setRecipeItems", { "index:0", "ASsteps", QStringList() }, invalid },
        { "no such recipe to write", "setRecipeItems", { "index:3", "ASdirections", QStringList() }, noSuch },
    };
    // A wrongly typed argument matches no method signature on the bus, so it gets UnknownMethod
    // rather than InvalidArgs. A negative or out-of-range index is a well-formed specifier that
    // finds nothing (noSuch). An index that does not fit in 64 bits, or is not a number, is
    // malformed (InvalidArgs).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Answer answer = call(c.method, c.arguments);
        EXPECT_LT(answer.elapsedMs, 1000);
        EXPECT_EQ(answer.reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(answer.reply.errorName(), c.error) << qPrintable(answer.reply.errorMessage());
        EXPECT_FALSE(answer.reply.errorMessage().isEmpty());
    }
    // Runs anything a refused call might have queued, so the checks below would catch work that
    // slipped through.
    clock.advance(0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(imported.isEmpty());
    // The recipe still has only the single directions item from SetUp, so the refused
    // setRecipeItems calls changed nothing.
    EXPECT_EQ(dynamic_cast<RecipeMO*>(pie)->sortedItemsForKey(QStringLiteral("directions")).size(), 1);
}

// Long work is accepted at once and done on the next pass, so whatever it shows holds no caller.
TEST_F(KRApplicationScriptingTest, OpeningAndImportingAreAcceptedAtOnceAndRunOnTheNextPass)
{
    const QStringList paths { QStringLiteral("/nowhere/missing.vrc"), QStringLiteral("/tmp") };
    Answer answer = call(QStringLiteral("openFiles"), { paths });
    EXPECT_LT(answer.elapsedMs, 1000);
    ASSERT_EQ(answer.reply.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.reply.errorMessage());
    // openFiles replies with the accepted marker before the hook has seen any path.
    EXPECT_EQ(answer.reply.arguments().value(0).toString(), KRApplicationScripting::acceptedReply());
    EXPECT_TRUE(opened.isEmpty());

    // One line of 1 MB: answered before the import window lays it out.
    const QString line(1024 * 1024, u'a');
    answer = call(QStringLiteral("importText"), { line });
    EXPECT_LT(answer.elapsedMs, 1000);
    ASSERT_EQ(answer.reply.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.reply.errorMessage());
    // The empty reply means accepted; the import hook's own result is not known yet, because the
    // hook has not run.
    EXPECT_EQ(answer.reply.arguments().value(0).toString(), QString());
    EXPECT_TRUE(imported.isEmpty());

    // Advancing the clock runs the queued openFiles and importText work, each exactly once and in
    // the order it was called.
    clock.advance(0);
    EXPECT_EQ(opened, QList<QStringList> { paths });
    EXPECT_EQ(imported, QList<qsizetype> { line.size() });

    // Work queued by an interface that has gone does not run.
    call(QStringLiteral("openFiles"), { paths });
    // The interface is destroyed while its openFiles work is still queued; after the next pass,
    // `opened` still holds only the earlier list.
    scripting.reset();
    clock.advance(0);
    EXPECT_EQ(opened.size(), 1);
}

// The program holds its library's lock from its start; the interface it hands the bus to takes
// none of its own, which a hand-over to another copy would leave held.
TEST_F(KRApplicationScriptingTest, TheInterfaceTakesNoLockOfItsOwn)
{
    // Only the lock file's existence is checked, at the path LibraryLock itself derives for a
    // library in this folder.
    EXPECT_FALSE(
        QFileInfo::exists(LibraryLock::lockPathFor(libraryFolder.filePath(QStringLiteral("Test.recipedb")))));
}

// A queued import that fails is told to the user, not only written to the log.
TEST_F(KRApplicationScriptingTest, AQueuedImportThatFailsIsToldToTheUser)
{
    QStringList told;
    KRApplicationScripting::Hooks hooks;
    hooks.context = [this] { return context.get(); };
    hooks.importText = [](const QString&) { return QStringLiteral("The text of %1 could not be read %n."); };
    hooks.tellUser = [&told](const QString& message) { told.append(message); };
    // The new interface is constructed before the old one is destroyed by the assignment, and the
    // old one's registration goes with it; the new one then registers on the same server
    // connection.
    scripting = std::make_unique<KRApplicationScripting>(std::move(hooks));
    ASSERT_TRUE(scripting->registerOn(server));

    const Answer answer = call(QStringLiteral("importText"), { QStringLiteral("Pie") });
    ASSERT_EQ(answer.reply.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.reply.errorMessage());
    // The failure is reported only when the queued import runs; the caller's reply still says the
    // import was accepted.
    EXPECT_TRUE(told.isEmpty());
    clock.advance(0);
    // The hook's message reaches the user unchanged, placeholders included, so nothing formatted
    // it on the way.
    EXPECT_EQ(told, QStringList { QStringLiteral("The text of %1 could not be read %n.") });
}

// Names and specifiers holding placeholders come back exactly as stored or as sent.
TEST_F(KRApplicationScriptingTest, PlaceholdersPassThroughRepliesUnchanged)
{
    const QString itemURI
        = uriOf(dynamic_cast<RecipeMO*>(pie)->sortedItemsForKey(QStringLiteral("directions")).first());
    const struct {
        const char* label;
        QString method;
        QVariantList arguments;
        QVariant expected;
    } replies[] = {
        { "element names", "elements", { "recipes" }, QStringList { kPlaceholderName } },
        { "found by name", "objectURI", { "recipes", QStringLiteral("name:") + kPlaceholderName },
            uriOf(pie) },
        { "item texts", "recipeItems", { QStringLiteral("name:") + kPlaceholderName, "ASdirections" },
            QStringList { "Bake at %1 for %n minutes" } },
        { "item specifier", "objectSpecifier", { itemURI },
            QStringLiteral("recipes[name=\"Pie %1 and %2 %n %s\"]/ASdirections[0]") },
        { "recipe specifier", "objectSpecifier", { uriOf(pie) },
            QStringLiteral("recipes[name=\"Pie %1 and %2 %n %s\"]") },
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.label);
        const Answer answer = call(r.method, r.arguments);
        // ASSERT inside the loop ends the whole test at the first case whose reply is an error.
        ASSERT_EQ(answer.reply.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.reply.errorMessage());
        // As lists of strings, so that a failure prints the texts.
        EXPECT_EQ(answer.reply.arguments().value(0).toStringList(), r.expected.toStringList());
    }

    // An error echoes what was sent as it was sent.
    const QString missing = QStringLiteral("name:Tart %1 %2 %n %s");
    const Answer answer = call(QStringLiteral("objectURI"), { QStringLiteral("recipes"), missing });
    // The error message must contain the sent specifier exactly as sent, placeholders included, so
    // it was inserted without a formatting pass.
    EXPECT_EQ(answer.reply.errorName(), KRApplicationScripting::noSuchObjectError());
    EXPECT_TRUE(answer.reply.errorMessage().contains(missing)) << qPrintable(answer.reply.errorMessage());
}
