/*
 * Lays out and paints the cooking window's content: the recipe name as an elided title, rectangles
 * for the ingredients and directions inside a split view, the button overlay at the bottom centre,
 * and a timed message label above the overlay. State in the anonymous namespace is shared by every
 * instance: the default font size that new views start from, and a count of live
 * PresentationDrawing guards. updateRects recomputes every geometry from the current width, height
 * and font size. It runs on construction, on resize, after each child view is set and after each
 * message. Key presses, and mouse moves over this view or over watched children, become
 * notifications on the default center with this view as the object.
 */
#include "RVFullScreenContentView.h"

#include "NotificationCenter.h"
#include "RVFullScreenDirectionView.h"
#include "RVFullScreenIngredientView.h"
#include "RVFullScreenOverlayView.h"
#include "RVFullScreenSplitView.h"
#include "RVFullScreenText.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

namespace
{

// Read only in the constructor, into m_fontSize, so changing it later leaves existing views at
// their old size.
double g_defaultFontSize = 48.0;
// A counter rather than a flag, so guards can nest: with two alive, destroying one still leaves
// isDrawingForPresentation true.
int g_presentationDrawing = 0;

QPainterPath beveledPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 32, 32);
    return path;
}

} // namespace

void RVFullScreenContentView::setDefaltFontSize(double size)
{
    g_defaultFontSize = size;
}

double RVFullScreenContentView::defaultFontSize()
{
    return g_defaultFontSize;
}

RVFullScreenContentView::PresentationDrawing::PresentationDrawing()
{
    ++g_presentationDrawing;
}

RVFullScreenContentView::PresentationDrawing::~PresentationDrawing()
{
    --g_presentationDrawing;
}

bool RVFullScreenContentView::isDrawingForPresentation()
{
    return g_presentationDrawing > 0;
}

// Exit is matched by the typed text rather than the key code, so upper and lower case both work.
// Up and Left both step back, Down and Right step forward. Any other key gives an empty name,
// which keyPressEvent hands back to QWidget.
QString RVFullScreenContentView::eventForKey(int key, const QString& text)
{
    if (key == Qt::Key_Escape || text == QStringLiteral("q") || text == QStringLiteral("Q")
        || text == QStringLiteral("f") || text == QStringLiteral("F"))
        return RVFullScreenContentViewExitEvent;
    if (key == Qt::Key_Space)
        return RVFullScreenContentViewPlayPauseEvent;
    if (key == Qt::Key_Up || key == Qt::Key_Left)
        return RVFullScreenContentViewPreviousEvent;
    if (key == Qt::Key_Down || key == Qt::Key_Right)
        return RVFullScreenContentViewNextEvent;
    return {};
}

void RVFullScreenContentView::drawBeveledBackgroundBox(
    QPainter& painter, const QRectF& rect, const QGradient& gradient, double borderWidth)
{
    const QPainterPath path = beveledPath(rect);
    // save and restore keep the opacity and pen changes from leaking into the caller's painter.
    // The fill is drawn at 0.75 opacity and the white outline at full opacity.
    painter.save();
    painter.setOpacity(0.75);
    painter.fillPath(path, gradient);
    painter.setOpacity(1.0);
    painter.setPen(QPen(Qt::white, borderWidth));
    painter.drawPath(path);
    painter.restore();
}

void RVFullScreenContentView::drawBeveledBackgroundBox(
    QPainter& painter, const QRectF& rect, const QColor& color, double borderWidth)
{
    const QPainterPath path = beveledPath(rect);
    painter.save();
    QColor fill = color;
    // Whatever alpha the caller's colour had is replaced by 0.5.
    fill.setAlphaF(0.5);
    painter.fillPath(path, fill);
    painter.setPen(QPen(Qt::black, borderWidth));
    painter.drawPath(path);
    painter.restore();
}

RVFullScreenContentView::RVFullScreenContentView(QWidget* parent)
    : QWidget(parent)
    , m_fontSize(g_defaultFontSize)
{
    // Strong focus lets keys reach keyPressEvent. Mouse tracking delivers moves with no button
    // held, which is what wakes the overlay.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // The overlay stays hidden until userMovedMouse activates it.
    m_overlayView = new RVFullScreenOverlayView(this);
    m_overlayView->hide();
    m_overlayView->raise();
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("cookingMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral(
        "color: white; background: rgba(64, 64, 64, 200); border: 2px solid white; border-radius: 12px;"
        "padding: 8px;"));
    m_messageLabel->hide();
    // Needs the overlay and the label created above, since it sets both of their geometries.
    updateRects();
}

RVFullScreenContentView::~RVFullScreenContentView()
{
    // The pending hide captures this, so it is cancelled before the label goes away with the view.
    if (m_messageTimer)
        RunLoop::cancel(m_messageTimer);
    m_overlayView->deactivate(false);
}

void RVFullScreenContentView::setDisplayedRecipe(const CookingRecipe& recipe)
{
    m_recipe = recipe;
    updateRects();
    update();
}

void RVFullScreenContentView::setIngredientsView(RVFullScreenIngredientView* view)
{
    m_ingredientsView = view;
    if (view) {
        view->setDisplayedIngredients(m_recipe.ingredients);
        watchMouse(view);
    }
    updateRects();
}

void RVFullScreenContentView::setDirectionsView(RVFullScreenDirectionView* view)
{
    m_directionsView = view;
    if (view) {
        // Laid out before the directions are handed over: updateRects gives a directions view of
        // empty size the directions rectangle's size, so the text is laid out at a real width.
        updateRects();
        view->setDisplayedDirections(m_recipe.shownDirections);
        watchMouse(view);
        // The directions view sits in a scroll area: its parent is the viewport, and the
        // viewport's parent is the QScrollArea. Watching the viewport also catches moves over the
        // area's empty part.
        if (auto* area = qobject_cast<QScrollArea*>(
                view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr))
            watchMouse(area->viewport());
    }
    updateRects();
}

void RVFullScreenContentView::setSplitView(RVFullScreenSplitView* view)
{
    m_splitView = view;
    if (view)
        watchMouse(view);
    updateRects();
}

int RVFullScreenContentView::currentDirectionIndex() const
{
    return m_directionsView ? m_directionsView->currentDirectionIndex() : 0;
}

void RVFullScreenContentView::nextPartialStep()
{
    if (m_directionsView)
        m_directionsView->showNextPartialStep();
}

void RVFullScreenContentView::nextStep()
{
    if (m_directionsView)
        m_directionsView->showNextStep();
}

void RVFullScreenContentView::previousStep()
{
    if (m_directionsView)
        m_directionsView->showPreviousStep();
}

// One line of the title font, which is 8 below the body size, plus 20 of padding. For example,
// ascent 40 and descent 10 give 70.
double RVFullScreenContentView::titleHeight() const
{
    const QFontMetricsF metrics(RVFullScreenText::font(titleFontSize()));
    return metrics.ascent() + metrics.descent() + 20;
}

double RVFullScreenContentView::contentAreaHeight() const
{
    // Negative when the view is shorter than the title band.
    return height() - titleHeight();
}

void RVFullScreenContentView::updateRects()
{
    const double w = width();
    const double h = height();
    const double t = titleHeight();
    // Inset 20 from the sides and 10 from the top and bottom of the title band.
    m_titleRect = QRectF(0, 0, w, t).adjusted(20, 10, -20, -10).toAlignedRect();

    // At least 68 high. The ingredients view is first given its final width, so its optimal height
    // is measured for that width.
    double ingredients = 68.0;
    if (m_ingredientsView) {
        m_ingredientsView->resize(int(std::max(0.0, w - 40)), m_ingredientsView->height());
        ingredients = std::max(68.0, m_ingredientsView->optimalContentHeight());
    }
    m_ingredientsRect = QRectF(20, t, std::max(0.0, w - 40), ingredients + 32);

    const int divider
        = m_splitView ? m_splitView->dividerThickness() : RVFullScreenSplitView::DividerThickness;
    // For example, h 768, divider 10 and ingredients 100 give a height of 768 − 120 = 648.
    m_directionsRect = QRectF(20, t, std::max(0.0, w - 40), std::max(0.0, h - (divider + 10 + ingredients)))
                           .toAlignedRect();
    // Only an empty view is resized, so later layouts leave its size to the split view.
    if (m_directionsView && m_directionsView->size().isEmpty())
        m_directionsView->resize(m_directionsRect.size().toSize());

    if (m_splitView) {
        // Under the title, 20 in from the sides and 40 clear of the bottom for the overlay.
        const double area = h - t;
        m_splitView->setGeometry(QRectF(20, t, w - 40, area - 40).toAlignedRect());
        const int first = int(m_ingredientsRect.height());
        // The first pane matches the ingredients rectangle; the second takes the rest less the
        // divider, floored at 0. For example, a split 600 high with a first pane of 132 and
        // divider 10 gives 458.
        m_splitView->setSizes({ first, std::max(0, m_splitView->height() - first - divider) });
    }

    // 412 by 109, centred, with its bottom 20 above the window's bottom edge. At width 1024 its
    // left edge is at 306.
    m_buttonsRect = QRectF(w / 2 - 206, h - 20 - 109, 412, 109).toAlignedRect();
    m_overlayView->setGeometry(m_buttonsRect.toRect());
    // Above the buttons, as wide as the text needs.
    const int messageWidth = int(std::min(std::max(0.0, w - 40), 720.0));
    const int messageHeight = m_messageLabel->heightForWidth(messageWidth);
    m_messageLabel->setGeometry(
        QRect(int(w / 2 - messageWidth / 2.0), m_buttonsRect.toRect().top() - std::max(0, messageHeight) - 8,
            messageWidth, std::max(0, messageHeight)));
}

void RVFullScreenContentView::showMessage(const QString& message)
{
    // The earlier message's timer is cancelled, so it cannot hide this message early. An empty
    // message hides the label and sets no timer.
    if (m_messageTimer)
        RunLoop::cancel(m_messageTimer);
    m_messageTimer = 0;
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());
    m_messageLabel->raise();
    updateRects();
    if (message.isEmpty())
        return;
    // The token is cleared inside the callback, so the destructor and the next message do not
    // cancel a timer that has already run.
    m_messageTimer = RunLoop::postAfterDelay(MessageDuration, [this] {
        m_messageTimer = 0;
        m_messageLabel->hide();
    });
}

QString RVFullScreenContentView::shownMessage() const
{
    // A hidden label keeps its old text, so text is reported only while the label is visible.
    return m_messageLabel->isHidden() ? QString() : m_messageLabel->text();
}

void RVFullScreenContentView::stopOverlayView()
{
    m_overlayView->stopAnimation();
    m_overlayView->hide();
}

void RVFullScreenContentView::paintEvent(QPaintEvent* event)
{
    // The black background comes from autoFillBackground. Only the title is painted here, and only
    // when the dirty rectangle touches it.
    QWidget::paintEvent(event);
    if (!event->rect().intersects(m_titleRect.toAlignedRect()))
        return;
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setFont(RVFullScreenText::font(titleFontSize()));
    painter.drawText(m_titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(m_recipe.name, Qt::ElideRight, int(m_titleRect.width())));
}

void RVFullScreenContentView::keyPressEvent(QKeyEvent* event)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Every key counts as activity, even a key with no meaning here. Keys that do match are not
    // passed on to QWidget.
    center.postNotificationName(RVFullScreenDidHaveUserAvtivity, static_cast<const QObject*>(this));
    const QString name = eventForKey(event->key(), event->text());
    if (name.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    center.postNotificationName(name, static_cast<const QObject*>(this));
}

void RVFullScreenContentView::userMovedMouse()
{
    RVFullScreenOverlayView::showCursor();
    NotificationCenter::defaultCenter().postNotificationName(
        RVFullScreenDidHaveUserAvtivity, static_cast<const QObject*>(this));
    m_overlayView->activate();
}

void RVFullScreenContentView::mouseMoveEvent(QMouseEvent* event)
{
    userMovedMouse();
    QWidget::mouseMoveEvent(event);
}

void RVFullScreenContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRects();
}

void RVFullScreenContentView::watchMouse(QWidget* view)
{
    view->setMouseTracking(true);
    view->installEventFilter(this);
}

bool RVFullScreenContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        userMovedMouse();
    // Moves are only observed, never swallowed: the base filter returns false, so the watched view
    // still gets its events.
    return QWidget::eventFilter(watched, event);
}
