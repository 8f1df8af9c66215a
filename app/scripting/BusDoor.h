#pragma once

#include "RunLoop.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

// The program's service on a bus connection of its own, kept answering whatever a caller sends.
// A message longer than the door takes ends the connection as soon as its header arrives, before
// the body is read; a connection that stops reading (libdbus can leave one so for good) is found
// by a watchdog that pings the door through the bus on the run loop's clock. Either way the
// connection is dropped and made again and the name taken again, so one hostile caller costs
// the others only the calls in flight. Main thread only.
class BusDoor : public QObject
{
    Q_OBJECT

public:
    struct Settings {
        // Longer messages end the connection at their header.
        qint64 largestMessage = 32 * 1024 * 1024;
        // Bytes of received messages that may wait unhandled before reading stops.
        qint64 unreadBacklog = qint64(1024) * 1024 * 1024;
        // Seconds between pings.
        double pingInterval = 1.0;
        // Real milliseconds a ping may go unanswered before the door counts as deaf.
        qint64 silenceMs = 1500;
    };

    // `object` is exported at `objectPath` under `serviceName`; it must outlive the door.
    BusDoor(QString serviceName, QString objectPath, QObject* object, QObject* parent = nullptr);
    ~BusDoor() override;
    BusDoor(const BusDoor&) = delete;
    BusDoor& operator=(const BusDoor&) = delete;

    // Applies to connections made from now on.
    void setSettings(const Settings& settings) { m_settings = settings; }

    // Opens the door on the bus `bus` is on and takes the name; false when another holds it (or
    // there is no bus). Without a way to reach that bus again, the door is `bus` itself, kept from
    // going deaf but not made again.
    bool open(const QDBusConnection& bus);
    void close();

    // How many times the door was made again.
    int reopenings() const { return m_reopenings; }

private:
    // A new connection to the door's bus with the door's limits, named uniquely.
    std::optional<QDBusConnection> connectAgain();
    static void drop(QDBusConnection& connection);
    void releaseName();
    void reopen(const char* why);
    void watch();
    void ping();
    void pingFinished(const QDBusPendingCall& call, int generation);
    // Tells of the door's connection ending at once, through the pinger's connection.
    void watchDoorFrom(const QDBusConnection& pinger);

    QString m_serviceName;
    QString m_objectPath;
    QObject* m_object;
    Settings m_settings;
    QString m_address;
    // The door, and the connection that pings it (a call to itself would not cross the bus).
    QDBusConnection m_door { QString() };
    QDBusConnection m_pinger { QString() };
    bool m_ownsDoor = false;
    std::unique_ptr<QDBusServiceWatcher> m_doorEnded;
    RunLoop::Token m_watchdog = 0;
    std::optional<QDBusPendingCall> m_ping;
    QElapsedTimer m_pingSent;
    int m_generation = 0;
    int m_reopenings = 0;
};
