#include "BusDoor.h"

#include "Log.h"
#include "RawBusConnection.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <limits>

namespace
{

// The door judges silence itself, on its own clock; libdbus's timeout only ends a forgotten call.
constexpr int kPingTimeoutMs = 60 * 1000;
constexpr int kReleaseTimeoutMs = 500;

} // namespace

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

std::optional<QDBusConnection> BusDoor::connectAgain()
{
    static int made = 0;
    QDBusConnection connection = QDBusConnection::connectToBus(
        m_address, QStringLiteral("kitchora-door-%1").arg(QString::number(++made)));
    if (!connection.isConnected()
        || !RawBusConnection::limitMessages(
            connection, m_settings.largestMessage, m_settings.unreadBacklog)) {
        drop(connection);
        return std::nullopt;
    }
    return connection;
}

void BusDoor::drop(QDBusConnection& connection)
{
    const QString name = connection.name();
    connection = QDBusConnection(QString());
    if (!name.isEmpty())
        QDBusConnection::disconnectFromBus(name);
}

bool BusDoor::open(const QDBusConnection& bus)
{
    close();
    if (!bus.isConnected())
        return false;
    m_address = RawBusConnection::busAddress(bus);
    std::optional<QDBusConnection> own = m_address.isEmpty() ? std::nullopt : connectAgain();
    if (!own) {
        // Ending this connection would end it for good: it is kept reading whatever it is sent.
        RawBusConnection::limitMessages(bus, std::numeric_limits<qint64>::max(), m_settings.unreadBacklog);
        if (!QDBusConnection(bus).registerService(m_serviceName))
            return false;
        m_door = bus;
        return m_door.registerObject(m_objectPath, m_object, QDBusConnection::ExportScriptableSlots);
    }
    m_door = *own;
    m_ownsDoor = true;
    if (!m_door.registerService(m_serviceName)
        || !m_door.registerObject(m_objectPath, m_object, QDBusConnection::ExportScriptableSlots)) {
        close();
        return false;
    }
    m_watchdog = RunLoop::scheduleRepeatingTimer(m_settings.pingInterval, [this] { watch(); });
    ping();
    return true;
}

void BusDoor::close()
{
    if (m_watchdog)
        RunLoop::cancel(m_watchdog);
    m_watchdog = 0;
    ++m_generation;
    m_ping.reset();
    m_doorEnded.reset();
    if (m_ownsDoor) {
        releaseName();
        drop(m_door);
        drop(m_pinger);
    } else if (m_door.isConnected()) {
        m_door.unregisterObject(m_objectPath);
        m_door.unregisterService(m_serviceName);
        m_door = QDBusConnection(QString());
    }
    m_ownsDoor = false;
}

void BusDoor::releaseName()
{
    // Told to the bus before the connection goes, so that whoever asks next finds the name free.
    // Briefly: a door that stopped reading never reads the answer.
    if (!m_door.isConnected())
        return;
    QDBusMessage release = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("ReleaseName"));
    release << m_serviceName;
    m_door.call(release, QDBus::Block, kReleaseTimeoutMs);
}

void BusDoor::reopen(const char* why)
{
    Log::logf(
        QStringLiteral("The bus connection of %1 %2; it is made again."), m_serviceName, QLatin1String(why));
    ++m_generation;
    m_ping.reset();
    // Closing the socket is all it takes: a deaf connection would never read an unregistering reply.
    drop(m_door);
    std::optional<QDBusConnection> again = connectAgain();
    if (!again)
        return; // the watchdog tries again on its next round
    m_door = *again;
    ++m_reopenings;
    // Queued: the name passes to the new connection as soon as the bus has let the old one go.
    m_door.interface()->registerService(m_serviceName, QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    m_door.registerObject(m_objectPath, m_object, QDBusConnection::ExportScriptableSlots);
    if (m_pinger.isConnected())
        watchDoorFrom(m_pinger);
}

void BusDoor::watch()
{
    if (!m_door.isConnected()) {
        reopen("was lost");
        return;
    }
    if (m_ping && !m_ping->isFinished()) {
        if (m_pingSent.elapsed() >= m_settings.silenceMs)
            reopen("stopped reading");
        return;
    }
    ping();
}

void BusDoor::ping()
{
    if (!m_pinger.isConnected()) {
        drop(m_pinger);
        std::optional<QDBusConnection> pinger = connectAgain();
        if (!pinger)
            return;
        m_pinger = *pinger;
        watchDoorFrom(m_pinger);
    }
    // To the door's own unique name, which stays its own while the service name changes hands.
    const QDBusMessage message = QDBusMessage::createMethodCall(m_door.baseService(), QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    m_ping = m_pinger.asyncCall(message, kPingTimeoutMs);
    m_pingSent.start();
    auto* watcher = new QDBusPendingCallWatcher(*m_ping, this);
    const int generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        pingFinished(*watcher, generation);
    });
}

void BusDoor::pingFinished(const QDBusPendingCall& call, int generation)
{
    if (generation != m_generation || !call.isError())
        return;
    if (!m_pinger.isConnected()) {
        // The pinger is what went; the next round makes another.
        m_ping.reset();
        return;
    }
    reopen("did not answer a ping");
}

void BusDoor::watchDoorFrom(const QDBusConnection& pinger)
{
    m_doorEnded = std::make_unique<QDBusServiceWatcher>(
        m_door.baseService(), pinger, QDBusServiceWatcher::WatchForUnregistration);
    const QString door = m_door.baseService();
    connect(m_doorEnded.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this, door] {
        // Made again from the event loop, not from inside the watcher's own signal.
        QMetaObject::invokeMethod(
            this,
            [this, door] {
                if (m_ownsDoor && m_door.baseService() == door)
                    reopen("ended");
            },
            Qt::QueuedConnection);
    });
}
