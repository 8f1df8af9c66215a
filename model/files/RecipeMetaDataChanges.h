#pragma once

#include "ManagedObjectID.h"
#include "NotificationCenter.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class ManagedObject;
class PersistentStoreCoordinator;

// What the recipe metadata files may no longer show since they were last written: the recipes
// saved since, by any context on the coordinator, and the file names that renamed and deleted
// recipes leave behind. With it the export at quit touches those files only, instead of
// rebuilding every recipe's file and listing the folder.
//
// The folder is trusted to hold the last export only while a stamp beside it says so: it names
// the store and the folder's modification time as that export left them (a folder emptied,
// removed or changed by hand no longer matches). The stamp is removed at the first save of a
// recipe after an export, so that a program that ends without its quit leaves the next export a
// full check. Saves may come from any thread.
class RecipeMetaDataChanges
{
public:
    struct Pending {
        // Saved recipes whose files may differ from the store.
        QSet<ManagedObjectID> recipes;
        // Of those, the ones a save deleted.
        QSet<ManagedObjectID> deleted;
        // File names (without folder) a recipe had before it was renamed or deleted.
        QHash<ManagedObjectID, QSet<QString>> formerFileNames;

        bool isEmpty() const { return recipes.isEmpty() && formerFileNames.isEmpty(); }
    };

    // Watches the saves of the contexts on `coordinator` for the files in `folder`; reads the
    // stamp that the last export left.
    RecipeMetaDataChanges(const PersistentStoreCoordinator* coordinator, const QString& folder);
    ~RecipeMetaDataChanges();
    RecipeMetaDataChanges(const RecipeMetaDataChanges&) = delete;
    RecipeMetaDataChanges& operator=(const RecipeMetaDataChanges&) = delete;

    QString folder() const { return m_folder; }

    // Called, on the saving thread and outside the lock, after each save that may change a file.
    void setChangeHandler(std::function<void()> handler);

    // Hands over what changed since the last export, when the folder still holds that export of
    // the store with this identifier; nullopt when it must be checked in full.
    std::optional<Pending> take(const QString& storeIdentifier);
    // Takes back what an export handed over and did not get to, as if saved since.
    void putBack(const Pending& rest);
    bool hasPending() const;
    // The folder now holds every library recipe's file as the store has it: stamps it.
    void exported(const QString& storeIdentifier);
    // The folder may not hold what the store has: the next export checks it in full.
    void distrust();

    // The stamp's path, beside the folder.
    static QString stampPath(const QString& folder);

private:
    struct Stamp {
        QString store;
        qint64 folderModified = 0;
    };

    void objectsDidChange(const void* sender, const QVariantMap& userInfo);
    void contextDidSave(const void* sender, const QVariantMap& userInfo);
    bool watches(const void* sender) const;
    void noteFormerFileName(const ManagedObject* recipe, const QVariant& name);
    void noteRecipesOf(const ManagedObject* object, const QString& key);
    // Removes the stamp file: the folder lags behind the store until the next export.
    void storeChanged();

    const PersistentStoreCoordinator* m_coordinator;
    const QString m_folder;
    mutable QMutex m_mutex;
    std::optional<Stamp> m_stamp;
    bool m_stampRemoved = false;
    Pending m_pending;
    std::function<void()> m_changeHandler;
    ScopedObserver m_changeObserver;
    ScopedObserver m_saveObserver;
};
