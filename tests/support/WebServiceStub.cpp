/*
 * Serves HTTP/1.1 on a loopback port for tests. accept adopts each connection, read cuts whole
 * requests out of that connection's buffer and records them, and answer picks a reply: a queued
 * fault first, else the handler routed for the method and path, else 404. send writes the reply
 * and closes the connection; a reply marked hold waits until releaseHeld, and a streamed reply is
 * written in chunks as the client drains the socket. settle releases held replies and waits for
 * connections to close.
 */
#include "WebServiceStub.h"

#include "EventLoopWait.h"
#include "PropertyList.h"

#include <QHostAddress>
#include <algorithm>
#include <memory>

// Header names compare without case; the first match wins, and a missing header gives an empty
// array.
QByteArray WebServiceStub::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

WebServiceStub::Reply WebServiceStub::Reply::plist(const QVariant& value, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = PropertyList::dataWithPropertyList(value, PropertyList::Format::Xml);
    return reply;
}

WebServiceStub::Reply WebServiceStub::Reply::text(
    const QByteArray& body, const QByteArray& contentType, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

WebServiceStub::WebServiceStub()
{
    // Port 0 lets the system pick a free port; baseURL reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &WebServiceStub::accept);
}

WebServiceStub::~WebServiceStub()
{
    m_server.close();
}

QUrl WebServiceStub::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void WebServiceStub::route(const QByteArray& method, const QByteArray& path, Reply reply)
{
    // The reply is copied into the handler, so each matching request gets the same reply.
    route(method, path, [reply](const Request&) { return reply; });
}

void WebServiceStub::route(const QByteArray& method, const QByteArray& path, Handler handler)
{
    // The key is the method, a space and the path, as answer() builds it for lookup.
    m_routes.insert(method + ' ' + path, std::move(handler));
}

// Each queued fault answers one request, in order, ahead of any route.
void WebServiceStub::failNext(int count, Reply fault)
{
    for (int i = 0; i < count; ++i)
        m_faults.append(fault);
}

void WebServiceStub::releaseHeld()
{
    // m_held is emptied before sending, so an entry is never sent twice; entries with no socket
    // left are skipped.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& entry : held) {
        if (entry.socket) {
            Reply reply = entry.reply;
            reply.hold = false;
            send(entry.socket, reply);
        }
    }
}

void WebServiceStub::settle()
{
    releaseHeld();
    // The transport may open spare connections it never sends on; a server closes idle ones.
    const QList<QTcpSocket*> sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets) {
        // Only sockets with nothing buffered are closed; one holding part of a request stays open.
        if (m_connections.value(socket).buffer.isEmpty()
            && socket->state() == QAbstractSocket::ConnectedState)
            socket->disconnectFromHost();
    }
    // The disconnected handler removes each socket from m_connections, so the wait ends once every
    // remaining socket is unconnected, or after 5000 ms.
    waitUntil(
        [this] {
            const auto sockets = m_connections.keys();
            return std::all_of(sockets.cbegin(), sockets.cend(),
                [](QTcpSocket* socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
        },
        5000);
}

void WebServiceStub::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parented to the stub, so sockets still open are deleted with it.
        socket->setParent(this);
        m_connections.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void WebServiceStub::read(QTcpSocket* socket)
{
    Connection& connection = m_connections[socket];
    connection.buffer += socket->readAll();
    for (;;) {
        // The loop answers several requests arriving in one read; when a head or body is still
        // partial it returns and the bytes wait for the next readyRead. Example: a head ending at
        // 100 with Content-Length 20 needs 100 + 4 + 20 = 124 bytes, which are then removed.
        const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Lines split on newline only; trimming drops the carriage return and any spaces.
        const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        // Without Content-Length the body is empty; chunked bodies are not read.
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (connection.buffer.size() < headEnd + 4 + length)
            return;
        request.body = connection.buffer.mid(headEnd + 4, length);
        connection.buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        answer(socket, request);
    }
}

void WebServiceStub::answer(QTcpSocket* socket, const Request& request)
{
    Reply reply;
    if (!m_faults.isEmpty()) {
        reply = m_faults.takeFirst();
    } else {
        const auto found = m_routes.constFind(request.method + ' ' + request.path());
        if (found != m_routes.cend())
            reply = (*found)(request);
        else
            reply = Reply::text({}, "text/plain", 404);
    }
    if (reply.hold) {
        m_held.append({ socket, reply });
        return;
    }
    send(socket, reply);
}

void WebServiceStub::send(QTcpSocket* socket, const Reply& reply)
{
    // abort() resets the connection with nothing sent.
    if (reply.drop) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A streamed reply has no Content-Length; its end is the closed connection.
    if (reply.streamedLength >= 0) {
        socket->write(head + "Connection: close\r\n\r\n");
        stream(socket, reply.streamedLength);
        return;
    }
    // With claimedLength set, the header promises that many bytes but no body is written before
    // the close, so the client gets a short body.
    const qint64 length = reply.claimedLength >= 0 ? reply.claimedLength : reply.body.size();
    head += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (reply.claimedLength < 0)
        socket->write(reply.body);
    socket->disconnectFromHost();
}

void WebServiceStub::stream(QTcpSocket* socket, qint64 length)
{
    // Only a little waits in the socket's buffer at a time: what the client does not read stays
    // unsent, so streamedBytes() tells how much it took.
    static constexpr qint64 chunk = 64 * 1024;
    const QByteArray block(chunk, 'x');
    // Shared so every call of the lambda counts down the same total.
    auto remaining = std::make_shared<qint64>(length);
    auto more = [this, socket, remaining, block] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Keeps under 128 KiB waiting; bytesWritten calls the lambda again as the client reads, so
        // streamedBytes() counts only what was handed to the socket.
        while (*remaining > 0 && socket->bytesToWrite() < 2 * chunk) {
            const qint64 size = std::min<qint64>(*remaining, chunk);
            socket->write(block.constData(), size);
            *remaining -= size;
            m_streamedBytes += size;
        }
        // -1 makes later bytesWritten calls do nothing, so the connection is closed once.
        if (*remaining == 0) {
            *remaining = -1;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    more();
}
