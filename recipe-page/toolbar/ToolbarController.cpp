/*
 * Builds the recipe page's button strip once and keeps the buttons' enabled state and visibility
 * in step with the page. toolbarView creates the buttons and wires them either to this
 * controller's own actions or to the outlet callbacks. validateButtons reads the recipe page and
 * the selected search results afresh each time it runs, and cooking and adding call it again after
 * they change them. cookButtonPressed and addToLibrary change the recipe or the library model
 * directly, then refresh the strip.
 */
#include "ToolbarController.h"

#include "BackgroundView.h"
#include "ManagedObject.h"
#include "MutableObjectSet.h"
#include "RecipeControllerService.h"
#include "RecipeMO.h"
#include "ToolBarColor.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QToolButton>

ToolbarController::ToolbarController(Outlets outlets, QObject* parent)
    : QObject(parent)
    , m_outlets(std::move(outlets))
{
}

ToolbarController::~ToolbarController() = default;

QToolButton* ToolbarController::makeButton(const QString& name, const QString& text, const QString& toolTip)
{
    // Parentless until toolbarView adds it to the strip's layout, which reparents it into the
    // strip.
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(toolTip);
    // Pushed in while pressed, as the strip's buttons are.
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QWidget* ToolbarController::toolbarView()
{
    // m_toolbarView is a QPointer, so once its owner deletes the strip this is null and a fresh
    // strip with fresh buttons is built.
    if (m_toolbarView)
        return m_toolbarView;
    auto* strip = new BackgroundView;
    strip->setGradient(ToolBarColor::backgroundGradient());
    m_toolbarView = strip;
    m_toolbarView->setObjectName(QStringLiteral("toolbarView"));
    auto* layout = new QHBoxLayout(m_toolbarView);
    layout->setContentsMargins(6, 3, 6, 3);
    m_cookButton = makeButton(QStringLiteral("cookButton"), tr("Cook"), tr("Cook this recipe step by step"));
    m_iChatButton = makeButton(QStringLiteral("iChatButton"), tr("Present"), tr("Present this recipe"));
    m_editButton = makeButton(QStringLiteral("editButton"), tr("Edit"), tr("Edit this recipe"));
    m_addButton = makeButton(
        QStringLiteral("addButton"), tr("Add to Library"), tr("Add the web recipes to your library"));
    m_mailButton = makeButton(QStringLiteral("mailButton"), tr("Mail"), tr("Email this recipe"));
    m_printButton = makeButton(QStringLiteral("printButton"), tr("Print"), tr("Print this recipe"));
    m_blogButton = makeButton(QStringLiteral("blogButton"), tr("Blog"), tr("Blog this recipe"));
    // Cook, present, edit and add sit at the left; the stretch pushes mail, print and blog to the
    // right edge.
    for (QToolButton* button :
        { m_cookButton.data(), m_iChatButton.data(), m_editButton.data(), m_addButton.data() })
        layout->addWidget(button);
    layout->addStretch(1);
    for (QToolButton* button : { m_mailButton.data(), m_printButton.data(), m_blogButton.data() })
        layout->addWidget(button);
    m_addButton->hide();
    m_editButton->show();
    // Runs on every build, so a strip made while no recipe is shown starts with its buttons
    // disabled.
    validateButtons();

    connect(m_cookButton, &QToolButton::clicked, this, &ToolbarController::cookButtonPressed);
    connect(m_addButton, &QToolButton::clicked, this, &ToolbarController::addToLibrary);
    connect(m_blogButton, &QToolButton::clicked, this, &ToolbarController::blogRecipe);
    connect(m_iChatButton, &QToolButton::clicked, this, &ToolbarController::iChat);
    connect(m_editButton, &QToolButton::clicked, this, [this] {
        if (m_outlets.recipeController)
            m_outlets.recipeController->edit();
    });
    connect(m_mailButton, &QToolButton::clicked, this, [this] {
        if (m_outlets.emailRecipe)
            m_outlets.emailRecipe();
    });
    connect(m_printButton, &QToolButton::clicked, this, [this] {
        if (m_outlets.print)
            m_outlets.print();
    });
    return m_toolbarView;
}

void ToolbarController::setAvailable(QToolButton* button, bool available, const QString& toolTip)
{
    // The button pointers are null before toolbarView runs or after the strip is gone, so
    // validateButtons may be called at any time without touching absent buttons.
    if (!button)
        return;
    button->setEnabled(available);
    button->setToolTip(available ? toolTip : tr("Select a recipe first"));
}

void ToolbarController::validateButtons()
{
    RecipeControllerService* page = m_outlets.recipeController;
    const bool shown = page && page->currentRecipe();
    // Cook stays enabled in cooking mode even with no recipe shown, so that mode can be left; edit
    // likewise while the page is editable.
    setAvailable(m_cookButton, shown || (page && page->fullScreen()), tr("Cook this recipe step by step"));
    setAvailable(m_editButton, shown || (page && page->editable()), tr("Edit this recipe"));
    // Present also needs a present outlet; an empty one keeps the button disabled.
    setAvailable(m_iChatButton, shown && m_outlets.present, tr("Present this recipe"));
    setAvailable(m_printButton, shown, tr("Print this recipe"));
    setAvailable(m_mailButton, shown, tr("Email this recipe"));
    setAvailable(m_blogButton, shown, tr("Blog this recipe"));
    // Add shows only while a selected search result is a web recipe the library lacks.
    if (m_addButton) {
        bool webRecipe = false;
        if (m_outlets.selectedSearchResults) {
            // One qualifying result is enough; a result whose isLocalResult accessor is empty
            // never counts as a web recipe.
            for (const SearchResultAccess& result : m_outlets.selectedSearchResults()) {
                ManagedObject* recipe = result.recipe ? result.recipe() : nullptr;
                if (recipe && !recipe->isDeleted() && result.isLocalResult && !result.isLocalResult())
                    webRecipe = true;
            }
        }
        m_addButton->setVisible(webRecipe);
    }
}

void ToolbarController::iChat()
{
    RecipeControllerService* page = m_outlets.recipeController;
    if (page && page->currentRecipe() && m_outlets.present)
        m_outlets.present();
}

void ToolbarController::cookButtonPressed()
{
    RecipeControllerService* page = m_outlets.recipeController;
    if (!page)
        return;
    // Read before toggling, because toggleFullScreen changes the answer.
    const bool wasCooking = page->fullScreen();
    // A current recipe that is not a RecipeMO counts as none.
    auto* recipe = dynamic_cast<RecipeMO*>(page->currentRecipe());
    // Nothing shown: no introduction and no cooking mode for nothing.
    if (!wasCooking && !recipe)
        return;
    page->toggleFullScreen();
    validateButtons();
    // Leaving cooking mode, or a start that did not happen (the window not key, the sheet
    // cancelled), is no cooking.
    if (wasCooking || !page->fullScreen() || !recipe || recipe->isDeleted())
        return;
    recipe->incrementCookCount();
    recipe->setValueForKey(QDateTime::currentDateTime(), QStringLiteral("dateCooked"));
}

void ToolbarController::addToLibrary()
{
    if (!m_outlets.selectedSearchResults)
        return;
    QList<ManagedObject*> recipes;
    for (const SearchResultAccess& result : m_outlets.selectedSearchResults()) {
        // Results without a locality accessor, and local ones, are skipped.
        if (!result.isLocalResult || result.isLocalResult())
            continue;
        ManagedObject* recipe = result.recipe ? result.recipe() : nullptr;
        if (recipe && !recipe->isDeleted() && !recipes.contains(recipe))
            recipes.append(recipe);
        // Each web result is marked local even when its recipe is missing or deleted, so it no
        // longer offers to be added.
        if (result.setIsLocalResult)
            result.setIsLocalResult(true);
    }
    // Reselected so the page and the toolbar read the changed results anew.
    if (m_outlets.reselectSearchResults)
        m_outlets.reselectSearchResults();
    ManagedObject* library = m_outlets.libraryCollection ? m_outlets.libraryCollection() : nullptr;
    // The recipes list is already deduplicated, so each recipe is passed to addObjects once.
    if (library && !recipes.isEmpty())
        library->mutableSetValueForKey(QStringLiteral("recipes")).addObjects(recipes);
    // Nothing left to add: the button goes.
    validateButtons();
}

void ToolbarController::blogRecipe()
{
    // An empty blog outlet leaves the button without effect.
    if (m_outlets.blog)
        m_outlets.blog();
}
