/*
 * Sends each diagnostic line to the innermost live Capture, or to Qt's warning output when there
 * is none. Debug lines go through only while the user default is on. Captures form a stack through
 * m_previous, and one mutex guards both the stack and the appends.
 */
#include "Log.h"

#include "UserDefaults.h"

#include <QDebug>
#include <QMutex>

namespace Log
{
namespace
{
QMutex g_mutex;
Capture* g_capture = nullptr;
} // namespace

void log(const QString& message)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_capture) {
            g_capture->m_lines.append(message);
            return;
        }
    }
    // Printed after the lock is released, so a slow message handler does not hold up logging on
    // other threads.
    qWarning().noquote() << message;
}

bool isDebugEnabled()
{
    return UserDefaults::standardUserDefaults().boolForKey(debugModeKey);
}

void debug(const QString& message)
{
    if (isDebugEnabled())
        log(message);
}

Capture::Capture()
{
    QMutexLocker lock(&g_mutex);
    m_previous = g_capture;
    g_capture = this;
}

Capture::~Capture()
{
    // Restores the capture that was current when this one began, which is why captures must end in
    // the reverse order they began.
    QMutexLocker lock(&g_mutex);
    g_capture = m_previous;
}

bool Capture::contains(const QString& fragment) const
{
    for (const QString& line : m_lines) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

} // namespace Log
