// A new user's everyday steps around the library window: going from a search to a collection,
// making and renaming collections, the sharing controls without a recipe, and the name a printed
// recipe's PDF is offered under.
#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "CollectionsTreeModel.h"
#include "EventLoopWait.h"
#include "ImportWindowDriving.h"
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RecipeController.h"
#include "RecipeImportView.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SearchController.h"
#include "SearchImportWiring.h"
#include "SearchView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace
{

// Recipe name the journeys expect a new user's library to hold, since tests click it right after
// start() without adding it.
const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString library = QStringLiteral("Recipe Library");

// Fixture helpers drive the collections source list and the search field through real mouse and
// key events, then read back what the window shows.
class EverydayJourney : public Journey
{
protected:
    CollectionsOutlineView& sourceList() { return *window().collectionsOutlineView(); }

    // The check records a failure but cannot stop the helper, because gtest's fatal ASSERT macros
    // only work in functions that return void and this one returns a reference.
    SVSearchField& firstSearchField()
    {
        SearchController* search = program().searchImport().searchController();
        EXPECT_TRUE(search && search->searchView() && !search->searchView()->searchFields().isEmpty());
        return *search->searchView()->searchFields().first()->searchField();
    }

    // Types into the first search field and lets the search's delay pass.
    void typeSearch(const QString& text)
    {
        SVSearchField& field = firstSearchField();
        // Clicking first gives the field focus, so the typed keys reach it rather than whatever
        // held focus before.
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, field.rect().center());
        QTest::keyClicks(&field, text);
        settle();
        // The search runs only after SearchController::kSearchDelay, so the helper waits that long
        // for the list to change.
        wait(SearchController::kSearchDelay);
    }

    // Empty when no collection is selected, because nameOf turns a null object into an empty
    // string.
    QString selectedCollectionName() { return nameOf(window().selectedCollection()); }

    // The names of the rows the source list highlights.
    QStringList highlightedCollections()
    {
        QStringList names;
        // EditRole gives the plain collection name, the same role rowOf compares against.
        for (const QModelIndex& row : sourceList().selectionModel()->selectedRows())
            names.append(row.data(Qt::EditRole).toString());
        return names;
    }

    // The source list's open name editor, if any.
    QLineEdit* nameEditor()
    {
        // Name editors live on the viewport, and a closed one can linger hidden, so only a visible
        // editor counts as open.
        for (QLineEdit* editor : sourceList().viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }

    void typeCollectionName(const QString& name)
    {
        QLineEdit* editor = nameEditor();
        // A fatal failure here returns from this helper only, and the calling test goes on.
        ASSERT_TRUE(editor) << "no collection name is being edited";
        // Selecting everything first makes the typed name replace the old one, e.g. "untitled
        // collection" becomes "Weeknight" rather than having it appended.
        editor->selectAll();
        QTest::keyClicks(editor, name);
        // Return commits the edit; settle() then lets the model and the selection catch up.
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }

    // Right-clicks the collection's row and, from inside the menu's own loop, reads its items
    // (title: enabled) and chooses `item` when it is there and enabled (empty: chooses nothing).
    // `sheet` works a dialog the item opens.
    QMap<QString, bool> useCollectionMenu(
        const QString& collection, const QString& item = {}, std::function<void(QDialog&)> sheet = {})
    {
        const QModelIndex row = rowOf(collection);
        EXPECT_TRUE(row.isValid()) << "no collection " << collection.toStdString();
        // The same point is used for the right-click and for the menu, so the menu belongs to that
        // row.
        const QPoint point = sourceList().visualRect(row).center();
        // The right button's press selects the row before the menu shows.
        QTest::mouseClick(sourceList().viewport(), Qt::RightButton, Qt::NoModifier, point);
        settle();
        // Runs the caller's sheet on whatever modal dialog is active, then rejects the dialog if
        // the sheet left it open, so its modal loop ends and the test cannot hang there.
        std::function<void()> workSheet = [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                sheet(*dialog);
                if (dialog->isVisible())
                    dialog->reject();
            }
        };
        // With a sheet, the callback queues workSheet on a zero-delay timer, so it runs from a
        // later event-loop turn rather than at once; that gives the dialog the chosen item opens
        // time to become the active modal widget. Without a sheet, an empty function is passed.
        const QMap<QString, bool> items = useContextMenu(sourceList().viewport(), point, item,
            sheet ? std::function<void()>([&] { QTimer::singleShot(0, &window(), workSheet); })
                  : std::function<void()>());
        return items;
    }

    // Searches depth-first in row order and returns the first row whose name matches, or an
    // invalid index when none does.
    QModelIndex rowOf(const QString& collection)
    {
        const QAbstractItemModel& model = *sourceList().model();
        // Held in a std::function so the lambda can call itself on each child row.
        std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                if (index.data(Qt::EditRole).toString() == collection)
                    return index;
                if (const QModelIndex found = find(index); found.isValid())
                    return found;
            }
            return QModelIndex();
        };
        return find({});
    }

    static QString nameOf(const ManagedObject* object)
    {
        return object ? object->valueForKey(QStringLiteral("name")).toString() : QString();
    }
};

// --- a search left for another collection ---

TEST_F(EverydayJourney, GoingToAnotherCollectionClearsTheSearchAndShowsItWhole)
{
    start();
    // The whole library list is captured before searching, to compare against once the search is
    // left.
    const QStringList whole = recipeListNames();
    typeSearch(QStringLiteral("butter"));
    // Typing a search switches the selection to the Search Results collection.
    ASSERT_EQ(selectedCollectionName(), QStringLiteral("Search Results"));
    EXPECT_EQ(firstSearchField().text(), QStringLiteral("butter")) << "the search keeps what it searches for";

    clickCollection(library);
    EXPECT_EQ(firstSearchField().text().toStdString(), "");
    EXPECT_EQ(recipeListNames(), whole);
    // Nothing searches again once the delay has passed.
    wait(SearchController::kSearchDelay);
    EXPECT_EQ(selectedCollectionName(), library);
    EXPECT_EQ(recipeListNames(), whole);
}

// --- new collections ---

TEST_F(EverydayJourney, ANewCollectionIsSelectedWithItsNameReadyToBeTyped)
{
    start();
    clickButton(QStringLiteral("Add a collection"));
    EXPECT_EQ(selectedCollectionName(), QStringLiteral("untitled collection"));
    EXPECT_EQ(highlightedCollections(), QStringList { QStringLiteral("untitled collection") });
    typeCollectionName(QStringLiteral("Weeknight"));
    EXPECT_EQ(highlightedCollections(), QStringList { QStringLiteral("Weeknight") });
    EXPECT_EQ(window().recipeCountText(), QStringLiteral("0 Recipes"));
    // Quitting saves the library; readStore() then reads the saved file, proving the typed name
    // was stored and not just shown.
    quitByMenu();
    EXPECT_TRUE(readStore()->collectionNames().contains(QStringLiteral("Weeknight")));
}

TEST_F(EverydayJourney, ANewSmartCollectionIsSelectedOnceNamed)
{
    start();
    // The item opens a rule sheet that the callback accepts with OK; only after that does the name
    // editor open for typing.
    useCollectionMenu(library, QStringLiteral("New Smart Collection"), [](QDialog& sheet) {
        auto* buttons = sheet.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    typeCollectionName(QStringLiteral("Everything"));
    EXPECT_EQ(selectedCollectionName(), QStringLiteral("Everything"));
    EXPECT_EQ(highlightedCollections(), QStringList { QStringLiteral("Everything") });
    // An editable rule shows that the selected collection is a smart one.
    EXPECT_TRUE(CollectionsController::canEditRule(window().selectedCollection()));
    quitByMenu();
}

// --- renaming from the menu ---

TEST_F(EverydayJourney, RenameFromTheCollectionMenuRenamesInPlaceAndIsOffForTheLibrary)
{
    start();
    clickButton(QStringLiteral("Add a collection"));
    typeCollectionName(QStringLiteral("Weeknight"));
    // The editor must be closed before the menu is opened, or the later nameEditor() checks could
    // see this one.
    ASSERT_FALSE(nameEditor());
    const QMap<QString, bool> libraryItems = useCollectionMenu(library);
    // value() returns false for a missing key too, so the item's presence is checked first to tell
    // a missing Rename apart from a disabled one.
    ASSERT_TRUE(libraryItems.contains(QStringLiteral("Rename"))) << "the menu has no Rename";
    EXPECT_FALSE(libraryItems.value(QStringLiteral("Rename"))) << "the library cannot be renamed";

    const QMap<QString, bool> items
        = useCollectionMenu(QStringLiteral("Weeknight"), QStringLiteral("Rename"));
    EXPECT_TRUE(items.value(QStringLiteral("Rename")));
    ASSERT_TRUE(nameEditor()) << "Rename did not open the name for typing";
    // Rename opens the editor with the whole current name selected, so typing replaces it.
    EXPECT_EQ(nameEditor()->selectedText(), QStringLiteral("Weeknight"));
    typeCollectionName(QStringLiteral("Sunday Dinners"));
    EXPECT_EQ(highlightedCollections(), QStringList { QStringLiteral("Sunday Dinners") });
    quitByMenu();
    const QStringList stored = readStore()->collectionNames();
    EXPECT_TRUE(stored.contains(QStringLiteral("Sunday Dinners"))) << joined(stored);
    EXPECT_FALSE(stored.contains(QStringLiteral("Weeknight"))) << joined(stored);
}

// --- sharing without a recipe ---

TEST_F(EverydayJourney, WithNoRecipeShownMailAndBlogAreOff)
{
    start();
    clickCollection(QStringLiteral("Recently Cooked"));
    // Recently Cooked starts empty, which leaves no recipe shown.
    ASSERT_TRUE(recipeListNames().isEmpty()) << "a new user has cooked nothing yet";
    // A fatal check inside this lambda leaves only the lambda. The tooltip is checked only when
    // the buttons are off.
    const auto expectOn = [this](bool on) {
        for (const char* name : { "mailButton", "blogButton" }) {
            auto* button = window().findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            EXPECT_EQ(button->isEnabled(), on) << name;
            if (!on) {
                EXPECT_EQ(button->toolTip(), QStringLiteral("Select a recipe first")) << name;
            }
        }
        for (const char* item : { "Blog this Recipe…", "Email this Recipe…" }) {
            QAction* action = menuAction(QStringLiteral("Recipe"), QString::fromUtf8(item));
            ASSERT_TRUE(action);
            EXPECT_EQ(action->isEnabled(), on) << item;
        }
    };
    expectOn(false);
    clickCollection(library);
    clickRecipe(scones);
    expectOn(true);
}

// With no mail program set up, Email this Recipe… says so in a few words: xdg-open's message
// names the whole mail it could not open, which is not repeated.
TEST_F(EverydayJourney, WithNoMailProgramTheAlertSaysSoWithoutTheMail)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        // Owner execute permission is needed for the PATH lookup to run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // Putting the folder first on PATH makes this script win over any system xdg-open.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    start();
    clickRecipe(scones);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Email this Recipe…"));
    const bool told = waitUntil([this] { return !presenter().alerts.isEmpty(); });
    // PATH is restored before the fatal check below, so a failed wait still leaves the environment
    // as it was.
    qputenv("PATH", path);
    ASSERT_TRUE(told) << "the failure was not told";
    const QString said = presenter().alerts.constFirst().message;
    EXPECT_TRUE(said.contains(QStringLiteral("Kitchora could not open your mail program")))
        << said.toStdString();
    // The script echoes the whole URL it is given, so finding 'mailto:' directly followed by the
    // quote, with no "subject=" and a short message, shows the alert drops the mail's contents.
    EXPECT_TRUE(said.contains(QStringLiteral("no method available for opening 'mailto:'")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("subject="))) << said.toStdString();
    EXPECT_LT(said.size(), 400) << said.toStdString();
    quitByMenu();
    // The failed mail must not cost the recipe: it is still in the saved library.
    EXPECT_TRUE(readStore()->recipeNames().contains(scones));
}

// --- printing ---

// The file name the print panel offers for a PDF: the document's name less its extension.
QString offeredPdfName(const QString& documentName)
{
    // With no document name, the fallback is "print.pdf".
    if (documentName.isEmpty())
        return QStringLiteral("print.pdf");
    // The match is not anchored and the (.*) is greedy, so it cuts at the last dot that has
    // non-space text after it: "Mum's 1.5-2 Batch.x" gives "Mum's 1.5-2 Batch", while "Mum's 1.5-2
    // Batch" alone would give "Mum's 1".
    const QRegularExpressionMatch extension
        = QRegularExpression(QStringLiteral("(.*)\\.\\S+")).match(documentName);
    return (extension.hasMatch() ? extension.captured(1) : documentName) + QStringLiteral(".pdf");
}

TEST_F(EverydayJourney, PrintingARecipeOffersItsNameForThePdf)
{
    start();
    clickRecipe(scones);
    QString offered;
    // The presenter answers the print panel with false, and its hook only records the name offered
    // for the printer's document.
    presenter().printAnswer = false;
    presenter().printHook = [&](QPrinter& printer) { offered = offeredPdfName(printer.docName()); };
    trigger(QStringLiteral("File"), QStringLiteral("Print…"));
    EXPECT_EQ(offered.toStdString(), "Afternoon Tea Scones.pdf");

    // A name with characters a file name cannot hold, and a dot of its own.
    page().currentRecipe()->setValueForKey(QStringLiteral("Mum's 1.5/2 Batch"), QStringLiteral("name"));
    settle();
    // The toolbar button must offer the same name as File > Print….
    clickButton(QStringLiteral("Print this recipe"));
    EXPECT_EQ(offered.toStdString(), "Mum's 1.5-2 Batch.pdf");
    quitByMenu();
}

} // namespace

// The import window opens whole on the screen, its title bar and buttons within reach.
TEST_F(EverydayJourney, TheImportWindowOpensWithinTheScreen)
{
    start();
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    QWidget* import = ImportWindowDriving::shownImportWindow();
    ASSERT_TRUE(import) << "File > Import… showed no import window";
    // availableGeometry leaves out the screen's panels, and frameGeometry includes the title bar,
    // so the whole window, controls included, must fit.
    const QRect screen = import->screen()->availableGeometry();
    const QRect frame = import->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << "window " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
        << " on " << screen.width() << "x" << screen.height();
    quitByMenu();
}

// A recipe on the clipboard fills the import window when it opens, once: opened again later, the
// window is empty rather than filled with the recipe the cook already had.
TEST_F(EverydayJourney, TheImportWindowTakesARecipeFromTheClipboardOnlyOnce)
{
    start();
    QApplication::clipboard()->setText(QStringLiteral(
        "Skillet Cornbread\nServes 9\n\n1 cup cornmeal\n1 cup flour\n1/4 cup sugar\n1 teaspoon salt\n"
        "1 cup milk\n2 eggs\n1/3 cup neutral oil or melted butter\n\nHeat the oven with the skillet "
        "inside.\nWhisk the dry ingredients, then stir in the milk, eggs and oil.\nBake for 25 minutes.\n"));
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    RecipeImportView* view = ImportWindowDriving::shownImportView();
    ASSERT_TRUE(view) << "File > Import… showed no import window";
    EXPECT_TRUE(view->string().contains(QStringLiteral("neutral oil or melted butter")));
    // The window is closed, and settle() lets the close finish, before it is opened a second time.
    ImportWindowDriving::shownImportWindow()->close();
    settle();

    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    view = ImportWindowDriving::shownImportView();
    ASSERT_TRUE(view);
    // The clipboard still holds the cornbread, so an empty window shows the recipe was taken only
    // once.
    EXPECT_FALSE(view->string().contains(QStringLiteral("Cornbread"))) << view->string().toStdString();
    // Clearing the clipboard keeps the recipe from reaching later tests.
    QApplication::clipboard()->clear();
    quitByMenu();
}
