/*
 * Holds the card's text storage, selection and edit range, and routes every text change through
 * one path. Input goes typeText or insertText, then replaceCharactersInRange, which asks
 * shouldChangeText, then applyChange, then changeSelection. applyChange records the line step,
 * replaces the characters, fires the hooks and registers an undo closure. Typed text instead grows
 * the shared UndoStep on top, which `m_typingRun` points at. setSelectedRange clips every
 * selection and refreshes the typing attributes. writeCardToRecipe replays the held line cards,
 * then the current card, into the recipe, each in its own undo group of the recipe context's undo
 * manager.
 */
#include "RecipeEditingModel.h"

#include "ConstantManager.h"
#include "IsEmpty.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "RecipeCardAttributes.h"
#include "RecipeMO.h"
#include "RecipeTextLayout.h"
#include "RunLoop.h"
#include "UndoManager.h"

#include <QColor>
#include <QCoreApplication>
#include <utility>

// What an undo restores: the characters that replaced `old`, and the edit range and selection
// before. A typing run grows `inserted` as more characters join it.
struct RecipeEditingModel::UndoStep {
    Range inserted;
    // The characters the change removed, with their attributes; undo puts them back over
    // `inserted`.
    AttributedString old;
    Range editRange;
    Range selection;
};

namespace
{

// Classes of characters that decide where a typing run splits.
enum class CharacterKind { Word, Space, Other };

CharacterKind kindOf(QChar c)
{
    // Apostrophes join words, so a contraction does not split the run at its apostrophe.
    if (c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019))
        return CharacterKind::Word;
    return c.isSpace() ? CharacterKind::Space : CharacterKind::Other;
}

// Typed after `previous`, `next` begins a new run: a word (or punctuation) after spaces, or
// punctuation right after a word and the other way round. Spaces trail what they follow.
bool startsNewRun(QChar previous, QChar next)
{
    // Examples: 'a' then ' ' is false (the space trails the word); ' ' then 'b' is true; 'a' then
    // ',' is true; ',' then ',' is false.
    const CharacterKind after = kindOf(next);
    return after != CharacterKind::Space && kindOf(previous) != after;
}

} // namespace

RecipeEditingModel::RecipeEditingModel() = default;

// --- text storage ---

void RecipeEditingModel::setCard(const AttributedString& card)
{
    // Both the typing run and the held line cards refer to ranges of the old text, so they are
    // dropped.
    m_typingRun.reset();
    m_lineSteps.reset();
    const qsizetype oldLength = m_text.length();
    m_text = MutableAttributedString(card);
    if (m_hooks.textChanged)
        m_hooks.textChanged({ 0, oldLength }, m_text.length());
    // An edit range that ends past the new text is cleared.
    if (maxRange(m_editRange) > m_text.length())
        setEditRange({});
    else if (m_editRange.length > 0) {
        // The field may have grown or shrunk with the new card: take its whole run again.
        Range run;
        // When the field's start no longer has a value, the old edit range is kept as it was.
        if (!fieldAtIndex(m_editRange.location, &run).isEmpty())
            setEditRange(run);
    }
    // Re-clips the old selection to the new length and refreshes the typing attributes.
    setSelectedRange(m_selectedRange);
}

void RecipeEditingModel::reloadCard()
{
    if (!m_recipe)
        return;
    // Typing recorded against the old card would land in the wrong place.
    if (m_undoManager)
        m_undoManager->removeAllActions();
    // setCard also drops the typing run and line steps, matching the cleared undo actions.
    setCard(m_recipe->attributedString());
}

bool RecipeEditingModel::setString(const AttributedString& card)
{
    // Only while a recipe is shown is an empty card refused; with no recipe any card is taken.
    if (card.length() == 0 && m_recipe)
        return false;
    setCard(card);
    return true;
}

void RecipeEditingModel::writeCardToRecipe(const std::function<void()>& andThen)
{
    if (!m_recipe)
        return;
    const ManagedObjectContext* context = m_recipe->managedObjectContext();
    // Recipe writes are grouped on the context's undo manager; while that manager is undoing or
    // redoing, `step` opens and closes no group and only runs the change.
    UndoManager* library = context ? context->undoManager() : nullptr;
    if (library && (library->isUndoing() || library->isRedoing()))
        library = nullptr;
    // A step of its own: nothing the current event did before joins it.
    const auto step = [library](const std::function<void()>& change) {
        // Closes every group the current event left open, so this change starts at grouping level
        // zero and merges into none of them.
        while (library && library->groupingLevel() > 0)
            library->endUndoGrouping();
        if (library)
            library->beginUndoGrouping();
        change();
        // Closes the group again, so later changes in the same event do not join this step.
        while (library && library->groupingLevel() > 0)
            library->endUndoGrouping();
    };
    // The card as it stood when typing left each line.
    for (const AttributedString& card : m_lineSteps.take())
        step([this, &card] { m_recipe->setAttributedString(card); });
    // The current card and `andThen` share the final group, so one undo takes back both.
    step([this, &andThen] {
        m_recipe->setAttributedString(m_text);
        if (andThen)
            andThen();
    });
}

// --- view state ---

void RecipeEditingModel::setEditable(bool editable)
{
    m_editable = editable;
    // Leaving sets the fields directly and notifies once, without marking the edit range as
    // changed.
    if (!editable) {
        m_isEditing = false;
        m_editRange = {};
        setSelectedRange({});
        editorChanged();
        return;
    }
    // With an empty edit range, tab starts its search at index 0 and chooses the first field.
    setEditRange({});
    tab();
    // If tab found no field, the edit range stays empty and the selection becomes {0, 0}.
    setSelectedRange(m_editRange);
    setIsEditing(true);
}

void RecipeEditingModel::setIsEditing(bool editing)
{
    m_isEditing = editing;
    editorChanged();
}

void RecipeEditingModel::setEditRange(Range range)
{
    m_editRange = range;
    // The flag stays set until the caller clears it through setEditRangeDidChange.
    m_editRangeDidChange = true;
    editorChanged();
}

void RecipeEditingModel::editorChanged()
{
    if (m_hooks.editorChanged)
        m_hooks.editorChanged();
}

Range RecipeEditingModel::clippedSelection(Range range, qsizetype length, bool* corrected)
{
    if (corrected)
        *corrected = false;
    // A caret at the end, or a range that ends with the text, is a sound selection.
    if (range.location <= length && range.length <= length - range.location)
        return range;
    if (corrected)
        *corrected = range.location != length;
    // Example with length 10: {12, 0} becomes {10, 0}; {4, 20} becomes {4, 6}; {4, 3} was returned
    // above unchanged.
    if (range.location >= length)
        return { length, 0 };
    const qsizetype remaining = length - range.location;
    return { range.location, range.length == Range::NotFound ? 0 : std::min(range.length, remaining) };
}

void RecipeEditingModel::setSelectedRange(Range range)
{
    bool corrected = false;
    m_selectedRange = clippedSelection(range, m_text.length(), &corrected);
    // A caret moved elsewhere (or a selection made) ends the typing run.
    if (m_typingRun && m_selectedRange != Range { maxRange(m_typingRun->inserted), 0 })
        m_typingRun.reset();
    if (corrected)
        Log::log(QStringLiteral("correcting out of range selection!"));
    updateTypingAttributes();
    if (m_hooks.selectionChanged)
        m_hooks.selectionChanged(m_selectedRange);
}

void RecipeEditingModel::changeSelection(Range proposed)
{
    const Range confined = selectionRangeForProposedRange(proposed);
    // Order: confined to the field first, then the delegate rule (which compares with the old
    // selection), then clipped by setSelectedRange.
    setSelectedRange(willChangeSelection(m_selectedRange, confined));
}

void RecipeEditingModel::updateTypingAttributes()
{
    // Empty text has no character to take attributes from.
    if (m_text.length() == 0) {
        m_typingAttributes.clear();
        return;
    }
    // As a text view: the selection's first character, else the one before the caret.
    qsizetype at = m_selectedRange.location;
    // Examples with 5 characters: caret at 3 reads index 2, selection {1, 2} reads index 1, caret
    // at 0 reads index 0, and caret at 5 reads index 4 through the min.
    if (m_selectedRange.length == 0 && at > 0)
        --at;
    m_typingAttributes = m_text.attributesAtIndex(std::min(at, m_text.length() - 1));
}

// --- user input ---

bool RecipeEditingModel::insertText(const QString& text)
{
    // With `m_typing` at No, applyChange registers a separate undo step for this insertion.
    return replaceCharactersInRange(m_selectedRange, text);
}

bool RecipeEditingModel::typeText(const QString& text)
{
    // Empty text goes through insertText, so it can neither join nor start a run.
    if (text.isEmpty())
        return insertText(text);
    const double now = RunLoop::currentTime();
    const Range at = m_selectedRange;
    const QString& string = m_text.string();
    // Joins only when the run's step can still be the last undo (something to undo, nothing to
    // redo), the caret sits right after the run, within TypingPause of the last accepted
    // keystroke, and the new character does not start a word or punctuation run. Example: after
    // typing "cup", a space 0.4 s later joins; the next letter after that space starts a new step.
    const bool joins = m_typingRun && m_undoManager && m_undoManager->canUndo() && !m_undoManager->canRedo()
        && at.length == 0 && at.location == maxRange(m_typingRun->inserted) && at.location > 0
        && now - m_lastTyped < TypingPause && !startsNewRun(string.at(at.location - 1), text.front());
    // applyChange reads and clears the flag; the reset after the call also covers a change the
    // rules refused, where applyChange never ran.
    m_typing = joins ? Typing::JoinsRun : Typing::StartsRun;
    const bool changed = insertText(text);
    m_typing = Typing::No;
    if (changed)
        m_lastTyped = now;
    return changed;
}

bool RecipeEditingModel::replaceCharactersInRange(Range range, const QString& text)
{
    // Clipped first so the rules only see a range inside the text.
    range = clippedSelection(range, m_text.length());
    // shouldChangeText may move the edit range; undo must restore the range as it stood before
    // that.
    const Range editRangeBefore = m_editRange;
    if (!shouldChangeText(range, text))
        return false;
    // Uses the typing attributes as they stand after the rules, which may have just replaced them
    // (typing over a placeholder takes its attributes without the grey).
    applyChange(range, AttributedString(text, m_typingAttributes), editRangeBefore);
    // A deletion leaves the caret at range.location; an insertion puts it after the new text, both
    // through the selection rules.
    changeSelection({ range.location + text.size(), 0 });
    return true;
}

void RecipeEditingModel::applyChange(
    Range range, const AttributedString& replacement, std::optional<Range> editRangeBefore)
{
    range = clippedSelection(range, m_text.length());
    // The old characters and the edit range and selection are captured before the text changes,
    // for the undo closure.
    const AttributedString old = m_text.attributedSubstringFromRange(range);
    const Range oldEdit = editRangeBefore.value_or(m_editRange);
    const Range oldSelection = m_selectedRange;
    // The typing flag applies to this one change; nested or later calls see No.
    const Typing typing = std::exchange(m_typing, Typing::No);
    // LineSteps is given the text before the change, so the card it may hold is the one from
    // before this edit.
    m_lineSteps.willChange(m_text, range);
    m_text.replaceCharactersInRange(range, replacement);
    if (m_hooks.textChanged)
        m_hooks.textChanged(range, replacement.length());
    if (m_hooks.edited)
        m_hooks.edited();
    // Without an undo manager there is no step to join, so the run is dropped.
    if (!m_undoManager) {
        m_typingRun.reset();
        return;
    }
    // Joining only widens the top step: typing "c", "u", "p" at 10 grows `inserted` from {10, 1}
    // to {10, 3}, and undo removes all three while restoring what the first keystroke replaced.
    if (typing == Typing::JoinsRun && m_typingRun) {
        m_typingRun->inserted.length += replacement.length();
        return;
    }
    // Shared between the undo closure and `m_typingRun`, so growth made through the run is what
    // the closure later undoes.
    auto step = std::make_shared<UndoStep>(
        UndoStep { { range.location, replacement.length() }, old, oldEdit, oldSelection });
    // The undo drops the run, puts the old characters back over the inserted ones, then restores
    // the edit range and selection, which applyChange itself leaves alone.
    m_undoManager->registerUndo([this, step] {
        m_typingRun.reset();
        applyChange(step->inserted, step->old);
        setEditRange(step->editRange);
        setSelectedRange(step->selection);
    });
    // A typing step becomes the run that later keystrokes may join; any other change ends the run.
    if (typing == Typing::StartsRun) {
        m_typingRun = step;
        m_undoManager->setActionName(QCoreApplication::translate("RecipeEditingModel", "Typing"));
    } else
        m_typingRun.reset();
}

void RecipeEditingModel::keyCommand(const QString& selector)
{
    // The delegate goes first; only when it declines do the two delete commands act here, and
    // every other unhandled selector does nothing.
    if (!doCommandBySelector(selector)) {
        // The text system's own actions that reach the text.
        const Range selection = m_selectedRange;
        if (selector == QLatin1String("deleteBackward:")) {
            // Backspace removes the selection, else the character before the caret; at location 0
            // nothing happens.
            if (selection.length > 0)
                replaceCharactersInRange(selection, {});
            else if (selection.location > 0)
                replaceCharactersInRange({ selection.location - 1, 1 }, {});
        } else if (selector == QLatin1String("deleteForward:")) {
            // Forward delete removes the selection, else the character after the caret; at the end
            // of the text nothing happens.
            if (selection.length > 0)
                replaceCharactersInRange(selection, {});
            else if (selection.location < m_text.length())
                replaceCharactersInRange({ selection.location, 1 }, {});
        }
        return;
    }
    static const QStringList followUps { QStringLiteral("insertTab:"), QStringLiteral("insertBacktab:"),
        QStringLiteral("insertNewline:"), QStringLiteral("insertNewlineIgnoringFieldEditor:") };
    // These commands were handled by the delegate, which may have moved the field, so the whole
    // new edit range is selected.
    if (m_isEditing && followUps.contains(selector))
        changeSelection(m_editRange);
}

RecipeEditingModel::Click RecipeEditingModel::mouseDown(QPointF point)
{
    // Without a layout nothing can be hit; with a layout but outside edit mode, the widget places
    // the caret itself.
    if (!m_layout || !m_editable)
        return m_layout ? Click::PlaceCaret : Click::Ignored;
    qsizetype index = m_layout->characterIndexForPoint(point);
    // A point past the last character hits no field.
    if (index == Range::NotFound || index >= m_text.length())
        return Click::Ignored;
    Range run;
    QString value = fieldAtIndex(index, &run);
    // Just past the chosen field, still inside its box: keep the field.
    if (value.isEmpty() && index > 0 && m_editRange.length > 0
        && m_layout->boundingRectForRange(m_editRange).adjusted(-2, -2, 2, 2).contains(point))
        value = fieldAtIndex(index - 1, &run);
    if (!value.isEmpty()) {
        setEditRange(run);
        setIsEditing(true);
        return Click::PlaceCaret;
    }
    // A click outside any field stops editing and collapses the selection with one notification; a
    // placeholder under the click still lets the widget place the caret.
    m_isEditing = false;
    setSelectedRange({});
    editorChanged();
    return hasPlaceholderAt(index) ? Click::PlaceCaret : Click::Ignored;
}

QRectF RecipeEditingModel::editBoxRect() const
{
    // No field chosen, or no layout, gives an empty rectangle.
    if (!m_layout || !m_isEditing || m_editRange.length == 0)
        return {};
    return m_layout->boundingRectForRange(m_editRange).adjusted(-2, -2, 2, 2);
}

// --- the view's own rules ---

Range RecipeEditingModel::selectionRangeForProposedRange(Range proposed) const
{
    // Outside edit mode a proposal passes unchanged.
    if (!m_editable)
        return proposed;
    const Range e = m_editRange;
    // Index of the proposal's last character: {3, 4} gives 6, and a caret {3, 0} gives 3.
    const qsizetype last = proposed.length > 0 ? maxRange(proposed) - 1 : proposed.location;
    // Counts maxRange(e) as inside, so a caret right after the field stays. Example with e {10,
    // 5}: {12, 3} stands, {8, 10} becomes {10, 5}, and {20, 2} has no overlap and stands.
    const auto inside = [e](qsizetype at) { return at >= e.location && at <= maxRange(e); };
    if (inside(proposed.location) && inside(last))
        return proposed;
    const Range overlap = intersection(proposed, e);
    return overlap.length > 0 ? overlap : proposed;
}

void RecipeEditingModel::insertPlaceholder(const QString& placeholder, Range range)
{
    range = clippedSelection(range, m_text.length());
    // The placeholder takes the attributes of the character at the range (or of the last
    // character) so it keeps the card's style, then is marked as placeholder and drawn light grey.
    QVariantMap attributes = m_text.length() > 0
        ? m_text.attributesAtIndex(std::min(range.location, m_text.length() - 1))
        : QVariantMap();
    attributes.insert(RVPlaceholderAttribute, RVPlaceholderAttribute);
    attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(QColor(Qt::lightGray)));
    // beginEditing and endEditing bracket the replacement as one storage edit.
    m_text.beginEditing();
    applyChange(range, AttributedString(placeholder, attributes));
    m_text.endEditing();
    // The edit range and selection cover the whole placeholder, so the next keystroke replaces it.
    const Range inserted { range.location, placeholder.size() };
    setEditRange(inserted);
    setSelectedRange(inserted);
}

// --- card helpers ---

QString RecipeEditingModel::fieldAtIndex(qsizetype index, Range* run) const
{
    // Out-of-range indices report a NotFound run and no value.
    if (index < 0 || index >= m_text.length()) {
        if (run)
            *run = { Range::NotFound, 0 };
        return {};
    }
    Range found;
    // The run is found even where the attribute is empty, so loops over fields can always step on
    // by maxRange(run).
    const QVariant value = m_text.attributeAtIndexLongestEffectiveRange(
        RVValueAttribute, index, &found, { 0, m_text.length() });
    if (run)
        *run = found;
    return isEmpty(value) ? QString() : value.toString();
}

bool RecipeEditingModel::hasPlaceholderAt(qsizetype index) const
{
    return index >= 0 && index < m_text.length()
        && !isEmpty(m_text.attributeAtIndex(RVPlaceholderAttribute, index));
}

QString RecipeEditingModel::listKeyForValue(const QString& value)
{
    // The ingredient group's value constant maps to "ingredients"; any other value drops its last
    // dotted part, so "a.b.c" gives "a.b" and "a" stays "a".
    if (value
        == ConstantManager::defaultManager().constantForKey(RVValueConstantKey, KRIngredientConstantGroup))
        return QStringLiteral("ingredients");
    const qsizetype dot = value.lastIndexOf(u'.');
    return dot < 0 ? value : value.left(dot);
}

QString RecipeEditingModel::classForListKey(const QString& listKey)
{
    if (listKey == QLatin1String("ingredients"))
        return QStringLiteral("RecipeIngredientMO");
    if (listKey == QLatin1String("directions"))
        return QStringLiteral("DirectionMO");
    if (listKey == QLatin1String("notes"))
        return QStringLiteral("NoteMO");
    return {};
}

QString RecipeEditingModel::placeholderForValue(const QString& value) const
{
    ConstantManager& constants = ConstantManager::defaultManager();
    // The placeholder text comes from the constant group that the value belongs to.
    return constants.constantForKey(RVPlaceholderConstantKey, constants.groupKeyForConstant(value));
}
