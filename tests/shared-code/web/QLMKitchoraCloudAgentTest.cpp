/*
 * Tests the web recipe agent against a local stub service. Each test either builds an agent itself
 * or uses the fixture, whose agent points at the stub with a registration key and a username
 * provider installed. Requests complete asynchronously, so tests pass success and failure blocks
 * that record into an Outcome, then spin the event loop with waitUntil until a block has run.
 * Assertions then read the stub's recorded requests (method, target, headers and body) and, where
 * retries or logging matter, a captured log.
 */
#include "QLMKitchoraCloudAgent.h"

#include "AFNetworkingErrors.h"
#include "EventLoopWait.h"
#include "InputBudget.h"
#include "Log.h"
#include "ScratchUserDefaults.h"
#include "URIQuery.h"
#include "WebServiceStub.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace
{

// Registration key the fixture stores in the scratch defaults. The read test routes
// /users/KEY-0001.xml from it, so changing it means changing that path too.
const QString kKey = QStringLiteral("KEY-0001");

class CloudAgentTest : public ::testing::Test
{
protected:
    // The key and username provider are set in this body, after every member including the agent
    // has been built. The tests therefore rely on the agent reading them when a request is made.
    CloudAgentTest()
    {
        defaults.defaults().setObject(kKey, KitchoraCloudRegkey);
        QLMKitchoraCloudAgent::setUsernameProvider([] { return QStringLiteral("ann"); });
    }
    // The provider is static on the agent class, so it is cleared here to keep it from reaching
    // tests that build their own agent.
    ~CloudAgentTest() override { QLMKitchoraCloudAgent::setUsernameProvider(nullptr); }
    // Settles the stub while the agent and stub still exist. Members are destroyed after TearDown,
    // in reverse declaration order.
    void TearDown() override { stub.settle(); }

    // Runs until exactly one block came; returns what it got.
    struct Outcome {
        // Counting both kinds of block lets a test check that exactly one ran, e.g. successes 1
        // and failures 0.
        int successes = 0;
        int failures = 0;
        QVariant reply;
        Error error;
    };
    // The block captures outcome by reference, so the Outcome must outlive the request. Each test
    // keeps it on its stack until waitFor has returned.
    QLMKitchoraCloudAgent::Success succeed(Outcome& outcome)
    {
        return [&outcome](const QVariant& reply) {
            ++outcome.successes;
            outcome.reply = reply;
        };
    }
    QLMKitchoraCloudAgent::Failure fail(Outcome& outcome)
    {
        return [&outcome](const Error& error) {
            ++outcome.failures;
            outcome.error = error;
        };
    }
    // Returns false if waitUntil gives up before either block has run. Tests wrap it in
    // ASSERT_TRUE so that a timeout ends the test.
    static bool waitFor(const Outcome& outcome)
    {
        return waitUntil([&] { return outcome.successes + outcome.failures > 0; });
    }
    // Decodes a form-encoded body into a map, so tests compare fields by name rather than by their
    // place in the body.
    static QVariantMap form(const QByteArray& body)
    {
        return URIQuery::queryDictionaryUsingEncoding(QString::fromUtf8(body));
    }

    // Declared first, so it is built before the stub and agent and destroyed after them.
    ScratchUserDefaults defaults;
    WebServiceStub stub;
    // Built from the stub's base address, so every fixture request goes to the stub.
    QLMKitchoraCloudAgent agent { stub.baseURL() };
};

// Made when asked, not at start-up, so it does not depend on the order statics are made in.
QString requestID()
{
    // Uses the fixture's username and key, giving the identifier the agent is expected to attach
    // to the fixture's writes.
    return QLMKitchoraCloudAgent::hashedRequestIDForUsername("ann", kKey);
}

} // namespace

// The identifier is the Base64 of an MD5 over key, username and a fixed suffix, all as UTF-8
// bytes. A 16-byte digest encodes to 24 characters ending in two padding signs, which the last two
// expectations check.
TEST(CloudAgentRequestID, DigestsEveryUTF8ByteOfKeyNameAndSalt)
{
    // MD5 of "KEY-0001annbrinypike" and of the same with a non-ASCII name, computed independently.
    EXPECT_EQ(QLMKitchoraCloudAgent::hashedRequestIDForUsername("ann", "KEY-0001"),
        QString::fromLatin1(
            QCryptographicHash::hash("KEY-0001annbrinypike", QCryptographicHash::Md5).toBase64()));
    // The name holds non-ASCII characters given as raw UTF-8 bytes. The expected hash therefore
    // matches only if the agent hashes the name's UTF-8 encoding.
    const QString name = QString::fromUtf8("Ren\xC3\xA9\xE5\x90\x8D");
    const QString id = QLMKitchoraCloudAgent::hashedRequestIDForUsername(name, "k");
    EXPECT_EQ(id,
        QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("k") + name.toUtf8() + "brinypike", QCryptographicHash::Md5)
                .toBase64()));
    EXPECT_EQ(id.size(), 24);
    EXPECT_TRUE(id.endsWith("=="));
}

TEST(CloudAgentConfiguration, BaseAddressComesFromTheUserDefault)
{
    ScratchUserDefaults defaults;
    struct Case {
        const char* value;
        const char* expected;
    };
    const QList<Case> cases {
        { "", "" },
        { "ftp://service.example/", "" },
        { "not an address", "" },
        { "http://service.example", "http://service.example/" },
        { "https://service.example/api/", "https://service.example/api/" },
    };
    for (const Case& c : cases) {
        defaults.defaults().setObject(QString::fromUtf8(c.value), KitchoraCloudExpectedBaseURL);
        EXPECT_EQ(QLMKitchoraCloudAgent::configuredBaseURL().toString(), QString::fromUtf8(c.expected))
            << c.value;
    }
}

// With an empty base URL the agent reports itself unconfigured. All three requests, each with a
// null success block, still call their failure block, and the stub records nothing.
TEST(CloudAgentConfiguration, WithoutServiceEveryRequestFailsAtOnceAndNothingIsSent)
{
    ScratchUserDefaults defaults;
    WebServiceStub stub;
    QLMKitchoraCloudAgent agent { QUrl() };
    EXPECT_FALSE(agent.isConfigured());
    int failures = 0;
    Error error;
    agent.searchForTerms({ "egg" }, 1, nullptr, [&](const Error& e) {
        ++failures;
        error = e;
    });
    agent.imageForRecipeID(17, nullptr, [&](const Error&) { ++failures; });
    agent.uploadImageData("x", 0, 17, nullptr, [&](AFHTTPRequestOperation*, const Error&) { ++failures; });
    // Only the search's error is kept; the other two failure blocks just count.
    ASSERT_TRUE(waitUntil([&] { return failures == 3; }));
    EXPECT_EQ(error.code, QLMKitchoraCloudAgent::NotConfiguredError);
    EXPECT_EQ(error.localizedDescription, "No web recipe service is configured.");
    EXPECT_TRUE(stub.requests().isEmpty());
}

// The expected target fixes the parameter order as page, user[username], query. It also shows that
// the comma joining terms stays bare.
TEST_F(CloudAgentTest, SearchSendsThreePairsWithOnlyTheJoiningCommasBare)
{
    stub.route(
        "GET", "/search.xml", WebServiceStub::Reply::plist(QVariantList { QVariantMap { { "id", 5 } } }));
    Outcome outcome;
    agent.searchForTerms({ "egg", "milk" }, 2, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.reply.toList().size(), 1);
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(
        stub.requests().at(0).target, QByteArray("/search.xml?page=2&user[username]=ann&query=egg,milk"));

    Outcome escaped;
    // Spaces become %20 and & becomes %26, so a term cannot split the query into extra pairs. A
    // comma inside a term becomes %2C, so it is not mistaken for a joiner.
    agent.searchForTerms({ "salt & pepper", "1,5 kg" }, 1, succeed(escaped), fail(escaped));
    ASSERT_TRUE(waitFor(escaped));
    EXPECT_TRUE(stub.requests().at(1).target.endsWith("&query=salt%20%26%20pepper,1%2C5%20kg"))
        << stub.requests().at(1).target.constData();
}

// All five reads are fired before any is waited for, so their requests may reach the stub in any
// order. The paged ids target is therefore looked up with contains rather than by position.
TEST_F(CloudAgentTest, ReadOperationsUseTheirPaths)
{
    stub.route("GET", "/recipes/17.xml", WebServiceStub::Reply::plist(QVariantMap { { "name", "Soup" } }));
    stub.route("GET", "/recipes.xml", WebServiceStub::Reply::plist(QVariantList {}));
    stub.route("GET", "/recipes/17/image", WebServiceStub::Reply::text("JPEG", "image/jpeg"));
    stub.route("GET", "/recipes/17/permalink", WebServiceStub::Reply::text("http://x/17", "text/plain"));
    stub.route(
        "GET", "/users/KEY-0001.xml", WebServiceStub::Reply::plist(QVariantMap { { "username", "ann" } }));

    Outcome one, many, image, permalink, user;
    agent.recipeForRecipeID(17, succeed(one), fail(one));
    agent.recipesForRecipeIDs({ 1, 2, 3 }, succeed(many), fail(many));
    agent.imageForRecipeID(17, succeed(image), fail(image), true);
    agent.permalinkForRecipeID(17, succeed(permalink), fail(permalink));
    agent.usernameForCurrentRegkey(succeed(user), fail(user));
    for (const Outcome* outcome : { &one, &many, &image, &permalink, &user })
        ASSERT_TRUE(waitFor(*outcome));
    EXPECT_EQ(one.reply.toMap().value("name"), "Soup");
    EXPECT_EQ(image.reply.toByteArray(), QByteArray("JPEG"));
    EXPECT_EQ(permalink.reply.toByteArray(), QByteArray("http://x/17"));
    EXPECT_EQ(user.reply.toMap().value("username"), "ann");
    EXPECT_EQ(many.successes, 1);

    QList<QByteArray> targets;
    for (const auto& request : stub.requests())
        targets.append(request.target);
    EXPECT_TRUE(targets.contains("/recipes.xml?ids=1,2,3"));
    // The picture fetch carries none of the client's default headers.
    for (const auto& request : stub.requests()) {
        if (request.target == "/recipes/17/image") {
            EXPECT_TRUE(request.header("User-Agent").isEmpty()
                || !request.header("User-Agent").endsWith("(unknown)"));
        }
        // A regular read carries the default User-Agent, recognised here by its "(unknown)"
        // ending, and a GET sends no body.
        if (request.target == "/recipes/17.xml") {
            EXPECT_TRUE(request.header("User-Agent").endsWith("(unknown)"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

// Each write is waited for before the next is sent, so the stub's request list is in call order
// and can be indexed.
TEST_F(CloudAgentTest, WritesCarryTheRequestIdentifierAndTheirFields)
{
    stub.route("POST", "/recipes.xml", WebServiceStub::Reply::plist(QVariantMap { { "id", 99 } }));
    stub.route("PUT", "/recipes/17.xml", WebServiceStub::Reply::plist(QVariantMap {}));
    stub.route("POST", "/recipes/17/rate.xml", WebServiceStub::Reply::plist(QVariantMap {}));
    stub.route("POST", "/users.xml", WebServiceStub::Reply::plist(QVariantMap {}));
    stub.route("PUT", "/users/KEY-0001.xml", WebServiceStub::Reply::plist(QVariantMap {}));

    Outcome upload, flag, rating, create, rename;
    // The upload body shows vrcText trimmed of surrounding whitespace, the name field dropped, the
    // flag sent as 1 and the pairs ordered by key.
    agent.uploadRecipePlist({ { "vrcText", "\n  BEGIN card \n\n" }, { "name", "not sent" } }, true,
        succeed(upload), fail(upload));
    ASSERT_TRUE(waitFor(upload));
    agent.setSearchFlag(false, 17, succeed(flag), fail(flag));
    ASSERT_TRUE(waitFor(flag));
    agent.setRating(4, 17, succeed(rating), fail(rating));
    ASSERT_TRUE(waitFor(rating));
    agent.createUsername("bob", "K2", succeed(create), fail(create));
    ASSERT_TRUE(waitFor(create));
    agent.changeUsername("old", "new", kKey, succeed(rename), fail(rename));
    ASSERT_TRUE(waitFor(rename));
    EXPECT_EQ(upload.reply.toMap().value("id").toInt(), 99);

    const auto& requests = stub.requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests.at(0).header("Content-Type"),
        QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
    // The expected identifier is percent-encoded with ~ added to the characters escaped. Base64
    // characters such as +, / and = therefore appear escaped.
    EXPECT_EQ(requests.at(0).body,
        "recipe[searchFlag]=1&recipe[vrcText]=BEGIN%20card&user[regkey]=KEY-0001&user[requestID]="
            + QUrl::toPercentEncoding(requestID(), QByteArray(), "~") + "&user[username]=ann");
    EXPECT_EQ(requests.at(1).method, QByteArray("PUT"));
    EXPECT_EQ(form(requests.at(1).body).value("recipe[searchFlag]"), "0");
    EXPECT_EQ(form(requests.at(1).body).value("user[requestID]"), requestID());
    EXPECT_EQ(requests.at(2).target, QByteArray("/recipes/17/rate.xml"));
    // Rating sends its value, 4, in the recipe[searchFlag] field.
    EXPECT_EQ(form(requests.at(2).body).value("recipe[searchFlag]"), "4");
    // Creating a user hashes the given name and key, not the fixture's.
    EXPECT_EQ(form(requests.at(3).body),
        (QVariantMap { { "user[username]", "bob" }, { "user[regkey]", "K2" },
            { "user[requestID]", QLMKitchoraCloudAgent::hashedRequestIDForUsername("bob", "K2") } }));
    // The rename's identifier is made from the old name and is kept as given.
    EXPECT_EQ(form(requests.at(4).body),
        (QVariantMap { { "user[currentUsername]", "old" }, { "user[newUsername]", "new" },
            { "user[requestID]", QLMKitchoraCloudAgent::hashedRequestIDForUsername("old", kKey) } }));
}

// A POST carrying only the username, and a GET carrying both username and key, both go out without
// an identifier. One is added only to writes that carry both.
TEST_F(CloudAgentTest, RequestIdentifierOnlyForWritesWithBothUserKeys)
{
    stub.route("POST", "/p", WebServiceStub::Reply::plist(QVariantMap {}));
    stub.route("GET", "/g", WebServiceStub::Reply::plist(QVariantMap {}));
    Outcome post, get;
    agent.standardPostPath("p", { { "user[username]", "ann" } }, succeed(post), fail(post));
    ASSERT_TRUE(waitFor(post));
    agent.standardGetPath(
        "g", { { "user[username]", "ann" }, { "user[regkey]", kKey } }, succeed(get), fail(get));
    ASSERT_TRUE(waitFor(get));
    EXPECT_FALSE(form(stub.requests().at(0).body).contains("user[requestID]"));
    EXPECT_FALSE(stub.requests().at(1).target.contains("requestID"));
}

// The 422 reply is not retried: one request is recorded. The failure block receives the operation,
// so the service's reply text can be read.
TEST_F(CloudAgentTest, PictureUploadIsOneMultipartPostNeverRetried)
{
    stub.route(
        "POST", "/recipes/17/image.xml", WebServiceStub::Reply::text("Image exists", "text/plain", 422));
    int failures = 0;
    QString replyText;
    agent.uploadImageData(QByteArray("\xFF\xD8", 2), QLMKitchoraCloudAgent::JPEG2000Image, 17, nullptr,
        [&](AFHTTPRequestOperation* operation, const Error&) {
            ++failures;
            replyText = operation->responseString();
        });
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    EXPECT_EQ(replyText, "Image exists");
    ASSERT_EQ(stub.requests().size(), 1);
    const QByteArray body = stub.requests().at(0).body;
    // The recipe[image] part takes the JPEG2000 type's jp2 file name and MIME type, followed
    // directly by the raw bytes.
    EXPECT_TRUE(
        body.contains("Content-Disposition: form-data; name=\"recipe[image]\"; filename=\"image.jp2\"\r\n"
                      "Content-Type: image/jp2\r\n\r\n\xFF\xD8"));
    EXPECT_TRUE(body.contains("name=\"user[requestID]\"\r\n\r\n" + requestID().toLatin1()));
}

// After two 500s and then a success, the log has one line per retry, counting down from #3, and
// only the success block runs. Three 503s then use up every try, calling the request's failure
// block and the general handler once each. Two requests of three tries each make six in total.
TEST_F(CloudAgentTest, ReadsAreTriedThreeTimes)
{
    stub.route("GET", "/recipes/1.xml", WebServiceStub::Reply::plist(QVariantMap { { "name", "ok" } }));
    stub.failNext(2, WebServiceStub::Reply::text({}, "text/plain", 500));
    Log::Capture log;
    Outcome outcome;
    agent.recipeForRecipeID(1, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().at(0).startsWith("Retry counter #3, "));
    EXPECT_TRUE(log.lines().at(1).startsWith("Retry counter #2, "));

    int general = 0;
    agent.setGeneralFailureHandler([&](const Error&) { ++general; });
    stub.failNext(3, WebServiceStub::Reply::text({}, "text/plain", 503));
    Outcome failed;
    agent.recipeForRecipeID(1, succeed(failed), fail(failed));
    ASSERT_TRUE(waitFor(failed));
    EXPECT_EQ(failed.failures, 1);
    EXPECT_TRUE(failed.error.localizedDescription.contains("got 503"));
    EXPECT_EQ(general, 1);
    EXPECT_EQ(stub.requests().size(), 6);
}

// A 500 answer means the POST reached the service, so it fails after one request instead of being
// sent again.
TEST_F(CloudAgentTest, APostThatReachedTheServiceIsNotSentAgain)
{
    stub.failNext(1, WebServiceStub::Reply::text({}, "text/plain", 500));
    stub.route("POST", "/recipes.xml", WebServiceStub::Reply::plist(QVariantMap { { "id", 1 } }));
    Outcome outcome;
    agent.uploadRecipePlist({ { "vrcText", "card" } }, true, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(stub.requests().size(), 1);
}

// A refused connection happens before anything is delivered, so the POST is tried three times,
// each logged, and then fails with CannotConnectToHost.
TEST_F(CloudAgentTest, APostThatFoundNoServiceIsTriedAgain)
{
    // Nothing listens on this port any more: the connection is refused.
    QUrl closed;
    {
        WebServiceStub gone;
        closed = gone.baseURL();
    }
    QLMKitchoraCloudAgent offline { closed };
    Outcome outcome;
    Log::Capture log;
    offline.createUsername("ann", kKey, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error.code, AFNetworkingErrors::CannotConnectToHost);
    EXPECT_EQ(log.lines().size(), 3);
}

// Each page of identifiers is one GET, answered with that page's recipes.
TEST_F(CloudAgentTest, RecipeIdentifiersAreAskedForInPages)
{
    // The handler echoes each requested identifier back as a recipe, so the pages can be checked
    // against the full list.
    stub.route("GET", "/recipes.xml", [](const WebServiceStub::Request& request) {
        QVariantList recipes;
        for (const QByteArray& id : request.query().mid(qsizetype(strlen("ids="))).split(','))
            recipes.append(QVariantMap { { "onlineID", id.toInt() } });
        return WebServiceStub::Reply::plist(recipes);
    });
    const qsizetype perRequest = InputBudget::kWebResultIdentifiersPerRequest;
    QVariantList ids;
    // 2 × perRequest + 7 identifiers must split into three pages; with 100 per request that is
    // 100, 100 and 7.
    for (int id = 1; id <= 2 * perRequest + 7; ++id)
        ids.append(id);
    QList<QVariantList> pages;
    int failures = 0;
    agent.recipesForRecipeIDs(
        ids, [&](const QVariant& reply) { pages.append(reply.toList()); }, [&](const Error&) { ++failures; });
    // Success is called once per page, so three calls in total mean every page was answered.
    ASSERT_TRUE(waitUntil([&] { return pages.size() + failures == 3; }));
    EXPECT_EQ(failures, 0);

    ASSERT_EQ(stub.requests().size(), 3);
    QVariantList asked;
    for (const auto& request : stub.requests()) {
        const QList<QByteArray> page = request.query().mid(qsizetype(strlen("ids="))).split(',');
        EXPECT_LE(page.size(), perRequest);
        for (const QByteArray& id : page)
            asked.append(id.toInt());
    }
    // Sorting makes the check independent of the order in which pages were sent.
    std::sort(asked.begin(), asked.end(),
        [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(asked, ids);
    qsizetype received = 0;
    for (const QVariantList& page : pages)
        received += page.size();
    EXPECT_EQ(received, ids.size());
}

// A results reply far over the budget is aborted once, not read three times, says why, and
// the next search is served.
TEST_F(CloudAgentTest, AResultsReplyOverTheBudgetIsRefusedAtOnce)
{
    QByteArray huge = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
    // The reply grows past 30 MB, far over the 8 MB limit that the error message names.
    for (int id = 0; huge.size() < 30 * 1024 * 1024; ++id)
        huge += "<dict><key>id</key><integer>" + QByteArray::number(id) + "</integer></dict>";
    huge += "</array></plist>";
    stub.route("GET", "/search.xml", WebServiceStub::Reply::text(huge, "application/xml"));
    Outcome outcome;
    agent.searchForTerms({ "egg" }, 1, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error.code, AFNetworkingErrors::DataLengthExceedsMaximum);
    EXPECT_TRUE(outcome.error.localizedDescription.contains("8 MB"));
    // A single recorded request shows that the oversized reply was not fetched again.
    EXPECT_EQ(stub.requests().size(), 1);

    // Rerouting to a small reply checks that the agent still serves searches after the abort.
    stub.route(
        "GET", "/search.xml", WebServiceStub::Reply::plist(QVariantList { QVariantMap { { "id", 5 } } }));
    Outcome next;
    agent.searchForTerms({ "egg" }, 1, succeed(next), fail(next));
    ASSERT_TRUE(waitFor(next));
    EXPECT_EQ(next.successes, 1);
}

// A page with more results than the engine can look up at once keeps its first ones.
TEST_F(CloudAgentTest, ASearchReplyKeepsItsFirstResults)
{
    QVariantList results;
    // 20000 results exceed kWebSearchResults. The reply is cut to that many, keeping ids 0 through
    // kWebSearchResults − 1.
    for (int id = 0; id < 20000; ++id)
        results.append(QVariantMap { { "id", id } });
    stub.route("GET", "/search.xml", WebServiceStub::Reply::plist(results));
    Outcome outcome;
    agent.searchForTerms({ "egg" }, 1, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_EQ(outcome.successes, 1);
    const QVariantList kept = outcome.reply.toList();
    ASSERT_EQ(kept.size(), InputBudget::kWebSearchResults);
    EXPECT_EQ(kept.first().toMap().value("id").toInt(), 0);
    EXPECT_EQ(kept.last().toMap().value("id").toInt(), InputBudget::kWebSearchResults - 1);
}

TEST_F(CloudAgentTest, AnUnknownMethodCodeFailsWithoutSending)
{
    Outcome outcome;
    // Method code 7 selects no request method, so the failure is BadRequestMethodError and the
    // stub receives nothing.
    agent.standardCommunicationOfType(7, "x", {}, succeed(outcome), fail(outcome), 3, {});
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.error.code, QLMKitchoraCloudAgent::BadRequestMethodError);
    EXPECT_TRUE(stub.requests().isEmpty());
}

// The username lookup puts the key in its path. Three failing tries produce three log lines and an
// error with a failing URL, and neither may contain the key or the identifier.
TEST_F(CloudAgentTest, TheAccountKeyNeverReachesTheLog)
{
    stub.failNext(3, WebServiceStub::Reply::text({}, "text/plain", 500));
    Log::Capture log;
    Outcome outcome;
    agent.usernameForCurrentRegkey(succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_FALSE(outcome.error.userInfo.value(NSURLErrorFailingURLErrorKey).toString().contains(kKey));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kKey)) << qPrintable(line);
        EXPECT_FALSE(line.contains(requestID())) << qPrintable(line);
    }
}

// Checks that joining the base address with the path segments gives no doubled or missing slash in
// the target.
TEST_F(CloudAgentTest, PictureAddressJoinsSegmentsWithSingleSlashes)
{
    stub.route("GET", "/recipes/17/image", WebServiceStub::Reply::text("J", "image/jpeg"));
    Outcome outcome;
    agent.imageForRecipeID(17, succeed(outcome), fail(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(stub.requests().at(0).target, QByteArray("/recipes/17/image"));
}
