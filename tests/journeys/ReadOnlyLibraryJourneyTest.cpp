// A library that cannot be written is opened read-only; asking to edit one of its recipes is
// answered at once, in a cook's words, before anything is typed that could not be kept.
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "PersistentStore.h"
#include "RVTextView.h"
#include "RecipeController.h"

namespace
{

const QString pancakes = QStringLiteral("Buttermilk Pancakes");

class ReadOnlyLibraryJourney : public Journey
{
protected:
    void TearDown() override
    {
        PersistentStore::setWritabilityCheckForTesting(nullptr);
        Journey::TearDown();
    }

    QStringList told()
    {
        QStringList said;
        for (const RecordingPresenter::Alert& alert : presenter().alerts)
            said << alert.message;
        for (const Error& error : presenter().errors)
            said << error.localizedDescription;
        return said;
    }
};

TEST_F(ReadOnlyLibraryJourney, EditingARecipeOfAReadOnlyLibraryIsRefusedBeforeAnyTyping)
{
    start();
    quitByMenu();
    const QStringList ingredients
        = StoredLibrary::itemTexts(readStore()->recipeNamed(pancakes), QStringLiteral("ingredients"));
    ASSERT_FALSE(ingredients.isEmpty());

    PersistentStore::setWritabilityCheckForTesting([](const QString&) { return false; });
    start();
    ASSERT_TRUE(window().windowTitle().contains(QStringLiteral("Read-Only")))
        << window().windowTitle().toStdString();
    clickRecipe(pancakes);
    const qsizetype alertsBefore = presenter().alerts.size();
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    EXPECT_FALSE(page().editable()) << "editing started in a library that keeps no change";
    ASSERT_EQ(presenter().alerts.size(), alertsBefore + 1) << joined(told());
    const QString said = presenter().alerts.last().message;
    EXPECT_TRUE(said.contains(QStringLiteral("read-only"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("store"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral(".recipedb"))) << said.toStdString();

    // Keys on the page change nothing, and nothing more is said about saving.
    const QString shown = pageText().toPlainText();
    placeCursorAfter(QStringLiteral("1 large egg"));
    typeOnPage(QStringLiteral(" and a pinch of nutmeg"));
    EXPECT_EQ(pageText().toPlainText(), shown);
    wait(10);
    for (const QString& message : told())
        EXPECT_FALSE(message.contains(QStringLiteral("The store"))) << message.toStdString();
    // What the launch itself set up cannot be kept either: Quit Anyway.
    presenter().alertAnswers.enqueue(1);
    quitByMenu();

    PersistentStore::setWritabilityCheckForTesting(nullptr);
    EXPECT_EQ(StoredLibrary::itemTexts(readStore()->recipeNamed(pancakes), QStringLiteral("ingredients")),
        ingredients);
}

} // namespace
