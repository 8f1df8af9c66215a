/*
 * Shows the current recipe's picture preview in a floating tool window built around a read-only
 * RecipeImageView. The two outlets supply the current recipe and the add-picture action. The panel
 * watches the store's change notification and calls refresh() when a change involves any ImageMO
 * or the current recipe itself; refresh() reads the recipe's "image" object.
 */
#include "ImagePanel.h"

#include "ImageMO.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "RecipeImageView.h"

ImagePanel::ImagePanel(Outlets outlets, QWidget* parent)
    : QMainWindow(
        parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
    , m_outlets(std::move(outlets))
{
    setWindowTitle(tr("Current Recipe Image"));
    // The panel opens square at the largest picture size in both directions.
    resize(int(KRMaxImageSize), int(KRMaxImageSize));
    // Tool windows hide while the program is inactive; this one stays.
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setFocusPolicy(Qt::NoFocus);
    m_picture = new RecipeImageView;
    m_picture->setObjectName(QStringLiteral("imagePanelPicture"));
    m_picture->setEditable(false);
    m_picture->setCanBecomeFirstResponder(false);
    m_picture->setOpensImagePanel(false);
    // Of the four action slots only the second and third are filled: one closes the panel, the
    // other runs addImage when it is set.
    m_picture->setActions({ {}, [this] { close(); },
        [this] {
            if (m_outlets.addImage)
                m_outlets.addImage();
        },
        {} });
    setCentralWidget(m_picture);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observation lives as long as m_storeObserver, and so as long as the panel.
    m_storeObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
            [this](const Notification& notification) { objectsDidChange(notification); }));
}

void ImagePanel::refresh()
{
    ManagedObject* recipe = m_outlets.currentRecipe ? m_outlets.currentRecipe() : nullptr;
    // An "image" value that is not an ImageMO counts as no picture and clears the well.
    auto* picture = recipe ? dynamic_cast<ImageMO*>(recipe->objectForKey(QStringLiteral("image"))) : nullptr;
    // The well takes the picture's size and the panel follows it, keeping its top edge and centre.
    m_picture->setObjectValue(picture ? picture->preview() : QImage());
}

void ImagePanel::objectsDidChange(const Notification& notification)
{
    // Changes that arrive while the panel is hidden are dropped, so the well keeps whatever
    // refresh() last set.
    if (isHidden())
        return;
    // Only a picture, or the recipe's choice of one, changes what shows; decoding is not free.
    for (const QString& key : { ManagedObjectContext::UpdatedObjectsKey,
             ManagedObjectContext::InsertedObjectsKey, ManagedObjectContext::DeletedObjectsKey }) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            auto* object = value.value<ManagedObject*>();
            // The first match refreshes once and stops, so one notification causes at most one
            // decode.
            if (dynamic_cast<ImageMO*>(object)
                || (object && m_outlets.currentRecipe && object == m_outlets.currentRecipe())) {
                refresh();
                return;
            }
        }
    }
}

QImage ImagePanel::shownImage() const
{
    return m_picture->image();
}
