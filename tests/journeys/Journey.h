#pragma once

#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "RecordingPresenter.h"
#include "ScratchUserDefaults.h"
#include "VirtualClock.h"

#include <QMap>
#include <QPoint>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class MainWindow;

// A list of texts as one line, for failure messages.
inline std::string joined(const QStringList& texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

class ManagedObject;
class ManagedObjectContext;
class QDialog;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class QAction;
class QWidget;
class RecipeController;
class RVTextView;

// The library as it lies on disk, read by a store stack of its own, as the next launch (or another
// process) would find it.
class StoredLibrary
{
public:
    explicit StoredLibrary(const QString& storePath);
    ~StoredLibrary();
    StoredLibrary(const StoredLibrary&) = delete;
    StoredLibrary& operator=(const StoredLibrary&) = delete;

    bool isOpen() const { return m_context != nullptr; }
    QList<ManagedObject*> all(const QString& entity) const;
    ManagedObject* recipeNamed(const QString& name) const;
    QStringList recipeNames() const;
    QStringList collectionNames() const;
    // The recipe's items of `key` ("ingredients", "directions", "notes") in their order, as text.
    static QStringList itemTexts(ManagedObject* recipe, const QString& key);

private:
    std::unique_ptr<ManagedObjectModel> m_model;
    std::unique_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
};

// A user's session with the assembled program: a new user's scratch data folder and settings,
// the program started on them (the first run answered with the sample library), its windows
// driven through their real widgets and menus, time moved on the virtual clock, and the store
// read back after quitting.
class Journey : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program (again, after a quit: the same data folder and settings).
    void start();
    // Runs what the event loop, the run loop and the thread pool have queued, without moving time.
    void settle();
    // Lets `seconds` pass, running what falls due, then settles.
    void wait(double seconds);
    // Quits through File > Quit and lets the program go, as its process would end.
    void quitByMenu();
    // Ends the program in this process without its quit sequence; what reached the disk stays.
    // A journey about a kill uses runAndKill, which kills a real process.
    void kill();
    // Runs `steps` (which start the program and work it) in a child process, this test run again on
    // the same data, settings and journey folders, and once they are done and settled ends it with
    // SIGKILL: the files stay as the kill left them, and the settings are read again from the disk.
    // The child runs the test's lines before this call too, so the program's work belongs in
    // `steps`; a failure there fails the test with the child's output. Once per test.
    void runAndKill(const std::function<void()>& steps);
    // From a killed run's steps, on any thread: the kill comes now, in the middle of whatever the
    // other threads do (this one stops until it lands); what was handed over before goes with it.
    void killNow();
    // From a killed run's steps: a property-list value the test's lines after the kill read back.
    void handOver(const QString& key, const QVariant& value) { m_handedOver.insert(key, value); }
    QVariant handedOver(const QString& key) const { return m_handedOver.value(key); }
    // A folder of this journey's own beside the user's data (made on first use), which a killed
    // run's child shares.
    QString journeyFolder(const QString& name) const;

    KitchoraProgram& program() { return *m_program; }
    MainWindow& window();
    KitchoraController& controller();
    RecipeController& page();
    RVTextView& pageText();
    RecordingPresenter& presenter() { return *m_presenter; }

    // The menu bar's item ("File", "Quit Kitchora"; accelerator marks ignored).
    QAction* menuAction(const QString& menu, const QString& item);
    void trigger(const QString& menu, const QString& item);
    // Recipe > Convert to … units: the one of its two items the menu shows (which depends on the
    // recipe's units); nullptr with a failure when neither shows.
    QAction* convertUnitsAction();
    // A submenu's item ("Recipe", "Add to Grocery List", "Create new…"), the submenu filled as it opens.
    QAction* submenuAction(const QString& menu, const QString& submenu, const QString& item);
    // The lists the Grocery Lists pane shows, by name.
    QStringList shownGroceryLists();
    // Clicks the recipe's row in the recipe list.
    void clickRecipe(const QString& name);
    // Clicks a collection's row in the source list.
    void clickCollection(const QString& name);
    QStringList recipeListNames();
    // Clicks the window's button with this tool tip (or text).
    void clickButton(const QString& toolTip);
    // Puts the page's cursor at the end of the line that holds `text`.
    void placeCursorAfter(const QString& text);
    // Types on the recipe page, which must be in editing mode.
    void typeOnPage(const QString& text);
    // Selects the recipe, starts editing it (Recipe > Edit Recipe) and types `replacement` over
    // `word` as a user would, with the backspace key; the page stays in editing mode.
    void retypeWord(const QString& recipe, const QString& word, const QString& replacement);
    void pressOnPage(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Opens the page's contextual menu on `text` (reading the card) and chooses `item`; while its
    // sheet is open, `sheet` works it.
    void chooseFromPageMenu(const QString& text, const QString& item, std::function<void(QDialog&)> sheet);
    // Sends the right click the window system would at `point` of `viewport` and, from inside the
    // context menu's own loop, reads its items (title: enabled) and chooses `item` when it is there
    // and enabled (empty: chooses nothing); `chosen` runs just before, to work what the item opens.
    QMap<QString, bool> useContextMenu(
        QWidget* viewport, QPoint point, const QString& item, std::function<void()> chosen = {});
    // Change Yield of Recipe… from the page's menu on the shown `yield`, Double chosen in its sheet.
    void doubleTheYield(const QString& yield);
    // The import window's Open… button pressed and `path` chosen in the file dialog it shows.
    void openInImportWindow(QWidget& importWindow, const QString& path);
    // File > Open… with `path` chosen, and the card file's opening waited for to its end.
    void openCardFileByMenu(const QString& path);

    // The store file the program uses.
    QString storePath() const;
    // A copy of the store's files as a killed process leaves them, read on their own.
    std::unique_ptr<StoredLibrary> readStore();
    // The sample library a first run starts with, read on its own.
    std::unique_ptr<StoredLibrary> readSampleLibrary();
    // File > Import…, the window made `width` by `height` so a whole recipe shows: the window, or
    // nullptr when none showed.
    QWidget* showImportWindow(int width = 760, int height = 1000);
    // Presses the shown import window's Import and quits; the recipe stored under `name`, read from
    // the store into `store` (a failure when there is none).
    ManagedObject* importQuitAndFind(const QString& name, std::unique_ptr<StoredLibrary>& store);

    // Files the program was started with (read at launch).
    QStringList launchFiles;
    // The buttons the alerts of the next start are answered with, in order (the presenter is made
    // as the program starts); then the first button, as always.
    QList<int> launchAlertAnswers;
    // Text handed on standard input at launch (`kitchora --import-text`); none: not handed.
    std::optional<QString> handedText;
    // The synced folder the user signed in to in an earlier run (none: not signed in).
    QString syncedFolder;
    // The session bus the program offers its scripting interface on (none: not offered).
    QDBusConnection bus = QDBusConnection(QString());

private:
    QString home() const;
    // The child's side of runAndKill: never returns once the steps went well.
    void runUntilKilled(const std::function<void()>& steps);

    QTemporaryDir m_home;
    // The parent's folder, in a killed run's child.
    QString m_parentHome;
    QVariantMap m_handedOver;
    std::optional<ScratchUserDefaults> m_defaults;
    std::unique_ptr<VirtualClock> m_clock;
    RecordingPresenter* m_presenter = nullptr;
    std::unique_ptr<KitchoraProgram> m_program;
    QTemporaryDir m_copies;
    int m_copyCount = 0;
};
