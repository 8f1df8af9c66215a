// The recipe card of RecipeMO: building it from the recipe, and taking an edited card back.
#include "ConstantManager.h"
#include "DirectionMO.h"
#include "FontNames.h"
#include "IsEmpty.h"
#include "NoteMO.h"
#include "RVButtonTextAttachmentCell.h"
#include "RVLineTextAttachmentCell.h"
#include "RecipeBuildingAdditions.h"
#include "RecipeCardAttributes.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <algorithm>

namespace
{

const QString kAttributedStringKey = QStringLiteral("attributedString");
const QString kIndexKey = QStringLiteral("index");

QColor grayColor()
{
    return QColor::fromRgbF(0.5, 0.5, 0.5);
}

// Labels and headings use this darker gray while editing and the lighter gray from grayColor when
// only reading.
QColor darkGrayColor()
{
    return QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
}

QFont displayFont(qreal size)
{
    return FontNames::fontWithName(RVDisplayFont, size);
}

QFont boldDisplayFont(qreal size)
{
    return FontNames::fontWithName(RVBoldDisplayFont, size);
}

// The group's constant under constantKey; a null string when either is missing.
QString constantOf(const QString& groupKey, const QString& constantKey)
{
    return ConstantManager::defaultManager().constantForKey(constantKey, groupKey);
}

void addParagraphStyle(MutableAttributedString& card, const ParagraphStyle& style, qsizetype from)
{
    // Clamping lets callers pass card.length() - 1 on an empty card: the start -1 becomes 0. The
    // style always covers from the start to the current end of the card.
    from = std::clamp<qsizetype>(from, 0, card.length());
    card.addAttribute(
        NSParagraphStyleAttributeName, QVariant::fromValue(style), Range { from, card.length() - from });
}

void appendHeading(MutableAttributedString& card, const QString& groupKey, bool editing)
{
    const QString heading = constantOf(groupKey, RVHeadingConstantKey);
    // The heading text is both the visible string and the RVHeadingAttribute value; takeLists maps
    // that value back to its section with groupKeyForConstant.
    RecipeBuildingAdditions::appendString(card, heading, heading, RVHeadingAttribute, boldDisplayFont(12),
        editing ? darkGrayColor() : grayColor());
}

void appendAddButton(MutableAttributedString& card, const char* title, const QString& listKeyPath)
{
    RVButtonTextAttachmentCell cell;
    cell.setTitle(QCoreApplication::translate("Kitchora", title));
    // A single attachment character stands for the button, and RVPlaceholderAttribute carries the
    // list's value key path.
    RecipeBuildingAdditions::appendString(card, QString(QChar(NSAttachmentCharacter)),
        { { NSAttachmentAttributeName, QVariant::fromValue(cell.attachment()) },
            { RVPlaceholderAttribute, listKeyPath } });
}

// The rule below the directions, with the line ends around it, in the plain style.
void appendRule(MutableAttributedString& card)
{
    // Starts one character back so the line end that closed the directions takes the plain style
    // together with the rule.
    const qsizetype ruleStart = card.length() - 1;
    RecipeBuildingAdditions::appendNewLine(card);
    RecipeBuildingAdditions::appendString(card, QString(QChar(NSAttachmentCharacter)),
        QVariantMap {
            { NSAttachmentAttributeName, QVariant::fromValue(RVLineTextAttachmentCell().attachment()) } });
    addParagraphStyle(card, RecipeMO::defaultParagraphStyle(), ruleStart);
    RecipeBuildingAdditions::appendNewLine(card);
}

AttributedString itemRun(ManagedObject* item)
{
    // Dispatches on the item's concrete type; any other type gives an empty run, which callers
    // treat as no item.
    if (auto* line = dynamic_cast<RecipeIngredientMO*>(item))
        return line->attributedString();
    if (auto* direction = dynamic_cast<DirectionMO*>(item))
        return direction->attributedString();
    if (auto* note = dynamic_cast<NoteMO*>(item))
        return note->attributedString();
    return {};
}

void giveRun(ManagedObject* item, const AttributedString& run)
{
    // Same dispatch for writing back; an item of any other type is left unchanged.
    if (auto* line = dynamic_cast<RecipeIngredientMO*>(item))
        line->setAttributedString(run);
    else if (auto* direction = dynamic_cast<DirectionMO*>(item))
        direction->setAttributedString(run);
    else if (auto* note = dynamic_cast<NoteMO*>(item))
        note->setAttributedString(run);
}

bool hasValue(const QVariant& value)
{
    return value.isValid() && !value.isNull();
}

} // namespace

AttributedString RecipeMO::attributedString()
{
    willAccessValueForKey(kAttributedStringKey);
    // Rebuilds when nothing is cached, the recipe is marked dirty or the cached pointer is empty;
    // otherwise the cached card is returned unchanged. The dirty flag is cleared on both paths.
    if (!m_cached || m_dirtyFlag || !m_cachedAttributedString)
        buildAttributedString();
    m_dirtyFlag = false;
    didAccessValueForKey(kAttributedStringKey);
    return *m_cachedAttributedString;
}

QString RecipeMO::string()
{
    return attributedString().string();
}

// --- building the card ---

void RecipeMO::buildAttributedString()
{
    // Read once here and passed on; appendAttributedStringForConstantGroup reads it again for
    // itself.
    const bool editing = valueForKey(QStringLiteral("editing")).toBool();

    MutableAttributedString card;
    card.beginEditing();
    // The order matters for reading back: takeSingleFields takes only what comes before the first
    // heading, so the title, description and short fields must all come before the ingredients
    // heading.
    appendTitle(card, editing);
    appendDescription(card, editing);
    appendShortFields(card);
    // The plain style starts on the line end before the ingredients' heading.
    const qsizetype listsStart = card.length() - 1;
    appendIngredients(card, editing);
    appendDirections(card, editing, listsStart);
    appendRule(card);
    appendNotes(card, editing);
    card.endEditing();

    // Copies the finished card into a new cache and frees the previous one.
    m_cachedAttributedString = std::make_unique<AttributedString>(card);
    m_cached = true;
}

void RecipeMO::appendTitle(MutableAttributedString& card, bool editing)
{
    // The placeholder stands in for a missing name even when the recipe is not edited.
    const QVariant name = valueForKey(QStringLiteral("name"));
    const QString namePlaceholder = constantOf(KRNameConstantGroup, RVPlaceholderConstantKey);
    const QString nameKeyPath = constantOf(KRNameConstantGroup, RVValueConstantKey);
    // A name that equals the placeholder text is treated as missing and shown gray like the
    // placeholder.
    if (isEmpty(name) || name.toString() == namePlaceholder)
        RecipeBuildingAdditions::appendPlaceholderString(
            card, namePlaceholder, nameKeyPath, RVValueAttribute, boldDisplayFont(18), grayColor());
    else
        RecipeBuildingAdditions::appendString(
            card, name.toString(), nameKeyPath, RVValueAttribute, boldDisplayFont(18));
    RecipeBuildingAdditions::appendNewLine(card);

    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("KRDebugMode")))
        appendDebugLine(card, editing);
    // Styles everything so far, the title and any debug line, from the card's start.
    addParagraphStyle(card, defaultParagraphStyle(), 0);
}

void RecipeMO::appendDebugLine(MutableAttributedString& card, bool editing)
{
    RecipeBuildingAdditions::appendString(card, valueForKey(QStringLiteral("onlineID")).toString(),
        QStringLiteral("onlineID"), RVLabelAttribute, boldDisplayFont(12), grayColor());
    RecipeBuildingAdditions::appendString(card,
        editing ? QStringLiteral(" (Editing:YES)") : QStringLiteral(" (Editing:NO)"),
        QStringLiteral("EditingLabelAttribute"), RVLabelAttribute, boldDisplayFont(12), grayColor());
    RecipeBuildingAdditions::appendNewLine(card);
}

void RecipeMO::appendDescription(MutableAttributedString& card, bool editing)
{
    const qsizetype descriptionStart = card.length();
    const QVariant description = valueForKey(QStringLiteral("recipeDescription"));
    const QString descriptionKeyPath = constantOf(KRDescriptionConstantGroup, RVValueConstantKey);
    if (!isEmpty(description))
        RecipeBuildingAdditions::appendString(
            card, description.toString(), descriptionKeyPath, RVValueAttribute, displayFont(12));
    else if (editing)
        RecipeBuildingAdditions::appendPlaceholderString(card,
            constantOf(KRDescriptionConstantGroup, RVPlaceholderConstantKey), descriptionKeyPath,
            RVValueAttribute, displayFont(12), grayColor());
    // Only when something was appended (a description, or its placeholder while editing) does the
    // paragraph get 4 points of spacing and its own line end. The last newline is always added, so
    // with nothing to show just one empty line stands between title and fields.
    if (card.length() > descriptionStart) {
        ParagraphStyle style = defaultParagraphStyle();
        style.paragraphSpacing = 4.0;
        addParagraphStyle(card, style, descriptionStart);
        RecipeBuildingAdditions::appendNewLine(card);
    }
    RecipeBuildingAdditions::appendNewLine(card);
}

void RecipeMO::appendShortFields(MutableAttributedString& card)
{
    for (const QString& group : { KRKitchenConstantGroup, KRTotalTimeConstantGroup, KRYieldConstantGroup,
             KRCategoryConstantGroup, KRCuisineConstantGroup })
        appendAttributedStringForConstantGroup(group, card);
}

// Adds up the width of the label, each run measured in its own font or a default QFont when it has
// none. Wrapped lines of the value are then indented by that width, so they line up after the
// label. Tab stops are dropped.
ParagraphStyle RecipeMO::paragraphStyleForValueWithLabelString(const AttributedString& label)
{
    qreal width = 0;
    label.enumerateAttributesInRange(
        Range { 0, label.length() }, [&](const QVariantMap& attributes, Range range, bool&) {
            const QVariant font = attributes.value(NSFontAttributeName);
            const QFontMetricsF metrics(font.canConvert<QFont>() ? font.value<QFont>() : QFont());
            width += metrics.horizontalAdvance(label.string().mid(range.location, range.length));
        });
    ParagraphStyle style = defaultParagraphStyle();
    style.headIndent = width;
    style.tabStops.clear();
    return style;
}

void RecipeMO::appendAttributedStringForConstantGroup(const QString& groupKey, MutableAttributedString& card)
{
    // An empty card gets nothing, since the title always comes first; an unknown group adds
    // nothing either.
    if (card.length() == 0 || groupKey.isNull())
        return;
    const ConstantManager& constants = ConstantManager::defaultManager();
    const ConstantGroup* group = constants.constantGroupForGroupKey(groupKey);
    if (!group)
        return;
    const bool editing = valueForKey(QStringLiteral("editing")).toBool();
    const QString keyPath = group->value(RVValueConstantKey);
    // The time field reads cardTime rather than its key path, so a recipe with only a cook or
    // preparation time still shows a time.
    const QVariant value = groupKey == KRTotalTimeConstantGroup ? cardTime()
        : keyPath.isEmpty()                                     ? QVariant()
                                                                : valueForKeyPath(keyPath);
    const qsizetype start = card.length();

    // The label is shown while editing, or when there is a value to label.
    if (editing || !isEmpty(value)) {
        RecipeBuildingAdditions::appendString(card, group->value(RVLabelConstantKey),
            group->value(RVLabelValueConstantKey), RVLabelAttribute, boldDisplayFont(12),
            editing ? darkGrayColor() : grayColor());
        RecipeBuildingAdditions::appendSpace(card);
    }
    // The label just appended is measured for the indent; with no label the default style is used.
    const ParagraphStyle style = card.length() > start
        ? paragraphStyleForValueWithLabelString(
            card.attributedSubstringFromRange(Range { start, card.length() - start }))
        : defaultParagraphStyle();

    // When only reading and there is no value, neither label nor value is added, so the field is
    // left off the card.
    if (isEmpty(value)) {
        if (editing) {
            RecipeBuildingAdditions::appendPlaceholderString(card, group->value(RVPlaceholderConstantKey),
                keyPath, RVValueAttribute, displayFont(12), grayColor());
            RecipeBuildingAdditions::appendNewLine(card);
        }
    } else {
        RecipeBuildingAdditions::appendString(
            card, value.toString(), keyPath, RVValueAttribute, displayFont(12));
        RecipeBuildingAdditions::appendNewLine(card);
    }
    // Styles the label and value line from the field's start to the end of the card.
    addParagraphStyle(card, style, start);

    // With the order kitchen, time, yield, category, cuisine, this adds an empty line after yield
    // and after cuisine, splitting the fields into two blocks.
    if (groupKey == KRYieldConstantGroup || groupKey == KRCuisineConstantGroup)
        RecipeBuildingAdditions::appendNewLine(card);
}

void RecipeMO::appendIngredients(MutableAttributedString& card, bool editing)
{
    appendHeading(card, KRIngredientConstantGroup, editing);
    RecipeBuildingAdditions::appendNewLine(card);
    appendItemLines(card, QStringLiteral("ingredients"), "add ingredients...", KRIngredientConstantGroup);
    RecipeBuildingAdditions::appendNewLine(card);
}

void RecipeMO::appendDirections(MutableAttributedString& card, bool editing, qsizetype plainFrom)
{
    appendHeading(card, KRDirectionConstantGroup, editing);
    RecipeBuildingAdditions::appendNewLine(card);
    // The plain style runs from plainFrom to the current end: the ingredients heading, its lines
    // and the directions heading. Direction items appended afterwards keep their own styles.
    addParagraphStyle(card, defaultParagraphStyle(), plainFrom);
    appendItemLines(card, QStringLiteral("directions"), "add directions...", KRDirectionConstantGroup);
}

void RecipeMO::appendNotes(MutableAttributedString& card, bool editing)
{
    const QList<ManagedObject*> notes = sortedItemsForKey(QStringLiteral("notes"));
    // Read, a recipe without notes shows no empty heading at its foot.
    if (!editing && std::all_of(notes.begin(), notes.end(), [](ManagedObject* note) {
            return itemRun(note).length() == 0;
        }))
        return;
    // Later bullets line up under the first, after the heading and its tab.
    const qsizetype notesStart = card.length() - 1;
    appendHeading(card, KRNoteConstantGroup, editing);
    RecipeBuildingAdditions::appendTab(card);
    // Two notes give: heading, tab, bullet, space, first run, line end, tab, tab, bullet, space,
    // second run, line end. Empty runs add nothing of their own.
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const AttributedString run = itemRun(notes.at(i));
        if (run.length() == 0)
            continue;
        RecipeBuildingAdditions::appendBullet(card);
        RecipeBuildingAdditions::appendSpace(card);
        card.appendAttributedString(run);
        RecipeBuildingAdditions::appendNewLine(card);
        if (i + 1 < notes.size()) {
            RecipeBuildingAdditions::appendTab(card);
            RecipeBuildingAdditions::appendTab(card);
        }
    }
    // Two line ends close the notes section.
    RecipeBuildingAdditions::appendNewLine(card);
    RecipeBuildingAdditions::appendNewLine(card);
    ParagraphStyle notesStyle = defaultParagraphStyle();
    notesStyle.firstLineHeadIndent = 0;
    // Wrapped lines are indented by 65 points, and the first line starts at the margin.
    notesStyle.headIndent = 65.0;
    addParagraphStyle(card, notesStyle, notesStart);
}

void RecipeMO::appendItemLines(
    MutableAttributedString& card, const QString& key, const char* buttonTitle, const QString& groupKey)
{
    bool anyItem = false;
    for (ManagedObject* item : sortedItemsForKey(key)) {
        const AttributedString run = itemRun(item);
        if (run.length() == 0)
            continue;
        card.appendAttributedString(run);
        RecipeBuildingAdditions::appendNewLine(card);
        anyItem = true;
    }
    // When no item gave a run, an add button with the list's value key path is shown instead.
    if (!anyItem) {
        appendAddButton(card, buttonTitle, constantOf(groupKey, RVValueConstantKey));
        RecipeBuildingAdditions::appendNewLine(card);
    }
}

// --- the card's time ---

// The card has one time: the recipe's time under whichever name it came, the total first.
QVariant RecipeMO::cardTime() const
{
    // The first time that is not empty wins, in the order total, cook, preparation.
    for (const char* key : { "totalTime", "cookTime", "prepTime" }) {
        const QVariant time = valueForKey(QString::fromLatin1(key));
        if (!isEmpty(time))
            return time;
    }
    return {};
}

void RecipeMO::setCardTime(const QVariant& time)
{
    // Left apart, a time typed on the card would hide an older cook time only until it was
    // emptied, and peers that know only the cook time would keep the older one.
    const bool none = isEmpty(time);
    const QString totalKey = QStringLiteral("totalTime");
    const QString cookKey = QStringLiteral("cookTime");
    // Each key is written only when it differs. An emptied time sets the total to an empty string
    // and the cook time to null; a new time goes into both.
    if (none ? !isEmpty(valueForKey(totalKey)) : valueForKey(totalKey) != time)
        setValueForKey(none ? QVariant(QStringLiteral("")) : time, totalKey);
    if (none ? !isEmpty(valueForKey(cookKey)) : valueForKey(cookKey) != time)
        setValueForKey(none ? QVariant() : time, cookKey);
    // A time shown from the preparation time and emptied is gone, not shown again.
    const QString prepKey = QStringLiteral("prepTime");
    if (none && !isEmpty(valueForKey(prepKey)))
        setValueForKey(QVariant(), prepKey);
}

// --- taking an edited card back ---

void RecipeMO::setAttributedString(const AttributedString& edited)
{
    // Only the plain strings are compared: an edit that changes attributes alone returns here
    // without touching the recipe.
    if (m_cachedAttributedString && edited.string() == m_cachedAttributedString->string())
        return;
    UndoGroup group(managedObjectContext());
    // The first real edit clears the defaultValues flag.
    if (primitiveValueForKey(QStringLiteral("defaultValues")).toBool())
        storeValue(false, QStringLiteral("defaultValues"));
    // The cache is dropped before and after taking the fields, so a card rebuilt by an observer in
    // between is not kept as current.
    m_cached = false;
    const AttributedString card = edited;
    willChangeValueForKey(kAttributedStringKey);
    takeSingleFields(card);
    takeLists(card);
    m_cached = false;
    didChangeValueForKey(kAttributedStringKey);
    removeExtraPlaceholders();
}

void RecipeMO::takeSingleFields(const AttributedString& card)
{
    // Everything before the first heading.
    const Range whole { 0, card.length() };
    Range firstStretch;
    // With an empty card, or a heading at position 0, there are no single fields. Otherwise
    // firstStretch is the stretch without a heading value, and its end is where the first heading
    // begins.
    const bool startsWithHeading = card.length() == 0
        || hasValue(card.attributeAtIndexLongestEffectiveRange(RVHeadingAttribute, 0, &firstStretch, whole));
    const qsizetype headingStart = startsWithHeading ? 0 : maxRange(firstStretch);
    // Steps through runs of equal RVValueAttribute; runs without a key path, such as labels and
    // line ends, are passed over.
    for (qsizetype position = 0; position < headingStart;) {
        Range run;
        const QVariant keyPath
            = card.attributeAtIndexLongestEffectiveRange(RVValueAttribute, position, &run, whole);
        if (run.length <= 0)
            break;
        if (hasValue(keyPath))
            takeSingleField(card, run, keyPath.toString());
        position = maxRange(run);
    }
}

void RecipeMO::takeSingleField(const AttributedString& card, Range run, const QString& keyPath)
{
    // Only the recipe's own single fields are taken; a run naming anything else (a pasted list
    // line, a foreign key path) is left alone rather than written into the recipe.
    static const QStringList singleFieldGroups
        = { KRNameConstantGroup, KRDescriptionConstantGroup, KRYieldConstantGroup, KRTotalTimeConstantGroup,
              KRKitchenConstantGroup, KRCategoryConstantGroup, KRCuisineConstantGroup };
    // Maps the run's key path back to its group; example: "kitchen.name" is the kitchen group's
    // value key path.
    const QString groupKey = ConstantManager::defaultManager().groupKeyForConstant(keyPath);
    if (!singleFieldGroups.contains(groupKey))
        return;

    // Spaces at either end are never part of a field: a word undone leaves the one before it.
    const QString text = card.string().mid(run.location, run.length).trimmed();
    // A run still marked as placeholder, or one left blank after trimming, counts as emptied.
    const bool emptied
        = hasValue(card.attributeAtIndex(RVPlaceholderAttribute, run.location)) || text.isEmpty();
    if (groupKey == KRTotalTimeConstantGroup) {
        const QVariant time = emptied ? QVariant() : QVariant(text);
        // The time is passed to setCardTime only when it differs from the one the card shows.
        if (isEmpty(time) ? !isEmpty(cardTime()) : time != cardTime())
            setCardTime(time);
        return;
    }
    if (emptied) {
        // An emptied field; the title is never emptied.
        if (keyPath == QLatin1String("name"))
            return;
        // For a path such as "kitchen.name", the relationship "kitchen" is cleared, not its name;
        // a plain key such as "yield" is cleared directly.
        const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
        setValueForKey(QVariant(), dot < 0 ? keyPath : keyPath.left(dot));
        return;
    }

    // Category, cuisine and kitchen are set by name through their own setters; other fields are
    // written only when the text differs.
    if (groupKey == KRCategoryConstantGroup)
        setCategory(text);
    else if (groupKey == KRCuisineConstantGroup)
        setCuisine(text);
    else if (groupKey == KRKitchenConstantGroup)
        setKitchen(text);
    else if (valueForKey(keyPath) != QVariant(text))
        setValueForKey(text, keyPath);
}

void RecipeMO::takeLists(const AttributedString& card)
{
    // Each heading's section runs up to the next heading.
    const Range whole { 0, card.length() };
    const ConstantManager& constants = ConstantManager::defaultManager();
    for (qsizetype position = 0; position < card.length();) {
        Range heading;
        const QVariant value
            = card.attributeAtIndexLongestEffectiveRange(RVHeadingAttribute, position, &heading, whole);
        // A zero-length run would never advance position, so the walk stops there.
        if (heading.length <= 0)
            break;
        position = maxRange(heading);
        if (!hasValue(value))
            continue;
        // body is the following stretch without a heading value, which reaches to the next heading
        // or to the card's end.
        Range body { position, 0 };
        if (position < card.length())
            card.attributeAtIndexLongestEffectiveRange(RVHeadingAttribute, position, &body, whole);
        const QString groupKey = constants.groupKeyForConstant(value.toString());
        if (groupKey == KRIngredientConstantGroup) {
            setItemsForKey(QStringLiteral("ingredients"), QStringLiteral("RecipeIngredientMO"),
                card.attributedSubstringFromRange(body));
        } else if (groupKey == KRDirectionConstantGroup) {
            // The section's last line end belongs to the rule below the directions.
            body.length = std::max<qsizetype>(body.length - 1, 0);
            setItemsForKey(QStringLiteral("directions"), QStringLiteral("DirectionMO"),
                card.attributedSubstringFromRange(body));
        } else if (groupKey == KRNoteConstantGroup) {
            setItemsForKey(
                QStringLiteral("notes"), QStringLiteral("NoteMO"), card.attributedSubstringFromRange(body));
        }
    }
}

void RecipeMO::setItemsForKey(const QString& key, const QString& className, const AttributedString& body)
{
    // Items are matched to the section's runs by position, so the list follows the card's order.
    // A run beyond the list makes a new item at that position (never in front of an item that
    // is still to be matched), and every item takes its position as its index: a pasted copy of
    // a line becomes an item of its own and no other item is overwritten.
    quint64 taken = 0;
    const Range whole { 0, body.length() };
    for (qsizetype position = 0; position < body.length();) {
        Range run;
        const QVariant keyPath
            = body.attributeAtIndexLongestEffectiveRange(RVValueAttribute, position, &run, whole);
        if (run.length <= 0)
            break;
        position = maxRange(run);
        if (!hasValue(keyPath))
            continue;
        const QVariant carried = body.attributeAtIndex(RVIndexAttribute, run.location);
        // A run that carries no index counts as index 0.
        const quint64 index = hasValue(carried) ? carried.toULongLong() : 0;
        const quint64 count = quint64(sortedItemsForKey(key).size());
        const bool placeholder = hasValue(body.attributeAtIndex(RVPlaceholderAttribute, run.location));

        // A placeholder for an item that is still on the list stands for nothing new.
        if (placeholder && taken < count && index < count)
            continue;
        // Example: items A and B, and runs A, B, then a pasted copy of A carrying index 1. The
        // first two runs go to positions 0 and 1; the copy goes to position 2, where a new item
        // with index 3 is made.
        ManagedObject* item = itemAtPositionForKey(taken, key, className);
        if (!item)
            break;
        // The index is written only when it differs from the position plus one.
        if (item->valueForKey(kIndexKey).toULongLong() != taken + 1)
            item->setValueForKey(taken + 1, kIndexKey);
        if (placeholder) {
            // A placeholder that is kept gives its item an empty run, which clears that item's
            // text.
            giveRun(item, AttributedString());
        } else {
            MutableAttributedString text(body.attributedSubstringFromRange(run));
            // The index is overwritten with the new position, so the copy's old index 1 in the
            // example above becomes 3.
            text.addAttribute(RVIndexAttribute, taken + 1, Range { 0, text.length() });
            giveRun(item, text);
        }
        ++taken;
    }

    // Whatever no run matched is gone; removing the last item leaves the list's placeholder.
    const qsizetype extra = sortedItemsForKey(key).size() - qsizetype(taken);
    for (qsizetype i = 0; i < extra; ++i)
        removeInstanceOfClass(className, taken + 1);
}

ManagedObject* RecipeMO::itemAtPositionForKey(quint64 position, const QString& key, const QString& className)
{
    const QList<ManagedObject*> items = sortedItemsForKey(key);
    // A position inside the list returns the existing item. Otherwise an instance is added at
    // position + 1 and the list is read again; null when it still does not reach that far, which
    // ends setItemsForKey's walk.
    if (position < quint64(items.size()))
        return items.at(qsizetype(position));
    addInstanceOfClass(className, position + 1);
    const QList<ManagedObject*> grown = sortedItemsForKey(key);
    return position < quint64(grown.size()) ? grown.at(qsizetype(position)) : nullptr;
}
