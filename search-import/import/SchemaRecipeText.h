#pragma once

#include "SchemaRecipeLocator.h"

#include <QList>
#include <QString>

class SchemaRecipe;

// A page's own recipe data written out as the text of a recipe (name, yield, times, ingredients,
// steps, tips), with where each field stands in it: what the import window shows for a page whose
// visible text lacks the recipe its data holds (a recipe drawn by the page's scripts). Pure; any
// thread.
class SchemaRecipeText
{
public:
    QString text;
    // Whole lines of `text`, one per field it holds, in the order of the text; the times share
    // one placement (each line names its time, as the import reads them).
    QList<SchemaRecipeLocator::Placement> placements;

    static SchemaRecipeText fromRecipe(const SchemaRecipe& recipe);

    // Whether the page's visible text lacks the recipe its data holds: the data lists
    // ingredients and the text shows fewer than half of them where the locator looks for them.
    static bool textLacksRecipe(const SchemaRecipe& recipe, const QString& visibleText);
};
