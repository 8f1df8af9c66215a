#include "CardFileImport.h"

#include "ImportProgress.h"
#include "KitchoraController.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "RecipeCollection.h"
#include "RecipeMO.h"
#include "UndoManager.h"
#include "UserDefaults.h"
#include "VRCManagedObjectReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <deque>
#include <limits>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("KitchoraController", text);
}

Error fileError(const QString& message)
{
    return { QStringLiteral("KitchoraController"), 1, message, {} };
}

// The cards of one file that were cut.
struct FileCuts {
    QString fileName;
    QList<VRCManagedObjectReader::Cut> cuts;
};

// What a card's tag holds, as the page names it.
QString fieldName(const QString& tag)
{
    static const QHash<QString, const char*> names {
        { VRCNameTag, QT_TRANSLATE_NOOP("KitchoraController", "name") },
        { VRCCategoryTag, QT_TRANSLATE_NOOP("KitchoraController", "category") },
        { VRCCuisineTag, QT_TRANSLATE_NOOP("KitchoraController", "cuisine") },
        { VRCKitchenTag, QT_TRANSLATE_NOOP("KitchoraController", "kitchen") },
        { VRCDescriptionTag, QT_TRANSLATE_NOOP("KitchoraController", "description") },
        { VRCYieldTag, QT_TRANSLATE_NOOP("KitchoraController", "yield") },
        { VRCCookTimeTag, QT_TRANSLATE_NOOP("KitchoraController", "time") },
        { QStringLiteral("CTIME"), QT_TRANSLATE_NOOP("KitchoraController", "time") },
        { VRCTotalTimeTag, QT_TRANSLATE_NOOP("KitchoraController", "total time") },
        { VRCRatingTag, QT_TRANSLATE_NOOP("KitchoraController", "rating") },
    };
    const auto name = names.constFind(tag);
    return name == names.cend() ? tag.toLower() : tr(*name);
}

// "a direction was cut to 10,000 characters", "the name was cut to 1,000 characters", ...
QString shortenedPart(const QString& tag, qsizetype count)
{
    const QString limit = QLocale().toString(VRCManagedObjectReader::maxLength(tag));
    const struct {
        QString tag;
        const char* one;
        const char* many;
    } items[] = {
        { VRCIngredientTag, QT_TRANSLATE_NOOP("KitchoraController", "an ingredient was cut to %1 characters"),
            QT_TRANSLATE_NOOP("KitchoraController", "%2 ingredients were cut to %1 characters each") },
        { VRCDirectionTag, QT_TRANSLATE_NOOP("KitchoraController", "a direction was cut to %1 characters"),
            QT_TRANSLATE_NOOP("KitchoraController", "%2 directions were cut to %1 characters each") },
        { VRCNoteTag, QT_TRANSLATE_NOOP("KitchoraController", "a note was cut to %1 characters"),
            QT_TRANSLATE_NOOP("KitchoraController", "%2 notes were cut to %1 characters each") },
    };
    for (const auto& item : items) {
        if (item.tag == tag)
            return count == 1 ? tr(item.one).arg(limit) : tr(item.many).arg(limit, QLocale().toString(count));
    }
    return tr("the %1 was cut to %2 characters").arg(fieldName(tag), limit);
}

// One line of the alert: the recipe, and what of its card was cut or left out.
QString cutLine(const QString& fileName, const VRCManagedObjectReader::Cut& cut)
{
    constexpr qsizetype shownName = 80;
    const QString recipe
        = cut.recipe.size() > shownName ? cut.recipe.left(shownName - 1) + QChar(0x2026) : cut.recipe;
    QStringList parts;
    for (auto shortened = cut.shortened.cbegin(); shortened != cut.shortened.cend(); ++shortened)
        parts << shortenedPart(shortened.key(), shortened.value());
    if (cut.linesLeftOut == 1)
        parts << tr("its last line was left out");
    else if (cut.linesLeftOut > 1)
        parts << tr("its last %1 lines were left out").arg(QLocale().toString(cut.linesLeftOut));
    return tr("“%1” from “%2”: %3.").arg(recipe, fileName, parts.join(QStringLiteral("; ")));
}

// The alert for the cards cut, the first few by name.
QString cutMessage(const QList<FileCuts>& files)
{
    constexpr int shownCuts = 10;
    QStringList lines { tr("Some recipes were longer than a recipe can be, and were cut:") };
    int cuts = 0;
    for (const FileCuts& file : files) {
        for (const VRCManagedObjectReader::Cut& cut : file.cuts) {
            if (++cuts <= shownCuts)
                lines << cutLine(file.fileName, cut);
        }
    }
    if (cuts > shownCuts)
        lines << tr("%1 more recipes were cut.").arg(QLocale().toString(cuts - shownCuts));
    return lines.join(u'\n');
}

} // namespace

struct CardFileImport::File {
    QString path;
    std::unique_ptr<VRCManagedObjectReader> reader;
    qsizetype recipes = 0;
    // Characters still to read.
    qsizetype left = 0;
};

struct CardFileImport::Run {
    std::deque<File> files;
    // Characters of card text read and still to read, for the bar.
    qint64 total = 0;
    qint64 read = 0;
    QList<ManagedObject*> recipes;
    // The newest of them as Recent Imports keeps them, newest first and equal dates in card
    // order: their dates taken as they are read, so the end reads none back from the store.
    // `newestKept` long at most; the date in milliseconds, the lowest for none.
    std::vector<std::pair<qint64, qsizetype>> newest;
    qint64 newestKept = RecipeCollection::savedImportsCount();
    // recipes before this one are saved, and before this one handed to a save.
    qsizetype unsaved = 0;
    qsizetype recorded = 0;
    // A batch save failed: the rest waits for the final save, which reports it.
    bool batchSaveFailed = false;
    // The batches being written, oldest first, by the end of each (the recipes before it); the
    // reading waits for the oldest once as many as may be are under way and the next is read.
    std::deque<qsizetype> savingUpTo;
    bool waitingForSave = false;
    // Held by the end of a background save, which is dropped once the run has ended.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    // Registration is off while the cards are read; back on at the end.
    UndoManager* undo = nullptr;
    RunLoop::Token timer = 0;
    bool sheetUp = false;
    // Whether the work went on past the first batch, after the caller had moved on.
    bool batched = false;
    QList<FileCuts> cuts;
};

CardFileImport::CardFileImport(Outlets outlets)
    : m_outlets(std::move(outlets))
{
}

CardFileImport::~CardFileImport()
{
    if (!m_run)
        return;
    RunLoop::cancel(m_run->timer);
    if (m_run->batched && m_outlets.holdLists)
        m_outlets.holdLists(false);
    if (m_run->undo)
        m_run->undo->enableUndoRegistration();
    if (m_run->sheetUp && m_outlets.progress) {
        m_outlets.progress->setImportMenusEnabled(true);
        m_outlets.progress->endSheet();
    }
}

void CardFileImport::openFiles(const QStringList& paths)
{
    const bool joining = m_run != nullptr;
    if (!m_run) {
        m_run = std::make_unique<Run>();
        m_context = m_outlets.context ? m_outlets.context() : nullptr;
    }
    for (const QString& path : paths) {
        File file { path, std::make_unique<VRCManagedObjectReader>(), 0, 0 };
        // Every batch is saved before its recipes are shown: their lines need no objects.
        file.reader->setMembersAsRows(true);
        file.reader->setWorkLimit(kPassWork);
        Error error;
        if (!m_context || !file.reader->initWithContentsOfFile(path, &error)) {
            Log::logf(QStringLiteral("KitchoraController: -openFiles: unable to read %1"), path);
            // The reader's message names the file and why (too large, no ordinary file).
            m_outlets.presentError(error.isNull()
                    ? fileError(tr("The file “%1” could not be read.").arg(QFileInfo(path).fileName()))
                    : error);
            continue;
        }
        file.left = file.reader->textSize();
        m_run->total += file.left;
        m_run->files.push_back(std::move(file));
    }
    if (m_run->files.empty() && !joining) {
        m_run.reset();
        return;
    }
    if (joining) {
        if (m_run->sheetUp && m_outlets.progress)
            m_outlets.progress->setMaximum(m_run->total);
        return;
    }
    // An undo action per object made would cost more than reading the card; the opening is
    // registered as one step when it ends.
    if (m_context->undoManager()) {
        m_context->processPendingChanges();
        m_run->undo = m_context->undoManager();
        m_run->undo->disableUndoRegistration();
    }
    // The batches' lines are searched from their text until the opening has ended; their words
    // are then indexed at once, in the background.
    m_context->setWordIndexesMayFallBehind(true);
    readAndGoOn();
}

void CardFileImport::readAndGoOn()
{
    if (readBatch()) {
        finish(false);
        return;
    }
    showProgress();
    scheduleNextBatch();
}

void CardFileImport::cancel()
{
    if (!m_run)
        return;
    RunLoop::cancel(m_run->timer);
    m_run->timer = 0;
    finish(true);
}

bool CardFileImport::readBatch()
{
    Run& run = *m_run;
    quint64 budget = kBatchSize;
    while (budget > 0 && !run.files.empty()) {
        File& file = run.files.front();
        VRCManagedObjectReader& reader = *file.reader;
        reader.setBatchLimit(budget);
        quint64 cards = 0;
        qsizetype left = 0;
        const QList<RecipeMO*> recipes = reader.nextBatchInContext(m_context, &cards, &left);
        ManagedObject* library = m_outlets.library ? m_outlets.library() : nullptr;
        // Recent Imports is filled when the opening ends (finish), with the recipes it keeps.
        for (RecipeMO* recipe : recipes) {
            if (library)
                recipe->mutableSetValueForKey(QStringLiteral("collections")).addObject(library);
            noteDate(recipe, run.recipes.size());
            run.recipes.append(recipe);
        }
        file.recipes += recipes.size();
        takeCuts(file);
        budget -= std::min<quint64>(budget, std::max<quint64>(cards, 1));
        run.read += file.left - left;
        file.left = left;
        // The pass read as much text as one may: the rest of the card waits for the next.
        if (reader.yielded())
            break;
        if (left == 0) {
            if (file.recipes == 0)
                m_outlets.presentError(fileError(
                    tr("“%1” holds no complete recipe card.").arg(QFileInfo(file.path).fileName())));
            run.files.pop_front();
        }
    }
    return run.files.empty();
}

void CardFileImport::noteDate(const ManagedObject* recipe, qsizetype index)
{
    static const QString dateAdded = QStringLiteral("dateAdded");
    std::vector<std::pair<qint64, qsizetype>>& newest = m_run->newest;
    const QDateTime date = recipe->primitiveValueForKey(dateAdded).toDateTime();
    const qint64 time = date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    // After those as new, before the first older one.
    const auto at = std::upper_bound(newest.begin(), newest.end(), time,
        [](qint64 added, const std::pair<qint64, qsizetype>& kept) { return added > kept.first; });
    if (at == newest.end() && qint64(newest.size()) >= m_run->newestKept)
        return;
    newest.insert(at, { time, index });
    if (qint64(newest.size()) > m_run->newestKept)
        newest.pop_back();
}

QList<ManagedObject*> CardFileImport::newestRead(const Run& run) const
{
    const qint64 kept = RecipeCollection::savedImportsCount();
    // Changed while the cards were read: the dates are read back.
    if (kept != run.newestKept)
        return RecipeCollection::newestRecipes(m_context, run.recipes, kept);
    QList<ManagedObject*> newest;
    newest.reserve(qsizetype(run.newest.size()));
    for (const auto& [time, index] : run.newest)
        newest.append(run.recipes.at(index));
    return newest;
}

void CardFileImport::takeCuts(File& file)
{
    QList<VRCManagedObjectReader::Cut> cuts = file.reader->takeCuts();
    if (cuts.isEmpty())
        return;
    QList<FileCuts>& runCuts = m_run->cuts;
    // A file read in many batches adds to its own entry.
    if (runCuts.isEmpty() || runCuts.last().fileName != QFileInfo(file.path).fileName())
        runCuts.append({ QFileInfo(file.path).fileName(), {} });
    runCuts.last().cuts += cuts;
}

bool CardFileImport::startBatchSave()
{
    Run& run = *m_run;
    if (run.savingUpTo.size() >= ManagedObjectContext::kBackgroundSaves || run.batchSaveFailed
        || run.recipes.size() - run.recorded < kSaveBatchSize)
        return false;
    if (!m_outlets.saveInBackground) {
        saveFullBatch();
        return false;
    }
    return saveRestInBackground();
}

bool CardFileImport::saveRestInBackground()
{
    Run& run = *m_run;
    const qsizetype upTo = run.recipes.size();
    std::weak_ptr<int> token = run.token;
    Error error;
    const bool started = m_outlets.saveInBackground(
        [this, token, upTo](bool saved, const Error& why) {
            if (!token.expired())
                batchSaved(saved, why, upTo);
        },
        &error);
    if (!started) {
        failBatchSave(error);
        return false;
    }
    run.savingUpTo.push_back(upTo);
    run.recorded = upTo;
    return true;
}

void CardFileImport::batchSaved(bool saved, const Error& error, qsizetype upTo)
{
    Run& run = *m_run;
    // The writes end in the order they were started.
    if (!run.savingUpTo.empty() && run.savingUpTo.front() == upTo)
        run.savingUpTo.pop_front();
    if (saved)
        letGoOfSaved(upTo);
    else
        failBatchSave(error);
    if (std::exchange(run.waitingForSave, false))
        scheduleNextBatch();
}

// The rest waits for the final save, which reports it.
void CardFileImport::failBatchSave(const Error& error)
{
    Log::logf(
        QStringLiteral("KitchoraController: -openFiles: batch save error (%1)"), error.localizedDescription);
    m_run->batchSaveFailed = true;
}

void CardFileImport::saveFullBatch()
{
    Run& run = *m_run;
    if (!m_outlets.save)
        return;
    Error error;
    if (!m_outlets.save(&error)) {
        failBatchSave(error);
        return;
    }
    run.recorded = run.recipes.size();
    letGoOfSaved(run.recipes.size());
}

void CardFileImport::letGoOfSaved(qsizetype upTo)
{
    Run& run = *m_run;
    RecipeMO::letGoOfSavedRecipes(run.recipes.mid(run.unsaved, upTo - run.unsaved));
    run.unsaved = upTo;
}

void CardFileImport::registerUndoStep(const QList<ManagedObject*>& recipes)
{
    UndoManager* undo = m_context->undoManager();
    if (!undo || recipes.isEmpty())
        return;
    // Undoing deletes the recipes; the context registers their undeletion for redo.
    ManagedObjectContext* context = m_context;
    undo->registerUndo([context, recipes] {
        for (ManagedObject* recipe : recipes)
            context->deleteObject(recipe);
        context->processPendingChanges();
    });
}

void CardFileImport::scheduleNextBatch()
{
    if (!std::exchange(m_run->batched, true) && m_outlets.holdLists)
        m_outlets.holdLists(true);
    m_run->timer = RunLoop::postAfterDelay(0.0, [this] {
        if (!m_run)
            return;
        m_run->timer = 0;
        nextPass();
    });
}

void CardFileImport::nextPass()
{
    Run& run = *m_run;
    // The save's recording is a pass of its own; the next batch is read (and recorded) while
    // SQLite writes.
    if (startBatchSave()) {
        scheduleNextBatch();
        return;
    }
    // A batch is read that no save may take yet: the rest waits for the oldest write's end.
    if (!run.savingUpTo.empty() && run.recipes.size() - run.recorded >= kSaveBatchSize) {
        run.waitingForSave = true;
        return;
    }
    readAndGoOn();
}

void CardFileImport::fillRecentImports()
{
    const Run& run = *m_run;
    ManagedObject* imports = m_outlets.imports ? m_outlets.imports() : nullptr;
    const qint64 saved = UserDefaults::standardUserDefaults().integerForKey(KRSavedImportsCount);
    if (imports && !run.recipes.isEmpty()) {
        MutableObjectSet recent = imports->mutableSetValueForKey(QStringLiteral("recipes"));
        QList<ManagedObject*> joining = run.recipes;
        // More new recipes than Recent Imports keeps: it holds only these afterwards, and of
        // these only the newest it keeps join, rather than thousands joining to leave at once.
        if (run.recipes.size() > saved) {
            recent.removeObjects(recent.allObjects());
            const QList<ManagedObject*> newest = newestRead(run);
            const QSet<ManagedObject*> kept(newest.cbegin(), newest.cend());
            // They join in card order, as they were read.
            joining.removeIf([&kept](ManagedObject* recipe) { return !kept.contains(recipe); });
        }
        recent.addObjects(joining);
    }
    if (auto* recent = dynamic_cast<RecipeCollection*>(imports))
        recent->trimImportCollection();
}

void CardFileImport::showProgress()
{
    ImportProgress* progress = m_outlets.progress;
    if (!progress)
        return;
    Run& run = *m_run;
    if (!run.sheetUp) {
        run.sheetUp = true;
        progress->setIndeterminate(false);
        progress->setMaximum(run.total);
        progress->beginSheet([this] { cancel(); });
        progress->setImportMenusEnabled(false);
    }
    progress->setValue(run.read);
    progress->setText(tr("Opened %1 recipes\u2026").arg(run.recipes.size()));
}

void CardFileImport::finish(bool cancelled)
{
    // The opening's undo step and Recent Imports are made before the last cards are recorded, and
    // written with them on the worker while it still writes the batches before them: the save at
    // the end finds nothing left.
    UndoManager* undo = m_run->undo;
    if (undo) {
        m_context->processPendingChanges();
        undo->enableUndoRegistration();
        undo->beginUndoGrouping();
    }
    if (undo == m_context->undoManager())
        registerUndoStep(m_run->recipes);
    fillRecentImports();
    if (undo)
        undo->endUndoGrouping();
    if (m_run->batched && !m_run->batchSaveFailed && m_outlets.saveInBackground
        && m_run->recipes.size() > m_run->recorded)
        saveRestInBackground();
    // The batches still being written are let go of once written, as when the reading waits.
    if (!m_run->savingUpTo.empty()) {
        Error error;
        if (m_context->finishBackgroundSave(&error))
            letGoOfSaved(m_run->savingUpTo.back());
        else
            failBatchSave(error);
        m_run->savingUpTo.clear();
    }
    std::unique_ptr<Run> run = std::move(m_run);
    RunLoop::cancel(run->timer);

    Error error;
    const bool savedChanges = run->recipes.isEmpty() || !m_outlets.save || m_outlets.save(&error);
    if (!savedChanges) {
        Log::logf(
            QStringLiteral("KitchoraController: -openFiles: save error (%1)"), error.localizedDescription);
        m_outlets.presentError(error);
    }
    m_context->setWordIndexesMayFallBehind(false);
    if (run->sheetUp && m_outlets.progress) {
        m_outlets.progress->setImportMenusEnabled(true);
        m_outlets.progress->endSheet();
    }
    // The caller of a single batch tells the lists itself, with whatever else it opened.
    if (run->batched) {
        if (m_outlets.holdLists)
            m_outlets.holdLists(false);
        NotificationCenter::defaultCenter().postNotificationName(KRCollectionContentChangedNotification);
    }
    if (!run->cuts.isEmpty() && m_outlets.alert)
        m_outlets.alert(cutMessage(run->cuts));
    if (cancelled && savedChanges && m_outlets.alert) {
        m_outlets.alert(run->recipes.size() == 1
                ? tr("Opening was stopped. The recipe read until then was kept and saved.")
                : tr("Opening was stopped. The %1 recipes read until then were kept and saved.")
                      .arg(run->recipes.size()));
    }
    if (m_outlets.didFinish && !run->recipes.isEmpty())
        m_outlets.didFinish(run->recipes);
}
