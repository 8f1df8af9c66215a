#include "Log.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "PersistentStorePrivate.h"

#include <QMutexLocker>
#include <chrono>
#include <sqlite3.h>
#include <thread>

using PersistentStorePrivate::quoted;

namespace
{

// Rows of a word index filled in one step: a save waits for at most one step, some 100 ms for
// ingredient lines.
constexpr qsizetype kFillStepRows = 25000;

struct StepsForTesting {
    qsizetype rows = 0;
    std::function<void()> hook;
};

StepsForTesting& stepsForTesting()
{
    static StepsForTesting steps;
    return steps;
}

} // namespace

void PersistentStore::setUpkeepStepsForTesting(qsizetype rows, std::function<void()> hook)
{
    stepsForTesting() = { rows, std::move(hook) };
}

qsizetype PersistentStore::fillStepRows()
{
    return stepsForTesting().rows > 0 ? stepsForTesting().rows : kFillStepRows;
}

bool PersistentStore::fillsInBackground(const QString& table)
{
    if (m_fillInBackgroundAbove < 0)
        return false;
    SqlStatement rows = m_db.prepare(QStringLiteral("SELECT ifnull(max(pk), 0) FROM %1").arg(quoted(table)));
    return rows && rows.step() == SQLITE_ROW && rows.int64(0) > m_fillInBackgroundAbove;
}

QHash<const RelationshipDescription*, QString> PersistentStore::keptMemberCounts() const
{
    QMutexLocker lock(&m_keptMutex);
    return m_memberCounts;
}

bool PersistentStore::upkeepPending() const
{
    return m_upkeepWorker
        && m_upkeepWorker->ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void PersistentStore::awaitUpkeep()
{
    if (m_upkeepWorker)
        m_upkeepWorker->ended.wait();
}

void PersistentStore::beginUpkeep()
{
    if (m_upkeep.empty() || m_upkeepWorker)
        return;
    m_upkeepWorker = std::make_unique<UpkeepWorker>();
    {
        QMutexLocker lock(&m_coordinator->lock());
        if (m_integrityCheck)
            m_upkeepWorker->checked = m_integrityCheck->ended();
    }
    auto ended = std::make_shared<std::promise<void>>();
    m_upkeepWorker->ended = ended->get_future().share();
    m_upkeepWorker->thread = std::thread([this, ended, worker = m_upkeepWorker.get()] {
        if (awaitCheckedWhole(*worker))
            runUpkeep(*worker);
        ended->set_value();
    });
}

// A fill writes more than the log holds before a checkpoint, so it waits until the file is known
// whole; found damaged (or the check stopped as the store closes), nothing is filled.
bool PersistentStore::awaitCheckedWhole(UpkeepWorker& worker)
{
    if (!worker.checked.valid())
        return true;
    while (!worker.stopping
        && worker.checked.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        ;
    if (worker.stopping)
        return false;
    if (worker.checked.get().intact())
        return true;
    Log::logf(QStringLiteral("The indexes of “%1” are not filled: the file was not found whole."), m_path);
    return false;
}

// A step under way rolls back whole; the next opening goes on from the last step committed.
void PersistentStore::stopUpkeep()
{
    if (!m_upkeepWorker)
        return;
    m_upkeepWorker->stopping = true;
    {
        QMutexLocker lock(&m_upkeepWorker->mutex);
        if (m_upkeepWorker->running)
            sqlite3_interrupt(m_upkeepWorker->running);
    }
    m_upkeepWorker->thread.join();
    m_upkeepWorker.reset();
}

// On the worker, with a connection of its own: each fill in turn, in steps, each whole one kept
// from then on. A step that fails (the file busy too long, or full) ends the run; the fills left
// are taken up again at the next opening.
void PersistentStore::runUpkeep(UpkeepWorker& worker)
{
    SqlConnection db;
    QString message;
    if (!db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, &message)) {
        Log::logf(QStringLiteral("The indexes of “%1” could not be filled: %2"), m_path, message);
        return;
    }
    PersistentStorePrivate::registerStoreFunctions(db.handle());
    bool ok = configureWriter(db, &message);
    {
        QMutexLocker lock(&worker.mutex);
        worker.running = db.handle();
    }
    for (const UpkeepTask& task : m_upkeep) {
        bool done = false;
        while (ok && !done && !worker.stopping) {
            if (const std::function<void()>& hook = stepsForTesting().hook)
                hook();
            // Saves would otherwise wait on the file while step follows step.
            while (m_savesWaiting > 0 && !worker.stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (task.kind == UpkeepTask::Words)
                ok = fillWordIndexStep(db, *task.table, fillStepRows(), &done, &message);
            else
                ok = done = task.kind == UpkeepTask::Counts
                    ? fillMemberCounts(db, task.relationship, &message)
                    : execInTransaction(db, { task.statement }, &message);
        }
        if (!done)
            break;
        const auto [table, column]
            = task.relationship ? memberColumn(task.relationship) : std::pair<QString, QString>();
        QMutexLocker lock(&m_keptMutex);
        if (task.kind == UpkeepTask::Words)
            m_wordIndexes.insert(task.table, QStringLiteral("words_") + task.table->name);
        else if (task.kind == UpkeepTask::Counts)
            m_memberCounts.insert(task.relationship, memberCountsName(table, column));
    }
    if (!ok && !worker.stopping)
        Log::logf(QStringLiteral("The indexes of “%1” could not be filled: %2"), m_path, message);
    QMutexLocker lock(&worker.mutex);
    worker.running = nullptr;
    db.close();
}
