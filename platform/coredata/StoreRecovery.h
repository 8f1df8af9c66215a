#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Copies what still reads of a damaged store into a new file: each row of its tables that SQLite
// can reach, going round pages it cannot read (forwards, backwards from the end, then probing past
// the gap). The word indexes, member counts, indexes and triggers stay behind: a store makes them
// again from its rows when it opens a file that lacks them. The damaged file is only read.
class StoreRecovery
{
public:
    struct Result {
        bool made = false;
        // Why no file was made.
        QString failure;
        qint64 rowsCopied = 0;
        // Tables in which damaged pages hid rows.
        QStringList tablesCut;
        // For a cut table whose index still lists its rows: how many of them could not be read.
        QHash<QString, qint64> rowsMissed;
    };
    // How far past unreadable rows the copy looks for readable ones, in doubling steps of keys.
    static constexpr int kMostProbes = 48;

    // Writes the copy to `target` (replacing any file there) and syncs it.
    static Result copyReadableRows(const QString& damaged, const QString& target);
    // The table that holds an entity's rows (those of its whole family), as rowsMissed names it.
    static QString tableOfEntity(const QString& rootEntityName);
};
