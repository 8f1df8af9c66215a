#pragma once

#include <QDBusConnection>

// What QtDBus does not expose of a connection, reached through the libdbus it runs on (resolved
// at run time, so nothing is linked beyond Qt). Safe from any thread: libdbus locks the connection
// itself.
class RawBusConnection
{
public:
    // Messages longer than `largestMessage` bytes end the connection as soon as their header
    // arrives, before their body is read. `unreadBacklog` is how many bytes of received messages
    // may wait unhandled before libdbus stops reading: it starts reading again from the thread
    // that frees the last of them, which QtDBus ignores, so a connection that ever reaches the
    // backlog never reads again. False when libdbus is not there to ask.
    static bool limitMessages(const QDBusConnection& connection, qint64 largestMessage, qint64 unreadBacklog);
};
