#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// The program's service on the bus connection it is handed, for the program's whole life: the
// name and the connection's unique name never change, so a caller that holds either keeps being
// answered. Every message the bus carries is read whole (the bus carries none over 128 MiB) and
// the object answers it, refusing what is over its budget with LimitsExceeded; nothing is ever
// left unread, so libdbus never stops reading. Nothing runs while nobody calls. Main thread only.
class BusDoor : public QObject
{
    Q_OBJECT

public:
    // The longest message the D-Bus protocol allows.
    static constexpr qint64 kLargestBusMessage = qint64(1) << 27;

    // `object` is exported at `objectPath` under `serviceName`; it must outlive the door.
    BusDoor(QString serviceName, QString objectPath, QObject* object, QObject* parent = nullptr);
    ~BusDoor() override;
    BusDoor(const BusDoor&) = delete;
    BusDoor& operator=(const BusDoor&) = delete;

    // Opens the door on `bus` and takes the name; false when another holds it (or there is no bus).
    bool open(const QDBusConnection& bus);
    // Gives the name back at once, so the next program finds it free.
    void close();

    // The connection's unique name (":1.42"); empty while closed.
    QString uniqueName() const;

private:
    QString m_serviceName;
    QString m_objectPath;
    QObject* m_object;
    QDBusConnection m_door { QString() };
};
