/*
 * A main window that, while themed, builds one background image the window's size from eight
 * artwork pieces and its painted title, and paints it beneath its children. windowDidResize is the
 * single rebuild point, called on construction, resize, title change, theming switch, setFlat and
 * a modified-state change while themed. It also gives the menu bar that image as its brush, white
 * text and the top bar's height. A null m_background means unthemed. The notification observer
 * calls themingChanged, which re-reads KRThemedWindows through setThemed.
 */
#include "PolishedWindow.h"

#include "PolishedChrome.h"
#include "ThemedArtwork.h"
#include "Theming.h"
#include "UserDefaults.h"

#include <QFontMetricsF>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>

PolishedWindow::PolishedWindow(QWidget* parent)
    : PolishedWindow(UserDefaults::standardUserDefaults().boolForKey(KRThemedWindows), parent)
{
}

PolishedWindow::PolishedWindow(bool themed, QWidget* parent)
    : QMainWindow(parent)
    , m_themed(themed)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observer is held in m_themingObserver, a member of the window, and its lambda captures
    // this.
    m_themingObserver = ScopedObserver(center,
        center.addObserver(KRThemingChanged, nullptr, [this](const Notification&) { themingChanged(); }));
    // Builds the first background, or clears it while unthemed, for whatever size the window has
    // now.
    windowDidResize();
}

PolishedWindow::~PolishedWindow() = default;

void PolishedWindow::setTitle(const QString& title)
{
    m_titleString = title;
    setWindowTitle(title);
    // Rebuilt because the title is painted into the background image.
    windowDidResize();
}

QString PolishedWindow::paintedTitle() const
{
    // The window manager's title carries the mark where "[*]" stands, if anywhere.
    const QString placeholder = QStringLiteral("[*]");
    const QString mark = isWindowModified() ? QStringLiteral("*") : QString();
    QString title = m_titleString;
    // "Recipes[*]" paints as "Recipes*" while modified and "Recipes" otherwise; a title without
    // the placeholder gets the mark appended, and an empty title stays empty so nothing is
    // painted.
    if (title.contains(placeholder))
        return title.replace(placeholder, mark);
    return title.isEmpty() ? title : title + mark;
}

void PolishedWindow::setMinSize(const QSizeF& size)
{
    setMinimumSize(PolishedChrome::clampedMinimumSize(size).toSize());
}

void PolishedWindow::setThemed(bool themed)
{
    // The background is rebuilt on every call, but the signal goes out only when the value
    // changes.
    const bool changed = themed != m_themed;
    m_themed = themed;
    windowDidResize();
    if (changed)
        emit themedChanged(themed);
}

int PolishedWindow::topBarHeight()
{
    // Loads the corner image on each call; a missing image gives height 0.
    return ThemedArtwork::image(QStringLiteral("themed_top_left")).height();
}

void PolishedWindow::setFlat(bool flat)
{
    m_flat = flat;
    windowDidResize();
}

void PolishedWindow::themingChanged()
{
    setThemed(UserDefaults::standardUserDefaults().boolForKey(KRThemedWindows));
}

void PolishedWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Runs after the base handling, with the window at its new size.
    windowDidResize();
}

void PolishedWindow::paintEvent(QPaintEvent* event)
{
    // The base class paints first and the image goes over it; children are separate widgets
    // painted after, so they stay on top.
    QMainWindow::paintEvent(event);
    if (m_background.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_background);
}

void PolishedWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The title is painted into the background.
    if (event->type() == QEvent::ModifiedChange && m_themed)
        windowDidResize();
}

void PolishedWindow::windowDidResize()
{
    // Unthemed, the image is null and paintEvent adds nothing.
    m_background = m_themed ? sizedPolishedBackground() : QImage();
    // The menu bar starts at the window's origin, so the image as its brush lines up with the
    // window's; it is as tall as the top bar, and its titles are white like the window's title.
    if (auto* menuBar = qobject_cast<QMenuBar*>(menuWidget())) {
        // A default QPalette is the application's, so switching theming off returns the menu bar
        // to it.
        QPalette palette;
        if (m_themed) {
            palette = menuBar->palette();
            palette.setBrush(QPalette::Window, QBrush(m_background));
            palette.setColor(QPalette::ButtonText, Qt::white);
            palette.setColor(QPalette::WindowText, Qt::white);
        }
        menuBar->setPalette(palette);
        // Unthemed, the minimum height of 0 leaves the height to the menu bar itself.
        menuBar->setMinimumHeight(m_themed ? topBarHeight() : 0);
    }
    update();
}

QImage PolishedWindow::sizedPolishedBackground() const
{
    using ThemedArtwork::image;
    // Raised to at least 1 × 1 so a window of zero size still gives a usable image.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    QImage background(size, QImage::Format_ARGB32_Premultiplied);
    const QImage topLeft = image(QStringLiteral("themed_top_left"));
    const QImage topMiddle = image(QStringLiteral("themed_top_middle"));
    const QImage topRight = image(QStringLiteral("themed_top_right"));
    const QImage bottomLeft = image(QStringLiteral("themed_bottom_left"));
    const QImage bottomMiddle = image(QStringLiteral("themed_bottom_middle"));
    const QImage bottomRight = image(QStringLiteral("themed_bottom_right"));
    const QImage middleLeft = image(QStringLiteral("themed_middle_left"));
    const QImage middleRight = image(QStringLiteral("themed_middle_right"));

    // The body colour is the first pixel of the top bar.
    background.fill(topMiddle.isNull() ? QColor(Qt::lightGray) : topMiddle.pixelColor(0, 0));
    const PolishedChrome::Layout layout = PolishedChrome::layout(QSizeF(size),
        { topLeft.size(), topMiddle.size(), topRight.size(), bottomLeft.size(), bottomMiddle.size(),
            bottomRight.size(), middleLeft.size(), middleRight.size() });

    QPainter painter(&background);
    // Edges go first, then each bar's strip and corners, so the bars overlap the side edges at top
    // and bottom.
    if (!middleLeft.isNull())
        painter.drawImage(layout.middleLeft, middleLeft, middleLeft.rect());
    if (!middleRight.isNull())
        painter.drawImage(layout.middleRight, middleRight, middleRight.rect());

    // Each strip is made at least 300 wide; only the part between the corners is drawn.
    auto strip = [&](const QImage& piece) {
        // The piece is tiled by the brush fill across a strip at least 300 wide; only its left
        // part, the size of the target, is copied, so nothing is scaled. A window 200 wide with
        // corners 20 and 30 wide copies 150 of 300.
        QImage made(int(layout.stripWidth), piece.height(), QImage::Format_ARGB32_Premultiplied);
        QPainter stripPainter(&made);
        stripPainter.fillRect(made.rect(), QBrush(piece));
        return made;
    };
    if (!bottomMiddle.isNull()) {
        const QImage made = strip(bottomMiddle);
        painter.drawImage(layout.bottomStrip, made, QRectF(QPointF(0, 0), layout.bottomStrip.size()));
    }
    painter.drawImage(layout.bottomLeft.topLeft(), bottomLeft);
    painter.drawImage(layout.bottomRight.topLeft(), bottomRight);
    if (!topMiddle.isNull()) {
        const QImage made = strip(topMiddle);
        painter.drawImage(layout.topStrip, made, QRectF(QPointF(0, 0), layout.topStrip.size()));
    }
    painter.drawImage(layout.topLeft.topLeft(), topLeft);
    painter.drawImage(layout.topRight.topLeft(), topRight);

    const QString title = paintedTitle();
    if (!title.isEmpty()) {
        QFont font = this->font();
        font.setPointSizeF(13.0);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        // Measured within the window's rect at 13-point bold, then placed centred 3 points below
        // the top by titleOrigin.
        const QRectF bounds = metrics.boundingRect(QRectF(QPointF(0, 0), QSizeF(size)), 0, title);
        const QPointF origin = PolishedChrome::titleOrigin(QSizeF(size), bounds.size());
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(origin, bounds.size()), title);
    }
    return background;
}
