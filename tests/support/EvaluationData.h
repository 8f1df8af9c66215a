#pragma once

#include <QFileInfo>
#include <QString>

// A file of the shared evaluation data, which sits beside the main checkout (a level further up
// from a worktree); empty when it is not at hand. `relative` is under "evaldata/". The including
// test target defines KITCHORA_SOURCE_DIR.
inline QString evaluationDataPath(const QString& relative)
{
    for (const char* up : { "/../shared/evaldata/", "/../../shared/evaldata/" }) {
        const QString path = QStringLiteral(KITCHORA_SOURCE_DIR) + QLatin1String(up) + relative;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}
