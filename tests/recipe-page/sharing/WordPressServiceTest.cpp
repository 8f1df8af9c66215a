// The WordPress client: the address rules, the request as WordPress documents it, what its replies
// say, and whole posts against a loopback stand-in of a blog.
#include "WordPressService.h"

#include "EventLoopWait.h"
#include "WordPressBlogStub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>

namespace
{

struct AddressCase {
    const char* typed;
    const char* site; // nullptr: refused
    const char* errorPart;
};

TEST(WordPressServiceAddressTest, AddressTable)
{
    const AddressCase cases[] = {
        { "blog.example.org", "https://blog.example.org", "" },
        { "  https://blog.example.org/  ", "https://blog.example.org", "" },
        { "https://example.org/kitchen/", "https://example.org/kitchen", "" },
        { "https://example.org/kitchen/wp-json/", "https://example.org/kitchen", "" },
        { "HTTPS://Blog.Example.org?x=1#top", "https://blog.example.org", "" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080", "" },
        { "http://localhost/blog", "http://localhost/blog", "" },
        { "http://blog.example.org", nullptr, "https://" },
        { "ftp://blog.example.org", nullptr, "not a web address" },
        { "https://", nullptr, "not a web address" },
        { "   ", nullptr, "Enter your blog's address" },
    };
    for (const AddressCase& c : cases) {
        QString error;
        const std::optional<QUrl> site = WordPressService::siteAddress(QString::fromUtf8(c.typed), &error);
        if (c.site) {
            ASSERT_TRUE(site) << c.typed << ": " << error.toStdString();
            EXPECT_EQ(site->toString(), QString::fromUtf8(c.site)) << c.typed;
        } else {
            // The streamed text is built only when the expectation fails, that is only when site
            // holds a value, so dereferencing it there is defined.
            EXPECT_FALSE(site) << c.typed << " gave " << site->toString().toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart)))
                << c.typed << ": " << error.toStdString();
        }
    }
}

TEST(WordPressServiceRequestTest, PostsURLsAuthorizationAndBody)
{
    // There are two forms of the posts address: the pretty path first and the rest_route query
    // second. The loopback tests below rely on that order.
    const QList<QUrl> urls = WordPressService::postsURLs(QUrl(QStringLiteral("https://example.org/kitchen")));
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toString(), QStringLiteral("https://example.org/kitchen/wp-json/wp/v2/posts"));
    EXPECT_EQ(urls[1].toString(), QStringLiteral("https://example.org/kitchen/?rest_route=/wp/v2/posts"));

    // The documented example: "Basic " and base64 of "user:password", the password's spaces kept.
    EXPECT_EQ(WordPressService::authorization(QStringLiteral("cook"), QStringLiteral("abcd EFGH 1234")),
        "Basic " + QByteArray("cook:abcd EFGH 1234").toBase64());
    // The name is encoded as UTF-8 before base64, and a colon inside the password is kept as it
    // is.
    EXPECT_EQ(WordPressService::authorization(QStringLiteral("cöok"), QStringLiteral("p:w")),
        "Basic " + QStringLiteral("cöok:p:w").toUtf8().toBase64());

    // Title and content go into the JSON without HTML escaping, so quotes, ampersands and tags
    // read back unchanged. The status is publish.
    const QJsonObject body = QJsonDocument::fromJson(
        WordPressService::postBody({ QStringLiteral("Soup \"&\" <b>"), QStringLiteral("<p>Slice\n</p>") }))
                                 .object();
    EXPECT_EQ(body.value("title").toString(), QStringLiteral("Soup \"&\" <b>"));
    EXPECT_EQ(body.value("content").toString(), QStringLiteral("<p>Slice\n</p>"));
    EXPECT_EQ(body.value("status").toString(), QStringLiteral("publish"));
}

// One reply and what parseReply should make of it. created and link are for a made post, and
// notWordPress is for a body that is not WordPress's. code and messagePart are the failure's code
// and a piece of its message.
struct ReplyCase {
    int status;
    QByteArray body;
    bool created;
    const char* link;
    bool notWordPress;
    const char* code;
    const char* messagePart;
};

TEST(WordPressServiceReplyTest, ReplyTable)
{
    // A JSON error gives its code and message, and when the message is empty the code stands in,
    // as the 403 row shows. HTML on 404 or on 200 counts as not WordPress. A JSON array on 200
    // counts as a reply that did not say. HTML on 500 is neither, and its message names the
    // status.
    const ReplyCase cases[] = {
        { 201, R"({"id":42,"link":"https://b.example/onion-soup/","status":"publish"})", true,
            "https://b.example/onion-soup/", false, "", "" },
        { 401,
            R"({"code":"incorrect_password","message":"The provided password is an invalid application password.","data":{"status":401}})",
            false, "", false, "incorrect_password", "invalid application password" },
        { 401,
            R"({"code":"rest_cannot_create","message":"Sorry, you are not allowed to create posts as this user.","data":{"status":401}})",
            false, "", false, "rest_cannot_create", "not allowed to create posts" },
        { 404,
            R"({"code":"rest_no_route","message":"No route was found matching the URL and request method.","data":{"status":404}})",
            false, "", false, "rest_no_route", "No route was found" },
        { 403, R"({"code":"rest_forbidden","message":"","data":{"status":403}})", false, "", false,
            "rest_forbidden", "rest_forbidden" },
        { 404, "<html>Page not found</html>", false, "", true, "", "404" },
        { 200, "<html>A home page</html>", false, "", true, "", "did not say" },
        { 200, R"([{"id":1}])", false, "", false, "", "did not say" },
        { 500, "<html>Internal error</html>", false, "", false, "", "status 500" },
    };
    for (const ReplyCase& c : cases) {
        const WordPressService::Answer answer = WordPressService::parseReply(c.status, c.body);
        // The label for failures is the status and at most the first forty bytes of the body.
        const std::string what = std::to_string(c.status) + " " + c.body.left(40).toStdString();
        EXPECT_EQ(answer.created, c.created) << what;
        // In the failure rows link is an empty string, so an empty QUrl is expected.
        EXPECT_EQ(answer.link, QUrl(QString::fromUtf8(c.link))) << what;
        EXPECT_EQ(answer.notWordPress, c.notWordPress) << what;
        EXPECT_EQ(answer.failure.code, QString::fromUtf8(c.code)) << what;
        EXPECT_TRUE(answer.failure.message.contains(QString::fromUtf8(c.messagePart)))
            << what << ": " << answer.failure.message.toStdString();
    }
}

class WordPressServiceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (blog)
            blog->settle();
    }

    void publish(const QUrl& site, const QString& password)
    {
        // Clears the results of any earlier call, so the wait below can end only on this one. The
        // last test calls publish twice.
        link.reset();
        failure.reset();
        service.publish(
            site, QStringLiteral("cook"), password,
            { QStringLiteral("Onion Soup"), QStringLiteral("<h2>Onion Soup</h2><li>Slice</li>") },
            [this](const QUrl& posted) { link = posted; },
            [this](const WordPressService::Failure& failed) { failure = failed; });
        // An ASSERT here returns only from publish, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(waitUntil([this] { return link || failure; }));
    }

    // Declared before service, so at destruction the service goes first and the blog outlives it.
    std::unique_ptr<WordPressBlogStub> blog;
    WordPressService service;
    std::optional<QUrl> link;
    std::optional<WordPressService::Failure> failure;
};

TEST_F(WordPressServiceTest, PostsTheRecipeAsWordPressDocumentsIt)
{
    blog = std::make_unique<WordPressBlogStub>(QStringLiteral("cook"), QStringLiteral("abcd efgh ijkl"));
    ASSERT_NO_FATAL_FAILURE(publish(blog->baseURL(), QStringLiteral("abcd efgh ijkl")));
    // If link is empty, the wait in publish ended on a failure, so failure holds a value for the
    // message.
    ASSERT_TRUE(link) << failure->message.toStdString();
    // The stub numbers posts as 41 plus the count, so the first post gets 42 and its link is the
    // base address with ?p=42.
    EXPECT_EQ(*link, QUrl(blog->baseURL().toString() + QStringLiteral("?p=42")));
    // There is one request: the pretty address answered, so the rest_route form was not tried.
    ASSERT_EQ(blog->requests().size(), 1);
    const WebServiceStub::Request& request = blog->requests().at(0);
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/wp-json/wp/v2/posts"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    ASSERT_EQ(blog->posts.size(), 1);
    EXPECT_EQ(blog->posts[0].value("title").toString(), QStringLiteral("Onion Soup"));
    EXPECT_EQ(
        blog->posts[0].value("content").toString(), QStringLiteral("<h2>Onion Soup</h2><li>Slice</li>"));
    EXPECT_EQ(blog->posts[0].value("status").toString(), QStringLiteral("publish"));
}

TEST_F(WordPressServiceTest, ARefusedPasswordGivesWordPresssMessage)
{
    blog = std::make_unique<WordPressBlogStub>(QStringLiteral("cook"), QStringLiteral("right"));
    ASSERT_NO_FATAL_FAILURE(publish(blog->baseURL(), QStringLiteral("wrong")));
    // A 401 carrying WordPress's JSON error is passed on with its status, code and message exactly
    // as sent.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status, 401);
    EXPECT_EQ(failure->code, QStringLiteral("incorrect_password"));
    EXPECT_EQ(failure->message, QStringLiteral("The provided password is an invalid application password."));
    // WordPress answered: the other form of the address is not tried with the refused password.
    EXPECT_EQ(blog->requests().size(), 1);
    EXPECT_TRUE(blog->posts.isEmpty());
}

TEST_F(WordPressServiceTest, ASiteWithoutPrettyLinksIsReachedThroughRestRoute)
{
    // Without pretty links, the stub answers posts only at / with rest_route in the query.
    blog = std::make_unique<WordPressBlogStub>(QStringLiteral("cook"), QStringLiteral("pw"), false);
    ASSERT_NO_FATAL_FAILURE(publish(blog->baseURL(), QStringLiteral("pw")));
    ASSERT_TRUE(link) << failure->message.toStdString();
    // The pretty path has no route here, so it is tried first and then /. path() leaves out the
    // rest_route query, which is why the second request compares equal to "/".
    ASSERT_EQ(blog->requests().size(), 2);
    EXPECT_EQ(blog->requests().at(0).path(), QByteArray("/wp-json/wp/v2/posts"));
    EXPECT_EQ(blog->requests().at(1).path(), QByteArray("/"));
    EXPECT_EQ(blog->posts.size(), 1);
}

TEST_F(WordPressServiceTest, AnAddressWithoutWordPressSaysSo)
{
    blog = std::make_unique<WordPressBlogStub>(QStringLiteral("cook"), QStringLiteral("pw"));
    // /shop is on the same server, but neither address form under it reaches the stub's posts
    // route.
    const QUrl elsewhere = blog->baseURL().resolved(QUrl(QStringLiteral("/shop")));
    ASSERT_NO_FATAL_FAILURE(publish(elsewhere, QStringLiteral("pw")));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.contains(QStringLiteral("No WordPress blog answers at")))
        << failure->message.toStdString();
    // Both forms are tried before the client gives up with its own message.
    EXPECT_EQ(blog->requests().size(), 2);
}

TEST_F(WordPressServiceTest, ARedirectIsNotFollowedWithThePassword)
{
    blog = std::make_unique<WordPressBlogStub>(QStringLiteral("cook"), QStringLiteral("pw"));
    // A bodyless 301 pointing to another host. The test relies on this route answering the posts
    // path in place of the blog's own handler.
    WebServiceStub::Reply moved = WebServiceStub::Reply::text({}, "text/html", 301);
    moved.headers.append(
        qMakePair(QByteArray("Location"), QByteArray("https://www.example.org/wp-json/wp/v2/posts")));
    blog->route("POST", "/wp-json/wp/v2/posts", moved);
    ASSERT_NO_FATAL_FAILURE(publish(blog->baseURL(), QStringLiteral("pw")));
    ASSERT_TRUE(failure);
    // The failure names the host that the redirect points to.
    EXPECT_TRUE(failure->message.contains(QStringLiteral("https://www.example.org")))
        << failure->message.toStdString();
    // There is one request: after the redirect, the rest_route form is not tried either.
    EXPECT_EQ(blog->requests().size(), 1);
}

TEST_F(WordPressServiceTest, AnUnreachableBlogAndMissingCredentialsFail)
{
    // A port nothing listens on: the stand-in is made and closed again.
    QUrl closed;
    {
        WebServiceStub gone;
        closed = gone.baseURL();
    }
    ASSERT_NO_FATAL_FAILURE(publish(closed, QStringLiteral("pw")));
    ASSERT_TRUE(failure);
    // Status 0 stands for no HTTP answer at all.
    EXPECT_EQ(failure->status, 0);
    EXPECT_TRUE(failure->message.contains(QStringLiteral("could not be reached")))
        << failure->message.toStdString();

    // publish reset the earlier failure, so the failure checked next comes from this call, made
    // with an empty password.
    ASSERT_NO_FATAL_FAILURE(publish(closed, QString()));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.contains(QStringLiteral("application password")));
}

} // namespace
