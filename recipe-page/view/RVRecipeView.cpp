/*
 * Lays out the recipe page: an optional toolbar on top, then a row holding the vertical item ruler
 * beside the recipe text view, with a picture holder shown inside the text view. The constructor
 * hands the text view callbacks that forward drags, undo, tracking rects and context menus to the
 * RecipeController, and links controller signals to the ruler and text view. The view can also
 * follow the height of one descendant, keeping it pinned at its own top-left corner.
 */
#include "RVRecipeView.h"

#include "MagnetClipView.h"
#include "PrintingSupport.h"
#include "RVRulerView.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RulerMarkerSetup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QVBoxLayout>

RVRecipeView::RVRecipeView(RecipeController& controller, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_textView = new RVTextView(controller.page(), controller.textContainer(), this);
    m_textView->setObjectName(QStringLiteral("recipeTextView"));
    // These lambdas hold the controller by reference, so the controller has to outlive the text
    // view.
    m_textView->generateTrackingRects = [&controller] { return controller.page().generateTrackingRects(); };
    m_textView->undoOrRedoRequested = [&controller](bool undo) { controller.undoOrRedo(undo); };
    m_textView->undoManagerForUndoOrRedo
        = [&controller](bool undo) { return controller.undoManagerForUndoOrRedo(undo); };
    m_textView->acceptsPicture = [](const QMimeData* data) { return RecipeController::isPictureDrag(data); };
    m_textView->recipeViewShouldPerformDragOperation = [&controller](const QMimeData* data) {
        return controller.recipeViewShouldPerformDragOperation(data);
    };
    m_textView->contextualMenuForAttributeValue
        = [&controller](const QString& keyPath, quint64 index, QWidget* parent) {
              return controller.contextualMenuForAttributeValue(keyPath, index, parent);
          };
    // The item ruler stands beside the card while it is edited.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_ruler = RVRulerView::create(Qt::Vertical, this);
    m_ruler->setObjectName(QStringLiteral("recipeRulerView"));
    row->addWidget(m_ruler);
    row->addWidget(m_textView);
    layout->addLayout(row);
    // Made once the ruler and text view exist, since it is handed both along with the controller.
    m_markerSetup = new RulerMarkerSetup(controller, *m_textView, *m_ruler);
    // Several recipes selected in the list hide the ruler; one again (still editing) shows it.
    connect(&controller, &RecipeController::rulersVisibleChanged, m_ruler,
        [this, &controller](bool visible) { m_ruler->setVisible(visible && controller.editable()); });
    // The recipe's picture in the card's notch, in both modes.
    m_pictureHolder = new MagnetClipView;
    m_pictureHolder->setObjectName(QStringLiteral("recipePictureHolder"));
    m_pictureHolder->resize(160, 200);
    m_textView->setImageView(m_pictureHolder);
    controller.setImageView(m_pictureHolder->imageView());
    // A printed card counts a cooking of the shown recipe.
    m_printObserver = ScopedObserver(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(KRDidPrintRecipeNotification, m_textView,
            [&controller](const Notification&) { controller.didPrint(); }));
    connect(
        &controller, &RecipeController::currentRecipeChanged, m_textView, &RVTextView::updateTrackingRects);
    connect(&controller, &RecipeController::editableChanged, m_textView, [this] { m_textView->setFocus(); });
}

void RVRecipeView::setToolbar(QWidget* toolbar)
{
    // Passing the current toolbar again does nothing; otherwise the old toolbar is deleted before
    // the new one goes in.
    if (toolbar == m_toolbar)
        return;
    delete m_toolbar.data();
    m_toolbar = toolbar;
    // Index 0 of the vertical layout puts the toolbar above the ruler and text row; passing
    // nullptr only removes the old one.
    if (toolbar)
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, toolbar);
}

void RVRecipeView::setTracksHeightOfSubview(QWidget* view)
{
    // Only a descendant of this view is tracked; a later call stops filtering the previously
    // tracked view first.
    if (!view || !isAncestorOf(view))
        return;
    if (m_tracked)
        m_tracked->removeEventFilter(this);
    m_tracked = view;
    resize(width(), view->height());
    view->installEventFilter(this);
}

bool RVRecipeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tracked && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        trackedViewFrameChanged();
    // Events pass on unchanged; tracking never consumes them.
    return QWidget::eventFilter(watched, event);
}

void RVRecipeView::trackedViewFrameChanged()
{
    // If the tracked view grows to 900 pixels high, this view resizes to its current width by 900.
    if (height() != m_tracked->height())
        resize(width(), m_tracked->height());
    // Moving it back raises one more Move event, which finds the view already at the origin and
    // stops there.
    if (m_tracked->pos() != QPoint(0, 0))
        m_tracked->move(0, 0);
}
