#pragma once

#include "AttributedString.h"
#include "Range.h"

#include <vector>

// The card as it stood each time typing left one line for another, so that the recipe can take a
// stretch of typing a line at a time: once editing ends, each line is an undo step of its own.
class LineSteps
{
public:
    // Cards held at once, in characters; beyond it the oldest go, and their lines join the next.
    static constexpr qsizetype kHeldCharacters = 4'000'000;

    // `range` of `card` is about to change.
    void willChange(const AttributedString& card, Range range);
    // The cards passed through since the last take, oldest first.
    std::vector<AttributedString> take();
    // The card was shown anew: what was held belongs to another card.
    void reset();

private:
    qsizetype m_lineStart = -1;
    qsizetype m_held = 0;
    std::vector<AttributedString> m_cards;
};
