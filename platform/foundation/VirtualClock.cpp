/*
 * Holds a virtual time and a queue of tasks ordered by due time, then by a sequence number so
 * tasks due together run in scheduling order. One clock is registered globally; a newer one
 * replaces it, and a destroyed clock unregisters only if still current. Time moves only through
 * advance, which runs each due task with the lock released so tasks may schedule or cancel work;
 * m_keys maps each token to its queue key so cancel can find it.
 */
#include "VirtualClock.h"

#include "Log.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>

namespace
{
QMutex g_installMutex; // held while the clock is installed, removed or handed work
VirtualClock* g_current = nullptr;
} // namespace

VirtualClock::VirtualClock()
{
    QMutexLocker lock(&g_installMutex);
    if (g_current)
        Log::log(QStringLiteral("VirtualClock: another clock is already installed; replacing it"));
    g_current = this;
}

VirtualClock::~VirtualClock()
{
    QMutexLocker lock(&g_installMutex);
    if (g_current == this)
        g_current = nullptr;
}

VirtualClock* VirtualClock::current()
{
    QMutexLocker lock(&g_installMutex);
    return g_current;
}

RunLoop::Token VirtualClock::schedule(double delay, double interval, RunLoop::Task task)
{
    QMutexLocker lock(&m_mutex);
    const RunLoop::Token token = RunLoop::nextToken();
    // Due time is relative to the virtual now; the sequence number breaks ties between equal
    // times.
    const Key key { m_now + delay, ++m_sequence };
    m_queue.emplace(key, Entry { token, interval, std::move(task) });
    m_keys.emplace(token, key);
    m_scheduled.wakeAll();
    return token;
}

bool VirtualClock::cancel(RunLoop::Token token)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_keys.find(token);
    if (it == m_keys.end())
        return false;
    m_queue.erase(it->second);
    m_keys.erase(it);
    return true;
}

void VirtualClock::advance(double seconds)
{
    double target;
    {
        QMutexLocker lock(&m_mutex);
        target = m_now + std::max(0.0, seconds);
    }
    for (;;) {
        RunLoop::Task task;
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.empty() || m_queue.begin()->first.first > target)
                break;
            auto next = m_queue.extract(m_queue.begin());
            // The max keeps virtual time from ever moving backwards.
            m_now = std::max(m_now, next.key().first);
            if (next.mapped().interval > 0) {
                // Rescheduled before it runs, so the task may cancel its own timer.
                task = next.mapped().task;
                // The next due time counts from the previous due time, not from now: interval 0.25
                // scheduled at 0, then advance(1.0), runs at 0.25, 0.5, 0.75 and 1.0.
                next.key() = Key { next.key().first + next.mapped().interval, ++m_sequence };
                m_keys[next.mapped().token] = next.key();
                m_queue.insert(std::move(next));
            } else {
                task = std::move(next.mapped().task);
                m_keys.erase(next.mapped().token);
            }
        }
        task();
    }
    QMutexLocker lock(&m_mutex);
    m_now = std::max(m_now, target);
}

double VirtualClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}

int VirtualClock::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

// Callers hold m_mutex; due means at or before the current virtual time, not an advance target.
bool VirtualClock::hasDueTask() const
{
    return !m_queue.empty() && m_queue.begin()->first.first <= m_now;
}

bool VirtualClock::waitForDueTask(double seconds)
{
    // The wait limit is converted to whole milliseconds; after a timeout the queue is checked once
    // more before giving up.
    QDeadlineTimer deadline(qint64(std::max(0.0, seconds) * 1000));
    QMutexLocker lock(&m_mutex);
    while (!hasDueTask()) {
        if (!m_scheduled.wait(&m_mutex, deadline))
            return hasDueTask();
    }
    return true;
}
