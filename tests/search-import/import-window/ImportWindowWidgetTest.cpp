// The import window as a user works it on the offscreen platform: paste, import,
// and find the recipe in the library with its ingredient lines parsed.

#include "ImportArea.h"
#include "ImportController.h"
#include "ImportFixture.h"
#include "ImportWindowOutlets.h"
#include "IngredientMO.h"
#include "RecipeIngredientMO.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{

// The pasted recipe: a title, a "Serves 4" line, seven ingredient lines under "Ingredients", and
// under "Directions" one plain sentence followed by three numbered steps. The checks below expect
// 7 ingredient lines and 4 directions.
const char* const kPancakes
    = "Buttermilk Pancakes\n"
      "Serves 4\n"
      "\n"
      "Ingredients\n"
      "2 cups all-purpose flour\n"
      "2 tablespoons sugar\n"
      "1 teaspoon baking soda\n"
      "1/2 teaspoon salt\n"
      "2 cups buttermilk\n"
      "2 eggs\n"
      "3 tablespoons butter, melted\n"
      "\n"
      "Directions\n"
      "Make them on a Sunday morning.\n"
      "1. Whisk the flour, sugar, baking soda and salt in a large bowl.\n"
      "2. Beat the buttermilk, eggs and butter in another bowl, then stir them in.\n"
      "3. Cook on a hot griddle until bubbles form, then turn and cook until golden.\n";

class ImportWindowWidgetTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // The outlets reach the services double, and showRecipe records each recipe the controller
        // hands on into shown, so the test can see which recipe was shown and how many times.
        controller = std::make_unique<ImportController>(
            withStore(services, ImportController::Outlets { .showRecipe = [this](ManagedObject* recipe) {
                shown.append(recipe);
            } }));
        // The window is sized and shown so the view lays out its text, giving the glyph and area
        // rectangles compared in pasteAndFindTheAreas a real geometry.
        controller->importWindow()->resize(700, 900);
        controller->importWindow()->show();
    }

    // Pastes the text as the user would; the window places its areas by itself, the name's
    // over the title line.
    void pasteAndFindTheAreas(const QString& text, const QString& name, const QStringList& keys)
    {
        // controller->paste() takes its text from the system clipboard, so the text must be placed
        // there first.
        QApplication::clipboard()->setText(text);
        controller->paste();
        RecipeImportView* view = controller->importView();
        QStringList placed;
        ImportArea* nameArea = nullptr;
        // Keys are gathered in the order currentImportAreas returns them, and ASSERT_EQ compares
        // whole ordered lists, so the expected keys must be in that order too.
        for (const auto& area : view->currentImportAreas()) {
            placed.append(area->key());
            if (area->key() == QLatin1String("Name"))
                nameArea = area.get();
        }
        ASSERT_EQ(placed, keys);
        ASSERT_TRUE(nameArea);
        // The first occurrence of the name is used; if it is absent, indexOf gives -1 and
        // ASSERT_GE stops here.
        const qsizetype at = view->string().indexOf(name);
        ASSERT_GE(at, 0);
        const QRectF line = view->textLayout().boundingRectForGlyphRange({ at, name.size() });
        // The Name area must sit over the title: the centre of the title's glyph rectangle has to
        // fall inside the area's frame.
        EXPECT_TRUE(nameArea->frame().contains(line.center()));
    }

    RecipeMO* theImportedRecipe()
    {
        // This returns null unless exactly one recipe was imported, so importing nothing or
        // importing twice both fail the ASSERT_TRUE that follows.
        const QList<ManagedObject*> imported = recipesIn(services.imported);
        return imported.size() == 1 ? dynamic_cast<RecipeMO*>(imported.first()) : nullptr;
    }

    std::unique_ptr<ImportController> controller;
    QList<ManagedObject*> shown;
};

TEST_F(ImportWindowWidgetTest, PastedRecipeLandsInTheLibraryWithItsIngredientsParsed)
{
    // The ASSERTs inside the helper only return from the helper, so ASSERT_NO_FATAL_FAILURE is
    // what stops the test when one of them fails.
    ASSERT_NO_FATAL_FAILURE(pasteAndFindTheAreas(QString::fromUtf8(kPancakes), "Buttermilk Pancakes",
        { "Ingredients", "Directions", "Name", "Yield" }));
    ASSERT_TRUE(controller->importButton()->isEnabled());

    controller->importButton()->click();

    RecipeMO* recipe = theImportedRecipe();
    ASSERT_TRUE(recipe);
    EXPECT_EQ(shown, QList<ManagedObject*>({ recipe }));
    EXPECT_TRUE(recipesIn(services.library).contains(recipe));
    // No pending changes left in the context means the import was saved.
    EXPECT_FALSE(context->hasChanges()) << "saved";
    EXPECT_EQ(recipe->valueForKey("name").toString(), "Buttermilk Pancakes");
    // The yield keeps only the number from "Serves 4".
    EXPECT_EQ(recipe->valueForKey("yield").toString(), "4");
    const QList<ManagedObject*> lines = recipe->sortedItemsForKey("ingredients");
    ASSERT_EQ(lines.size(), 7);
    const struct {
        const char* amount;
        const char* measure;
        const char* ingredient;
    } expected[] = {
        { "2", "cups", "all-purpose flour" },
        { "2", "tablespoons", "sugar" },
        { "1", "teaspoon", "baking soda" },
        { "1/2", "teaspoon", "salt" },
        { "2", "cups", "buttermilk" },
        { "2", "", "egg" },
        { "3", "tablespoons", "butter" },
    };
    // "2 eggs" has no measure and its ingredient is singular "egg". The ", melted" after butter is
    // not part of the ingredient's name.
    for (int i = 0; i < 7; ++i) {
        auto* line = dynamic_cast<RecipeIngredientMO*>(lines.at(i));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->amount(), expected[i].amount) << i;
        EXPECT_EQ(line->measure(), expected[i].measure) << i;
        ASSERT_TRUE(line->baseIngredient()) << i;
        EXPECT_EQ(line->baseIngredient()->name(), expected[i].ingredient) << i;
    }
    // The sentence under "Directions" reads as a step like the numbered ones.
    EXPECT_EQ(recipe->sortedItemsForKey("directions").size(), 4);
    // Once the import completes, the window is hidden and the view holds no areas.
    EXPECT_FALSE(controller->importWindow()->isVisible());
    EXPECT_EQ(controller->importView()->areaCount(), 0);
}

// A real recipe from the evaluation data, when it is at hand.
TEST_F(ImportWindowWidgetTest, RecipeFromTheEvaluationData)
{
    // KITCHORA_SOURCE_DIR is joined to the path at compile time. When the file is missing, the
    // test is skipped rather than failed.
    QFile file(
        QStringLiteral(KITCHORA_SOURCE_DIR "/../shared/evaldata/recipes/recipe-scrapers/expected.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    // Only the first record of the JSON-lines file is used.
    const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
    const QString title = record.value("title").toString();
    QStringList ingredients;
    for (const QJsonValue& line : record.value("ingredients").toArray())
        ingredients.append(line.toString());
    QStringList steps;
    for (const QJsonValue& step : record.value("instructions_list").toArray())
        steps.append(step.toString());
    ASSERT_FALSE(title.isEmpty());
    ASSERT_GE(ingredients.size(), 3);
    // The text has no serving line, so no Yield area is expected. The "Instructions" heading still
    // maps to the "Directions" key.
    const QString text = title + QStringLiteral("\n\nIngredients\n") + ingredients.join(u'\n')
        + QStringLiteral("\n\nInstructions\n") + steps.join(u'\n') + u'\n';

    ASSERT_NO_FATAL_FAILURE(pasteAndFindTheAreas(text, title, { "Ingredients", "Directions", "Name" }));
    controller->importButton()->click();

    RecipeMO* recipe = theImportedRecipe();
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->valueForKey("name").toString(), title);
    const QList<ManagedObject*> lines = recipe->sortedItemsForKey("ingredients");
    // The block the window found by itself holds most of the lines, each parsed.
    EXPECT_GE(lines.size(), ingredients.size() * 2 / 3);
    int withIngredient = 0;
    for (ManagedObject* item : lines) {
        auto* line = dynamic_cast<RecipeIngredientMO*>(item);
        if (line && line->baseIngredient() && !line->baseIngredient()->name().isEmpty())
            ++withIngredient;
    }
    // The same two-thirds share, taken of the parsed lines, must name an ingredient: of 6 lines,
    // at least 4.
    EXPECT_GE(withIngredient, int(lines.size()) * 2 / 3);
    EXPECT_FALSE(recipe->sortedItemsForKey("directions").isEmpty());
}

} // namespace
