#pragma once

#include "InputBudget.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A second launch's files handed to the running program in as many openFiles calls as they need:
// each call takes no more paths than the program's budget for one call, and the calls go one
// after the other in the order of the command line, so `kitchora *.vrc` opens every file once.
class LaunchHandOver
{
public:
    // One openFiles call: false when no program answered; the program's refusal goes to `refusal`.
    using HandBatch = std::function<bool(const QStringList& paths, QString* refusal)>;

    struct Outcome {
        // False: no program took the first call, nothing was handed and this launch opens the files.
        bool handed = false;
        // What went wrong, one line each, for the launching terminal; empty: all were taken.
        QStringList failures;
    };

    // The paths in calls of at most `perCall`, in order. No path still makes one (empty) call,
    // which brings the running program's window forward.
    static QList<QStringList> batches(
        const QStringList& paths, qsizetype perCall = InputBudget::kPathsPerOpenFiles);

    // Hands every batch. A refused batch is reported by the files it held and the rest go on; when
    // the program stops answering part way, the files from the unanswered call on are reported.
    static Outcome handOver(
        const QStringList& paths, const HandBatch& hand, qsizetype perCall = InputBudget::kPathsPerOpenFiles);
};
