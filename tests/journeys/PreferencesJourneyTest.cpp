/*
 * Checks the General pane of Preferences: it explains the measurement system, and its conversion
 * check box, once turned on, makes a line typed in cups be stored in metric. The choice must also
 * still be set after a restart. The fixture's two helpers find the Preferences window after it is
 * opened from the Edit menu, and find its check boxes by their text.
 */
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RecipeController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString sconesLastIngredient = QStringLiteral("1 egg, beaten, to glaze");

class PreferencesJourney : public Journey
{
protected:
    // Takes the first visible top-level widget, other than the main window, that holds a toolbar.
    // It returns null if there is none, or if that widget is not a QMainWindow.
    QMainWindow* openPreferences()
    {
        trigger(QStringLiteral("Edit"), QStringLiteral("Preferences…"));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top != &window() && top->findChild<QToolBar*>())
                return qobject_cast<QMainWindow*>(top);
        }
        return nullptr;
    }

    // Only visible boxes count, and the first match in findChildren order wins; null when no label
    // starts with `start`.
    static QCheckBox* checkBoxNamed(QWidget* window, const QString& start)
    {
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
            if (box->isVisible() && box->text().startsWith(start))
                return box;
        }
        return nullptr;
    }
};

TEST_F(PreferencesJourney, GeneralSaysWhatTheMeasurementSystemDoesAndTypedLinesFollowIt)
{
    start();
    QMainWindow* preferences = openPreferences();
    ASSERT_TRUE(preferences);
    // Beside the system's control, in words: what it changes and what it leaves alone.
    QComboBox* system = preferences->findChild<QComboBox*>();
    ASSERT_TRUE(system && system->isVisible());
    EXPECT_EQ(system->currentText(), QStringLiteral("Metric"));
    // The result is carried over every label, so a single visible label holding both phrases is
    // enough.
    bool explained = false;
    for (QLabel* label : preferences->findChildren<QLabel*>()) {
        explained = explained
            || (label->isVisible() && label->text().contains(QStringLiteral("Convert to…"))
                && label->text().contains(QStringLiteral("grocery")));
    }
    EXPECT_TRUE(explained) << "the General pane does not say what the measurement system does";

    QCheckBox* convert = checkBoxNamed(preferences, QStringLiteral("Convert ingredient lines"));
    ASSERT_TRUE(convert);
    EXPECT_FALSE(convert->isChecked());
    QTest::mouseClick(convert, Qt::LeftButton, Qt::NoModifier, QPoint(8, convert->height() / 2));
    settle();
    EXPECT_TRUE(convert->isChecked());
    preferences->close();
    settle();

    // A line typed in cups now goes into the recipe in the system chosen.
    clickRecipe(scones);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    placeCursorAfter(sconesLastIngredient);
    typeOnPage(QStringLiteral("\n1 cup milk"));
    // The second Edit Recipe ends editing, which the next check confirms, so the typed line is
    // committed before the quit.
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    settle();
    EXPECT_FALSE(page().editable());
    quitByMenu();

    // The store is read only after the quit. Under Metric, "1 cup milk" is expected back as "240
    // ml milk".
    const QStringList lines
        = StoredLibrary::itemTexts(readStore()->recipeNamed(scones), QStringLiteral("ingredients"));
    EXPECT_TRUE(lines.contains(QStringLiteral("240 ml milk"))) << joined(lines);

    // The choice is kept.
    start();
    preferences = openPreferences();
    ASSERT_TRUE(preferences);
    // The restart built new widgets, so the check box is looked up again.
    convert = checkBoxNamed(preferences, QStringLiteral("Convert ingredient lines"));
    ASSERT_TRUE(convert);
    EXPECT_TRUE(convert->isChecked());
}

} // namespace
