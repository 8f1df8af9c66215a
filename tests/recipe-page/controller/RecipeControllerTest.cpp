// Which recipe the page shows, editing mode on and off with the card written back, the page's undo
// manager, the cooking-mode flag and the cook count.
#include "PageControllerFixture.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace
{

// Empty subclass that gives these tests their suite name; controller, context, the two selections,
// the hidden flags, collectionKind, searchLocal, presented, cookingStarts and windowKey all come
// from PageControllerFixture.
class RecipeControllerTest : public PageControllerFixture
{
};

// The shown text starts with the recipe's name and a newline, and selecting nullptr clears both
// the current recipe and the text.
TEST_F(RecipeControllerTest, TheListSelectionIsShown)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    selectInList(soup);
    EXPECT_EQ(controller->currentRecipe(), soup);
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Soup\n")));
    selectInList(nullptr);
    EXPECT_EQ(controller->currentRecipe(), nullptr);
    EXPECT_TRUE(shownText().isEmpty());
}

// One row of the table: the controller that reports the change, the collection kind then showing,
// whether the search and grocery views are hidden, and which recipe must be current afterwards.
struct ShownCase {
    const char* what;
    RecipeControllerService::ObservedController source;
    const char* kind;
    bool searchHidden;
    bool groceryHidden;
    const char* expected; // "soup", "stew" (the search's) or "pie" (unchanged)
};

// Example row "source list, search results": the kind is the search cache and search is not
// hidden, so the controller reads searchSelection (stew) rather than listSelection (soup). In
// "list while search shown" the list's change is ignored and pie stays.
TEST_F(RecipeControllerTest, DecisionTableOfTheShownRecipe)
{
    using O = RecipeControllerService::ObservedController;
    const ShownCase cases[] = {
        { "source list, a collection", O::Collections, "RBCollectionKindMainLibrary", true, true, "soup" },
        { "source list, search results", O::Collections, "RBCollectionKindSearchCache", false, true, "stew" },
        { "source list, grocery lists", O::Collections, "KRCollectionKindGroceryListsCollection", true, false,
            "pie" },
        { "search while shown", O::SearchResults, "RBCollectionKindSearchCache", false, true, "stew" },
        { "search while hidden", O::SearchResults, "RBCollectionKindMainLibrary", true, true, "pie" },
        { "list while search shown", O::RecipeList, "RBCollectionKindSearchCache", false, true, "pie" },
        { "list while grocery lists shown", O::RecipeList, "RBCollectionKindMainLibrary", true, false,
            "pie" },
        { "list while shown", O::RecipeList, "RBCollectionKindMainLibrary", true, true, "soup" },
    };
    RecipeMO* pie = recipeWith(QStringLiteral("Pie"), QStringLiteral("Bake"));
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    RecipeMO* stew = recipeWith(QStringLiteral("Stew"), QStringLiteral("Simmer"));
    for (const ShownCase& c : cases) {
        // Every row starts from the same state, both views hidden and pie picked in the list, so
        // an expected "pie" means the reported change left the page alone.
        searchHidden = true;
        groceryHidden = true;
        selectInList(pie);
        ASSERT_EQ(controller->currentRecipe(), pie);
        collectionKind = QString::fromLatin1(c.kind);
        searchHidden = c.searchHidden;
        groceryHidden = c.groceryHidden;
        // Both selections are set in every row, so the recipe that ends up current tells which one
        // the controller read.
        listSelection = soup;
        searchSelection = stew;
        controller->observedSelectionDidChange(c.source, QStringLiteral("selection"));
        const QString expected = QString::fromLatin1(c.expected);
        // Any expected text other than "soup" or "stew" means pie.
        RecipeMO* wanted = expected == QLatin1String("soup") ? soup
            : expected == QLatin1String("stew")              ? stew
                                                             : pie;
        EXPECT_EQ(controller->currentRecipe(), wanted) << c.what;
    }
}

// An Other source is answered with exactly one presented message carrying that phrase, and the
// shown recipe stays as it was.
TEST_F(RecipeControllerTest, AnUnsupportedControllerIsReportedNotThrown)
{
    RecipeMO* pie = recipeWith(QStringLiteral("Pie"), QStringLiteral("Bake"));
    selectInList(pie);
    controller->observedSelectionDidChange(
        RecipeControllerService::ObservedController::Other, QStringLiteral("selection"));
    ASSERT_EQ(presented.size(), 1);
    EXPECT_TRUE(presented.first().contains(QStringLiteral("is not a supported controller")));
    EXPECT_EQ(controller->currentRecipe(), pie);
}

// Picking the recipe already shown keeps the edits and the cursor: "x" inserted at offset 2 of
// "Soup" gives "Soxup" and moves the cursor from 2 to 3.
TEST_F(RecipeControllerTest, TheSameRecipeAgainDoesNotResetThePage)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    selectInList(soup);
    controller->setEditable(true);
    RecipeEditingModel& page = controller->page();
    page.setSelectedRange({ 2, 0 });
    page.insertText(QStringLiteral("x"));
    selectInList(soup);
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Soxup")));
    EXPECT_EQ(page.selectedRange(), (Range { 3, 0 }));
}

TEST_F(RecipeControllerTest, LeavingEditingWritesTheCardBackAndSaves)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    // Saved first, so once editing ends hasChanges can only be false if leaving editing saved the
    // write-back itself.
    ASSERT_TRUE(context->save());
    selectInList(soup);
    controller->setEditable(true);
    EXPECT_TRUE(soup->valueForKey(QStringLiteral("editing")).toBool());
    // While editing, the text view uses the page's own undo manager, so typing is not undone
    // through the context's manager.
    EXPECT_EQ(controller->undoManagerForTextView(), controller->page().undoManager());
    EXPECT_NE(controller->undoManagerForTextView(), context->undoManager());
    RecipeEditingModel& page = controller->page();
    page.setSelectedRange({ 4, 0 });
    page.insertText(QStringLiteral(" of the Day"));
    // Leaving editing writes the card into the recipe: " of the Day" at offset 4 gives "Soup of
    // the Day". It also clears the editing flag, saves, hands undo back to the context and empties
    // the page's selection.
    controller->setEditable(false);
    EXPECT_EQ(soup->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soup of the Day"));
    EXPECT_FALSE(soup->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(controller->undoManagerForTextView(), context->undoManager());
    EXPECT_EQ(page.selectedRange(), Range {});
    EXPECT_FALSE(page.isEditing());
}

TEST_F(RecipeControllerTest, SwitchingRecipesWhileEditingStoresTheEditedCard)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    RecipeMO* pie = recipeWith(QStringLiteral("Pie"), QStringLiteral("Bake"));
    selectInList(soup);
    controller->setEditable(true);
    controller->page().setSelectedRange({ 4, 0 });
    controller->page().insertText(QStringLiteral("s"));
    // Switching while editing stores the old card ("s" at offset 4 gives "Soups") and clears its
    // flag. The new recipe is marked editing, editable stays on, and editRange {0, 3} covers the
    // three characters of "Pie".
    selectInList(pie);
    EXPECT_EQ(soup->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soups"));
    EXPECT_FALSE(soup->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_TRUE(pie->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_TRUE(controller->editable());
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Pie\n")));
    EXPECT_EQ(controller->page().editRange(), (Range { 0, 3 }));

    // A change that comes as the card's own key path does not mark the new recipe.
    RecipeMO* stew = recipeWith(QStringLiteral("Stew"), QStringLiteral("Simmer"));
    selectInList(stew, QStringLiteral("selection.attributedString"));
    EXPECT_FALSE(stew->valueForKey(QStringLiteral("editing")).toBool());
}

TEST_F(RecipeControllerTest, AWebSearchResultLeavesEditingAndALocalOneKeepsIt)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    RecipeMO* local = recipeWith(QStringLiteral("Pie"), QStringLiteral("Bake"));
    RecipeMO* web = recipeWith(QStringLiteral("Stew"), QStringLiteral("Simmer"));
    selectInList(soup);
    controller->setEditable(true);
    searchHidden = false;
    searchSelection = local;
    controller->observedSelectionDidChange(
        RecipeControllerService::ObservedController::SearchResults, QStringLiteral("selection"));
    EXPECT_TRUE(controller->editable());
    searchLocal = false;
    searchSelection = web;
    controller->observedSelectionDidChange(
        RecipeControllerService::ObservedController::SearchResults, QStringLiteral("selection"));
    EXPECT_FALSE(controller->editable());
    EXPECT_EQ(controller->currentRecipe(), web);
}

// Deletion clears the current recipe at once, before any save, and it stays cleared after the
// save.
TEST_F(RecipeControllerTest, ADeletedRecipeIsNeverTheCurrentOne)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    ASSERT_TRUE(context->save());
    selectInList(soup);
    context->deleteObject(soup);
    EXPECT_EQ(controller->currentRecipe(), nullptr);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(controller->currentRecipe(), nullptr);
    selectInList(nullptr);
    EXPECT_TRUE(shownText().isEmpty());
}

// A recipe picked before its first save is still the same current object once it is saved.
TEST_F(RecipeControllerTest, ANewRecipeStaysCurrentAfterItIsSaved)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    selectInList(soup);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(controller->currentRecipe(), soup);
}

// The shown card shows its category's name: a rename shows again, another recipe filed under the
// same category leaves the card as it is.
TEST_F(RecipeControllerTest, TheCardFollowsItsCategorysNameNotItsOtherRecipes)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    soup->setCategory(QStringLiteral("Starters"));
    ASSERT_TRUE(context->save());
    selectInList(soup);
    ASSERT_TRUE(shownText().contains(QStringLiteral("Starters")));
    // Both preconditions are asserted first, so a failure later is about the notifications, not
    // about a missing category.
    ASSERT_TRUE(soup->isCached());
    ManagedObject* category = soup->objectForKey(QStringLiteral("category"));
    ASSERT_TRUE(category);
    int shown = 0;
    auto& changed = controller->page().hooks().textChanged;
    // Wraps the page's textChanged hook to count redisplays while still calling the earlier
    // handler, so the page itself keeps updating.
    changed = [&shown, earlier = changed](Range replaced, qsizetype newLength) {
        ++shown;
        if (earlier)
            earlier(replaced, newLength);
    };

    RecipeMO* stew = recipeWith(QStringLiteral("Stew"), QStringLiteral("Simmer"));
    stew->setCategory(QStringLiteral("Starters"));
    ASSERT_EQ(stew->objectForKey(QStringLiteral("category")), category);
    // Pending changes are processed before counting, so a notification that stew joining the
    // category might cause has already come in.
    context->processPendingChanges();
    EXPECT_EQ(shown, 0) << "a recipe joining the category showed the card again";
    ASSERT_TRUE(context->save());

    // Renaming the category must redisplay the card exactly once, and the new name must appear in
    // it.
    category->setValueForKey(QStringLiteral("Small Plates"), QStringLiteral("name"));
    context->processPendingChanges();
    EXPECT_TRUE(shownText().contains(QStringLiteral("Small Plates"))) << shownText().toStdString();
    EXPECT_EQ(shown, 1);
}

// Cooking mode turns on only when the start succeeds and the main window is key; failing either
// leaves the flag off, and a second toggle turns it off again.
TEST_F(RecipeControllerTest, CookingModeCountsOnlyOnceStarted)
{
    cookingStarts = false;
    controller->toggleFullScreen();
    EXPECT_FALSE(controller->fullScreen());
    cookingStarts = true;
    windowKey = false;
    controller->toggleFullScreen();
    EXPECT_FALSE(controller->fullScreen());
    windowKey = true;
    controller->toggleFullScreen();
    EXPECT_TRUE(controller->fullScreen());
    controller->toggleFullScreen();
    EXPECT_FALSE(controller->fullScreen());
}

TEST_F(RecipeControllerTest, TheCookingSheetComesFirstWhileTheDefaultAsksForIt)
{
    // Per row: the KRShowFullScreenDialog default before the press, the user's two answers in the
    // sheet, and the expected sheet count, cooking state and default afterwards.
    struct Case {
        const char* what;
        bool defaultOn;
        bool userGoesOn;
        bool userAsksNotAgain;
        bool sheetShown;
        bool cooking;
        bool defaultAfter;
    } const cases[] = {
        { "default off: cooking at once", false, false, false, false, true, false },
        { "continue", true, true, false, true, true, true },
        { "cancel", true, false, false, true, false, true },
        { "continue, not again", true, true, true, true, true, false },
        { "cancel, not again", true, false, true, true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A page of its own, built from outlets, so the sheet answers come from the row and the
        // window is always key.
        RecipeController::Outlets outlets;
        outlets.mainWindowIsKey = [] { return true; };
        outlets.enterFullScreenForRecipe = [](ManagedObject*) { return true; };
        int sheets = 0;
        outlets.runFullScreenSheet = [&](bool& showAgain) {
            ++sheets;
            // The sheet's showAgain out-parameter becomes the new default, so "not again" turns
            // the default off whether the user goes on or cancels.
            showAgain = !c.userAsksNotAgain;
            return c.userGoesOn;
        };
        RecipeController page(std::move(outlets));
        UserDefaults::standardUserDefaults().setBool(c.defaultOn, KRShowFullScreenDialog);
        page.toggleFullScreen();
        EXPECT_EQ(sheets, c.sheetShown ? 1 : 0);
        EXPECT_EQ(page.fullScreen(), c.cooking);
        EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey(KRShowFullScreenDialog), c.defaultAfter);
        // Leaving never asks; a cancelled start leaves the next press to ask again.
        sheets = 0;
        page.toggleFullScreen();
        // Example: in "cancel" the page is not cooking and the default is still on, so the second
        // press asks again (1). In "cancel, not again" the default is off (0). In the rows that
        // cook, the second press leaves cooking without a sheet (0).
        EXPECT_EQ(sheets, !c.cooking && c.defaultAfter ? 1 : 0);
    }
}

// didPrint raises the current recipe's cookCount by exactly one.
TEST_F(RecipeControllerTest, PrintingCountsACooking)
{
    RecipeMO* soup = recipeWith(QStringLiteral("Soup"), QStringLiteral("Boil"));
    selectInList(soup);
    const int before = soup->valueForKey(QStringLiteral("cookCount")).toInt();
    controller->didPrint();
    EXPECT_EQ(soup->valueForKey(QStringLiteral("cookCount")).toInt(), before + 1);
}

} // namespace
