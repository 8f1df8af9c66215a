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
    // Read after the card: making it writes back what was being typed, the name included.
    const AttributedString card = cardToPrint();
    const QString name
        = currentRecipe() ? currentRecipe()->valueForKey(QStringLiteral("name")).toString() : QString();
    bool accepted = false;
    const bool printed = PrintingSupport::print(
        card, printer,
        [&](QPrinter& chosen) {
            // The panel offers the recipe's name for a PDF; the print job is titled by the name itself.
            chosen.setDocName(PrintingSupport::pdfDocumentName(name));
            accepted = runPrintPanel ? runPrintPanel(chosen) : false;
            chosen.setDocName(name);
            return accepted;
        },
        page->textView());
    if (accepted && !printed)
        present(tr("The recipe could not be printed."));
    return printed;
}
