// The cards kept as typing moves from line to line: each is the card before the first change of
// a new line, so the recipe can take the typing a line at a time.
#include "LineSteps.h"

#include <gtest/gtest.h>

namespace
{

struct Change {
    Range range;
    QString replacement;
};

struct Case {
    const char* name;
    QString card;
    std::vector<Change> changes;
    QStringList kept; // the cards held when the changes are done, oldest first
};

QStringList applied(LineSteps& steps, QString card, const std::vector<Change>& changes)
{
    for (const Change& change : changes) {
        steps.willChange(AttributedString(card), change.range);
        card.replace(change.range.location, change.range.length, change.replacement);
    }
    QStringList kept;
    for (const AttributedString& held : steps.take())
        kept.append(held.string());
    return kept;
}

} // namespace

TEST(LineStepsTest, KeepsTheCardEachTimeTypingMovesToAnotherLine)
{
    const Case cases[] = {
        { "words typed in one line keep nothing", "Soup\nBoil",
            { { { 4, 0 }, " Pot" }, { { 8, 0 }, " Hot" } }, {} },
        { "another line keeps the card as the first line left it", "Soup\nBoil",
            { { { 4, 0 }, " Pot" }, { { 13, 0 }, " well" } }, { "Soup Pot\nBoil" } },
        { "a new line made by Return belongs to the line before it", "Soup\nBoil",
            { { { 9, 0 }, " well" }, { { 14, 0 }, "\n" }, { { 15, 0 }, "Stir" } }, { "Soup\nBoil well\n" } },
        { "coming back to a line is a new step", "A\nB",
            { { { 1, 0 }, "a" }, { { 4, 0 }, "b" }, { { 2, 0 }, "!" } }, { "Aa\nB", "Aa\nBb" } },
        { "a change at the very start is the first line", "A\nB", { { { 3, 0 }, "b" }, { { 0, 0 }, ">" } },
            { "A\nBb" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineSteps steps;
        EXPECT_EQ(applied(steps, c.card, c.changes), c.kept);
    }
}

TEST(LineStepsTest, ATakeOrANewCardStartsAfresh)
{
    LineSteps steps;
    EXPECT_EQ(applied(steps, "A\nB", { { { 1, 0 }, "a" }, { { 4, 0 }, "b" } }), QStringList { "Aa\nB" });
    // Typing goes on in the line it was in: nothing more is kept.
    EXPECT_EQ(applied(steps, "Aa\nBb", { { { 5, 0 }, "b" } }), QStringList {});

    applied(steps, "A\nB", { { { 1, 0 }, "a" } });
    steps.reset();
    EXPECT_EQ(applied(steps, "Aa\nB", { { { 4, 0 }, "b" } }), QStringList {});
}

TEST(LineStepsTest, HeldCardsStayWithinTheirBudget)
{
    LineSteps steps;
    const QString big(LineSteps::kHeldCharacters / 5, QLatin1Char('x'));
    const QString card = big + QStringLiteral("\n") + big + QStringLiteral("\n");
    for (int i = 0; i < 6; ++i)
        steps.willChange(AttributedString(card), { i % 2 == 0 ? 0 : card.size() - 1, 0 });
    const std::vector<AttributedString> kept = steps.take();
    ASSERT_FALSE(kept.empty());
    qsizetype held = 0;
    for (const AttributedString& card : kept)
        held += card.length();
    EXPECT_LE(held, LineSteps::kHeldCharacters);
}
