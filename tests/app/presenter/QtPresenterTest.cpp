#include "QtPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

// showMessage returns at once and leaves a box that blocks no window, text shown as given.
TEST(QtPresenter, ShowMessageNeitherWaitsNorBlocksTheWindow)
{
    QWidget window;
    window.show();
    QtPresenter presenter(&window);
    const QString text = QStringLiteral("The file “Pie %1 and %2 %n %s.vrc” could not be read.");
    presenter.showMessage(text);

    QPointer<QMessageBox> box;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
            box = found;
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

// A name typed into a name sheet and Return pressed is taken as the sheet's main button (Add,
// Save, Create and Share), not as the first button of its row.
TEST(QtPresenter, ReturnInANameSheetPressesItsMainButton)
{
    QWidget window;
    window.show();
    QtPresenter presenter(&window);
    const auto typeAndReturn = [] {
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QLineEdit* field = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
            if (!field) {
                if (dialog)
                    dialog->reject();
                return;
            }
            field->setText(QStringLiteral("salt"));
            // Return reaches the field first, which leaves it to its dialog.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(field, &press);
        });
    };
    typeAndReturn();
    EXPECT_EQ(presenter.runAddIngredientSheet([](const QString&) { return std::optional<QString>(); }),
        std::optional<QString>(QStringLiteral("salt")));
    typeAndReturn();
    const Presenter::UsernameSheetAnswer edited = presenter.runEditUsernameSheet(QStringLiteral("cook"));
    EXPECT_EQ(edited.returnCode, Presenter::kSheetSave);
    EXPECT_EQ(edited.name, QStringLiteral("salt"));
    typeAndReturn();
    EXPECT_EQ(presenter.runFirstSubmitUsernameSheet().returnCode, Presenter::kSheetSave);
}
