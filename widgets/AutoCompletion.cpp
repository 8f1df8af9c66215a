/*
 * Turns a text field's edits into a delayed inline completion. Each edit arrives through
 * shouldChangeText, either directly or through textEdited, which works out the edit by comparing
 * texts; it records only whether that edit deleted text. textDidChange restarts a run-loop timer,
 * and when the timer fires, autocomplete asks the provider and passes any proposal to the apply
 * callback. The pending callback captures this, so the destructor cancels it.
 */
#include "AutoCompletion.h"

#include "IsEmpty.h"

AutoCompletion::AutoCompletion(Text text, Apply apply)
    : m_text(std::move(text))
    , m_apply(std::move(apply))
{
}

AutoCompletion::~AutoCompletion()
{
    cancel();
}

void AutoCompletion::cancel()
{
    if (m_pending)
        RunLoop::cancel(m_pending);
    m_pending = 0;
}

void AutoCompletion::shouldChangeText(int start, int length, const QString& replacement)
{
    // An edit counts as a deletion when it inserts no more characters than it removes: one letter
    // typed over three selected ones counts, while one letter typed at a bare cursor (length 0)
    // does not.
    m_deletedText = replacement.size() <= length;
    // Typing over the proposed tail continues what the user typed.
    if (!replacement.isEmpty() && m_userStart >= 0 && start == m_userStart + m_userLength)
        m_deletedText = false;
}

void AutoCompletion::textEdited(const QString& before, const QString& after)
{
    // Finds the common prefix, then the common suffix, capped so the two never overlap. For
    // "Butter" to "Buter" that gives prefix 3 and suffix 2, so the edit is: start 3, length 1,
    // replacement "", which is a deletion.
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    shouldChangeText(
        int(prefix), int(before.size() - prefix - suffix), after.mid(prefix, after.size() - prefix - suffix));
}

void AutoCompletion::textDidChange()
{
    // Only one completion is ever pending, and each change of the text starts the delay again.
    cancel();
    m_pending = RunLoop::postAfterDelay(m_delay, [this] {
        m_pending = 0;
        if (const std::optional<Proposal> proposal = autocomplete(); proposal && m_apply)
            m_apply(*proposal);
    });
}

std::optional<AutoCompletion::Proposal> AutoCompletion::autocomplete()
{
    // A deletion suppresses exactly one completion and is then forgotten.
    if (m_deletedText) {
        m_deletedText = false;
        return std::nullopt;
    }
    if (!m_provider || !m_text)
        return std::nullopt;
    const QString text = m_text();
    const std::optional<QString> completion = m_provider(text);
    if (!completion || isEmpty(*completion) || *completion == text)
        return std::nullopt;
    // The search ignores case. Typed "but" is found at 0 in "Butter", so "ter" is selected from 3.
    // When it is not found, m_userStart becomes -1, the typing-over rule in shouldChangeText is
    // off, and the whole text is selected.
    const qsizetype found = completion->indexOf(text, 0, Qt::CaseInsensitive);
    m_userStart = int(found);
    m_userLength = found >= 0 ? int(text.size()) : 0;
    return Proposal { *completion, found >= 0 ? int(found + text.size()) : 0 };
}
