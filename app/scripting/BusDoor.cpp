#include "BusDoor.h"

#include "Log.h"
#include "RawBusConnection.h"

#include <limits>

BusDoor::BusDoor(QString serviceName, QString objectPath, QObject* object, QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_objectPath(std::move(objectPath))
    , m_object(object)
{
}

BusDoor::~BusDoor()
{
    close();
}

bool BusDoor::open(const QDBusConnection& bus)
{
    close();
    if (!bus.isConnected())
        return false;
    // libdbus ends a connection at the header of a message over its limit (32 MiB unless told), and
    // stops reading for good once the messages it read outgrow its backlog, since it starts again
    // only from the thread that frees them, which QtDBus ignores. Neither may happen to the door: a
    // long message is read and refused, and a message is freed as soon as it is answered.
    if (!RawBusConnection::limitMessages(bus, kLargestBusMessage, std::numeric_limits<qint64>::max()))
        Log::logf(QStringLiteral("BusDoor: the message limits of %1 could not be set; messages over "
                                 "32 MiB end its connection."),
            m_serviceName);
    QDBusConnection door(bus);
    if (!door.registerService(m_serviceName))
        return false;
    if (!door.registerObject(m_objectPath, m_object, QDBusConnection::ExportScriptableSlots)) {
        door.unregisterService(m_serviceName);
        return false;
    }
    m_door = door;
    return true;
}

void BusDoor::close()
{
    if (!m_door.isConnected())
        return;
    m_door.unregisterObject(m_objectPath);
    m_door.unregisterService(m_serviceName);
    m_door = QDBusConnection(QString());
}

QString BusDoor::uniqueName() const
{
    return m_door.isConnected() ? m_door.baseService() : QString();
}
