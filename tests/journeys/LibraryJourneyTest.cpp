#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeTableView.h"

#include <QCollator>
#include <QTest>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");

std::string joined(const QStringList& texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

QString nameOf(const ManagedObject* recipe)
{
    return recipe ? recipe->valueForKey(QStringLiteral("name")).toString() : QString();
}

class LibraryJourney : public Journey
{
protected:
    // The recipe list's names sorted as its Name column sorts them.
    static QStringList sorted(QStringList names)
    {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(names.begin(), names.end(),
            [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return names;
    }

    // Types `typed` in place of `replaced` on the card: clicked after it and taken back with
    // Backspace; nothing: typed over the name, which editing starts with selected.
    void retypeName(const QString& replaced, const QString& typed)
    {
        if (replaced.isEmpty()) {
            const QString name = nameOf(page().currentRecipe());
            ASSERT_EQ(pageText().page().selectedRange().location, 0);
            ASSERT_EQ(pageText().page().selectedRange().length, name.size());
            typeOnPage(typed);
            return;
        }
        placeCursorAfter(replaced);
        for (qsizetype i = 0; i < replaced.size(); ++i)
            pressOnPage(Qt::Key_Backspace);
        typeOnPage(typed);
    }
};

// --- renaming on the page ---

struct RenameCase {
    const char* title;
    bool newRecipe; // made with the + button, so not saved before it is named
    const char* replaced; // the part of the name typed over
    const char* typed;
    const char* renamed;
    const char* clickedToLeave; // leaves editing by clicking this recipe's row; none: Edit Recipe
};

class RenameJourney : public LibraryJourney, public ::testing::WithParamInterface<RenameCase>
{
};

TEST_P(RenameJourney, TheRecipeListShowsTheNewNameInItsPlaceAtOnceAndItIsStored)
{
    const RenameCase& c = GetParam();
    const QString renamed = QString::fromUtf8(c.renamed);
    start();
    if (c.newRecipe) {
        clickButton(QStringLiteral("Add a recipe"));
    } else {
        clickRecipe(scones);
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    }
    ASSERT_TRUE(window().selectedRecipe());
    ASSERT_TRUE(page().editable());
    const QString before = nameOf(window().selectedRecipe());
    retypeName(QString::fromUtf8(c.replaced), QString::fromUtf8(c.typed));
    if (c.clickedToLeave)
        clickRecipe(QString::fromUtf8(c.clickedToLeave));
    else
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    // A click on another recipe goes on editing that one; Edit Recipe leaves editing.
    EXPECT_EQ(page().editable(), c.clickedToLeave != nullptr);

    // The list shows the new name in its sorted place, the old one gone.
    const QStringList shown = recipeListNames();
    EXPECT_TRUE(shown.contains(renamed)) << joined(shown);
    EXPECT_FALSE(shown.contains(before)) << joined(shown);
    EXPECT_EQ(joined(shown), joined(sorted(shown)));
    // Selected and shown: the recipe renamed, or the one clicked, wherever its row went.
    const QString selected = c.clickedToLeave ? QString::fromUtf8(c.clickedToLeave) : renamed;
    EXPECT_EQ(nameOf(window().selectedRecipe()), selected);
    EXPECT_EQ(nameOf(page().currentRecipe()), selected);
    const QModelIndexList rows = window().recipeTableView()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(shown.value(rows.first().row()), selected);
    EXPECT_TRUE(pageText().toPlainText().startsWith(selected)) << pageText().toPlainText().toStdString();
    quitByMenu();

    const auto library = readStore();
    EXPECT_TRUE(library->recipeNamed(renamed)) << joined(library->recipeNames());
    EXPECT_FALSE(library->recipeNamed(before)) << joined(library->recipeNames());
    start();
    EXPECT_TRUE(recipeListNames().contains(renamed)) << joined(recipeListNames());
}

INSTANTIATE_TEST_SUITE_P(Journeys, RenameJourney,
    ::testing::Values(RenameCase { "SampleRecipeLeftWithEditRecipe", false, "Afternoon", "Zesty",
                          "Zesty Tea Scones", nullptr },
        RenameCase { "NewRecipeLeftWithEditRecipe", true, "", "Apple Crumble", "Apple Crumble", nullptr },
        RenameCase { "SampleRecipeLeftByClickingTheNextRow", false, "Afternoon", "Zesty", "Zesty Tea Scones",
            "Banana Bread" }),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.title); });

} // namespace
