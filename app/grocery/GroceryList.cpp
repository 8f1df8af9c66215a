#include "GroceryList.h"

#include "AmountFinding.h"
#include "DecimalAndFractionCharacters.h"
#include "FontNames.h"
#include "GroceryAmount.h"
#include "IngredientMO.h"
#include "IsEmpty.h"
#include "Localized.h"
#include "Log.h"
#include "MenuSender.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "UnitsEngine.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace
{

const QString kName = QStringLiteral("name");
const QString kDate = QStringLiteral("date");
const QString kItems = QStringLiteral("items");

// A recipe's empty placeholder line stands for no ingredient.
bool isPlaceholderLine(const RecipeIngredientMO* line)
{
    return isEmpty(line->string());
}

// Sizes a shopper chooses by; the other words of a modifier say how to cook, not what to buy.
QString sizeInModifier(const QString& modifier)
{
    static const QStringList sizes { QStringLiteral("extra-large"), QStringLiteral("extra large"),
        QStringLiteral("jumbo"), QStringLiteral("large"), QStringLiteral("medium"), QStringLiteral("small") };
    const QString folded = modifier.toCaseFolded();
    for (const QString& size : sizes) {
        for (qsizetype at = folded.indexOf(size); at >= 0; at = folded.indexOf(size, at + 1)) {
            const qsizetype end = at + size.size();
            const bool startsWord = at == 0 || !folded.at(at - 1).isLetter();
            const bool endsWord = end == folded.size() || !folded.at(end).isLetter();
            if (startsWord && endsWord)
                return size;
        }
    }
    return {};
}

// A line with an ingredient is bought as that ingredient, with its size; one without keeps its
// modifier, which is all that names it.
QString itemNameForLine(const RecipeIngredientMO* line)
{
    const IngredientMO* ingredient = line->baseIngredient();
    const QString modifier = line->modifier();
    if (!ingredient)
        return isEmpty(modifier) ? QString() : QStringLiteral(", ") + modifier;
    const QString size = isEmpty(modifier) ? QString() : sizeInModifier(modifier);
    return size.isEmpty() ? ingredient->name() : ingredient->name() + QStringLiteral(", ") + size;
}

// Whether the item is bought as the line's ingredient: it came from that ingredient, or (typed by
// hand) it has the name the line would give it, with or without a size.
bool itemBuysLine(const GroceryItem& item, const RecipeIngredientMO* line, const QString& lineName)
{
    const IngredientMO* ingredient = line->baseIngredient();
    if (!ingredient)
        return item.itemName() == lineName;
    if (!item.ingredientManagedObjectURL().isEmpty())
        return item.ingredientManagedObjectURL() == ingredient->objectID().URIRepresentation();
    const QString& name = item.itemName();
    const QString base = ingredient->name();
    if (name == base)
        return true;
    return name.startsWith(base + QStringLiteral(", "))
        && sizeInModifier(name.mid(base.size() + 2)) == name.mid(base.size() + 2).toCaseFolded();
}

bool userHasIngredient(const RecipeIngredientMO* line)
{
    const IngredientMO* ingredient = line->baseIngredient();
    return ingredient && ingredient->haveIt();
}

// The unit groceries of this kind are bought in, when the line's unit converts to it.
void applyGroceryUnit(Decimal& amount, MeasurementUnitPtr& unit)
{
    if (!unit || unit->isGeneric())
        return;
    const MeasurementUnitPtr groceryUnit = UnitsEngine::defaultEngine().groceryListUnitForUnit(unit.get());
    if (!groceryUnit || !unit->canConvertToUnit(groceryUnit.get()))
        return;
    const std::optional<Decimal> converted = unit->convertAmount(amount, groceryUnit.get());
    if (!converted || !converted->isValid())
        return;
    amount = *converted;
    unit = groceryUnit;
}

// An item's amount text split into its number ("1 1/2", "12.5") and its unit text ("cups").
struct ItemAmount {
    QString number;
    QString unitText;
};

ItemAmount splitItemAmount(const QString& amount)
{
    const auto& digits = DecimalAndFractionCharacters::decimalDigitAndFractionCharacterSet();
    const QString separator = QLocale().decimalPoint();
    qsizetype end = 0;
    while (end < amount.size()) {
        const QChar c = amount[end];
        const bool partOfNumber = digits.characterIsMember(c) || c.isSpace() || c == u'.' || c == u'/'
            || c == u'-' || QStringView(separator).contains(c);
        if (!partOfNumber)
            break;
        ++end;
    }
    return { amount.left(end).trimmed(), amount.mid(end).trimmed() };
}

// The number of an amount: the exact one behind it while that still rounds to the number shown
// (an amount edited by hand, here or on a device, is read as it stands).
Decimal quantityOf(const QString& exact, const QString& number, const MeasurementUnit* unit)
{
    if (!exact.isEmpty()) {
        const Decimal value = Decimal::decimalNumberWithString(exact);
        if (value.isValid() && GroceryAmount::numberText(value, unit) == number)
            return value;
    }
    return AmountFinding::amountDecimalNumberValue(number);
}

// Units of a kind that converts (volumes, weights) merge with one another; any other unit only
// with itself, so a can never adds to a pinch.
bool unitsMerge(const MeasurementUnit& lineUnit, const MeasurementUnitPtr& itemUnit)
{
    if (!itemUnit)
        return false;
    if (&lineUnit == itemUnit.get())
        return true;
    const bool measurable
        = lineUnit.type() == MeasurementUnit::TypeVolume || lineUnit.type() == MeasurementUnit::TypeWeight;
    return measurable && !lineUnit.isGeneric() && lineUnit.canConvertToUnit(itemUnit.get());
}

// Amounts of one item that do not add up are listed together: "½ tsp. + 2 pinches". Each part
// keeps the exact number behind its rounded text, in the same place of the exact amount.
const QString kPartSeparator = QStringLiteral(" + ");

struct AmountPart {
    QString text;
    QString exact;
};

QList<AmountPart> amountParts(const GroceryItem& item)
{
    // The placeholder of an item typed by hand is no amount.
    if (item.amountIsPlaceholder())
        return {};
    const QStringList texts = item.amount().split(kPartSeparator);
    const QStringList exacts = item.exactAmount().split(kPartSeparator);
    QList<AmountPart> parts;
    for (qsizetype i = 0; i < texts.size(); ++i)
        parts.append({ texts.at(i).trimmed(), exacts.size() == texts.size() ? exacts.at(i) : QString() });
    return parts;
}

void setAmountParts(GroceryItem& item, const QList<AmountPart>& parts)
{
    QStringList texts;
    QStringList exacts;
    bool anyExact = false;
    for (const AmountPart& part : parts) {
        // An empty amount counts one only while it stands alone.
        if (part.text.isEmpty() && parts.size() > 1)
            continue;
        texts.append(part.text);
        exacts.append(part.exact);
        anyExact = anyExact || !part.exact.isEmpty();
    }
    item.setAmount(texts.join(kPartSeparator));
    item.setExactAmount(anyExact ? exacts.join(kPartSeparator) : QString());
}

// The amount as a shopper reads it, with the exact number behind it, which later additions start
// from.
AmountPart shownPart(
    const Decimal& amount, const MeasurementUnitPtr& unit, const MeasurementUnitPtr& ownUnit, bool counted)
{
    const GroceryAmount::Shown shown = GroceryAmount::shown(amount, unit, ownUnit, counted);
    return { shown.text, shown.text.isEmpty() ? QString() : shown.quantity.stringValue() };
}

AmountPart newPart(Decimal amount, MeasurementUnitPtr unit, bool counted)
{
    const MeasurementUnitPtr ownUnit = unit;
    applyGroceryUnit(amount, unit);
    return shownPart(amount, unit, ownUnit, counted);
}

// Adds the amount to the part when the two add up: counts to a count, units that convert.
bool addToPart(AmountPart& part, const Decimal& amount, const MeasurementUnitPtr& unit)
{
    const ItemAmount split = splitItemAmount(part.text);
    if (unit->isGeneric() && split.unitText.isEmpty()) {
        // Plain counts add up ("2" eggs and 3 eggs); an empty amount counts one.
        const Decimal count
            = split.number.isEmpty() ? Decimal::one() : quantityOf(part.exact, split.number, nullptr);
        part = shownPart(count.decimalNumberByAdding(amount), unit, unit, true);
        return true;
    }
    const MeasurementUnitPtr partUnit = UnitsEngine::defaultEngine().unitForName(split.unitText);
    if (split.number.isEmpty() || !unitsMerge(*unit, partUnit))
        return false;
    Decimal quantity = quantityOf(part.exact, split.number, partUnit.get());
    const std::optional<Decimal> converted = unit->convertAmount(amount, partUnit.get());
    if (converted && converted->isValid())
        quantity = quantity.decimalNumberByAdding(*converted);
    MeasurementUnitPtr sumUnit = partUnit;
    applyGroceryUnit(quantity, sumUnit);
    part = shownPart(quantity, sumUnit, partUnit, true);
    return true;
}

QList<RecipeIngredientMO*> ingredientLines(const RecipeMO* recipe)
{
    QList<RecipeIngredientMO*> lines;
    for (ManagedObject* object : recipe->objectsForKey(QStringLiteral("ingredients"))) {
        if (auto* line = dynamic_cast<RecipeIngredientMO*>(object))
            lines.append(line);
    }
    std::stable_sort(
        lines.begin(), lines.end(), [](const RecipeIngredientMO* a, const RecipeIngredientMO* b) {
            return a->valueForKey(QStringLiteral("index")).toLongLong()
                < b->valueForKey(QStringLiteral("index")).toLongLong();
        });
    return lines;
}

} // namespace

GroceryList::GroceryList()
    : m_date(QDateTime::currentDateTime())
{
    // Files carry whole seconds; a list reads back as it was made.
    m_date.setTime(QTime(m_date.time().hour(), m_date.time().minute(), m_date.time().second()));
    m_name = QStringLiteral("%1 (%2)").arg(localized("Untitled Grocery List"), shortDateString(m_date));
}

GroceryList::GroceryList(const QString& name, const QDateTime& date, const QList<GroceryItem>& items)
    : m_name(name)
    , m_date(date)
    , m_items(items)
{
}

GroceryList::GroceryList(const QVariantMap& propertyList)
{
    const QVariant items = propertyList.value(kItems);
    if (items.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : items.toList()) {
            if (item.typeId() == QMetaType::QVariantMap)
                m_items.append(GroceryItem(item.toMap()));
        }
    }
    const QVariant name = propertyList.value(kName);
    if (name.typeId() == QMetaType::QString)
        m_name = name.toString();
    const QVariant date = propertyList.value(kDate);
    if (date.typeId() == QMetaType::QDateTime)
        m_date = date.toDateTime();
}

QVariantMap GroceryList::propertyListRepresentation() const
{
    QVariantMap dictionary;
    if (!m_name.isNull())
        dictionary.insert(kName, m_name);
    if (m_date.isValid())
        dictionary.insert(kDate, m_date);
    QVariantList items;
    items.reserve(m_items.size());
    for (const GroceryItem& item : m_items)
        items.append(item.propertyListRepresentation());
    dictionary.insert(kItems, items);
    return dictionary;
}

void GroceryList::setName(const QString& name)
{
    if (name == m_name && name.isNull() == m_name.isNull())
        return;
    m_name = name;
    emit nameChanged();
}

void GroceryList::setDate(const QDateTime& date)
{
    if (date == m_date)
        return;
    m_date = date;
    emit dateChanged();
}

void GroceryList::setItems(const QList<GroceryItem>& items)
{
    m_items = items;
    emit itemsChanged();
}

void GroceryList::addItem(const GroceryItem& item)
{
    m_items.append(item);
    emit itemsChanged();
}

void GroceryList::insertItem(qsizetype index, const GroceryItem& item)
{
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), item);
    emit itemsChanged();
}

void GroceryList::replaceItem(qsizetype index, const GroceryItem& item)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items[index] = item;
    emit itemsChanged();
}

void GroceryList::removeItemAt(qsizetype index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    emit itemsChanged();
}

void GroceryList::addRecipeIngredient(const RecipeIngredientMO* line, bool ignoreHaveIt)
{
    if (!line || isPlaceholderLine(line))
        return;
    if (!ignoreHaveIt && userHasIngredient(line))
        return;
    const QString name = itemNameForLine(line);
    const Decimal amount = line->decimalAmount();
    MeasurementUnitPtr unit = line->unitForMeasure();
    if (!unit)
        unit = UnitsEngine::genericUnit();
    const bool counted = !isEmpty(line->amount());

    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const GroceryItem& existing = m_items.at(i);
        if (!itemBuysLine(existing, line, name))
            continue;
        GroceryItem merged = existing;
        // Lines that disagree on the size buy the ingredient by its name alone.
        const IngredientMO* ingredient = line->baseIngredient();
        if (ingredient && merged.itemName() != name && merged.itemName().startsWith(ingredient->name()))
            merged.setItemName(ingredient->name());
        QList<AmountPart> parts = amountParts(existing);
        bool added = false;
        for (AmountPart& part : parts) {
            if ((added = addToPart(part, amount, unit)))
                break;
        }
        if (!added) {
            const AmountPart part = newPart(amount, unit, counted);
            if (!part.text.isEmpty() || parts.isEmpty())
                parts.append(part);
        }
        setAmountParts(merged, parts);
        if (!(merged == existing))
            replaceItem(i, merged);
        return;
    }

    GroceryItem item;
    item.setItemName(name);
    item.setIngredientManagedObject(line->baseIngredient());
    setAmountParts(item, { newPart(amount, unit, counted) });
    addItem(item);
}

void GroceryList::addRecipeIngredient(const QVariant& sender)
{
    const auto* line
        = dynamic_cast<const RecipeIngredientMO*>(MenuSender::representedObject<ManagedObject>(sender));
    if (!line) {
        Log::log(QStringLiteral("Unable to determine ingredient to add to grocery list"));
        return;
    }
    addRecipeIngredient(line, true);
}

void GroceryList::addRecipe(const QVariant& sender)
{
    const auto* recipe = dynamic_cast<const RecipeMO*>(MenuSender::representedObject<ManagedObject>(sender));
    if (!recipe) {
        Log::log(QStringLiteral("Unable to determine recipe to add to grocery list."));
        return;
    }
    for (const RecipeIngredientMO* line : ingredientLines(recipe))
        addRecipeIngredient(line, false);
}

std::unique_ptr<GroceryList> GroceryList::groceryListWithRecipes(const QList<RecipeMO*>& recipes)
{
    QList<RecipeIngredientMO*> lines;
    for (const RecipeMO* recipe : recipes) {
        if (!recipe)
            continue;
        for (RecipeIngredientMO* line : ingredientLines(recipe)) {
            if (!isPlaceholderLine(line))
                lines.append(line);
        }
    }
    if (lines.isEmpty())
        return nullptr;

    auto list = std::make_unique<GroceryList>();
    if (recipes.size() == 1) {
        list->m_name
            = localized("%1 Grocery List (%2)")
                  .arg(recipes.constFirst()->valueForKey(kName).toString(), shortDateString(list->m_date));
    }

    // Lines merge as they do when added to a list one by one.
    for (const RecipeIngredientMO* line : lines)
        list->addRecipeIngredient(line, false);
    return list;
}

MutableAttributedString GroceryList::attributedString() const
{
    MutableAttributedString text;
    text.appendAttributedString(AttributedString(m_name + QStringLiteral("\n\n"),
        { { NSFontAttributeName,
            QVariant::fromValue(FontNames::fontWithName(QStringLiteral("Helvetica"), 14)) } }));
    const QString header
        = localized("Amount") + QStringLiteral("\t\t\t\t") + localized("Item") + QStringLiteral("\n\n");
    text.appendAttributedString(AttributedString(header,
        { { NSFontAttributeName,
            QVariant::fromValue(FontNames::fontWithName(QStringLiteral("Helvetica-BoldOblique"), 12)) } }));
    QString lines;
    for (const GroceryItem& item : m_items) {
        if (item.haveIt())
            continue;
        const QString amount = item.printedAmount();
        // Names line up at the sixth tab stop; an amount longer than that column still gets one tab.
        qsizetype tabs = amount.size() > 25 ? 1 : (25 - amount.size() + 4) / 5;
        if (amount.size() == 5)
            ++tabs;
        lines += amount + QString(tabs, u'\t') + item.printedName() + QLatin1Char('\n');
    }
    lines += QLatin1Char('\n');
    text.appendAttributedString(AttributedString(lines));
    return text;
}

QString GroceryList::shortDateString(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("MM/dd"));
}
