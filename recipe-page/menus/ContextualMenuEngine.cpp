/*
 * Turns contextual menu models into Qt menus and carries out the item the user picks.
 * performAction first hands items aimed at other controllers to the matching outlet callback. It
 * then looks the item's action name up in a table of member functions, and runs the actions that
 * change a recipe's lines inside the changeRecipe outlet when one is set. Every outlet is an
 * optional callback that is checked before use. Scaling runs a sheet, scales the object, then
 * re-rounds each measured line from the amount it held before, all inside one undo group.
 */
#include "ContextualMenuEngine.h"

#include "BaseMOAdditions.h"
#include "ContextualMenuItems.h"
#include "DesktopSearch.h"
#include "Error.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "KitchenRounding.h"
#include "Localized.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "MenuSheets.h"
#include "ParsingEngine.h"
#include "QtMenuBuilder.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "SubstitutionMO.h"
#include "UndoManager.h"
#include "UnitsEngine.h"

#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QSet>

using namespace ContextualMenuItems;

namespace
{

// The represented managed object, or nullptr (also for one deleted since the menu was built).
ManagedObject* representedObject(const MenuItemModel& item)
{
    // The variant may hold a plain string or number (for copy, search or lookup items) rather than
    // an object; those give nullptr here.
    if (!item.representedObject.canConvert<ManagedObject*>())
        return nullptr;
    auto* object = item.representedObject.value<ManagedObject*>();
    return object && !object->isDeleted() ? object : nullptr;
}

// Built anew on each call from the default units engine and its default measurement system.
KitchenRounding kitchenRounding()
{
    const UnitsEngine& units = UnitsEngine::defaultEngine();
    return KitchenRounding(units, units.defaultMeasurementSystem());
}

// The unit as the line's text writes it ("teaspoons", "tsp."); empty when the text names none.
QString unitAsWritten(const RecipeIngredientMO& line, const MeasurementUnitPtr& unit)
{
    const UnitsEngine& units = UnitsEngine::defaultEngine();
    // Returns the first name in the line's text that resolves to this exact unit, so a text with
    // several units still yields the right one.
    for (const QString& name : ParsingEngine::unitNamesInString(line.string())) {
        if (units.unitForName(name) == unit)
            return name;
    }
    return {};
}

// The measured lines a scale touches, with the amount each had before it and its unit as written.
struct MeasuredLine {
    // Not owned; the line may be deleted by the time the entry is used, so callers check
    // isDeleted.
    RecipeIngredientMO* line;
    // The amount before scaling, so rounding starts from the real value and not from scaled text.
    Decimal amount;
    MeasurementUnitPtr unit;
    // Empty when the text names no unit that resolves to this one.
    QString written;
};

// Whether the card writes each of its units in words, as its first line with that unit does.
using UnitsInWords = QHash<const MeasurementUnit*, bool>;

// Writes the amount and, when it changed, the unit into the line; the line's text follows. A unit
// keeps one spelling on the card: a new unit is written as the card already writes it, else in the
// manner of the line's own; a unit in words follows the amount into the plural or back.
void writeAmount(const MeasuredLine& entry, const KitchenRounding::Amount& amount, const UnitsInWords& card)
{
    RecipeIngredientMO& line = *entry.line;
    // The flag is saved and restored at the end, because the setters below rewrite the display
    // text only while it is on.
    const bool updating = line.updateDisplayStringFromSetterValues();
    line.setUpdateDisplayStringFromSetterValues(true);
    if (line.amount() != amount.text)
        line.setAmount(amount.text);
    // Decided from the unit as the line wrote it before the scale, e.g. "cup" is in words and "c."
    // is not.
    const bool ownInWords = KitchenRounding::isInWords(*entry.unit, entry.written);
    const bool changed = line.unitForMeasure() != amount.unit;
    // A changed unit takes the card's manner for that unit; a unit not yet on the card falls back
    // to the line's own manner.
    const bool inWords = changed ? card.value(amount.unit.get(), ownInWords) : ownInWords;
    const QString spelling = KitchenRounding::unitSpelling(*amount.unit, amount.value, inWords);
    // An abbreviation of an unchanged unit is left as is; a unit in words is rewritten when its
    // form changes, e.g. "1 cup" doubled gives spelling "cups" for the new value 2.
    if (changed || (inWords && entry.written != spelling))
        line.setMeasure(spelling);
    line.setUpdateDisplayStringFromSetterValues(updating);
}

QList<MeasuredLine> measuredLines(ManagedObject* scalable)
{
    // A single line is its own list; a recipe is replaced by its sorted ingredients; any other
    // object yields no entries.
    QList<ManagedObject*> lines { scalable };
    if (auto* recipe = dynamic_cast<RecipeMO*>(scalable))
        lines = recipe->sortedItemsForKey(QStringLiteral("ingredients"));
    QList<MeasuredLine> measured;
    for (ManagedObject* object : lines) {
        auto* line = dynamic_cast<RecipeIngredientMO*>(object);
        // A line without an amount ("a cup of stock") is scaled by its article alone.
        if (!line || line->amount().trimmed().isEmpty())
            continue;
        const MeasurementUnitPtr unit = line->unitForMeasure();
        // A missing or generic unit has nothing to round to, so the line is left to scaleByFactor
        // alone.
        if (unit && unit != UnitsEngine::genericUnit())
            measured.append({ line, line->decimalAmount(), unit, unitAsWritten(*line, unit) });
    }
    return measured;
}

UnitsInWords unitsInWords(ManagedObject* scalable)
{
    auto* recipe = dynamic_cast<RecipeMO*>(scalable);
    // For a single line the card is its owning recipe, so a new unit follows the spelling used
    // across the whole card; without a recipe the object itself is used.
    if (auto* line = dynamic_cast<RecipeIngredientMO*>(scalable))
        recipe = dynamic_cast<RecipeMO*>(line->objectForKey(QStringLiteral("recipe")));
    UnitsInWords card;
    for (const MeasuredLine& entry : measuredLines(recipe ? recipe : scalable)) {
        // The first line writing a unit sets its manner for the card; later lines and lines with
        // no written unit do not change it.
        if (!entry.written.isEmpty() && !card.contains(entry.unit.get()))
            card.insert(entry.unit.get(), KitchenRounding::isInWords(*entry.unit, entry.written));
    }
    return card;
}

// Opens one undo group for a whole scale, the rounding after it included; null when nothing is
// recorded (no undo manager, or registration off).
UndoManager* beginUndoStep(ManagedObjectContext* context)
{
    // A null result tells the caller not to close a group; each non-null result must be matched by
    // endUndoGrouping.
    UndoManager* undo = context ? context->undoManager() : nullptr;
    if (!undo || !undo->isUndoRegistrationEnabled())
        return nullptr;
    undo->beginUndoGrouping();
    return undo;
}

} // namespace

ContextualMenuEngine::ContextualMenuEngine(Outlets outlets, QObject* parent)
    : QObject(parent)
    , m_outlets(std::move(outlets))
{
}

ContextualMenuEngine::~ContextualMenuEngine() = default;

QFont ContextualMenuEngine::fontForContextualMenuItems()
{
    // Built once on first call; a later change of the application font is not picked up.
    static const QFont font = [] {
        QFont menuFont = QApplication::font("QMenu");
        menuFont.setPointSizeF(11.0);
        return menuFont;
    }();
    return font;
}

bool ContextualMenuEngine::searchSelectionIsLocal() const
{
    // With no outlet, the selection counts as local.
    return m_outlets.searchSelectionIsLocal ? m_outlets.searchSelectionIsLocal() : true;
}

ManagedObject* ContextualMenuEngine::currentRecipe() const
{
    ManagedObject* recipe = m_outlets.currentRecipe ? m_outlets.currentRecipe() : nullptr;
    // A recipe deleted since it was shown counts as none.
    return recipe && !recipe->isDeleted() ? recipe : nullptr;
}

// Always logs the message; shows it only when a presentError outlet exists.
void ContextualMenuEngine::present(const QString& message, int code)
{
    Log::log(message);
    if (!m_outlets.presentError)
        return;
    Error error;
    error.domain = QStringLiteral("KitchoraErrorDomain");
    error.code = code;
    error.localizedDescription = message;
    m_outlets.presentError(error);
}

// --- completion ---

std::optional<QString> ContextualMenuEngine::completionForPartialString(const QString& partial) const
{
    const std::shared_ptr<IngredientTrie> trie = IngredientTrie::defaultIngredientTrie();
    // No trie gives no completion.
    return trie ? trie->firstCompletionForPartialString(partial) : std::nullopt;
}

// --- actions ---

void ContextualMenuEngine::performAction(const MenuItemModel& item)
{
    ManagedObject* object = representedObject(item);
    // Controller outlets receive the object even when it is null, unlike the grocery list cases
    // below, which need one.
    auto call = [object](const std::function<void(ManagedObject*)>& outlet) {
        if (outlet)
            outlet(object);
    };
    switch (item.target) {
    case MenuItemModel::Target::BlogController:
        call(m_outlets.blog);
        return;
    case MenuItemModel::Target::MailController:
        call(m_outlets.emailRecipe);
        return;
    case MenuItemModel::Target::ApplicationController:
        call(m_outlets.addToOnline);
        return;
    case MenuItemModel::Target::GroceryListController:
        call(m_outlets.createGroceryListWithIngredient);
        return;
    case MenuItemModel::Target::GroceryList:
        // The action name picks whole recipe or single line; targetIndex picks which grocery list
        // receives it.
        if (item.action == QLatin1String("addRecipe:")) {
            if (m_outlets.addRecipeToGroceryList && object)
                m_outlets.addRecipeToGroceryList(item.targetIndex, object);
        } else if (m_outlets.addRecipeIngredientToGroceryList && object) {
            m_outlets.addRecipeIngredientToGroceryList(item.targetIndex, object);
        }
        return;
    case MenuItemModel::Target::Engine:
        break;
    }
    using Action = void (ContextualMenuEngine::*)(const MenuItemModel&);
    // Built once; an action name missing from it gives a null pointer and the item is ignored.
    static const QHash<QString, Action> actions = {
        { QStringLiteral("setRating:"), &ContextualMenuEngine::setRating },
        { QStringLiteral("setHaveIt:"), &ContextualMenuEngine::setHaveIt },
        { QStringLiteral("showOtherRecipe:"), &ContextualMenuEngine::showOtherRecipe },
        { QStringLiteral("makeSubstitution:"), &ContextualMenuEngine::makeSubstitution },
        { QStringLiteral("changeIngredientMeasurementSystem:"),
            &ContextualMenuEngine::changeIngredientMeasurementSystem },
        { QStringLiteral("changeRecipeMeasurementSystem:"),
            &ContextualMenuEngine::changeRecipeMeasurementSystem },
        { QStringLiteral("copyString:"), &ContextualMenuEngine::copyString },
        { QStringLiteral("spotlight:"), &ContextualMenuEngine::spotlight },
        { QStringLiteral("webSearch:"), &ContextualMenuEngine::webSearch },
        { QStringLiteral("lookupTerm:"), &ContextualMenuEngine::lookupTerm },
        { QStringLiteral("search:"), &ContextualMenuEngine::search },
        { QStringLiteral("delete:"), &ContextualMenuEngine::deleteRecipe },
        { QStringLiteral("createGroceryList:"), &ContextualMenuEngine::createGroceryList },
        { QStringLiteral("changeIngredient:"), &ContextualMenuEngine::changeIngredient },
        { QStringLiteral("changeIngredientAmount:"), &ContextualMenuEngine::changeIngredientAmount },
        { QStringLiteral("changeRecipeAmount:"), &ContextualMenuEngine::changeRecipeAmount },
    };
    // What changes a recipe's lines goes through the page, which shows it even while edited.
    static const QSet<QString> changingLines
        = { QStringLiteral("makeSubstitution:"), QStringLiteral("changeIngredientMeasurementSystem:"),
              QStringLiteral("changeRecipeMeasurementSystem:"), QStringLiteral("changeIngredient:"),
              QStringLiteral("changeIngredientAmount:"), QStringLiteral("changeRecipeAmount:") };
    const Action action = actions.value(item.action);
    if (!action)
        return;
    // The item is captured by reference into the callback handed to changeRecipe.
    if (m_outlets.changeRecipe && changingLines.contains(item.action))
        m_outlets.changeRecipe([this, action, &item] { (this->*action)(item); });
    else
        (this->*action)(item);
}

void ContextualMenuEngine::setRating(const MenuItemModel& item)
{
    // The item's tag carries the rating value to store.
    if (ManagedObject* object = representedObject(item))
        object->setValueForKey(item.tag, QStringLiteral("rating"));
}

void ContextualMenuEngine::setHaveIt(const MenuItemModel& item)
{
    // Toggles, so choosing the item again undoes it.
    if (auto* ingredient = dynamic_cast<IngredientMO*>(representedObject(item)))
        ingredient->setHaveIt(!ingredient->haveIt());
}

void ContextualMenuEngine::showOtherRecipe(const MenuItemModel& item)
{
    if (ManagedObject* recipe = representedObject(item); recipe && m_outlets.showRecipe)
        m_outlets.showRecipe(recipe);
}

void ContextualMenuEngine::makeSubstitution(const MenuItemModel& item)
{
    auto* line = dynamic_cast<RecipeIngredientMO*>(representedObject(item));
    if (!line)
        return;
    // The first substitute whose name equals the item's title is applied; with no match nothing
    // changes.
    for (ManagedObject* entry : membersOf(line->baseIngredient(), QStringLiteral("substitutes"))) {
        auto* substitution = dynamic_cast<SubstitutionMO*>(entry);
        if (substitution && substitution->substitute() && substitution->substitute()->name() == item.title) {
            substitution->performSubstitutionOnIngredient(line);
            return;
        }
    }
}

void ContextualMenuEngine::changeIngredientMeasurementSystem(const MenuItemModel& item)
{
    auto* line = dynamic_cast<RecipeIngredientMO*>(representedObject(item));
    if (!line)
        return;
    // Converts the line, then rewrites its shown text to match.
    line->convertToDefaultMeasurementSystemIfNeeded();
    BaseMOAdditions::refreshDisplayString(line);
}

void ContextualMenuEngine::changeRecipeMeasurementSystem(const MenuItemModel& item)
{
    auto* recipe = dynamic_cast<RecipeMO*>(representedObject(item));
    // The main menu's item carries no recipe and means the one shown.
    if (!recipe)
        recipe = dynamic_cast<RecipeMO*>(currentRecipe());
    if (!recipe)
        return;
    // Only ingredient lines are converted, and the recipe's text is refreshed once at the end
    // rather than per line.
    for (ManagedObject* line : recipe->sortedItemsForKey(QStringLiteral("ingredients")))
        if (auto* ingredient = dynamic_cast<RecipeIngredientMO*>(line))
            ingredient->convertToDefaultMeasurementSystemIfNeeded();
    BaseMOAdditions::refreshDisplayString(recipe);
}

void ContextualMenuEngine::copyString(const MenuItemModel& item)
{
    if (m_outlets.copyToClipboard)
        m_outlets.copyToClipboard(item.representedObject.toString());
}

void ContextualMenuEngine::spotlight(const MenuItemModel& item)
{
    const DesktopSearch* search = m_outlets.desktopSearch;
    // Falls through to the error when there is no desktop search or its window fails to open.
    if (search && search->showSearchWindow(item.representedObject.toString()))
        return;
    Log::log(QStringLiteral("Failed to open spotlight window"));
    if (m_outlets.presentError) {
        Error error;
        error.domain = QStringLiteral("KitchoraErrorDomain");
        error.code = 1;
        error.localizedDescription = localized("Desktop search is currently unavailable");
        m_outlets.presentError(error);
    }
}

void ContextualMenuEngine::webSearch(const MenuItemModel& item)
{
    if (m_outlets.openUrl)
        m_outlets.openUrl(webSearchURL(item.representedObject.toString()));
}

void ContextualMenuEngine::lookupTerm(const MenuItemModel& item)
{
    if (m_outlets.openUrl)
        m_outlets.openUrl(lookupTermURL(item.representedObject.toString()));
}

void ContextualMenuEngine::search(const MenuItemModel& item)
{
    if (ManagedObject* object = representedObject(item)) {
        if (m_outlets.searchForObject)
            m_outlets.searchForObject(object);
        return;
    }
    // A non-object value is read as an online user id; a non-number or zero does nothing.
    bool isNumber = false;
    const qint64 user = item.representedObject.toLongLong(&isNumber);
    if (isNumber && user != 0 && m_outlets.searchForOnlineUser)
        m_outlets.searchForOnlineUser(user);
}

void ContextualMenuEngine::deleteRecipe(const MenuItemModel& item)
{
    if (ManagedObject* recipe = representedObject(item); recipe && m_outlets.removeRecipe)
        m_outlets.removeRecipe(recipe);
}

void ContextualMenuEngine::createGroceryList(const MenuItemModel& item)
{
    // The recipe the menu was opened on; the main menu's item has none and means the shown one.
    ManagedObject* recipe = representedObject(item);
    if (!recipe)
        recipe = currentRecipe();
    // With neither a chosen nor a shown recipe the user only hears a beep.
    if (!recipe) {
        if (m_outlets.beep)
            m_outlets.beep();
        return;
    }
    if (m_outlets.createGroceryListWithRecipe)
        m_outlets.createGroceryListWithRecipe(recipe);
}

void ContextualMenuEngine::changeIngredient(const MenuItemModel& item)
{
    auto* line = dynamic_cast<RecipeIngredientMO*>(representedObject(item));
    if (!line || !m_outlets.sheets)
        return;
    QString name = line->valueForKeyPath(QStringLiteral("baseIngredient.name")).toString();
    const int code = m_outlets.sheets->runChangeIngredientSheet(
        name, [this](const QString& partial) { return completionForPartialString(partial); });
    // A result of 0 ends with no change; the line is checked again because it may have been
    // deleted while the sheet was open.
    if (code == 0 || line->isDeleted())
        return;
    name = name.trimmed();
    // An empty or blank name would leave the line without an ingredient, so it is refused.
    if (name.isEmpty()) {
        Log::log(QStringLiteral("ContextualMenuEngine: no ingredient name given, nothing renamed"));
        if (m_outlets.beep)
            m_outlets.beep();
        return;
    }
    // Turned on so setBaseIngredient rewrites the line's text, then turned off after.
    line->setUpdateDisplayStringFromSetterValues(true);
    line->setBaseIngredient(name);
    line->setUpdateDisplayStringFromSetterValues(false);
    // The owning recipe's text is refreshed so the page shows the new name.
    if (auto* recipe = dynamic_cast<ManagedObject*>(
            KeyValueCoding::fromVariant(line->valueForKey(QStringLiteral("recipe")))))
        BaseMOAdditions::refreshDisplayString(recipe);
}

void ContextualMenuEngine::changeIngredientAmount(const MenuItemModel& item)
{
    // The variant travels as an int and is turned back into ScaleSheet::Variant in scale.
    scale(representedObject(item), int(ScaleSheet::Variant::Ingredient));
}

void ContextualMenuEngine::changeRecipeAmount(const MenuItemModel& item)
{
    ManagedObject* recipe = representedObject(item);
    // Falls back to the shown recipe when the item carries none.
    scale(recipe ? recipe : currentRecipe(), int(ScaleSheet::Variant::Recipe));
}

void ContextualMenuEngine::scale(ManagedObject* context, int variant)
{
    if (!m_outlets.sheets)
        return;
    ScaleSheet sheet { ScaleSheet::Variant(variant) };
    // A result of 0 ends before anything is touched, so no undo group is opened.
    if (m_outlets.sheets->runScaleSheet(sheet) == 0)
        return;
    auto* scalable = dynamic_cast<BaseMO*>(context);
    // The object is checked only after the sheet closes, since it may have been deleted meanwhile.
    if (!scalable || scalable->isDeleted()) {
        Log::log(QStringLiteral("ContextualMenuEngine: nil contextInfo for scale action"));
        return;
    }
    const std::optional<Decimal> factor = sheet.scaleFactor();
    // A factor the sheet cannot parse shows the sheet's reason with code 1 and changes nothing.
    if (!factor) {
        present(sheet.problem(), 1);
        return;
    }
    UndoManager* undo = beginUndoStep(scalable->managedObjectContext());
    // Both are gathered before scaleByFactor, because they need the amounts and spellings as they
    // were.
    const QList<MeasuredLine> measured = measuredLines(scalable);
    const UnitsInWords card = unitsInWords(scalable);
    scalable->scaleByFactor(*factor);
    // The scaled amounts, rounded from what the lines held rather than from the scaled text.
    const KitchenRounding rounding = kitchenRounding();
    for (const MeasuredLine& entry : measured) {
        // Rounds from the old amount times the factor, e.g. 1.5 cups times 2 gives 3 cups, which
        // KitchenRounding may turn into a handier amount or unit.
        const auto amount = rounding.rounded(entry.amount.decimalNumberByMultiplyingBy(*factor), entry.unit);
        // With no rounded amount the line keeps what scaleByFactor wrote.
        if (amount && !entry.line->isDeleted()) {
            writeAmount(entry, *amount, card);
            BaseMOAdditions::refreshDisplayString(entry.line);
        }
    }
    // Closed only when beginUndoStep opened it, so one undo reverts both the scale and the
    // rounding.
    if (undo)
        undo->endUndoGrouping();
    // The scaled object is refreshed last, after every line has its final text.
    BaseMOAdditions::refreshDisplayString(scalable);
}

// --- the main menu "Recipe" ---

QMenu* ContextualMenuEngine::qmenu(const MenuModel& menu, QWidget* parent)
{
    // Each chosen item is routed back through performAction.
    return QtMenuBuilder::menuFromModel(
        menu, [this](const MenuItemModel& item) { performAction(item); }, parent);
}

QMenu* ContextualMenuEngine::qmenuForRecipe(ManagedObject* recipe, QWidget* parent)
{
    const MenuModelPtr menu = buildRecipeContextualMenu(recipe);
    // No model gives no menu.
    return menu ? qmenu(*menu, parent) : nullptr;
}

QMenu* ContextualMenuEngine::qmenuForAttributeValue(const QString& keyPath, quint64 index, QWidget* parent)
{
    const MenuModelPtr menu = buildContextualMenuForAttributeValue(keyPath, index);
    // A field with no menu of its own (a direction or note) keeps the text view's standard menu.
    if (!menu || menu->title() == QLatin1String("Error"))
        return nullptr;
    return qmenu(*menu, parent);
}
