/*
 * Turns the path a user chose into the database file and the folder its pictures sit in, or into a
 * message saying why the path cannot be used.
 */
#include "MGDatabaseLocation.h"

#include "MGImporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

const QString MGDatabaseLocation::kDatabaseFileExtension = QStringLiteral("mgdb");

namespace
{

// Uses the importer's translation context, so these messages are translated along with the
// importer's own.
QString tr(const char* text)
{
    return QCoreApplication::translate("MGImporter", text);
}

} // namespace

MGDatabaseLocation MGDatabaseLocation::resolve(const QString& chosenPath)
{
    MGDatabaseLocation location;
    const QFileInfo chosen(QDir::cleanPath(chosenPath));
    // The message names the chosen entry; where the cleaned path has no file name, such as a root
    // folder, the path as given is shown instead.
    const QString name = chosen.fileName().isEmpty() ? chosenPath : chosen.fileName();
    if (chosenPath.isEmpty() || !chosen.exists()) {
        location.m_error = tr("“%1” could not be found.").arg(name);
        return location;
    }
    // A folder counts only when the database file lies directly inside it.
    if (chosen.isDir()) {
        const QFileInfo database(QDir(chosen.absoluteFilePath()).filePath(MGImporter::kDatabaseFileName));
        if (!database.isFile()) {
            location.m_error
                = tr("“%1” holds no MacGourmet database (%2).").arg(name, MGImporter::kDatabaseFileName);
            return location;
        }
        location.m_packagePath = chosen.absoluteFilePath();
        location.m_databasePath = database.absoluteFilePath();
        return location;
    }
    // Any other entry must be a regular file whose suffix matches the extension in any case; the
    // folder it is in becomes the package.
    if (!chosen.isFile() || chosen.suffix().compare(kDatabaseFileExtension, Qt::CaseInsensitive) != 0) {
        location.m_error = tr("“%1” is not a MacGourmet database. Choose the database (%2) or the file "
                              "%3 inside it.")
                               .arg(name, QStringLiteral("*.mgdatabase"), MGImporter::kDatabaseFileName);
        return location;
    }
    location.m_packagePath = chosen.absolutePath();
    location.m_databasePath = chosen.absoluteFilePath();
    return location;
}
