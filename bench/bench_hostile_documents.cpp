// The import window opening documents made to hold a reader, through its Open… button on the
// offscreen platform. For each: how long after the file was chosen a 10 ms timer first fires
// (answer_ms), the longest wait between two of its ticks until the text is in (longest_wait_ms),
// how long until then (read_ms), and the growth of the process's peak memory over what it held
// before (peak_growth_mb).
//   bench_hostile_documents                   small versions of each, made in a temporary folder
//   bench_hostile_documents --make FOLDER     writes the full-size ones: 100,000 nested <div>s,
//                                             200 MB of PDF text operators, 50 MB of entities,
//                                             a PDF stream inflating to 512 MB
//   bench_hostile_documents --open FILE       opens one file (run under /usr/bin/time -v)
#include "../tests/support/HostileDocuments.h"
#include "FirstRunLibrary.h"
#include "ImportController.h"
#include "Memory.h"
#include "RecipeImportView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace
{

struct Input {
    const char* name;
    QByteArray (*make)(bool full);
};

const Input kInputs[] = {
    { "nested-divs.html", [](bool) { return HostileDocuments::nestedDivs(100000); } },
    { "entities.html",
        [](bool full) { return HostileDocuments::entities(full ? 50 * 1024 * 1024 : 2 * 1024 * 1024); } },
    { "text-operators.pdf",
        [](bool full) {
            return HostileDocuments::pdfOfTextOperators(full ? 200 * 1024 * 1024 : 8 * 1024 * 1024);
        } },
    { "flate-bomb.pdf",
        [](bool full) {
            return HostileDocuments::pdfFlateBomb(full ? 512 * 1024 * 1024 : 32 * 1024 * 1024);
        } },
};

bool write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Opens `path` with the window's Open… button and reports the times and the memory.
void open(ImportController& controller, const QString& path)
{
    QPushButton* button = nullptr;
    for (QPushButton* candidate : controller.importWindow()->findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Open…"))
            button = candidate;
    }
    if (!button)
        return;
    Memory::resetPeak();
    const double before = Memory::residentMB();
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 answered = -1;
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart());
        if (answered < 0)
            answered = clock.elapsed();
    });
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(path);
        clock.start();
        sinceTick.start();
        ticks.start(10);
        static_cast<QDialog*>(dialog)->accept();
    });
    button->click();
    const QDeadlineTimer deadline(120000);
    while ((answered < 0 || controller.isReading()) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    const qint64 read = clock.elapsed();
    longest = std::max(longest, sinceTick.elapsed());
    std::printf(
        "%-20s answer_ms=%lld longest_wait_ms=%lld read_ms=%lld peak_growth_mb=%.0f text_chars=%lld\n",
        qPrintable(QDir(path).dirName()), static_cast<long long>(answered), static_cast<long long>(longest),
        static_cast<long long>(read), Memory::peakMB() - before,
        static_cast<long long>(controller.importView()->string().size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--make")) {
        QDir().mkpath(arguments.at(2));
        for (const Input& input : kInputs) {
            if (!write(QDir(arguments.at(2)).filePath(QLatin1String(input.name)), input.make(true)))
                return 1;
        }
        return 0;
    }

    FirstRunLibrary library;
    if (!library.setUp(QStringLiteral("Hostile.recipedb")))
        return 1;
    ImportController controller;
    controller.importWindow()->resize(700, 900);
    controller.importWindow()->show();
    QApplication::processEvents();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--open")) {
        open(controller, arguments.at(2));
        return 0;
    }
    QTemporaryDir folder;
    for (const Input& input : kInputs) {
        const QString path = folder.filePath(QLatin1String(input.name));
        if (!write(path, input.make(false)))
            return 1;
        open(controller, path);
    }
    return 0;
}
