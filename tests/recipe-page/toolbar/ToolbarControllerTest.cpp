// Cook counts a cooking that started, the buttons for the shown recipe need one, Add to Library takes only
// the web results, once; the strip's buttons at set-up.
#include "ToolbarController.h"

#include "CardFixture.h"
#include "MutableObjectSet.h"
#include "RecipeControllerService.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// The recipe page as the toolbar sees it: cooking starts when `starts` says so.
class CookingPage : public RecipeControllerService
{
public:
    // The shown recipe; null stands for nothing shown.
    ManagedObject* currentRecipe() override { return recipe; }
    bool fullScreen() const override { return cooking; }
    void toggleFullScreen() override
    {
        ++toggles;
        // Leaving cooking mode always works. Entering it works only when starts is true, and a
        // false value stands for a start the page refused.
        cooking = cooking ? false : starts;
    }
    void edit() override { ++edits; }
    bool editable() const override { return editing; }

    ManagedObject* recipe = nullptr;
    bool cooking = false;
    bool starts = true;
    bool editing = false;
    int toggles = 0;
    int edits = 0;
};

// A search result as the toolbar reads it. recipe is null for a web result whose recipe has not
// arrived.
struct Result {
    bool local;
    ManagedObject* recipe;
};

class ToolbarControllerTest : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        ToolbarController::Outlets outlets;
        outlets.recipeController = &page;
        outlets.selectedSearchResults = [this] {
            QList<ToolbarController::SearchResultAccess> selected;
            // Each access holds three functions over one element of results: read the local flag,
            // set it, and read the recipe. They capture the element by reference, so a flag the
            // toolbar sets shows up in results.
            for (Result& result : results)
                selected.append({ [&result] { return result.local; },
                    [&result](bool local) { result.local = local; }, [&result] { return result.recipe; } });
            return selected;
        };
        outlets.reselectSearchResults = [this] { ++reselections; };
        outlets.libraryCollection = [this] { return library; };
        outlets.blog = [this] { ++blogs; };
        outlets.present = [this] { ++presentations; };
        toolbar = std::make_unique<ToolbarController>(std::move(outlets));
    }

    void TearDown() override
    {
        toolbar.reset();
        CardFixture::TearDown();
    }

    // Reads the count through key-value access; an unset count reads as 0 through toInt.
    int cookCount(RecipeMO* recipe) { return recipe->valueForKey(QStringLiteral("cookCount")).toInt(); }
    bool inLibrary(ManagedObject* recipe)
    {
        return library->mutableSetValueForKey(QStringLiteral("recipes")).containsObject(recipe);
    }

    CookingPage page;
    std::unique_ptr<ToolbarController> toolbar;
    QList<Result> results;
    int reselections = 0;
    int blogs = 0;
    int presentations = 0;
};

TEST_F(ToolbarControllerTest, ACookingThatStartsCountsOnce)
{
    RecipeMO* pie = bareRecipe(QStringLiteral("Pie"));
    page.recipe = pie;
    // Entering cooking mode counts one cooking and stamps dateCooked.
    toolbar->cookButtonPressed();
    EXPECT_EQ(page.toggles, 1);
    EXPECT_TRUE(page.cooking);
    EXPECT_EQ(cookCount(pie), 1);
    EXPECT_TRUE(pie->valueForKey(QStringLiteral("dateCooked")).toDateTime().isValid());
    // Pressed again, it leaves cooking mode: no second cooking.
    toolbar->cookButtonPressed();
    EXPECT_FALSE(page.cooking);
    EXPECT_EQ(cookCount(pie), 1);
}

TEST_F(ToolbarControllerTest, ACookingThatDoesNotStartCountsNothing)
{
    RecipeMO* pie = bareRecipe(QStringLiteral("Pie"));
    page.recipe = pie;
    page.starts = false; // the window was not key, or the sheet was cancelled
    toolbar->cookButtonPressed();
    EXPECT_EQ(page.toggles, 1);
    EXPECT_EQ(cookCount(pie), 0);
    EXPECT_FALSE(pie->valueForKey(QStringLiteral("dateCooked")).toDateTime().isValid());
    page.recipe = nullptr;
    page.starts = true;
    toolbar->cookButtonPressed(); // nothing shown: no introduction, no cooking mode for nothing
    EXPECT_EQ(page.toggles, 1);
    EXPECT_FALSE(page.cooking);
}

TEST_F(ToolbarControllerTest, ButtonsForTheShownRecipeAreDisabledWithoutOneAndSayWhy)
{
    // With no recipe shown, each of the six buttons tied to the shown recipe must be disabled and
    // carry the same hint.
    toolbar->toolbarView();
    const QList<QToolButton*> forRecipe = { toolbar->cookButton(), toolbar->iChatButton(),
        toolbar->editButton(), toolbar->printButton(), toolbar->mailButton(), toolbar->blogButton() };
    for (QToolButton* button : forRecipe) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_EQ(button->toolTip(), QStringLiteral("Select a recipe first"));
    }
    // click() does nothing on a disabled button, so none of these clicks reach an outlet.
    toolbar->iChatButton()->click();
    toolbar->editButton()->click();
    toolbar->blogButton()->click();
    EXPECT_EQ(presentations + page.edits + blogs, 0);

    page.recipe = bareRecipe(QStringLiteral("Pie"));
    // The buttons do not follow the recipe by themselves; validateButtons applies the new one.
    toolbar->validateButtons();
    for (QToolButton* button : forRecipe)
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(toolbar->cookButton()->toolTip(), QStringLiteral("Cook this recipe step by step"));
    toolbar->iChatButton()->click();
    EXPECT_EQ(presentations, 1);
    EXPECT_EQ(page.toggles, 0); // presenting is not cooking from the page

    // Cooking or editing a recipe that went away can still be left.
    page.recipe = nullptr;
    page.cooking = true;
    page.editing = true;
    toolbar->validateButtons();
    // With cooking and editing on, cook and edit stay enabled so they can be left; the other four
    // follow the missing recipe.
    EXPECT_TRUE(toolbar->cookButton()->isEnabled());
    EXPECT_TRUE(toolbar->editButton()->isEnabled());
    EXPECT_FALSE(toolbar->printButton()->isEnabled());
    EXPECT_FALSE(toolbar->iChatButton()->isEnabled());
    EXPECT_FALSE(toolbar->mailButton()->isEnabled());
    EXPECT_FALSE(toolbar->blogButton()->isEnabled());
    // The test deletes the strip that toolbarView returned.
    delete toolbar->toolbarView();
}

TEST_F(ToolbarControllerTest, WithoutAPresentationThePresentButtonIsDisabled)
{
    // Only the recipe controller is set. present is left empty, so the present button stays
    // disabled even though a recipe is shown.
    ToolbarController::Outlets outlets;
    outlets.recipeController = &page;
    page.recipe = bareRecipe(QStringLiteral("Pie"));
    ToolbarController plain(std::move(outlets));
    std::unique_ptr<QWidget> strip(plain.toolbarView());
    EXPECT_TRUE(plain.cookButton()->isEnabled());
    EXPECT_FALSE(plain.iChatButton()->isEnabled());
}

TEST_F(ToolbarControllerTest, AMixedSelectionAddsOnlyTheWebResultsOnce)
{
    RecipeMO* mine = bareRecipe(QStringLiteral("Mine"));
    RecipeMO* web = bareRecipe(QStringLiteral("Web"));
    RecipeMO* other = bareRecipe(QStringLiteral("Other"));
    // web appears twice, and mine is already local.
    results = { { true, mine }, { false, web }, { false, other }, { false, web } };
    toolbar->addToLibrary();
    EXPECT_FALSE(inLibrary(mine));
    EXPECT_TRUE(inLibrary(web));
    EXPECT_TRUE(inLibrary(other));
    // The selection is re-read once per Add.
    EXPECT_EQ(reselections, 1);
    // Every result, the duplicate included, is now marked local.
    for (const Result& result : results)
        EXPECT_TRUE(result.local);
    // A second Add finds only local results.
    library->mutableSetValueForKey(QStringLiteral("recipes")).removeObject(web);
    toolbar->addToLibrary();
    EXPECT_FALSE(inLibrary(web));
    EXPECT_EQ(reselections, 2);
}

TEST_F(ToolbarControllerTest, TheStripAtSetUp)
{
    page.recipe = bareRecipe(QStringLiteral("Pie"));
    QWidget* strip = toolbar->toolbarView();
    ASSERT_TRUE(strip);
    // A second call returns the same strip instead of building another.
    EXPECT_EQ(toolbar->toolbarView(), strip);
    // Add is hidden while no web result is selected.
    EXPECT_TRUE(toolbar->addButton()->isHidden());
    EXPECT_FALSE(toolbar->editButton()->isHidden());
    toolbar->blogButton()->click();
    toolbar->editButton()->click();
    toolbar->iChatButton()->click();
    // Each click reached its own outlet once, and none of them started cooking.
    EXPECT_EQ(blogs, 1);
    EXPECT_EQ(page.edits, 1);
    EXPECT_EQ(presentations, 1);
    EXPECT_EQ(page.toggles, 0);
    delete strip;
}

} // namespace

TEST_F(ToolbarControllerTest, AddShowsForASelectedWebRecipeAndGoesOnceAdded)
{
    RecipeMO* mine = bareRecipe(QStringLiteral("Mine"));
    RecipeMO* web = bareRecipe(QStringLiteral("Web"));
    std::unique_ptr<QWidget> strip(toolbar->toolbarView());
    const struct {
        const char* what;
        QList<Result> selected;
        bool shown;
    } cases[] = {
        { "nothing selected", {}, false },
        { "a library recipe", { { true, mine } }, false },
        { "a web result whose recipe has not arrived", { { false, nullptr } }, false },
        { "a web recipe", { { false, web } }, true },
        { "a library and a web recipe", { { true, mine }, { false, web } }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // results takes the case's selection, and validateButtons re-reads it.
        results = c.selected;
        toolbar->validateButtons();
        EXPECT_EQ(!toolbar->addButton()->isHidden(), c.shown);
    }
    // The button itself adds the web recipe, and goes: nothing is left to add.
    toolbar->addButton()->click();
    EXPECT_TRUE(inLibrary(web));
    EXPECT_TRUE(toolbar->addButton()->isHidden());
}
