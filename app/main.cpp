// Starts Kitchora: reads the arguments, checks for a display, and runs the assembled program.

#include "InputBudget.h"
#include "KRApplication.h"
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "LibraryLock.h"
#include "OutsideFile.h"
#include "StartupProbe.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    // First, so that it times everything after it and is destroyed last.
    const std::unique_ptr<StartupProbe> probe = StartupProbe::fromEnvironment();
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

    LibraryLock library(KitchoraController::storePath());
    KitchoraProgram program(std::move(options));
    if (const std::optional<int> handedOff = program.handOffToRunningProgram())
        return *handedOff;
    // No program took the launch over; one that has the library open all the same keeps it.
    if (!library.take()) {
        std::fprintf(stderr, "kitchora: %s\n", qPrintable(library.inUseMessage()));
        return 1;
    }
    program.launch();
    return application.exec();
}
