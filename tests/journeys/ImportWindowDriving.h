#pragma once

#include "ImportArea.h"
#include "RecipeImportView.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <memory>

// Finding and working the import window's parts the way the user sees them, for the journeys
// that bring text into it.
namespace ImportWindowDriving
{

// The import window, once shown (by File > Import… or by text handed to the program).
inline QWidget* shownImportWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->findChild<RecipeImportView*>())
            return top;
    }
    return nullptr;
}

inline RecipeImportView* shownImportView()
{
    QWidget* window = shownImportWindow();
    return window ? window->findChild<RecipeImportView*>() : nullptr;
}

inline QPushButton* importButtonIn(QWidget& window)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Import"))
            return button;
    }
    return nullptr;
}

// The view's first area whose field is `key` ("Name", "Ingredients", "Directions").
inline ImportArea* areaWithKey(const RecipeImportView& view, const QString& key)
{
    for (const auto& area : view.currentImportAreas()) {
        if (area->key() == key)
            return area.get();
    }
    return nullptr;
}

// What another program copied put on the clipboard, then Ctrl+V in the view.
inline void pasteWithKeys(RecipeImportView& view, std::unique_ptr<QMimeData> copied)
{
    QApplication::clipboard()->setMimeData(copied.release());
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
}

// What another program dragged, let go over the view's text as Qt delivers a drop to the widget
// under the pointer: enter, move, drop. A drop sent alone is thrown away, as no widget took the
// drag's entering. Answers whether the view took the drop.
inline bool dropOn(RecipeImportView& view, const QMimeData& dragged)
{
    QWidget* target = view.viewport();
    if (!target->acceptDrops())
        return false;
    const QPoint at = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), actions, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// The text printed to a PDF whose page is wide enough that none of its lines wraps there.
inline void writeTextAsPdf(const QString& path, const QString& text)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(1200, 400), QPageSize::Millimeter));
    writer.setResolution(300);
    QTextDocument document;
    document.setPlainText(text);
    document.setPageSize(QSizeF(writer.width(), writer.height()));
    document.print(&writer);
}

} // namespace ImportWindowDriving
