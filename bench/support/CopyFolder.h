#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <unistd.h>

// Copies the folder `from` with all it holds into `to` (made if missing), as a user's home is
// copied for a benchmark to spoil or upgrade; false at the first file or folder not copied. Files
// under the subfolder `linkedUnder` (relative to `from`) are hard links instead: for files the
// program only ever replaces by renaming a new file over them, never writes in place, such as
// 100,000 recipe metadata files, which took most of half an hour to copy.
inline bool copyFolder(const QString& from, const QString& to, const QString& linkedUnder = QString())
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(
        from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = source.relativeFilePath(path);
        const QString target = QDir(to).filePath(relative);
        const bool linked = !linkedUnder.isEmpty() && relative.startsWith(linkedUnder + QLatin1Char('/'));
        if (it.fileInfo().isDir() ? !QDir().mkpath(target)
                : linked
                ? ::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0
                : !QFile::copy(path, target))
            return false;
    }
    return true;
}
