/*
 * Splits a launch's paths into openFiles-sized batches and hands them over in order through a
 * function the caller supplies, one line per problem. batches decides the split. handOver stops at
 * the first batch nobody answers, but keeps going past refused ones.
 */
#include "LaunchHandOver.h"

#include <QCoreApplication>
#include <algorithm>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("LaunchHandOver", text);
}

} // namespace

QList<QStringList> LaunchHandOver::batches(const QStringList& paths, qsizetype perCall)
{
    // A perCall of 0 or less is treated as 1, so the loop always advances. For example, 5 paths at
    // 2 per call give batches of 2, 2 and 1.
    const qsizetype size = std::max<qsizetype>(perCall, 1);
    QList<QStringList> calls;
    calls.reserve(paths.size() / size + 1);
    for (qsizetype first = 0; first < paths.size(); first += size)
        calls.append(paths.mid(first, size));
    // With no paths there is still one empty batch, so one call is made.
    if (calls.isEmpty())
        calls.append(QStringList());
    return calls;
}

LaunchHandOver::Outcome LaunchHandOver::handOver(
    const QStringList& paths, const HandBatch& hand, qsizetype perCall)
{
    const QList<QStringList> calls = batches(paths, perCall);
    const QString total = QString::number(paths.size());
    Outcome outcome;
    qsizetype first = 0;
    for (const QStringList& batch : calls) {
        QString refusal;
        if (!hand(batch, &refusal)) {
            // Before the first call nothing is lost: this launch becomes the program and opens all.
            if (outcome.handed)
                outcome.failures.append(
                    tr("Kitchora stopped answering: files %1 to %2 of %3 may not have been opened.")
                        .arg(QString::number(first + 1), total, total));
            return outcome;
        }
        outcome.handed = true;
        if (!refusal.isEmpty()) {
            // One call's refusal reads as it always did; of several, it says which files it kept out.
            outcome.failures.append(calls.size() == 1
                    ? refusal
                    : tr("Files %1 to %2 of %3 were not opened: %4")
                          .arg(QString::number(first + 1), QString::number(first + batch.size()), total,
                              refusal));
        }
        first += batch.size();
    }
    return outcome;
}
