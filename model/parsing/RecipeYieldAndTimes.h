#pragma once

#include <QString>
#include <QStringView>

// The yield and the times a recipe's text states, as values: "Serves 4. Prep 10 minutes, cook 25
// minutes." is a yield of 4, a preparation time of 10 minutes and a cook time of 25. Pages write
// these lines in many ways ("Servings: 6 sandwiches", "TOTAL30 minutes", "Total Time 1 hour 25
// mins", "PT1H25M"); what a recipe stores is the value alone, a time as a cook reads it ("1 hour
// 25 minutes"). Nutrition lines ("Calories Per Serving: 422 kcal") state neither. Pure; any thread.
class RecipeYieldAndTimes
{
public:
    // What a text without words that say so was taken as: a bare "6" is a yield in a yield's
    // place, a bare "40 minutes" a total time anywhere.
    enum class Field { Yield, Time };

    QString yield; // "6 sandwiches", "24"; empty when the text states none
    int prepMinutes = -1; // -1: not stated
    int cookMinutes = -1;
    // The total the text states, else preparation plus cook; -1 when none of them is stated.
    int totalMinutes = -1;

    bool hasTime() const { return prepMinutes >= 0 || cookMinutes >= 0 || totalMinutes >= 0; }
    bool isEmpty() const { return yield.isEmpty() && !hasTime(); }

    static RecipeYieldAndTimes ofText(QStringView text, Field field);
    // The yield a word that says so puts before its number, wherever it stands in the line:
    // "Servings: 10 servings" after a card's times ("minutes Servings: 10 servings Calories: 218"),
    // a label run into its value ("Servings1", "hrServings: 12 rolls"); empty when no such word
    // gives one ("4 people", a number in a sentence).
    static QString labelledYield(QStringView text);
    // How many of the preparation, cook and total times the text states after words that say so
    // ("Prep Time 15 mins Cook Time 5 mins Total Time 20 mins": 3; "15 minutes": 0).
    static int labelledTimeCount(QStringView text);

    // Minutes of the first duration in the text ("1 hr 25 mins", "PT1H25M", "1 1/2 hours"); -1
    // when it holds none.
    static int minutesOfText(QStringView text);
    // "1 hour 25 minutes", "2 days 3 hours", "1 minute"; empty for a negative count.
    static QString durationText(int minutes);
    // A piece of a value that a page broke over lines, alone on its line: a number, a unit of time
    // or a yield's noun ("15", "minutes", "mins", "1 hr", "8 servings"), with nothing else.
    static bool isValueFragment(QStringView line);
    // A line of nutrition facts: calories, kcal, protein, fat, "per serving"...
    static bool isNutritionLine(QStringView line);
    // The line up to its first word of nutrition facts; the whole line when it holds none.
    static QStringView beforeNutrition(QStringView line);
    // A nutrition line that states a yield before its facts: "Servings: 8 servings Calories:
    // 594kcal", as recipe cards copied as text run their lines together.
    static bool statesYieldBeforeNutrition(QStringView line);
};
