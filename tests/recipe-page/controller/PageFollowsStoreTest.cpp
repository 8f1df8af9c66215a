// The page, and what printing renders, follow the store: changes of the shown recipe by undo, a menu
// action or a script show at once; each line typed is one undo step; finishing an edit for
// quitting, and saving in the middle of one, keep what was typed and store no editing state.
#include "ContextualMenuEngine.h"
#include "MenuSheets.h"
#include "PageControllerFixture.h"
#include "RVRecipeView.h"
#include "RVTextView.h"
#include "UndoManager.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// The scale sheet answered with its first choice (doubling).
class DoublingSheets : public MenuSheets
{
public:
    int runChangeIngredientSheet(
        QString&, const std::function<std::optional<QString>(const QString&)>&) override
    {
        return 0;
    }
    int runScaleSheet(ScaleSheet&) override { return 1; }
};

class PageFollowsStoreTest : public PageControllerFixture
{
protected:
    // "Soup" (yield "4 servings", "2 cups flour", directions "Boil" and "Stir", an empty note),
    // saved and shown.
    RecipeMO* showSoup()
    {
        soup = bareRecipe(QStringLiteral("Soup"));
        soup->setValueForKey(QStringLiteral("4 servings"), QStringLiteral("yield"));
        addIngredient(soup, 1, QStringLiteral("2"), QStringLiteral("cups"), {}, QStringLiteral("flour"),
            QStringLiteral("2 cups flour"));
        addItem(soup, QStringLiteral("Direction"), 1, QStringLiteral("Boil"));
        addItem(soup, QStringLiteral("Direction"), 2, QStringLiteral("Stir"));
        addItem(soup, QStringLiteral("Note"), 1, {});
        soup->addCollectionsObject(library);
        EXPECT_TRUE(context->save());
        settle();
        selectInList(soup);
        return soup;
    }

    // The page on screen with the text view focused.
    RVTextView* showPage()
    {
        QWidget* page = controller->recipePage();
        page->resize(700, 700);
        page->show();
        RVTextView* view = controller->recipeView()->textView();
        view->setFocus();
        return view;
    }

    // The turn of the event loop: pending store changes are posted and the event's undo group
    // closes.
    static void settle() { QCoreApplication::processEvents(); }

    QString storedCard() const
    {
        soup->setCached(false);
        return soup->attributedString().string();
    }

    QString edited() const
    {
        const Range e = controller->page().editRange();
        return controller->page().textStorage().string().mid(e.location, e.length);
    }

    // Goes to the item's field on the page, caret at its end: the field before it, then Tab.
    void editAtEndOf(RVTextView* view, ManagedObject* item)
    {
        controller->page().selectRepresentedTextForManagedObject(item);
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Tab);
        ASSERT_EQ(
            controller->page().editRange(), controller->page().rangeOfRepresentedTextForManagedObject(item));
        QTest::keyClick(view, Qt::Key_End);
    }

    QString name() const { return soup->valueForKey(QStringLiteral("name")).toString(); }
    qsizetype count(const QString& key) const { return soup->sortedItemsForKey(key).size(); }

    RecipeMO* soup = nullptr;
};

TEST_F(PageFollowsStoreTest, TheShownCardFollowsEveryChangeOfTheStoredRecipe)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* shown; // on the page afterwards
        const char* gone; // no longer on it ("" for none)
    };
    const Case cases[] = {
        { "undo brings back a removed direction",
            [this] {
                soup->removeInstanceOfClass(QStringLiteral("DirectionMO"), 2);
                settle();
                ASSERT_FALSE(controller->page().textStorage().string().contains(QStringLiteral("Stir")));
                undoManager.undo();
            },
            "Stir", "" },
        { "a script renames the recipe",
            [this] { soup->setValueForKey(QStringLiteral("Stew"), QStringLiteral("name")); }, "Stew\n",
            "Soup" },
        { "a script rewrites a direction",
            [this] {
                soup->sortedItemsForKey(QStringLiteral("directions"))
                    .first()
                    ->setValueForKey(QStringLiteral("Simmer"), QStringLiteral("text"));
            },
            "Simmer", "Boil" },
        { "Change Yield doubles the recipe",
            [this] {
                DoublingSheets sheets;
                ContextualMenuEngine::Outlets outlets;
                outlets.currentRecipe = [this] { return controller->currentRecipe(); };
                outlets.sheets = &sheets;
                ContextualMenuEngine menus(std::move(outlets));
                MenuItemModel item;
                item.action = QStringLiteral("changeRecipeAmount:");
                menus.performAction(item);
            },
            "8 servings", "4 servings" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showSoup();
        ASSERT_TRUE(shownText().contains(QStringLiteral("Boil")));
        c.change();
        settle();
        EXPECT_EQ(shownText(), storedCard());
        EXPECT_TRUE(shownText().contains(QString::fromUtf8(c.shown))) << shownText().toStdString();
        if (*c.gone) {
            EXPECT_FALSE(shownText().contains(QString::fromUtf8(c.gone)));
        }
        // Printing renders the same stored card.
        EXPECT_EQ(controller->cardToPrint().string(), storedCard());
    }
}

// What the recipe holds after each undo.
struct Typed {
    const char* name;
    const char* lastIngredient;
    QStringList directions;
};

TEST_F(PageFollowsStoreTest, EachLineTypedIsOneUndoStepOnceEditingEnds)
{
    showSoup();
    soup->setValueForKey(3, QStringLiteral("rating"));
    settle();
    RVTextView* view = showPage();

    controller->edit();
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" Pot"));
    editAtEndOf(view, soup->sortedItemsForKey(QStringLiteral("ingredients")).first());
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    QTest::keyClicks(view, QStringLiteral("1 egg"));
    editAtEndOf(view, soup->sortedItemsForKey(QStringLiteral("directions")).last());
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    QTest::keyClicks(view, QStringLiteral("Serve"));
    EXPECT_EQ(edited(), QStringLiteral("Serve"));
    controller->edit();
    settle();
    const auto lastIngredient = [this] {
        return soup->sortedItemsForKey(QStringLiteral("ingredients"))
            .last()
            ->valueForKey(QStringLiteral("displayString"))
            .toString();
    };
    const QString firstIngredient = soup->sortedItemsForKey(QStringLiteral("ingredients"))
                                        .first()
                                        ->valueForKey(QStringLiteral("displayString"))
                                        .toString();
    ASSERT_EQ(name(), QStringLiteral("Soup Pot"));
    ASSERT_EQ(lastIngredient(), QStringLiteral("1 egg"));
    ASSERT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil", "2:Stir", "3:Serve" }));

    // Undo from the page takes back a line at a time, newest first, with the new line that Return
    // made after it; the page shows the store.
    const Typed steps[] = {
        { "Soup Pot", "1 egg", { "1:Boil", "2:Stir", "3:" } },
        { "Soup Pot", "", { "1:Boil", "2:Stir" } },
        { "Soup", nullptr, { "1:Boil", "2:Stir" } },
    };
    for (const Typed& step : steps) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(name(), QString::fromUtf8(step.name));
        EXPECT_EQ(
            lastIngredient(), step.lastIngredient ? QString::fromUtf8(step.lastIngredient) : firstIngredient);
        EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), step.directions);
        EXPECT_EQ(soup->valueForKey(QStringLiteral("rating")).toInt(), 3);
        EXPECT_EQ(shownText(), storedCard());
    }
    // The step before the session is its own.
    undoManager.undo();
    settle();
    EXPECT_EQ(soup->valueForKey(QStringLiteral("rating")).toInt(), 0);

    undoManager.redo();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(name(), QStringLiteral("Soup Pot"));
    EXPECT_EQ(count(QStringLiteral("ingredients")), 2);
    EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil", "2:Stir", "3:Serve" }));
    EXPECT_EQ(shownText(), storedCard());
}

TEST_F(PageFollowsStoreTest, UndoWhileEditingShowsWhatIsStored)
{
    showSoup();
    RVTextView* view = showPage();
    controller->edit();
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" Pot"));
    editAtEndOf(view, soup->sortedItemsForKey(QStringLiteral("directions")).last());
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    ASSERT_EQ(name(), QStringLiteral("Soup Pot"));

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(controller->editable());
    EXPECT_EQ(name(), QStringLiteral("Soup"));
    EXPECT_EQ(count(QStringLiteral("directions")), 2);
    EXPECT_EQ(shownText(), storedCard());
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Soup\n")));

    // Leaving editing now changes nothing more: the store is what the page showed.
    controller->edit();
    EXPECT_EQ(name(), QStringLiteral("Soup"));
    EXPECT_EQ(count(QStringLiteral("directions")), 2);
}

TEST_F(PageFollowsStoreTest, CommitEditingKeepsWhatWasTypedAndStoresNoEditingState)
{
    showSoup();
    RVTextView* view = showPage();
    EXPECT_TRUE(controller->commitEditing()); // nothing to finish

    controller->edit();
    ASSERT_TRUE(shownText().contains(QStringLiteral("Cook Time"))); // the empty time's placeholder
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" Pot"));
    editAtEndOf(view, soup->sortedItemsForKey(QStringLiteral("directions")).first());
    QTest::keyClicks(view, QStringLiteral(" gently"));

    EXPECT_TRUE(controller->commitEditing());
    EXPECT_FALSE(controller->editable());
    EXPECT_EQ(name(), QStringLiteral("Soup Pot"));
    EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil gently", "2:Stir" }));
    EXPECT_FALSE(soup->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_TRUE(soup->valueForKey(QStringLiteral("totalTime")).toString().isEmpty());
    EXPECT_EQ(shownText(), storedCard());
    EXPECT_FALSE(shownText().contains(QStringLiteral("Cook Time")));

    // As the quit sequence does: save, and the next start reads it all back.
    ASSERT_TRUE(context->save());
    controller.reset();
    openStack();
    const QList<ManagedObject*> recipes = fetchAll(QStringLiteral("Recipe"));
    ASSERT_EQ(recipes.size(), 1);
    soup = dynamic_cast<RecipeMO*>(recipes.first());
    EXPECT_EQ(name(), QStringLiteral("Soup Pot"));
    EXPECT_FALSE(soup->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_FALSE(storedCard().contains(QStringLiteral("Cook Time")));
    EXPECT_TRUE(storedCard().contains(QStringLiteral("Boil gently")));
}

TEST_F(PageFollowsStoreTest, ASaveWhileEditingStoresWhatWasTypedAndLeavesThePageAsItWas)
{
    showSoup();
    RVTextView* view = showPage();
    const auto save = [this] { return controller->saveKeepingEditing([this] { return context->save(); }); };
    controller->edit();
    settle();
    EXPECT_FALSE(controller->hasUnsavedChanges()); // the editing mark alone is nothing to save
    const QString asShown = shownText();
    ASSERT_TRUE(asShown.contains(QStringLiteral("Cook Time")));
    editAtEndOf(view, soup->sortedItemsForKey(QStringLiteral("directions")).first());
    // A key per turn of the event loop, as a user types.
    for (const QChar key : QStringLiteral(" gently")) {
        QTest::keyClicks(view, QString(key));
        settle();
    }
    EXPECT_TRUE(controller->hasUnsavedChanges());
    const QString typed = shownText();
    const Range caret = controller->page().selectedRange();

    ASSERT_TRUE(save());
    settle();
    // The page goes on editing, its card, caret and placeholders as they were.
    EXPECT_TRUE(controller->editable());
    EXPECT_EQ(shownText(), typed);
    EXPECT_EQ(controller->page().selectedRange(), caret);
    EXPECT_EQ(edited(), QStringLiteral("Boil gently"));
    EXPECT_FALSE(controller->hasUnsavedChanges());
    EXPECT_TRUE(soup->valueForKey(QStringLiteral("editing")).toBool());
    // Stored: what was typed, and the recipe not as being edited.
    EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil gently", "2:Stir" }));
    EXPECT_FALSE(soup->committedValuesForKeys({ QStringLiteral("editing") })
                     .value(QStringLiteral("editing"))
                     .toBool());

    // Typing is still undone a word at a time, back to the card as editing began; that is saved too.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edited(), QStringLiteral("Boil "));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(), asShown);
    EXPECT_TRUE(controller->hasUnsavedChanges());
    ASSERT_TRUE(save());
    EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil", "2:Stir" }));
    QTest::keyClicks(view, QStringLiteral(" slowly"));
    ASSERT_TRUE(save());

    // Killed while editing: the next start reads what was typed, out of editing, no placeholder.
    controller.reset();
    openStack();
    const QList<ManagedObject*> recipes = fetchAll(QStringLiteral("Recipe"));
    ASSERT_EQ(recipes.size(), 1);
    soup = dynamic_cast<RecipeMO*>(recipes.first());
    EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil slowly", "2:Stir" }));
    EXPECT_FALSE(soup->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_TRUE(soup->valueForKey(QStringLiteral("totalTime")).toString().isEmpty());
    EXPECT_FALSE(storedCard().contains(QStringLiteral("Cook Time")));
}

TEST_F(PageFollowsStoreTest, SavesWhileEditingKeepEachLineOneUndoStep)
{
    showSoup();
    soup->setValueForKey(3, QStringLiteral("rating"));
    settle();
    RVTextView* view = showPage();
    controller->edit();
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" Pot"));
    ASSERT_TRUE(controller->saveKeepingEditing([this] { return context->save(); }));
    settle();
    editAtEndOf(view, soup->sortedItemsForKey(QStringLiteral("directions")).last());
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    QTest::keyClicks(view, QStringLiteral("Serve"));
    ASSERT_TRUE(controller->saveKeepingEditing([this] { return context->save(); }));
    settle();
    ASSERT_EQ(name(), QStringLiteral("Soup Pot"));
    controller->edit();
    settle();
    ASSERT_EQ(itemTexts(soup, QStringLiteral("directions")), (QStringList { "1:Boil", "2:Stir", "3:Serve" }));

    const Typed steps[] = {
        { "Soup Pot", nullptr, { "1:Boil", "2:Stir", "3:" } },
        { "Soup Pot", nullptr, { "1:Boil", "2:Stir" } },
        { "Soup", nullptr, { "1:Boil", "2:Stir" } },
    };
    for (const Typed& step : steps) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(name(), QString::fromUtf8(step.name));
        EXPECT_EQ(itemTexts(soup, QStringLiteral("directions")), step.directions);
        EXPECT_EQ(soup->valueForKey(QStringLiteral("rating")).toInt(), 3);
        EXPECT_EQ(shownText(), storedCard());
    }
}

TEST_F(PageFollowsStoreTest, PrintingWhileEditingPrintsWhatWasTypedWithoutPlaceholders)
{
    showSoup();
    RVTextView* view = showPage();
    controller->edit();
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" Pot"));
    const QString printed = controller->cardToPrint().string();
    EXPECT_TRUE(printed.startsWith(QStringLiteral("Soup Pot\n")));
    EXPECT_FALSE(printed.contains(QStringLiteral("Cook Time")));
    EXPECT_FALSE(controller->editable());
    EXPECT_EQ(name(), QStringLiteral("Soup Pot"));
}

TEST_F(PageFollowsStoreTest, ARecipeStoredAsEditingIsReadWithoutPlaceholders)
{
    showSoup();
    selectInList(nullptr);
    soup->setPrimitiveValue(true, QStringLiteral("editing"));
    soup->setCached(false);
    ASSERT_TRUE(soup->attributedString().string().contains(QStringLiteral("Cook Time")));
    selectInList(soup);
    EXPECT_FALSE(soup->valueForKey(QStringLiteral("editing")).toBool());
    EXPECT_FALSE(shownText().contains(QStringLiteral("Cook Time")));
}

} // namespace
