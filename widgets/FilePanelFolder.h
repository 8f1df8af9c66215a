#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Where the program's file panels open: in the folder a file was last chosen in (kept in the
// user's settings, so the next session opens there too), else in the home folder; never in the
// folder the program happened to be started from, which a cook neither chose nor knows.
namespace FilePanelFolder
{

// The user default that keeps the last folder used.
inline QString lastFolderKey()
{
    return QStringLiteral("KRLastFilePanelFolder");
}

// The folder the next panel opens in: the last one used while it still exists, else the home folder.
QString startFolder();
// Remembers the folder of `chosen` (a file, or a folder chosen as a document).
void remember(const QString& chosen);
// Opens `dialog` in the start folder, and remembers the folder of what it answers when accepted:
// the dialog's result.
int run(QFileDialog& dialog);
// An existing file chosen in a panel that opens in the start folder (as
// QFileDialog::getOpenFileName): its path, empty when the user cancelled.
QString openFileName(QWidget* parent, const QString& title, const QString& filter);

} // namespace FilePanelFolder
