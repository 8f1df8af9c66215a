#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkReply;

// Posts to a WordPress blog through its REST API: POST <API root>wp/v2/posts with HTTP Basic
// authentication by the user name and an application password, a JSON body of title, content and
// status, answered 201 with the new post's "id" and "link", or with a JSON error
// {"code", "message", "data": {"status"}}. The API root is found the documented way: "/wp-json/"
// below the blog's address, else "?rest_route=/" for sites without pretty links. Main thread only.
class WordPressService : public QObject
{
    Q_OBJECT

public:
    static inline const QString kPostsRoute = QStringLiteral("/wp/v2/posts");

    struct Post {
        QString title;
        QString content; // HTML
        QString status = QStringLiteral("publish");
    };
    struct Failure {
        int status = 0; // HTTP status; 0 when the blog was not reached
        QString code; // WordPress's error code, e.g. "rest_cannot_create"
        QString message; // for the user
    };
    // What a reply to a new post says.
    struct Answer {
        bool created = false;
        qint64 id = 0;
        QUrl link;
        // No WordPress answered at this address (the other form of the API root may).
        bool notWordPress = false;
        Failure failure;
    };
    using Published = std::function<void(const QUrl& link)>;
    using Failed = std::function<void(const Failure& failure)>;

    explicit WordPressService(QObject* parent = nullptr);

    // The blog's address from what the user typed: "https://" when no scheme is given; a trailing
    // "/wp-json" is dropped. Plain http would send the password readable by anyone on the way, so
    // it is refused except on this machine (localhost, 127.0.0.1, ::1). nullopt with `error` set
    // when the address cannot be used.
    static std::optional<QUrl> siteAddress(const QString& typed, QString* error);
    // Where new posts go, in the order tried: the pretty form, then the "?rest_route=" form.
    static QList<QUrl> postsURLs(const QUrl& site);
    // "Basic <base64 of user:password>".
    static QByteArray authorization(const QString& username, const QString& password);
    static QByteArray postBody(const Post& post);
    static Answer parseReply(int status, const QByteArray& body);

    // Creates the post at the blog; answers later through exactly one of the callbacks.
    void publish(const QUrl& site, const QString& username, const QString& password, const Post& post,
        Published published, Failed failed);

private:
    void tryPost(QList<QUrl> urls, const QByteArray& authorization, const QByteArray& body, const QUrl& site,
        Published published, Failed failed);

    QNetworkAccessManager m_network;
};
