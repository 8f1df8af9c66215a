#include "RawBusConnection.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{

using SetLimit = void (*)(void* connection, long size);
using GetFd = quint32 (*)(void* connection, int* fd);

template <typename Function> Function libdbus(const char* name)
{
    // Qt's D-Bus module has libdbus loaded already; the process's own symbols find it.
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// D-Bus addresses carry their values percent-encoded, past a few characters that may stand as they are.
QString escapedValue(const QByteArray& value)
{
    QString escaped;
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) || (c != 0 && std::strchr("-_/.\\*", c)))
            escaped.append(QLatin1Char(byte));
        else
            escaped.append(QStringLiteral("%%%1").arg(c, 2, 16, QLatin1Char('0')));
    }
    return escaped;
}

long clampedLong(qint64 value)
{
    return static_cast<long>(std::min<qint64>(value, std::numeric_limits<long>::max()));
}

} // namespace

bool RawBusConnection::limitMessages(
    const QDBusConnection& connection, qint64 largestMessage, qint64 unreadBacklog)
{
    void* raw = connection.internalPointer();
    const auto setMessage = libdbus<SetLimit>("dbus_connection_set_max_message_size");
    const auto setReceived = libdbus<SetLimit>("dbus_connection_set_max_received_size");
    if (!raw || !setMessage || !setReceived)
        return false;
    setMessage(raw, clampedLong(largestMessage));
    setReceived(raw, clampedLong(unreadBacklog));
    return true;
}

QString RawBusConnection::busAddress(const QDBusConnection& connection)
{
    void* raw = connection.internalPointer();
    const auto getFd = libdbus<GetFd>("dbus_connection_get_unix_fd");
    int fd = -1;
    if (!raw || !getFd || !getFd(raw, &fd) || fd < 0)
        return {};
    sockaddr_un peer {};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
        return {};
    const qsizetype pathLength = qsizetype(length) - qsizetype(offsetof(sockaddr_un, sun_path));
    if (pathLength <= 1)
        return {};
    // An abstract socket's name starts with a zero byte and is not zero-terminated.
    if (peer.sun_path[0] == '\0')
        return QStringLiteral("unix:abstract=") + escapedValue(QByteArray(peer.sun_path + 1, pathLength - 1));
    return QStringLiteral("unix:path=")
        + escapedValue(QByteArray(peer.sun_path, qstrnlen(peer.sun_path, pathLength)));
}
