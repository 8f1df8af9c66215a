/*
 * Serves the recipe table's drags and selection changes. Starting a drag puts the recipes' object
 * URIs in the drag data and writes each recipe as a .vrc card into a new temporary folder, whose
 * files go along as URLs. When the drag ends, a Delete outcome deletes the dragged recipes, and
 * each folder is removed after a delay. Changing the selection while the recipe page is editing
 * first writes the edited card back and lets the shown recipe leave editing a second later. Posts
 * still waiting are cancelled when the delegate goes, since they capture it.
 */
#include "RecipeTableDelegate.h"

#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeMO.h"
#include "RecipePasteboard.h"
#include "VRCManagedObjectWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

struct RecipeTableDelegate::DragFolder {
    // The QTemporaryDir deletes its folder and files when destroyed, so erasing the entry from
    // m_dragFolders clears them from disk.
    std::unique_ptr<QTemporaryDir> dir;
    RunLoop::Token removal = 0;
};

namespace
{

// Room for " 123.vrc" and more within a file name's 255 bytes.
constexpr qsizetype kMaximumStemBytes = 200;

} // namespace

RecipeTableDelegate::RecipeTableDelegate(Outlets outlets)
    : m_outlets(std::move(outlets))
{
}

RecipeTableDelegate::~RecipeTableDelegate()
{
    for (const std::unique_ptr<DragFolder>& folder : m_dragFolders)
        if (folder->removal)
            RunLoop::cancel(folder->removal);
    for (RunLoop::Token token : m_editingEnds)
        RunLoop::cancel(token);
}

// Makes a name usable as a file stem: '/', control characters and DEL become '-', outer spaces and
// leading dots go, and an empty result becomes "Untitled Recipe"; for "../x" this gives "..-x",
// then "-x".
QString RecipeTableDelegate::safeFileStem(const QString& name)
{
    QString stem;
    stem.reserve(name.size());
    for (QChar c : name)
        stem += (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u'-') : c;
    stem = stem.trimmed();
    while (stem.startsWith(u'.'))
        stem = stem.mid(1).trimmed();
    if (stem.isEmpty())
        stem = QCoreApplication::translate("Kitchora", "Untitled Recipe");
    // Cuts one code unit at a time until the UTF-8 form fits; a high surrogate left at the end is
    // cut too, so no pair is split.
    while (stem.toUtf8().size() > kMaximumStemBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem;
}

QStringList RecipeTableDelegate::namesOfPromisedFilesDroppedAtDestination(
    const QString& folder, const QList<qsizetype>& rows)
{
    const VRCManagedObjectWriter writer;
    const QDir destination(folder);
    QStringList names;
    for (qsizetype row : rows) {
        ManagedObject* recipe = m_outlets.recipeAtRow ? m_outlets.recipeAtRow(row) : nullptr;
        if (!recipe)
            continue;
        const QString card = writer.stringFromRecipeManagedObject(recipe);
        if (card.isEmpty())
            continue;
        const QString stem = safeFileStem(recipe->valueForKey(QStringLiteral("name")).toString());
        QString name = stem + QStringLiteral(".vrc");
        // A name already taken in this batch or in the folder gets a number: "Soup.vrc", then
        // "Soup 1.vrc", "Soup 2.vrc".
        for (int counter = 1; names.contains(name) || destination.exists(name); ++counter)
            name = QStringLiteral("%1 %2.vrc").arg(stem, QString::number(counter));
        names.append(name);
        QFile file(destination.filePath(name));
        // NewOnly fails on an existing file, so no file is overwritten; on failure the name is
        // dropped again, so the list holds only the files written.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(card.toUtf8()) < 0) {
            Log::logf(
                QStringLiteral("Could not write the card file %1: %2"), file.fileName(), file.errorString());
            file.remove();
            names.removeLast();
        }
    }
    return names;
}

std::unique_ptr<QMimeData> RecipeTableDelegate::writeRowsWithIndexes(const QList<qsizetype>& rows)
{
    QList<QUrl> uris;
    for (qsizetype row : rows)
        if (ManagedObject* recipe = m_outlets.recipeAtRow ? m_outlets.recipeAtRow(row) : nullptr)
            uris.append(recipe->objectID().URIRepresentation());
    if (uris.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    RecipePasteboard::writeRecipeURIs(*data, uris);
    // Kept for didFinishDragOperation, which deletes these recipes after a Delete outcome.
    m_shadowDragPasteboard = uris;

    QString root = m_outlets.temporaryFolder ? m_outlets.temporaryFolder() : QString();
    if (root.isEmpty())
        root = QDir::tempPath();
    auto folder = std::make_unique<DragFolder>();
    folder->dir
        = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("kitchora-drag-XXXXXX")));
    // When no folder can be made the drag still carries the URIs, just no files, and the folder is
    // not kept.
    if (!folder->dir->isValid()) {
        Log::logf(
            QStringLiteral("Could not make a folder for dragged cards: %1"), folder->dir->errorString());
        return data;
    }
    QList<QUrl> files;
    for (const QString& name : namesOfPromisedFilesDroppedAtDestination(folder->dir->path(), rows))
        files.append(QUrl::fromLocalFile(QDir(folder->dir->path()).filePath(name)));
    if (!files.isEmpty())
        data->setUrls(files);
    m_dragFolders.push_back(std::move(folder));
    return data;
}

QString RecipeTableDelegate::currentDragFolder() const
{
    return m_dragFolders.empty() ? QString() : m_dragFolders.back()->dir->path();
}

// Erasing the entry destroys the QTemporaryDir and so the folder; a folder no longer listed is
// left alone.
void RecipeTableDelegate::removeDragFolder(DragFolder* folder)
{
    for (auto it = m_dragFolders.begin(); it != m_dragFolders.end(); ++it) {
        if (it->get() == folder) {
            m_dragFolders.erase(it);
            return;
        }
    }
}

void RecipeTableDelegate::didFinishDragOperation(DragOperation operation)
{
    if (operation == DragOperation::Delete && m_shadowDragPasteboard) {
        ManagedObjectContext* context
            = m_outlets.managedObjectContext ? m_outlets.managedObjectContext() : nullptr;
        PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
        // Each URI is resolved through the coordinator; recipes not found or already deleted are
        // skipped, and pending changes are processed at once so observers hear of the deletions
        // now.
        if (coordinator) {
            for (const QUrl& uri : *m_shadowDragPasteboard) {
                const ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(uri);
                ManagedObject* recipe = id.isNull() ? nullptr : context->objectWithID(id);
                if (recipe && !recipe->isDeleted())
                    context->deleteObject(recipe);
            }
            context->processPendingChanges();
        }
    }
    m_shadowDragPasteboard.reset();
    // Every folder without a removal gets one after kDragFolderLifetime, leaving the drop target
    // time to read the files; folders already scheduled keep their earlier time.
    for (const std::unique_ptr<DragFolder>& folder : m_dragFolders) {
        if (folder->removal)
            continue;
        DragFolder* kept = folder.get();
        folder->removal
            = RunLoop::postAfterDelay(kDragFolderLifetime, [this, kept] { removeDragFolder(kept); });
    }
}

bool RecipeTableDelegate::shouldSelectRows(const QList<qsizetype>& current, const QList<qsizetype>& proposed)
{
    // Returns true on every path and only decides what happens before the selection moves;
    // clicking the one selected row again does nothing.
    if (current.size() == 1 && proposed == current)
        return true;
    if (!m_outlets.pageIsEditing || !m_outlets.pageIsEditing())
        return true;
    ManagedObject* shown = m_outlets.shownRecipe ? m_outlets.shownRecipe() : nullptr;
    if (m_outlets.writeEditedCardBack)
        m_outlets.writeEditedCardBack();
    if (!shown)
        return true;
    // The recipe leaves editing a moment later, unless it is being edited again by then.
    const ManagedObjectID id = shown->objectID();
    // The token lives in a shared pointer so the posted call can remove its own token from
    // m_editingEnds.
    auto token = std::make_shared<RunLoop::Token>(0);
    *token = RunLoop::postAfterDelay(1.0, [this, id, token] {
        m_editingEnds.removeOne(*token);
        ManagedObjectContext* context
            = m_outlets.managedObjectContext ? m_outlets.managedObjectContext() : nullptr;
        // The recipe is found again by ID, since it may have been deleted within the second.
        ManagedObject* recipe = context ? context->objectRegisteredForID(id) : nullptr;
        auto* kept = dynamic_cast<RecipeMO*>(recipe);
        if (!kept || kept->isDeleted())
            return;
        if (m_outlets.pageIsEditing && m_outlets.pageIsEditing() && m_outlets.shownRecipe
            && m_outlets.shownRecipe() == kept)
            return;
        kept->setEditingKeyWithNumber(false);
    });
    m_editingEnds.append(*token);
    return true;
}

void RecipeTableDelegate::selectionDidChange(qsizetype selectedCount)
{
    if (!m_outlets.setRulersVisible)
        return;
    // Two or more rows hide the rulers; one row shows them while the page is editing; otherwise
    // they stay as they are.
    if (selectedCount >= 2)
        m_outlets.setRulersVisible(false);
    else if (selectedCount == 1 && m_outlets.pageIsEditing && m_outlets.pageIsEditing())
        m_outlets.setRulersVisible(true);
}
