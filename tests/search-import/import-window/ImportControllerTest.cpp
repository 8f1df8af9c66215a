/*
 * Tests the import window's controller. They cover taking recipe text from the clipboard when the
 * window becomes key, pasting, finding areas by themselves, gathering each area's lines into
 * blocks by label, and saving with repairs or cleaning up after a failed import. They also cover
 * refusing hostile documents and the service that opens the window for text from another program
 * and fits its frame on the screen. The fixture gives each controller the fixture's own QMimeData
 * as its general pasteboard, so a test sets that clipboard's text and then calls
 * windowDidBecomeKey. Recipes the controller shows are recorded for checking. Most tests put their
 * text on FakeImportTextLayout, so area frames map to known lines.
 */
#include "ImportController.h"

#include "CoreDataErrors.h"
#include "CueTextView.h"
#include "FakeImportTextLayout.h"
#include "HostileFiles.h"
#include "ImportFixture.h"
#include "ImportService.h"
#include "ImportWindowOutlets.h"
#include "InputBudget.h"
#include "Log.h"
#include "OutsideFile.h"
#include "ParsingEngine.h"
#include "TaggedTextBlockImporter.h"

#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

// A recipe of `lines` lines: a title, four ingredient lines, then steps.
QString recipeOfLines(int lines)
{
    // A title and four ingredient lines make five. Each further line is one step, and for lines of
    // 5 or fewer only these five are returned.
    QString text = QStringLiteral("Sugar Cookies\n"
                                  "2 cups all-purpose flour\n"
                                  "1 cup sugar\n"
                                  "2 eggs\n"
                                  "1 cup butter, softened\n");
    for (int i = 5; i < lines; ++i)
        text += QStringLiteral("Stir the dough gently and set it aside for a while now.\n");
    return text;
}

class ImportControllerTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // showRecipe is replaced to record each recipe shown, so a test can check that a failure
        // shows none.
        outlets = withStore(services);
        outlets.showRecipe = [this](ManagedObject* recipe) { shown.append(recipe); };
    }

    std::unique_ptr<ImportController> makeController()
    {
        auto controller = std::make_unique<ImportController>(outlets);
        // The clipboard is a fixture member and outlives every controller a test makes.
        controller->setGeneralPasteboard([this] { return &clipboard; });
        return controller;
    }

    // Puts plain text in the view on the fake layout.
    static void setFakeText(ImportController& controller, const QString& text)
    {
        controller.importView()->setPlainText(text);
        // The fake layout is built from the same string the view holds, so its line geometry
        // matches the view's text.
        controller.importView()->setTextLayout(std::make_unique<FakeImportTextLayout>(text));
    }

    static std::shared_ptr<ImportArea> addArea(
        ImportController& controller, const QRectF& frame, const QString& key)
    {
        // Passes false; ImportAreaTest passes true to get snapped frames. The frames here come
        // from linesRect or from chosen points.
        auto area = ImportArea::areaWithFrame(frame, false, controller.importView());
        area->setKey(key);
        controller.importView()->addArea(area);
        return area;
    }

    QList<ManagedObject*> recipesInStoreContext() { return fetchAll(QStringLiteral("Recipe")); }

    ImportController::Outlets outlets;
    QMimeData clipboard;
    QList<ManagedObject*> shown;
};

TEST_F(ImportControllerTest, PickUpTakesOnlyRecipeTextOfTenLinesOrMore)
{
    const struct {
        const char* name;
        QString text;
        bool loaded;
        bool areas;
    } cases[] = {
        { "ten lines of recipe", recipeOfLines(10), true, true },
        { "nine lines: loaded, but no areas", recipeOfLines(9), true, false },
        { "one known ingredient",
            QStringLiteral("My supper\n2 cups flour\n1 pinch of zorblax\n") + QString(20, u'\n'), false,
            false },
        { "no ingredients block",
            QStringLiteral("Dear friend,\nthanks for the lovely evening.\n").repeated(6), false, false },
    };
    // Each case gets a new controller, so no earlier pick-up counts as already taken.
    for (const auto& c : cases) {
        auto controller = makeController();
        clipboard.setText(c.text);
        controller->windowDidBecomeKey();
        EXPECT_EQ(!controller->importView()->string().isEmpty(), c.loaded) << c.name;
        EXPECT_EQ(controller->importView()->areaCount() > 0, c.areas) << c.name;
        // Import is possible exactly when areas were found.
        EXPECT_EQ(controller->canImport(), c.areas) << c.name;
    }
}

// Reopened, the window does not fill itself again with a clipboard it already took; a recipe
// copied since is taken.
TEST_F(ImportControllerTest, PickUpTakesAClipboardOnlyOnce)
{
    auto controller = makeController();
    clipboard.setText(recipeOfLines(12));
    controller->windowDidBecomeKey();
    ASSERT_FALSE(controller->importView()->string().isEmpty());
    // The window is closed and reopened with the same clipboard; the view stays empty.
    controller->windowWillClose();
    controller->windowDidBecomeKey();
    EXPECT_TRUE(controller->importView()->string().isEmpty());

    // Eleven lines differ from the twelve taken before, so this clipboard is new and is taken.
    clipboard.setText(recipeOfLines(11));
    controller->windowDidBecomeKey();
    EXPECT_FALSE(controller->importView()->string().isEmpty());
}

TEST_F(ImportControllerTest, PickUpNeverReplacesTheUsersAreas)
{
    auto controller = makeController();
    setFakeText(*controller, QStringLiteral("my own text\n"));
    addArea(*controller, FakeImportTextLayout::linesRect(0, 0), QStringLiteral("Name"));
    clipboard.setText(recipeOfLines(12));
    controller->windowDidBecomeKey();
    // The user's text and area stay; the twelve-line recipe on the clipboard is not taken.
    EXPECT_EQ(controller->importView()->string(), "my own text\n");
    EXPECT_EQ(controller->importView()->areaCount(), 1);
}

TEST_F(ImportControllerTest, PastingReplacesTextAndAreas)
{
    auto controller = makeController();
    setFakeText(*controller, QStringLiteral("old text\n"));
    addArea(*controller, FakeImportTextLayout::linesRect(0, 0), QStringLiteral("Name"));
    // The fake layout was built for "old text\n" alone and is dropped before the paste.
    controller->importView()->setTextLayout(nullptr);
    clipboard.setText(recipeOfLines(6));
    // Inserting the clipboard's data is the paste.
    controller->importView()->insertFromMimeData(&clipboard);
    EXPECT_TRUE(controller->importView()->string().contains("2 cups all-purpose flour"));
    EXPECT_FALSE(controller->importView()->string().contains("old text"));
    QStringList keys;
    for (const auto& area : controller->importView()->currentImportAreas())
        keys.append(area->key());
    // These keys come from automatic finding in the order the view holds them. The user's Name
    // area above is gone.
    EXPECT_EQ(keys, QStringList({ "Ingredients", "Directions", "Name" })) << "found by themselves";
    EXPECT_TRUE(controller->importButton()->isEnabled()) << "the areas found come with their fields";
    EXPECT_TRUE(controller->cueText()->isVisibleTo(controller->importWindow()));
}

// Four cases that differ by one character each, giving lengths of 39 and 40 for the ingredients
// block and 25 and 26 for the directions block. Ingredients of 39 give no areas, and 40 give
// Ingredients and Name. Directions are added only at 26.
TEST_F(ImportControllerTest, AutomaticAreasNeedLongEnoughBlocks)
{
    const ParsingEngine& engine = ParsingEngine::defaultParsingEngine();
    const struct {
        const char* name;
        QString text;
        qsizetype ingredientsLength; // of the block the engine finds
        qsizetype directionsLength;
        QStringList keys;
    } cases[] = {
        { "ingredients of 39", QStringLiteral("Dinner\n\n2 cups flour\n1 cup sugar\n2 eggs, beaten\n\n"), 39,
            0, {} },
        { "ingredients of 40", QStringLiteral("Dinner\n\n2 cups flour\n1 cup sugar\n3 eggs, whisked\n\n"), 40,
            0, { "Ingredients", "Name" } },
        { "directions of 25",
            QStringLiteral("Dinner\n\n2 cups flour\n1 cup sugar\n3 eggs, whisked\n\nMethod\n"
                           "1. Add the eggs, bake it.\n"),
            40, 25, { "Ingredients", "Name" } },
        { "directions of 26",
            QStringLiteral("Dinner\n\n2 cups flour\n1 cup sugar\n3 eggs, whisked\n\nMethod\n"
                           "1. Add the milk, whisk it.\n"),
            40, 26, { "Ingredients", "Directions", "Name" } },
    };
    for (const auto& c : cases) {
        // The window's text, as it shows it with its margins of blank lines.
        const QString padded = QStringLiteral("\n\n\n") + c.text + QStringLiteral("\n\n");
        const RecipeTextAreas areas = engine.areasOfRecipeInString(padded);
        // Stops the case when the engine finds a block of another length, since the keys expected
        // depend on these lengths.
        ASSERT_EQ(areas.ingredients.length, c.ingredientsLength) << c.name;
        // Directions not found count as length 0.
        ASSERT_EQ(
            areas.directions.location == Range::NotFound ? 0 : areas.directions.length, c.directionsLength)
            << c.name;

        auto controller = makeController();
        controller->readString(c.text);
        controller->findAreas();
        QStringList keys;
        for (const auto& area : controller->importView()->currentImportAreas())
            keys.append(area->key());
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST_F(ImportControllerTest, AnAreaCollectsItsOwnLinesAndSameLabelsMerge)
{
    auto controller = makeController();
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("line %1 here\n").arg(i);
    setFakeText(*controller, text);
    auto name = addArea(*controller, FakeImportTextLayout::linesRect(0, 0), QStringLiteral("Name"));
    auto first = addArea(*controller, FakeImportTextLayout::linesRect(5, 6), QStringLiteral("Notes"));
    auto second = addArea(*controller, FakeImportTextLayout::linesRect(2, 2), QStringLiteral("Notes"));
    auto undefined
        = ImportArea::areaWithFrame(FakeImportTextLayout::linesRect(3, 3), false, controller->importView());
    controller->importView()->addArea(undefined);

    QVariantMap blocks;
    for (const auto& area : controller->importView()->currentImportAreas())
        controller->addDataFromCurrentArea(area.get(), blocks);

    // Each area's lines are added to the map under its key.
    EXPECT_EQ(blocks.value("Name").toString(), "line 0 here\n");
    // In the order the areas are held; each stops at its own last line.
    EXPECT_EQ(blocks.value("Notes").toString(), "line 5 here\nline 6 here\n\nline 2 here\n");
    EXPECT_EQ(blocks.size(), 2) << "an area without a label collects nothing";
}

TEST_F(ImportControllerTest, AnAreaTakesEveryLineItLiesAcrossWhole)
{
    auto controller = makeController();
    setFakeText(*controller, QStringLiteral("Pancakes\nServes 4 people\n2 cups flour\n2 eggs\n"));
    // The frames below are built from the fake layout's letter width, line height and text origin.
    const double glyph = FakeImportTextLayout::glyphWidth;
    const double line = FakeImportTextLayout::lineHeight;
    const double top = FakeImportTextLayout::top;
    const double left = FakeImportTextLayout::left;
    const struct {
        const char* name;
        QRectF frame;
        QString taken;
    } cases[] = {
        { "over a word in the middle of a line", QRectF(left + 7 * glyph, top + line, 2 * glyph, line),
            "Serves 4 people\n" },
        { "from the middle of a line down into the next",
            QRectF(left + 3 * glyph, top + line + 8, 4 * glyph, line), "Serves 4 people\n2 cups flour\n" },
        { "beside the text, lines of any length",
            QRectF(left + 10 * glyph, top + 2 * line + 4, 20 * glyph, line), "2 cups flour\n2 eggs\n" },
        { "a point into the line below takes nothing of it", QRectF(left, top, 100, line + 1), "Pancakes\n" },
        { "below the text", QRectF(left, top + 10 * line, 100, line), QString() },
    };
    // Each case adds one Notes area and reads only its block, then clears the areas so the next
    // case starts alone.
    for (const auto& c : cases) {
        auto area = addArea(*controller, c.frame, QStringLiteral("Notes"));
        QVariantMap blocks;
        controller->addDataFromCurrentArea(area.get(), blocks);
        // When the frame lies below the text, the map has no Notes entry, and value gives an empty
        // string.
        EXPECT_EQ(blocks.value("Notes").toString(), c.taken) << c.name;
        controller->importView()->clearAreas();
    }
}

TEST_F(ImportControllerTest, SavingDeletesObjectsMissingMandatoryProperties)
{
    // Builds an error in the store's domain with the given code. The object goes in its user info
    // only when one is given.
    auto errorFor = [](ManagedObject* object, int code) {
        Error error { CoreDataErrors::domain, code, QStringLiteral("invalid"), {} };
        if (object)
            error.userInfo.insert(CoreDataErrors::validationObjectKey, QVariant::fromValue(object));
        return error;
    };
    // The shape of one entry in a multiple error's list of detailed errors.
    auto detailOf = [](const Error& error) {
        return QVariantMap { { "code", error.code }, { "userInfo", error.userInfo } };
    };
    struct Case {
        const char* name;
        // Each case queues errors, built from the two fresh objects, for the save calls to return
        // in turn.
        std::function<QList<Error>(ManagedObject* a, ManagedObject* b)> errors; // one per failed save
        bool saved;
        bool aDeleted;
        bool bDeleted;
        int saves;
    };
    const Case cases[] = {
        { "one missing property",
            [&](ManagedObject* a, ManagedObject*) { return QList<Error> { errorFor(a, 1570) }; }, true, true,
            false, 2 },
        { "several, all missing properties",
            [&](ManagedObject* a, ManagedObject* b) {
                Error multiple { CoreDataErrors::domain, 1560, QStringLiteral("several"), {} };
                multiple.userInfo.insert(CoreDataErrors::detailedErrorsKey,
                    QVariantList { detailOf(errorFor(a, 1570)), detailOf(errorFor(b, 1570)) });
                return QList<Error> { multiple };
            },
            true, true, true, 1 },
        { "several, one of another kind",
            [&](ManagedObject* a, ManagedObject* b) {
                Error multiple { CoreDataErrors::domain, 1560, QStringLiteral("several"), {} };
                multiple.userInfo.insert(CoreDataErrors::detailedErrorsKey,
                    QVariantList { detailOf(errorFor(a, 1570)), detailOf(errorFor(b, 1550)) });
                return QList<Error> { multiple };
            },
            false, true, false, 1 },
        { "another error",
            [&](ManagedObject*, ManagedObject*) { return QList<Error> { errorFor(nullptr, 134030) }; }, false,
            false, false, 1 },
        { "missing property of no object",
            [&](ManagedObject*, ManagedObject*) { return QList<Error> { errorFor(nullptr, 1570) }; }, false,
            false, false, 1 },
    };
    for (const Case& c : cases) {
        ManagedObject* a = insert(QStringLiteral("Note"));
        ManagedObject* b = insert(QStringLiteral("Note"));
        QList<Error> failures = c.errors(a, b);
        int saves = 0;
        // Each call is counted. A call fails with the next queued error and succeeds once the
        // queue is empty.
        auto save = [&](ManagedObjectContext&, Error* error) {
            ++saves;
            if (failures.isEmpty())
                return true;
            *error = failures.takeFirst();
            return false;
        };
        Log::Capture log;
        Error error;
        // Each case fixes whether the save ends in success, which of the two objects are deleted
        // on the way, and how many save calls it takes.
        EXPECT_EQ(ImportController::saveRepairingContext(*context, save, &error), c.saved) << c.name;
        EXPECT_EQ(a->isDeleted(), c.aDeleted) << c.name;
        EXPECT_EQ(b->isDeleted(), c.bDeleted) << c.name;
        EXPECT_EQ(saves, c.saves) << c.name;
        // Each case logs its save error, whatever the outcome.
        EXPECT_TRUE(log.contains("ImportController: -import: save error")) << c.name;
        // Undoes the inserts and deletions so the next case starts from an empty context.
        context->rollback();
    }
}

TEST_F(ImportControllerTest, AFailedImportTakesItsHalfBuiltRecipeAwayAndSaysSo)
{
    const struct {
        const char* name;
        bool throws;
        bool saveFails;
    } cases[] = {
        { "the importer fails part-way", true, false },
        { "the recipe cannot be saved", false, true },
    };
    for (const auto& c : cases) {
        services.presentedErrors.clear();
        shown.clear();
        auto controller = makeController();
        // The importer builds a recipe before it throws, leaving a half-built recipe in the
        // context.
        controller->setRecipeFromTaggedTextBlocks([&c](const QVariantMap& blocks) {
            RecipeMO* recipe = TaggedTextBlockImporter().recipeFromTaggedTextBlocks(blocks);
            if (c.throws)
                throw std::runtime_error("the ingredient parser broke");
            return recipe;
        });
        // Either the real save, or a save that fails with a persistent store error.
        controller->setSaveContext([&c](ManagedObjectContext& context, Error* error) {
            if (!c.saveFails)
                return context.save(error);
            *error = Error { CoreDataErrors::domain, CoreDataErrors::PersistentStoreSaveError,
                QStringLiteral("The disk is full."), {} };
            return false;
        });
        setFakeText(*controller, QStringLiteral("Pancakes\n2 cups flour\n2 eggs\n"));
        addArea(*controller, FakeImportTextLayout::linesRect(0, 0), QStringLiteral("Name"));
        addArea(*controller, FakeImportTextLayout::linesRect(1, 2), QStringLiteral("Ingredients"));
        // Shown first, so that it being hidden afterwards is checked.
        controller->importWindow()->show();

        controller->import();

        // After either failure, no recipe reaches the imported or the library list, and any recipe
        // left in the store context is deleted.
        EXPECT_TRUE(recipesIn(services.imported).isEmpty()) << c.name;
        EXPECT_TRUE(recipesIn(services.library).isEmpty()) << c.name;
        for (ManagedObject* recipe : recipesInStoreContext())
            EXPECT_TRUE(recipe->isDeleted()) << c.name;
        // Exactly one error is presented. Nothing is shown, the window is hidden and no overlay is
        // left.
        EXPECT_EQ(services.presentedErrors.size(), 1) << c.name;
        EXPECT_TRUE(shown.isEmpty()) << c.name << ": a failure is never shown as success";
        EXPECT_FALSE(controller->importWindow()->isVisible()) << c.name;
        EXPECT_EQ(controller->overlayWindow(), nullptr) << c.name;
        context->rollback();
    }
}

TEST_F(ImportControllerTest, HostileDocumentsAreRefusedByNameAndLoadNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto controller = makeController();
    // Each hostile kind is tried under each of the five extensions.
    for (const char* extension : { "txt", "rtf", "html", "pdf", "rtfd" }) {
        for (const HostileFile& hostile : hostileFiles()) {
            // A folder is how an RTFD package is kept: an empty one has its own message.
            if (QByteArray(extension) == "rtfd" && QByteArray(hostile.name) == "folder")
                continue;
            // QString::arg fills only %1 and %2, so "%n" stays in the file name as written, and
            // the message must hold it that way.
            const QString name
                = QStringLiteral("%1 %n.%2").arg(QLatin1String(hostile.name), QLatin1String(extension));
            SCOPED_TRACE(name.toStdString());
            const QString path = makeHostileFile(
                folder.path(), QLatin1String(hostile.name), name, InputBudget::kImportedDocument);
            services.presentedErrors.clear();
            // Bytes read so far, so that only this file's reads are measured.
            const qint64 read = OutsideFile::bytesRead();

            EXPECT_FALSE(controller->readDataForFilename(path));

            ASSERT_EQ(services.presentedErrors.size(), 1);
            const QString message = services.presentedErrors.first().localizedDescription;
            EXPECT_TRUE(message.contains(name)) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(hostile.messageHolds))) << message.toStdString();
            // Reading stops within one byte past the budget for an imported document.
            EXPECT_LE(OutsideFile::bytesRead() - read, InputBudget::kImportedDocument + 1);
            EXPECT_TRUE(controller->importView()->string().isEmpty());
            // The hostile file may be a file or a folder. Each call does nothing on the other
            // kind.
            QFile::remove(path);
            QDir(folder.path()).rmdir(name);
        }
    }
    // No refused document leaves a recipe in the store.
    EXPECT_TRUE(recipesInStoreContext().isEmpty());
}

TEST_F(ImportControllerTest, ImportWithoutAreasDoesNothing)
{
    auto controller = makeController();
    controller->readString(recipeOfLines(6));
    // Removes any areas that reading the text found.
    controller->importView()->clearAreas();
    Log::Capture log;
    controller->import();
    EXPECT_TRUE(log.contains("No import areas"));
    EXPECT_TRUE(recipesInStoreContext().isEmpty());
    // The import button is left disabled.
    EXPECT_FALSE(controller->importButton()->isEnabled());
}

TEST_F(ImportControllerTest, ImportButtonFollowsTheDefinedAreas)
{
    auto controller = makeController();
    setFakeText(*controller, QStringLiteral("some text\nmore text\n"));
    RecipeImportView* view = controller->importView();
    // A 600 by 600 visible rect, so the drag below lies inside the view.
    view->setVisibleRectForTesting(QRectF(0, 0, 600, 600));
    EXPECT_FALSE(controller->canImport());
    EXPECT_EQ(controller->importButton()->toolTip(), "Add at least one Import Area to enable import");

    // Dragging from (50, 300) to (550, 550) draws one area, 500 by 250, roomy enough for a grid.
    view->mouseDownAtPoint(QPointF(50, 300));
    view->mouseDraggedToPoint(QPointF(550, 550));
    view->mouseUpAtPoint(QPointF(550, 550));
    ASSERT_EQ(view->areaCount(), 1);
    EXPECT_FALSE(controller->canImport()) << "drawn, but no field chosen";

    auto area = view->currentImportAreas().at(0);
    ASSERT_TRUE(area->gridFits());
    // Cell 3 is Notes, a label, so the area becomes defined and import is enabled.
    view->mouseDownAtPoint(area->gridCellRect(3).center());
    view->mouseUpAtPoint(area->gridCellRect(3).center());
    EXPECT_EQ(area->key(), "Notes");
    EXPECT_TRUE(controller->canImport());
    EXPECT_TRUE(controller->importButton()->isEnabled());
    EXPECT_EQ(controller->importButton()->toolTip(), "Import selected recipe text");

    // Closing the only defined area disables import again.
    view->closeArea(area.get());
    EXPECT_FALSE(controller->canImport());
}

TEST_F(ImportControllerTest, TextFromAnotherProgramOpensTheWindow)
{
    ImportService service(outlets);
    // Nothing usable: the sender hears why and the window is not touched.
    QMimeData picture;
    // The clipboard holds image data and no text.
    picture.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    QString error;
    {
        Log::Capture log;
        // The sender gets the reason through the error string and the log. No controller is made,
        // so the window is untouched.
        service.importTextFromService(&picture, QString(), &error);
        EXPECT_EQ(error, "Error: Pasteboard doesn't contain a usable string.");
        EXPECT_TRUE(log.contains("error: Error: Pasteboard doesn't contain a usable string."));
    }
    EXPECT_FALSE(service.hasImportController());
    // An empty string gives the same message.
    EXPECT_EQ(service.importText(QString()), "Error: Pasteboard doesn't contain a usable string.");

    // White space is text: it opens the window.
    EXPECT_EQ(service.importText(QStringLiteral("   \n")), "");
    ImportController& controller = service.importController();
    EXPECT_TRUE(controller.importWindow()->isVisible());
    EXPECT_TRUE(controller.importView()->string().contains("   "));

    // It replaces what the window held, areas included.
    addArea(controller, QRectF(30, 30, 200, 40), QStringLiteral("Name"));
    EXPECT_EQ(service.importText(recipeOfLines(6)), "");
    EXPECT_TRUE(controller.importView()->string().contains("Sugar Cookies"));
    QStringList keys;
    for (const auto& area : controller.importView()->currentImportAreas())
        keys.append(area->key());
    EXPECT_EQ(keys, QStringList({ "Ingredients", "Directions", "Name" }));
}

} // namespace

TEST(ImportServiceTest, TheWindowsFrameIsMovedAndShrunkIntoTheScreensFreeArea)
{
    // A screen 1440 by 900 with a 25 point bar at the top.
    const QRect screen(0, 25, 1440, 875);
    const struct {
        const char* what;
        QRect frame;
        QRect available;
        QRect placed;
    } cases[] = {
        { "inside: left alone", QRect(100, 100, 600, 500), screen, QRect(100, 100, 600, 500) },
        { "filling the free area exactly", screen, screen, screen },
        { "title bar under the top bar", QRect(100, 0, 600, 500), screen, QRect(100, 25, 600, 500) },
        { "hanging off the right and bottom", QRect(1000, 600, 600, 500), screen, QRect(840, 400, 600, 500) },
        { "left of the screen", QRect(-300, 100, 600, 500), screen, QRect(0, 100, 600, 500) },
        { "taller than the free area: shrunk, at its top", QRect(100, 50, 600, 1200), screen,
            QRect(100, 25, 600, 875) },
        { "larger both ways: fills the free area", QRect(-50, -50, 2000, 1000), screen, screen },
        { "where another screen was", QRect(5000, 3000, 600, 500), screen, QRect(840, 400, 600, 500) },
        { "no screen known: left alone", QRect(-300, -300, 600, 500), QRect(), QRect(-300, -300, 600, 500) },
        { "empty frame: left alone", QRect(-300, -300, 0, 0), screen, QRect(-300, -300, 0, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImportService::frameInside(c.frame, c.available), c.placed);
    }
}

TEST_F(ImportControllerTest, TheImportWindowOpensOnTheScreen)
{
    ImportService service(outlets);
    QWidget* window = service.importController().importWindow();
    const QRect screen = window->screen()->availableGeometry();
    // Left below and right of the screen, and taller than it, last time.
    window->setGeometry(screen.right() - 100, screen.bottom() - 50, 500, screen.height() + 200);

    EXPECT_EQ(service.importText(recipeOfLines(12)), "");
    ASSERT_TRUE(window->isVisible());
    // Importing text moves the whole frame, title bar included, onto the screen.
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    // It is shrunk to the screen's free height and no further.
    EXPECT_EQ(window->frameGeometry().height(), screen.height());
}
