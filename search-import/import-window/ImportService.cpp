/*
 * Makes the import controller on first use from the stored outlets and opens its window inside the
 * screen's free area. Text from other programs arrives as clipboard-like data: the first supported
 * type is turned into a string and, when it is non-empty, read into the window, overwriting what
 * it held. importText checks the size budget first and returns the message for the sender, empty
 * on success.
 */
#include "ImportService.h"

#include "Log.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWidget>
#include <algorithm>

ImportService::ImportService(ImportController::Outlets outlets)
    : m_outlets(std::move(outlets))
{
}

ImportService::~ImportService() = default;

ImportController& ImportService::importController()
{
    // The controller and its window are kept after the first call, so every later call reuses the
    // same window.
    if (!m_controller)
        m_controller = std::make_unique<ImportController>(m_outlets);
    return *m_controller;
}

void ImportService::openImportWindow()
{
    QWidget* window = importController().importWindow();
    placeOnScreen(window);
    window->show();
    // Before its first showing a window's frame is its bare size: placed again now that the
    // title bar and borders count.
    placeOnScreen(window);
    window->raise();
    window->activateWindow();
}

void ImportService::importTextFromService(
    const QMimeData* pasteboard, const QString& userData, QString* error)
{
    (void)userData;
    const QString type = ImportController::availableType(pasteboard);
    // Plain text goes through text(); any other supported type is decoded from its raw bytes as
    // UTF-8.
    const QString string = type.isEmpty()     ? QString()
        : type == QLatin1String("text/plain") ? pasteboard->text()
                                              : QString::fromUtf8(pasteboard->data(type));
    if (string.isEmpty()) {
        const QString message = tr("Error: Pasteboard doesn't contain a usable string.");
        if (error)
            *error = message;
        Log::logf(QStringLiteral("error: %1"), message);
        return;
    }
    openImportWindow();
    importController().readPasteboardData(pasteboard, true);
}

void ImportService::placeOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Placed by its frame, so that the title bar stays on the screen too.
    const QRect frame = window->frameGeometry();
    const QRect placed = frameInside(frame, screen->availableGeometry());
    // resize sets the size without the frame, so it shrinks by the frame's excess: a 900-high
    // frame placed at 800 high takes 100 off the window's height.
    if (placed.size() != frame.size())
        window->resize(window->size() - (frame.size() - placed.size()));
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

QRect ImportService::frameInside(const QRect& frame, const QRect& available)
{
    if (available.isEmpty() || frame.isEmpty())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    // right() is left + width - 1, hence the +1: free width 1920 from 0, width 800, left 1500
    // clamps to 1120. boundedTo keeps the upper bound at or above the lower one.
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() - placed.height() + 1));
    return placed;
}

QString ImportService::importText(const QString& text)
{
    const QString overBudget = ImportController::textOverBudgetMessage(text.size());
    if (!overBudget.isEmpty())
        return overBudget;
    QMimeData pasteboard;
    // Empty text sets nothing, so importTextFromService finds no usable string and returns its
    // message.
    if (!text.isEmpty())
        pasteboard.setText(text);
    QString error;
    importTextFromService(&pasteboard, QString(), &error);
    return error;
}
