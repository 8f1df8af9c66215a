/*
 * Moves and fades widgets as the base animation's progress changes. Each step interpolates every
 * target's frame between its start and end by the eased value and applies it. On its first step, a
 * fading child widget is hidden and replaced by a QLabel proxy in its parent, which shows a
 * snapshot blended by the raw progress. At progress 1 the proxy is deleted and a fading-in view is
 * shown. Windows fade through their window opacity instead.
 */
#include "MGViewAnimation.h"

#include <QLabel>
#include <QPainter>

namespace
{

int between(int a, int b, double value)
{
    // This is a rounded linear blend. For example, between(10, 20, 0.25) is 12.5, which qRound
    // makes 13.
    return qRound(a + (b - a) * value);
}

} // namespace

MGViewAnimation::MGViewAnimation(const QList<Entry>& viewAnimations)
    : Animation(0.5, Curve::EaseInOut)
{
    setViewAnimations(viewAnimations);
}

MGViewAnimation::~MGViewAnimation()
{
    // The proxies live in the views' parents, so they are deleted here.
    for (Target& target : m_targets)
        removeProxy(target);
}

QList<MGViewAnimation::Entry> MGViewAnimation::viewAnimations() const
{
    QList<Entry> entries;
    for (const Target& target : m_targets)
        entries.append({ target.widget.data(), target.startFrame, target.endFrame, target.effect });
    return entries;
}

void MGViewAnimation::setViewAnimations(const QList<Entry>& entries)
{
    // Old proxies are removed before the list is replaced, since nothing else would delete them
    // afterwards.
    for (Target& target : m_targets)
        removeProxy(target);
    m_targets.clear();
    for (const Entry& entry : entries) {
        auto* widget = qobject_cast<QWidget*>(entry.target);
        if (!widget)
            continue;
        // Missing frames default to the widget's current geometry, so an entry with neither frame
        // only fades.
        const QRect current = widget->geometry();
        m_targets.append({ widget, entry.startFrame.value_or(current), entry.endFrame.value_or(current),
            entry.effect, {}, {} });
    }
}

QRect MGViewAnimation::frameForView(const QWidget* view, double value) const
{
    for (const Target& target : m_targets) {
        // Only the first entry for a view is used.
        if (target.widget != view)
            continue;
        const QRect& a = target.startFrame;
        const QRect& b = target.endFrame;
        return QRect(between(a.x(), b.x(), value), between(a.y(), b.y(), value),
            between(a.width(), b.width(), value), between(a.height(), b.height(), value));
    }
    return {};
}

QRect MGViewAnimation::originalFrameForView(const QWidget* view) const
{
    return frameForView(view, 0.0);
}

QRect MGViewAnimation::destinationFrameForView(const QWidget* view) const
{
    return frameForView(view, 1.0);
}

void MGViewAnimation::setCurrentProgress(double progress)
{
    // The base class updates first, so currentValue reflects the new progress through the
    // ease-in-out curve.
    Animation::setCurrentProgress(progress);
    const double value = currentValue();
    QList<QWidget*> touched;
    for (Target& target : m_targets) {
        QWidget* widget = target.widget;
        if (!widget)
            continue;
        const QRect frame = frameForView(widget, value);
        if (widget->geometry() != frame)
            widget->setGeometry(frame);
        if (target.effect == Effect::None)
            continue;
        // Fades follow the raw progress, while frames follow the eased value.
        if (widget->isWindow())
            fadeWindow(target, progress);
        else
            fadeView(target, progress, touched);
    }
    // Each parent repaints once per step, however many of its children fade.
    for (QWidget* parent : touched)
        parent->update();
}

void MGViewAnimation::fadeView(Target& target, double progress, QList<QWidget*>& touched)
{
    QWidget* view = target.widget;
    QWidget* parent = view->parentWidget();
    if (!parent)
        return;
    const bool fadeIn = target.effect == Effect::FadeIn;
    // A proxy exists and the view is still hidden, so this is a later step of a fade already
    // begun.
    if (target.proxy && view->isHidden()) {
        if (progress >= 1.0) {
            removeProxy(target);
            if (fadeIn)
                view->show();
        } else {
            // Retaking the snapshot each step lets the picture follow a view whose content changes
            // during the fade.
            if (m_continuouslyUpdates)
                target.snapshot = snapshotOf(view);
            QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setOpacity(fadeIn ? progress : 1.0 - progress);
            painter.drawImage(0, 0, target.snapshot);
            painter.end();
            target.proxy->setPixmap(QPixmap::fromImage(frame));
            target.proxy->setGeometry(view->geometry());
        }
    } else {
        // First fade step: snapshot the view, put a proxy at its geometry, then hide the view.
        target.snapshot = snapshotOf(view);
        auto* proxy = new QLabel(parent);
        proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
        proxy->setAttribute(Qt::WA_TranslucentBackground);
        proxy->setGeometry(view->geometry());
        // A fading-in proxy starts without a picture, so the view first appears at zero opacity.
        if (!fadeIn)
            proxy->setPixmap(QPixmap::fromImage(target.snapshot));
        // Stacking under the view and then raising leaves the proxy above its siblings.
        proxy->stackUnder(view);
        proxy->raise();
        proxy->show();
        target.proxy = proxy;
        view->hide();
    }
    if (!touched.contains(parent))
        touched.append(parent);
}

void MGViewAnimation::fadeWindow(Target& target, double progress)
{
    QWidget* window = target.widget;
    if (target.effect == Effect::FadeOut) {
        if (progress >= 1.0) {
            // A fade-out ends at zero opacity, and the window is hidden too when
            // ordersOutFadedWindows is on.
            window->setWindowOpacity(0.0);
            if (m_ordersOutWindows)
                window->hide();
        } else {
            window->setWindowOpacity(1.0 - progress);
        }
        return;
    }
    // A hidden window is shown at zero opacity on the first fade-in step; later steps set its
    // opacity to the progress.
    if (!window->isVisible()) {
        window->setWindowOpacity(0.0);
        window->show();
        window->raise();
    } else {
        window->setWindowOpacity(progress);
    }
}

void MGViewAnimation::willStop()
{
    for (Target& target : m_targets) {
        if (!target.proxy)
            continue;
        removeProxy(target);
        // The QPointer is null if the view has been deleted.
        if (target.widget)
            target.widget->show();
    }
}

QImage MGViewAnimation::snapshotOf(QWidget* view)
{
    // The transparent fill keeps uncovered areas of a non-opaque view clear when the snapshot is
    // blended.
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Rendered as if shown: the view is hidden while its proxy stands in.
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void MGViewAnimation::removeProxy(Target& target)
{
    // A proxy already deleted along with its parent reads as null through the QPointer and is
    // skipped.
    if (target.proxy)
        delete target.proxy.data();
    target.proxy = nullptr;
    target.snapshot = QImage();
}
