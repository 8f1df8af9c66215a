/*
 * Implements the Presenter with Qt widgets. Each dialog except showMessage's is built on the
 * stack, run with exec() and read once exec returns. Alerts made from a caller's button list give
 * the first button AcceptRole and make it the default, then map the clicked button back to its
 * index. The three name sheets share runNameSheet, which takes over the field the caller made and
 * ends with the return code of the button pressed. The open and export panels switch to Qt's own
 * file dialog when they must watch the folders entered or hold the format pop-up.
 */
#include "QtPresenter.h"

#include "AutoCompletingTextField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// These free functions sit outside any QObject, so they translate in the fixed "Kitchora" context.
QString tr(const char* text)
{
    return QCoreApplication::translate("Kitchora", text);
}

// A sheet is a dialog modal to its window only.
void makeSheet(QMessageBox& box, QWidget* parent)
{
    // With no parent window there is nothing to be window-modal to, so the box keeps its default
    // modality.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
}

} // namespace

QtPresenter::QtPresenter(QWidget* parent)
    : m_parent(parent)
{
}

void QtPresenter::presentError(const Error& error)
{
    QMessageBox box(QMessageBox::Warning, QString(), error.localizedDescription, QMessageBox::Ok, m_parent);
    makeSheet(box, m_parent);
    box.exec();
}

void QtPresenter::showMessage(const QString& message)
{
    // Not modal and not waited for: it closes itself when the user dismisses it.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, m_parent);
    // Nothing keeps the pointer once this returns, so deleting on close is what frees the heap
    // box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

int QtPresenter::runAlert(const QString& message, const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, m_parent);
    QList<QAbstractButton*> made;
    // Only the first button takes AcceptRole; every later one takes RejectRole.
    for (const QString& title : buttons)
        made.append(box.addButton(title, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!made.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(made.first()));
    box.exec();
    // indexOf answers -1 when no added button was clicked. For example, buttons {"Delete",
    // "Cancel"} closed from the title bar answer 1. An empty button list answers -1.
    const qsizetype chosen = made.indexOf(box.clickedButton());
    // Closing the box without a button counts as the last (cancelling) one.
    return chosen >= 0 ? int(chosen) : int(made.size()) - 1;
}

Presenter::LibraryChoice QtPresenter::chooseStartingLibrary()
{
    QMessageBox box(QMessageBox::Question, tr("Welcome to Kitchora"),
        tr("Would you like to start with a sample library of recipes, or with an empty library?"),
        QMessageBox::NoButton, m_parent);
    QAbstractButton* sample = box.addButton(tr("Sample Library"), QMessageBox::AcceptRole);
    box.addButton(tr("Empty Library"), QMessageBox::RejectRole);
    box.setDefaultButton(static_cast<QPushButton*>(sample));
    makeSheet(box, m_parent);
    box.exec();
    // Any answer but the sample button, including closing the box, counts as Empty.
    return box.clickedButton() == sample ? LibraryChoice::Sample : LibraryChoice::Empty;
}

bool QtPresenter::runPrintPanel(QPrinter& printer)
{
    QPrintDialog dialog(&printer, m_parent);
    // The dialog writes the user's settings into `printer`; only Accepted counts as a choice to
    // print.
    return dialog.exec() == QDialog::Accepted;
}

namespace
{

// A window-modal dialog with a prompt, a field and the given buttons, each ending the dialog with
// its return code.
Presenter::UsernameSheetAnswer runNameSheet(QWidget* parent, const QString& title, const QString& prompt,
    QLineEdit* field, const QList<std::pair<QString, int>>& buttons)
{
    // The dialog lives on the stack, and the layout, label, field and button box die with it when
    // this returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(prompt);
    label->setWordWrap(true);
    layout->addWidget(label);
    // Reparenting hands the caller's heap field to the dialog, which deletes it at return; callers
    // must not touch it afterwards.
    field->setParent(&dialog);
    layout->addWidget(field);
    // In the dialog before a button is made its default: a default set outside a dialog is not
    // the dialog's, which then makes the first button after the field its default, and Return
    // would press Cancel (or Lost User Name…).
    auto* box = new QDialogButtonBox(&dialog);
    for (const auto& [text, code] : buttons) {
        QPushButton* button = box->addButton(text, QDialogButtonBox::ActionRole);
        const int returnCode = code;
        // Each button ends exec with its own code. Closing the dialog or pressing Escape gives
        // QDialog::Rejected, which is 0 and so reads as kSheetCancel.
        QObject::connect(
            button, &QPushButton::clicked, &dialog, [&dialog, returnCode] { dialog.done(returnCode); });
        // Only the kSheetSave button becomes the default, so Return presses Save, Create and
        // Share, or Add.
        if (code == Presenter::kSheetSave)
            button->setDefault(true);
    }
    layout->addWidget(box);
    const int code = dialog.exec();
    // The text is read while the dialog still exists and is answered whatever code ended the
    // sheet.
    return { code, field->text() };
}

} // namespace

Presenter::UsernameSheetAnswer QtPresenter::runEditUsernameSheet(const QString& name)
{
    // runNameSheet takes the field over and deletes it with its dialog.
    auto* field = new QLineEdit(name);
    return runNameSheet(m_parent, tr("Online User Name"),
        tr("The name other cooks see beside the recipes you share:"), field,
        { { tr("Lost User Name…"), kSheetLostUsername }, { tr("Cancel"), kSheetCancel },
            { tr("Save"), kSheetSave } });
}

Presenter::UsernameSheetAnswer QtPresenter::runFirstSubmitUsernameSheet()
{
    auto* field = new QLineEdit;
    return runNameSheet(m_parent, tr("Share Recipe"),
        tr("Choose a user name to share your recipes with other cooks:"), field,
        { { tr("Never Share Automatically"), kSheetNeverShare }, { tr("Not Now"), kSheetCancel },
            { tr("Create and Share"), kSheetSave } });
}

std::optional<QString> QtPresenter::runAddIngredientSheet(
    const std::function<std::optional<QString>(const QString&)>& complete)
{
    auto* field = new AutoCompletingTextField;
    field->setCompletionProvider(complete);
    const UsernameSheetAnswer answer = runNameSheet(m_parent, tr("Add Ingredient"), tr("Ingredient:"), field,
        { { tr("Cancel"), kSheetCancel }, { tr("Add"), kSheetSave } });
    // Any code but Save answers nothing. An empty name still comes back as an empty string, so the
    // caller must check for it.
    if (answer.returnCode != kSheetSave)
        return std::nullopt;
    return answer.name;
}

void QtPresenter::beep()
{
    QApplication::beep();
}

int QtPresenter::runSuppressibleAlert(
    const QString& title, const QString& informative, const QStringList& buttons, bool* suppress)
{
    // The title serves as both the window title and the main text, with the informative text below
    // it.
    QMessageBox box(QMessageBox::Information, title, title, QMessageBox::NoButton, m_parent);
    box.setInformativeText(informative);
    auto* checkBox = new QCheckBox(tr("Do not ask again"));
    box.setCheckBox(checkBox);
    QList<QAbstractButton*> made;
    for (const QString& text : buttons)
        made.append(box.addButton(text, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!made.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(made.first()));
    box.exec();
    // The checkbox state is written whichever way the box ended, and only when `suppress` is
    // non-null.
    if (suppress)
        *suppress = checkBox->isChecked();
    const qsizetype chosen = made.indexOf(box.clickedButton());
    // The index is mapped as in runAlert: a close without a button counts as the last one.
    return chosen >= 0 ? int(chosen) : int(made.size()) - 1;
}

bool QtPresenter::isPackage(const OpenPanel& panel, const QString& folder)
{
    // Only an existing folder can be a package. suffix() takes the text after the last dot, so
    // "a.b.lib" matches the package type "LIB".
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    for (const QString& type : panel.packageTypes) {
        if (info.suffix().compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList QtPresenter::runOpenPanel(const OpenPanel& panel)
{
    QFileDialog dialog(m_parent, panel.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(panel.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!panel.fileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : panel.fileTypes)
            patterns.append(QStringLiteral("*.") + type);
        // The panel has no message line: the message names the filter. Filters match case, so
        // each extension is offered in both cases.
        dialog.setNameFilter(panel.message + QStringLiteral(" (") + patterns.join(u' ') + u' '
            + patterns.join(u' ').toUpper() + u')');
    }
    QString package;
    if (!panel.packageTypes.isEmpty()) {
        // Only Qt's own dialog says when the user goes into a folder.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Entering a package folder records it and accepts the dialog, so the panel answers that
        // one folder even when multiple selection is on.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&](const QString& folder) {
            if (!isPackage(panel, folder))
                return;
            package = folder;
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        });
    }
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
    // A cancelled panel answers an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // A package chosen by entering it wins over whatever files were selected.
    if (!package.isEmpty())
        return { package };
    return dialog.selectedFiles();
}

QString QtPresenter::runExportPanel(const ExportPanel& panel)
{
    QFileDialog dialog(m_parent, panel.title);
    // The format pop-up sits inside the panel, which only Qt's own dialog allows.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
    dialog.selectFile(panel.suggestedName);
    QString required;
    // Remembers the extension for the final path check. It also makes the dialog append it as the
    // default suffix and filter to that extension alone.
    auto setRequired = [&dialog, &required](const QString& extension) {
        required = extension;
        dialog.setDefaultSuffix(extension);
        dialog.setNameFilter(QStringLiteral("*.") + extension);
    };

    auto* popUp = new QComboBox(&dialog);
    for (const auto& [title, tag] : panel.formats)
        popUp->addItem(title, tag);
    // findData answers -1 when selectedFormat is not one of the tags, and max turns that into the
    // first format.
    popUp->setCurrentIndex(std::max(0, popUp->findData(panel.selectedFormat)));
    // The pop-up is only placed when the dialog's layout is a grid; it then goes in a new row
    // below the existing ones.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(tr("Format:"), &dialog), row, 0);
        grid->addWidget(popUp, row, 1);
    }

    // The opening call comes before the pop-up is connected, so neither it nor the setCurrentIndex
    // above also fires a pop-up change.
    ExportTypeSender panelSender { ExportTypeSender::Kind::SavePanel, 0, setRequired };
    if (panel.selectExportType)
        panel.selectExportType(&panelSender);
    // The lambda captures locals by reference; they stay valid because it can only run during exec
    // below.
    QObject::connect(popUp, &QComboBox::currentIndexChanged, &dialog, [&](int) {
        ExportTypeSender popUpSender { ExportTypeSender::Kind::PopUp, popUp->currentData().toInt(),
            setRequired };
        if (panel.selectExportType)
            panel.selectExportType(&popUpSender);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().first();
    // The suffix is compared case-insensitively. With the required extension "pdf", "Soup.PDF" is
    // kept and "Soup.txt" becomes "Soup.txt.pdf".
    if (!required.isEmpty() && QFileInfo(path).suffix().compare(required, Qt::CaseInsensitive) != 0)
        path += u'.' + required;
    return path;
}
