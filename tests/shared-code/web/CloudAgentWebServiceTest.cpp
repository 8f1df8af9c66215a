/*
 * Sends the account and share calls of CloudAgentWebService to a stubbed web service and checks
 * the requests it makes. The account key comes from scratch user defaults, and the username used
 * for sharing or renaming comes from a provider set on QLMKitchoraCloudAgent. Each call is awaited
 * until one of its two blocks has run, and the form bodies are decoded with URIQuery.
 */
#include "CloudAgentWebService.h"

#include "EventLoopWait.h"
#include "ModelStoreFixture.h"
#include "QLMKitchoraCloudAgent.h"
#include "ScratchUserDefaults.h"
#include "URIQuery.h"
#include "WebServiceStub.h"

#include <gtest/gtest.h>

// The preferences' account calls reach the service with this computer's account key, and each
// answers through exactly one of its blocks.
TEST(CloudAgentWebServiceTest, AccountCallsUseTheCurrentKeyAndAnswerOnce)
{
    ScratchUserDefaults defaults;
    defaults.defaults().setObject(QStringLiteral("KEY-0002"), KitchoraCloudRegkey);
    WebServiceStub stub;
    stub.route("POST", "/users.xml", WebServiceStub::Reply::plist(QVariantMap {}));
    stub.route("GET", "/users/KEY-0002.xml",
        WebServiceStub::Reply::plist(QVariantMap { { QStringLiteral("username"), QStringLiteral("bob") } }));
    stub.route("PUT", "/users/KEY-0002.xml", WebServiceStub::Reply::plist(QVariantMap {}));
    QLMKitchoraCloudAgent agent { stub.baseURL() };
    CloudAgentWebService account(&agent);

    int successes = 0;
    int failures = 0;
    QVariant reply;
    const auto succeed = [&](const QVariant& answer) {
        ++successes;
        reply = answer;
    };
    const auto fail = [&](const Error&) { ++failures; };

    account.createUsername(QStringLiteral("bob"), succeed, fail);
    // Waiting on successes + failures counts one answer per call, through either block, before the
    // next call is made.
    ASSERT_TRUE(waitUntil([&] { return successes + failures == 1; }));
    ASSERT_EQ(stub.requests().size(), 1);
    const QVariantMap form
        = URIQuery::queryDictionaryUsingEncoding(QString::fromUtf8(stub.requests().at(0).body));
    EXPECT_EQ(form.value(QStringLiteral("user[username]")), QStringLiteral("bob"));
    EXPECT_EQ(form.value(QStringLiteral("user[regkey]")), QStringLiteral("KEY-0002"));

    account.usernameForCurrentRegkey(succeed, fail);
    ASSERT_TRUE(waitUntil([&] { return successes + failures == 2; }));
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(reply.toMap().value(QStringLiteral("username")), QStringLiteral("bob"));

    // The new username comes from the provider rather than from an argument. The provider is reset
    // straight after the call so that it does not carry over into later tests.
    QLMKitchoraCloudAgent::setUsernameProvider([] { return QStringLiteral("robert"); });
    account.changeToUsernameFromOldUsername(QStringLiteral("bob"), succeed, fail);
    ASSERT_TRUE(waitUntil([&] { return successes + failures == 3; }));
    QLMKitchoraCloudAgent::setUsernameProvider(nullptr);
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(stub.requests().size(), 3);
    const QVariantMap rename
        = URIQuery::queryDictionaryUsingEncoding(QString::fromUtf8(stub.requests().at(2).body));
    EXPECT_EQ(rename.value(QStringLiteral("user[currentUsername]")), QStringLiteral("bob"));
    EXPECT_EQ(rename.value(QStringLiteral("user[newUsername]")), QStringLiteral("robert"));
    stub.settle();
}

namespace
{

class CloudAgentWebServiceShareTest : public ModelStoreFixture
{
};

} // namespace

// Sharing from the first-submit sheet posts the very recipe that sharing from the library posts.
TEST_F(CloudAgentWebServiceShareTest, AccountShareSendsWhatTheLibraryShareSends)
{
    // Sharing needs both an account key and a username, so both are set before the upload.
    defaults.defaults().setObject(QStringLiteral("KEY-0003"), KitchoraCloudRegkey);
    QLMKitchoraCloudAgent::setUsernameProvider([] { return QStringLiteral("ann"); });
    WebServiceStub stub;
    stub.route("POST", "/recipes.xml", WebServiceStub::Reply::plist(QVariantMap { { "id", 5 } }));
    QLMKitchoraCloudAgent agent { stub.baseURL() };
    CloudAgentWebService service(&agent);
    ManagedObject* recipe = insertNamed(QStringLiteral("Recipe"), QStringLiteral("Leek Soup"));
    // The deferred set-up must run before the recipe is turned into a plist.
    clock.advance(0); // the recipe's deferred set-up

    service.uploadRecipe(recipe, true);
    // The second upload goes through the plist built by the service itself, the path the
    // first-submit sheet uses, so the two request bodies can be compared byte for byte.
    service.uploadRecipePlist(service.plistFromRecipeMO(recipe), true);
    // The clock is advanced inside the wait so that posted work can start both requests.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0);
        return stub.requests().size() == 2;
    }));
    QLMKitchoraCloudAgent::setUsernameProvider(nullptr);
    const QVariantMap form
        = URIQuery::queryDictionaryUsingEncoding(QString::fromUtf8(stub.requests().at(0).body));
    EXPECT_TRUE(
        form.value(QStringLiteral("recipe[vrcText]")).toString().contains(QStringLiteral("Leek Soup")));
    EXPECT_EQ(stub.requests().at(0).body, stub.requests().at(1).body);
    stub.settle();
}
