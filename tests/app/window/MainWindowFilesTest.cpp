/*
 * Drives the main window over a freshly built sample library and checks its menus, the opening of
 * metadata and card files, the selection after card imports, and the picture panel. SetUp builds
 * the library file from the sample cards and makes a controller whose sample path points at it. It
 * then attaches the window, queues a Sample answer to the first-run question, runs the launch
 * callbacks in order and reloads the library. TearDown detaches the window from the controller
 * before destroying it. Zero-length clock advances run work that was queued for a later pass.
 */
#include "ControllerFixture.h"
#include "ImagePanel.h"
#include "MainWindow.h"
#include "PropertyList.h"
#include "RecipeArrayController.h"
#include "SampleLibraryBuilder.h"

#include <QAction>
#include <QMenuBar>

namespace
{

// Card file that each SetUp builds the library from; the macro joins the source directory with the
// relative path at compile time.
const QString sampleCards = QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc");

// The program's window on the sample library.
class MainWindowFilesTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        const QString sample = root.filePath(QStringLiteral("DefaultDatabase.recipedb"));
        Error error;
        // A failing ASSERT returns from SetUp, so no controller or window is made when the sample
        // can't be built.
        ASSERT_TRUE(SampleLibraryBuilder::buildLibrary(sampleCards, sample, &error));
        KitchoraController::Environment environment;
        // The lambda captures the path by value, so the environment keeps its own copy after SetUp
        // returns.
        environment.sampleLibraryPath = [sample] { return sample; };
        KitchoraController& c = makeController(environment);
        mainWindow = std::make_unique<MainWindow>(c);
        c.setMainWindowAccess(mainWindow.get());
        // Queued before the launch calls so that the first-run question finds its answer waiting
        // and the sample library is used.
        presenter.libraryAnswers.enqueue(Presenter::LibraryChoice::Sample);
        c.awakeFromNib();
        c.applicationWillFinishLaunching();
        c.applicationDidFinishLaunching();
        // Runs the work the launch queued for the next pass before the window is made main.
        clock.advance(0);
        mainWindow->windowDidBecomeMain();
        mainWindow->reloadLibrary();
    }

    void TearDown() override
    {
        // The controller is null if SetUp stopped before makeController. The window pointer is
        // cleared first so the controller never keeps a destroyed window.
        if (controller)
            controller->setMainWindowAccess(nullptr);
        mainWindow.reset();
        ControllerFixture::TearDown();
    }

    // Collects the item texts of each top-level menu whose title matches exactly, ampersand
    // included. Top-level actions without a submenu are skipped, and an unknown title gives an
    // empty list.
    QStringList menuItems(const QString& title) const
    {
        QStringList items;
        for (QAction* menu : mainWindow->menuBar()->actions()) {
            if (menu->text() != title || !menu->menu())
                continue;
            for (QAction* item : menu->menu()->actions())
                items.append(item->text());
        }
        return items;
    }

    std::unique_ptr<MainWindow> mainWindow;
};

TEST_F(MainWindowFilesTest, FileAndRecipeMenusReachTheActions)
{
    const QStringList file = menuItems(QStringLiteral("&File"));
    EXPECT_LT(file.indexOf(QStringLiteral("&Open…")), file.indexOf(QStringLiteral("&Print…")));
    EXPECT_TRUE(file.contains(QStringLiteral("&Export…")));
    EXPECT_TRUE(file.contains(QStringLiteral("&Save")));
    EXPECT_TRUE(file.contains(QStringLiteral("Import MacGourmet Database…")));
    const QStringList recipe = menuItems(QStringLiteral("&Recipe"));
    EXPECT_TRUE(recipe.contains(QStringLiteral("Share on the Web")));
    EXPECT_TRUE(recipe.contains(QStringLiteral("Show Picture Panel")));
}

TEST_F(MainWindowFilesTest, MetadataFileSelectsItsRecipeInTheLibrary)
{
    RecipeArrayController& list = mainWindow->recipeArrayController();
    // At least three rows are needed so that row 2 exists.
    ASSERT_GE(list.arrangedObjects().size(), 3);
    ManagedObject* third = list.recipeAt(2);
    const QString path = root.filePath(QStringLiteral("third.recipemetadata"));
    // Writes an XML property list whose single key holds the third recipe's object ID as a URI
    // string; opening the file is expected to find and select that recipe.
    ASSERT_TRUE(PropertyList::writePropertyList(QVariantMap { { QStringLiteral("coreDataObjectID"),
                                                    third->objectID().URIRepresentation().toString() } },
        path, PropertyList::Format::Xml));

    controller->openFiles({ path });
    // Lets the work queued by openFiles run before the selection is checked.
    clock.advance(0);

    EXPECT_EQ(mainWindow->selectedRecipes(), QList<ManagedObject*>({ third }));
    EXPECT_EQ(controller->currentRecipe(), third);
    EXPECT_EQ(mainWindow->selectedCollection(), controller->libraryCollection());
}

TEST_F(MainWindowFilesTest, OpenedCardsAppearInTheList)
{
    const qsizetype before = mainWindow->recipeArrayController().arrangedObjects().size();
    const QString path = root.filePath(QStringLiteral("pie.vrc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A minimal card with a version and a name only; the list is expected to grow by exactly one
    // row with no clock pass in between.
    file.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Pie\nEND:VRECIPECARD\n");
    file.close();

    controller->openFiles({ path });

    EXPECT_EQ(mainWindow->recipeArrayController().arrangedObjects().size(), before + 1);
}

// Cards opened over several passes show in the library, selected, all of them and only them, in
// the list's order: from another collection shown, and then with the library shown already.
TEST_F(MainWindowFilesTest, CardsOpenedOverSeveralPassesAreSelectedInTheLibraryInTheListsOrder)
{
    // Enough cards that the import is still running right after openFiles, as the ASSERT below
    // requires.
    constexpr int cards = 250;
    ManagedObject* library = controller->libraryCollection();
    // Starts on another collection so the first pass checks the switch to the library; the second
    // pass runs with the library already shown.
    mainWindow->selectCollection(controller->importedCollection());
    ASSERT_NE(mainWindow->selectedCollection(), library);
    for (const QString& name : { QStringLiteral("Dish"), QStringLiteral("Bake") }) {
        SCOPED_TRACE(name.toStdString());
        // Last name first.
        QByteArray text;
        QStringList opened;
        // Cards are written from 250 down to 1 while their names are prepended, so opened ends
        // ascending (Dish 0001 … Dish 0250). That is the list's order, not the file's.
        for (int n = cards; n >= 1; --n) {
            // Padded to four digits so text order matches number order: 9 becomes 0009, which
            // sorts before 0010.
            const QString recipe = QStringLiteral("%1 %2").arg(name).arg(n, 4, 10, QChar(u'0'));
            text += "BEGIN:VRECIPECARD\nNAME:" + recipe.toUtf8() + "\nEND:VRECIPECARD\n";
            opened.prepend(recipe);
        }
        const QString path = root.filePath(name + QStringLiteral(".vrc"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        controller->openFiles({ path });
        ASSERT_NE(controller->runningCardFileImport(), nullptr);
        // Each pass finishes a pending background save and runs the queued work, until the import
        // reports that it is done.
        while (controller->runningCardFileImport()) {
            controller->managedObjectContext()->finishBackgroundSave();
            clock.advance(0);
        }
        // One more pass for the work queued after the import ends.
        clock.advance(0);

        EXPECT_EQ(mainWindow->selectedCollection(), library);
        RecipeArrayController& list = mainWindow->recipeArrayController();
        // The list must show exactly the library's recipes, so no filter from the earlier
        // collection remains.
        EXPECT_EQ(list.count(), library->mutableSetValueForKey(QStringLiteral("recipes")).count());
        QStringList selected;
        for (ManagedObject* recipe : mainWindow->selectedRecipes())
            selected.append(recipe->valueForKey(QStringLiteral("name")).toString());
        // On the second pass the selected names must be only the Bake cards, so the Dish cards
        // selected before must have been dropped.
        EXPECT_EQ(selected, opened);
        EXPECT_EQ(list.selectionIndexes().size(), cards);
    }
}

TEST_F(MainWindowFilesTest, PicturePanelShowsTheShownRecipe)
{
    mainWindow->showImagePanel();
    ImagePanel* panel = mainWindow->imagePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Current Recipe Image"));
    EXPECT_EQ(panel->size(), QSize(512, 512));
    EXPECT_TRUE(panel->isVisible());
    mainWindow->closeImagePanel();
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
