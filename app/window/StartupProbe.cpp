/*
 * Times the first paint and the quit, samples memory from the process status file, and writes all
 * figures in the destructor. watch installs the probe as event filter on the window, and the
 * filter notes the first Paint. A zero-delay timer then records responsiveness and memory on the
 * next loop pass and, unless the window is kept, closes it and starts the quit clock. With a kept
 * window, the quit clock starts at the first Close event instead. Figures never taken stay −1.
 */
#include "StartupProbe.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace
{

// A field of the kernel's status file in megabytes; -1 where there is none.
double statusMegabytes(const QByteArray& status, const QByteArray& field)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    // Also reached when the status file could not be read and status is empty.
    return -1;
}

} // namespace

std::unique_ptr<StartupProbe> StartupProbe::fromEnvironment()
{
    const QString path = qEnvironmentVariable("KITCHORA_STARTUP_PROBE");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<StartupProbe>(
        path, qEnvironmentVariable("KITCHORA_STARTUP_PROBE_KEEPS_WINDOW") == QLatin1String("1"));
}

StartupProbe::StartupProbe(const QString& reportPath, bool keepsWindow)
    : m_reportPath(reportPath)
    , m_start(Clock::now())
    , m_keepsWindow(keepsWindow)
{
}

StartupProbe::~StartupProbe()
{
    // −1 when no quit was ever started.
    const double quitMs
        = m_quitting ? std::chrono::duration<double, std::milli>(Clock::now() - m_quitStart).count() : -1;
    QFile report(m_reportPath);
    // If the report file cannot be opened, nothing is written and no error is raised.
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        report.write(
            QStringLiteral("shown_ms=%1 quit_ms=%2 responsive_ms=%3 resident_mb=%4 anon_mb=%5 file_mb=%6\n")
                .arg(m_shownMs)
                .arg(quitMs)
                .arg(m_responsiveMs)
                .arg(m_residentMb)
                .arg(m_anonMb)
                .arg(m_fileMb)
                .toUtf8());
}

void StartupProbe::watch(QWidget* window)
{
    m_window = window;
    window->installEventFilter(this);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_keepsWindow && !m_quitting) {
        m_quitStart = Clock::now();
        m_quitting = true;
    }
    // m_shownMs stays negative only until the first paint, so this branch runs once.
    if (watched == m_window && event->type() == QEvent::Paint && m_shownMs < 0) {
        m_shownMs = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        QTimer::singleShot(0, this, [this] {
            // The QPointer is null if the window was destroyed before the timer fired.
            if (!m_window)
                return;
            const Clock::time_point now = Clock::now();
            m_responsiveMs = std::chrono::duration<double, std::milli>(now - m_start).count();
            QFile file(QStringLiteral("/proc/self/status"));
            const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            m_residentMb = statusMegabytes(status, "VmRSS:");
            m_anonMb = statusMegabytes(status, "RssAnon:");
            m_fileMb = statusMegabytes(status, "RssFile:");
            if (m_keepsWindow)
                return;
            m_quitStart = now;
            m_quitting = true;
            m_window->close();
        });
    }
    // Passes on the base result so the window still receives the event.
    return QObject::eventFilter(watched, event);
}
