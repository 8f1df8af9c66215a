#pragma once

#include <QFile>
#include <QString>

// Whether a shared library whose file name begins with `name` is mapped into this process: the
// program opens some (the PDF reader, the speech recognizer) only when first asked for them.
inline bool libraryLoaded(const QString& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLocal8Bit(maps.readAll()).contains(u'/' + name);
}
