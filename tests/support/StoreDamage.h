#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

// A file's bytes, to tell whether anything wrote it; none when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Damage a store file as a stray write leaves it: the first two cells of three leaf pages of rows
// swapped, past the first third of the file, where the schema and the store's own tables lie.
// Every row still reads, but the pages' keys are out of order, which SQLite's check tells in one
// answer under the database's name, and no call fails. False when the file has no such pages.
inline bool disorderRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const auto word = [&bytes](qint64 at) { return int((uchar(bytes[at]) << 8) | uchar(bytes[at + 1])); };
    const qint64 pageSize = word(16) == 1 ? 65536 : word(16);
    const qint64 pages = bytes.size() / pageSize;
    int swapped = 0;
    for (qint64 page = pages / 3; page < pages && swapped < 3; ++page) {
        const qint64 at = page * pageSize;
        if (uchar(bytes[at]) != 0x0d || word(at + 3) < 3)
            continue;
        for (int i = 0; i < 2; ++i)
            std::swap(bytes[at + 8 + i], bytes[at + 10 + i]);
        ++swapped;
    }
    return swapped == 3 && file.seek(0) && file.write(bytes) == bytes.size();
}
