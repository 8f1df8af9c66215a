#pragma once

#include "Error.h"
#include "RunLoop.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ImportProgress;
class ManagedObject;
class ManagedObjectContext;
class VRCManagedObjectReader;

// Opens card files into the main context: their recipes join the library and Recent Imports. The
// cards are read a batch at a time on the main thread's run loop, so the window answers between
// batches; when one batch does not finish the work, the progress sheet shows how far it got and can
// cancel. Every kSaveBatchSize cards the recipes read are saved and let go of (the recipes turn back
// into faults, their items leave the context), so a big file takes little more memory than three
// batches: the store commits such a save on its worker connection while the window answers and the
// next batch is read and its save recorded, and reading waits only when a batch is read before the
// older of the two writes under way has ended. The
// cards are read without undo registration; when the opening ends it becomes one undo step that takes its
// recipes out again. Whatever way it ends, the recipes read so far are kept and saved, and handed on to be
// shown. Cards the reader cut to its limits are told, by recipe and by what was cut, once the
// opening has ended. Main thread only.
class CardFileImport
{
public:
    // Cards read per pass of the run loop (a few milliseconds of work).
    static constexpr quint64 kBatchSize = 100;
    // Text a pass reads at most, inside a card as well (VRCManagedObjectReader::setWorkLimit): a card
    // of any shape, however long its lines or how many, is read over many passes.
    static constexpr qsizetype kPassWork = 1000 * 1000;
    // Cards saved together, and then let go of. A batch's objects are most of what an opening holds,
    // and its save is the longest pass of the run loop: 500 hold 20 MB at 10,000 cards and block
    // for 90 ms, where 1,000 held 29 MB and blocked for 170 ms, for 5-10 % more time in all.
    static constexpr qsizetype kSaveBatchSize = 500;

    struct Outlets {
        // The main context (nullptr while there is none).
        std::function<ManagedObjectContext*()> context;
        // The library and Recent Imports (nullptr while not set up).
        std::function<ManagedObject*()> library;
        std::function<ManagedObject*()> imports;
        // The sheet; nullptr: no sheet (the work is still done in batches).
        ImportProgress* progress = nullptr;
        std::function<void(const Error&)> presentError;
        // An alert with one OK button.
        std::function<void(const QString&)> alert;
        // Saves the context; false with the error (shown here).
        std::function<bool(Error*)> save;
        // Saves the context with the store's work on a worker (ManagedObjectContext::
        // saveInBackground): false with the error when it cannot start; the outcome is told on the
        // run loop. Without it, batches are saved with `save`.
        std::function<bool(std::function<void(bool saved, const Error& error)>, Error*)> saveInBackground;
        // Called with true once the opening goes on past its first pass, and with false when it
        // ends: the window's lists need not follow every batch.
        std::function<void(bool)> holdLists;
        // The recipes the opening made, in card order, once it has ended and saved.
        std::function<void(const QList<ManagedObject*>&)> didFinish;
    };

    explicit CardFileImport(Outlets outlets);
    // Stops a running opening where it is, without saving (the context's owner decides).
    ~CardFileImport();
    CardFileImport(const CardFileImport&) = delete;
    CardFileImport& operator=(const CardFileImport&) = delete;

    // Reads the files one after the other (joining a running opening): the first batch at once,
    // the rest on the run loop. A file that cannot be read or holds no whole card is reported.
    void openFiles(const QStringList& paths);
    // The sheet's Cancel: stops after the cards read so far, keeps and saves them, and says so.
    void cancel();

    bool isRunning() const { return m_run != nullptr; }

private:
    struct File;
    struct Run;

    // Reads up to one batch of cards; true when no card is left.
    bool readBatch();
    // Reads a batch, then ends or schedules the next.
    void readAndGoOn();
    // One pass of the run loop: starts a batch's save, or reads a batch.
    void nextPass();
    // Starts saving the recipes read since the last save once a whole batch is waiting and fewer
    // saves than the context takes are being written; true when the save goes on in the background.
    bool startBatchSave();
    // Starts saving the recipes read since the last save with the store's work on its worker;
    // false (the failure noted) when it cannot start.
    bool saveRestInBackground();
    void batchSaved(bool saved, const Error& error, qsizetype upTo);
    void failBatchSave(const Error& error);
    // Saves and lets go of the recipes read since the last save once a whole batch is waiting.
    void saveFullBatch();
    void letGoOfSaved(qsizetype upTo);
    void registerUndoStep(const QList<ManagedObject*>& recipes);
    // Notes a recipe read as one of the newest so far where it is.
    void noteDate(const ManagedObject* recipe, qsizetype index);
    // The newest recipes read, as many as Recent Imports keeps.
    QList<ManagedObject*> newestRead(const Run& run) const;
    // Recent Imports takes the recipes read (the newest it keeps, when there are more).
    void fillRecentImports();
    void scheduleNextBatch();
    void showProgress();
    void finish(bool cancelled);
    // Takes the cuts the file's reader made so far into the run's.
    void takeCuts(File& file);

    Outlets m_outlets;
    std::unique_ptr<Run> m_run;
    // The context of the running opening.
    ManagedObjectContext* m_context = nullptr;
};
