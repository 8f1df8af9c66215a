#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Autosave;
class DeviceSharing;
class GroceryListController;
class KitchoraController;
class KRApplicationScripting;
class LibraryLock;
class MainWindow;
class Presenter;
class QuitSignals;
class QWidget;
class RecipePageWiring;
class SearchImportWiring;
class WebServiceWiring;

// The whole program as it runs: the library store and its controller, the library window, the
// recipe page, search and import, device sharing and the web service, each subsystem wired by a
// small unit of its own. Owns everything it makes. One ordered quit sequence (quit()) is reached
// exactly once by every way out: closing the window, File > Quit, SIGTERM and SIGINT, the desktop
// session ending, and the application object quitting for any other reason.
// One per process; main thread only.
class KitchoraProgram : public QObject
{
    Q_OBJECT

public:
    struct Options {
        // Card files to open once launched.
        QStringList files;
        // Text to show in the import window once launched (`--import-text`).
        std::optional<QString> handedText;
        // The bus the scripting interface is offered on; a disconnected one: no scripting.
        QDBusConnection bus = QDBusConnection(QString());
        // Replaces the dialogs; nullptr: the real ones over the library window.
        std::unique_ptr<Presenter> presenter;
        // Chooses the synced folder when the user signs in; empty: a folder dialog.
        std::function<QString()> chooseSyncedFolder;
        // Catches SIGTERM and SIGINT.
        bool catchSignals = true;
        // Ends the event loop once the quit sequence is done; empty: QCoreApplication::exit.
        std::function<void(int status)> exit;
        // Called with the library window once it is filled, before it is shown.
        std::function<void(QWidget* window)> windowMade;
    };

    enum class QuitReason { Window, Signal, SessionEnding, ApplicationExit };

    explicit KitchoraProgram(Options options);
    ~KitchoraProgram() override;
    KitchoraProgram(const KitchoraProgram&) = delete;
    KitchoraProgram& operator=(const KitchoraProgram&) = delete;

    // Takes the library's lock (once: the program holds it until it is gone) and the bus name.
    // When another copy of the program already runs, hands it the files (in as many calls as
    // they take) or the text and answers the exit status for this one: 1 when any file was
    // refused, or when another program has the library and cannot be reached (told in an alert
    // and on standard error, with what was not opened); nullopt: this one goes on (call launch()).
    std::optional<int> handOffToRunningProgram();
    // Assembles the rest, shows the window and runs the launch sequence.
    void launch();

    // The quit sequence: ends cooking mode and editing (the card is written back), ends a running
    // database import, saves, and writes what is kept between runs, then leaves the event loop.
    // From the window the user may be asked and may cancel (false); a signal or the session
    // ending quits all the same. Runs once: later calls answer true and do nothing.
    bool quit(QuitReason reason);
    bool hasQuit() const { return m_quit; }

    KitchoraController& controller();
    MainWindow& window();
    RecipePageWiring& recipePage();
    SearchImportWiring& searchImport();
    DeviceSharing& deviceSharing();
    GroceryListController& groceries();
    Presenter& presenter();
    Autosave& autosave();

private:
    void makeScripting();
    // Hands the files or text to the program that holds the bus name; nullopt when none took them.
    std::optional<int> handOverTo(const QDBusConnection& bus);
    // The launch cannot open the library another program has: says so, with what is not opened.
    void refuseLaunch();
    // Tells the user of a refusal as an alert, and the launching terminal on standard error.
    void tellRefusal(const QString& message);
    // Makes every part, each over those it is handed, up to the library window.
    void makeParts();
    // Binds the parts to each other, once all of them exist.
    void wireParts();
    void connectQuit();
    // Saves the library a quiet moment after each change, the card being typed included.
    void makeAutosave();
    void runLaunchedWork();

    Options m_options;
    // Held from the launch until the program is gone, the store closed.
    std::unique_ptr<LibraryLock> m_library;
    std::unique_ptr<Presenter> m_presenter;
    std::unique_ptr<KRApplicationScripting> m_scripting;
    std::unique_ptr<GroceryListController> m_groceries;
    std::unique_ptr<RecipePageWiring> m_recipePage;
    std::unique_ptr<DeviceSharing> m_deviceSharing;
    std::unique_ptr<WebServiceWiring> m_webService;
    std::unique_ptr<SearchImportWiring> m_searchImport;
    std::unique_ptr<KitchoraController> m_controller;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Autosave> m_autosave;
    // The last autosave failed and the user was told; told again only after one has worked.
    bool m_autosaveFailureTold = false;
    std::unique_ptr<QuitSignals> m_signals;
    bool m_quit = false;
    bool m_quitting = false;
};
