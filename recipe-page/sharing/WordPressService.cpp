/*
 * Turns what the user typed into a blog address and posts a recipe to that blog's REST API, trying
 * each posts address in turn. siteAddress normalises the address and postsURLs derives the two
 * endpoints from it. publish builds the Basic authorization header and the JSON body once, then
 * tryPost sends them to the first endpoint and reads the reply through parseReply. A reply showing
 * no WordPress moves on to the "?rest_route=" endpoint with the same header and body, and every
 * outcome ends in one of the caller's two callbacks.
 */
#include "WordPressService.h"

#include "RunLoop.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace
{

// Thirty seconds per transfer, set on each request in tryPost; a stalled blog ends without an HTTP
// status and is reported as unreached.
constexpr int kTransferTimeoutMs = 30000;

// Matches "localhost" in any case, or a literal IPv4 or IPv6 loopback address; any other host name
// parses to a null QHostAddress and is not loopback.
bool isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The address is taken by value, so the caller's QUrl keeps its path; the query and the rest of
// the address carry over to the copy.
QUrl withPath(QUrl url, const QString& path)
{
    url.setPath(path);
    return url;
}

} // namespace

WordPressService::WordPressService(QObject* parent)
    : QObject(parent)
{
}

std::optional<QUrl> WordPressService::siteAddress(const QString& typed, QString* error)
{
    QString text = typed.trimmed();
    if (text.isEmpty()) {
        *error = tr("Enter your blog's address.");
        return std::nullopt;
    }
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http")) {
        *error = tr("\"%1\" is not a web address.").arg(typed.trimmed());
        return std::nullopt;
    }
    if (scheme == u"http" && !isLoopback(url.host())) {
        *error = tr("The blog's address must begin with https://: over plain http your application "
                    "password could be read on its way to the blog.");
        return std::nullopt;
    }
    // Query, fragment and user info are cleared so postsURLs builds on the bare site and no name
    // or password typed into the address goes out with the request.
    url.setScheme(scheme);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    // Worked example: "myblog.example/news/wp-json/" has path "/news/wp-json/", then
    // "/news/wp-json" once slashes are chopped, then "/news" once the 8 characters of "/wp-json"
    // go; a bare host ends with an empty path.
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    // The API root typed as the address.
    if (path.endsWith(QStringLiteral("/wp-json")))
        path.chop(8);
    url.setPath(path);
    return url;
}

QList<QUrl> WordPressService::postsURLs(const QUrl& site)
{
    // For site path "/news" this gives "/news/wp-json/wp/v2/posts" and
    // "/news/?rest_route=/wp/v2/posts"; an empty path gives "/wp-json/wp/v2/posts" and
    // "/?rest_route=/wp/v2/posts". tryPost takes them front first.
    const QUrl pretty = withPath(site, site.path() + QStringLiteral("/wp-json") + kPostsRoute);
    QUrl plain = withPath(site, site.path() + u'/');
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("rest_route"), kPostsRoute);
    plain.setQuery(query);
    return { pretty, plain };
}

QByteArray WordPressService::authorization(const QString& username, const QString& password)
{
    // User "a" with password "b" joins to "a:b", whose UTF-8 bytes are base64 "YTpi", giving
    // "Basic YTpi".
    return "Basic " + (username + u':' + password).toUtf8().toBase64();
}

QByteArray WordPressService::postBody(const Post& post)
{
    const QJsonObject body {
        { QStringLiteral("title"), post.title },
        { QStringLiteral("content"), post.content },
        { QStringLiteral("status"), post.status },
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

WordPressService::Answer WordPressService::parseReply(int status, const QByteArray& body)
{
    Answer answer;
    answer.failure.status = status;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not a JSON object yields an empty object here, so the "id" and "code" lookups
    // below find nothing.
    const QJsonObject object = document.object();
    if (status >= 200 && status < 300) {
        // A 2xx counts as created only with an "id"; a 2xx whose body is not JSON at all, such as
        // an HTML page, sets notWordPress so tryPost moves on to the next endpoint.
        if (object.contains(QStringLiteral("id"))) {
            answer.created = true;
            answer.id = object.value(QStringLiteral("id")).toInteger();
            answer.link = QUrl(object.value(QStringLiteral("link")).toString());
            return answer;
        }
        answer.notWordPress = !document.isObject() && !document.isArray();
        answer.failure.message = tr("The blog answered, but did not say that the post was made.");
        return answer;
    }
    const QString code = object.value(QStringLiteral("code")).toString();
    if (!code.isEmpty()) {
        answer.failure.code = code;
        const QString message = object.value(QStringLiteral("message")).toString();
        // A WordPress error with an empty message shows its code instead, such as
        // "rest_cannot_create".
        answer.failure.message = message.isEmpty() ? code : message;
        return answer;
    }
    // A 404 carrying no WordPress error code means the REST route is absent at this endpoint.
    answer.notWordPress = status == 404;
    answer.failure.message = tr("The blog answered with status %1.").arg(status);
    return answer;
}

void WordPressService::publish(const QUrl& site, const QString& username, const QString& password,
    const Post& post, Published published, Failed failed)
{
    if (username.isEmpty() || password.isEmpty()) {
        // The missing-credentials answer is handed to RunLoop::postToMain rather than called here,
        // in keeping with the header's promise that the answer comes later.
        RunLoop::postToMain([failed = std::move(failed)] {
            failed({ 0, QString(), tr("Enter your user name and the blog's application password.") });
        });
        return;
    }
    tryPost(postsURLs(site), authorization(username, password), postBody(post), site, std::move(published),
        std::move(failed));
}

void WordPressService::tryPost(QList<QUrl> urls, const QByteArray& authorization, const QByteArray& body,
    const QUrl& site, Published published, Failed failed)
{
    // Takes the first endpoint off the list; the rest ride in the lambda capture for a retry, so
    // the list must not be empty, which publish ensures by passing both forms from postsURLs.
    QNetworkRequest request(urls.takeFirst());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", authorization);
    request.setTransferTimeout(kTransferTimeoutMs);
    // A redirected POST may arrive as a GET, or take the password to another host: the user is
    // told the address instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.post(request, body);
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, urls, authorization, body, site, published = std::move(published),
            failed = std::move(failed)] {
            // Scheduled first, so every return path below frees the reply.
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // No HTTP status means no answer at all, for example a failed lookup, a refused
            // connection or a timeout, reported with status 0.
            if (!status.isValid()) {
                failed({ 0, QString(), tr("The blog could not be reached: %1").arg(reply->errorString()) });
                return;
            }
            if (status.toInt() >= 300 && status.toInt() < 400) {
                // The target is resolved against the requested address, then shown without its
                // path or query, so the user is given only the scheme and host to type.
                const QUrl target = reply->url().resolved(
                    reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
                failed({ status.toInt(), QString(),
                    tr("The blog sends its visitors to %1: enter that address instead.")
                        .arg(target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString()) });
                return;
            }
            const Answer answer = parseReply(status.toInt(), reply->readAll());
            if (answer.created) {
                published(answer.link);
            } else if (answer.notWordPress && !urls.isEmpty()) {
                tryPost(urls, authorization, body, site, published, failed);
            } else if (answer.notWordPress) {
                failed({ answer.failure.status, QString(),
                    tr("No WordPress blog answers at %1 (its REST API was not found there).")
                        .arg(site.toString()) });
            } else {
                failed(answer.failure);
            }
        });
}
