/*
 * Reads and writes the grocery lists kept in one property-list file in a given folder, under the
 * "grocerylists" key of its root dictionary. When a file cannot be read during restore, it is
 * renamed to a numbered "unreadable" name and reported through the unreadable-file handler. If
 * that rename fails, writing is switched off for good so the unread file is never replaced.
 * Writing serializes every non-null list as XML, skips the disk when the file already holds those
 * bytes, and replaces the file through QSaveFile.
 */
#include "GroceryListsFile.h"

#include "Log.h"
#include "PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{

const QString kGroceryLists = QStringLiteral("grocerylists");

QString tr(const char* text)
{
    return QCoreApplication::translate("GroceryListsFile", text);
}

} // namespace

GroceryListsFile::GroceryListsFile(const QString& folder)
    : m_path(QDir(folder).filePath(fileName))
{
}

GroceryListsFile::GroceryLists GroceryListsFile::restoreGroceryLists()
{
    GroceryLists lists;
    // No file yet is an ordinary first run: empty lists, and nothing is set aside.
    if (!QFileInfo::exists(m_path))
        return lists;
    Error error;
    const QVariant root = PropertyList::propertyListWithContentsOfFile(m_path, nullptr, &error);
    QString problem;
    if (!root.isValid())
        problem = error.localizedDescription;
    else if (root.typeId() != QMetaType::QVariantMap)
        problem = QStringLiteral("the property list is not a dictionary");
    else if (root.toMap().contains(kGroceryLists)
        && root.toMap().value(kGroceryLists).typeId() != QMetaType::QVariantList)
        problem = QStringLiteral("\"grocerylists\" is not an array");
    if (!problem.isEmpty()) {
        Log::logf(
            QStringLiteral("-[GroceryListController restoreGroceryListsFromProperyList]: error converting "
                           "property lists data into dictionary: %1"),
            problem);
        // Setting the file aside before returning empty lists keeps a later write from overwriting
        // data that could not be read.
        setAsideUnreadableFile(problem);
        return lists;
    }
    // A root without "grocerylists" passes the checks above and yields no lists, because the
    // missing value's toList() is empty. Entries that are not dictionaries are skipped.
    for (const QVariant& entry : root.toMap().value(kGroceryLists).toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            lists.push_back(std::make_unique<GroceryList>(entry.toMap()));
    }
    return lists;
}

bool GroceryListsFile::writeGroceryLists(const GroceryLists& lists)
{
    QList<const GroceryList*> plain;
    plain.reserve(static_cast<qsizetype>(lists.size()));
    for (const auto& list : lists)
        plain.append(list.get());
    return writeGroceryLists(plain);
}

bool GroceryListsFile::writeGroceryLists(const QList<const GroceryList*>& lists)
{
    // Cleared only by setAsideUnreadableFile when the unreadable file could not be renamed; a
    // write would then replace that file.
    if (!m_mayWrite) {
        Log::logf(
            QStringLiteral("-[GroceryListController applicationWillTerminate:]: error writing property list "
                           "data: %1 holds lists that could not be read and is kept"),
            m_path);
        return false;
    }
    QVariantList plists;
    plists.reserve(lists.size());
    for (const GroceryList* list : lists) {
        if (list)
            plists.append(list->propertyListRepresentation());
    }
    Error error;
    const QByteArray data = PropertyList::dataWithPropertyList(
        QVariantMap { { kGroceryLists, plists } }, PropertyList::Format::Xml, &error);
    if (data.isEmpty()) {
        Log::logf(QStringLiteral("-[GroceryListController applicationWillTerminate:]: error converting "
                                 "property list to data: %1"),
            error.localizedDescription);
        return false;
    }
    // A file that already holds the lists is left alone, so a quit with nothing changed syncs nothing.
    if (PropertyList::fileHoldsData(m_path, data))
        return true;
    QSaveFile file(m_path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Log::logf(
            QStringLiteral(
                "-[GroceryListController applicationWillTerminate:]: error writing property list data: %1"),
            file.errorString());
        return false;
    }
    return true;
}

void GroceryListsFile::setAsideUnreadableFile(const QString& reason)
{
    const QFileInfo info(m_path);
    // Picks the first free name in the same folder: "grocerylists (unreadable).plist", then
    // "grocerylists (unreadable 2).plist", "grocerylists (unreadable 3).plist" and so on.
    QString target = info.dir().filePath(QStringLiteral("grocerylists (unreadable).plist"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(QStringLiteral("grocerylists (unreadable %1).plist").arg(n));

    Error error;
    error.domain = QStringLiteral("GroceryListsFile");
    // Code 1 means the file was moved and saving goes on as usual. Code 2 means it stayed in
    // place, and m_mayWrite now blocks every later write.
    if (QFile::rename(m_path, target)) {
        m_movedAsidePath = target;
        error.code = 1;
        error.localizedDescription
            = tr("Your saved grocery lists could not be read. The file was kept as \"%1\".")
                  .arg(QFileInfo(target).fileName());
    } else {
        m_mayWrite = false;
        error.code = 2;
        error.localizedDescription = tr(
            "Your saved grocery lists could not be read. The file \"%1\" is left as it is, and grocery lists "
            "will not be saved until it is moved away.")
                                         .arg(m_path);
    }
    error.userInfo.insert(QStringLiteral("NSFilePath"), m_path);
    error.userInfo.insert(QStringLiteral("reason"), reason);
    if (m_unreadableFileHandler)
        m_unreadableFileHandler(error);
}
