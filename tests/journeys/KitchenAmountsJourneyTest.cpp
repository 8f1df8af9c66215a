/*
 * Drives the running program through recipe-amount journeys: it opens a sample recipe, converts it
 * to metric or doubles its yield by menu, keyboard or the yield sheet, and checks the ingredient
 * lines three ways. The lines are checked on the page, in the store read after quitByMenu(), and
 * again after a fresh start(). The fixture's helpers read the shown text and the current recipe's
 * ingredient items. pressAndDouble arms a zero-delay timer before the key press so that it can
 * answer the modal sheet the press opens.
 */
#include "Journey.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace
{

const QString pancakes = QStringLiteral("Buttermilk Pancakes");

class KitchenAmountsJourney : public Journey
{
protected:
    QString shown() { return pageText().toPlainText(); }

    QStringList ingredients()
    {
        // Uses the same reader the tests apply to the stored library, so the page and store lists
        // compare in one format.
        return StoredLibrary::itemTexts(page().currentRecipe(), QStringLiteral("ingredients"));
    }

    // Every line an amount a cook can measure: no fifths or other odd fractions, no millilitres
    // or grams with decimals ("709 4/5 ml", "1.2 ml").
    static void expectMeasurable(const QStringList& lines)
    {
        // Built once because it is static. "709 4/5 ml" matches at "4/5" and "1.2 ml" matches the
        // decimal branch. "1 1/2 cups", "2/3" and "¼ teaspoon" match neither branch.
        static const QRegularExpression odd(QStringLiteral("\\d/[5679]|\\d[.,]\\d+ (ml|g)\\b"));
        for (const QString& line : lines)
            EXPECT_FALSE(odd.match(line).hasMatch()) << line.toStdString();
    }

    // Presses `key` on the page and, when it brings up the scale sheet, doubles there: whether it
    // did.
    bool pressAndDouble(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        bool sheetShown = false;
        // A zero-delay timer set before the press runs inside whatever event loop the press
        // enters. If the press opens a modal sheet, the callback finds it as the active modal
        // widget.
        QTimer::singleShot(0, &pageText(), [&sheetShown] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* factors = sheet ? sheet->findChild<QComboBox*>() : nullptr;
            // Stays -1 when there is no modal dialog, no combo box or no "Double" entry; each case
            // leaves sheetShown false.
            const int twice = factors ? factors->findText(QStringLiteral("Double")) : -1;
            if (twice < 0)
                return;
            sheetShown = true;
            factors->setCurrentIndex(twice);
            // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it
            // is emitted here for code listening to it.
            emit factors->activated(twice);
            for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
                // Strips the mnemonic marker so that a label such as "&Change" still matches.
                if (button->text().remove(u'&') == QStringLiteral("Change"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        pressOnPage(key, modifiers);
        return sheetShown;
    }

    void convertToMetric()
    {
        QAction* convert = convertUnitsAction();
        // A failed ASSERT here returns only from this helper, not from the test that called it.
        ASSERT_TRUE(convert && convert->isEnabled()) << "no Recipe > Convert to … units";
        convert->trigger();
        settle();
    }
};

TEST_F(KitchenAmountsJourney, PancakesConvertedToMetricAndDoubledReadAsACookMeasures)
{
    start();
    clickRecipe(pancakes);
    // This is the starting amount that the metric and doubled lines below are traced from.
    ASSERT_TRUE(shown().contains(QStringLiteral("1 1/2 cups all-purpose flour"))) << shown().toStdString();

    convertToMetric();
    const QStringList converted = ingredients();
    // Cup and tablespoon amounts become millilitres (1 1/2 cups of flour to 350 ml), while
    // teaspoon amounts stay in teaspoons.
    EXPECT_EQ(joined(converted),
        joined({ "350 ml all-purpose flour", "30 ml sugar", "1 1/2 teaspoons baking powder",
            "½ teaspoon baking soda", "¼ teaspoon salt", "300 ml buttermilk", "1 large egg",
            "45 ml unsalted butter, melted, plus more for the pan" }));

    // doubleTheYield is given the recipe's current yield text, so it is read from the recipe
    // rather than written out.
    const QString yield = page().currentRecipe()->valueForKey(QStringLiteral("yield")).toString();
    ASSERT_FALSE(yield.isEmpty());
    doubleTheYield(yield);
    const QStringList doubled = ingredients();
    // Doubling works on the metric lines: 350 ml becomes 700 ml, 1 1/2 teaspoons becomes 1
    // tablespoon, ¼ teaspoon becomes 1/2, and "1 large egg" becomes plural.
    EXPECT_EQ(joined(doubled),
        joined({ "700 ml all-purpose flour", "60 ml sugar", "1 tablespoon baking powder",
            "1 teaspoon baking soda", "1/2 teaspoon salt", "600 ml buttermilk", "2 large eggs",
            "90 ml unsalted butter, melted, plus more for the pan" }));
    // Checks that the page text, not only the recipe's items, shows each doubled line.
    for (const QString& line : doubled)
        EXPECT_TRUE(shown().contains(line)) << line.toStdString() << "\n" << shown().toStdString();
    // Every shown line is checked, including lines outside the ingredients.
    expectMeasurable(shown().split(u'\n'));
    quitByMenu();

    const auto library = readStore();
    const QStringList stored
        = StoredLibrary::itemTexts(library->recipeNamed(pancakes), QStringLiteral("ingredients"));
    // After quitting, the store must hold exactly the doubled lines, in the same order.
    EXPECT_EQ(joined(stored), joined(doubled));
    expectMeasurable(stored);

    // A fresh start must show the stored doubled lines unchanged.
    start();
    clickRecipe(pancakes);
    EXPECT_EQ(joined(ingredients()), joined(doubled));
    expectMeasurable(shown().split(u'\n'));
    quitByMenu();
}

// Spoons scaled into thirds of a tablespoon are measured in teaspoons, and the card keeps writing
// its units in words, as its lines do.
TEST_F(KitchenAmountsJourney, TacosScaledUpMeasureThirdsOfATablespoonInTeaspoons)
{
    const QString tacos = QStringLiteral("Beef Tacos with Pickled Red Onions");
    start();
    clickRecipe(tacos);
    ASSERT_TRUE(ingredients().contains(QStringLiteral("2 teaspoons chili powder"))) << joined(ingredients());
    // Spoon amounts must not land on thirds of a tablespoon, and the abbreviation "tbsp." must not
    // appear.
    const auto expectSpoonsACookMeasures = [](const QStringList& lines) {
        static const QRegularExpression thirds(QStringLiteral("\\d/3 (tbsp|tablespoon)"));
        for (const QString& line : lines) {
            EXPECT_FALSE(thirds.match(line).hasMatch()) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("tbsp."))) << line.toStdString();
        }
    };

    // The second doubling is passed "16 tacos", the yield the first doubling leaves behind.
    doubleTheYield(QStringLiteral("8 tacos"));
    const QStringList doubled = ingredients();
    for (const char* line :
        { "4 teaspoons chili powder", "2 tablespoons vegetable oil", "2 teaspoons sugar" })
        EXPECT_TRUE(doubled.contains(QString::fromUtf8(line))) << line << " in " << joined(doubled);
    expectSpoonsACookMeasures(shown().split(u'\n'));

    // Chili powder goes from 2 to 4 to 8 teaspoons rather than becoming 2 2/3 tablespoons.
    doubleTheYield(QStringLiteral("16 tacos"));
    const QStringList fourTimes = ingredients();
    for (const char* line :
        { "8 teaspoons chili powder", "4 teaspoons ground cumin", "2 teaspoons smoked paprika" })
        EXPECT_TRUE(fourTimes.contains(QString::fromUtf8(line))) << line << " in " << joined(fourTimes);
    expectSpoonsACookMeasures(shown().split(u'\n'));
    quitByMenu();

    const auto library = readStore();
    const QStringList stored
        = StoredLibrary::itemTexts(library->recipeNamed(tacos), QStringLiteral("ingredients"));
    // The store must hold the four-times lines after quitting.
    EXPECT_EQ(joined(stored), joined(fourTimes));
    expectSpoonsACookMeasures(stored);
}

// Ctrl+Y is Change Yield of Recipe…, as the yield's own menu shows it; Redo is Ctrl+Shift+Z.
TEST_F(KitchenAmountsJourney, CtrlYChangesTheYieldAndCtrlShiftZRedoes)
{
    const QString flour = QStringLiteral("1 1/2 cups all-purpose flour");
    const QString doubled = QStringLiteral("3 cups all-purpose flour");
    start();
    clickRecipe(pancakes);
    ASSERT_TRUE(ingredients().contains(flour)) << joined(ingredients());

    // Ctrl+Y must open the sheet, and doubling there turns 1 1/2 cups of flour into 3.
    EXPECT_TRUE(pressAndDouble(Qt::Key_Y, Qt::ControlModifier)) << "Ctrl+Y showed no yield sheet";
    EXPECT_TRUE(ingredients().contains(doubled)) << joined(ingredients());
    // Ctrl+Z undoes the yield change.
    pressOnPage(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ingredients().contains(flour)) << joined(ingredients());
    // Ctrl+Shift+Z redoes it.
    pressOnPage(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ingredients().contains(doubled)) << joined(ingredients());

    // The Recipe menu names the key.
    QAction* yieldItem = menuAction(QStringLiteral("Recipe"), QStringLiteral("Change Yield of Recipe…"));
    ASSERT_TRUE(yieldItem && yieldItem->isEnabled());
    EXPECT_EQ(yieldItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    quitByMenu();

    const auto library = readStore();
    const QStringList stored
        = StoredLibrary::itemTexts(library->recipeNamed(pancakes), QStringLiteral("ingredients"));
    // The redone, doubled amount is what gets stored.
    EXPECT_TRUE(stored.contains(doubled)) << joined(stored);
}

// Converting while the card is edited shows the converted lines at once, still editing, and keeps
// a line typed before it; quitting keeps both.
TEST_F(KitchenAmountsJourney, ConvertingWhileEditingShowsTheConvertedLinesAndKeepsWhatWasTyped)
{
    start();
    clickRecipe(pancakes);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    placeCursorAfter(QStringLiteral("1 large egg"));
    // The typed line is one cup, so its metric form below is 240 ml.
    typeOnPage(QStringLiteral("\n1 cup blueberries"));

    convertToMetric();
    EXPECT_TRUE(page().editable());
    for (const char* line : { "350 ml all-purpose flour", "300 ml buttermilk", "240 ml blueberries" })
        EXPECT_TRUE(shown().contains(QString::fromUtf8(line))) << line << "\n" << shown().toStdString();
    EXPECT_FALSE(shown().contains(QStringLiteral("1 1/2 cups all-purpose flour"))) << shown().toStdString();
    // The conversion is one step of the library's undo, and the page shows it taken back.
    pressOnPage(Qt::Key_Z, Qt::ControlModifier);
    // Lets the undo reach the page before its text is read.
    settle();
    EXPECT_TRUE(shown().contains(QStringLiteral("1 1/2 cups all-purpose flour"))) << shown().toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("1 cup blueberries"))) << shown().toStdString();
    pressOnPage(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(shown().contains(QStringLiteral("240 ml blueberries"))) << shown().toStdString();
    quitByMenu();

    const auto library = readStore();
    const QStringList stored
        = StoredLibrary::itemTexts(library->recipeNamed(pancakes), QStringLiteral("ingredients"));
    // Both the converted original line and the converted typed line survive quitting.
    EXPECT_TRUE(stored.contains(QStringLiteral("350 ml all-purpose flour"))) << joined(stored);
    EXPECT_TRUE(stored.contains(QStringLiteral("240 ml blueberries"))) << joined(stored);
}

} // namespace
