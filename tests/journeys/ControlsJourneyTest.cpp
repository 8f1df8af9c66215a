/*
 * Drives the main window's controls end to end through the Journey fixture: the feedback form when
 * no address is set, recipe-menu items that are off and say why, the share sheet's never-share
 * answer kept across runs, PDF export checked with pdfinfo and pdftotext, and doubling a yield.
 * The helpers read what the user sees: the page's text, the recipe list's contextual menu as
 * captured while it is open, and the output of an outside tool. Each test starts the program and
 * quits by the menu, and what must last is then read back from the store or the settings file, as
 * the next run would read it.
 */
#include "JRFeedbackController.h"
#include "Journey.h"
#include "KitchoraController.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeTableView.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString pancakes = QStringLiteral("Buttermilk Pancakes");

class ControlsJourney : public Journey
{
protected:
    // The recipe page as plain text, which the yield tests search for ingredient and yield lines.
    QString shown() { return pageText().toPlainText(); }

    // One menu item as captured while its menu was open, since the menu is closed again before
    // recipeListMenuItems returns.
    struct ShownItem {
        QString title;
        bool enabled = false;
        QString toolTip;
    };
    // The items of the recipe list's contextual menu on the row of `name`, as the user sees them;
    // the menu is closed.
    QList<ShownItem> recipeListMenuItems(const QString& name)
    {
        QTableView& view = *window().recipeTableView();
        QModelIndex row;
        // The outer loop stops after the first row holding a cell equal to `name`; within that row
        // a later matching column replaces an earlier one.
        for (int r = 0; r < view.model()->rowCount() && !row.isValid(); ++r)
            for (int c = 0; c < view.model()->columnCount(); ++c)
                if (view.model()->index(r, c).data().toString() == name)
                    row = view.model()->index(r, c);
        // No row for `name` gives an empty list, which the tests read as no menu.
        if (!row.isValid())
            return {};
        // Scrolled first so that the row's rectangle, and so the click point, lies inside the
        // viewport.
        view.scrollTo(row);
        const QPoint point = view.visualRect(row).center();
        QList<ShownItem> items;
        // Queued before the event is sent: it runs on the next pass of the event loop, inside the
        // menu's own loop if the menu blocks, or in settle() if not. If no popup is active then,
        // nothing is captured and the list stays empty.
        QTimer::singleShot(0, &view, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Mnemonic ampersands are removed so that titles compare with plain text, and
            // separators are not items.
            for (QAction* action : menu ? menu->actions() : QList<QAction*>())
                if (!action->isSeparator())
                    items.append(
                        { QString(action->text()).remove(u'&'), action->isEnabled(), action->toolTip() });
            if (menu)
                menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view.viewport(), &event);
        // Lets the queued capture run when showing the menu did not block.
        settle();
        return items;
    }

    // A timeout after 20 s, a failure to start and a nonzero exit all give an empty string, so the
    // caller's contains checks fail and print that empty output.
    QString run(const QString& tool, const QStringList& arguments)
    {
        QProcess process;
        process.start(tool, arguments);
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Holds the exported PDF; the folder goes with the fixture.
    QTemporaryDir m_files;
};

TEST_F(ControlsJourney, SendFeedbackWithoutAnAddressSaysWhyBeforeTheUserTypes)
{
    start();
    trigger(QStringLiteral("Help"), QStringLiteral("Send Feedback…"));
    JRFeedbackController* form = JRFeedbackController::sharedController();
    ASSERT_TRUE(form) << "Help > Send Feedback… showed no form";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle().toStdString(), "Kitchora Feedback");
    EXPECT_TRUE(form->noAddressNotice()->isVisible());
    // Said plainly, without the settings key behind it.
    const QString notice = form->noAddressNotice()->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("Feedback cannot be sent yet"))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("JRFeedbackURL"))) << notice.toStdString();
    // Submit is off before anything is typed, not only after.
    EXPECT_FALSE(form->submitButton()->isEnabled());
    // What the user types is kept, and Submit stays off and says why where the pointer rests.
    QTest::keyClicks(form->textView(), QStringLiteral("The timer forgets me."));
    settle();
    EXPECT_TRUE(form->textView()->toPlainText().contains(QStringLiteral("The timer forgets me.")));
    EXPECT_FALSE(form->submitButton()->isEnabled());
    // The tooltip on the disabled Submit is the very notice text shown on the form.
    EXPECT_EQ(form->submitButton()->toolTip().toStdString(), notice.toStdString());
    // Nothing along the way raised an error with the presenter.
    EXPECT_TRUE(presenter().errors.isEmpty());
    form->closeFeedback();
    settle();
    quitByMenu();
}

// Items of the recipe's menu that cannot work here are off and say why where the pointer rests.
TEST_F(ControlsJourney, MenuItemsThatCannotWorkSayWhy)
{
    start();
    clickRecipe(scones);
    // Read after clicking the recipe, so that its row is the selected one the menu acts on.
    const QList<ShownItem> items = recipeListMenuItems(scones);
    ASSERT_FALSE(items.isEmpty()) << "no menu on the recipe's row";
    const QStringList starts { QStringLiteral("Search for more Recipes from this User"),
        QStringLiteral("Search this computer for") };
    for (const QString& start : starts) {
        const auto found = std::find_if(
            items.begin(), items.end(), [&](const ShownItem& item) { return item.title.startsWith(start); });
        ASSERT_NE(found, items.end()) << "the menu has no " << start.toStdString();
        // Only a disabled item must explain itself; a tooltip equal to its title is no
        // explanation, since a QAction's tooltip defaults to its text.
        if (!found->enabled) {
            EXPECT_FALSE(found->toolTip.isEmpty() || found->toolTip == found->title)
                << start.toStdString() << " is off and does not say why";
        }
    }
    // Already shown present by the loop above, so `author` is not the end iterator here.
    const auto author = std::find_if(items.begin(), items.end(),
        [&](const ShownItem& item) { return item.title.startsWith(starts.first()); });
    EXPECT_FALSE(author->enabled) << "searching by author can never succeed";
    quitByMenu();
}

TEST_F(ControlsJourney, ShareOnTheWebWithoutANameAsksForOneAndNeverShareIsKept)
{
    start();
    clickRecipe(scones);
    // The sample recipes are not marked for sharing; a recipe the user made is.
    page().currentRecipe()->setValueForKey(true, QStringLiteral("share"));
    ASSERT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("KRAutoShareRecipes")))
        << "a new library shares automatically until the user says otherwise";
    // The queued answer the username sheet takes: Never Share, with no name.
    presenter().usernameAnswers.enqueue({ Presenter::kSheetNeverShare, QString() });
    trigger(QStringLiteral("Recipe"), QStringLiteral("Share on the Web"));
    // Exactly one username sheet was asked for, and no alert came with it.
    EXPECT_EQ(presenter().usernameSheets, QStringList { QStringLiteral("<first submit>") });
    EXPECT_TRUE(presenter().alerts.isEmpty());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("KRAutoShareRecipes")));
    quitByMenu();
    // Read again from the settings file, as the next process reads it.
    UserDefaults::setStandardUserDefaultsFile(UserDefaults::standardUserDefaults().fileName());
    const QVariant kept
        = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("KRAutoShareRecipes"));
    // A key missing from the file gives an invalid QVariant, which does not equal false.
    EXPECT_EQ(kept, QVariant(false)) << "the settings file holds \"" << kept.toString().toStdString() << "\"";
    // A fresh start reads the kept choice and still does not share automatically.
    start();
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("KRAutoShareRecipes")));
    quitByMenu();
}

TEST_F(ControlsJourney, ExportToPdfOfSconesIsOnePageOnTheLocalesPaper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfinfo) is not installed";
    start();
    clickRecipe(scones);
    const QString pdf = m_files.filePath(QStringLiteral("scones.pdf"));
    // The presenter answers the save panel with this path and the format pop-up with PDF.
    presenter().exportAnswer = pdf;
    presenter().popUpTag = KitchoraController::PDFExportFormat;
    trigger(QStringLiteral("File"), QStringLiteral("Export…"));
    ASSERT_TRUE(QFile::exists(pdf)) << "nothing exported";
    const QString info = run(QStringLiteral("pdfinfo"), { pdf });
    // pdfinfo prints the page count on its own line; the newline keeps 10 or 12 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // A United States locale expects Letter, any other A4; pdfinfo names the paper in parentheses
    // after the page size.
    const bool letter = QLocale().territory() == QLocale::UnitedStates;
    EXPECT_TRUE(info.contains(letter ? QStringLiteral("(letter)") : QStringLiteral("(A4)")))
        << info.toStdString();
    // The "-" argument has pdftotext write the text to standard output.
    const QString text = run(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    EXPECT_TRUE(text.contains(QStringLiteral("350 g self-raising flour"))) << text.toStdString();
    quitByMenu();
}

TEST_F(ControlsJourney, DoublingTheYieldShowsTwoLargeEggs)
{
    start();
    clickRecipe(pancakes);
    // The newline ties the match to a line that ends with the singular "egg".
    ASSERT_TRUE(shown().contains(QStringLiteral("1 large egg\n"))) << shown().toStdString();
    const QString yield = page().currentRecipe()->valueForKey(QStringLiteral("yield")).toString();
    ASSERT_FALSE(yield.isEmpty());
    doubleTheYield(yield);
    EXPECT_TRUE(shown().contains(QStringLiteral("2 large eggs"))) << shown().toStdString();
    quitByMenu();
    const auto library = readStore();
    // Items are joined with '|' so that a match cannot span two ingredient lines.
    EXPECT_TRUE(StoredLibrary::itemTexts(library->recipeNamed(pancakes), QStringLiteral("ingredients"))
                    .join(u'|')
                    .contains(QStringLiteral("2 large eggs")));
}

// A loaf doubled is two loaves, on the page and in the store.
TEST_F(ControlsJourney, DoublingALoafMakesTwoLoaves)
{
    const QString bread = QStringLiteral("Banana Bread");
    start();
    clickRecipe(bread);
    ASSERT_EQ(
        page().currentRecipe()->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("1 loaf"));
    doubleTheYield(QStringLiteral("1 loaf"));
    EXPECT_TRUE(shown().contains(QStringLiteral("2 loaves"))) << shown().toStdString();
    // Guards against doubling the number and leaving the unit singular.
    EXPECT_FALSE(shown().contains(QStringLiteral("2 loaf"))) << shown().toStdString();
    quitByMenu();
    const auto library = readStore();
    ASSERT_TRUE(library->recipeNamed(bread));
    EXPECT_EQ(library->recipeNamed(bread)->valueForKey(QStringLiteral("yield")).toString(),
        QStringLiteral("2 loaves"));
}

} // namespace
