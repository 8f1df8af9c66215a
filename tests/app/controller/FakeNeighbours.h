/*
 * Test doubles for the neighbours the application controller talks to: the recipe page,
 * collections, grocery lists, Dropbox, the background uploader and the main window. Each fake
 * answers from public fields that a test sets beforehand, and records each call in counters or
 * lists that the test reads afterwards, so the fakes need no order of calls. FakeDropbox runs most
 * of its callbacks at once, but holds plistFromRecipeMO completions until the test calls
 * runPendingPlists. Only FakeUploader writes outside itself, to a counter reached through a
 * pointer the test owns.
 */
#pragma once

#include "BackgroundUploaderService.h"
#include "CollectionsControllerService.h"
#include "DropboxService.h"
#include "GroceryListControllerService.h"
#include "MainWindowAccess.h"
#include "ManagedObject.h"
#include "RecipeControllerService.h"

#include <QVariantMap>
#include <utility>

// Doubles of the subsystems around the application controller: each counts what it was asked.

class FakeRecipeController : public RecipeControllerService
{
public:
    ManagedObject* currentRecipe() override { return current; }
    ManagedObject* current = nullptr;
    QWidget* recipePage() override { return page; }
    QWidget* page = nullptr; // handed to the window, which owns it from then on
    bool editable() const override { return editing; }
    // edit flips editing rather than setting it, so two calls in a row leave the page out of edit
    // mode while edits reaches 2.
    void edit() override
    {
        editing = !editing;
        ++edits;
    }
    bool editing = false;
    int edits = 0;
    // Always succeeds and ends editing; ExportTest reads editing after an export to see that the
    // controller committed the edit before building its data.
    bool commitEditing() override
    {
        editing = false;
        ++commits;
        return true;
    }
    int commits = 0;
    bool fullScreen() const override { return inFullScreen; }
    void toggleFullScreen() override
    {
        inFullScreen = !inFullScreen;
        ++toggles;
    }
    bool inFullScreen = false;
    int toggles = 0;
};

class FakeCollectionsController : public CollectionsControllerService
{
public:
    ManagedObject* selectedCollection() override { return selected; }
    void updateSmartCollections() override { }
    void rearrangeCollections() override { }
    void fetchRecipesFromDropbox() override { ++recipeFetches; }
    // Only the size of each device list is kept, one entry per call, so a test sees how many
    // updates arrived and how many devices each one carried.
    void updateDeviceCollectionsWithDeviceArray(const QList<QLMKitchoraDevice>& devices) override
    {
        deviceUpdates.append(devices.size());
    }
    ManagedObject* selected = nullptr;
    int recipeFetches = 0;
    QList<qsizetype> deviceUpdates;
};

class FakeGroceryListController : public GroceryListControllerService
{
public:
    void fetchGroceryListCollection() override { ++collectionFetches; }
    void fetchGroceryListsFromDropbox() override { ++dropboxFetches; }
    void createGroceryListWithRecipes(const QList<ManagedObject*>& recipes) override
    {
        listsMade.append(recipes);
    }
    int collectionFetches = 0;
    QList<QList<ManagedObject*>> listsMade;
    int dropboxFetches = 0;
};

class FakeDropbox : public DropboxService
{
public:
    bool isLinked() const override { return linked; }
    void authenticate() override { ++authentications; }
    void deleteOwnFolderAndUnlink(std::function<void()>) override { ++unlinks; }
    // Calls back at once. When records is empty, the answer is a list of devices
    // default-constructed devices, so devices is a count: devices = 3 hands back three.
    void readArrayOfDevicePlists(std::function<void(const QList<QLMKitchoraDevice>&)> processDevices) override
    {
        processDevices(records.isEmpty() ? QList<QLMKitchoraDevice>(devices) : records);
    }
    // Each queued plist goes through the controller's processor with empty image data, and
    // madeRecipes goes up by one for each true answer; clearing the queue afterwards means a
    // second call processes nothing.
    void processRecipePlistsAndImagesIndividuallyWithBlock(RecipeProcessor processRecipe) override
    {
        for (const QVariantMap& plist : std::as_const(incomingRecipes))
            madeRecipes += processRecipe(plist, QByteArray()) ? 1 : 0;
        incomingRecipes.clear();
    }
    void addRecipesToDevice(const QVariantList& plists, const QLMKitchoraDevice& device) override
    {
        recipeSends.append({ plists, device });
    }
    void addGroceryListPlistToDevice(const QVariantMap& plist, const QLMKitchoraDevice& device) override
    {
        groceryListSends.append({ plist, device });
    }
    void uploadRecipeImageDataToDevice(
        const QByteArray&, const QLMKitchoraDevice&, const QString& fileName) override
    {
        pictureUploads.append(fileName);
    }
    // Answers later, as the real mapping does: runPendingPlists() calls the completions.
    void plistFromRecipeMO(ManagedObject* recipe, PlistCompletion completion) override
    {
        // The name is copied into the deferred closure, so the completion does not read the recipe
        // again when it runs later.
        const QString name = recipe->valueForKey(QStringLiteral("name")).toString();
        pendingPlists.append([name, completion] {
            // The answer uses the recipe's name as both name and onlineID, with an empty string as
            // the second argument.
            completion({ { QStringLiteral("name"), name }, { QStringLiteral("onlineID"), name } }, QString());
        });
    }
    void runPendingPlists()
    {
        // The queue is swapped out before it runs, so completions that queue new plists wait for
        // the next runPendingPlists instead of growing this loop.
        const auto pending = std::exchange(pendingPlists, {});
        for (const auto& complete : pending)
            complete();
    }
    ManagedObject* recipeManagedObjectFromPlist(const QVariantMap& plist, const QByteArray&) override
    {
        // With no makeRecipe set, every plist yields nullptr.
        return makeRecipe ? makeRecipe(plist) : nullptr;
    }
    // Hands over the waiting grocery lists and forgets them, as reading deletes the files.
    void checkDropboxAndIfNewGroceriesProcessWithBlock(GroceryListsProcessor processGroceries) override
    {
        ++groceryChecks;
        // std::exchange empties incomingGroceryLists before the processor runs, so each list is
        // handed over only once, even if processing starts another check.
        processGroceries(std::exchange(incomingGroceryLists, {}));
    }
    bool linked = false;
    int unlinks = 0;
    int authentications = 0;
    int devices = 0;
    QList<QLMKitchoraDevice> records; // when set, what readArrayOfDevicePlists hands back
    QList<QVariantMap> incomingRecipes;
    int madeRecipes = 0;
    std::function<ManagedObject*(const QVariantMap&)> makeRecipe;
    QList<std::pair<QVariantList, QLMKitchoraDevice>> recipeSends;
    QList<std::pair<QVariantMap, QLMKitchoraDevice>> groceryListSends;
    QStringList pictureUploads;
    QList<std::function<void()>> pendingPlists;
    QVariantList incomingGroceryLists;
    int groceryChecks = 0;
};

class FakeUploader : public BackgroundUploaderService
{
public:
    // starts must outlive the uploader; each start() adds one to the int it points to, so the
    // count lives with the test and not with the uploader.
    explicit FakeUploader(int* starts)
        : m_starts(starts)
    {
    }
    void start() override { ++*m_starts; }

private:
    int* m_starts;
};

class FakeMainWindow : public MainWindowAccess
{
public:
    // Returns the commits flag, not a count: set it to false to make the window refuse to commit.
    bool commitEditing() override { return commits; }
    void centerWindow() override { ++centered; }
    QString outlineAutosaveName() const override { return QStringLiteral("Collections"); }
    QVariantList expandedStateArray() const override { return expanded; }
    void restoreExpandedStateFromArray(const QVariantList& state) override { restored = state; }
    void collapseAllSearchFields() override { ++collapsed; }
    QList<ManagedObject*> selectedRecipes() const override { return selected; }
    // selectRecipe and selectRecipes record into separate lists, so a test can tell a single shown
    // recipe from a selection made after opening files.
    void selectRecipe(ManagedObject* recipe) override { shown.append(recipe); }
    void selectRecipes(const QList<ManagedObject*>& recipes) override
    {
        selectedAfterOpening.append(recipes);
    }
    bool commits = true;
    int centered = 0;
    int collapsed = 0;
    QVariantList expanded;
    QVariantList restored;
    QList<ManagedObject*> selected;
    QList<ManagedObject*> shown;
    QList<QList<ManagedObject*>> selectedAfterOpening;
};
