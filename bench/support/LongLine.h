#pragma once

#include <QString>

namespace LongLine
{

// A line of `kilobytes` KB of cooking text: words and spaces, or one word without a break.
inline QString ofKilobytes(qint64 kilobytes, bool words)
{
    const QString piece = words ? QStringLiteral("Stir the dough gently, then rest it. ")
                                : QStringLiteral("StirTheDoughGentlyThenRestIt");
    QString line;
    while (line.size() < kilobytes * 1024)
        line += piece;
    line.truncate(kilobytes * 1024);
    return line;
}

} // namespace LongLine
