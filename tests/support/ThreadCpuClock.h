#pragma once

#include <QtGlobal>
#include <ctime>

// The processor time the calling thread has spent since start(), in milliseconds. A busy machine
// makes a thread wait but does not make it work longer, so a bound on this tells work that grew
// (a file read whole, a loop gone quadratic) from a machine that is slow today.
class ThreadCpuClock
{
public:
    ThreadCpuClock() { start(); }
    void start() { m_start = now(); }
    qint64 elapsed() const { return (now() - m_start) / 1000000; }
    // The time since start(), and starts again.
    qint64 restart()
    {
        const qint64 spent = elapsed();
        start();
        return spent;
    }

private:
    static qint64 now()
    {
        timespec spent {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000000000 + spent.tv_nsec;
    }
    qint64 m_start = 0;
};
