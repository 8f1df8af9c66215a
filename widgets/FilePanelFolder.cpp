/*
 * Remembers, in a user default, the folder of the last accepted file-panel choice, and starts
 * later panels there. run wraps exec between setting the start folder and remembering the answer,
 * and openFileName builds an open panel on top of run.
 */
#include "FilePanelFolder.h"

#include "UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace FilePanelFolder
{

QString startFolder()
{
    const QString last = UserDefaults::standardUserDefaults().stringForKey(lastFolderKey());
    // The stored folder is used only while it is still a directory. A removed or empty entry falls
    // back to the home folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void remember(const QString& chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // A file names its folder; a folder chosen as a document (a card package) lies in one too.
    const QString folder = info.absolutePath();
    // Only a parent that exists as a folder is stored, and a stored value is otherwise left alone.
    if (QFileInfo(folder).isDir())
        UserDefaults::standardUserDefaults().setObject(folder, lastFolderKey());
}

int run(QFileDialog& dialog)
{
    dialog.setDirectory(startFolder());
    const int result = dialog.exec();
    // Only an accepted answer is remembered, and only the folder of its first selected path.
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        remember(dialog.selectedFiles().constFirst());
    return result;
}

QString openFileName(QWidget* parent, const QString& title, const QString& filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (run(dialog) != QDialog::Accepted)
        return {};
    // value(0) gives an empty string should the accepted dialog have no selection.
    return dialog.selectedFiles().value(0);
}

} // namespace FilePanelFolder
