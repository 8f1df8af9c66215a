// A recipe pasted into the import window keeps, for each ingredient line, the ingredient a cook
// reads in it: a known name that stands inside another word of the line ("pea" in "pears",
// "pork sausage" in "sausagemeat", "bread" in "breadcrumbs") names nothing; a plural still names
// the known singular. What the lines name is in the store after quit, and the next start shows it.

#include "ImportWindowDriving.h"
#include "Journey.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeImportView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace
{

using namespace ImportWindowDriving;

const QString kName = QStringLiteral("Pear and Sausage Crumble");
const QString kText = QStringLiteral(R"(Pear and Sausage Crumble
Serves 4

3 English pears, peeled and cored
75g wholemeal breadcrumbs
500g pork sausagemeat
2 tbsp cheeses, grated

1. Heat the oven to 180C and butter a baking dish.
2. Bake the pears and sausagemeat under the crumbs for 30 minutes.
)");

// The ingredient each stored line of the recipe names, in the recipe's order.
QStringList storedIngredientNames(ManagedObject* recipe)
{
    QList<ManagedObject*> lines = recipe->objectsForKey(QStringLiteral("ingredients"));
    std::sort(lines.begin(), lines.end(), [](ManagedObject* a, ManagedObject* b) {
        return a->valueForKey(QStringLiteral("index")).toInt()
            < b->valueForKey(QStringLiteral("index")).toInt();
    });
    QStringList names;
    for (ManagedObject* line : lines)
        names.append(line->valueForKeyPath(QStringLiteral("baseIngredient.name")).toString());
    return names;
}

using IngredientNamesJourney = Journey;

TEST_F(IngredientNamesJourney, PastedLinesNameNoIngredientHiddenInsideAnotherWord)
{
    start();
    QApplication::clipboard()->clear();
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    ASSERT_TRUE(shownImportWindow()) << "File > Import… showed no import window";
    auto copied = std::make_unique<QMimeData>();
    copied->setText(kText);
    pasteWithKeys(*shownImportView(), std::move(copied));
    settle();
    QPushButton* import = importButtonIn(*shownImportWindow());
    ASSERT_TRUE(import && import->isEnabled()) << "Import is disabled";
    QTest::mouseClick(import, Qt::LeftButton);
    settle();
    quitByMenu();

    {
        const auto library = readStore();
        ManagedObject* recipe = library->recipeNamed(kName);
        ASSERT_TRUE(recipe) << "stored: " << joined(library->recipeNames());
        EXPECT_EQ(joined(storedIngredientNames(recipe)), "pear | breadcrumbs | pork | cheese");
    }

    start();
    clickRecipe(kName);
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("500g pork sausagemeat")))
        << "not on the page after a restart";
}

} // namespace
