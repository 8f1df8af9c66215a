/*
 * Tests RunLoop scheduling in two modes. Under a VirtualClock, delayed tasks, repeating timers and
 * main-thread posts are held until the test calls advance, and then fire in due-time order on the
 * test's thread. Without a clock they run on the real Qt event loop, which LoopUntil spins until a
 * task calls done or a five-second guard expires. Each virtual test creates its clock before
 * posting anything, and destroying the clock drops whatever is still queued. The token returned by
 * each post lets a task be cancelled, even by the task itself.
 */
#include "RunLoop.h"

#include "VirtualClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

// Runs the current thread's event loop until `done` is called, or gives up after a generous
// limit so that a broken build fails instead of hanging.
class LoopUntil
{
public:
    LoopUntil()
    {
        // The guard uses m_loop as its context, so it is discarded with the LoopUntil. If it fires
        // first, run reports false, and the caller's ASSERT_TRUE fails instead of the test
        // hanging.
        QTimer::singleShot(5000, &m_loop, [this] {
            m_timedOut = true;
            m_loop.quit();
        });
    }
    void done() { m_loop.quit(); }
    // Blocks in exec until done or the guard quits the loop. It returns true only when the guard
    // has not fired, so a done that comes after the timeout still reports false.
    bool run()
    {
        m_loop.exec();
        return !m_timedOut;
    }

private:
    QEventLoop m_loop;
    // Set only by the guard timer.
    bool m_timedOut = false;
};

} // namespace

TEST(VirtualClock, DelayedTasksFireWhenTheirTimeComesInOrder)
{
    VirtualClock clock;
    QStringList ran;
    // Delays share their unit with advance and now: this task is due at 300.
    RunLoop::postAfterDelay(300, [&] { ran << "five minutes"; });
    RunLoop::postAfterDelay(1, [&] { ran << "first"; });
    RunLoop::postAfterDelay(1, [&] { ran << "second"; }); // same time: in posting order
    // A negative delay makes the task due at once, so advance(0) runs it alone.
    RunLoop::postAfterDelay(-5, [&] { ran << "now"; });

    // advance(0) runs only the tasks already due at time 0; the two tasks due at 1 wait.
    clock.advance(0);
    EXPECT_EQ(ran, QStringList { "now" });
    // At 299.5 both tasks due at 1 have run in posting order, and the one due at 300 has not.
    // now() reports the advance target, not the time of the last task.
    clock.advance(299.5);
    EXPECT_EQ(ran, (QStringList { "now", "first", "second" }));
    EXPECT_DOUBLE_EQ(clock.now(), 299.5);
    EXPECT_DOUBLE_EQ(RunLoop::currentTime(), 299.5);
    clock.advance(0.5);
    EXPECT_EQ(ran.last(), "five minutes");
    // pendingCount is the number of queued tasks, zero once all four have run.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(VirtualClock, TasksScheduledByFiredTasksFireInTheSameAdvance)
{
    VirtualClock clock;
    std::vector<std::pair<QString, double>> ran;
    RunLoop::postAfterDelay(1, [&] {
        ran.emplace_back("outer", clock.now());
        RunLoop::postAfterDelay(2, [&] { ran.emplace_back("inner", clock.now()); });
        RunLoop::postAfterDelay(10, [&] { ran.emplace_back("later", clock.now()); });
        RunLoop::postToMain([&] { ran.emplace_back("posted", clock.now()); });
    });
    RunLoop::postAfterDelay(2, [&] { ran.emplace_back("two", clock.now()); });

    // Within this one advance, outer fires at 1 and queues inner for 1+2=3, later for 1+10=11, and
    // a main post. The post runs at time 1, before two at 2. inner runs at 3, and later stays
    // queued beyond 5, which leaves one pending.
    clock.advance(5);
    const std::vector<std::pair<QString, double>> expected { { "outer", 1 }, { "posted", 1 }, { "two", 2 },
        { "inner", 3 } };
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(clock.pendingCount(), 1);
}

TEST(VirtualClock, RepeatingTimerFiresEveryIntervalUntilCancelled)
{
    VirtualClock clock;
    std::vector<double> fired;
    const RunLoop::Token token = RunLoop::scheduleRepeatingTimer(3, [&] { fired.push_back(clock.now()); });
    // An interval of 3 over advance(10) fires at 3, 6 and 9; the next firing, at 12, lies past the
    // target.
    clock.advance(10);
    EXPECT_EQ(fired, (std::vector<double> { 3, 6, 9 }));
    // Cancelling removes the repeating timer, so the long advance that follows adds nothing.
    RunLoop::cancel(token);
    clock.advance(100);
    EXPECT_EQ(fired.size(), 3u);

    int count = 0;
    RunLoop::Token self = 0;
    // Virtual timers fire only inside advance, so self already holds the real token when the
    // lambda reads it.
    self = RunLoop::scheduleRepeatingTimer(0, [&] { // zero becomes the minimum interval
        if (++count == 4)
            RunLoop::cancel(self);
    });
    // Four firings fit within one unit. The fourth cancels the timer, leaving nothing queued.
    clock.advance(1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(VirtualClock, CancelledAndUnknownTokens)
{
    VirtualClock clock;
    bool ran = false;
    const RunLoop::Token token = RunLoop::postAfterDelay(1, [&] { ran = true; });
    // A successful post never returns 0, which leaves 0 free to mean no task.
    EXPECT_NE(token, 0u);
    RunLoop::cancel(token);
    // A second cancel, a cancel of 0 and a cancel of an unknown token all pass without effect.
    RunLoop::cancel(token);
    RunLoop::cancel(0);
    RunLoop::cancel(987654321);
    clock.advance(2);
    EXPECT_FALSE(ran);
    // A null task is refused with token 0.
    EXPECT_EQ(RunLoop::postAfterDelay(1, nullptr), 0u);
}

TEST(VirtualClock, PostsFromOtherThreadsWaitForTheTest)
{
    VirtualClock clock;
    int ran = 0;
    // Posts from another thread go onto the clock's queue instead of running.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            RunLoop::postToMain([&] { ++ran; });
    });
    worker.join();
    // After the join, all 100 posts are queued but none has run.
    EXPECT_EQ(ran, 0);
    clock.advance(0);
    EXPECT_EQ(ran, 100);
}

// A wait ends when a worker posts; a timer not yet due, or nothing at all, lets it time out.
TEST(VirtualClock, AWaitEndsWithAWorkersPostAndNotWithATimerNotYetDue)
{
    VirtualClock clock;
    RunLoop::postAfterDelay(60, [] {});
    // The timer due at 60 is not due yet, so the short wait times out and returns false.
    EXPECT_FALSE(clock.waitForDueTask(0.01));
    std::atomic<bool> waiting = false;
    // The worker spins until the main thread is about to wait, so its post lands during the wait.
    std::thread worker([&] {
        while (!waiting)
            std::this_thread::yield();
        RunLoop::postToMain([] {});
    });
    waiting = true;
    // The worker's main-thread post makes a task due and ends the wait with true.
    EXPECT_TRUE(clock.waitForDueTask(60));
    worker.join();
    // advance(0) runs the post; the timer at 60 is still not due, so a zero wait returns false.
    clock.advance(0);
    EXPECT_FALSE(clock.waitForDueTask(0));
}

TEST(VirtualClock, QueuedWorkIsDroppedWithTheClock)
{
    bool ran = false;
    {
        VirtualClock clock;
        RunLoop::postAfterDelay(1, [&] { ran = true; });
    }
    // Once the clock is gone no clock is current, and real event processing does not run the task
    // that was queued under it.
    EXPECT_EQ(VirtualClock::current(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(RunLoop, PostToMainFromAWorkerRunsOnTheMainThread)
{
    LoopUntil loop;
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        // The post comes from a std::thread that has no Qt loop, yet it runs inside loop.run().
        RunLoop::postToMain([&] {
            ranOn = QThread::currentThread();
            loop.done();
        });
    });
    worker.join();
    ASSERT_TRUE(loop.run());
    // The task must have run on the thread that owns the QCoreApplication.
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(RunLoop, MainThreadIsTheApplicationsAlone)
{
    EXPECT_TRUE(RunLoop::isMainThread());
    bool onWorker = true;
    // A std::thread never counts as the main thread.
    std::thread worker([&] { onWorker = RunLoop::isMainThread(); });
    worker.join();
    EXPECT_FALSE(onWorker);
}

TEST(RunLoop, DelayedPostRunsUnlessCancelled)
{
    LoopUntil loop;
    QStringList ran;
    // Both posts are cancelled before the loop runs, so only the 0.02 task runs; it also ends the
    // loop.
    const RunLoop::Token cancelled = RunLoop::postAfterDelay(0.001, [&] { ran << "cancelled"; });
    const RunLoop::Token cancelledPost = RunLoop::postToMain([&] { ran << "cancelled post"; });
    RunLoop::postAfterDelay(0.02, [&] {
        ran << "kept";
        loop.done();
    });
    RunLoop::cancel(cancelled);
    RunLoop::cancel(cancelledPost);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(ran, QStringList { "kept" });
}

TEST(RunLoop, RepeatingTimerStopsWhenItCancelsItself)
{
    LoopUntil loop;
    int count = 0;
    RunLoop::Token token = 0;
    // The token is stored before the loop starts, so the first firing already sees it.
    token = RunLoop::scheduleRepeatingTimer(0.001, [&] {
        if (++count == 3) {
            // The cancel happens during the third firing. The later quit gives a fourth firing
            // time to show up if the cancel had no effect.
            RunLoop::cancel(token);
            // Quits well after a fourth firing would have come.
            RunLoop::postAfterDelay(0.03, [&] { loop.done(); });
        }
    });
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(count, 3);
}

TEST(RunLoop, DelayedPostRunsOnTheCallingThreadsLoop)
{
    QThread worker;
    worker.start();
    QThread* ranOn = nullptr;
    LoopUntil loop;
    auto* context = new QObject;
    context->moveToThread(&worker);
    // invokeMethod with a context object that lives on the worker runs the lambda on the worker's
    // loop, so the delayed post is made from that thread.
    QMetaObject::invokeMethod(context, [&] {
        RunLoop::postAfterDelay(0.001, [&] {
            ranOn = QThread::currentThread();
            // The delayed task runs on the worker; postToMain hands completion back to the main
            // loop that LoopUntil spins.
            RunLoop::postToMain([&] { loop.done(); });
        });
    });
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(ranOn, &worker);
    context->deleteLater();
    // The worker is stopped and waited for before the QThread object goes out of scope, because
    // destroying a running QThread aborts.
    worker.quit();
    worker.wait();
}

TEST(RunLoop, ManyNextPassPostsRunInOrderAndCancelledOnesDoNot)
{
    // Tens of thousands of objects each defer their set-up to the next pass when a large
    // library is read; they must run in the order posted, mixed with posts to main.
    LoopUntil loop;
    constexpr int count = 20000;
    std::vector<int> ran;
    ran.reserve(count);
    std::vector<RunLoop::Token> tokens;
    for (int i = 0; i < count; ++i) {
        const auto task = [&ran, i] { ran.push_back(i); };
        // Odd indices use postToMain and even ones postAfterDelay(0). Expecting plain 0…19999
        // order means both kinds share one first-in, first-out order.
        tokens.push_back(i % 2 ? RunLoop::postToMain(task) : RunLoop::postAfterDelay(0, task));
    }
    for (int i = 0; i < count; i += 1000)
        RunLoop::cancel(tokens[size_t(i)]);
    // Posted last, this quit task runs only after all 20000 earlier posts.
    RunLoop::postAfterDelay(0, [&] { loop.done(); });
    ASSERT_TRUE(loop.run());
    std::vector<int> expected;
    for (int i = 0; i < count; ++i) {
        // Leaves out exactly the multiples of 1000 that were cancelled.
        if (i % 1000)
            expected.push_back(i);
    }
    EXPECT_EQ(ran, expected);
}
