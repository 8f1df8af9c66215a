// Journeys on the recipe page: a recipe typed field by field, typing while completions are offered,
// undo and redo while and after editing, the page, exports and prints following the store, and the
// Edit menu acting on the focused view.
#include "Journey.h"
#include "KitchoraController.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeEditingModel.h"
#include "RecipeTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString sconesLastIngredient = QStringLiteral("1 egg, beaten, to glaze");
const QString sconesLastDirection = QStringLiteral("Serve warm with jam and clotted cream.");

QString stored(ManagedObject* recipe, const char* keyPath)
{
    return recipe ? recipe->valueForKeyPath(QString::fromLatin1(keyPath)).toString() : QString();
}

// A text file in the encoding its byte order mark names (UTF-8 without one).
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QStringDecoder decode(QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8));
    return decode(data);
}

class RecipePageJourney : public Journey
{
protected:
    // A key as the window system delivers it: to the open completion list when there is one (it
    // hands the key on to the page), else to the page.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : static_cast<QWidget*>(&pageText()), key, modifiers);
        settle();
    }

    // Types on the page a key at a time ("\n" Return, "\t" Tab), each as the window system
    // delivers it. A user pausing before Return and Tab sees the completion list open first.
    void type(const QString& text, bool pauseBeforeReturnAndTab = false)
    {
        pageText().setFocus();
        for (const QChar character : text) {
            if (character == u'\n' || character == u'\t') {
                if (pauseBeforeReturnAndTab)
                    wait(0.3);
                press(character == u'\n' ? Qt::Key_Return : Qt::Key_Tab);
                continue;
            }
            QWidget* popup = QApplication::activePopupWidget();
            QTest::keyClicks(popup ? popup : static_cast<QWidget*>(&pageText()), QString(character));
            settle();
        }
    }

    // The text of the field being edited.
    std::string edited()
    {
        const RecipeEditingModel& model = pageText().page();
        const Range range = model.editRange();
        return model.textStorage().string().mid(range.location, range.length).toStdString();
    }
    std::string selected()
    {
        const RecipeEditingModel& model = pageText().page();
        const Range range = model.selectedRange();
        return model.textStorage().string().mid(range.location, range.length).toStdString();
    }
    QString shown() { return pageText().toPlainText(); }

    // The Edit menu's item whose title starts with `title` ("Undo" finds "Undo Typing"), as the
    // menu shows it when opened now.
    QAction* editItem(const QString& title)
    {
        QMenu* edit = nullptr;
        for (QAction* top : window().menuBar()->actions()) {
            if (QString(top->text()).remove(u'&') == QStringLiteral("Edit"))
                edit = top->menu();
        }
        if (!edit) {
            ADD_FAILURE() << "no Edit menu";
            return nullptr;
        }
        emit edit->aboutToShow();
        for (QAction* action : edit->actions()) {
            if (QString(action->text()).remove(u'&').startsWith(title)) {
                m_openEditMenu = edit;
                return action;
            }
        }
        ADD_FAILURE() << "no Edit menu item " << title.toStdString();
        return nullptr;
    }
    bool editItemEnabled(const QString& title)
    {
        QAction* action = editItem(title);
        const bool enabled = action && action->isEnabled();
        closeEditMenu();
        return enabled;
    }
    // Chooses the Edit menu's item, which must be enabled.
    void edit(const QString& title)
    {
        QAction* action = editItem(title);
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isEnabled()) << "Edit > " << title.toStdString() << " is disabled";
        action->trigger();
        closeEditMenu();
        settle();
    }
    void closeEditMenu()
    {
        if (m_openEditMenu)
            emit m_openEditMenu->aboutToHide();
        m_openEditMenu = nullptr;
    }

    void toggleEditing() { trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe")); }

    // Clicks into the page while reading it, so that it has the keyboard focus.
    void clickIntoPage()
    {
        RVTextView& view = pageText();
        view.setFocus();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        settle();
        ASSERT_EQ(QApplication::focusWidget(), &view);
    }

    QMenu* m_openEditMenu = nullptr;
};

// --- a recipe typed field by field ---

TEST_F(RecipePageJourney, ARecipeTypedFieldByFieldIsStoredAsTyped)
{
    start();
    clickButton(QStringLiteral("Add a recipe"));
    ASSERT_TRUE(page().editable());
    // The new recipe opens with its name chosen: typing replaces the placeholder.
    ASSERT_EQ(edited(), "Untitled Recipe");
    // At a user's pace: the completion lists open before each Return or Tab.
    type(QStringLiteral("Saffron Risotto\n"), true);
    EXPECT_EQ(edited(), "Description");
    type(QStringLiteral("A creamy rice from Milan.\tNonna Lucia\t40 minutes\n4 servings\t"), true);
    type(QStringLiteral("Main Course\tItalian\t"), true);
    // Ingredients a line each, Return starting the next.
    ASSERT_EQ(edited(), "Ingredient");
    type(QStringLiteral("300 g arborio rice\n1 litre chicken stock\n1 pinch saffron threads\t"), true);
    ASSERT_EQ(edited(), "Direction");
    type(QStringLiteral("Warm the stock.\nStir the rice in the butter.\nAdd the stock a ladle at a time.\t"),
        true);
    ASSERT_EQ(edited(), "Note");
    type(QStringLiteral("Serve at once."));
    // Back to the name with a click, to finish it; and a forgotten ingredient after the stock.
    placeCursorAfter(QStringLiteral("Saffron Risotto"));
    type(QStringLiteral(" alla Milanese"));
    placeCursorAfter(QStringLiteral("1 litre chicken stock"));
    type(QStringLiteral("\n50 g butter"), true);
    toggleEditing();
    ASSERT_FALSE(page().editable());
    EXPECT_TRUE(recipeListNames().contains(QStringLiteral("Saffron Risotto alla Milanese")));
    quitByMenu();

    const QStringList ingredients
        = { QStringLiteral("300 g arborio rice"), QStringLiteral("1 litre chicken stock"),
              QStringLiteral("50 g butter"), QStringLiteral("1 pinch saffron threads") };
    const QStringList directions = { QStringLiteral("Warm the stock."),
        QStringLiteral("Stir the rice in the butter."), QStringLiteral("Add the stock a ladle at a time.") };
    {
        const auto library = readStore();
        ManagedObject* recipe = library->recipeNamed(QStringLiteral("Saffron Risotto alla Milanese"));
        ASSERT_TRUE(recipe) << joined(library->recipeNames());
        EXPECT_FALSE(recipe->valueForKey(QStringLiteral("editing")).toBool());
        const struct {
            const char* keyPath;
            const char* value;
        } fields[] = {
            { "recipeDescription", "A creamy rice from Milan." },
            { "kitchen.name", "Nonna Lucia" },
            { "totalTime", "40 minutes" },
            // The card's one time is the recipe's cook time too, as card files and devices carry it.
            { "cookTime", "40 minutes" },
            { "prepTime", "" },
            { "yield", "4 servings" },
            { "category.name", "Main Course" },
            { "cuisine.name", "Italian" },
        };
        for (const auto& field : fields)
            EXPECT_EQ(stored(recipe, field.keyPath), QString::fromUtf8(field.value)) << field.keyPath;
        EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")), ingredients)
            << joined(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")));
        EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")), directions)
            << joined(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")));
        EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("notes")),
            QStringList { QStringLiteral("Serve at once.") });
    }

    // Reopened, the card reads as typed, without a placeholder.
    start();
    clickRecipe(QStringLiteral("Saffron Risotto alla Milanese"));
    const QString card = shown();
    for (const QString& line : ingredients + directions)
        EXPECT_TRUE(card.contains(line)) << line.toStdString() << "\n" << card.toStdString();
    for (const char* placeholder :
        { "Description", "Chef's Name", "Cook Time", "Yield", "Ingredient\n", "Direction\n" })
        EXPECT_FALSE(card.contains(QString::fromUtf8(placeholder))) << placeholder << "\n"
                                                                    << card.toStdString();
}

// --- typing while the completion list is open ---

TEST_F(RecipePageJourney, LinesTypedWhileCompletionsAreOfferedStaySeparate)
{
    start();
    clickRecipe(scones);
    const QString firstDirection
        = StoredLibrary::itemTexts(page().currentRecipe(), QStringLiteral("directions")).value(0);
    toggleEditing();
    placeCursorAfter(sconesLastIngredient);
    type(QStringLiteral("\n400 g spa"));
    wait(0.2);
    ASSERT_TRUE(pageText().completionList().contains(QStringLiteral("spaghetti")))
        << joined(pageText().completionList());
    // Return ends the line as typed and starts the next.
    press(Qt::Key_Return);
    EXPECT_TRUE(pageText().completionList().isEmpty());
    EXPECT_EQ(edited(), "Ingredient");
    type(QStringLiteral("2 tablespoons oli"));
    wait(0.2);
    const QStringList offered = pageText().completionList();
    ASSERT_TRUE(offered.contains(QStringLiteral("olive"))) << joined(offered);
    // Right arrow at the word's end takes the completion offered.
    press(Qt::Key_Right);
    EXPECT_EQ(edited(), "2 tablespoons olive");
    type(QStringLiteral(" oil\n1 pinch sea sal"));
    wait(0.2);
    ASSERT_FALSE(pageText().completionList().isEmpty());
    // End takes one too; Tab then goes on to the directions.
    press(Qt::Key_End);
    const QString salt = QString::fromStdString(edited());
    EXPECT_TRUE(salt.startsWith(QStringLiteral("1 pinch sea sal")) && salt.size() > 15) << salt.toStdString();
    type(QStringLiteral("\t"), true);
    EXPECT_EQ(edited(), firstDirection.toStdString());
    toggleEditing();
    quitByMenu();

    const auto library = readStore();
    const QStringList ingredients
        = StoredLibrary::itemTexts(library->recipeNamed(scones), QStringLiteral("ingredients"));
    ASSERT_EQ(ingredients.size(), 12) << joined(ingredients);
    EXPECT_EQ(ingredients.mid(8),
        (QStringList { sconesLastIngredient, QStringLiteral("400 g spa"),
            QStringLiteral("2 tablespoons olive oil"), salt }))
        << joined(ingredients);
}

// --- undo and redo while and after editing ---

TEST_F(RecipePageJourney, UndoTakesBackTypingByWordsAndALineAtATimeAfterIt)
{
    start();
    clickRecipe(scones);
    toggleEditing();
    placeCursorAfter(sconesLastIngredient);
    type(QStringLiteral("\n2 tablespoons strawberry jam"));
    placeCursorAfter(sconesLastDirection);
    type(QStringLiteral("\nLeave to cool for 5 minutes."));
    placeCursorAfter(scones);
    type(QStringLiteral(" with Jam"));

    // Editing, Undo takes back the last word typed, not a letter, and keeps editing.
    edit(QStringLiteral("Undo"));
    ASSERT_TRUE(page().editable());
    EXPECT_EQ(edited(), "Afternoon Tea Scones with ");
    ASSERT_TRUE(editItemEnabled(QStringLiteral("Redo")));
    edit(QStringLiteral("Redo"));
    EXPECT_EQ(edited(), "Afternoon Tea Scones with Jam");
    toggleEditing();
    ASSERT_FALSE(page().editable());
    const QString edited = shown();
    ASSERT_TRUE(edited.contains(QStringLiteral("2 tablespoons strawberry jam"))) << edited.toStdString();

    // Reading, Undo takes back one line at a time, the last typed first; the page shows the store.
    const char* lines[] = { "with Jam", "Leave to cool for 5 minutes.", "2 tablespoons strawberry jam" };
    for (size_t undone = 0; undone < std::size(lines); ++undone) {
        edit(QStringLiteral("Undo"));
        ASSERT_FALSE(page().editable());
        const QString now = shown();
        for (size_t i = 0; i < std::size(lines); ++i)
            EXPECT_EQ(now.contains(QString::fromUtf8(lines[i])), i > undone) << lines[i] << "\n"
                                                                             << now.toStdString();
    }
    EXPECT_TRUE(shown().startsWith(scones + QStringLiteral("\n"))) << shown().toStdString();
    EXPECT_TRUE(recipeListNames().contains(scones));
    // Redo brings all of it back.
    for (size_t i = 0; i < std::size(lines); ++i)
        edit(QStringLiteral("Redo"));
    EXPECT_EQ(shown().toStdString(), edited.toStdString());
    quitByMenu();

    {
        const auto library = readStore();
        ManagedObject* recipe = library->recipeNamed(QStringLiteral("Afternoon Tea Scones with Jam"));
        ASSERT_TRUE(recipe) << joined(library->recipeNames());
        const QStringList ingredients = StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"));
        ASSERT_EQ(ingredients.size(), 10) << joined(ingredients);
        EXPECT_EQ(ingredients.last().toStdString(), "2 tablespoons strawberry jam");
        const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
        ASSERT_EQ(directions.size(), 7) << joined(directions);
        EXPECT_EQ(directions.last().toStdString(), "Leave to cool for 5 minutes.");
    }
    start();
    clickRecipe(QStringLiteral("Afternoon Tea Scones with Jam"));
    EXPECT_EQ(shown().toStdString(), edited.toStdString());
}

// A new recipe typed line by line: once editing ends, each Undo takes back one line, and the
// last one the recipe itself.
TEST_F(RecipePageJourney, EachLineTypedIntoANewRecipeIsItsOwnUndoStepAndTheRecipeOneMore)
{
    start();
    clickButton(QStringLiteral("Add a recipe"));
    ASSERT_TRUE(page().editable());
    type(QStringLiteral("Tikka Test"));
    for (int tabs = 0; tabs < 12 && edited() != "Ingredient"; ++tabs)
        press(Qt::Key_Tab);
    ASSERT_EQ(edited(), "Ingredient");
    type(QStringLiteral("1 cup yogurt\n2 teaspoons garam masala"));
    for (int tabs = 0; tabs < 12 && edited() != "Direction"; ++tabs)
        press(Qt::Key_Tab);
    ASSERT_EQ(edited(), "Direction");
    type(QStringLiteral("Marinate the chicken overnight."));
    toggleEditing();
    ASSERT_TRUE(recipeListNames().contains(QStringLiteral("Tikka Test"))) << joined(recipeListNames());

    const char* lines[]
        = { "Marinate the chicken overnight.", "2 teaspoons garam masala", "1 cup yogurt", "Tikka Test" };
    for (size_t undone = 0; undone < std::size(lines); ++undone) {
        edit(QStringLiteral("Undo"));
        const QString now = shown();
        for (size_t i = 0; i < std::size(lines); ++i)
            EXPECT_EQ(now.contains(QString::fromUtf8(lines[i])), i > undone) << lines[i] << "\n"
                                                                             << now.toStdString();
    }
    EXPECT_TRUE(recipeListNames().contains(QStringLiteral("Untitled Recipe"))) << joined(recipeListNames());
    edit(QStringLiteral("Undo"));
    EXPECT_FALSE(recipeListNames().contains(QStringLiteral("Untitled Recipe"))) << joined(recipeListNames());

    for (size_t i = 0; i <= std::size(lines); ++i)
        edit(QStringLiteral("Redo"));
    quitByMenu();
    const auto library = readStore();
    ManagedObject* recipe = library->recipeNamed(QStringLiteral("Tikka Test"));
    ASSERT_TRUE(recipe) << joined(library->recipeNames());
    EXPECT_EQ(joined(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))),
        "1 cup yogurt | 2 teaspoons garam masala");
    EXPECT_EQ(joined(StoredLibrary::itemTexts(recipe, QStringLiteral("directions"))),
        "Marinate the chicken overnight.");
}

// --- the page, exports and prints follow the store ---

TEST_F(RecipePageJourney, AWordUndoneLeavesNoSpaceBehindInTheStoredFields)
{
    start();
    clickRecipe(scones);
    toggleEditing();
    placeCursorAfter(scones);
    type(QStringLiteral(" with Jam"));
    edit(QStringLiteral("Undo"));
    ASSERT_EQ(edited(), "Afternoon Tea Scones with ");
    placeCursorAfter(sconesLastDirection);
    type(QStringLiteral("\nLeave to cool"));
    edit(QStringLiteral("Undo"));
    ASSERT_TRUE(shown().contains(QStringLiteral("\nLeave to \n"))) << shown().toStdString();
    toggleEditing();
    quitByMenu();

    const auto library = readStore();
    const QStringList names = library->recipeNames();
    EXPECT_TRUE(names.contains(QStringLiteral("Afternoon Tea Scones with"))) << joined(names);
    ManagedObject* recipe = library->recipeNamed(QStringLiteral("Afternoon Tea Scones with"));
    ASSERT_TRUE(recipe);
    const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
    ASSERT_EQ(directions.size(), 7) << joined(directions);
    EXPECT_EQ(directions.last().toStdString(), "Leave to");
}

// Ctrl+Y is the recipe's Change Yield of Recipe… (KitchenAmountsJourney), not Redo.
TEST_F(RecipePageJourney, RedoAnswersCtrlShiftZFromTheRecipeList)
{
    start();
    clickRecipe(scones);
    toggleEditing();
    placeCursorAfter(scones);
    type(QStringLiteral(" with Jam"));
    toggleEditing();
    ASSERT_TRUE(recipeListNames().contains(QStringLiteral("Afternoon Tea Scones with Jam")));

    QWidget* list = window().recipeTableView();
    list->setFocus();
    for (const QKeyCombination redo : { Qt::CTRL | Qt::SHIFT | Qt::Key_Z }) {
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        settle();
        ASSERT_TRUE(recipeListNames().contains(scones)) << "Ctrl+Z undid nothing";
        QTest::keyClick(list, redo.key(), redo.keyboardModifiers());
        settle();
        EXPECT_TRUE(recipeListNames().contains(QStringLiteral("Afternoon Tea Scones with Jam")))
            << QKeySequence(redo).toString().toStdString() << " redid nothing";
    }
    quitByMenu();
    EXPECT_TRUE(readStore()->recipeNamed(QStringLiteral("Afternoon Tea Scones with Jam")));
}

// The Edit menu opened with the mouse and closed with Escape leaves its keys working where the
// cook was typing.
TEST_F(RecipePageJourney, RedoStillAnswersAfterTheEditMenuIsClosedWithEscape)
{
    start();
    clickRecipe(scones);
    toggleEditing();
    placeCursorAfter(scones);
    type(QStringLiteral(" with Jam"));
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(edited(), "Afternoon Tea Scones with ");

    QMenuBar* bar = window().menuBar();
    QAction* editTitle = nullptr;
    for (QAction* top : bar->actions()) {
        if (QString(top->text()).remove(u'&') == QStringLiteral("Edit"))
            editTitle = top;
    }
    ASSERT_TRUE(editTitle);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(editTitle).center());
    settle();
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu) << "the Edit menu did not open";
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(QApplication::activePopupWidget());

    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(edited(), "Afternoon Tea Scones with Jam");
}

class FollowingJourney : public RecipePageJourney
{
protected:
    // File > Export… as plain text; the text written.
    QString exported()
    {
        const QString path = m_files.filePath(QStringLiteral("export%1.txt").arg(++m_count));
        presenter().exportAnswer = path;
        presenter().popUpTag = KitchoraController::TXTExportFormat;
        trigger(QStringLiteral("File"), QStringLiteral("Export…"));
        EXPECT_TRUE(QFile::exists(path)) << "nothing exported";
        return readText(path);
    }

    // File > Print… to a PDF file; its text.
    QString printed()
    {
        const QString pdf = m_files.filePath(QStringLiteral("print%1.pdf").arg(++m_count));
        presenter().printAnswer = true;
        presenter().printHook = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        };
        trigger(QStringLiteral("File"), QStringLiteral("Print…"));
        EXPECT_GT(QFileInfo(pdf).size(), 0) << "nothing printed";
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
        if (!pdftotext.waitForFinished(20000) || pdftotext.exitCode() != 0)
            return {};
        // The printed lines may wrap: words count, not line breaks.
        return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    }

    bool canReadPdf() const { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

    QTemporaryDir m_files;
    int m_count = 0;
};

TEST_F(FollowingJourney, AfterUndoAndRedoThePageExportsAndPrintsShowTheStoredRecipe)
{
    start();
    clickRecipe(scones);
    const QString sixth = sconesLastDirection;
    const QString seventh = QStringLiteral("Leave to cool for 5 minutes.");
    toggleEditing();
    placeCursorAfter(sixth);
    type(QStringLiteral("\n") + seventh);
    // Printed and exported while still editing: what was typed, without the edit's placeholders.
    QString text;
    if (canReadPdf()) {
        text = printed();
        EXPECT_TRUE(text.contains(seventh)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Cook Time"))) << text.toStdString();
    }
    text = exported();
    EXPECT_TRUE(text.contains(seventh)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Cook Time"))) << text.toStdString();
    if (page().editable())
        toggleEditing();
    ASSERT_TRUE(shown().contains(seventh));

    // The undo takes the seventh direction away: the page, the export and the print at once.
    edit(QStringLiteral("Undo"));
    EXPECT_TRUE(shown().contains(sixth)) << shown().toStdString();
    EXPECT_FALSE(shown().contains(seventh)) << shown().toStdString();
    text = exported();
    EXPECT_TRUE(text.contains(sixth)) << text.toStdString();
    EXPECT_FALSE(text.contains(seventh)) << text.toStdString();
    if (canReadPdf()) {
        text = printed();
        EXPECT_TRUE(text.contains(sixth)) << text.toStdString();
        EXPECT_FALSE(text.contains(seventh)) << text.toStdString();
    }

    // Redo brings it back everywhere.
    edit(QStringLiteral("Redo"));
    EXPECT_TRUE(shown().contains(seventh)) << shown().toStdString();
    text = exported();
    EXPECT_TRUE(text.contains(sixth) && text.contains(seventh)) << text.toStdString();
    if (canReadPdf()) {
        text = printed();
        EXPECT_TRUE(text.contains(sixth) && text.contains(seventh)) << text.toStdString();
    }
}

TEST_F(FollowingJourney, ChangingTheYieldAndTheUnitsShowsOnThePageAtOnce)
{
    start();
    clickRecipe(scones);
    const QString flour = QStringLiteral("350 g self-raising flour");
    ASSERT_TRUE(shown().contains(flour)) << shown().toStdString();
    const QString yield = page().currentRecipe()->valueForKey(QStringLiteral("yield")).toString();
    ASSERT_FALSE(yield.isEmpty());

    // The yield's menu on the page: Change Yield of Recipe…, Double.
    doubleTheYield(yield);
    EXPECT_TRUE(shown().contains(QStringLiteral("700 g self-raising flour"))) << shown().toStdString();
    EXPECT_FALSE(shown().contains(flour));

    // Recipe > Convert to … units.
    QAction* convert = convertUnitsAction();
    ASSERT_TRUE(convert) << "no Recipe > Convert to … units";
    ASSERT_TRUE(convert->isEnabled()) << convert->text().toStdString();
    const auto shownLine = [this](const QString& ending) {
        const QStringList lines = shown().split(u'\n');
        for (const QString& line : lines) {
            if (line.endsWith(ending))
                return line.toStdString();
        }
        return std::string();
    };
    const QString powder = QStringLiteral(" baking powder");
    const QString sugar = QStringLiteral(" caster sugar");
    ASSERT_EQ(shownLine(powder), "2 teaspoons baking powder");
    ASSERT_EQ(shownLine(sugar), "6 tablespoons caster sugar");
    convert->trigger();
    settle();
    // A metric kitchen measures two teaspoons with its spoon; six tablespoons in its jug.
    EXPECT_EQ(shownLine(powder), "2 teaspoons baking powder");
    EXPECT_EQ(shownLine(sugar), "90 ml caster sugar");
    const QStringList converted
        = StoredLibrary::itemTexts(page().currentRecipe(), QStringLiteral("ingredients"));
    EXPECT_TRUE(shown().contains(converted.value(0))) << joined(converted) << "\n" << shown().toStdString();
    quitByMenu();

    const auto library = readStore();
    EXPECT_EQ(
        StoredLibrary::itemTexts(library->recipeNamed(scones), QStringLiteral("ingredients")), converted)
        << joined(StoredLibrary::itemTexts(library->recipeNamed(scones), QStringLiteral("ingredients")));
}

// --- the Edit menu follows the focused view ---

TEST_F(RecipePageJourney, TheEditMenuActsOnTheFocusedView)
{
    start();
    const QStringList names = recipeListNames();
    const QString other = names.value(names.indexOf(scones) + 1);
    ASSERT_FALSE(other.isEmpty());
    clickRecipe(scones);
    toggleEditing();
    placeCursorAfter(sconesLastDirection);
    type(QStringLiteral("\nDust with icing sugar."));

    // Typing on the page, Undo and Redo act on the page's typing and editing goes on.
    edit(QStringLiteral("Undo"));
    EXPECT_TRUE(page().editable());
    EXPECT_EQ(edited(), "Dust with icing sugar");
    edit(QStringLiteral("Redo"));
    EXPECT_EQ(edited(), "Dust with icing sugar.");

    // Select All chooses the field; Copy, Cut and Paste move its text through the clipboard.
    edit(QStringLiteral("Select All"));
    EXPECT_EQ(selected(), "Dust with icing sugar.");
    QApplication::clipboard()->clear();
    edit(QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Dust with icing sugar.");
    QApplication::clipboard()->clear();
    edit(QStringLiteral("Cut"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Dust with icing sugar.");
    EXPECT_FALSE(shown().contains(QStringLiteral("Dust with icing sugar.")));
    edit(QStringLiteral("Paste"));
    EXPECT_EQ(edited(), "Dust with icing sugar.");

    // In the search field the same items act on the field.
    QLineEdit* search = nullptr;
    for (QLineEdit* field : window().findChildren<QLineEdit*>()) {
        if (field->isVisible() && field->placeholderText() == QStringLiteral("Search"))
            search = field;
    }
    ASSERT_TRUE(search) << "no search field";
    QTest::mouseClick(search, Qt::LeftButton);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("scone"));
    settle();
    edit(QStringLiteral("Select All"));
    edit(QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "scone");
    edit(QStringLiteral("Cut"));
    EXPECT_TRUE(search->text().isEmpty());
    edit(QStringLiteral("Undo"));
    EXPECT_EQ(search->text().toStdString(), "scone");
    // The page's typing was left alone.
    EXPECT_TRUE(shown().contains(QStringLiteral("Dust with icing sugar."))) << shown().toStdString();
    search->clear();
    settle();
    toggleEditing();

    // Reading another recipe with the page focused, Delete deletes it once confirmed.
    clickRecipe(other);
    ASSERT_FALSE(page().editable());
    clickIntoPage();
    const qsizetype alerts = presenter().alerts.size();
    edit(QStringLiteral("Delete"));
    EXPECT_EQ(presenter().alerts.size(), alerts + 1);
    EXPECT_FALSE(recipeListNames().contains(other));
    quitByMenu();

    const auto library = readStore();
    EXPECT_FALSE(library->recipeNames().contains(other)) << joined(library->recipeNames());
    const QStringList directions
        = StoredLibrary::itemTexts(library->recipeNamed(scones), QStringLiteral("directions"));
    ASSERT_EQ(directions.size(), 7) << joined(directions);
    EXPECT_EQ(directions.last().toStdString(), "Dust with icing sugar.");
}

} // namespace
