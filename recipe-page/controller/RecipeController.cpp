#include "RecipeController.h"

#include "Completions.h"
#include "EntityDescription.h"
#include "Error.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "RVRecipeView.h"
#include "RecipeCollection.h"
#include "RecipeMO.h"
#include "UndoManager.h"
#include "UserDefaults.h"

namespace
{

template <typename T> T ask(const std::function<T()>& outlet, T otherwise = T())
{
    return outlet ? outlet() : otherwise;
}

} // namespace

RecipeController::RecipeController(Outlets outlets, QObject* parent)
    : QObject(parent)
    , m_outlets(std::move(outlets))
{
    m_textContainer.setLineFragmentPadding(8.0);
    m_textContainer.setRVTextContainerNotchX(140);
    m_textContainer.setRVTextContainerNotchY(160);
    RecipeEditingModel::Hooks hooks;
    hooks.deleteSelectedRecipe = [this] {
        if (m_outlets.deleteSelectedRecipe)
            m_outlets.deleteSelectedRecipe();
    };
    hooks.edit = [this] { setEditable(true); };
    hooks.edited = [this] {
        if (!m_editable)
            return;
        m_cardUnwritten = true;
        emit cardEdited();
    };
    hooks.completions = [](const QString& partial, const EntityDescription* entity) {
        return Completions::sharedCompletions().completionsArrayForString(partial, entity);
    };
    m_page.setHooks(std::move(hooks));
    m_storeObserver = ScopedObserver(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(ManagedObjectContext::ObjectsDidChangeNotification,
            nullptr, [this](const Notification& notification) { objectsDidChange(notification); }));
}

RecipeController::~RecipeController()
{
    m_storeObserver.reset();
    delete m_recipeView.data();
}

ManagedObject* RecipeController::objectForID(ManagedObjectID& id) const
{
    ManagedObjectContext* context = ask(m_outlets.managedObjectContext);
    if (!context || id.isNull())
        return nullptr;
    ManagedObject* object = context->objectRegisteredForID(id);
    // A new recipe saved since: its identifier became permanent.
    if (!object && id.isTemporaryID()) {
        object = context->objectWithID(id);
        if (object)
            id = object->objectID();
    }
    if (!object || object->isDeleted())
        return nullptr;
    return object;
}

ManagedObject* RecipeController::currentRecipe()
{
    return objectForID(m_cachedCurrentRecipe);
}

bool RecipeController::touchesRecipe(ManagedObject* object, RecipeMO* recipe)
{
    if (!object || !recipe)
        return false;
    if (object == recipe)
        return true;
    const EntityDescription* entity = object->entity();
    if (entity && entity->relationshipNamed(QStringLiteral("recipe"))
        && object->objectForKey(QStringLiteral("recipe")) == recipe)
        return true;
    // Renaming a kitchen, category or cuisine, or a new picture, changes the card too; another
    // recipe joining its category does not (an opening of thousands of cards did that per batch).
    if (recipe->objectForKey(QStringLiteral("image")) == object)
        return true;
    for (const char* key : { "kitchen", "category", "cuisine" })
        if (recipe->objectForKey(QString::fromLatin1(key)) == object)
            return object->isInserted() || object->isDeleted() || object->mayHaveChanged(nullptr);
    return false;
}

void RecipeController::objectsDidChange(const Notification& notification)
{
    ManagedObjectContext* context = ask(m_outlets.managedObjectContext);
    if (!context || notification.object != context)
        return;
    auto* shown = dynamic_cast<RecipeMO*>(currentRecipe());
    bool shownTouched = false;
    for (const QString& key : { ManagedObjectContext::InsertedObjectsKey,
             ManagedObjectContext::UpdatedObjectsKey, ManagedObjectContext::DeletedObjectsKey }) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            auto* object = value.value<ManagedObject*>();
            if (!object)
                continue;
            // An undo or a script sets values under the recipe's own setters: its card is stale.
            auto* recipe = dynamic_cast<RecipeMO*>(object);
            if (!recipe && object->entity() && object->entity()->relationshipNamed(QStringLiteral("recipe")))
                recipe = dynamic_cast<RecipeMO*>(object->objectForKey(QStringLiteral("recipe")));
            if (recipe)
                recipe->setCached(false);
            if (!shownTouched && touchesRecipe(object, shown))
                shownTouched = true;
        }
    }
    if (!shownTouched)
        return;
    shown->setCached(false);
    // While editing the page holds typing the store has not seen; only an undo or redo (which
    // took it in first) replaces the card.
    const UndoManager* library = context->undoManager();
    if (m_editable && !(library && (library->isUndoing() || library->isRedoing())))
        return;
    m_page.reloadCard();
}

UndoManager* RecipeController::undoManagerForTextView()
{
    if (m_editable) {
        if (!m_textViewUndoManager)
            m_textViewUndoManager = std::make_unique<UndoManager>();
        return m_textViewUndoManager.get();
    }
    ManagedObjectContext* context = ask(m_outlets.managedObjectContext);
    return context ? context->undoManager() : nullptr;
}

void RecipeController::present(const QString& message)
{
    Log::log(message);
    if (m_outlets.presentError) {
        Error error;
        error.domain = QStringLiteral("KitchoraErrorDomain");
        error.code = 1;
        error.localizedDescription = message;
        m_outlets.presentError(error);
    }
}

bool RecipeController::recipeForChange(ObservedController controller, ManagedObject** recipe)
{
    switch (controller) {
    case ObservedController::Collections: {
        const QString kind = ask(m_outlets.selectedCollectionKind);
        if (kind == KRCollectionKindGroceryListsCollection)
            return false;
        *recipe = kind == KRCollectionKindSearchCache ? ask(m_outlets.searchSelection)
                                                      : ask(m_outlets.recipeListSelection);
        return true;
    }
    case ObservedController::SearchResults:
        if (ask(m_outlets.searchResultsTableHidden, true))
            return false;
        *recipe = ask(m_outlets.searchSelection);
        return true;
    case ObservedController::RecipeList:
        if (!ask(m_outlets.searchResultsTableHidden, true) || !ask(m_outlets.groceryListsTableHidden, true))
            return false;
        *recipe = ask(m_outlets.recipeListSelection);
        return true;
    case ObservedController::Other:
        break;
    }
    // Reported, never thrown out of the observer.
    present(
        QStringLiteral("***RecipeController: <%1> is not a supported controller***\n").arg(int(controller)));
    return false;
}

void RecipeController::observedSelectionDidChange(ObservedController controller, const QString& keyPath)
{
    ManagedObject* object = nullptr;
    if (!recipeForChange(controller, &object))
        return;
    auto* recipe = dynamic_cast<RecipeMO*>(object);
    if (object && !recipe)
        Log::log(QStringLiteral("RecipeController: Caught NSInvalidArgumentException: not a recipe"));
    auto* cached = dynamic_cast<RecipeMO*>(currentRecipe());

    if (recipe && recipe == cached && !recipe->isDirty() && m_hasLastObserved
        && controller == m_lastObservedObject) {
        // The same recipe again: its card may have changed under the page.
        if (!m_editable)
            m_page.reloadCard();
        return;
    }
    if (!recipe) {
        // The page empties after the shown recipe is let go, so a deleted card never stays.
        m_cachedCurrentRecipe = {};
        m_hasLastObserved = false;
        m_page.setRecipe(nullptr);
        m_page.setSelectedRange({});
        m_page.setCard({});
        emit currentRecipeChanged();
        return;
    }
    if (recipe != cached) {
        // Typing not yet written back belongs to the recipe that was shown; its session ends.
        if (cached && m_editable) {
            if (m_page.recipe() == cached)
                m_page.writeCardToRecipe();
            else
                cached->setAttributedString(m_page.textStorage());
            cached->setEditing(false);
        }
        m_cardUnwritten = false;
        m_page.setSelectedRange({});
        m_page.setRecipe(nullptr);
        m_page.setCard({});
        m_cachedCurrentRecipe = recipe->objectID();
        if (m_editable && keyPath == QLatin1String("selection"))
            recipe->setEditing(true);
        else if (!m_editable)
            recipe->setEditing(false); // a stale mark, saved by an older version, shows placeholders
        m_page.setRecipe(recipe);
        m_page.reloadCard();
        if (m_editable) {
            if (controller == ObservedController::SearchResults
                && !ask(m_outlets.searchSelectionIsLocal, true))
                setEditable(false);
            else
                m_page.setEditable(true);
        }
        if (m_textViewUndoManager)
            m_textViewUndoManager->removeAllActions();
        emit currentRecipeChanged();
    } else if (!m_editable) {
        m_page.reloadCard();
    }
    m_lastObservedObject = controller;
    m_hasLastObserved = true;
}

void RecipeController::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    if (!editable) {
        endEditing(true);
        return;
    }
    // Told before the first keystroke, not after typing that cannot be kept.
    if (ask(m_outlets.libraryRefusesEditing, false))
        return;
    auto* recipe = dynamic_cast<RecipeMO*>(currentRecipe());
    m_editable = true;
    if (recipe)
        recipe->setEditing(true);
    m_page.setRecipe(recipe);
    m_page.reloadCard();
    m_page.setUndoManager(undoManagerForTextView());
    m_page.setEditable(true);
    m_cardUnwritten = false;
    emit editableChanged(true);
}

void RecipeController::endEditing(bool save)
{
    if (!m_editable)
        return;
    auto* recipe = dynamic_cast<RecipeMO*>(currentRecipe());
    if (recipe)
        m_page.writeCardToRecipe();
    m_editable = false;
    m_cardUnwritten = false;
    if (recipe)
        recipe->setEditing(false);
    m_page.setRecipe(recipe);
    m_page.reloadCard();
    if (m_textViewUndoManager)
        m_textViewUndoManager->removeAllActions();
    m_page.setUndoManager(nullptr);
    m_page.setEditable(false);
    m_page.setSelectedRange({});
    ManagedObjectContext* context = ask(m_outlets.managedObjectContext);
    Error error;
    if (save && context && context->hasChanges() && !context->save(&error)) {
        Log::logf(QStringLiteral("Error while saving: %1"), error.localizedDescription);
        if (m_outlets.presentError && !error.isNull())
            m_outlets.presentError(error);
    }
    emit editableChanged(false);
}

bool RecipeController::commitEditing()
{
    if (!m_editable)
        return true;
    ManagedObject* recipe = currentRecipe();
    // A recipe shown but cut off from its store cannot take the card; one deleted meanwhile has
    // nothing to take it.
    if (recipe && !recipe->managedObjectContext())
        return false;
    endEditing(false);
    return true;
}

UndoManager* RecipeController::undoManagerForUndoOrRedo(bool undo)
{
    const auto can = [undo](UndoManager* manager) {
        return manager && (undo ? manager->canUndo() : manager->canRedo());
    };
    UndoManager* typing = m_editable ? m_textViewUndoManager.get() : nullptr;
    if (can(typing))
        return typing;
    ManagedObjectContext* context = ask(m_outlets.managedObjectContext);
    UndoManager* library = context ? context->undoManager() : nullptr;
    return can(library) ? library : nullptr;
}

void RecipeController::undoOrRedo(bool undo)
{
    UndoManager* manager = undoManagerForUndoOrRedo(undo);
    if (!manager)
        return;
    if (manager == m_textViewUndoManager.get()) {
        undo ? manager->undo() : manager->redo();
        return;
    }
    UndoManager* library = manager;
    // While editing, what the page shows goes into the recipe first, a line a step, so the undo
    // takes back the last line typed and the page shows the store.
    if (m_editable) {
        if (currentRecipe())
            m_page.writeCardToRecipe();
        m_cardUnwritten = false;
    }
    undo ? library->undo() : library->redo();
    showLibraryChange();
}

void RecipeController::changeRecipe(const std::function<void()>& change)
{
    // Not editing, the page shows any change to its recipe by itself (objectsDidChange).
    if (!m_editable) {
        change();
        return;
    }
    if (m_cardUnwritten)
        writeCardBackKeepingEditing();
    change();
    if (m_textViewUndoManager)
        m_textViewUndoManager->removeAllActions();
    showLibraryChange();
}

void RecipeController::showLibraryChange()
{
    if (ManagedObjectContext* context = ask(m_outlets.managedObjectContext))
        context->processPendingChanges();
    if (auto* recipe = dynamic_cast<RecipeMO*>(currentRecipe()))
        recipe->setCached(false);
    m_page.reloadCard();
}

void RecipeController::toggleFullScreen()
{
    if (!m_fullScreen) {
        if (!ask(m_outlets.mainWindowIsKey))
            return;
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        if (m_outlets.runFullScreenSheet && defaults.boolForKey(KRShowFullScreenDialog)) {
            bool showAgain = true;
            const bool goOn = m_outlets.runFullScreenSheet(showAgain);
            if (!showAgain) {
                defaults.setBool(false, KRShowFullScreenDialog);
                defaults.synchronize();
            }
            if (!goOn)
                return;
        }
        // Only a cooking mode that started counts: a cancelled start leaves one press to act.
        if (m_outlets.enterFullScreenForRecipe && m_outlets.enterFullScreenForRecipe(currentRecipe()))
            m_fullScreen = true;
        return;
    }
    m_fullScreen = false;
    if (m_outlets.exitFullScreen)
        m_outlets.exitFullScreen();
}

void RecipeController::didPrint()
{
    if (auto* recipe = dynamic_cast<RecipeMO*>(currentRecipe()))
        recipe->incrementCookCount();
}

QWidget* RecipeController::recipePage()
{
    if (!m_recipeView)
        m_recipeView = new RVRecipeView(*this);
    return m_recipeView;
}

void RecipeController::writeEditedCardBack()
{
    writeCardBackKeepingEditing();
}

void RecipeController::writeCardBackKeepingEditing()
{
    auto* recipe = m_editable ? dynamic_cast<RecipeMO*>(currentRecipe()) : nullptr;
    if (!recipe)
        return;
    m_page.writeCardToRecipe();
    // The recipe takes a card only when its text differs from the cached card's, and the page is
    // not shown anew here: what was taken is what the next card is compared with, or typing undone
    // back to the card shown at first would never reach the recipe.
    recipe->setCachedAttributedString(m_page.textStorage());
    recipe->setCached(false);
    m_cardUnwritten = false;
}

bool RecipeController::hasUnsavedChanges()
{
    if (m_editable && m_cardUnwritten && currentRecipe())
        return true;
    ManagedObjectContext* context = ask(m_outlets.managedObjectContext);
    if (!context || !context->hasChanges())
        return false;
    ManagedObject* edited = m_editable ? currentRecipe() : nullptr;
    if (!edited || !context->insertedObjects().isEmpty() || !context->deletedObjects().isEmpty())
        return true;
    for (ManagedObject* object : context->updatedObjects()) {
        if (object != edited)
            return true;
        QVariantMap changes = object->changedValues();
        changes.remove(QStringLiteral("editing"));
        if (!changes.isEmpty())
            return true;
    }
    return false;
}

bool RecipeController::saveKeepingEditing(const std::function<bool()>& save)
{
    auto* recipe = m_editable ? dynamic_cast<RecipeMO*>(currentRecipe()) : nullptr;
    if (!recipe)
        return save();
    if (m_cardUnwritten)
        writeCardBackKeepingEditing();
    // The store never holds the recipe as being edited: the next launch after a kill would show
    // the card's placeholders.
    recipe->setEditingMarkOnly(false);
    const bool saved = save();
    recipe->setEditingMarkOnly(true);
    return saved;
}

void RecipeController::setRulersVisible(bool visible)
{
    if (visible == m_rulersVisible)
        return;
    m_rulersVisible = visible;
    emit rulersVisibleChanged(visible);
}

QMenu* RecipeController::contextualMenuForAttributeValue(
    const QString& keyPath, quint64 index, QWidget* parent)
{
    return m_outlets.contextualMenuForAttributeValue
        ? m_outlets.contextualMenuForAttributeValue(keyPath, index, parent)
        : nullptr;
}
