/*
 * Window-modal dialogs the menus use to ask for a new ingredient name and for a scale factor; each
 * returns 1 when Change was pressed and 0 otherwise. The ingredient sheet writes its field's text
 * back into `name` and completes the typing in place through the `complete` callback. The scale
 * sheet keeps no state of its own: it mirrors a ScaleSheet, sends popup choices and custom text
 * into it, and re-reads the sheet's visibility, selection and focus after each choice.
 */
#include "QtMenuSheets.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* QtMenuSheets::parentWindow() const
{
    // Without a configured parent, the active window is used; if that is null too, the dialog has
    // no parent.
    return m_parentWindow ? m_parentWindow : QApplication::activeWindow();
}

namespace
{

QDialogButtonBox* changeAndCancel(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    // The custom Change button takes AcceptRole and is the default, so Return accepts the dialog
    // the same way a click does.
    buttons->addButton(QDialog::tr("Change"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace

int QtMenuSheets::runChangeIngredientSheet(
    QString& name, const std::function<std::optional<QString>(const QString&)>& complete)
{
    QDialog dialog(parentWindow());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QDialog::tr("Change Ingredient"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QDialog::tr("Change the ingredient to:")));
    // The current name starts fully selected, so typing replaces it.
    auto* field = new QLineEdit(name);
    field->selectAll();
    layout->addWidget(field);
    layout->addWidget(changeAndCancel(dialog));
    // Typing completes in place: the rest of the first known name is added, selected.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, complete](const QString& text) {
        // Completion happens only while typing at the end of non-empty text. textEdited fires for
        // user edits and not for setText, so the completion below does not re-trigger this
        // handler.
        if (!complete || text.isEmpty() || field->cursorPosition() != text.size())
            return;
        const std::optional<QString> completion = complete(text);
        // Example: typed "tom" with completion "Tomato" gives "tom" + "ato" = "tomato", with the 3
        // characters from position 3 selected, so the next keystroke overwrites them.
        if (!completion || completion->size() <= text.size()
            || !completion->startsWith(text, Qt::CaseInsensitive))
            return;
        field->setText(text + completion->mid(text.size()));
        field->setSelection(int(text.size()), int(completion->size() - text.size()));
    });
    const int code = dialog.exec() == QDialog::Accepted ? 1 : 0;
    // The text is written back even after Cancel, so callers must check the returned code.
    name = field->text();
    return code;
}

int QtMenuSheets::runScaleSheet(ScaleSheet& sheet)
{
    QDialog dialog(parentWindow());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QDialog::tr("Scale"));
    auto* layout = new QVBoxLayout(&dialog);
    // Both captions are added; `show` hides the one the sheet's variant does not use.
    auto* recipeCaption = new QLabel(QDialog::tr("Scale the recipe by:"));
    auto* ingredientCaption = new QLabel(QDialog::tr("Scale the ingredient by:"));
    layout->addWidget(recipeCaption);
    layout->addWidget(ingredientCaption);
    auto* popup = new QComboBox;
    const struct {
        const char* title;
        int tag;
    } factors[] = { { "Half", 1 }, { "Double", 2 }, { "Triple", 3 }, { "Quadruple", 4 }, { "Custom…", 5 } };
    for (const auto& factor : factors)
        popup->addItem(QDialog::tr(factor.title), factor.tag);
    layout->addWidget(popup);
    auto* customRow = new QWidget;
    auto* customLayout = new QFormLayout(customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    auto* customField = new QLineEdit;
    customLayout->addRow(QDialog::tr("Factor:"), customField);
    layout->addWidget(customRow);
    layout->addWidget(changeAndCancel(dialog));

    // Captured by reference; the lambdas run only while exec() runs inside this function.
    auto show = [&] {
        recipeCaption->setVisible(sheet.recipeCaptionVisible());
        ingredientCaption->setVisible(sheet.ingredientCaptionVisible());
        popup->setVisible(sheet.popupVisible());
        customRow->setVisible(sheet.customFieldVisible());
        // findData maps the sheet's tag back to a row. A tag the popup lacks gives -1, which
        // leaves no row selected.
        popup->setCurrentIndex(popup->findData(sheet.selectedTag()));
        if (sheet.customFieldFocused())
            customField->setFocus();
    };
    show();
    // activated fires for user choices and not for the setCurrentIndex in `show`, so re-showing
    // cannot loop.
    QObject::connect(popup, &QComboBox::activated, &dialog, [&](int index) {
        sheet.changeYieldPopup(popup->itemData(index).toInt());
        show();
    });
    QObject::connect(customField, &QLineEdit::textChanged, &dialog,
        [&](const QString& text) { sheet.setCustomValue(text); });
    // The chosen factor and custom text stay in `sheet`, not in the returned code.
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
