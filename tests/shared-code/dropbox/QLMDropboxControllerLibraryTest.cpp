#include "DBSession.h"
#include "ImageCoding.h"
#include "ImageMO.h"
#include "Jpeg2000.h"
#include "ModelStoreFixture.h"
#include "PropertyList.h"
#include "QLMDropboxController.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RecipeMO.h"
#include "UserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace
{

// Recipes other devices left in this computer's folder, received into a real library store.
class QLMDropboxControllerLibraryTest : public ModelStoreFixture
{
protected:
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        library = makeCollection(QStringLiteral("RBCollectionKindMainLibrary"));
        root = QFileInfo(rootDir.path()).canonicalFilePath();
        session->linkFolder(root);
        DBSession::setSharedSession(session);
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        DBSession::setSharedSession(nullptr);
        ModelStoreFixture::TearDown();
    }
    void run()
    {
        for (int pass = 0; pass < 30; ++pass) {
            clock.advance(0);
            QThreadPool::globalInstance()->waitForDone();
        }
    }
    // The property list a device would send for a recipe of this name.
    QVariantMap sentRecipe(const QString& name, const QVariant& onlineID)
    {
        ManagedObject* source = insertNamed("Recipe", name);
        clock.advance(0);
        QVariantMap plist = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(source).value();
        plist.insert("onlineID", onlineID);
        context->deleteObject(source);
        context->processPendingChanges();
        return plist;
    }
    void leave(const QVariantList& recipes)
    {
        const QString path = root + "/Kitchora/Devices/Mac/Recipes/Recipes.plist";
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(PropertyList::writePropertyList(recipes, path, PropertyList::Format::Binary));
    }
    // Receives as the source list does; answers how many recipes were made.
    int receive()
    {
        int made = 0;
        dropbox.processRecipePlistsAndImagesIndividuallyWithBlock(
            [&](const QVariantMap& plist, const QByteArray& image) {
                const bool one = !plist.isEmpty() && dropbox.recipeManagedObjectFromPlist(plist, image);
                made += one ? 1 : 0;
                return one;
            });
        run();
        return made;
    }
    QStringList namesInLibrary()
    {
        QStringList names;
        for (ManagedObject* recipe : library->objectsForKey("recipes"))
            names << recipe->valueForKey("name").toString();
        names.sort();
        return names;
    }

    ManagedObject* library = nullptr;
    QTemporaryDir rootDir;
    QString root;
    std::shared_ptr<DBSession> session = std::make_shared<DBSession>("librarykey", "secret", kDBRootDropbox);
    QLMDropboxController dropbox { { "Mac", "OURS", "7" }, [](const QString&) {} };
};

} // namespace

TEST_F(QLMDropboxControllerLibraryTest, ReceivedRecipesAreSavedIntoTheLibraryAndMadeOnceEach)
{
    const QVariantList recipes { sentRecipe("Soup", 9),
        sentRecipe("Bread", "0A0B0C0D-0000-0000-0000-000000000001") };
    ASSERT_TRUE(context->save());
    leave(recipes);
    EXPECT_EQ(receive(), 2);
    EXPECT_EQ(namesInLibrary(), QStringList({ "Bread", "Soup" }));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(QDir(root + "/Kitchora/Devices/Mac/Recipes").entryList(QDir::Files), QStringList());

    // The same recipes delivered again (a reading cut short before their file went) are not
    // made a second time.
    leave(recipes);
    receive();
    EXPECT_EQ(namesInLibrary(), QStringList({ "Bread", "Soup" }));
}

// A photo arrives as the library keeps pictures (JPEG 2000, its longer side KRMaxImageSize),
// whatever thread prepared it, and its file goes once the recipe is saved.
TEST_F(QLMDropboxControllerLibraryTest, AReceivedPhotoIsKeptAsTheLibraryKeepsPictures)
{
    const QVariantList recipes { sentRecipe("Soup", 9) };
    ASSERT_TRUE(context->save());
    leave(recipes);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkYellow);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG"));
    const QString pictures = root + "/Kitchora/Devices/Mac/Recipes/Images";
    QDir().mkpath(pictures);
    QFile file(pictures + "/9-imageData.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();

    EXPECT_EQ(receive(), 1);
    const QList<ManagedObject*> soups = library->objectsForKey("recipes");
    ASSERT_EQ(soups.size(), 1);
    EXPECT_TRUE(soups.first()->valueForKey("hasImage").toBool());
    const QByteArray stored = soups.first()->valueForKeyPath("image.data").toByteArray();
    EXPECT_TRUE(stored.startsWith(Jpeg2000::jp2Signature()));
    const QImage kept = ImageCoding::imageFromData(stored);
    EXPECT_EQ(std::max(kept.width(), kept.height()), int(KRMaxImageSize));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files), QStringList());
}

// A recipe without an identifier is known by what it holds: its file kept for another recipe of
// it that could not be made, or the same recipe left again, does not make it twice.
TEST_F(QLMDropboxControllerLibraryTest, ARecipeWithoutAnIdentifierIsMadeOnce)
{
    QVariantMap soup = sentRecipe("Soup", 0);
    soup.remove("onlineID");
    soup.remove("id");
    ASSERT_EQ(QLMDropboxController::recipeIdentifier(soup), QString());
    ASSERT_TRUE(context->save());
    const QVariantMap noCard { { "name", "No card" }, { "onlineID", 12 } };
    leave({ soup, noCard });

    EXPECT_EQ(receive(), 1);
    EXPECT_EQ(namesInLibrary(), QStringList({ "Soup" }));
    // The file stays for the recipe that was not made; reading it again makes no second soup.
    const QString recipes = root + "/Kitchora/Devices/Mac/Recipes";
    EXPECT_EQ(QDir(recipes).entryList(QDir::Files).size(), 1);
    receive();
    EXPECT_EQ(namesInLibrary(), QStringList({ "Soup" }));

    leave({ soup });
    receive();
    EXPECT_EQ(namesInLibrary(), QStringList({ "Soup" }));
    EXPECT_FALSE(context->hasChanges());
}

// Recipes fetched by a web search are cached outside the library: one of them with the web
// identifier of a received recipe does not make that recipe count as received.
TEST_F(QLMDropboxControllerLibraryTest, ARecipeOnlyInTheSearchCacheDoesNotCountAsReceived)
{
    ManagedObject* cache = makeCollection(QStringLiteral("RBCollectionKindSearchCache"));
    ManagedObject* cached = insertNamed("Recipe", "Web Soup");
    cached->setValueForKey(QVariantList { QVariant::fromValue(cache) }, "collections");
    cached->setValueForKey(4711, "onlineID");
    const QVariantList recipes { sentRecipe("Soup", 4711) };
    ASSERT_TRUE(context->save());
    ASSERT_TRUE(namesInLibrary().isEmpty());
    leave(recipes);

    EXPECT_EQ(receive(), 1);
    EXPECT_EQ(namesInLibrary(), QStringList({ "Soup" }));
    EXPECT_EQ(QDir(root + "/Kitchora/Devices/Mac/Recipes").entryList(QDir::Files), QStringList());
    EXPECT_EQ(cache->objectsForKey("recipes"), QList<ManagedObject*>({ cached }));
    EXPECT_FALSE(context->hasChanges());

    // Once in the library it does count.
    leave(recipes);
    receive();
    EXPECT_EQ(namesInLibrary(), QStringList({ "Soup" }));
}

// A store that takes no saves: the received recipe is not kept, so neither its file nor its
// picture goes.
TEST_F(QLMDropboxControllerLibraryTest, AFileStaysUntilItsRecipeIsSavedInTheLibrary)
{
    const QVariantList recipes { sentRecipe("Soup", 9) };
    ASSERT_TRUE(context->save());
    closeStack();
    services.context = nullptr;
    services.library = nullptr;
    coordinator = std::make_unique<PersistentStoreCoordinator>(model.get());
    Error error;
    store = coordinator->addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, QString(),
        path, { { PersistentStoreCoordinator::ReadOnlyOption, true } }, &error);
    ASSERT_TRUE(store) << error.localizedDescription.toStdString();
    context = newContext();
    context->setUndoManager(&undoManager);
    services.context = context.get();
    ManagedObjectContext* main = context.get();
    ManagerObjectContextStateSaving::setMainContextAccess(
        { [this] { return &undoManager; }, [main] { main->processPendingChanges(); } });
    leave(recipes);
    const QString pictures = root + "/Kitchora/Devices/Mac/Recipes/Images";
    QDir().mkpath(pictures);
    QFile picture(pictures + "/9-imageData.jpg");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpeg");
    picture.close();

    EXPECT_EQ(receive(), 0);
    EXPECT_EQ(QDir(root + "/Kitchora/Devices/Mac/Recipes").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files), QStringList({ "9-imageData.jpg" }));
}

// A kill after a received recipe was saved and before its file went leaves the file to be read
// again, and maybe nothing else of the receive: the recipe is known by the receipt saved with it.
TEST_F(QLMDropboxControllerLibraryTest, ARecipeReadAgainFromItsFileIsKnownByWhatWasSavedWithIt)
{
    QVariantMap soup = sentRecipe("Soup", 0);
    QVariantMap bread = sentRecipe("Bread", 0);
    for (QVariantMap* recipe : { &soup, &bread }) {
        recipe->remove("onlineID");
        recipe->remove("id");
    }
    ASSERT_TRUE(context->save());
    const QString file = root + "/Kitchora/Devices/Mac/Recipes/Sent-1.plist";
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(
        PropertyList::writePropertyList(QVariantList { soup, bread }, file, PropertyList::Format::Binary));
    const QByteArray sent = [&file] {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }();
    EXPECT_EQ(receive(), 2);
    EXPECT_FALSE(QFileInfo::exists(file));

    // The kill took what the settings remembered; the file is as the device left it.
    UserDefaults::standardUserDefaults().removeObjectForKey(
        QLMDropboxController::QLMDropboxReceivedRecipeIdentifiersKey);
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(sent);
    again.close();
    receive();
    EXPECT_EQ(namesInLibrary(), QStringList({ "Bread", "Soup" }));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(QLMDropboxControllerLibraryTest, AFileIsNamedInReceiptsByItsNameAndContent)
{
    const QString receipt = QLMDropboxController::fileReceipt("/a/Recipes-1.plist", "bytes");
    EXPECT_EQ(QLMDropboxController::fileReceipt("/b/Recipes-1.plist", "bytes"), receipt);
    EXPECT_NE(QLMDropboxController::fileReceipt("/a/Recipes-2.plist", "bytes"), receipt);
    EXPECT_NE(QLMDropboxController::fileReceipt("/a/Recipes-1.plist", "other bytes"), receipt);
}
