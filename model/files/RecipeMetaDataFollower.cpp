/*
 * Runs metadata exports on the shared thread pool, driven by the change handler set on `changes`.
 * A save calls request, which starts a pool task when none runs, or else marks one more pass for
 * the running task, so saves during a pass fold into one follow-up. Each pass exports through a
 * fresh context of its own in batches, checking `stopped` between them. Nothing runs before start;
 * stop blocks until the running task clears `running`.
 */
#include "RecipeMetaDataFollower.h"

#include "ManagedObjectContext.h"
#include "RecipeMetaDataChanges.h"
#include "RecipeMetaDataExporter.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>

// Shared with the pool's task, which may outlive nothing: stop() waits for it.
struct RecipeMetaDataFollower::Worker {
    PersistentStoreCoordinator* coordinator = nullptr;
    RecipeMetaDataChanges* changes = nullptr;
    QString folder;

    mutable QMutex mutex;
    QWaitCondition finished;
    bool started = false;
    bool running = false;
    // A save came while a pass ran: one more pass follows it.
    bool again = false;
    // Atomic because the export's stop check reads it between batches without the mutex.
    std::atomic<bool> stopped { false };

    // From any thread: a pass unless one runs (then one more after it).
    void request(const std::shared_ptr<Worker>& self)
    {
        QMutexLocker lock(&mutex);
        if (!started || stopped)
            return;
        if (running) {
            again = true;
            return;
        }
        running = true;
        // The task holds a shared_ptr, so the worker lives until the task ends, even past the
        // follower.
        QThreadPool::globalInstance()->start([self] { self->run(); });
    }

    void run()
    {
        for (;;) {
            pass();
            QMutexLocker lock(&mutex);
            // A request that came during the pass means one more pass, unless stop came meanwhile.
            if (std::exchange(again, false) && !stopped)
                continue;
            running = false;
            // Wakes stop(), which waits for running to become false.
            finished.wakeAll();
            return;
        }
    }

    void pass()
    {
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(coordinator);
        RecipeMetaDataExporter::Batching batching;
        batching.size = kBatchSize;
        batching.resetBetweenBatches = true;
        batching.stopped = [this] { return stopped.load(); };
        RecipeMetaDataExporter::exportMetaData(
            &context, folder, changes, RecipeMetaDataExporter::Check::ChangedRecipes, batching);
    }
};

RecipeMetaDataFollower::RecipeMetaDataFollower(
    PersistentStoreCoordinator* coordinator, RecipeMetaDataChanges* changes, const QString& folder)
    : m_worker(std::make_shared<Worker>())
    , m_changes(changes)
{
    m_worker->coordinator = coordinator;
    m_worker->changes = changes;
    m_worker->folder = folder;
    // Weak, so the handler kept by `changes` does not keep the worker alive.
    std::weak_ptr<Worker> worker = m_worker;
    changes->setChangeHandler([worker] {
        if (const std::shared_ptr<Worker> self = worker.lock())
            self->request(self);
    });
}

RecipeMetaDataFollower::~RecipeMetaDataFollower()
{
    stop();
    m_changes->setChangeHandler({});
}

void RecipeMetaDataFollower::start()
{
    {
        QMutexLocker lock(&m_worker->mutex);
        if (m_worker->started || m_worker->stopped)
            return;
        m_worker->started = true;
    }
    m_worker->request(m_worker);
}

void RecipeMetaDataFollower::stop()
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->stopped = true;
    // The wait releases the mutex, letting run take it to clear running.
    while (m_worker->running)
        m_worker->finished.wait(&m_worker->mutex);
}

bool RecipeMetaDataFollower::isRunning() const
{
    QMutexLocker lock(&m_worker->mutex);
    return m_worker->running;
}
