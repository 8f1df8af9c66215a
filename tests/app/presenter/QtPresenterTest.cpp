#include "QtPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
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
