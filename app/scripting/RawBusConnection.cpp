/*
 * Applies two libdbus limits, the largest message and the unread received bytes, to the connection
 * beneath a QtDBus connection. Both setters are looked up by name in the running process, and
 * nothing is set unless the connection pointer and both setters are found.
 */
#include "RawBusConnection.h"

#include <dlfcn.h>
#include <limits>

namespace
{

using SetLimit = void (*)(void* connection, long size);

template <typename Function> Function libdbus(const char* name)
{
    // Qt's D-Bus module has libdbus loaded already; the process's own symbols find it.
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// Caps only from above. Where long is 32 bits, 5000000000 becomes 2147483647, while smaller
// values, negative ones included, pass unchanged.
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
    // Any one missing aborts before either setter runs, so the two limits are never half applied.
    if (!raw || !setMessage || !setReceived)
        return false;
    setMessage(raw, clampedLong(largestMessage));
    setReceived(raw, clampedLong(unreadBacklog));
    return true;
}
