/*
 * Exercises the controller that moves recipes between computers and phones through a shared
 * Dropbox folder tree kept by the fixture. The receiving tests write list and single-recipe plists
 * plus pictures under a device's Recipes folder, start one reading, drive it with run() and then
 * check the recipes handed out and the files left. The sending tests call addRecipesToDevice or
 * uploadRecipeImageDataToDevice and check the resulting list and any push request. The fault hooks
 * on the session hold, fail or reorder individual operations so that kills, races and failed loads
 * can be replayed deterministically.
 */
#include "DropboxControllerFixture.h"
#include "Log.h"

namespace
{

class QLMDropboxControllerRecipesTest : public DropboxControllerFixture
{
protected:
    // A push address is set for every test so the sending tests can check the exact push request;
    // the test without a push service removes it again.
    QLMDropboxControllerRecipesTest()
    {
        defaults.defaults().setObject(
            QStringLiteral("https://push.example.test/"), QLMDropboxController::QLMPushServiceAddressKey);
    }

    // Name and card text are the same string, so a received recipe can be told apart by name
    // alone. onlineID is stored only when one is given, so recipe("Tea") has no identifier and can
    // match no picture.
    static QVariantMap recipe(const QString& name, const QVariant& onlineID = {})
    {
        QVariantMap plist { { "name", name }, { "vrcText", name } };
        if (onlineID.isValid())
            plist.insert("onlineID", onlineID);
        return plist;
    }
    // The token is a parameter so the push test can pass "tok en/+" and check its encoding, and an
    // empty QString() can stand for a device that has no token.
    static QLMKitchoraDevice phone(const QString& token = QStringLiteral("tok"))
    {
        QLMKitchoraDevice device;
        device.setDropboxPath(DropboxControllerFixture::device("Phone"));
        device.setDeviceToken(token);
        device.setSupportsGroceryLists(true);
        return device;
    }
    // Receives once; answers the names of the recipes handed out with their picture bytes.
    QStringList receive(QLMDropboxController& controller, bool made = true)
    {
        QStringList received;
        controller.processRecipePlistsAndImagesIndividuallyWithBlock(
            [&](const QVariantMap& plist, const QByteArray& picture) {
                received << (plist.value("name").toString() + (picture.isEmpty() ? "" : "+" + picture));
                return made;
            });
        // The block is only called as run() lets the controller's queued work proceed, so the list
        // is read after it.
        run();
        return received;
    }
    // Gathers the "name" of each map in a list read back from a device; anything that is not a
    // list gives an empty result.
    static QStringList namesIn(const QVariant& list)
    {
        QStringList names;
        for (const QVariant& item : list.toList())
            names << item.toMap().value("name").toString();
        return names;
    }
};

// One row of the item-file table: a label for the failure message, the raw file bytes, the
// expected return of addNewPlistData and how many items it should append.
struct ItemFileCase {
    const char* what;
    QByteArray data;
    bool accepted;
    qsizetype items;
};

QByteArray binary(const QVariant& plist)
{
    return PropertyList::dataWithPropertyList(plist, PropertyList::Format::Binary);
}

} // namespace

// Only a dictionary or an array made wholly of dictionaries is accepted, in binary or XML form. An
// array holding one non-dictionary appends nothing at all, not even its valid first entry. The log
// capture keeps the rejections' messages out of the test output.
TEST(QLMDropboxControllerItems, ItemFilesAreADictionaryOrAnArrayOfDictionaries)
{
    const QList<ItemFileCase> cases {
        { "dictionary", binary(QVariantMap { { "name", "Soup" } }), true, 1 },
        { "array of dictionaries",
            PropertyList::dataWithPropertyList(
                QVariantList { QVariantMap { { "name", "A" } }, QVariantMap { { "name", "B" } } },
                PropertyList::Format::Xml),
            true, 2 },
        { "array with a non-dictionary", binary(QVariantList { QVariantMap { { "name", "A" } }, 3 }), false,
            0 },
        { "garbage", "not a plist at all", false, 0 },
        { "scalar", binary(QStringLiteral("just text")), false, 0 },
    };
    Log::Capture log;
    for (const ItemFileCase& c : cases) {
        // The list starts with one item so the check shows that items are appended rather than
        // replacing it; for example, the two-dictionary array must leave 1 + 2 = 3 items.
        QVariantList items { QVariantMap { { "name", "before" } } };
        EXPECT_EQ(QLMDropboxController::addNewPlistData(c.data, items), c.accepted) << c.what;
        EXPECT_EQ(items.size(), 1 + c.items) << c.what;
    }
}

// A list file holding two recipes and a single-recipe file are both read in one pass; once every
// recipe was made, both files are gone.
TEST_F(QLMDropboxControllerRecipesTest, AListOfTwoAndASingleFileGiveThreeRecipesAndLeaveNothing)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("A", 1), recipe("B", 2) });
    writePlist(device("Mac") + "/Recipes/C-3.plist", recipe("C", 3));
    QStringList received = receive(*mac);
    // Sorted because the order in which the two files answer is not fixed.
    received.sort();
    EXPECT_EQ(received, QStringList({ "A", "B", "C" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes"), QStringList());
}

// Even with nothing to read, the block is called once with an empty plist, and receive records
// that as "".
TEST_F(QLMDropboxControllerRecipesTest, AnEmptyFolderGivesOneEmptyAnswer)
{
    auto mac = computer("Mac", "OURS");
    Log::Capture log;
    EXPECT_EQ(receive(*mac), QStringList({ "" }));
}

// A picture is found by the name "<onlineID>-imageData.jpg", whether the identifier is a number
// (42) or a string ("B-7"). The picture for 99 matches no recipe and stays, while the matched ones
// are deleted.
TEST_F(QLMDropboxControllerRecipesTest, APictureGoesWithTheRecipeOfItsIdentifier)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/Recipes.plist",
        QVariantList { recipe("Soup", 42), recipe("Bread", "B-7"), recipe("Tea") });
    write(device("Mac") + "/Recipes/Images/42-imageData.jpg", "soup-jpeg");
    write(device("Mac") + "/Recipes/Images/B-7-imageData.jpg", "bread-jpeg");
    write(device("Mac") + "/Recipes/Images/99-imageData.jpg", "nobody's");
    QStringList received = receive(*mac);
    // Recipes without a picture come after every picture has answered.
    ASSERT_EQ(received.size(), 3);
    // Tea has no identifier, so it is handed out after both pictured recipes.
    EXPECT_EQ(received.last(), "Tea");
    received.sort();
    EXPECT_EQ(received, QStringList({ "Bread+bread-jpeg", "Soup+soup-jpeg", "Tea" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes/Images"), QStringList({ "99-imageData.jpg" }));
}

// The observer receives signed changes of a running fetch count. Here the count must climb as
// files are announced, come back to exactly 0 at the end and never drop below 0 on the way.
TEST_F(QLMDropboxControllerRecipesTest, TheFetchCountRisesByTheFilesFetchedAndFallsBackToNothing)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("Soup", 42), recipe("Tea") });
    writePlist(device("Mac") + "/Recipes/C-3.plist", recipe("C", 3));
    write(device("Mac") + "/Recipes/Images/42-imageData.jpg", "soup-jpeg");
    int count = 0;
    int highest = 0;
    bool belowZero = false;
    mac->setFetchCountObserver([&](int change) {
        count += change;
        highest = std::max(highest, count);
        belowZero = belowZero || count < 0;
    });
    EXPECT_EQ(receive(*mac).size(), 3);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(belowZero);
    EXPECT_GE(highest, 2); // the two recipe files were announced before either arrived
}

// Returning false for the recipe leaves its picture in the folder for a later reading.
TEST_F(QLMDropboxControllerRecipesTest, APictureStaysWhenNoRecipeWasMadeFromIt)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("Soup", 42) });
    write(device("Mac") + "/Recipes/Images/42-imageData.jpg", "soup-jpeg");
    EXPECT_EQ(receive(*mac, false), QStringList({ "Soup+soup-jpeg" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes/Images"), QStringList({ "42-imageData.jpg" }));
}

// The list contains the number 5, so it is rejected as a whole. The reading still answers once,
// with an empty plist, and the rejected file is not deleted.
TEST_F(QLMDropboxControllerRecipesTest, AnItemFileThatIsNotAcceptedStays)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/odd.plist", QVariantList { recipe("A"), 5 });
    Log::Capture log;
    EXPECT_EQ(receive(*mac), QStringList({ "" }));
    EXPECT_TRUE(exists(device("Mac") + "/Recipes/odd.plist"));
}

// The two sent recipes are put ahead of the three already on the phone, giving A, B, C, D, E. Only
// Recipes.plist is left in the folder afterwards. A single push is made, naming the first sent
// recipe (itemId=11) and the sending computer "Mac", with the token percent-encoded as
// tok%20en%2F%2B.
TEST_F(QLMDropboxControllerRecipesTest, SendingTwoOntoThreeGivesFiveNewestFirstAndOnePush)
{
    writeDevice("Phone", "PHONE", "tok");
    writePlist(
        device("Phone") + "/Recipes/Recipes.plist", QVariantList { recipe("C"), recipe("D"), recipe("E") });
    auto mac = computer("Mac", "OURS");
    mac->addRecipesToDevice({ recipe("A", 11), recipe("B", 12) }, phone("tok en/+"));
    run();
    EXPECT_EQ(namesIn(readPlist(device("Phone") + "/Recipes/Recipes.plist")),
        QStringList({ "A", "B", "C", "D", "E" }));
    EXPECT_EQ(names(device("Phone") + "/Recipes"), QStringList({ "Recipes.plist" }));
    // The lists are joined into std::string so that a mismatch prints both full URLs.
    EXPECT_EQ(pushes.join("\n").toStdString(),
        QStringList({ "https://push.example.test/apns-kitchora/client/sendMessageToDevice.php?appId=2"
                      "&deviceToken=tok%20en%2F%2B&message=Mac%20just%20shared%20a%20recipe%20with%20you%21"
                      "&itemId=11&itemType=0" })
            .join("\n")
            .toStdString());
}

// A missing list is not logged as an error; a new one is started. A recipe without an identifier
// gets one 36 characters long, the length of a UUID in text form, and the push carries that
// identifier.
TEST_F(QLMDropboxControllerRecipesTest, SendingOntoNoListStartsOneWithoutALog)
{
    auto mac = computer("Mac", "OURS");
    Log::Capture log;
    mac->addRecipesToDevice({ recipe("A") }, phone());
    run();
    const QVariantList list = readPlist(device("Phone") + "/Recipes/Recipes.plist").toList();
    ASSERT_EQ(list.size(), 1);
    // Without an identifier the recipe gets one, which the push names.
    const QString ident = list.first().toMap().value("onlineID").toString();
    EXPECT_EQ(ident.size(), 36);
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_TRUE(pushes.first().endsWith("&itemId=" + ident + "&itemType=0"));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

// The first step of sending is to move the list aside, and that move is made to fail here. The
// list's bytes must be unchanged, no other file may appear, no push is sent and the error is
// logged.
TEST_F(QLMDropboxControllerRecipesTest, AFailureReadingTheListSendsNothingAndOverwritesNothing)
{
    writePlist(device("Phone") + "/Recipes/Recipes.plist", QVariantList { recipe("C") });
    const QByteArray before = read(device("Phone") + "/Recipes/Recipes.plist");
    session->faults().failNext(1, DBOperation::MovePath, device("Phone") + "/Recipes/Recipes.plist");
    auto mac = computer("Mac", "OURS");
    Log::Capture log;
    mac->addRecipesToDevice({ recipe("A", 1) }, phone());
    run();
    EXPECT_EQ(read(device("Phone") + "/Recipes/Recipes.plist"), before);
    EXPECT_EQ(names(device("Phone") + "/Recipes"), QStringList({ "Recipes.plist" }));
    EXPECT_TRUE(pushes.isEmpty());
    EXPECT_TRUE(log.contains("Error upon fetching existing recipes.plist"));
}

// Without a push address the recipe is still written, and the missing address is logged.
TEST_F(QLMDropboxControllerRecipesTest, WithoutAPushServiceTheFilesStillArrive)
{
    defaults.defaults().removeObjectForKey(QLMDropboxController::QLMPushServiceAddressKey);
    auto mac = computer("Mac", "OURS");
    Log::Capture log;
    mac->addRecipesToDevice({ recipe("A", 1) }, phone());
    run();
    EXPECT_EQ(namesIn(readPlist(device("Phone") + "/Recipes/Recipes.plist")), QStringList({ "A" }));
    EXPECT_TRUE(pushes.isEmpty());
    EXPECT_TRUE(log.contains("No push service is configured"));
}

// A device with an empty token gets its recipes but no push.
TEST_F(QLMDropboxControllerRecipesTest, ADeviceWithoutATokenGetsTheFilesButNoPush)
{
    auto mac = computer("Mac", "OURS");
    mac->addRecipesToDevice({ recipe("A", 1) }, phone(QString()));
    run();
    EXPECT_EQ(namesIn(readPlist(device("Phone") + "/Recipes/Recipes.plist")), QStringList({ "A" }));
    EXPECT_TRUE(pushes.isEmpty());
}

// The picture is written under the given file name into the device's Recipes/Images folder.
TEST_F(QLMDropboxControllerRecipesTest, PicturesAreUploadedBesideTheList)
{
    auto mac = computer("Mac", "OURS");
    mac->uploadRecipeImageDataToDevice("jpeg", phone(), "11-imageData.jpg");
    run();
    EXPECT_EQ(read(device("Phone") + "/Recipes/Images/11-imageData.jpg"), "jpeg");
}

// Two computers on one folder: one sends to the other while the other receives, their requests
// answered in every order the strategies below give. No recipe may be lost.
TEST_F(QLMDropboxControllerRecipesTest, AConcurrentSenderAndReceiverLoseNothing)
{
    // Each strategy is a different order for releasing held operations: always the oldest, all at
    // once in reverse, always the newest, or newest and oldest in turn.
    enum Strategy { InOrder, Reversed, OneAtATimeFromTheEnd, Alternating };
    for (Strategy strategy : { InOrder, Reversed, OneAtATimeFromTheEnd, Alternating }) {
        // The folder tree is cleared so that each strategy starts from the same two old recipes.
        QDir(root + "/Kitchora").removeRecursively();
        auto receiver = computer("Kitchen", "KITCHEN");
        ASSERT_EQ(gate(*receiver), device("Kitchen"));
        writePlist(device("Kitchen") + "/Recipes/Recipes.plist",
            QVariantList { recipe("Old1", 1), recipe("Old2", 2) });
        QLMKitchoraDevice kitchen;
        kitchen.setDropboxPath(device("Kitchen"));
        auto sender = computer("Study", "STUDY");

        QSet<QString> received;
        // The block returns true, so every recipe counts as made and every file may be deleted.
        auto block = [&](const QVariantMap& plist, const QByteArray&) {
            if (!plist.isEmpty()) // an empty answer: nothing was there at that moment
                received.insert(plist.value("name").toString());
            return true;
        };
        // From here on every operation of either computer waits until it is released, which lets
        // the loop below choose the order in which they answer.
        session->faults().hold(DBOperation::Any);
        receiver->processRecipePlistsAndImagesIndividuallyWithBlock(block);
        sender->addRecipesToDevice({ recipe("New1", 11), recipe("New2", 12) }, kitchen);
        // The 200-round cap stops the loop if released operations keep queueing new held ones.
        for (int round = 0; round < 200 && !session->faults().held().isEmpty(); ++round) {
            const int count = int(session->faults().held().size());
            switch (strategy) {
            case InOrder:
                session->faults().release(0);
                break;
            case Reversed:
                session->faults().releaseAllReversed();
                break;
            case OneAtATimeFromTheEnd:
                session->faults().release(count - 1);
                break;
            case Alternating:
                // Even rounds release the newest held operation and odd rounds the oldest.
                session->faults().release(round % 2 ? 0 : count - 1);
                break;
            }
            run();
        }
        // Whatever is still pending is let through. A second reading then picks up recipes the
        // sender wrote after the first reading had listed the folder.
        session->faults().stopHolding();
        session->faults().releaseAll();
        run();
        receiver->processRecipePlistsAndImagesIndividuallyWithBlock(block);
        run();
        EXPECT_EQ(received, QSet<QString>({ "Old1", "Old2", "New1", "New2" })) << int(strategy);
        // Every list must be gone at the end, so no recipe was left behind on disk either.
        EXPECT_EQ(names(device("Kitchen") + "/Recipes"), QStringList()) << int(strategy);
    }
}

// The sender has moved the list aside to rewrite it when the receiver reads and empties that
// claimed list: the sender starts again from the list as it is then, and its recipes still arrive.
TEST_F(QLMDropboxControllerRecipesTest, ASenderWhoseClaimedListWasReadMeanwhileStartsAgain)
{
    auto receiver = computer("Kitchen", "KITCHEN");
    ASSERT_EQ(gate(*receiver), device("Kitchen"));
    writePlist(device("Kitchen") + "/Recipes/Recipes.plist", QVariantList { recipe("Old", 1) });
    QLMKitchoraDevice kitchen;
    kitchen.setDropboxPath(device("Kitchen"));
    auto sender = computer("Study", "STUDY");
    session->faults().hold(DBOperation::Any);
    sender->addRecipesToDevice({ recipe("New", 11) }, kitchen);
    // Holding everything from before the send shows that moving the list aside is the sender's
    // first operation.
    ASSERT_EQ(session->faults().held().size(), 1); // the move of the list aside
    session->faults().release(0);
    run();
    // Holding stops while the sender waits to read its moved-aside list, so the receiver's reading
    // runs in full, finds that claimed list, hands out Old and deletes it.
    ASSERT_EQ(session->faults().held().size(), 1); // the reading of the list moved aside
    session->faults().stopHolding();
    EXPECT_EQ(receive(*receiver), QStringList({ "Old" }));
    // Once released, the sender finds that its claimed list is gone. It starts again from the
    // current folder, so the final list holds only New.
    session->faults().releaseAll();
    run();
    EXPECT_EQ(namesIn(readPlist(device("Kitchen") + "/Recipes/Recipes.plist")), QStringList({ "New" }));
    EXPECT_EQ(receive(*receiver), QStringList({ "New" }));
}

// The process ends after the files were read but before the recipes were handed out and saved:
// the next run receives them all.
TEST_F(QLMDropboxControllerRecipesTest, AKillBetweenReadingAndSavingLosesNothing)
{
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("A", 1), recipe("B", 2) });
    writePlist(device("Mac") + "/Recipes/C-3.plist", recipe("C", 3));
    {
        auto mac = computer("Mac", "OURS");
        // The listing of the Images folder is held, so the reading stops after the plist files
        // were read but before any recipe is handed out. When the block ends, that controller is
        // destroyed with the listing still pending.
        session->faults().hold(DBOperation::LoadMetadata, device("Mac") + "/Recipes/Images");
        int calls = 0;
        mac->processRecipePlistsAndImagesIndividuallyWithBlock([&](const QVariantMap&, const QByteArray&) {
            ++calls;
            return true;
        });
        run();
        ASSERT_EQ(session->faults().held().size(), 1);
        EXPECT_EQ(calls, 0);
    }
    // A new controller on the same folder must still find all three recipes. This shows that no
    // file was deleted before its recipes were handed out.
    session->faults().reset();
    auto again = computer("Mac", "OURS");
    QStringList received = receive(*again);
    received.sort();
    EXPECT_EQ(received, QStringList({ "A", "B", "C" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes"), QStringList());
}

// A picture that cannot be fetched holds nothing up: its recipe arrives without it, and the
// picture stays for the next poll while the recipe's file goes.
TEST_F(QLMDropboxControllerRecipesTest, APictureThatDoesNotLoadStaysAndItsRecipeStillArrives)
{
    auto mac = computer("Mac", "OURS");
    writePlist(
        device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("Soup", 42), recipe("Tea", 43) });
    write(device("Mac") + "/Recipes/Images/42-imageData.jpg", "soup-jpeg");
    write(device("Mac") + "/Recipes/Images/43-imageData.jpg", "tea-jpeg");
    // Loading the soup picture fails once. Soup is still handed out without it, Recipes.plist is
    // deleted, and the picture stays in Images for the next poll.
    session->faults().failNext(1, DBOperation::LoadFile, device("Mac") + "/Recipes/Images/42-imageData.jpg");
    QStringList received = receive(*mac);
    received.sort();
    EXPECT_EQ(received, QStringList({ "Soup", "Tea+tea-jpeg" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes"), QStringList({ "Images" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes/Images"), QStringList({ "42-imageData.jpg" }));
}

// The launch, the window coming forward and the poll all ask at once: one reading runs, the
// requests made meanwhile become one further reading, which takes only what arrived since.
TEST_F(QLMDropboxControllerRecipesTest, ReadingsAskedForWhileOneRunsBecomeOneFollowUp)
{
    auto mac = computer("Mac", "OURS");
    ASSERT_EQ(gate(*mac), device("Mac"));
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("A"), recipe("B", 2) });
    QStringList first, second, third;
    auto into = [](QStringList& got) {
        return [&got](const QVariantMap& plist, const QByteArray&) {
            got << plist.value("name").toString();
            return true;
        };
    };
    // Holding the Images listing keeps the first reading open while the other two requests arrive.
    session->faults().hold(DBOperation::LoadMetadata, device("Mac") + "/Recipes/Images");
    mac->processRecipePlistsAndImagesIndividuallyWithBlock(into(first));
    run();
    ASSERT_EQ(session->faults().held().size(), 1);
    // Both requests are made while the first reading runs. Only the later block is kept, and it
    // runs once, as a single follow-up reading.
    mac->processRecipePlistsAndImagesIndividuallyWithBlock(into(second));
    mac->processRecipePlistsAndImagesIndividuallyWithBlock(into(third));
    // C-3 is written after the requests, and the follow-up still receives it; it does not hand out
    // A and B a second time.
    writePlist(device("Mac") + "/Recipes/C-3.plist", recipe("C", 3));
    run();
    // No second reading starts while one is in progress.
    EXPECT_EQ(session->faults().held().size(), 1); // nothing else started meanwhile
    EXPECT_TRUE(mac->readingRecipes());

    session->faults().stopHolding();
    session->faults().releaseAll();
    run();
    first.sort();
    EXPECT_EQ(first, QStringList({ "A", "B" }));
    EXPECT_EQ(second, QStringList()); // replaced by the later request
    EXPECT_EQ(third, QStringList({ "C" }));
    EXPECT_FALSE(mac->readingRecipes());
    EXPECT_EQ(names(device("Mac") + "/Recipes"), QStringList());
}

// A file whose deletion has not answered yet is still listed; the next reading leaves it alone.
TEST_F(QLMDropboxControllerRecipesTest, AFileBeingDeletedIsNotReceivedAgain)
{
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("A") });
    write(device("Mac") + "/Recipes/Images/7-imageData.jpg", "b-jpeg");
    writePlist(device("Mac") + "/Recipes/B-7.plist", recipe("B", 7));
    // Deletions are held, so the three files handed out (the list, B-7.plist and its picture) are
    // still listed when the next reading runs.
    session->faults().hold(DBOperation::DeletePath);
    QStringList received = receive(*mac);
    received.sort();
    EXPECT_EQ(received, QStringList({ "A", "B+b-jpeg" }));
    ASSERT_EQ(session->faults().held().size(), 3);

    writePlist(device("Mac") + "/Recipes/C-3.plist", recipe("C", 3));
    // That reading hands out only the new C, skipping the files whose deletion is still pending.
    EXPECT_EQ(receive(*mac), QStringList({ "C" }));
    session->faults().stopHolding();
    session->faults().releaseAll();
    run();
    // Once the deletions go through, the now empty Images folder is all that remains.
    EXPECT_EQ(names(device("Mac") + "/Recipes"), QStringList({ "Images" }));
    EXPECT_EQ(names(device("Mac") + "/Recipes/Images"), QStringList());
}

// A file goes only once every recipe it held was made; the next reading hands them out again.
TEST_F(QLMDropboxControllerRecipesTest, AFileWithARecipeNotMadeStaysForTheNextReading)
{
    // B is reported as not made, so Recipes.plist, which also holds A, is kept, while C-3.plist,
    // whose only recipe was made, is deleted.
    auto mac = computer("Mac", "OURS");
    writePlist(device("Mac") + "/Recipes/Recipes.plist", QVariantList { recipe("A", 1), recipe("B", 2) });
    writePlist(device("Mac") + "/Recipes/C-3.plist", recipe("C", 3));
    QStringList received;
    auto allButB = [&](const QVariantMap& plist, const QByteArray&) {
        received << plist.value("name").toString();
        return plist.value("name") != "B";
    };
    mac->processRecipePlistsAndImagesIndividuallyWithBlock(allButB);
    run();
    const QStringList left = names(device("Mac") + "/Recipes");
    ASSERT_EQ(left.size(), 1);
    // The kept list no longer carries its original name; it is now named "Recipes-" followed by a
    // suffix.
    EXPECT_TRUE(left.first().startsWith("Recipes-")) << left.first().toStdString();

    received.clear();
    mac->processRecipePlistsAndImagesIndividuallyWithBlock(allButB);
    run();
    received.sort();
    EXPECT_EQ(received, QStringList({ "A", "B" }));
    // The next reading hands out A and B again and leaves that same file under the same name.
    EXPECT_EQ(names(device("Mac") + "/Recipes"), left);
}
