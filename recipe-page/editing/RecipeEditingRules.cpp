// The delegate's rules of RecipeEditingModel: selection, text changes, commands, field
// navigation, items added, removed and joined, completion and hover rectangles.
#include "ConstantManager.h"
#include "EntityDescription.h"
#include "IsEmpty.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "RecipeCardAttributes.h"
#include "RecipeEditingModel.h"
#include "RecipeMO.h"
#include "RecipeTextLayout.h"

#include <QColor>

namespace
{

// Only a positive-length intersection counts, so ranges that merely touch do not overlap.
bool overlaps(Range a, Range b)
{
    return intersection(a, b).length > 0;
}

QString valueConstantOf(const QString& groupKey)
{
    return ConstantManager::defaultManager().constantForKey(RVValueConstantKey, groupKey);
}

// Typed text that starts with a symbol or punctuation ("(", "-", "½"...) never asks for completion.
bool blocksCompletion(QChar first)
{
    // Symbols and punctuation as the first typed character stop the completion timer instead of
    // starting it.
    return first.isSymbol() || first.isPunct();
}

} // namespace

Range RecipeEditingModel::willChangeSelection(Range oldRange, Range proposed)
{
    // shouldChangeText records the caret position that its own insertion will produce, so only a
    // selection elsewhere stops a running completion timer.
    if (proposed != Range { m_nextInsertionIndex, 0 } && m_hooks.stopCompletionTimer)
        m_hooks.stopCompletionTimer();
    // Without a chosen field the proposal passes unchanged.
    if (!m_isEditing)
        return proposed;

    const Range e = m_editRange;
    const qsizetype end = maxRange(e);
    const qsizetype length = m_text.length();
    Range result = proposed;
    // Example with e {10, 5}, end 15: `oldOutside` holds for an old start below 10 or at 17 and
    // beyond; `oldOutsideByOne` for below 10 or at 16 and beyond.
    const bool oldOutside = oldRange.location < e.location || oldRange.location >= end + 2;
    const bool oldOutsideByOne = oldRange.location < e.location || oldRange.location >= end + 1;
    const bool proposedStartsInside = e.location <= proposed.location && proposed.location < end;
    // Entering the field from outside selects it whole. Example: old caret {3, 0}, proposal {12,
    // 0} gives {10, 5}; a proposal ending exactly at the field's end is not widened by the first
    // test.
    if ((!overlaps(oldRange, e) && oldOutside && maxRange(proposed) != end)
        || (proposedStartsInside && oldOutsideByOne)) {
        result = e;
    } else if (e != Range {} && length > 0 && e.location < length && hasPlaceholderAt(e.location)) {
        m_text.attributeAtIndexLongestEffectiveRange(
            RVPlaceholderAttribute, e.location, &result, { 0, length });
    } else {
        // Otherwise the proposal is pulled into the field: with e {10, 5}, {16, 0} becomes {15,
        // 0}, {13, 4} becomes {13, 2}, and {8, 4} becomes {10, 2}.
        if (maxRange(result) > end) {
            if (result.location >= end)
                result = { end, 0 };
            else
                result.length = end - result.location;
        }
        if (result.location < e.location)
            result = { e.location, std::max<qsizetype>(0, maxRange(result) - e.location) };
    }
    // Finally clipped to the text; a start past the end gives the empty range.
    if (maxRange(result) > length) {
        if (result.location >= length)
            result = {};
        else
            result.length = length - result.location;
    }
    return result;
}

bool RecipeEditingModel::shouldChangeText(Range range, const QString& replacement)
{
    // Outside a chosen field no change to the text is allowed.
    if (!m_isEditing)
        return false;

    // A change that adds characters and does not start with a symbol or punctuation starts the
    // completion timer; for "s" typed at 10 the expected caret is 11.
    if (replacement.size() > range.length && !blocksCompletion(replacement.at(0))) {
        if (m_hooks.startCompletionTimer)
            m_hooks.startCompletionTimer();
        m_nextInsertionIndex = range.location + replacement.size();
    } else {
        if (m_hooks.stopCompletionTimer)
            m_hooks.stopCompletionTimer();
        m_nextInsertionIndex = Range::NotFound;
    }

    const Range e = m_editRange;
    const qsizetype end = maxRange(e);
    // Typing into a placeholder field replaces it with black text in the field's attributes and
    // makes the new text the whole edit range; deleting the placeholder is refused.
    if (e.length > 0 && hasPlaceholderAt(e.location)) {
        if (replacement.isEmpty())
            return false;
        QVariantMap typing = m_text.attributesAtIndex(e.location);
        typing.remove(RVPlaceholderAttribute);
        typing.insert(NSForegroundColorAttributeName, QVariant::fromValue(QColor(Qt::black)));
        m_typingAttributes = typing;
        m_editRange = { range.location, replacement.size() };
        m_editRangeDidChange = true;
        editorChanged();
        return true;
    }
    if (locationInRange(range.location, e)) {
        // Deleting as many characters as the field holds puts the field's placeholder back
        // instead; that replacement already happened, so the caller's change is refused.
        if (replacement.isEmpty() && range.length == e.length) {
            insertPlaceholder(placeholderForValue(fieldAtIndex(e.location)), range);
            return false;
        }
        // Examples with e {10, 5}: deleting {12, 2} leaves length 3; replacing {12, 2} with "abc"
        // gives 6; replacing {13, 4} with "x" counts only the overlap {13, 2} and gives 4.
        if (replacement.isEmpty())
            m_editRange.length = e.length - range.length;
        else
            m_editRange.length = e.length - intersection(range, e).length + replacement.size();
        // A change at the field's first character takes that character's attributes, so new text
        // matches the field and not what precedes it.
        if (range.location == e.location)
            m_typingAttributes = m_text.attributesAtIndex(range.location);
        m_editRangeDidChange = true;
        editorChanged();
        return true;
    }
    // Typing right after the field extends it; a deletion there would reach beyond the field and
    // is refused.
    if (range.location == end) {
        if (replacement.isEmpty())
            return false;
        m_editRange.length += replacement.size();
        m_editRangeDidChange = true;
        editorChanged();
        return true;
    }
    // Changes past the field are refused.
    if (range.location > end)
        return false;
    // Backspace at the start of the field.
    if (replacement.isEmpty())
        joinWithPreviousItem();
    return false;
}

void RecipeEditingModel::joinWithPreviousItem()
{
    const Range e = m_editRange;
    const QString value = fieldAtIndex(e.location);
    const QString listKey = listKeyForValue(value);
    // Only directions and notes can be joined.
    if (listKey != QLatin1String("directions") && listKey != QLatin1String("notes"))
        return;
    const QVariant index = m_text.attributeAtIndex(RVIndexAttribute, e.location);
    // An item numbered 1, or one at the very start of the text, has nothing before it to join.
    if (index.isNull() || !index.isValid() || index.toULongLong() == 1 || e.location < 1)
        return;
    // The stretch before the field (possibly another value), then the run ending just before it.
    Range between;
    // The stretch of equal value attribute ending just before the field; the field before lies
    // just before that stretch.
    m_text.attributeAtIndexLongestEffectiveRange(
        RVValueAttribute, e.location - 1, &between, { 0, m_text.length() });
    if (between.location < 1)
        return;
    Range previous;
    const QString previousValue = fieldAtIndex(between.location - 1, &previous);
    if (previousValue.isEmpty())
        return;
    // The field's text, led by a space, is appended to the previous field in that field's own
    // attributes. Example: previous {20, 8}, text "Stir", so " Stir" goes in at 28.
    const QString text = m_text.string().mid(e.location, e.length);
    const QString joined = QStringLiteral(" %1").arg(text);
    const qsizetype at = maxRange(previous);
    applyChange({ at, 0 }, AttributedString(joined, m_text.attributesAtIndex(at - 1)));
    // The field moved right by the inserted length (5 in the example), since the text went in
    // before it.
    m_editRange.location += joined.size();
    // backTab now finds the previous field, whose run includes the joined text: {20, 13} in the
    // example.
    backTab();
    if (m_recipe) {
        // The joined card and the item's removal share one undo group; the lambda runs inside this
        // call, so the references to locals stay valid.
        writeCardToRecipe([this, &listKey, &index] {
            m_recipe->removeInstanceOfClass(classForListKey(listKey), index.toULongLong());
        });
        // The recipe renumbers and reparses; showing its card clears the model's undo actions.
        reloadCard();
    }
    // setCard kept the edit range where it still fits, so the joined field is selected.
    setSelectedRange(m_editRange);
}

bool RecipeEditingModel::doCommandBySelector(const QString& selector)
{
    const bool tabKey = selector == QLatin1String("insertTab:");
    const bool backtabKey = selector == QLatin1String("insertBacktab:");
    const bool deleteKey
        = selector == QLatin1String("deleteBackward:") || selector == QLatin1String("deleteForward:");
    if (m_isEditing) {
        // Jumps to either end of the document would leave the field, so they are swallowed.
        if (selector == QLatin1String("moveToBeginningOfDocument:")
            || selector == QLatin1String("moveToEndOfDocument:"))
            return true;
        if (tabKey || backtabKey) {
            tabKey ? tab() : backTab();
            setIsEditing(true);
            return true;
        }
        if (selector == QLatin1String("insertNewline:")
            || selector == QLatin1String("insertNewlineIgnoringFieldEditor:")) {
            const QString listKey = listKeyForValue(fieldAtIndex(m_editRange.location));
            // Return in a field that belongs to no item list moves to the next field; in a list it
            // adds an item after this one.
            if (classForListKey(listKey).isEmpty())
                tab();
            else
                handleReturn();
            return true;
        }
        // Other commands fall through to keyCommand's own handling, such as deletion.
        return false;
    }
    // Backspace deletes the whole recipe only while it is read, never from the editing page with
    // no field chosen.
    if (deleteKey && !m_editable) {
        if (m_hooks.deleteSelectedRecipe)
            m_hooks.deleteSelectedRecipe();
        return true;
    }
    // In edit mode with no chosen field, Tab or Backtab picks one.
    if ((tabKey || backtabKey) && m_editable) {
        tabKey ? tab() : backTab();
        setIsEditing(true);
        return true;
    }
    return false;
}

bool RecipeEditingModel::tab()
{
    const qsizetype length = m_text.length();
    if (length == 0)
        return false;
    // Searches from just after the current field, wrapping to 0 at the end; an empty edit range
    // starts at 0.
    qsizetype at = maxRange(m_editRange);
    if (at >= length)
        at = 0;
    // Each pass moves past one run of at least one character: a card without a field ends.
    for (qsizetype pass = 0; pass <= length; ++pass) {
        Range run;
        if (!fieldAtIndex(at, &run).isEmpty()) {
            createEditorWithRange(run);
            setSelectedRange(run);
            return true;
        }
        at = maxRange(run) >= length ? 0 : maxRange(run);
    }
    return false;
}

bool RecipeEditingModel::backTab()
{
    const qsizetype length = m_text.length();
    if (length == 0)
        return false;
    // Starts one before the field, wrapping to the last character for a field at 0; the min covers
    // an edit range past the text.
    qsizetype at = m_editRange.location == 0 ? length - 1 : std::min(m_editRange.location - 1, length - 1);
    for (qsizetype pass = 0; pass <= length; ++pass) {
        Range run;
        if (!fieldAtIndex(at, &run).isEmpty()) {
            createEditorWithRange(run);
            setSelectedRange(run);
            return true;
        }
        // Steps to the character before the run, wrapping to the last character.
        at = run.location == 0 ? length - 1 : run.location - 1;
    }
    return false;
}

void RecipeEditingModel::handleReturn()
{
    const qsizetype at = m_editRange.location;
    const QString value = fieldAtIndex(at);
    // Only fields of item lists add an item on Return.
    const QString className = classForListKey(listKeyForValue(value));
    if (className.isEmpty())
        return;
    const QVariant index = m_text.attributeAtIndex(RVIndexAttribute, at);
    if (index.isNull() || !index.isValid())
        return;
    // The new item goes right after the current one: from item 3, number 4 is asked for.
    addObjectForClass(className, index.toULongLong() + 1);
}

void RecipeEditingModel::addObjectForClass(const QString& className, const QVariant& index)
{
    if (index.isNull() || !index.isValid()) {
        Log::log(
            QStringLiteral("*** -[RecipeController addObjectForClass:withIndex:]: nil value for anIndex"));
        return;
    }
    if (!m_recipe)
        return;
    // The recipe reports through `used` the number it actually gave the new item.
    quint64 used = 0;
    writeCardToRecipe([this, &className, &index, &used] {
        m_recipe->addInstanceOfClass(className, index.toULongLong(), &used);
    });
    // After the card is shown again, the run of that class and number becomes the edit range; if
    // none matches, the edit range stays where setCard left it.
    reloadCard();
    for (qsizetype at = 0; at < m_text.length();) {
        Range run;
        const QString value = fieldAtIndex(at, &run);
        if (!value.isEmpty() && classForListKey(listKeyForValue(value)) == className
            && m_text.attributeAtIndex(RVIndexAttribute, at).toULongLong() == used) {
            createEditorWithRange(run);
            setSelectedRange(run);
            return;
        }
        at = maxRange(run);
    }
}

void RecipeEditingModel::plusMarker(ManagedObject* item, quint64 markerIndex)
{
    if (item)
        addObjectForClass(
            item->entity() ? item->entity()->managedObjectClassName() : QString(), markerIndex + 1);
}

void RecipeEditingModel::minusMarker(ManagedObject* item, quint64 markerIndex)
{
    if (!item || !m_recipe || !item->entity())
        return;
    const QString className = item->entity()->managedObjectClassName();
    const QString editedListKey = listKeyForValue(fieldAtIndex(m_editRange.location));
    // Number of the item being edited, read before backTab moves the edit range.
    const quint64 n = m_text.attributeAtIndex(RVIndexAttribute, m_editRange.location).toULongLong();
    const bool removingEdited = n == markerIndex && classForListKey(editedListKey) == className;
    // Moves to the field before, so the edit range leaves the item about to disappear.
    if (removingEdited)
        backTab();
    QString listKey;
    RecipeMO::listForClass(className, &listKey, nullptr);
    qsizetype countBefore = 0;
    writeCardToRecipe([this, &className, &listKey, &countBefore, markerIndex] {
        // Counted inside the write, before the item is removed.
        countBefore = m_recipe->sortedItemsForKey(listKey).size();
        m_recipe->removeInstanceOfClass(className, markerIndex);
    });
    reloadCard();
    const QList<ManagedObject*> members = m_recipe->sortedItemsForKey(editedListKey);
    // The removed item was number 1 and the only one in its list.
    const bool recreated = markerIndex == 1 && countBefore == 1;
    if (recreated) {
        if (removingEdited && !members.isEmpty())
            selectRepresentedTextForManagedObject(members.first());
    } else if (!classForListKey(editedListKey).isEmpty() && !members.isEmpty()) {
        const quint64 limit = removingEdited ? quint64(members.size()) : markerIndex;
        // Picks the edited item again after renumbering (0-based). Editing 5, removing 2: position
        // 3, the old item 5. Editing 5, removing 7: position 4. Removing the edited item 4 of 4
        // leaves 3 members: position 2, the new last; removing edited item 2 of 4: position 1, the
        // old item 3.
        const qsizetype position = limit < n ? qsizetype(n) - 2 : qsizetype(n) - 1;
        if (position >= 0 && position < members.size())
            selectRepresentedTextForManagedObject(members.at(position));
    }
    // The selection follows whichever edit range was chosen.
    setSelectedRange(m_editRange);
}

Range RecipeEditingModel::rangeOfRepresentedTextForManagedObject(const ManagedObject* object) const
{
    if (!object || !object->entity())
        return { Range::NotFound, 0 };
    const QString className = object->entity()->managedObjectClassName();
    // An item is matched by class and its "index" number, since its text alone may repeat
    // elsewhere on the card.
    const quint64 index = object->valueForKey(QStringLiteral("index")).toULongLong();
    // An item's run is the value run of its list with its number: its text may repeat elsewhere.
    for (qsizetype at = 0; at < m_text.length();) {
        Range run;
        const QString value = fieldAtIndex(at, &run);
        if (!value.isEmpty() && classForListKey(listKeyForValue(value)) == className
            && m_text.attributeAtIndex(RVIndexAttribute, at).toULongLong() == index)
            return run;
        at = maxRange(run);
    }
    return { Range::NotFound, 0 };
}

void RecipeEditingModel::selectRepresentedTextForManagedObject(const ManagedObject* object)
{
    const Range found = rangeOfRepresentedTextForManagedObject(object);
    // When the item has no run on the card, the edit range stays where it was.
    if (found.location != Range::NotFound)
        setEditRange(found);
}

std::optional<QStringList> RecipeEditingModel::completionsForPartialWordRange(
    Range partialWordRange, const QStringList& proposedWords) const
{
    const qsizetype length = m_text.length();
    if (length == 0)
        return std::nullopt;
    // The field is judged by the partial word's last character: {5, 3} reads index 7, clamped into
    // the text.
    const qsizetype last = std::clamp<qsizetype>(maxRange(partialWordRange) - 1, 0, length - 1);
    const QString value = fieldAtIndex(last);
    if (value.isEmpty())
        return std::nullopt;
    const qsizetype dot = value.lastIndexOf(u'.');
    // The field's key path without its last dotted part.
    const QString field = dot < 0 ? value : value.left(dot);

    const EntityDescription* entity = nullptr;
    bool fromModel = false;
    // A base ingredient's entity comes from the ingredient line with the same number; it stays
    // null when that line has no base ingredient.
    if (field == QLatin1String("baseIngredient")) {
        const quint64 index = m_text.attributeAtIndex(RVIndexAttribute, last).toULongLong();
        if (m_recipe)
            for (ManagedObject* line : m_recipe->sortedItemsForKey(QStringLiteral("ingredients")))
                if (line->valueForKey(QStringLiteral("index")).toULongLong() == index) {
                    if (const ManagedObject* base = line->objectForKey(QStringLiteral("baseIngredient")))
                        entity = base->entity();
                    break;
                }
        fromModel = true;
    } else if (m_recipe) {
        // A field holding an object completes from its entity; a field with any other non-empty
        // value gets none; an empty category, kitchen or cuisine field looks up the entity by its
        // capitalised name, "cuisine" becoming "Cuisine".
        const QVariant current = m_recipe->valueForKeyPath(field);
        if (auto* object = current.value<ManagedObject*>())
            entity = object->entity();
        else if (!isEmpty(current))
            return std::nullopt;
        else if (field == QLatin1String("category") || field == QLatin1String("kitchen")
            || field == QLatin1String("cuisine")) {
            QString name = field;
            name[0] = name.at(0).toUpper();
            entity = EntityDescription::entityForName(name, m_recipe->managedObjectContext());
        } else
            return std::nullopt;
        fromModel = true;
    }
    // Without a recipe only the base ingredient field reaches this point.
    if (!fromModel)
        return std::nullopt;

    std::optional<QStringList> words;
    const QString entityName = entity ? entity->name() : QString();
    static const QStringList known { QStringLiteral("Cuisine"), QStringLiteral("Category"),
        QStringLiteral("Kitchen"), QStringLiteral("Ingredient") };
    // The known entities ask the hook with the partial word's text; any other entity, or none,
    // offers the proposed words.
    if (known.contains(entityName)) {
        if (m_hooks.completions)
            words = m_hooks.completions(
                m_text.string().mid(partialWordRange.location, partialWordRange.length), entity);
    } else
        words = proposedWords;
    // Fewer than two words, or none at all, offer no completion.
    if (!words || words->size() < 2)
        return std::nullopt;
    return words;
}

QList<Range> RecipeEditingModel::hoverRanges() const
{
    QList<Range> ranges;
    // Hover bubbles show for fields whose value is the value constant of one of these groups.
    static const QStringList groups { KRYieldConstantGroup, KRKitchenConstantGroup, KRCuisineConstantGroup,
        KRCategoryConstantGroup, KRIngredientConstantGroup };
    QStringList hoverValues;
    for (const QString& group : groups)
        hoverValues.append(valueConstantOf(group));
    for (qsizetype at = 0; at < m_text.length();) {
        Range run;
        const QString value = fieldAtIndex(at, &run);
        // Advances before the filter, so every pass moves past one run.
        at = maxRange(run);
        if (value.isEmpty() || !hoverValues.contains(value))
            continue;
        Range range = run;
        // The label is looked for two characters before the field, or at the field's start when it
        // begins within the first two characters.
        const qsizetype labelAt = run.location < 2 ? run.location : run.location - 2;
        Range label;
        const QVariant labelValue = m_text.attributeAtIndexLongestEffectiveRange(
            RVLabelAttribute, labelAt, &label, { 0, m_text.length() });
        // With a label, the range covers both runs: label {3, 5} and field {10, 4} give {3, 11}.
        if (!isEmpty(labelValue)) {
            const qsizetype start = std::min(label.location, run.location);
            range = { start, std::max(maxRange(label), maxRange(run)) - start };
        }
        ranges.append(range);
    }
    return ranges;
}

std::optional<QList<QRectF>> RecipeEditingModel::generateTrackingRects() const
{
    if (m_text.length() == 0 || !m_layout)
        return std::nullopt;
    QList<QRectF> rects;
    for (const Range range : hoverRanges())
        rects.append(m_layout->boundingRectForRange(range).adjusted(0, 0, 11.0, 0));
    return rects;
}

void RecipeEditingModel::clickedOnCellAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_text.length())
        return;
    // The placeholder attribute at the cell holds the value of the field to open; a cell without
    // one does nothing.
    const QString name = m_text.attributeAtIndex(RVPlaceholderAttribute, index).toString();
    if (name.isEmpty())
        return;
    // In edit mode the search starts at the character before the cell.
    qsizetype from = std::max<qsizetype>(0, index - 1);
    if (!m_editable && m_hooks.edit) {
        // Entering edit mode shows the card again, with placeholders: the button's list is
        // then the first run of that field.
        m_hooks.edit();
        from = 0;
    }
    // The first run whose value matches becomes the edit range, is edited and selected; no match
    // changes nothing.
    for (qsizetype at = from; at < m_text.length();) {
        Range run;
        const QString value = fieldAtIndex(at, &run);
        if (value == name) {
            setEditRange(run);
            setIsEditing(true);
            setSelectedRange(run);
            return;
        }
        at = maxRange(run);
    }
}
