#pragma once

// The assembled program as a new user meets it, for benchmarks that drive it in this process: a
// home of its own (the XDG folders and the defaults file in a temporary folder), the virtual clock,
// the first run with the sample library, and the sample cards written out as card files to open.
#include "KitchoraProgram.h"
#include "SilentPresenter.h"
#include "UserDefaults.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// The sample cards repeated up to `count` cards, in card files of at most 25,000 (a file must stay
// within the size a card file may have) in `folder`: "<stem>.vrc", then "<stem> 2.vrc" and on.
// Empty when the sample cannot be read or a file cannot be written.
inline QStringList writeSampleCards(const QDir& folder, const QString& stem, int count)
{
    QFile sample(QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc"));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = sample.readAll();
    const QByteArray end("END:VRECIPECARD");
    QList<QByteArray> cards;
    for (qsizetype from = 0;;) {
        const qsizetype at = text.indexOf(end, from);
        if (at < 0)
            break;
        cards.append(text.mid(from, at + end.size() - from) + '\n');
        from = at + end.size();
    }
    if (cards.isEmpty())
        return {};
    QStringList paths;
    QFile file;
    for (int i = 0; i < count; ++i) {
        if (i % 25000 == 0) {
            file.close();
            paths.append(folder.filePath(paths.isEmpty()
                    ? stem + QStringLiteral(".vrc")
                    : QStringLiteral("%1 %2.vrc").arg(stem).arg(paths.size() + 1)));
            file.setFileName(paths.last());
            if (!file.open(QIODevice::WriteOnly))
                return {};
        }
        file.write(cards.at(i % cards.size()));
    }
    return paths;
}

// Runs what the virtual clock and the event loop hold now.
inline void settle(VirtualClock& clock)
{
    for (int pass = 0; pass < 3; ++pass) {
        clock.advance(0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The program launched from a new user's first run, in a home of its own (or, given one, the next
// start in that home); it goes, and what it left queued is run, when the session ends.
struct ProgramSession {
    QTemporaryDir home;
    VirtualClock clock;
    SilentPresenter* presenter = nullptr;
    std::unique_ptr<KitchoraProgram> program;

    explicit ProgramSession(
        const QString& existingHome = QString(), std::unique_ptr<SilentPresenter> silent = nullptr)
    {
        const QDir root(existingHome.isEmpty() ? home.path() : existingHome);
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit());
        UserDefaults::setStandardUserDefaultsFile(root.filePath(QStringLiteral("defaults.ini")));
        KitchoraProgram::Options options;
        if (!silent)
            silent = std::make_unique<SilentPresenter>();
        presenter = silent.get();
        options.presenter = std::move(silent);
        options.catchSignals = false;
        options.exit = [](int) {};
        program = std::make_unique<KitchoraProgram>(std::move(options));
        program->launch();
        settle(clock);
    }

    ~ProgramSession()
    {
        program.reset();
        settle(clock);
    }

    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;
};
