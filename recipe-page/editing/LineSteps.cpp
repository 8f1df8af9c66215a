/*
 * Keeps a copy of the card each time an edit lands on a different line from the edit before,
 * within a character cap, so the caller can replay the typing as one step per line.
 */
#include "LineSteps.h"

#include <algorithm>
#include <utility>

void LineSteps::willChange(const AttributedString& card, Range range)
{
    const QString& text = card.string();
    const qsizetype at = std::clamp<qsizetype>(range.location, 0, text.size());
    // One past the last newline before `at`, or 0 on the first line.
    const qsizetype lineStart = at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
    if (m_lineStart >= 0 && lineStart != m_lineStart) {
        m_cards.push_back(card);
        m_held += card.length();
        while (m_held > kHeldCharacters && !m_cards.empty()) {
            m_held -= m_cards.front().length();
            m_cards.erase(m_cards.begin());
        }
    }
    m_lineStart = lineStart;
}

std::vector<AttributedString> LineSteps::take()
{
    m_held = 0;
    return std::exchange(m_cards, {});
}

void LineSteps::reset()
{
    m_lineStart = -1;
    m_held = 0;
    m_cards.clear();
}
