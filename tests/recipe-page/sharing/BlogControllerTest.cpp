// The blog sheet with a loopback WordPress blog and a fake keyring: its step buttons and tab
// moves, posting and what the sheet then says, the address and password rules, the keyring,
// HTML to copy, the template files.
#include "BlogController.h"

#include "AGKeychain.h"
#include "CardFixture.h"
#include "EventLoopWait.h"
#include "ImageMO.h"
#include "KeychainStore.h"
#include "WordPressBlogStub.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

// An in-memory KeychainStore keyed by account, name and kind joined with '|'. With missing set,
// find and store fail with an error, while remove always succeeds. stores counts only the writes
// that went through, so a test can tell whether a post rewrote the password.
class MemoryKeychain : public KeychainStore
{
public:
    bool find(const Attributes& a, std::optional<QString>* password, QString* error) override
    {
        if (missing) {
            *error
                = QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
            return false;
        }
        const auto found = items.constFind(a.account + u'|' + a.name + u'|' + a.kind);
        *password = found == items.constEnd() ? std::nullopt : std::optional<QString>(*found);
        return true;
    }
    bool store(const Attributes& a, const QString& password, QString* error) override
    {
        if (missing) {
            *error = QStringLiteral("no keyring");
            return false;
        }
        ++stores;
        items.insert(a.account + u'|' + a.name + u'|' + a.kind, password);
        return true;
    }
    bool remove(const Attributes& a, QString*) override
    {
        items.remove(a.account + u'|' + a.name + u'|' + a.kind);
        return true;
    }
    QHash<QString, QString> items;
    int stores = 0;
    bool missing = false; // as on a desktop without a Secret Service
};

using Action = BlogController::StepAction;

// The credentials blogStub is built with below. A post using another password is refused, as the
// refusal table shows.
const QString cook = QStringLiteral("cook");
const QString appPassword = QStringLiteral("abcd efgh ijkl mnop");

class BlogControllerTest : public CardFixture
{
protected:
    // Points AGKeychain at the in-memory store before any sheet is made. The main window gets a
    // fixed geometry that the sheet-placement checks measure against. The recipe has one
    // direction, so the posted content can be checked for it.
    void SetUp() override
    {
        CardFixture::SetUp();
        AGKeychain::setStore(&keychain);
        mainWindow.setGeometry(100, 100, 1000, 700);
        recipe = bareRecipe(QStringLiteral("Onion Soup"));
        addItem(recipe, QStringLiteral("Direction"), 1, QStringLiteral("Slice"));
    }
    // Destroys the sheet before letting the stub settle. Then it detaches AGKeychain from
    // keychain, so the global no longer points at this test's store once the test object is gone.
    void TearDown() override
    {
        sheet.reset();
        blogStub.settle();
        AGKeychain::setStore(nullptr);
        CardFixture::TearDown();
    }

    // Wires the sheet to the fixture. The currentRecipe outlet reads the member on each call, so a
    // test can change it after the sheet exists. The support folder is the temporary directory
    // where the user's template file is looked for, and marsEdit is captured by value. A new sheet
    // replaces and destroys the previous one.
    BlogController& makeSheet(bool marsEdit = false)
    {
        BlogController::Outlets outlets;
        outlets.currentRecipe = [this] { return currentRecipe; };
        outlets.applicationSupportFolder = support.path();
        outlets.marsEditInstalled = [marsEdit] { return marsEdit; };
        sheet = std::make_unique<BlogController>(std::move(outlets), &mainWindow);
        return *sheet;
    }

    // A fresh sheet opened on the recipe with the platform and edit-preview choice.
    BlogController& openSheet(qint64 platform, bool editPreview)
    {
        // The defaults are written before the sheet is made, so both the new sheet and its opening
        // see them.
        defaults().setInteger(platform, BlogController::bloggingPlatform);
        defaults().setInteger(editPreview ? 1 : 0, BlogController::editPreviewFlag);
        BlogController& blog = makeSheet();
        blog.blog(recipe);
        return blog;
    }

    // Types the blog's address and the credentials into the WordPress tab.
    static void fill(
        BlogController& blog, const QString& address, const QString& user, const QString& password)
    {
        blog.addressField()->setText(address);
        blog.usernameField()->setText(user);
        blog.passwordField()->setText(password);
    }

    // Clicks Post and waits for the blog's answer.
    void post(BlogController& blog)
    {
        // This helper asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test on a
        // failure here.
        ASSERT_EQ(blog.currentTab(), BlogController::BlogWordPressTab);
        QTest::mouseClick(blog.postButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&blog] { return !blog.isPostPending(); }));
    }

    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    // Tests expect this to rise by one for each published post and to stay put after a refusal.
    qint64 cookCount() const { return recipe->valueForKey(QStringLiteral("cookCount")).toLongLong(); }

    QWidget mainWindow;
    QTemporaryDir support;
    WordPressBlogStub blogStub { cook, appPassword };
    MemoryKeychain keychain;
    RecipeMO* recipe = nullptr;
    // What the currentRecipe outlet returns; it stays null unless a test sets it.
    ManagedObject* currentRecipe = nullptr;
    std::unique_ptr<BlogController> sheet;
};

struct ButtonCase {
    bool editPreview;
    qint64 platform;
    const char* platformNext; // "Next" or "Publish": title and action alike
    const char* previewStep; // the preview tab's step button
};

// Platform 0 is WordPress, 1 is MarsEdit and 15 is HTML to copy, as the later tests show. With
// edit-preview on, the platform tab always leads to the preview, so its button says Next, and the
// preview's button publishes only for MarsEdit. With edit-preview off, MarsEdit publishes straight
// from the platform tab. Post always publishes, and the title field is hidden only for platform
// 15.
TEST_F(BlogControllerTest, StepButtonTable)
{
    const ButtonCase cases[] = {
        { true, 0, "Next", "Next" },
        { true, 1, "Next", "Publish" },
        { true, 15, "Next", "Next" },
        { false, 0, "Next", "Next" },
        { false, 1, "Publish", "Publish" },
        { false, 15, "Next", "Next" },
    };
    // Title and action must agree, so the expected action is derived from the expected title.
    auto actionFor = [](const char* title) {
        return QString::fromLatin1(title) == u"Publish" ? Action::Publish : Action::NextStep;
    };
    for (const ButtonCase& c : cases) {
        defaults().setInteger(c.platform, BlogController::bloggingPlatform);
        defaults().setInteger(c.editPreview ? 1 : 0, BlogController::editPreviewFlag);
        // MarsEdit is reported installed so that platform 1 is a valid choice here.
        BlogController& blog = makeSheet(/*marsEdit*/ true);
        // Applies the stored platform to the sheet without opening it on a recipe.
        blog.selectPlatform();
        const std::string what = "platform " + std::to_string(c.platform) + (c.editPreview ? " edit" : "");
        EXPECT_EQ(blog.platform(), c.platform) << what;
        EXPECT_EQ(blog.platformNextButton()->text(), QString::fromLatin1(c.platformNext)) << what;
        EXPECT_EQ(blog.actionOf(blog.platformNextButton()), actionFor(c.platformNext)) << what;
        EXPECT_EQ(blog.publishButton()->text(), QString::fromLatin1(c.previewStep)) << what;
        EXPECT_EQ(blog.actionOf(blog.publishButton()), actionFor(c.previewStep)) << what;
        EXPECT_EQ(blog.postButton()->text(), QStringLiteral("Post")) << what;
        EXPECT_EQ(blog.actionOf(blog.postButton()), Action::Publish) << what;
        EXPECT_EQ(blog.titleField()->isHidden(), c.platform == 15) << what;
    }
}

struct MoveCase {
    qint64 platform;
    bool editPreview;
    const char* from;
    const char* next; // the tab after nextStep
    const char* previous; // the tab after previousStep
};

// From the last step, nextStep stays put. previousStep goes back to the preview only when
// edit-preview is on. For example, platform 0 with editing goes Platform, Preview, WordPress,
// while without editing Platform leads straight to WordPress.
TEST_F(BlogControllerTest, TabMoveTable)
{
    const MoveCase cases[] = {
        { 0, false, "BlogPlatform", "BlogWordPress", "BlogPlatform" },
        { 0, true, "BlogPlatform", "BlogPreview", "BlogPlatform" },
        { 0, true, "BlogPreview", "BlogWordPress", "BlogPlatform" },
        { 0, true, "BlogWordPress", "BlogWordPress", "BlogPreview" },
        { 0, false, "BlogWordPress", "BlogWordPress", "BlogPlatform" },
        { 15, true, "BlogPlatform", "BlogPreview", "BlogPlatform" },
        { 15, false, "BlogPlatform", "BlogCopy", "BlogPlatform" },
        { 15, true, "BlogPreview", "BlogCopy", "BlogPlatform" },
        { 15, true, "BlogCopy", "BlogCopy", "BlogPreview" },
        { 15, false, "BlogCopy", "BlogCopy", "BlogPlatform" },
    };
    for (const MoveCase& c : cases) {
        BlogController& blog = openSheet(c.platform, c.editPreview);
        const std::string what = std::string(c.from) + " platform " + std::to_string(c.platform)
            + (c.editPreview ? " edit" : "");
        // Each move changes the tab, so the start tab is selected again before each move.
        blog.selectTab(QString::fromLatin1(c.from));
        blog.nextStep();
        EXPECT_EQ(blog.currentTab(), QString::fromLatin1(c.next)) << what;
        blog.selectTab(QString::fromLatin1(c.from));
        blog.previousStep();
        EXPECT_EQ(blog.currentTab(), QString::fromLatin1(c.previous)) << what;
    }
}

TEST_F(BlogControllerTest, PostingPublishesTheRecipeAndShowsItsLink)
{
    BlogController& blog = openSheet(0, true);
    ASSERT_TRUE(blog.isVisible());
    // Walks the steps with real clicks, as a user would. The title typed differs from the recipe's
    // name, so the test can check that the post uses the typed one.
    QTest::mouseClick(blog.platformNextButton(), Qt::LeftButton);
    ASSERT_EQ(blog.currentTab(), BlogController::BlogPreviewTab);
    blog.titleField()->setText(QStringLiteral("Tonight's soup"));
    QTest::mouseClick(blog.publishButton(), Qt::LeftButton);
    ASSERT_EQ(blog.currentTab(), BlogController::BlogWordPressTab);
    // The username is typed with blanks around it; the username saved at the end is plain "cook".
    fill(blog, blogStub.baseURL().toString(), QStringLiteral(" cook "), appPassword);

    QTest::mouseClick(blog.postButton(), Qt::LeftButton);
    // Right after the click the request is still out: Post is disabled and the progress indicator
    // is shown.
    EXPECT_TRUE(blog.isPostPending());
    EXPECT_FALSE(blog.postButton()->isEnabled());
    EXPECT_FALSE(blog.postProgressIndicator()->isHidden());
    ASSERT_TRUE(waitUntil([&blog] { return !blog.isPostPending(); }));

    // On failure the message prints the sheet's error text.
    ASSERT_EQ(blogStub.posts.size(), 1) << blog.errorField()->text().toStdString();
    EXPECT_EQ(blogStub.posts[0].value("title").toString(), QStringLiteral("Tonight's soup"));
    EXPECT_TRUE(blogStub.posts[0].value("content").toString().contains(QStringLiteral("Onion Soup")));
    EXPECT_TRUE(blogStub.posts[0].value("content").toString().contains(QStringLiteral("Slice")));
    EXPECT_EQ(blogStub.posts[0].value("status").toString(), QStringLiteral("publish"));

    // The sheet stays up to say where the post is, and counts the cook once.
    const QString link = blogStub.baseURL().toString() + QStringLiteral("?p=42");
    EXPECT_TRUE(blog.isVisible());
    EXPECT_EQ(blog.postedLink(), QUrl(link));
    EXPECT_FALSE(blog.postedField()->isHidden());
    EXPECT_TRUE(blog.postedField()->text().contains(QStringLiteral("href=\"%1\"").arg(link)));
    EXPECT_TRUE(blog.errorField()->isHidden());
    EXPECT_TRUE(blog.postButton()->isHidden());
    EXPECT_FALSE(blog.wordPressCloseButton()->isHidden());
    EXPECT_EQ(cookCount(), 1);

    // What the user typed is there next time, except the password (not asked to be remembered).
    EXPECT_EQ(defaults().stringForKey(BlogController::blogAddress), blogStub.baseURL().toString());
    EXPECT_EQ(defaults().stringForKey(BlogController::blogUsername), cook);
    EXPECT_EQ(keychain.stores, 0);
    // Closing also drops the sheet's recipe.
    QTest::mouseClick(blog.wordPressCloseButton(), Qt::LeftButton);
    EXPECT_FALSE(blog.isVisible());
    EXPECT_EQ(blog.currentRecipe(), nullptr);
}

// requests counts what reached the blog. It is 0 when the sheet refuses before sending (plain
// http, no address, no user or no password), 1 for the refused password, and 2 for the address
// with no WordPress behind it. "<stub>" is replaced by the stub's base URL, so "<stub>shop" is a
// path under it.
struct RefusalCase {
    const char* what;
    QString address; // "<stub>" for the loopback blog
    QString user;
    QString password;
    const char* messagePart;
    int requests; // that reached the blog
};

TEST_F(BlogControllerTest, ARefusedPostShowsWhyAndCountsNothing)
{
    const RefusalCase cases[] = {
        { "wrong password", QStringLiteral("<stub>"), cook, QStringLiteral("nope"),
            "The provided password is an invalid application password.", 1 },
        { "not WordPress", QStringLiteral("<stub>shop"), cook, appPassword, "No WordPress blog answers at",
            2 },
        { "plain http", QStringLiteral("http://blog.example.org"), cook, appPassword, "https://", 0 },
        { "no address", QString(), cook, appPassword, "Enter your blog's address", 0 },
        { "no password", QStringLiteral("<stub>"), cook, QString(), "application password", 0 },
        { "no user", QStringLiteral("<stub>"), QString(), appPassword, "application password", 0 },
    };
    // Each case gets a fresh sheet and a cleared request log, so counts and messages belong to
    // that case alone.
    for (const RefusalCase& c : cases) {
        blogStub.clearRequests();
        BlogController& blog = openSheet(0, false);
        // Without edit-preview, platform 0 goes from the platform tab straight to the WordPress
        // tab.
        blog.nextStep();
        QString address = c.address;
        address.replace(QStringLiteral("<stub>"), blogStub.baseURL().toString());
        fill(blog, address, c.user, c.password);
        ASSERT_NO_FATAL_FAILURE(post(blog));
        EXPECT_EQ(blogStub.requests().size(), c.requests) << c.what;
        EXPECT_FALSE(blog.errorField()->isHidden()) << c.what;
        EXPECT_TRUE(blog.errorField()->text().contains(QString::fromUtf8(c.messagePart)))
            << c.what << ": " << blog.errorField()->text().toStdString();
        EXPECT_TRUE(blog.postedField()->isHidden()) << c.what;
        // After a refusal Post is enabled again, so the fields can be corrected and the post
        // retried.
        EXPECT_TRUE(blog.postButton()->isEnabled()) << c.what;
        EXPECT_TRUE(blog.isVisible()) << c.what;
    }
    EXPECT_TRUE(blogStub.posts.isEmpty());
    EXPECT_EQ(cookCount(), 0);
}

TEST_F(BlogControllerTest, TheKeyringKeepsThePasswordUnderTheBlogAndUser)
{
    // With saving on, the checkbox starts checked and a successful post stores the password in the
    // keyring.
    defaults().setBool(true, BlogController::saveBlogPassword);
    BlogController& blog = openSheet(0, false);
    blog.nextStep();
    ASSERT_TRUE(blog.savePasswordCheckbox()->isChecked());
    const QString address = blogStub.baseURL().toString();
    fill(blog, address, cook, appPassword);
    ASSERT_NO_FATAL_FAILURE(post(blog));
    ASSERT_EQ(blogStub.posts.size(), 1);
    // The stub's base URL ends with a slash. The keyring item names the site without it, while the
    // address field shows the text as typed (see the reopened sheet below).
    const QString site = address.chopped(1); // the address as kept: no trailing slash
    EXPECT_EQ(AGKeychain::getPasswordFromKeychainItem(
                  BlogController::keychainItemName(site, cook), BlogController::kKeychainItemKind, cook),
        appPassword);
    EXPECT_EQ(
        BlogController::keychainItemName(site, cook), QStringLiteral("WordPress (cook at %1)").arg(site));
    EXPECT_TRUE(blog.noteField()->isHidden());
    // Never in the settings.
    ASSERT_TRUE(defaults().synchronize());
    // Reads the settings file directly as INI so that every key is seen. The username must be
    // among the keys, and no value may hold the password.
    const QStringList keys = QSettings(defaults().fileName(), QSettings::IniFormat).allKeys();
    EXPECT_TRUE(keys.contains(BlogController::blogUsername));
    for (const QString& key : keys)
        EXPECT_FALSE(defaults().objectForKey(key).toString().contains(appPassword)) << key.toStdString();

    // An equal password is not written again.
    ASSERT_NO_FATAL_FAILURE(post(blog));
    EXPECT_EQ(keychain.stores, 1);

    // Next time the sheet fills the password for the same blog and user, and not for another user.
    BlogController& again = openSheet(0, false);
    again.nextStep();
    EXPECT_EQ(again.addressField()->text(), address);
    EXPECT_EQ(again.usernameField()->text(), cook);
    EXPECT_EQ(again.passwordField()->text(), appPassword);
    // With the password cleared and another user typed, the lookup finds no item, since the item
    // name holds both site and user.
    again.passwordField()->clear();
    again.usernameField()->setText(QStringLiteral("baker"));
    again.lookupPassword();
    EXPECT_TRUE(again.passwordField()->text().isEmpty());
}

TEST_F(BlogControllerTest, WithoutAKeyringThePostIsMadeAndTheUserTold)
{
    // The keyring fails on every lookup and write, yet the post must still go out; the failure
    // shows only as a note beside the link.
    keychain.missing = true;
    defaults().setBool(true, BlogController::saveBlogPassword);
    BlogController& blog = openSheet(0, false);
    blog.nextStep();
    fill(blog, blogStub.baseURL().toString(), cook, appPassword);
    ASSERT_NO_FATAL_FAILURE(post(blog));
    EXPECT_EQ(blogStub.posts.size(), 1);
    EXPECT_FALSE(blog.postedField()->isHidden());
    EXPECT_FALSE(blog.noteField()->isHidden());
    EXPECT_TRUE(blog.noteField()->text().contains(QStringLiteral("keyring could not be reached")));
}

TEST_F(BlogControllerTest, HtmlToCopyShowsThePostAndDoneCountsIt)
{
    // Platform 15 without editing goes straight to the copy tab, where the generated HTML is shown
    // as text. Publish then counts the cook and closes the sheet without any request to the blog.
    BlogController& blog = openSheet(15, false);
    blog.nextStep();
    ASSERT_EQ(blog.currentTab(), BlogController::BlogCopyTab);
    EXPECT_TRUE(blog.copyView()->toPlainText().contains(
        QStringLiteral("<h2 style=\"margin-bottom: 0.2em;\">Onion Soup</h2>")));
    blog.publish();
    EXPECT_EQ(cookCount(), 1);
    EXPECT_FALSE(blog.isVisible());
    EXPECT_TRUE(blogStub.requests().isEmpty());
}

TEST_F(BlogControllerTest, MarsEditIsOfferedOnlyWhenInstalled)
{
    // The stored default is MarsEdit, and the new sheet shows it checked. With MarsEdit not
    // installed, opening the sheet switches to WordPress (platform 0) and hides the MarsEdit
    // choice.
    defaults().setInteger(1, BlogController::bloggingPlatform);
    BlogController& blog = makeSheet(false);
    ASSERT_TRUE(blog.platformRadio(BlogController::MarsEditPlatform)->isChecked());
    blog.blog(recipe);
    EXPECT_TRUE(blog.platformRadio(BlogController::WordPressPlatform)->isChecked());
    EXPECT_EQ(blog.platform(), 0);
    EXPECT_TRUE(blog.platformRadio(BlogController::MarsEditPlatform)->isHidden());

    BlogController& installed = makeSheet(true);
    installed.blog(recipe);
    EXPECT_FALSE(installed.platformRadio(BlogController::MarsEditPlatform)->isHidden());
    EXPECT_TRUE(installed.platformRadio(BlogController::MarsEditPlatform)->isEnabled());
}

TEST_F(BlogControllerTest, TheSheetIsForTheGivenRecipeElseThePagesAndNeverForNone)
{
    // With no recipe given and the outlet returning null, the sheet stays closed. A given recipe
    // wins over the outlet's recipe and fills the title. When null is given, the outlet's recipe
    // is used.
    BlogController& blog = makeSheet();
    blog.blog(nullptr);
    EXPECT_FALSE(blog.isVisible());
    EXPECT_EQ(blog.currentRecipe(), nullptr);

    RecipeMO* other = bareRecipe(QStringLiteral("Pie"));
    currentRecipe = other;
    blog.blog(recipe);
    EXPECT_EQ(blog.currentRecipe(), recipe);
    EXPECT_EQ(blog.titleField()->text(), QStringLiteral("Onion Soup"));
    blog.cancel();
    blog.blog(nullptr);
    EXPECT_EQ(blog.currentRecipe(), other);
    EXPECT_TRUE(blog.isVisible());
}

TEST_F(BlogControllerTest, TheUsersTemplateIsReadAndTheEditedOneSavedWhenEditingIsOn)
{
    // The user's template lives in the support folder handed to the sheet; with edit-preview on,
    // it is loaded into the editing view.
    const QString path = QDir(support.path()).filePath(QStringLiteral("blogtemplate.html"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<h1>[[Title]]</h1>");
    }
    BlogController& blog = openSheet(15, true);
    EXPECT_EQ(blog.editingView()->toPlainText(), QStringLiteral("<h1>[[Title]]</h1>"));
    // On the preview tab the sheet widens to the main window's width less 50, inset 25 from its
    // left edge at the same top. Going back to the platform tab restores the size it had before.
    blog.selectTab(BlogController::BlogPreviewTab);
    EXPECT_FALSE(blog.editingView()->isReadOnly());
    EXPECT_EQ(blog.geometry().width(), mainWindow.geometry().width() - 50);
    EXPECT_EQ(blog.geometry().x(), mainWindow.geometry().x() + 25);
    EXPECT_EQ(blog.geometry().y(), mainWindow.geometry().y());
    blog.selectTab(BlogController::BlogPlatformTab);
    EXPECT_EQ(blog.size(), blog.originalWindowSize());

    // A group the recipe lacks shows its error in the preview instead of HTML.
    blog.editingView()->setPlainText(QStringLiteral("<li>[[%Steps%]]</li>"));
    EXPECT_TRUE(blog.webView()->toPlainText().contains(QStringLiteral("[[%Steps%]]")));
    blog.editingView()->setPlainText(QStringLiteral("<p>[[Title]] & more</p>"));
    EXPECT_TRUE(blog.webView()->toPlainText().contains(QStringLiteral("Onion Soup & more")));
    // Cancelling with editing on writes the editing view's text to the user's file byte for byte.
    blog.cancel();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("<p>[[Title]] & more</p>"));

    // Editing off: the edits stay unsaved; an empty user file gives the program's template.
    BlogController& again = openSheet(15, false);
    // With editing off, even an emptied editing view is not written: the file keeps its earlier
    // length.
    again.editingView()->setPlainText(QString());
    again.cancel();
    EXPECT_EQ(QFile(path).size(), qint64(strlen("<p>[[Title]] & more</p>")));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    BlogController& fresh = openSheet(15, false);
    EXPECT_TRUE(fresh.editingView()->toPlainText().contains(QStringLiteral("[[%Directions%]]")));
    // resetTemplate loads the program's template again, which also holds the ingredient group.
    fresh.resetTemplate();
    EXPECT_TRUE(fresh.editingView()->toPlainText().contains(QStringLiteral("[[%Ingredients%]]")));
}

// With real pixels set, the preview's HTML holds a JPEG data URI. The preview document must have a
// resource for that URI, whether it is stored as an image, a pixmap or raw bytes.
TEST_F(BlogControllerTest, ThePreviewShowsTheEmbeddedPicture)
{
    auto* image = dynamic_cast<ImageMO*>(insert(QStringLiteral("Image")));
    ASSERT_TRUE(image);
    recipe->setValueForKey(QVariant::fromValue<ManagedObject*>(image), QStringLiteral("image"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(image->setData(picture));
    BlogController& blog = openSheet(15, true);
    blog.editingView()->setPlainText(QStringLiteral("<p>[[Image]]</p>"));
    const QString html = blog.webView()->toHtml();
    const qsizetype start = html.indexOf(QStringLiteral("data:image/jpeg;base64,"));
    ASSERT_GE(start, 0);
    const QString source = html.mid(start, html.indexOf(u'"', start) - start);
    const QVariant loaded = blog.webView()->document()->resource(QTextDocument::ImageResource, QUrl(source));
    EXPECT_FALSE(loaded.value<QImage>().isNull() && loaded.value<QPixmap>().isNull()
        && loaded.toByteArray().isEmpty());
}

} // namespace
