#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <vector>

// The files a hostile folder or script hands a reader: each is refused without being read whole
// and without blocking. Made in a temporary folder; the sparse file takes no disk.
struct HostileFile {
    const char* name;
    // Words the user's message holds besides the file's name.
    const char* messageHolds;
};

inline const std::vector<HostileFile>& hostileFiles()
{
    static const std::vector<HostileFile> files {
        { "sparse", "limit" }, // 8 GB of holes
        { "zero", "not an ordinary file" }, // a link to /dev/zero
        { "fifo", "not an ordinary file" }, // nobody writes to it: opening would wait forever
        { "folder", "not an ordinary file" }, { "missing", "could not be found" },
        { "overBudget", "limit" }, // one byte more than the budget
    };
    return files;
}

// Makes the file `kind` (a name of hostileFiles()) named `fileName` in `folder`; `budget` sizes the
// file just over it. Returns its path.
inline QString makeHostileFile(
    const QString& folder, const QString& kind, const QString& fileName, qint64 budget)
{
    const QString path = QDir(folder).filePath(fileName);
    if (kind == QLatin1String("sparse")) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.resize(qint64(8) * 1024 * 1024 * 1024);
    } else if (kind == QLatin1String("zero")) {
        QFile::link(QStringLiteral("/dev/zero"), path);
    } else if (kind == QLatin1String("fifo")) {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    } else if (kind == QLatin1String("folder")) {
        QDir(folder).mkdir(fileName);
    } else if (kind == QLatin1String("overBudget")) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.resize(budget + 1); // holes: no disk, and read the same as written bytes
    }
    return path;
}
