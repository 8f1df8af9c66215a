/*
 * End-to-end checks that smart collections are made, edited and deleted through the source list's
 * context menu and rule sheet, and that the result survives a quit and restart. Each test drives
 * the window through the fixture's helpers: a menu item is chosen on the selected source-list row,
 * the modal rule sheet is filled from a timer callback running inside the sheet's own event loop,
 * and the new collection is named in the list's inline editor. Results are checked in the recipe
 * list, the source list's names and the store read back after quitting.
 */
#include "CollectionsOutlineView.h"
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

namespace
{

// One rule row as the user would set it: the texts to pick in the row's field and comparison boxes
// and the text typed as its value.
struct RuleRow {
    QString field;
    QString comparison;
    QString value;
};

class SmartCollectionJourney : public Journey
{
protected:
    CollectionsOutlineView& sourceList() { return *window().collectionsOutlineView(); }

    // Right-clicks the selected row of the source list and chooses `item` from its menu; `sheet`
    // works the rule sheet the item opens (none: the item opens no sheet).
    void chooseFromSourceListMenu(const QString& item, std::function<void(QDialog&)> sheet = {})
    {
        // Set by the sheet callback; stays false if the rule sheet never became visible within the
        // polling tries.
        bool sheetShown = false;
        int tries = 0;
        // Works the sheet from inside its own event loop, once it shows.
        std::function<void()> workSheet = [&] {
            QDialog* dialog = ruleSheet();
            if (!dialog) {
                // The sheet may not be visible yet when the first timer fires, so this polls again
                // on later event-loop passes: 50 attempts in all, since the counter is raised
                // before the comparison.
                if (++tries < 50)
                    QTimer::singleShot(0, &window(), workSheet);
                return;
            }
            sheetShown = true;
            sheet(*dialog);
            // Whatever the checks found, the sheet never stays open.
            if (dialog->isVisible())
                dialog->reject();
        };
        // The menu is opened at the centre of the current row, so callers must first select the
        // collection the item should act on.
        const QRect row = sourceList().visualRect(sourceList().currentIndex());
        const QMap<QString, bool> items = useContextMenu(sourceList().viewport(), row.center(), item,
            sheet ? std::function<void()>([&] { QTimer::singleShot(0, &window(), workSheet); })
                  : std::function<void()>());
        // An item that is missing from the returned map counts as not chosen, the same as a
        // disabled one.
        const bool chosen = items.value(item, false);
        EXPECT_TRUE(chosen) << "the source list's menu has no enabled " << item.toStdString();
        if (sheet) {
            EXPECT_TRUE(sheetShown) << "no rule sheet appeared after " << item.toStdString();
        }
    }

    // Types a name into the source list's open name editor; without Return the name is left
    // open, for the next click elsewhere to keep.
    void typeName(const QString& name, bool pressReturn = true)
    {
        // The inline editor is the index widget of the current row; selecting all first makes the
        // typed name replace the default one rather than add to it.
        auto* editor = qobject_cast<QLineEdit*>(sourceList().indexWidget(sourceList().currentIndex()));
        ASSERT_TRUE(editor) << "no name editor open for " << name.toStdString();
        editor->selectAll();
        QTest::keyClicks(editor, name);
        if (!pressReturn)
            return;
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }

    QDialog* ruleSheet()
    {
        for (QDialog* dialog : window().findChildren<QDialog*>()) {
            // Other dialogs may be open, so the rule sheet is recognised as the visible dialog
            // that has a combo box named "match".
            if (dialog->isVisible() && dialog->findChild<QComboBox*>(QStringLiteral("match")))
                return dialog;
        }
        return nullptr;
    }

    static QList<QWidget*> rows(QDialog& sheet)
    {
        QList<QWidget*> found;
        // Each row is taken to be the parent of one "field" combo box, so the row count equals the
        // number of those boxes.
        for (QComboBox* field : sheet.findChildren<QComboBox*>(QStringLiteral("field")))
            found.append(field->parentWidget());
        return found;
    }

    static void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        // A missing choice makes findText return -1; the assertion then leaves the box unchanged
        // and ends this helper.
        ASSERT_GE(index, 0) << "no choice " << text.toStdString();
        box->setCurrentIndex(index);
    }

    // What the sheet's rows show, each as "field comparison value".
    static QStringList shownRows(QDialog& sheet)
    {
        QStringList shown;
        for (QWidget* row : rows(sheet)) {
            // A row shows either the text editor or the number spin box; a spin box value of 4.0
            // prints through QString::number as "4", which is how "Rating is at least 4" matches
            // the typed value.
            auto* text = row->findChild<QLineEdit*>(QStringLiteral("textValue"));
            auto* number = row->findChild<QDoubleSpinBox*>(QStringLiteral("numberValue"));
            shown.append(QStringLiteral("%1 %2 %3")
                             .arg(row->findChild<QComboBox*>(QStringLiteral("field"))->currentText(),
                                 row->findChild<QComboBox*>(QStringLiteral("comparison"))->currentText(),
                                 text->isVisibleTo(row) ? text->text() : QString::number(number->value())));
        }
        return shown;
    }

    // Fills the sheet's rows as a user does (adding rows as needed) and presses OK.
    static void fillAndConfirm(QDialog& sheet, const QString& match, const QList<RuleRow>& wanted)
    {
        choose(sheet.findChild<QComboBox*>(QStringLiteral("match")), match);
        // Rows are only added, never removed, so a sheet that already holds more rows than wanted
        // keeps its extra ones.
        while (rows(sheet).size() < wanted.size())
            QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("addRow")), Qt::LeftButton);
        const QList<QWidget*> shown = rows(sheet);
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            QWidget* row = shown[i];
            choose(row->findChild<QComboBox*>(QStringLiteral("field")), wanted[i].field);
            choose(row->findChild<QComboBox*>(QStringLiteral("comparison")), wanted[i].comparison);
            auto* text = row->findChild<QLineEdit*>(QStringLiteral("textValue"));
            // Which editor is visible is read only after the field and comparison are chosen;
            // numbers are typed into the spin box's inner line edit, so keystrokes reach it as
            // they would from a user.
            QLineEdit* typedInto = text->isVisibleTo(row)
                ? text
                : row->findChild<QDoubleSpinBox*>(QStringLiteral("numberValue"))->findChild<QLineEdit*>();
            typedInto->selectAll();
            QTest::keyClicks(typedInto, wanted[i].value);
        }
        auto* buttons = sheet.findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    // Made from the menu, its rule set in the sheet, then named in the list.
    void newSmartCollection(
        const QString& name, const QString& match, const QList<RuleRow>& rule, bool pressReturn = true)
    {
        // The rule is captured by value because the lambda runs later, from the sheet's event
        // loop.
        chooseFromSourceListMenu(QStringLiteral("New Smart Collection"),
            [match, rule](QDialog& sheet) { fillAndConfirm(sheet, match, rule); });
        typeName(name, pressReturn);
    }

    QStringList sortedRecipeList()
    {
        QStringList names = recipeListNames();
        names.sort();
        return names;
    }

    QStringList sourceListNames()
    {
        QStringList names;
        const QAbstractItemModel& model = *sourceList().model();
        // Walks the tree depth first, so nested collections are listed directly after their
        // parent; names are trimmed edit-role texts.
        std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                names.append(index.data(Qt::EditRole).toString().trimmed());
                visit(index);
            }
        };
        visit({});
        return names;
    }
};

TEST_F(SmartCollectionJourney, ARuleMadeInTheSheetChoosesTheRecipesAndIsKeptWithTheDeletions)
{
    const QString breads = QStringLiteral("Best Breads");
    const QString soups = QStringLiteral("Soups");
    const QString italian = QStringLiteral("Italian");
    start();
    clickCollection(QStringLiteral("Recipe Library"));
    // With "all", both rows must hold: breads rated 4 or more, which gives the three recipes
    // checked below.
    newSmartCollection(breads, QStringLiteral("all"),
        { { QStringLiteral("Category"), QStringLiteral("is"), QStringLiteral("Breads") },
            { QStringLiteral("Rating"), QStringLiteral("is at least"), QStringLiteral("4") } });
    EXPECT_EQ(joined(sortedRecipeList()),
        joined(QStringList { QStringLiteral("Afternoon Tea Scones"), QStringLiteral("Banana Bread"),
            QStringLiteral("Rosemary Focaccia") }));

    // The rule opens as its rows again; tightened, the list follows.
    clickCollection(breads);
    // Reopening the rule must show its saved rows; raising the rating to 5 removes Afternoon Tea
    // Scones from the list.
    chooseFromSourceListMenu(QStringLiteral("Edit Rule…"), [this](QDialog& sheet) {
        EXPECT_EQ(joined(shownRows(sheet)),
            joined(QStringList {
                QStringLiteral("Category is Breads"), QStringLiteral("Rating is at least 4") }));
        fillAndConfirm(sheet, QStringLiteral("all"),
            { { QStringLiteral("Category"), QStringLiteral("is"), QStringLiteral("Breads") },
                { QStringLiteral("Rating"), QStringLiteral("is at least"), QStringLiteral("5") } });
    });
    EXPECT_EQ(joined(sortedRecipeList()),
        joined(QStringList { QStringLiteral("Banana Bread"), QStringLiteral("Rosemary Focaccia") }));

    // Two more, one deleted from the menu and one by the Delete key.
    newSmartCollection(soups, QStringLiteral("any"),
        { { QStringLiteral("Category"), QStringLiteral("is"), QStringLiteral("Soups") } });
    EXPECT_EQ(sortedRecipeList().size(), 3);
    // This one's name is left by clicking another collection, which keeps it.
    newSmartCollection(italian, QStringLiteral("all"),
        { { QStringLiteral("Cuisine"), QStringLiteral("is"), QStringLiteral("Italian") } }, false);
    EXPECT_TRUE(sortedRecipeList().contains(QStringLiteral("Tiramisu")));
    // Clicking another collection while the Italian name editor is still open commits that name,
    // as the following check confirms.
    clickCollection(soups);
    EXPECT_TRUE(sourceListNames().contains(italian));
    chooseFromSourceListMenu(QStringLiteral("Delete Smart Collection"));
    clickCollection(italian);
    // The answer is queued before the key press, so a confirmation alert, if one appears, is
    // answered with Delete.
    presenter().alertAnswers.enqueue(0); // Delete, if the program asks
    QTest::keyClick(&sourceList(), Qt::Key_Delete);
    settle();
    EXPECT_FALSE(sourceListNames().contains(soups));
    EXPECT_FALSE(sourceListNames().contains(italian));
    EXPECT_TRUE(sourceListNames().contains(breads));

    quitByMenu();
    {
        std::unique_ptr<StoredLibrary> stored = readStore();
        QStringList smart;
        for (ManagedObject* collection : stored->all(QStringLiteral("SmartCollection"))) {
            const QString name = collection->valueForKey(QStringLiteral("name")).toString();
            smart.append(name);
            if (name == breads) {
                // The Breads rule is stored as predicate text; it must hold the tightened rating
                // of 5, not the first 4.
                EXPECT_EQ(
                    collection->valueForKey(QStringLiteral("predicateData")).toByteArray().toStdString(),
                    "category.name ==[cd] \"Breads\" AND rating >= 5");
            }
        }
        smart.sort();
        EXPECT_EQ(joined(smart), joined({ breads, QStringLiteral("Recently Cooked") }));
        // Deleting smart collections removes no recipes: all 26 remain in the store.
        EXPECT_EQ(stored->recipeNames().size(), 26);
    }

    start();
    EXPECT_FALSE(sourceListNames().contains(soups));
    clickCollection(breads);
    EXPECT_EQ(joined(sortedRecipeList()),
        joined(QStringList { QStringLiteral("Banana Bread"), QStringLiteral("Rosemary Focaccia") }));
}

TEST_F(SmartCollectionJourney, CancellingTheSheetOfANewSmartCollectionLeavesNoCollection)
{
    start();
    clickCollection(QStringLiteral("Recipe Library"));
    const QStringList before = sourceListNames();
    chooseFromSourceListMenu(QStringLiteral("New Smart Collection"), [](QDialog& sheet) {
        QTest::mouseClick(
            sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(joined(sourceListNames()), joined(before));
    EXPECT_EQ(recipeListNames().size(), 26);
    quitByMenu();
    // Only the built-in Recently Cooked smart collection is stored, so the cancelled sheet saved
    // nothing.
    EXPECT_EQ(readStore()->all(QStringLiteral("SmartCollection")).size(), 1); // Recently Cooked
}

} // namespace
