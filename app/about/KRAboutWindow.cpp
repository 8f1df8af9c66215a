/*
 * Shows a single frameless About window, centred on the primary screen and cut to a rounded shape.
 * showAboutWindow keeps one instance through a QPointer and brings it forward, resizeEvent keeps
 * the mask matched to the size, and changeEvent closes the window once it stops being active.
 */
#include "KRAboutWindow.h"

#include "KRAboutContentView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

KRAboutWindow::KRAboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("KRAboutWindow"));
    setWindowTitle(tr("About Kitchora"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_contentView = new KRAboutContentView;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_contentView);
    setFocusProxy(m_contentView);
    // The size comes from the content view's hint, so the centring below uses the real frame.
    adjustSize();
    // With no primary screen the window keeps the position Qt gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

KRAboutWindow* KRAboutWindow::showAboutWindow()
{
    // Goes null when the window deletes itself on close, so the next call makes a new one.
    static QPointer<KRAboutWindow> shown;
    if (!shown) {
        shown = new KRAboutWindow;
        shown->setAttribute(Qt::WA_DeleteOnClose);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    shown->m_contentView->setFocus();
    return shown;
}

void KRAboutWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a compositing window manager the see-through corners would show black: the window
    // is cut to its rounded shape.
    QPainterPath shape;
    // The mask is made again on every resize, with a 10-pixel corner radius, because a stale mask
    // would clip the new size.
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void KRAboutWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another window became active: the About window goes away.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        close();
}
