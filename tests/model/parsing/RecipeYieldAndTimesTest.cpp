// A recipe's yield and times as values, from the ways pages write them.
#include "RecipeYieldAndTimes.h"

#include <gtest/gtest.h>

using Field = RecipeYieldAndTimes::Field;

TEST(RecipeYieldAndTimesTest, LinesGiveTheirValues)
{
    const struct {
        const char* text;
        // The field is the one the text was found under; "4 servings" given as a time still yields
        // "4 servings", and a bare "6" given as a yield is read as one.
        Field field;
        const char* yield;
        // A case expects -1 for a time the text never states, yet a total even where none is
        // written: "Prep 10 minutes, cook 25 minutes" sums to 35, and a lone cook time of 70 is
        // also the total.
        int prep, cook, total;
    } cases[] = {
        { "Servings: 6 sandwiches", Field::Yield, "6 sandwiches", -1, -1, -1 },
        { "Makes 24", Field::Yield, "24", -1, -1, -1 },
        { "6", Field::Yield, "6", -1, -1, -1 },
        { "Yield: 1 loaf (8 slices)", Field::Yield, "1 loaf (8 slices)", -1, -1, -1 },
        { "Serves 4-6", Field::Yield, "4-6", -1, -1, -1 },
        { "Serves four", Field::Yield, "four", -1, -1, -1 },
        { "4 servings", Field::Time, "4 servings", -1, -1, -1 },
        { "Serves 4. Prep 10 minutes, cook 25 minutes.", Field::Yield, "4", 10, 25, 35 },
        { "TOTAL30 minutes", Field::Time, "", -1, -1, 30 },
        { "Total Time 1 hour 25 mins", Field::Time, "", -1, -1, 85 },
        { "PT1H25M", Field::Time, "", -1, -1, 85 },
        { "Total: PT1H25M", Field::Time, "", -1, -1, 85 },
        { "Prep 15 mins / Cook 25 mins / Total 40 mins", Field::Time, "", 15, 25, 40 },
        { "Prep Time\n15 mins\nCook Time\n25 mins", Field::Time, "", 15, 25, 40 },
        { "Cook Time: 1 hour, 10 minutes", Field::Time, "", -1, 70, 70 },
        { "1 1/2 hours", Field::Time, "", -1, -1, 90 },
        { "Ready in 10-15 minutes", Field::Time, "", -1, -1, 15 },
        { "10 mins prep", Field::Time, "", 10, -1, 10 },
        { "Prep 20 min, chill 2 hours", Field::Time, "", 20, -1, 20 },
        { "Servings 6\nCalories 458 kcal", Field::Yield, "6", -1, -1, -1 },
        { "Time", Field::Time, "", -1, -1, -1 },
        { "Serves", Field::Yield, "", -1, -1, -1 },
    };
    // A range is read at its upper end, so "Ready in 10-15 minutes" gives 15; a chill time is no
    // part of the total, which stays at the prep's 20.
    for (const auto& c : cases) {
        const RecipeYieldAndTimes values = RecipeYieldAndTimes::ofText(QString::fromUtf8(c.text), c.field);
        EXPECT_EQ(values.yield, QString::fromUtf8(c.yield)) << c.text;
        EXPECT_EQ(values.prepMinutes, c.prep) << c.text;
        EXPECT_EQ(values.cookMinutes, c.cook) << c.text;
        EXPECT_EQ(values.totalMinutes, c.total) << c.text;
    }
}

TEST(RecipeYieldAndTimesTest, NutritionIsNeverAYield)
{
    for (const char* line : { "Calories 458 kcal", "Calories Per Serving: 422 kcal",
             "Protein: 12 g per serving", "Nutrition facts (per serving): 300 cal" }) {
        EXPECT_TRUE(RecipeYieldAndTimes::isNutritionLine(QString::fromUtf8(line))) << line;
        // Asked for a yield, ofText is expected to give an empty result for these lines, so a
        // calorie count is never taken for servings.
        EXPECT_TRUE(RecipeYieldAndTimes::ofText(QString::fromUtf8(line), Field::Yield).isEmpty()) << line;
    }
    EXPECT_FALSE(RecipeYieldAndTimes::isNutritionLine(u"Servings: 6 sandwiches"));
}

// Recipe cards copied as text run the yield and the nutrition facts into one line: the yield
// before the facts is read, the facts never are.
TEST(RecipeYieldAndTimesTest, AYieldRunIntoNutritionFactsIsRead)
{
    const struct {
        const char* line;
        const char* yield;
        // Only a yield followed in the same line by nutrition facts makes this true; "Servings: 8
        // servings" alone has a yield but gives false.
        bool statesYield; // statesYieldBeforeNutrition
    } cases[] = {
        { "Servings: 8 servings Calories: 594kcal", "8 servings", true },
        { " minutes Servings: 10 people Calories: 273kcal Author: Kris", "10 people", true },
        { "Serves 4 | 320 calories per serving", "4", true },
        { "Calories 458 kcal", "", false },
        { "Calories Per Serving: 422 kcal", "", false },
        { "Servings: 8 servings", "8 servings", false },
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // The yield stops where the facts or an author's label begin, so " minutes Servings: 10
        // people Calories: ..." gives "10 people".
        EXPECT_EQ(RecipeYieldAndTimes::ofText(line, Field::Yield).yield.toStdString(), c.yield) << c.line;
        EXPECT_EQ(RecipeYieldAndTimes::statesYieldBeforeNutrition(line), c.statesYield) << c.line;
    }
}

TEST(RecipeYieldAndTimesTest, DurationsReadAsACookSays)
{
    const struct {
        int minutes;
        const char* text;
    } cases[] = {
        { 0, "0 minutes" },
        { 1, "1 minute" },
        { 85, "1 hour 25 minutes" },
        { 120, "2 hours" },
        { 24 * 60 + 61, "1 day 1 hour 1 minute" },
        { -1, "" },
    };
    // Each unit is singular for 1 and plural otherwise, units of zero are left out unless the
    // whole is zero, and -1 gives an empty text; 1501 minutes is 1 day, 1 hour, 1 minute.
    for (const auto& c : cases)
        EXPECT_EQ(RecipeYieldAndTimes::durationText(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
    // Words around the numbers are passed over and abbreviated units read: 1 hr and 5 min are 60 +
    // 5 = 65; text with no number gives -1.
    EXPECT_EQ(RecipeYieldAndTimes::minutesOfText(u"about 1 hr 5 min"), 65);
    EXPECT_EQ(RecipeYieldAndTimes::minutesOfText(u"overnight"), -1);
}

TEST(RecipeYieldAndTimesTest, ValuesSplitOverLinesOrRunTogetherAreRead)
{
    const struct {
        const char* text;
        const char* yield;
        int prep, cook, total;
    } cases[] = {
        { "Cook Time\n1\nhour", "", -1, 60, 60 },
        { "minutesTotal Time: 35 minutes", "", -1, -1, 35 },
        { "Yield: 4 servings 1x", "4 servings", -1, -1, -1 },
        { "Servings 6\nAuthor: Jo", "6", -1, -1, -1 },
        { "Servings: 36 Cookies Author: Corrie", "36 Cookies", -1, -1, -1 },
        { "Total Time12m Prep Time10 m", "", 10, -1, 12 },
        // A recipe card's copy: each unit twice, and a value's pieces each on a line.
        { "Total Time 1 hour hr 45 minutes mins", "", -1, -1, 105 },
        { "Prep Time 15\nminutes\nmins\nCook Time 1\nhour\nhr 30\nminutes\nmins", "", 15, 90, 105 },
    };
    // Each text is read as a time, yet a yield in it is still found; "Yield: 4 servings 1x" drops
    // the trailing "1x", and "Total Time12m" is read though label and value touch.
    for (const auto& c : cases) {
        const RecipeYieldAndTimes values
            = RecipeYieldAndTimes::ofText(QString::fromUtf8(c.text), Field::Time);
        EXPECT_EQ(values.yield, QString::fromUtf8(c.yield)) << c.text;
        // A unit written twice counts once: "1 hour hr 45 minutes mins" is 60 + 45 = 105, not
        // twice that.
        EXPECT_EQ(values.prepMinutes, c.prep) << c.text;
        EXPECT_EQ(values.cookMinutes, c.cook) << c.text;
        EXPECT_EQ(values.totalMinutes, c.total) << c.text;
    }
}

TEST(RecipeYieldAndTimesTest, PiecesOfAValueAreToldFromLinesOfTheirOwn)
{
    // A fragment holds only part of a value: a number, a unit, a number with a unit, a fraction or
    // a yield's count with its noun.
    for (const char* line : { "15", "minutes", "mins", "hr 30", "1 hr", "8 servings", "½", "+ 10" })
        EXPECT_TRUE(RecipeYieldAndTimes::isValueFragment(QString::fromUtf8(line))) << line;
    // A label, an ingredient, a sentence or an empty line is no fragment, nor is a line of 26
    // digits, though the short "15" is one.
    for (const char* line :
        { "", "2 eggs", "Calories", "Prep Time 15", "Servings", "Serve warm.", "12345678901234567890123456" })
        EXPECT_FALSE(RecipeYieldAndTimes::isValueFragment(QString::fromUtf8(line))) << line;
}

// A card copied as text runs its fields into one line; a yield counts there only after a word
// that says so, wherever that word stands, so that a number in a sentence or a lone "4 people"
// is none.
TEST(RecipeYieldAndTimesTest, AYieldAfterItsLabelIsFoundAnywhereInALine)
{
    const struct {
        const char* line;
        const char* yield;
    } cases[] = {
        { "Author: Ashlea  Prep Time: 20 minutes  Total Time: 45 minutes  Yield: 8 1x", "8" },
        { "yield: 12 SERVINGS prep time: 25 MINUTES total time: 37 MINUTES", "12 SERVINGS" },
        { " minutes Servings: 10 servings Calories: 218kcal Author: Dorothy", "10 servings" },
        { " hrServings: 12 rolls", "12 rolls" },
        { "Yield: makes about 10 pancakes 1x", "10 pancakes" },
        { "4 people", "" },
        { "Bake 2 trays for 20 minutes", "" },
        { "Calories Per Serving: 422 kcal", "" },
        { "Prep Time: 20 minutes", "" },
    };
    // A yield label is found even glued to the word before it, as in " hrServings: 12 rolls", and
    // "makes about" before the count is dropped; "Calories Per Serving" is no such label.
    for (const auto& c : cases)
        EXPECT_EQ(RecipeYieldAndTimes::labelledYield(QString::fromUtf8(c.line)).toStdString(), c.yield)
            << c.line;
}

// A card's line states its times after their words, as no sentence does; some cards write a
// duration as hours and minutes after its label ("Prep Time: 00:20"), which a clock's time is not.
TEST(RecipeYieldAndTimesTest, TimesAfterTheirLabelsAreCountedAndReadAsDurations)
{
    const struct {
        const char* line;
        // Counts the durations that follow a time label; "Rest Time 24 hrs" is not among the first
        // case's three, whose total is 24 × 60 + 20 = 1460.
        int labelled;
        int prep, cook, total;
    } cases[] = {
        { " Difficulty: Beginner  Prep Time 15 mins Cook Time 5 mins Rest Time 24 hrs Total Time 24 hrs 20 "
          "mins",
            3, 15, 5, 1460 },
        { "Prep Time: 00:20 Cook Time: 01:00 Total Time: 1 hour 20 minutes", 3, 20, 60, 80 },
        { "Cook Time: 1:05", 1, -1, 65, 65 },
        // Hours and minutes with the unit of the hours after them.
        { "Prep Time : 35m Cook Time : 40m Ready In : 1:15 h", 3, 35, 40, 75 },
        { "Ready in 1:30 hrs", 1, -1, -1, 90 },
        { "15 minutes", 0, -1, -1, 15 },
        { "Bake at 10:30 am", 0, -1, -1, -1 },
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // An unlabelled "15 minutes" counts 0 yet is still read as a total, while "Bake at 10:30
        // am" counts 0 and gives no time at all, so a clock time is not taken for a duration.
        EXPECT_EQ(RecipeYieldAndTimes::labelledTimeCount(line), c.labelled) << c.line;
        const RecipeYieldAndTimes values = RecipeYieldAndTimes::ofText(line, Field::Time);
        // "Ready In : 1:15 h" gives a total of 75 and "Prep Time: 00:20" a prep of 20, reading
        // hours before the colon and minutes after it.
        EXPECT_EQ(values.prepMinutes, c.prep) << c.line;
        EXPECT_EQ(values.cookMinutes, c.cook) << c.line;
        EXPECT_EQ(values.totalMinutes, c.total) << c.line;
    }
}
