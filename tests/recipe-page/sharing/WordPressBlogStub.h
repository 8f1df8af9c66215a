#pragma once

#include "WebServiceStub.h"

#include <QJsonDocument>
#include <QJsonObject>

// A WordPress blog on the loopback interface, answering new posts at its REST API as WordPress
// documents it: POST /wp-json/wp/v2/posts (or "/?rest_route=/wp/v2/posts" when `prettyLinks` is
// off) with Basic authentication by the user name and application password and a JSON body; 201
// with the post's "id" and "link", or a JSON error {"code", "message", "data": {"status"}}.
class WordPressBlogStub : public WebServiceStub
{
public:
    WordPressBlogStub(const QString& username, const QString& password, bool prettyLinks = true)
        : m_authorization("Basic " + (username + u':' + password).toUtf8().toBase64())
    {
        const Handler posts = [this](const Request& request) { return answer(request); };
        if (prettyLinks) {
            route("POST", "/wp-json/wp/v2/posts", posts);
        } else {
            route("POST", "/", [posts](const Request& request) {
                return request.query() == "rest_route=/wp/v2/posts"
                        || request.query() == "rest_route=%2Fwp%2Fv2%2Fposts"
                    ? posts(request)
                    : Reply::text("<html>home</html>", "text/html", 200);
            });
        }
    }

    static Reply error(int status, const QString& code, const QString& message)
    {
        const QJsonObject body { { QStringLiteral("code"), code }, { QStringLiteral("message"), message },
            { QStringLiteral("data"), QJsonObject { { QStringLiteral("status"), status } } } };
        return Reply::text(QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", status);
    }

    // The posts the blog made, as their JSON bodies.
    QList<QJsonObject> posts;

private:
    Reply answer(const Request& request)
    {
        if (request.header("Authorization").isEmpty())
            return error(401, QStringLiteral("rest_cannot_create"),
                QStringLiteral("Sorry, you are not allowed to create posts as this user."));
        if (request.header("Authorization") != m_authorization)
            return error(401, QStringLiteral("incorrect_password"),
                QStringLiteral("The provided password is an invalid application password."));
        if (!request.header("Content-Type").startsWith("application/json"))
            return error(400, QStringLiteral("rest_invalid_json"), QStringLiteral("Not JSON."));
        QJsonParseError parseError;
        const QJsonDocument body = QJsonDocument::fromJson(request.body, &parseError);
        if (!body.isObject())
            return error(400, QStringLiteral("rest_invalid_json"), parseError.errorString());
        posts.append(body.object());
        const QString link = baseURL().toString() + QStringLiteral("?p=%1").arg(41 + posts.size());
        const QJsonObject created { { QStringLiteral("id"), 41 + posts.size() },
            { QStringLiteral("link"), link }, { QStringLiteral("status"), body.object().value("status") } };
        return Reply::text(QJsonDocument(created).toJson(QJsonDocument::Compact), "application/json", 201);
    }

    QByteArray m_authorization;
};
