#pragma once

#include <QString>
#include <memory>

class PersistentStoreCoordinator;
class RecipeMetaDataChanges;

// Keeps the recipe metadata files in step with the library on a worker of the shared thread pool:
// after each save, the files of the recipes it changed, a batch at a time; when the folder cannot
// be trusted (a library new to this version, a folder changed by hand, a program that ended
// without quitting), every recipe's file, a batch at a time, with the objects of each batch let go
// before the next. The worker reads through a context of its own on the coordinator, so the main
// context's objects are never touched off the main thread.
class RecipeMetaDataFollower
{
public:
    static constexpr int kBatchSize = 200;

    // Follows the saves `changes` watches, into `folder`. Both outlive the follower.
    RecipeMetaDataFollower(
        PersistentStoreCoordinator* coordinator, RecipeMetaDataChanges* changes, const QString& folder);
    // Stops.
    ~RecipeMetaDataFollower();
    RecipeMetaDataFollower(const RecipeMetaDataFollower&) = delete;
    RecipeMetaDataFollower& operator=(const RecipeMetaDataFollower&) = delete;

    // Begins with a pass over what changed (or the whole folder), then one after each save.
    void start();
    // No pass begins from now on; waits for the one running to end its batch. The changes it did
    // not get to stay pending, for the quit to write; an unfinished whole check is begun again by
    // the next start.
    void stop();
    bool isRunning() const;

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    RecipeMetaDataChanges* m_changes;
};
