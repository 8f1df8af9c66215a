// The recipe controller's side of printing: the shown recipe's card, built from the store, goes to
// the printer through the page's text view, which posts the notification that counts the cooking.
#include "PrintingSupport.h"
#include "RVRecipeView.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeMO.h"

#include <QPrinter>

AttributedString RecipeController::cardToPrint()
{
    // What is typed belongs on paper, the edit placeholders do not.
    setEditable(false);
    auto* recipe = dynamic_cast<RecipeMO*>(currentRecipe());
    if (!recipe)
        return {};
    recipe->setCached(false);
    return recipe->attributedString();
}

bool RecipeController::printRecipePage(const std::function<bool(QPrinter&)>& runPrintPanel)
{
    auto* page = static_cast<RVRecipeView*>(recipePage());
    QPrinter& printer = PrintingSupport::sharedPrintInfo();
    bool accepted = false;
    const bool printed = PrintingSupport::print(
        cardToPrint(), printer,
        [&](QPrinter& chosen) {
            accepted = runPrintPanel ? runPrintPanel(chosen) : false;
            return accepted;
        },
        page->textView());
    if (accepted && !printed)
        present(tr("The recipe could not be printed."));
    return printed;
}
