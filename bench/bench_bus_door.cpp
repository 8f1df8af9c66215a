// A script's long call to the program's bus door, as a user's desktop delivers it: the program
// (`kitchora`, offscreen, a new user's first run) and a session bus of their own (dbus-daemon), a
// caller sending `importText` with a text of N MB while another caller asks for `selectedRecipe`
// every 100 ms on its own connection.
//   answer_s          from the long call's send to its answer (a refusal over the budget, else
//                     the text's acceptance)
//   refused           1 when the answer is LimitsExceeded with its reason (0: the text was taken)
//   longest_wait_ms   the other caller's longest wait for an answer, from its send until answered
//                     (or, for a call still unanswered 5 s after the long call's answer, until then)
//   bus_wait_ms       the same for a third caller asking the bus itself (GetId) every 100 ms: what
//                     of the waits is the bus's own
//   peak_MB           the program's peak resident memory (VmHWM) when the long call is answered
//   same_name         1 when the program's unique name on the bus is the one it had before
#include "KRApplicationScripting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <memory>
#include <string>

namespace
{

// A session bus of its own, gone with the object.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

double peakMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

QDBusMessage scriptCall(const QString& method)
{
    return QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
        KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
}

struct Figures {
    double answerSeconds = -1;
    bool refused = false;
    double longestWaitMs = 0;
    double busWaitMs = 0;
    double peakMb = -1;
    bool sameName = false;
    QString failure;
};

// A caller that sends its call every 100 ms, each timed from its send to its answer.
class SteadyCaller : public QObject
{
public:
    SteadyCaller(const QDBusConnection& connection, QDBusMessage call)
        : m_connection(connection)
        , m_call(std::move(call))
    {
        m_clock.start();
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, &SteadyCaller::call);
        m_timer.start();
    }

    // The longest wait so far, counting calls still unanswered until now.
    double longestWaitMs() const
    {
        double longest = m_longest;
        for (const qint64 sent : m_outstanding)
            longest = std::max(longest, double(m_clock.elapsed() - sent));
        return longest;
    }

private:
    void call()
    {
        const qint64 sent = m_clock.elapsed();
        auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(m_call, 60000), this);
        m_outstanding.insert(sent);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sent] {
            m_longest = std::max(m_longest, double(m_clock.elapsed() - sent));
            m_outstanding.remove(sent);
            watcher->deleteLater();
        });
    }

    QDBusConnection m_connection;
    QDBusMessage m_call;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QSet<qint64> m_outstanding;
    double m_longest = 0;
};

Figures longCall(qint64 megabytes)
{
    Figures figures;
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        figures.failure = QStringLiteral("dbus-daemon gave no address");
        return figures;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KITCHORA_PROGRAM), {});
    program.waitForStarted(60000);

    const QString tag = QString::number(megabytes);
    QDBusConnection script = QDBusConnection::connectToBus(bus.address(), QStringLiteral("script") + tag);
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("other") + tag);
    QDBusConnection third = QDBusConnection::connectToBus(bus.address(), QStringLiteral("third") + tag);
    const auto owner
        = [&] { return script.interface()->serviceOwner(KRApplicationScripting::serviceName()).value(); };
    QElapsedTimer waited;
    waited.start();
    while (owner().isEmpty() && waited.elapsed() < 120000 && program.state() == QProcess::Running)
        QThread::msleep(20);
    const QString before = owner();
    if (before.isEmpty()) {
        figures.failure = QStringLiteral("the program took no name on the bus");
    } else {
        SteadyCaller caller(other, scriptCall(QStringLiteral("selectedRecipe")));
        SteadyCaller busCaller(third,
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("GetId")));
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();

        QDBusMessage call = scriptCall(QStringLiteral("importText"));
        call << QString(megabytes * 1000 * 1000, u'x');
        QElapsedTimer clock;
        clock.start();
        QDBusPendingCallWatcher watcher(script.asyncCall(call, 120000));
        call = QDBusMessage();
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
        figures.answerSeconds = double(clock.elapsed()) / 1000;
        figures.peakMb = peakMegabytes(program.processId());
        const QDBusMessage answer = watcher.reply();
        figures.refused = answer.errorName() == QDBusError::errorString(QDBusError::LimitsExceeded)
            && !answer.errorMessage().isEmpty();
        // Calls go on after the answer, so that a door left deaf (or busy with the text) shows.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        figures.longestWaitMs = caller.longestWaitMs();
        figures.busWaitMs = busCaller.longestWaitMs();
        figures.sameName = owner() == before;
        if (answer.type() == QDBusMessage::ErrorMessage && !figures.refused)
            figures.failure = answer.errorName() + QStringLiteral(": ") + answer.errorMessage();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("script") + tag);
    QDBusConnection::disconnectFromBus(QStringLiteral("other") + tag);
    QDBusConnection::disconnectFromBus(QStringLiteral("third") + tag);
    program.terminate();
    if (!program.waitForFinished(60000))
        program.kill();
    program.waitForFinished(10000);
    return figures;
}

void BM_LongCall(benchmark::State& state)
{
    Figures figures;
    for (auto _ : state) {
        figures = longCall(state.range(0));
        if (!figures.failure.isEmpty()) {
            static std::string message;
            message = figures.failure.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(figures.answerSeconds);
    }
    state.counters["answer_s"] = figures.answerSeconds;
    state.counters["refused"] = figures.refused;
    state.counters["longest_wait_ms"] = figures.longestWaitMs;
    state.counters["bus_wait_ms"] = figures.busWaitMs;
    state.counters["peak_MB"] = figures.peakMb;
    state.counters["same_name"] = figures.sameName;
}

} // namespace

// 7 MB is a text the door takes (the import window opens with it); 100 MB is over the budget.
BENCHMARK(BM_LongCall)->Arg(7)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
