// Bringing recipes in from outside: text pasted into the import window and marked with areas, the
// other program's database, and card files of thousands of recipes opened under the progress
// sheet. Each journey checks what the user sees and what the next launch finds in the store.

#include "Autosave.h"
#include "ImportArea.h"
#include "ImportWindowDriving.h"
#include "Journey.h"
#include "LoadedLibraries.h"
#include "MGDatabaseGenerator.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeCollection.h"
#include "RecipeController.h"
#include "RecipeImportView.h"
#include "RunLoop.h"
#include "ThreadCpuClock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace
{

std::string oneLinePerItem(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

// --- the recipe pasted into the import window ---

const QString kName = QStringLiteral("Lemon Herb Chicken");
const QStringList kIngredients = {
    QStringLiteral("4 chicken breasts"),
    QStringLiteral("2 tablespoons olive oil"),
    QStringLiteral("1 lemon, juiced"),
    QStringLiteral("3 cloves garlic, minced"),
    QStringLiteral("1 teaspoon dried thyme"),
    QStringLiteral("1/2 teaspoon salt"),
};
// The second step is long enough to wrap in the window: one paragraph, one direction.
const QStringList kDirections = {
    QStringLiteral("Preheat the oven to 400 degrees F."),
    QStringLiteral("Rub the chicken all over with the olive oil, the garlic, the thyme and the salt, then "
                   "lay the pieces side by side in a shallow baking dish and leave them to take on the "
                   "flavours for ten minutes."),
    QStringLiteral("Whisk the lemon juice and drizzle it over the chicken."),
    QStringLiteral("Bake for 25 minutes, until the juices run clear."),
};

QStringList recipeLines()
{
    return QStringList { kName, QStringLiteral("Serves 4"), QString(), QStringLiteral("Ingredients") }
    + kIngredients + QStringList { QString(), QStringLiteral("Directions") } + kDirections;
}

// What another program puts on the clipboard when the recipe is copied from it.
// PDF cannot be pasted: the user saves the recipe as a PDF file and opens it in the window.
enum class Copied { PlainText, RTF, HTML, PDF };

std::unique_ptr<QMimeData> copiedRecipe(Copied kind)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(recipeLines().join(u'\n') + u'\n');
    if (kind == Copied::RTF) {
        QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";
        for (const QString& line : recipeLines())
            rtf += line.toLatin1() + "\\par\n";
        data->setData(QStringLiteral("text/rtf"), rtf + "}");
    } else if (kind == Copied::HTML) {
        QString html
            = QStringLiteral("<html><body><h1>%1</h1><p>Serves 4</p><h2>Ingredients</h2><p>").arg(kName);
        html += kIngredients.join(QStringLiteral("<br>"));
        html += QStringLiteral("</p><h2>Directions</h2>");
        for (const QString& step : kDirections)
            html += QStringLiteral("<p>%1</p>").arg(step);
        data->setHtml(html + QStringLiteral("</body></html>"));
    }
    return data;
}

// How the user marks the ingredients and the directions.
enum class Marking { WindowsOwnAreas, WindowsOwnAreasThenWidened, TopDown, BottomUp, FromMidLine };

struct PasteCase {
    const char* name;
    Copied copied;
    Marking marking;
};

void PrintTo(const PasteCase& c, std::ostream* out)
{
    *out << c.name;
}

// The paragraphs of the text with a laid-out line lying across the frame by more than a point:
// what the user sees an area cover.
QStringList linesCoveredBy(const QTextDocument* document, const QRectF& frame)
{
    QStringList covered;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QRectF line = block.layout()->lineAt(i).naturalTextRect().translated(origin);
            if (std::min(line.bottom(), frame.bottom()) - std::max(line.top(), frame.top()) > 1.0) {
                if (!block.text().trimmed().isEmpty())
                    covered.append(block.text().trimmed());
                break;
            }
        }
    }
    return covered;
}

class ImportJourney : public Journey
{
protected:
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        Journey::TearDown();
    }

    // The import window, once File > Import… has shown it.
    QWidget* importWindow() { return ImportWindowDriving::shownImportWindow(); }
    RecipeImportView* importView() { return ImportWindowDriving::shownImportView(); }
    QPushButton* importButton() { return ImportWindowDriving::importButtonIn(*importWindow()); }

    // File > Import…, then the recipe copied elsewhere pasted with Ctrl+V into the window's text.
    void openImportWindowAndPaste(Copied kind, int width = 760)
    {
        QApplication::clipboard()->clear();
        // Large enough to see the whole recipe and the grid of fields beside an area.
        ASSERT_TRUE(showImportWindow(width)) << "File > Import… showed no import window";
        if (kind == Copied::PDF) {
            ASSERT_NO_FATAL_FAILURE(openInImportWindow(*importWindow(), writePdf()));
        } else {
            ImportWindowDriving::pasteWithKeys(*importView(), copiedRecipe(kind));
            settle();
        }
        ASSERT_TRUE(importView()->string().contains(kDirections.last()))
            << "the paste shows " << importView()->string().toStdString();
    }

    // The recipe printed to a PDF whose page is wide enough that no line of it wraps there.
    QString writePdf()
    {
        const QString path = m_pdfFolder.filePath(QStringLiteral("Lemon Herb Chicken.pdf"));
        ImportWindowDriving::writeTextAsPdf(path, recipeLines().join(u'\n'));
        return path;
    }

    QTemporaryDir m_pdfFolder;

    // The rectangle (document coordinates) of the line of the text holding `text`; a wrapped
    // paragraph gives the rectangle of all its lines.
    QRectF lineOf(const QString& text)
    {
        RecipeImportView* view = importView();
        const qsizetype at = view->string().indexOf(text);
        EXPECT_GE(at, 0) << text.toStdString();
        return at < 0 ? QRectF() : view->textLayout().boundingRectForGlyphRange({ at, text.size() });
    }

    QPoint onScreen(QPointF point) { return (point - importView()->visibleRect().topLeft()).toPoint(); }

    void drag(QPointF from, QPointF to)
    {
        QWidget* viewport = importView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, onScreen(from));
        QTest::mouseMove(viewport, onScreen((from + to) / 2));
        QTest::mouseMove(viewport, onScreen(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, onScreen(to));
        settle();
    }

    void click(QPointF at)
    {
        QWidget* viewport = importView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, onScreen(at));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, onScreen(at));
        settle();
    }

    // Clicks each area's close box, as a user clears the window's own suggestions.
    void closeAllAreas()
    {
        while (importView()->areaCount() > 0) {
            const qsizetype before = importView()->areaCount();
            click(importView()->currentImportAreas().last()->closeBoxHitRect().center());
            wait(RecipeImportView::kCloseDelay + 0.1);
            ASSERT_EQ(importView()->areaCount(), before - 1) << "the close box did not close the area";
        }
    }

    // Draws an area from the line holding `first` to the one holding `last` and picks its field
    // from the grid beside it.
    void drawArea(Marking marking, const QString& first, const QString& last, const QString& field)
    {
        const QRectF top = lineOf(first);
        const QRectF bottom = lineOf(last);
        const double right = top.left() + 460;
        switch (marking) {
        case Marking::TopDown:
            drag(QPointF(top.left() - 8, top.center().y()), QPointF(right, bottom.bottom() - 4));
            break;
        case Marking::BottomUp:
            drag(QPointF(right, bottom.bottom() - 4), QPointF(top.left() - 8, top.center().y()));
            break;
        case Marking::FromMidLine:
            // From inside a word of the first line down into the last.
            drag(QPointF(top.center().x() + 3, top.top() + top.height() * 0.4),
                QPointF(right, bottom.bottom() - 4));
            break;
        case Marking::WindowsOwnAreas:
        case Marking::WindowsOwnAreasThenWidened:
            return;
        }
        ImportArea* area = importView()->currentImportAreas().last().get();
        const int index = int(area->bigChoices().indexOf(field));
        ASSERT_GE(index, 0) << field.toStdString();
        ASSERT_TRUE(area->gridFits()) << field.toStdString();
        click(area->gridCellRect(index).center());
        ASSERT_EQ(area->key(), field);
    }

    // The title line, drawn over and named from the small pop-up beside it.
    void drawName()
    {
        const QRectF line = lineOf(kName);
        drag(line.topLeft() + QPointF(-6, 2), line.bottomRight() + QPointF(6, -2));
        ImportArea* area = importView()->currentImportAreas().last().get();
        ASSERT_TRUE(area->hasPopup());
        click(QPointF(area->popupRect().center().x(), area->popupRect().top() + area->cellHeight() / 2));
        ASSERT_EQ(area->key(), QStringLiteral("Name"));
    }

    ImportArea* areaFor(const QString& key) { return ImportWindowDriving::areaWithKey(*importView(), key); }

    // Pastes, marks the parts as `marking` says, and presses Import; answers the lines each
    // area covered on screen.
    void importPasted(Copied kind, Marking marking, QStringList* ingredients, QStringList* directions)
    {
        const bool widened = marking == Marking::WindowsOwnAreasThenWidened;
        ASSERT_NO_FATAL_FAILURE(openImportWindowAndPaste(kind, widened ? 520 : 760));
        // The long step wraps: the user sees more than one line of it.
        const QRectF longStep = lineOf(kDirections.at(1));
        ASSERT_GT(longStep.height(), 1.5 * lineOf(kDirections.first()).height())
            << "the long step does not wrap";
        if (marking == Marking::WindowsOwnAreas || widened) {
            ASSERT_TRUE(areaFor(QStringLiteral("Ingredients")) && areaFor(QStringLiteral("Directions")))
                << "the window placed no areas for the pasted recipe";
        } else {
            ASSERT_NO_FATAL_FAILURE(closeAllAreas());
            ASSERT_NO_FATAL_FAILURE(
                drawArea(marking, kIngredients.first(), kIngredients.last(), QStringLiteral("Ingredients")));
            ASSERT_NO_FATAL_FAILURE(
                drawArea(marking, kDirections.first(), kDirections.last(), QStringLiteral("Directions")));
        }
        if (widened) {
            // The text reflows under the areas, and they follow it: the long step, now on fewer
            // lines, still lies inside its area.
            const double wrapped = lineOf(kDirections.at(1)).height();
            importWindow()->resize(1400, 1000);
            settle();
            ASSERT_LT(lineOf(kDirections.at(1)).height(), wrapped) << "the long step did not re-wrap";
            ASSERT_TRUE(areaFor(QStringLiteral("Directions"))->frame().contains(lineOf(kDirections.at(1))));
        }
        // The window names the recipe by itself; the user draws the name with the other areas.
        if (marking == Marking::WindowsOwnAreas || widened)
            ASSERT_TRUE(areaFor(QStringLiteral("Name"))) << "the window placed no name area";
        else
            ASSERT_NO_FATAL_FAILURE(drawName());
        const QTextDocument* document = importView()->document();
        *ingredients = linesCoveredBy(document, areaFor(QStringLiteral("Ingredients"))->frame());
        *directions = linesCoveredBy(document, areaFor(QStringLiteral("Directions"))->frame());
        ASSERT_TRUE(importButton() && importButton()->isEnabled());
        QTest::mouseClick(importButton(), Qt::LeftButton);
        settle();
    }
};

class PasteJourney : public ImportJourney, public ::testing::WithParamInterface<PasteCase>
{
};

TEST_P(PasteJourney, APastedRecipeIsImportedAsTheLinesItsAreasCoverAndKept)
{
    start();
    // Poppler is opened with the first PDF, not with every start (this process may have read one
    // for an earlier test).
    const bool pdfReadBefore = libraryLoaded(QStringLiteral("libkitchora-pdf"));
    EXPECT_TRUE(pdfReadBefore || !libraryLoaded(QStringLiteral("libpoppler")));
    QStringList ingredients;
    QStringList directions;
    ASSERT_NO_FATAL_FAILURE(importPasted(GetParam().copied, GetParam().marking, &ingredients, &directions));
    EXPECT_EQ(
        libraryLoaded(QStringLiteral("libkitchora-pdf")), pdfReadBefore || GetParam().copied == Copied::PDF);
    // Drawn or the window's own, the areas take every ingredient and every step, the short first
    // and last ones and the long one among them.
    EXPECT_EQ(oneLinePerItem(ingredients), oneLinePerItem(kIngredients));
    EXPECT_EQ(oneLinePerItem(directions), oneLinePerItem(kDirections));

    // The new recipe is in the library window, shown on the page.
    EXPECT_FALSE(importWindow()) << "the import window stayed open";
    EXPECT_TRUE(recipeListNames().contains(kName));
    ASSERT_TRUE(page().currentRecipe());
    EXPECT_EQ(page().currentRecipe()->valueForKey(QStringLiteral("name")).toString(), kName);
    quitByMenu();

    const auto library = readStore();
    ManagedObject* recipe = library->recipeNamed(kName);
    ASSERT_TRUE(recipe) << "stored: " << oneLinePerItem(library->recipeNames());
    EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))),
        oneLinePerItem(ingredients));
    EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(recipe, QStringLiteral("directions"))),
        oneLinePerItem(directions));

    start();
    clickRecipe(kName);
    const QString card = pageText().toPlainText();
    for (const QString& line : ingredients + directions)
        EXPECT_TRUE(card.contains(line)) << line.toStdString() << " is not on the card:\n"
                                         << card.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteJourney,
    ::testing::Values(PasteCase { "PlainWindowsOwnAreas", Copied::PlainText, Marking::WindowsOwnAreas },
        PasteCase {
            "PlainWindowsOwnAreasThenWidened", Copied::PlainText, Marking::WindowsOwnAreasThenWidened },
        PasteCase { "PlainTopDown", Copied::PlainText, Marking::TopDown },
        PasteCase { "PlainBottomUp", Copied::PlainText, Marking::BottomUp },
        PasteCase { "PlainFromMidLine", Copied::PlainText, Marking::FromMidLine },
        PasteCase { "RTFFromMidLine", Copied::RTF, Marking::FromMidLine },
        PasteCase { "RTFWindowsOwnAreas", Copied::RTF, Marking::WindowsOwnAreas },
        PasteCase { "HTMLBottomUp", Copied::HTML, Marking::BottomUp },
        PasteCase { "HTMLWindowsOwnAreas", Copied::HTML, Marking::WindowsOwnAreas },
        PasteCase { "PDFWindowsOwnAreas", Copied::PDF, Marking::WindowsOwnAreas },
        PasteCase { "PDFTopDown", Copied::PDF, Marking::TopDown },
        PasteCase { "PDFFromMidLine", Copied::PDF, Marking::FromMidLine }),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// The directions of a page copied whole: one line of 256 KB without a line break. The window
// shows it with its areas at once (its layout once grew with the square of the line's length)
// and the recipe keeps the line to the letter, the rest of the library untouched, after a restart.
TEST_F(ImportJourney, ALongPastedLineIsShownAtOnceAndImportedWhole)
{
    start();
    const QStringList storedBefore = readStore()->recipeNames();
    QString line;
    while (line.size() < 256 * 1024)
        line += QStringLiteral("Stir the dough gently, then let it rest before baking. ");
    line = line.trimmed();
    const QString text = QStringList { kName, QString(), QStringLiteral("Ingredients") }.join(u'\n') + u'\n'
        + kIngredients.join(u'\n') + QStringLiteral("\n\nDirections\n") + line + u'\n';

    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    ASSERT_TRUE(importWindow());
    importWindow()->resize(760, 1000);
    settle();
    auto copied = std::make_unique<QMimeData>();
    copied->setText(text);
    QApplication::clipboard()->setMimeData(copied.release());
    importView()->setFocus();
    ThreadCpuClock timer;
    QTest::keyClick(importView(), Qt::Key_V, Qt::ControlModifier);
    settle();
    importView()->document()->documentLayout()->documentSize();
    // Generous for a sanitized build; the optimised one takes a small part of a second.
    EXPECT_LT(timer.elapsed(), 20000) << "the paste took " << timer.elapsed() << " ms";
    ASSERT_TRUE(importView()->string().contains(text));
    ASSERT_TRUE(areaFor(QStringLiteral("Ingredients")) && areaFor(QStringLiteral("Directions"))
        && areaFor(QStringLiteral("Name")))
        << "the window placed no areas for the pasted recipe";
    ASSERT_TRUE(importButton() && importButton()->isEnabled());
    QTest::mouseClick(importButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(importWindow()) << "the import window stayed open";
    quitByMenu();

    const auto library = readStore();
    ManagedObject* recipe = library->recipeNamed(kName);
    ASSERT_TRUE(recipe) << "stored: " << oneLinePerItem(library->recipeNames());
    EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))),
        oneLinePerItem(kIngredients));
    const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
    ASSERT_EQ(directions.size(), 1);
    EXPECT_TRUE(directions.first() == line)
        << "the stored step differs from the pasted line; " << directions.first().size() << " characters";
    QStringList storedAfter = library->recipeNames();
    storedAfter.removeOne(kName);
    storedAfter.sort();
    QStringList expected = storedBefore;
    expected.sort();
    EXPECT_EQ(storedAfter, expected);

    // The next launch shows it on the page, the line whole.
    start();
    clickRecipe(kName);
    EXPECT_TRUE(pageText().toPlainText().contains(line)) << "the long step is not on the card";
}

// The placeholders the editing card shows in the fields a recipe leaves empty.
const QStringList kPlaceholders = { QStringLiteral("Description"), QStringLiteral("Chef's Name"),
    QStringLiteral("Cook Time"), QStringLiteral("Yield"), QStringLiteral("Category"),
    QStringLiteral("Cuisine"), QStringLiteral("\u2022 Note") };

enum class Ending { QuitByMenu, KilledAfterAQuietMoment };

void PrintTo(Ending ending, std::ostream* out)
{
    *out << (ending == Ending::QuitByMenu ? "quit by the menu" : "killed after a quiet moment");
}

class ImportedThenEndedJourney : public ImportJourney, public ::testing::WithParamInterface<Ending>
{
protected:
    // The imported recipe as stored: out of editing, its empty fields empty, the imported lines.
    void expectStoredAsImported(const StoredLibrary& library)
    {
        ManagedObject* recipe = library.recipeNamed(kName);
        ASSERT_TRUE(recipe) << "stored: " << oneLinePerItem(library.recipeNames());
        EXPECT_FALSE(recipe->valueForKey(QStringLiteral("editing")).toBool()) << "stored in editing";
        for (const char* key : { "recipeDescription", "yield", "cookTime", "prepTime", "totalTime" })
            EXPECT_EQ(recipe->valueForKey(QString::fromLatin1(key)).toString(), QString()) << key;
        for (const char* key : { "kitchen.name", "category.name", "cuisine.name" })
            EXPECT_EQ(recipe->valueForKeyPath(QString::fromLatin1(key)).toString(), QString()) << key;
        EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))),
            oneLinePerItem(kIngredients));
        EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(recipe, QStringLiteral("directions"))),
            oneLinePerItem(kDirections));
        // No note was imported: none has a text (the empty one the page offers is never stored).
        EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("notes")).join(QString()), QString());
    }
};

TEST_P(ImportedThenEndedJourney, TheRecipeLeftEditingAfterAnImportIsStoredAndReadWithoutPlaceholders)
{
    const auto importLeavingItEdited = [this] {
        start();
        QStringList ingredients;
        QStringList directions;
        ASSERT_NO_FATAL_FAILURE(importPasted(Copied::PlainText, Marking::TopDown, &ingredients, &directions));
        // The page is left editing the new recipe, the empty fields showing their placeholders.
        ASSERT_TRUE(page().editable());
        ASSERT_TRUE(pageText().toPlainText().contains(QStringLiteral("time Cook Time")))
            << pageText().toPlainText().toStdString();
    };
    if (GetParam() == Ending::QuitByMenu) {
        ASSERT_NO_FATAL_FAILURE(importLeavingItEdited());
        quitByMenu();
    } else {
        runAndKill([&] {
            importLeavingItEdited();
            wait(Autosave::kQuietDelay + 0.5);
        });
    }
    expectStoredAsImported(*readStore());

    start();
    clickRecipe(kName);
    EXPECT_FALSE(page().editable());
    const QString card = pageText().toPlainText();
    for (const QString& placeholder : kPlaceholders)
        EXPECT_FALSE(card.contains(placeholder)) << placeholder.toStdString() << " on the card:\n"
                                                 << card.toStdString();
    EXPECT_TRUE(card.contains(kDirections.at(1))) << card.toStdString();
    quitByMenu();
    expectStoredAsImported(*readStore());
}

INSTANTIATE_TEST_SUITE_P(Endings, ImportedThenEndedJourney,
    ::testing::Values(Ending::QuitByMenu, Ending::KilledAfterAQuietMoment),
    [](const ::testing::TestParamInfo<Ending>& info) {
        return std::string(info.param == Ending::QuitByMenu ? "QuitByMenu" : "KilledAfterAQuietMoment");
    });

// --- the other program's database ---

enum class DatabaseChoice { Package, FileInsidePackage };

void PrintTo(DatabaseChoice choice, std::ostream* out)
{
    *out << (choice == DatabaseChoice::Package ? "the package" : "the database file inside it");
}

const QString kMenu = QStringLiteral("File");
const QString kImportDatabase = QStringLiteral("Import MacGourmet Database…");

class DatabaseJourney : public ImportJourney, public ::testing::WithParamInterface<DatabaseChoice>
{
protected:
    // A database of more recipes than one batch of the import takes: a pie with its ingredients
    // and steps, and plain dishes.
    QString writeDatabase()
    {
        using MGDatabaseGenerator::Ingredient;
        using MGDatabaseGenerator::Recipe;
        QList<Recipe> recipes;
        Recipe pie;
        pie.recipeID = 1;
        pie.columns = { { QStringLiteral("name"), QStringLiteral("Harvest Apple Pie") },
            { QStringLiteral("directions"), QStringLiteral("Line the dish with pastry.\nFill and bake.") } };
        pie.ingredients = { { QStringLiteral("flour"), QStringLiteral("2"), QStringLiteral("cups"),
                                QVariant(), 0 },
            { QStringLiteral("apples"), QStringLiteral("6"), QVariant(), QStringLiteral("sliced"), 0 } };
        recipes.append(pie);
        for (int i = 2; i <= kRecipes; ++i) {
            Recipe dish;
            dish.recipeID = i;
            dish.columns = { { QStringLiteral("name"), dishName(i) } };
            dish.ingredients
                = { { QStringLiteral("rice"), QStringLiteral("1"), QStringLiteral("cup"), QVariant(), 0 } };
            recipes.append(dish);
        }
        const QString package = m_files.filePath(QStringLiteral("Family Recipes.mgdatabase"));
        QString error;
        EXPECT_TRUE(MGDatabaseGenerator::writePackage(package, recipes, &error)) << error.toStdString();
        return package;
    }

    static QString dishName(int i) { return QStringLiteral("Family Dish %1").arg(i, 2, 10, QChar(u'0')); }

    static constexpr int kRecipes = 40;
    QTemporaryDir m_files;
};

TEST_P(DatabaseJourney, TheImportedRecipesAreListedAtOnceAndKept)
{
    const QString package = writeDatabase();
    start();
    const int before = int(recipeListNames().size());
    presenter().openAnswers.enqueue(
        { GetParam() == DatabaseChoice::Package ? package : MGDatabaseGenerator::databasePath(package) });
    trigger(kMenu, kImportDatabase);
    wait(1);

    for (const auto& error : presenter().errors)
        ADD_FAILURE() << error.localizedDescription.toStdString();
    // The library the window shows lists them, without choosing another collection first.
    const QStringList listed = recipeListNames();
    EXPECT_EQ(listed.size(), before + kRecipes);
    EXPECT_TRUE(listed.contains(QStringLiteral("Harvest Apple Pie"))) << oneLinePerItem(listed);
    EXPECT_TRUE(listed.contains(dishName(kRecipes))) << oneLinePerItem(listed);
    EXPECT_TRUE(window().menuBar()->isEnabled()) << "the menus stayed disabled after the import";
    quitByMenu();

    const auto library = readStore();
    EXPECT_EQ(library->recipeNames().size(), before + kRecipes);
    ManagedObject* pie = library->recipeNamed(QStringLiteral("Harvest Apple Pie"));
    ASSERT_TRUE(pie) << oneLinePerItem(library->recipeNames());
    EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(pie, QStringLiteral("ingredients"))),
        oneLinePerItem({ QStringLiteral("2 cups flour"), QStringLiteral("6 apples, sliced") }));
    EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(pie, QStringLiteral("directions"))),
        oneLinePerItem({ QStringLiteral("Line the dish with pastry."), QStringLiteral("Fill and bake.") }));
    for (int i = 2; i <= kRecipes; ++i)
        EXPECT_TRUE(library->recipeNamed(dishName(i))) << dishName(i).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Choices, DatabaseJourney,
    ::testing::Values(DatabaseChoice::Package, DatabaseChoice::FileInsidePackage),
    [](const ::testing::TestParamInfo<DatabaseChoice>& info) {
        return std::string(info.param == DatabaseChoice::Package ? "Package" : "FileInsidePackage");
    });

TEST_F(ImportJourney, ATextFileChosenAsTheDatabaseIsRefusedWithTheReasonAndNothingIsStored)
{
    QTemporaryDir files;
    const QString text = files.filePath(QStringLiteral("recipes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Harvest Apple Pie\n2 cups flour\n");
    file.close();
    start();
    const QStringList before = recipeListNames();
    presenter().openAnswers.enqueue({ text });
    trigger(kMenu, kImportDatabase);
    wait(1);

    ASSERT_EQ(presenter().errors.size(), 1);
    const QString message = presenter().errors.first().localizedDescription;
    EXPECT_TRUE(message.contains(QStringLiteral("“recipes.txt” is not a MacGourmet database")))
        << message.toStdString();
    EXPECT_EQ(recipeListNames(), before);
    EXPECT_TRUE(window().menuBar()->isEnabled());
    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames().size(), before.size());
}

// --- card files of thousands of recipes ---

class CardFileOpeningJourney : public ImportJourney
{
protected:
    QString writeCards(int count)
    {
        QByteArray text;
        for (int i = 1; i <= count; ++i)
            text += "BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:" + cardName(i).toUtf8()
                + "\nING:1:1;cup;;flour;1 cup flour\nING:2:2;;;eggs;2 eggs\nDIR:1:Stir.\nDIR:2:Bake for 20 "
                  "minutes.\nNOTE:1:"
                + cardNote().toUtf8() + "\nEND:VRECIPECARD\n";
        const QString path = m_files.filePath(QStringLiteral("Big Box.vrc"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    static QString cardName(int i) { return QStringLiteral("Boxed Dish %1").arg(i, 4, 10, QChar(u'0')); }
    // Long enough that the file is read a piece at a time, and in letters of more than a byte.
    static QString cardNote() { return QStringLiteral("Serve with crème fraîche. ").repeated(20).trimmed(); }

    QDialog* progressSheet()
    {
        for (QDialog* dialog : window().findChildren<QDialog*>()) {
            if (dialog->windowTitle() == QStringLiteral("Importing Recipes")
                && dialog->findChild<QProgressBar*>())
                return dialog;
        }
        return nullptr;
    }

    // Looks at the sheet at every pass of the run loop, between the opening's batches, as the
    // user sees it; presses its Cancel at the `cancelAtPass`th pass it is up (0: never).
    void watchTheSheet()
    {
        RunLoop::postToMain([this] {
            QDialog* sheet = progressSheet();
            if (sheet && sheet->isVisible()) {
                m_sheetSeen = true;
                m_shown.append(
                    { sheet->findChild<QProgressBar*>()->value(), sheet->findChild<QLabel*>()->text() });
                if (m_shown.size() == cancelAtPass) {
                    QDialogButtonBox* buttons = sheet->findChild<QDialogButtonBox*>();
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                }
            } else if (m_sheetSeen) {
                return;
            }
            if (++m_passes < 100000)
                watchTheSheet();
        });
    }

    QStringList selectedNames()
    {
        QStringList names;
        for (ManagedObject* recipe : window().selectedRecipes())
            names.append(recipe->valueForKey(QStringLiteral("name")).toString());
        names.sort();
        return names;
    }

    static QStringList cardNames(int count)
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names.append(cardName(i));
        return names;
    }

    // The progress bar's value and the line under it, at one pass.
    struct Shown {
        int value;
        QString text;
    };
    QList<Shown> m_shown;
    int cancelAtPass = 0;
    static constexpr int kCards = 2000;

private:
    QTemporaryDir m_files;
    bool m_sheetSeen = false;
    int m_passes = 0;
};

TEST_F(CardFileOpeningJourney, ACardFileOfThousandsOpensInBatchesUnderTheSheetAndItsRecipesAreSelected)
{
    const QString path = writeCards(kCards);
    start();
    const int before = int(readStore()->recipeNames().size());
    presenter().openAnswers.enqueue({ path });
    watchTheSheet();
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    wait(1);

    // The sheet was up over many passes of the run loop, its bar and count moving on with each
    // batch read, and standing while one is saved.
    ASSERT_GE(m_shown.size(), kCards / 100 - 2) << "the sheet was up for " << m_shown.size() << " passes";
    qsizetype moves = 0;
    for (qsizetype i = 1; i < m_shown.size(); ++i) {
        EXPECT_GE(m_shown.at(i).value, m_shown.at(i - 1).value) << "pass " << i;
        EXPECT_EQ(
            m_shown.at(i).text == m_shown.at(i - 1).text, m_shown.at(i).value == m_shown.at(i - 1).value)
            << "pass " << i;
        moves += m_shown.at(i).value > m_shown.at(i - 1).value ? 1 : 0;
    }
    EXPECT_GE(moves, kCards / 100 - 3);
    EXPECT_FALSE(progressSheet() && progressSheet()->isVisible()) << "the sheet stayed up";
    EXPECT_TRUE(window().menuBar()->isEnabled());
    EXPECT_TRUE(presenter().alerts.isEmpty());
    EXPECT_TRUE(presenter().errors.isEmpty());
    // The opened recipes are selected in the list.
    EXPECT_EQ(selectedNames(), cardNames(kCards));
    // A recipe of the first batch, let go of once saved, shows and takes typing as any other.
    clickRecipe(cardName(1));
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("2 eggs")))
        << pageText().toPlainText().toStdString();
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    placeCursorAfter(QStringLiteral("Bake for 20 minutes."));
    typeOnPage(QStringLiteral(" Cool."));
    quitByMenu();

    const auto library = readStore();
    const QStringList stored = library->recipeNames();
    EXPECT_EQ(stored.size(), before + kCards);
    for (const QString& name : { cardName(1), cardName(kCards / 2), cardName(kCards) })
        EXPECT_TRUE(stored.contains(name)) << name.toStdString();
    EXPECT_EQ(oneLinePerItem(StoredLibrary::itemTexts(
                  library->recipeNamed(cardName(kCards)), QStringLiteral("directions"))),
        oneLinePerItem({ QStringLiteral("Stir."), QStringLiteral("Bake for 20 minutes.") }));
    EXPECT_EQ(oneLinePerItem(
                  StoredLibrary::itemTexts(library->recipeNamed(cardName(1)), QStringLiteral("directions"))),
        oneLinePerItem({ QStringLiteral("Stir."), QStringLiteral("Bake for 20 minutes. Cool.") }));
    EXPECT_EQ(
        StoredLibrary::itemTexts(library->recipeNamed(cardName(1)), QStringLiteral("ingredients")).size(), 2);
    EXPECT_EQ(StoredLibrary::itemTexts(library->recipeNamed(cardName(kCards)), QStringLiteral("notes")),
        QStringList { cardNote() });
    // Recent Imports holds the newest of the opened recipes, as many as it keeps.
    QList<ManagedObject*> recent;
    for (ManagedObject* collection : library->all(QStringLiteral("RecipeCollection"))) {
        if (collection->valueForKey(QStringLiteral("kind")).toString() == KRCollectionKindImportedCollection)
            recent = collection->objectsForKey(QStringLiteral("recipes"));
    }
    ASSERT_EQ(recent.size(), 30);
    QDateTime oldestKept = QDateTime::currentDateTimeUtc().addYears(100);
    for (ManagedObject* recipe : recent) {
        EXPECT_TRUE(recipe->valueForKey(QStringLiteral("name")).toString().startsWith(u"Boxed Dish "));
        oldestKept = std::min(oldestKept, recipe->valueForKey(QStringLiteral("dateAdded")).toDateTime());
    }
    for (const QString& name : cardNames(kCards)) {
        ManagedObject* recipe = library->recipeNamed(name);
        if (!recent.contains(recipe)) {
            EXPECT_LE(recipe->valueForKey(QStringLiteral("dateAdded")).toDateTime(), oldestKept)
                << name.toStdString();
        }
    }
}

TEST_F(CardFileOpeningJourney, CancellingTheOpeningKeepsExactlyTheRecipesTheAlertCounts)
{
    const QString path = writeCards(kCards);
    start();
    const QStringList before = readStore()->recipeNames();
    presenter().openAnswers.enqueue({ path });
    cancelAtPass = 3;
    watchTheSheet();
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    wait(1);

    ASSERT_EQ(m_shown.size(), cancelAtPass) << "the sheet did not go with Cancel";
    EXPECT_FALSE(progressSheet()->isVisible());
    ASSERT_EQ(presenter().alerts.size(), 1);
    const QRegularExpressionMatch said = QRegularExpression(
        QStringLiteral("^Opening was stopped\\. The (\\d+) recipes read until then were kept "
                       "and saved\\.$"))
                                             .match(presenter().alerts.first().message);
    ASSERT_TRUE(said.hasMatch()) << presenter().alerts.first().message.toStdString();
    const int kept = said.captured(1).toInt();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kCards);
    EXPECT_EQ(selectedNames(), cardNames(kept));
    EXPECT_TRUE(window().menuBar()->isEnabled());
    quitByMenu();

    QStringList opened = readStore()->recipeNames();
    for (const QString& name : before)
        opened.removeOne(name);
    opened.sort();
    EXPECT_EQ(oneLinePerItem(opened), oneLinePerItem(cardNames(kept)));
}

} // namespace
