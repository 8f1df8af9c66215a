/*
 * Tests how QLMDropboxController exchanges grocery lists through DropboxControllerFixture. A list
 * sent to another device is written to that device's Grocery Lists folder under a unique file
 * name, together with a push request whose URL carries the same identifier. Lists other devices
 * left in this computer's folder are read, handed to a block in a single call, and their files
 * deleted. The last test holds that deletion to show that repeated requests neither deliver a list
 * twice nor leave a request unanswered, except one replaced by a later request.
 */
#include "DropboxControllerFixture.h"
#include "Log.h"

namespace
{

class QLMDropboxControllerGroceriesTest : public DropboxControllerFixture
{
protected:
    QLMDropboxControllerGroceriesTest()
    {
        // Sets the push service address, which the expected push URL below begins with.
        defaults.defaults().setObject(
            QStringLiteral("http://push.example.test"), QLMDropboxController::QLMPushServiceAddressKey);
    }
    static QLMKitchoraDevice phone(bool groceries)
    {
        // The device has a push token so a push can be addressed to it; groceries decides whether
        // it accepts lists at all.
        QLMKitchoraDevice device;
        device.setDropboxPath(DropboxControllerFixture::device("Phone"));
        device.setDeviceToken(QStringLiteral("tok"));
        device.setSupportsGroceryLists(groceries);
        return device;
    }
    static QVariantMap list(const QString& name)
    {
        // A list with one unchecked item; the tests compare a file read back with this map.
        return { { "name", name },
            { "items", QVariantList { QVariantMap { { "name", "eggs" }, { "haveit", false } } } } };
    }
};

} // namespace

TEST_F(QLMDropboxControllerGroceriesTest, ASlashInTheNameNeverMakesASubfolder)
{
    auto mac = computer("Mac", "OURS");
    mac->addGroceryListPlistToDevice(list("Mon/Tue"), phone(true));
    // The same list is sent twice to show that each send gets its own file.
    mac->addGroceryListPlistToDevice(list("Mon/Tue"), phone(true));
    run();
    const QStringList files = names(device("Phone") + "/Grocery Lists");
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        // The slash becomes an underscore, so no subfolder is made, and the file name gets a
        // suffix after the dash.
        EXPECT_TRUE(file.startsWith("Mon_Tue-")) << file.toStdString();
        EXPECT_EQ(readPlist(device("Phone") + "/Grocery Lists/" + file).toMap(), list("Mon/Tue"));
    }
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_NE(pushes[0], pushes[1]);
    // Skips "Mon_Tue-", 8 characters, and takes the 36-character identifier that the push carries
    // as itemId.
    const QString uuid = files.first().mid(8, 36);
    EXPECT_TRUE(
        pushes.contains("http://push.example.test/apns-kitchora/client/sendMessageToDevice.php?appId=2"
                        "&deviceToken=tok&message=Mac%20just%20shared%20a%20grocery%20list%20with%20you%21"
                        "&itemId="
            + uuid + "&itemType=1"));
}

TEST_F(QLMDropboxControllerGroceriesTest, ADeviceWithoutGroceryListsGetsNoList)
{
    auto mac = computer("Mac", "OURS");
    mac->addGroceryListPlistToDevice(list("Week"), phone(false));
    run();
    // A device that does not support grocery lists gets neither a folder nor a push.
    EXPECT_FALSE(exists(device("Phone") + "/Grocery Lists"));
    EXPECT_TRUE(pushes.isEmpty());
}

TEST_F(QLMDropboxControllerGroceriesTest, ListsLeftForThisComputerAreReadAndTheFilesDeleted)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Grocery Lists/Week-1.plist", list("Week"));
    // A file may hold one list or an array of lists; all three lists arrive in one block call.
    writePlist(
        device("Mac") + "/Grocery Lists/Party-2.plist", QVariantList { list("Party"), list("Brunch") });
    QStringList received;
    int calls = 0;
    mac->checkDropboxAndIfNewGroceriesProcessWithBlock([&](const QVariantList& lists) {
        ++calls;
        for (const QVariant& l : lists)
            received << l.toMap().value("name").toString();
    });
    run();
    received.sort();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, QStringList({ "Brunch", "Party", "Week" }));
    EXPECT_EQ(names(device("Mac") + "/Grocery Lists"), QStringList());
}

TEST_F(QLMDropboxControllerGroceriesTest, AnEmptyFolderGivesNoLists)
{
    auto mac = computer("Mac", "OURS");
    // Even an empty folder answers, with one call and an empty list.
    QDir().mkpath(root + device("Mac") + "/Grocery Lists");
    int calls = 0;
    Log::Capture log;
    mac->checkDropboxAndIfNewGroceriesProcessWithBlock([&](const QVariantList& lists) {
        ++calls;
        EXPECT_TRUE(lists.isEmpty());
    });
    run();
    EXPECT_EQ(calls, 1);
}

// Three requests at start-up, before this computer's folder is even known: the list arrives
// once, and a reading while its file's deletion has not answered does not take it again.
TEST_F(QLMDropboxControllerGroceriesTest, AListLeftOnceArrivesOnceHoweverOftenItIsAskedFor)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Grocery Lists/Week-1.plist", list("Week"));
    QList<QStringList> answers(4);
    auto into = [](QStringList& got) {
        return [&got](const QVariantList& lists) {
            got << QStringLiteral("answer");
            for (const QVariant& l : lists)
                got << l.toMap().value("name").toString();
        };
    };
    // Deleting the folder's files is held, so the list file stays while later requests arrive.
    session->faults().hold(DBOperation::DeletePath, device("Mac") + "/Grocery Lists");
    Log::Capture log;
    for (int i = 0; i < 3; ++i)
        mac->checkDropboxAndIfNewGroceriesProcessWithBlock(into(answers[i]));
    run();
    EXPECT_EQ(answers[0], QStringList({ "answer", "Week" }));
    // The second request is replaced by the third and never answered; the third gets no list,
    // since the first already took it.
    EXPECT_EQ(answers[1], QStringList()); // replaced by the later request
    EXPECT_EQ(answers[2], QStringList({ "answer" }));
    ASSERT_EQ(session->faults().held().size(), 1);
    EXPECT_TRUE(exists(device("Mac") + "/Grocery Lists/Week-1.plist"));

    // A request made while the deletion is still pending does not take the list again.
    mac->checkDropboxAndIfNewGroceriesProcessWithBlock(into(answers[3]));
    run();
    EXPECT_EQ(answers[3], QStringList({ "answer" }));
    session->faults().stopHolding();
    // Once the held deletion is released, the files are gone and no reading is left in progress.
    session->faults().releaseAll();
    run();
    EXPECT_EQ(names(device("Mac") + "/Grocery Lists"), QStringList());
    EXPECT_FALSE(mac->readingGroceryLists());
}
