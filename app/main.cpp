// Starts Kitchora: reads the arguments, checks for a display, and runs the assembled program.

#include "InputBudget.h"
#include "KRApplication.h"
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "OutsideFile.h"
#include "StartupProbe.h"
#include "UserDefaults.h"

#include <QClipboard>
#include <QThreadPool>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

// Runs the program until its quit sequence is done, and answers the exit status. The program is
// gone when it returns, and with it the library: saved, closed and its lock let go.
int runProgram(KRApplication& application, KitchoraProgram::Options options)
{
    KitchoraProgram program(std::move(options));
    // Takes the library, or hands the launch to the program that has it (or says why not).
    if (const std::optional<int> handedOff = program.handOffToRunningProgram())
        return *handedOff;
    program.launch();
    return application.exec();
}

// What Qt and the libraries tear down after the program is gone only gives memory, windows and
// connections back one by one, which took a third of a quit; the system takes them back at once
// as the process ends. Not while Qt still has something of ours to finish: a window left open,
// or text copied here that the desktop's clipboard manager is handed as Qt closes.
bool mayEndWithoutTeardown()
{
    return QApplication::topLevelWidgets().isEmpty() && !QGuiApplication::clipboard()->ownsClipboard();
}

} // namespace

int main(int argc, char** argv)
{
    // First, so that it times everything after it and is destroyed last.
    std::unique_ptr<StartupProbe> probe = StartupProbe::fromEnvironment();
    // An installed copy is asked its version before it is replaced.
    if (argc == 2 && qstrcmp(argv[1], "--version") == 0) {
        std::printf("kitchora %s\n", qPrintable(KitchoraController::majorVersion()));
        return 0;
    }
    const QString noDisplay = KRApplication::missingDisplayMessage();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }
    KRApplication application(argc, argv);
    // The program's quit sequence ends the event loop itself.
    application.setQuitOnLastWindowClosed(false);

    KitchoraProgram::Options options;
    options.files = application.arguments().mid(1);
    // `kitchora --import-text` takes the text on standard input into the import window, within
    // its budget: more is refused before anything starts.
    if (options.files.removeAll(QStringLiteral("--import-text")) > 0) {
        Error error;
        const std::optional<QByteArray> input = OutsideFile::readStream(
            STDIN_FILENO, QStringLiteral("Standard input"), InputBudget::kImportedText, &error);
        if (!input) {
            std::fprintf(stderr, "kitchora: %s\n", qPrintable(error.localizedDescription));
            return 1;
        }
        options.handedText = QString::fromUtf8(*input);
    }
    options.bus = QDBusConnection::sessionBus();
    if (probe)
        options.windowMade = [&probe](QWidget* window) { probe->watch(window); };

    const int status = runProgram(application, std::move(options));
    if (!mayEndWithoutTeardown())
        return status;
    // Settings set as the program ended are otherwise written as the shared settings go, and work
    // still running on Qt's shared threads is waited for as the application object goes.
    UserDefaults::standardUserDefaults().synchronize();
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        QThreadPool::globalInstance()->waitForDone();
    probe.reset();
    std::fflush(nullptr);
    _exit(status);
}
