/*
 * Checks the scripting object model against a store holding one recipe with three numbered
 * directions, a manual collection, a smart collection and a kitchen. The checks cover listing
 * elements, resolving and printing specifiers, and rewriting a recipe's direction list. The last
 * test starts a private dbus-daemon and registers KRApplicationScripting on one connection. It
 * then drives that object from a second connection, so the same model answers over the bus and its
 * writes show up in the fixture's context. directionTexts builds a fresh model on each call and
 * prints each direction as index:text, which is how the tests compare lists.
 */
#include "ScriptingObjectModel.h"

#include "EntityDescription.h"
#include "EventLoopWait.h"
#include "KRApplicationScripting.h"
#include "ModelStoreFixture.h"
#include "RecipeMO.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

class ScriptingObjectModelTest : public ModelStoreFixture
{
protected:
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        toast = insertNamed(QStringLiteral("Recipe"), QStringLiteral("Toast"));
        // Moves the fixture's clock by zero so anything already due runs before the directions are
        // read.
        clock.advance(0);
        auto* recipe = dynamic_cast<RecipeMO*>(toast);
        ASSERT_NE(recipe, nullptr);
        // Three directions numbered 1..3 (the placeholder becomes the first).
        for (const char* text : { "Slice", "Toast", "Butter" }) {
            // Reuses the last direction while its text is empty, otherwise appends one numbered
            // size+1. Traced: the placeholder takes Slice; Slice is then non-empty, so Toast gets
            // a new direction 2 and Butter a new direction 3. With no directions at all, the first
            // pass adds number 1.
            const QList<ManagedObject*> existing = recipe->sortedItemsForKey(QStringLiteral("directions"));
            ManagedObject* last = existing.isEmpty() ? nullptr : existing.last();
            if (!last || !last->valueForKey(QStringLiteral("text")).toString().isEmpty()) {
                recipe->addInstanceOfClass(QStringLiteral("DirectionMO"), quint64(existing.size() + 1));
                // The list is read again to reach the direction just added; with indexes 1..n it
                // is the last entry.
                last = recipe->sortedItemsForKey(QStringLiteral("directions")).last();
            }
            last->setValueForKey(QString::fromLatin1(text), QStringLiteral("text"));
        }
        manual = makeCollection(QStringLiteral("RBCollectionKindManualCollection"));
        manual->setValueForKey(QStringLiteral("Breakfast"), QStringLiteral("name"));
        smart = insert(QStringLiteral("SmartCollection"));
        smart->setValueForKey(QStringLiteral("Quick"), QStringLiteral("name"));
        insertNamed(QStringLiteral("Kitchen"), QStringLiteral("Home"));
        ASSERT_TRUE(save());
    }

    QStringList directionTexts()
    {
        QStringList texts;
        // The printed number is the stored index, which starts at 1, unlike the 0-based positions
        // that objectSpecifier uses.
        for (ManagedObject* item :
            ScriptingObjectModel(context.get()).recipeList(toast, QStringLiteral("ASdirections")))
            texts.append(QStringLiteral("%1:%2")
                             .arg(item->valueForKey(QStringLiteral("index")).toLongLong())
                             .arg(item->valueForKey(QStringLiteral("text")).toString()));
        return texts;
    }

    ManagedObject* toast = nullptr;
    ManagedObject* manual = nullptr;
    ManagedObject* smart = nullptr;
};

} // namespace

TEST_F(ScriptingObjectModelTest, ElementListsAndSpecifiers)
{
    const ScriptingObjectModel model(context.get());
    ASSERT_EQ(directionTexts(), (QStringList { "1:Slice", "2:Toast", "3:Butter" }));
    // Collections are the manual ones only.
    const QList<ManagedObject*> collections = model.elements(QStringLiteral("collections")).value();
    EXPECT_TRUE(collections.contains(manual));
    EXPECT_FALSE(collections.contains(smart));
    EXPECT_FALSE(model.elements(QStringLiteral("spoons")).has_value());

    EXPECT_EQ(model.elementForSpecifier(QStringLiteral("recipes"), QStringLiteral("name:Toast")), toast);
    // index: is counted from 0, so with one recipe index:1 is past the end and gives null.
    EXPECT_EQ(model.elementForSpecifier(QStringLiteral("recipes"), QStringLiteral("index:0")), toast);
    EXPECT_EQ(model.elementForSpecifier(QStringLiteral("recipes"), QStringLiteral("index:1")), nullptr);
    // A full object URI is accepted as a specifier as well as name: and index: forms.
    EXPECT_EQ(model.elementForSpecifier(
                  QStringLiteral("recipes"), toast->objectID().URIRepresentation().toString()),
        toast);
    // A URI of another list's object is not a recipe.
    EXPECT_EQ(model.elementForSpecifier(
                  QStringLiteral("recipes"), manual->objectID().URIRepresentation().toString()),
        nullptr);

    // Recipes and collections are specified by their quoted name.
    EXPECT_EQ(model.objectSpecifier(toast), QStringLiteral("recipes[name=\"Toast\"]"));
    EXPECT_EQ(model.objectSpecifier(manual), QStringLiteral("collections[name=\"Breakfast\"]"));
    // Item 2 (counted from 0) is the line with index 3.
    const QList<ManagedObject*> directions = model.recipeList(toast, QStringLiteral("ASdirections"));
    EXPECT_EQ(
        model.objectSpecifier(directions.at(2)), QStringLiteral("recipes[name=\"Toast\"]/ASdirections[2]"));
    EXPECT_EQ(directions.at(2)->valueForKey(QStringLiteral("index")).toLongLong(), 3);
}

TEST_F(ScriptingObjectModelTest, WritingAListRenumbersDeletesTheReplacedAndKeepsThePlaceholder)
{
    ScriptingObjectModel model(context.get());
    // Positions 0..2 hold indexes 1..3: Slice, Toast, Butter.
    const QList<ManagedObject*> directions = model.recipeList(toast, QStringLiteral("ASdirections"));
    // The order given does not matter: their own indexes do.
    ASSERT_TRUE(
        model.setRecipeList(toast, QStringLiteral("ASdirections"), { directions.at(2), directions.at(0) }));
    EXPECT_EQ(directionTexts(), (QStringList { "1:Slice", "2:Butter" }));
    EXPECT_TRUE(directions.at(1)->isDeleted());

    // Something that is no direction refuses the whole write.
    EXPECT_FALSE(model.setRecipeList(toast, QStringLiteral("ASdirections"), { directions.at(0), manual }));
    EXPECT_EQ(directionTexts(), (QStringList { "1:Slice", "2:Butter" }));
    // An unknown list key fails even when the list is empty.
    EXPECT_FALSE(model.setRecipeList(toast, QStringLiteral("ASsteps"), {}));

    // Writing an empty list clears the texts, but the recipe keeps one empty direction numbered 1.
    ASSERT_TRUE(model.setRecipeList(toast, QStringLiteral("ASdirections"), {}));
    const QStringList left = directionTexts();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first(), QStringLiteral("1:"));
}

TEST_F(ScriptingObjectModelTest, RoundTripOverAPrivateSessionBus)
{
    // Without a dbus-daemon on the path the test is skipped rather than failed.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed: the bus round trip is not tested";
    QProcess bus;
    // --print-address=1 writes the bus address to descriptor 1, the standard output that readLine
    // reads below. --nofork keeps the daemon in this QProcess, so terminate() stops it.
    bus.start(daemon,
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address=1") });
    ASSERT_TRUE(bus.waitForStarted());
    // The address arrives some time after start, so the test waits for a full line.
    ASSERT_TRUE(waitUntil([&bus] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    {
        // Each connection gets its own name, which gives two separate connections to one bus and
        // lets disconnectFromBus drop each by name.
        QDBusConnection server
            = QDBusConnection::connectToBus(address, QStringLiteral("kitchora-test-server"));
        QDBusConnection client
            = QDBusConnection::connectToBus(address, QStringLiteral("kitchora-test-client"));
        ASSERT_TRUE(server.isConnected());
        QStringList opened;
        QStringList handed;
        // The callbacks, in order: the context to serve, the selected recipe, a recorder for
        // opened paths, and an import handler that records each text and returns a message only
        // for empty text.
        KRApplicationScripting scripting({ [this] { return context.get(); }, [this] { return toast; },
            [&opened](const QStringList& paths) { opened = paths; },
            [&handed](const QString& text) {
                handed.append(text);
                return text.isEmpty() ? QStringLiteral("no text") : QString();
            },
            {} });
        ASSERT_TRUE(scripting.registerOn(server));
        // A second program finds the name taken.
        KRApplicationScripting second({});
        EXPECT_FALSE(second.registerOn(client));

        // Server and client run on this thread, so the call is sent asynchronously and waitUntil
        // keeps events moving until the reply comes. A reply with no arguments yields an invalid
        // variant from value(0), which the checks then reject.
        auto call = [&client](const QString& method, const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
                KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
            message.setArguments(arguments);
            QDBusPendingCall pending = client.asyncCall(message);
            EXPECT_TRUE(waitUntil([&pending] { return pending.isFinished(); }));
            const QDBusMessage reply = pending.reply();
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
            return reply.arguments().value(0);
        };

        // Over the bus, elements returns names, not objects.
        EXPECT_EQ(call(QStringLiteral("elements"), { QStringLiteral("recipes") }).toStringList(),
            QStringList { "Toast" });
        EXPECT_EQ(call(QStringLiteral("elements"), { QStringLiteral("collections") }).toStringList(),
            QStringList { "Breakfast" });
        EXPECT_EQ(call(QStringLiteral("elements"), { QStringLiteral("kitchens") }).toStringList(),
            QStringList { "Home" });
        EXPECT_EQ(call(QStringLiteral("selectedRecipe"), {}).toString(),
            toast->objectID().URIRepresentation().toString());
        EXPECT_EQ(call(QStringLiteral("recipeItems"),
                      { QStringLiteral("name:Toast"), QStringLiteral("ASdirections") })
                      .toStringList(),
            (QStringList { "Slice", "Toast", "Butter" }));
        // index:0 and name:Toast pick the same recipe; the URIs come back in direction order.
        const QStringList uris = call(
            QStringLiteral("recipeItemURIs"), { QStringLiteral("index:0"), QStringLiteral("ASdirections") })
                                     .toStringList();
        ASSERT_EQ(uris.size(), 3);
        EXPECT_EQ(call(QStringLiteral("objectSpecifier"), { uris.at(2) }).toString(),
            QStringLiteral("recipes[name=\"Toast\"]/ASdirections[2]"));
        // Keeping only the second URI leaves Toast renumbered 1, and the change is visible
        // directly in the fixture's context.
        EXPECT_TRUE(call(QStringLiteral("setRecipeItems"),
            { QStringLiteral("name:Toast"), QStringLiteral("ASdirections"), QStringList { uris.at(1) } })
                        .toBool());
        EXPECT_EQ(directionTexts(), QStringList { "1:Toast" });
        // A URI that names no object in the store makes the whole write fail.
        EXPECT_FALSE(call(QStringLiteral("setRecipeItems"),
            { QStringLiteral("name:Toast"), QStringLiteral("ASdirections"),
                QStringList { QStringLiteral("https://x") } })
                         .toBool());

        // openFiles answers at once; the paths reach the callback only after the clock is
        // advanced.
        EXPECT_EQ(
            call(QStringLiteral("openFiles"), { QStringList { QStringLiteral("/tmp/a.vrc") } }).toString(),
            QStringLiteral("accepted"));
        clock.advance(0);
        EXPECT_EQ(opened, QStringList { "/tmp/a.vrc" });

        // Text handed over reaches the import window on the next pass; empty text is refused at
        // once, with the window's message for the sender.
        EXPECT_EQ(call(QStringLiteral("importText"), { QStringLiteral("2 cups flour") }).toString(), "");
        EXPECT_EQ(call(QStringLiteral("importText"), { QString() }).toString(), "no text");
        clock.advance(0);
        EXPECT_EQ(handed, (QStringList { "", "2 cups flour" }));
    }
    // Both named connections are closed before the daemon is terminated and reaped.
    QDBusConnection::disconnectFromBus(QStringLiteral("kitchora-test-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("kitchora-test-client"));
    bus.terminate();
    bus.waitForFinished();
}
