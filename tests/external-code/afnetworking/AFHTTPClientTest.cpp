#include "AFHTTPClient.h"

#include "AFPropertyListRequestOperation.h"
#include "AFQueryStringComponent.h"

#include <gtest/gtest.h>

namespace
{

AFHTTPClient makeClient()
{
    return AFHTTPClient(QUrl(QStringLiteral("http://service.example/api/")));
}

} // namespace

TEST(AFQueryString, FlattensAndEscapesParameters)
{
    struct Case {
        const char* name;
        QVariantMap parameters;
        QString expected;
    };
    const QList<Case> cases {
        { "nested dictionary", { { "user", QVariantMap { { "name", "ann" } } } }, "user[name]=ann" },
        { "array", { { "ids", QVariantList { 3, 4 } } }, "ids[]=3&ids[]=4" },
        { "booleans", { { "a", true }, { "b", false } }, "a=1&b=0" },
        { "bracketed key kept", { { "recipe[searchFlag]", true } }, "recipe[searchFlag]=1" },
        { "form characters", { { "q", "a&b=c+d/e f" } }, "q=a%26b%3Dc%2Bd%2Fe%20f" },
        { "non-ASCII in UTF-8", { { "q", QString::fromUtf8("cr\xC3\xA8me") } }, "q=cr%C3%A8me" },
        { "unreserved kept", { { "q", "Az09-_." } }, "q=Az09-_." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AFQueryStringFromParametersWithEncoding(c.parameters), c.expected) << c.name;
}

TEST(AFQueryString, EscapesEveryOneOfTheThirtyCharacters)
{
    const QString thirty = QStringLiteral("?!@#$^&%*+=,:;'\"`<>()[]{}/\\|~ ");
    ASSERT_EQ(thirty.size(), 30);
    for (QChar c : thirty) {
        const QString escaped = AFURLEncodedStringFromStringWithEncoding(QString(c));
        EXPECT_EQ(escaped, QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper())
            << int(c.unicode());
    }
}

TEST(AFHTTPClient, GetAppendsTheQueryAfterQuestionMarkOrAmpersand)
{
    AFHTTPClient client = makeClient();
    const QVariantMap parameters { { "page", 2 } };
    EXPECT_EQ(client.requestWithMethod("GET", "recipes.xml", parameters).url.toString(),
        "http://service.example/api/recipes.xml?page=2");
    EXPECT_EQ(client.requestWithMethod("GET", "search.xml?query=egg", parameters).url.toString(),
        "http://service.example/api/search.xml?query=egg&page=2");
    const URLRequest get = client.requestWithMethod("GET", "recipes.xml", parameters);
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_TRUE(get.valueForHTTPHeaderField("Content-Type").isEmpty());
}

TEST(AFHTTPClient, ResolvesPathsAgainstTheBaseAddress)
{
    AFHTTPClient client = makeClient();
    EXPECT_EQ(client.requestWithMethod("GET", "recipes/17.xml", {}).url.toString(),
        "http://service.example/api/recipes/17.xml");
    EXPECT_EQ(client.requestWithMethod("POST", "/recipes/17/rate.xml", {}).url.toString(),
        "http://service.example/recipes/17/rate.xml");
}

TEST(AFHTTPClient, PostSendsAFormBodyWithItsHeaders)
{
    AFHTTPClient client = makeClient();
    const URLRequest request = client.requestWithMethod(
        "POST", "recipes.xml", { { "user[username]", "ann" }, { "recipe[searchFlag]", true } });
    EXPECT_EQ(request.body, QByteArray("recipe[searchFlag]=1&user[username]=ann"));
    EXPECT_EQ(
        request.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.timeoutInterval, 30.0);
    EXPECT_EQ(request.valueForHTTPHeaderField("Accept-Encoding"), "gzip");
    EXPECT_TRUE(request.valueForHTTPHeaderField("Accept-Language").endsWith(", en-us;q=0.8"));
    EXPECT_TRUE(request.valueForHTTPHeaderField("User-Agent").endsWith(" (unknown)"));
}

TEST(AFHTTPClient, OtherParameterEncodingsNameTheirType)
{
    AFHTTPClient client = makeClient();
    client.setParameterEncoding(AFHTTPClient::JSONParameterEncoding);
    URLRequest request = client.requestWithMethod("PUT", "x", { { "a", 1 } });
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.body, QByteArray("{\"a\":1}"));
    client.setParameterEncoding(AFHTTPClient::PropertyListParameterEncoding);
    request = client.requestWithMethod("PUT", "x", { { "a", 1 } });
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/x-plist; charset=utf-8");
    EXPECT_EQ(PropertyList::propertyListWithData(request.body).toMap().value("a").toInt(), 1);
}

TEST(AFHTTPClient, AuthorizationHeaders)
{
    AFHTTPClient client = makeClient();
    client.setAuthorizationHeaderWithUsername("Aladdin", "open sesame");
    EXPECT_EQ(client.defaultValueForHeader("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    client.setAuthorizationHeaderWithToken("abc");
    EXPECT_EQ(client.defaultValueForHeader("Authorization"), "Token token=\"abc\"");
    client.clearAuthorizationHeader();
    EXPECT_TRUE(client.defaultValueForHeader("Authorization").isEmpty());
    EXPECT_FALSE(client.description().contains("Token"));
}

TEST(AFHTTPClient, MultipartBodyMatchesByteForByte)
{
    AFHTTPClient client = makeClient();
    const URLRequest request = client.multipartFormRequestWithMethod("POST", "recipes/5/image.xml",
        { { "user[regkey]", "k" }, { "user[username]", "ann" } }, [](AFMultipartFormData& form) {
            form.appendPartWithFileData(
                QByteArray("\xFF\xD8jpeg", 6), "recipe[image]", "image.jpg", "image/jpeg");
        });
    const QByteArray expected = QByteArray("--Boundary+0xAbCdEfGbOuNdArY\r\n"
                                           "Content-Disposition: form-data; name=\"user[regkey]\"\r\n\r\n"
                                           "k"
                                           "\r\n--Boundary+0xAbCdEfGbOuNdArY\r\n"
                                           "Content-Disposition: form-data; name=\"user[username]\"\r\n\r\n"
                                           "ann"
                                           "\r\n--Boundary+0xAbCdEfGbOuNdArY\r\n"
                                           "Content-Disposition: form-data; name=\"recipe[image]\"; "
                                           "filename=\"image.jpg\"\r\n"
                                           "Content-Type: image/jpeg\r\n\r\n")
        + QByteArray("\xFF\xD8jpeg", 6) + QByteArray("\r\n--Boundary+0xAbCdEfGbOuNdArY--\r\n");
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"),
        "multipart/form-data; boundary=Boundary+0xAbCdEfGbOuNdArY");
}

TEST(AFHTTPClient, FileURLPartsNeedAFileURL)
{
    AFMultipartFormData form;
    Error error;
    EXPECT_FALSE(form.appendPartWithFileURL(QUrl("http://x/y.jpg"), "f", &error));
    EXPECT_EQ(error.code, -1000);
    EXPECT_EQ(error.localizedDescription, "Expected URL to be a file URL");
}

namespace
{

class PlainSubclass : public AFHTTPRequestOperation
{
public:
    using AFHTTPRequestOperation::AFHTTPRequestOperation;
    static QString className() { return QStringLiteral("PlainSubclass"); }
};

} // namespace

TEST(AFHTTPClient, OperationClassIsChosenByRegistrationOrder)
{
    AFHTTPClient client = makeClient();
    EXPECT_FALSE(client.registerHTTPOperationClass<AFURLConnectionOperation>());
    const URLRequest request = client.requestWithMethod("GET", "x.xml", {});

    auto plain = client.HTTPRequestOperationWithRequest(request, nullptr, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(AFHTTPRequestOperation));
    EXPECT_EQ(plain->queuePriority(), AFURLConnectionOperation::Low);

    // Earliest registration is asked first; registering again moves a class to be asked last.
    EXPECT_TRUE(client.registerHTTPOperationClass<AFPropertyListRequestOperation>());
    EXPECT_TRUE(client.registerHTTPOperationClass<PlainSubclass>());
    EXPECT_EQ(typeid(*client.HTTPRequestOperationWithRequest(request, nullptr, nullptr)),
        typeid(AFPropertyListRequestOperation));
    EXPECT_TRUE(client.registerHTTPOperationClass<AFPropertyListRequestOperation>());
    EXPECT_EQ(client.registeredHTTPOperationClassNames(),
        QStringList({ "AFPropertyListRequestOperation", "PlainSubclass" }));
    // A subclass that keeps the base class's answer takes every request.
    EXPECT_EQ(
        typeid(*client.HTTPRequestOperationWithRequest(request, nullptr, nullptr)), typeid(PlainSubclass));
    client.unregisterHTTPOperationClass("AFPropertyListRequestOperation");
    client.unregisterHTTPOperationClass("PlainSubclass");
    // The base class itself takes a request only when its Accept header names one of its types.
    EXPECT_TRUE(client.registerHTTPOperationClass<AFHTTPRequestOperation>());
    EXPECT_FALSE(AFHTTPRequestOperation::canProcessRequest(request));
    EXPECT_EQ(typeid(*client.HTTPRequestOperationWithRequest(request, nullptr, nullptr)),
        typeid(AFHTTPRequestOperation));
}
