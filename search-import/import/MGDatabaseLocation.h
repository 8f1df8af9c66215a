#pragma once

#include <QString>

// Where the database of the other recipe program lies, from what the user chose: its package (a
// folder holding "MacGourmet.mgdb" and the pictures) or the database file inside it. The import
// needs both the file and the folder its pictures are read from.
class MGDatabaseLocation
{
public:
    // The extension of the database file inside a package.
    static const QString kDatabaseFileExtension;

    // Resolves a chosen path: a folder holding the database file is the package; a database file
    // (by its extension, any case) lies in its package, the folder it is in. Anything else fails
    // with the reason, for the user.
    static MGDatabaseLocation resolve(const QString& chosenPath);

    bool isValid() const { return m_error.isEmpty(); }
    QString packagePath() const { return m_packagePath; }
    QString databasePath() const { return m_databasePath; }
    // Why nothing can be imported from the chosen path; empty when valid.
    QString errorMessage() const { return m_error; }

private:
    QString m_packagePath;
    QString m_databasePath;
    QString m_error;
};
