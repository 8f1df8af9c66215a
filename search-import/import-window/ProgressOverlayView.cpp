/*
 * Shows a translucent overlay with a fixed-height progress bar centred in the widget, and an
 * optional message label and Cancel button stacked below it. The label and button are only created
 * on the first setMessage or setCancelAction call. Every setter and every resize calls
 * frameDidChange, so the stack stays centred. startAnimation and stopAnimation switch the bar
 * between a busy range and a still one.
 */
#include "ProgressOverlayView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ProgressOverlayView::ProgressOverlayView(QWidget* parent)
    : QWidget(parent)
    , m_progressIndicator(new QProgressBar(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A busy bar stands in for the spinning indicator.
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->setTextVisible(false);
    // The height is pinned at 16 so that centring works from a known size.
    m_progressIndicator->setFixedSize(m_progressIndicator->sizeHint().width(), 16);
    frameDidChange();
}

QWidget* ProgressOverlayView::progressIndicator() const
{
    return m_progressIndicator;
}

void ProgressOverlayView::setMessage(const QString& message)
{
    if (!m_message) {
        m_message = new QLabel(this);
        m_message->setAlignment(Qt::AlignCenter);
    }
    m_message->setText(message);
    m_message->show();
    frameDidChange();
}

QString ProgressOverlayView::message() const
{
    return m_message ? m_message->text() : QString();
}

void ProgressOverlayView::setCancelAction(std::function<void()> cancel)
{
    if (!m_cancel)
        m_cancel = new QPushButton(tr("Cancel"), this);
    // Drops the previous action so that a click runs only the latest `cancel`.
    m_cancel->disconnect();
    connect(m_cancel, &QPushButton::clicked, this, std::move(cancel));
    m_cancel->show();
    frameDidChange();
}

void ProgressOverlayView::startAnimation()
{
    m_animating = true;
    m_progressIndicator->setRange(0, 0);
    update();
}

void ProgressOverlayView::stopAnimation()
{
    m_animating = false;
    m_progressIndicator->setRange(0, 1);
    update();
}

void ProgressOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frameDidChange();
}

void ProgressOverlayView::frameDidChange()
{
    const QSize size = m_progressIndicator->size();
    // Example: in a 200×100 view, a 100×16 bar moves to (50, 42), and QRect's bottom() is 57, so
    // the next item starts at y 65.
    m_progressIndicator->move(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2);
    int below = m_progressIndicator->geometry().bottom() + 8;
    if (m_message) {
        m_message->setGeometry(0, below, width(), m_message->sizeHint().height());
        below = m_message->geometry().bottom() + 8;
    }
    if (m_cancel) {
        m_cancel->adjustSize();
        m_cancel->move(width() / 2 - m_cancel->width() / 2, below);
    }
}
