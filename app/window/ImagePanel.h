#pragma once

#include "NotificationCenter.h"

#include <QMainWindow>
#include <functional>

class ManagedObject;
class RecipeImageView;

// The floating panel that shows the current recipe's picture at the picture's own size: a titled,
// closable, minimisable tool window that stays up while another program is active. Its content is
// a picture well that cannot be edited; double-clicking it closes the panel and starts adding a
// picture. It follows the current recipe's picture wherever that is changed. Main thread only.
class ImagePanel : public QMainWindow
{
    Q_OBJECT

public:
    struct Outlets {
        // The recipe whose picture shows (nullptr: none).
        std::function<ManagedObject*()> currentRecipe;
        // Starts choosing a picture for the current recipe.
        std::function<void()> addImage;
    };

    explicit ImagePanel(Outlets outlets, QWidget* parent = nullptr);

    // Shows the current recipe's picture preview anew; nothing without a recipe or picture.
    void refresh();
    QImage shownImage() const;
    RecipeImageView* pictureWell() const { return m_picture; }

private:
    // Refreshes when the store's change may have touched a picture.
    void objectsDidChange(const Notification& notification);

    Outlets m_outlets;
    RecipeImageView* m_picture = nullptr;
    ScopedObserver m_storeObserver;
};
