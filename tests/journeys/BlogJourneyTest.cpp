// Posting a recipe to a WordPress blog from Recipe > Blog this Recipe…, against a blog on the
// loopback interface that checks each request as WordPress documents it.
#include "AGKeychain.h"
#include "BlogCodeGenerator.h"
#include "BlogController.h"
#include "Journey.h"
#include "KeychainStore.h"
#include "MainWindow.h"
#include "WebServiceStub.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString user = QStringLiteral("cook");
const QString applicationPassword = QStringLiteral("Xk3p 9QwE rT7u Zz1a");

// The desktop keyring, kept in memory: the test machine may have no Secret Service.
class JourneyKeyring : public KeychainStore
{
public:
    // An absent entry is not an error: `find` still returns true and sets the password to nullopt.
    // Entries are keyed as account, a bar, then name.
    bool find(const Attributes& a, std::optional<QString>* password, QString*) override
    {
        const auto found = items.constFind(a.account + u'|' + a.name);
        *password = found == items.constEnd() ? std::nullopt : std::optional<QString>(*found);
        return true;
    }
    bool store(const Attributes& a, const QString& password, QString*) override
    {
        // Storing again under the same account and name replaces the earlier password.
        items.insert(a.account + u'|' + a.name, password);
        return true;
    }
    bool remove(const Attributes& a, QString*) override
    {
        items.remove(a.account + u'|' + a.name);
        return true;
    }
    // The in-memory entries, keyed as "account|name", holding the stored passwords.
    QHash<QString, QString> items;
};

class BlogJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        // Routes keychain reads and writes to this fixture's in-memory keyring. TearDown sets the
        // store back to null before `keyring` is destroyed.
        AGKeychain::setStore(&keyring);
        // WordPress's posts route: Basic authentication by user name and application password,
        // a JSON body; 201 with the post's id and link, or WordPress's JSON error.
        blog.route("POST", "/wp-json/wp/v2/posts", [this](const WebServiceStub::Request& request) {
            // The expected header is "Basic " followed by the base64 of the UTF-8 text "cook:"
            // plus the application password, so any other password the sheet sends gets the 401
            // below.
            const QByteArray expected = "Basic " + (user + u':' + applicationPassword).toUtf8().toBase64();
            // The password is checked before the body, so a refused request adds nothing to
            // `posts`; the refused-password test relies on this.
            if (request.header("Authorization") != expected)
                return error(
                    401, "incorrect_password", "The provided password is an invalid application password.");
            const QJsonDocument body = QJsonDocument::fromJson(request.body);
            // Both the JSON content type and a top-level object are required, so a body that
            // parses as an array also gets 400.
            if (!request.header("Content-Type").startsWith("application/json") || !body.isObject())
                return error(400, "rest_invalid_json", "Invalid JSON body passed.");
            // Only accepted bodies are recorded, so `posts.size()` counts the posts the blog took.
            posts.append(body.object());
            // The id is fixed. The link comes from postLink() so the tests can look for that same
            // address in the sheet.
            const QJsonObject created { { "id", 7 }, { "link", postLink() } };
            return WebServiceStub::Reply::text(
                QJsonDocument(created).toJson(QJsonDocument::Compact), "application/json", 201);
        });
    }
    void TearDown() override
    {
        // Lets the stub finish any request still in flight before the keyring is unhooked and the
        // base journey is torn down.
        blog.settle();
        AGKeychain::setStore(nullptr);
        Journey::TearDown();
    }

    // The status goes both into the HTTP reply and into data.status, matching the shape of
    // WordPress's JSON errors.
    static WebServiceStub::Reply error(int status, const char* code, const char* message)
    {
        const QJsonObject body { { "code", code }, { "message", message },
            { "data", QJsonObject { { "status", status } } } };
        return WebServiceStub::Reply::text(
            QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", status);
    }

    QString postLink() const
    {
        // The link is the stub's base URL plus a fixed post path, so it points at the loopback
        // blog.
        return blog.baseURL().toString() + QStringLiteral("2024/05/afternoon-tea-scones/");
    }

    // The blog sheet over the window, once Recipe > Blog this Recipe… opened it.
    BlogController* sheet()
    {
        // Only a visible BlogController counts, so after Close hides the sheet this returns
        // nullptr; the first test checks for that.
        for (auto* dialog : window().findChildren<BlogController*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // The sheet's visible button with this text.
    static QPushButton* button(QWidget* sheet, const QString& text)
    {
        // Matching is on the exact visible text. When nothing matches, a non-fatal failure is
        // recorded and nullptr is returned.
        for (QPushButton* candidate : sheet->findChildren<QPushButton*>()) {
            if (candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        ADD_FAILURE() << "no visible button " << text.toStdString();
        return nullptr;
    }

    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        // Selecting everything first makes the typed text replace the field's contents, which is
        // how the second test swaps a wrong password for the right one.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Opens the sheet on the scones and fills the WordPress tab as the user would.
    void openWordPressTab(const QString& password)
    {
        start();
        clickRecipe(scones);
        trigger(QStringLiteral("Recipe"), QStringLiteral("Blog this Recipe…"));
        settle();
        BlogController* blogSheet = sheet();
        ASSERT_TRUE(blogSheet) << "Blog this Recipe… showed no sheet";
        QRadioButton* wordPress = nullptr;
        // Every radio button is checked: the WordPress choice is kept (the last one if several
        // match), and any "Blogger" choice fails the test.
        for (QRadioButton* radio : blogSheet->findChildren<QRadioButton*>()) {
            if (radio->text() == QStringLiteral("A WordPress blog"))
                wordPress = radio;
            EXPECT_NE(radio->text(), QStringLiteral("Blogger")) << "a route no service answers is offered";
        }
        ASSERT_TRUE(wordPress);
        QTest::mouseClick(wordPress, Qt::LeftButton);
        QTest::mouseClick(button(blogSheet, QStringLiteral("Next")), Qt::LeftButton);
        settle();
        ASSERT_TRUE(blogSheet->addressField()->isVisible()) << "the WordPress tab did not show";
        typeInto(blogSheet->addressField(),
            QStringLiteral("127.0.0.1:%1").arg(blog.baseURL().port()).prepend(QStringLiteral("http://")));
        typeInto(blogSheet->usernameField(), user);
        typeInto(blogSheet->passwordField(), password);
    }

    // Clicks Post and lets the blog answer.
    void clickPost()
    {
        BlogController* blogSheet = sheet();
        ASSERT_TRUE(blogSheet);
        QTest::mouseClick(button(blogSheet, QStringLiteral("Post")), Qt::LeftButton);
        // Waits at most 10 seconds, handling events in 5 ms slices so the blog's reply reaches the
        // sheet on this thread.
        QDeadlineTimer deadline(10000);
        while (blogSheet->isPostPending() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            settle();
        }
        // One more settle after the post stops pending lets the sheet show its result before the
        // assertions.
        settle();
        ASSERT_FALSE(blogSheet->isPostPending()) << "the blog's answer never arrived";
    }

    int storedCookCount()
    {
        std::unique_ptr<StoredLibrary> stored = readStore();
        ManagedObject* recipe = stored->recipeNamed(scones);
        // -1 means the stored library has no recipe with that name.
        return recipe ? recipe->valueForKey(QStringLiteral("cookCount")).toInt() : -1;
    }

    WebServiceStub blog;
    JourneyKeyring keyring;
    // Each JSON body the posts route accepted, in arrival order.
    QList<QJsonObject> posts;
};

TEST_F(BlogJourney, PostingToAWordPressBlogPublishesTheRecipeAndShowsItsLink)
{
    QString ingredient;
    {
        // A first run reads an ingredient as stored, so the post's content can be checked for it
        // later.
        start();
        std::unique_ptr<StoredLibrary> stored = readStore();
        const QStringList ingredients
            = StoredLibrary::itemTexts(stored->recipeNamed(scones), QStringLiteral("ingredients"));
        ASSERT_FALSE(ingredients.isEmpty());
        ingredient = ingredients.first();
        quitByMenu();
    }
    // The cook count before posting, read from the store after the quit, is the baseline for the
    // final check.
    const int cooked = storedCookCount();
    ASSERT_NO_FATAL_FAILURE(openWordPressTab(applicationPassword));
    ASSERT_NO_FATAL_FAILURE(clickPost());

    ASSERT_EQ(posts.size(), 1) << "the blog received no post; the sheet says: "
                               << sheet()->errorField()->text().toStdString();
    EXPECT_EQ(posts[0].value("title").toString(), scones);
    const QString content = posts[0].value("content").toString();
    EXPECT_TRUE(content.contains(scones)) << content.left(300).toStdString();
    // The ingredient is looked for in the form BlogCodeGenerator escapes it to, since that is how
    // it appears in the generated content.
    EXPECT_TRUE(content.contains(BlogCodeGenerator::escapedValue(ingredient)))
        << ingredient.toStdString() << " missing from " << content.left(300).toStdString();
    EXPECT_EQ(posts[0].value("status").toString(), QStringLiteral("publish"));

    // The sheet says it was posted, with the post's address.
    BlogController* blogSheet = sheet();
    ASSERT_TRUE(blogSheet) << "the sheet closed without saying where the post is";
    QLabel* posted = blogSheet->postedField();
    EXPECT_TRUE(posted->isVisible());
    EXPECT_TRUE(posted->text().contains(QStringLiteral("Posted to your blog")))
        << posted->text().toStdString();
    EXPECT_TRUE(posted->text().contains(postLink())) << posted->text().toStdString();
    EXPECT_FALSE(blogSheet->errorField()->isVisible());
    QTest::mouseClick(button(blogSheet, QStringLiteral("Close")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet());

    quitByMenu();
    // Quitting writes the store, and the recipe's count must be one more than before the post.
    EXPECT_EQ(storedCookCount(), cooked + 1) << "a published post counts as cooking the recipe";
}

TEST_F(BlogJourney, ARefusedApplicationPasswordShowsWordPresssMessage)
{
    ASSERT_NO_FATAL_FAILURE(openWordPressTab(QStringLiteral("not the password")));
    ASSERT_NO_FATAL_FAILURE(clickPost());
    EXPECT_TRUE(posts.isEmpty());
    // Exactly one request reached the blog: the refused one was not sent again.
    EXPECT_EQ(blog.requests().size(), 1);
    BlogController* blogSheet = sheet();
    ASSERT_TRUE(blogSheet);
    EXPECT_TRUE(blogSheet->errorField()->isVisible());
    EXPECT_TRUE(blogSheet->errorField()->text().contains(
        QStringLiteral("The provided password is an invalid application password.")))
        << blogSheet->errorField()->text().toStdString();
    EXPECT_FALSE(blogSheet->postedField()->isVisible());
    // The user can correct the password and post again from the same sheet.
    typeInto(blogSheet->passwordField(), applicationPassword);
    // The second Post goes from the same sheet, now with the corrected password, and must publish
    // and clear the error.
    ASSERT_NO_FATAL_FAILURE(clickPost());
    EXPECT_EQ(posts.size(), 1);
    EXPECT_TRUE(blogSheet->postedField()->isVisible());
    EXPECT_FALSE(blogSheet->errorField()->isVisible());
}

} // namespace
