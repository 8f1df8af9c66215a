#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "CollectionsTreeModel.h"
#include "Journey.h"
#include "Log.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeTableView.h"
#include "SVSearchField.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString library = QStringLiteral("Recipe Library");

QString nameOf(const ManagedObject* recipe)
{
    return recipe ? recipe->valueForKey(QStringLiteral("name")).toString() : QString();
}

class LibraryJourney : public Journey
{
protected:
    // The recipe list's names sorted as its Name column sorts them.
    static QStringList sorted(QStringList names)
    {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(names.begin(), names.end(),
            [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return names;
    }

    // Types `typed` in place of `replaced` on the card: clicked after it and taken back with
    // Backspace; nothing: typed over the name, which editing starts with selected.
    void retypeName(const QString& replaced, const QString& typed)
    {
        if (replaced.isEmpty()) {
            const QString name = nameOf(page().currentRecipe());
            ASSERT_EQ(pageText().page().selectedRange().location, 0);
            ASSERT_EQ(pageText().page().selectedRange().length, name.size());
            typeOnPage(typed);
            return;
        }
        placeCursorAfter(replaced);
        for (qsizetype i = 0; i < replaced.size(); ++i)
            pressOnPage(Qt::Key_Backspace);
        typeOnPage(typed);
    }

    // Names the collection whose name the source list has open for editing, as typed.
    void typeCollectionName(const QString& name)
    {
        QLineEdit* editor = nullptr;
        for (QLineEdit* field : window().collectionsOutlineView()->findChildren<QLineEdit*>()) {
            if (field->isVisible())
                editor = field;
        }
        ASSERT_TRUE(editor) << "no collection name is being edited";
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }

    // Drags the recipe list's selected rows onto the collection's row in the source list. A real
    // drag cannot run on the offscreen platform (it ends at once), and a drop event made here has
    // no drag source, which the source list refuses: the list's own drop handling is given what
    // the drag carries from the recipe list.
    void dragSelectedRecipesOnto(const QString& collectionName)
    {
        RecipeTableView* list = window().recipeTableView();
        const std::unique_ptr<QMimeData> dragged(
            list->model()->mimeData(list->selectionModel()->selectedRows()));
        ASSERT_TRUE(dragged);
        ManagedObject* target = collectionNamed(collectionName);
        ASSERT_TRUE(target);
        CollectionsController& sourceList = window().collectionsController();
        const CollectionsController::DropInfo drop { CollectionsController::DragSource::OtherView,
            dragged.get() };
        int childIndex = -1;
        ASSERT_EQ(sourceList.validateDrop(drop, target, &childIndex), Qt::CopyAction);
        ASSERT_TRUE(sourceList.acceptDrop(drop, target, childIndex));
        settle();
    }

    // The source list's row of the collection with this name.
    ManagedObject* collectionNamed(const QString& name)
    {
        const CollectionsTreeModel& model = window().collectionsModel();
        std::function<ManagedObject*(const QModelIndex&)> find
            = [&](const QModelIndex& parent) -> ManagedObject* {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                if (index.data().toString() == name)
                    return model.collectionAt(index);
                if (ManagedObject* found = find(index))
                    return found;
            }
            return nullptr;
        };
        return find({});
    }

    void pressOnRecipeList(int key)
    {
        RecipeTableView* list = window().recipeTableView();
        list->setFocus();
        QTest::keyClick(list, static_cast<Qt::Key>(key));
        settle();
    }

    // The stored collection's recipes, by name.
    static QStringList storedRecipesOf(const StoredLibrary& stored, const QString& collection)
    {
        QStringList names;
        for (ManagedObject* candidate : stored.all(QStringLiteral("RecipeCollection"))) {
            if (candidate->valueForKey(QStringLiteral("name")).toString() != collection)
                continue;
            for (ManagedObject* recipe : candidate->objectsForKey(QStringLiteral("recipes")))
                names.append(nameOf(recipe));
        }
        return names;
    }
};

// --- removing from a collection, deleting from the library ---

TEST_F(LibraryJourney, DeleteInACollectionRemovesTheRecipeFromItAndInTheLibraryDeletesIt)
{
    const QString weeknight = QStringLiteral("Weeknight");
    start();
    clickButton(QStringLiteral("Add a collection"));
    typeCollectionName(weeknight);
    ASSERT_TRUE(collectionNamed(weeknight));
    clickCollection(library);
    clickRecipe(scones);
    dragSelectedRecipesOnto(weeknight);
    clickCollection(weeknight);
    ASSERT_EQ(recipeListNames(), QStringList { scones });

    // In the collection the key asks whether to take the recipe out of it, which is all it does.
    clickRecipe(scones);
    presenter().alerts.clear();
    pressOnRecipeList(Qt::Key_Delete);
    ASSERT_EQ(presenter().alerts.size(), 1);
    const QString question = presenter().alerts.first().message;
    EXPECT_TRUE(
        question.contains(QStringLiteral("remove the selected recipe from the collection “Weeknight”")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("in the library"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("delete"))) << question.toStdString();
    EXPECT_EQ(presenter().alerts.first().buttons.value(0), QStringLiteral("Remove"));
    EXPECT_EQ(recipeListNames(), QStringList());
    clickCollection(library);
    EXPECT_TRUE(recipeListNames().contains(scones));
    quitByMenu();
    {
        const auto stored = readStore();
        EXPECT_TRUE(stored->recipeNamed(scones));
        EXPECT_TRUE(stored->collectionNames().contains(weeknight));
        EXPECT_EQ(storedRecipesOf(*stored, weeknight), QStringList());
    }

    start();
    clickCollection(weeknight);
    EXPECT_EQ(recipeListNames(), QStringList());
    // In the library the key asks to delete, and the recipe leaves the store.
    clickCollection(library);
    clickRecipe(scones);
    presenter().alerts.clear();
    pressOnRecipeList(Qt::Key_Delete);
    ASSERT_EQ(presenter().alerts.size(), 1);
    EXPECT_TRUE(presenter().alerts.first().message.contains(QStringLiteral("delete the selected recipe?")))
        << presenter().alerts.first().message.toStdString();
    EXPECT_EQ(presenter().alerts.first().buttons.value(0), QStringLiteral("Delete"));
    EXPECT_FALSE(recipeListNames().contains(scones));
    quitByMenu();
    EXPECT_FALSE(readStore()->recipeNamed(scones));
}

// --- closed folders ---

TEST_F(LibraryJourney, AClosedFolderStaysClosedWhenTheLibraryIsReadAgainAndAfterReopening)
{
    const QString cardFile
        = QDir(KitchoraController::applicationSupportFolder()).filePath(QStringLiteral("../card.vrc"));
    start();
    // A folder made as the source list's New Folder item makes it, a collection made inside it
    // with the Add a collection button. (The view's own context menu runs a nested loop that a
    // journey can work only when it runs alone; the item calls the controller's newFolder().)
    CollectionsOutlineView& outline = *window().collectionsOutlineView();
    const auto leaveNameAsItIs = [this, &outline] {
        settle();
        for (QLineEdit* editor : outline.findChildren<QLineEdit*>()) {
            if (editor->isVisible())
                QTest::keyClick(editor, Qt::Key_Escape);
        }
        settle();
    };
    window().collectionsController().newFolder();
    leaveNameAsItIs();
    clickButton(QStringLiteral("Add a collection"));
    leaveNameAsItIs();
    ManagedObject* folder = collectionNamed(QStringLiteral("untitled folder"));
    ASSERT_TRUE(folder) << "the source list shows " << joined(readStore()->collectionNames());
    const QModelIndex folderRow = window().collectionsModel().indexOf(folder);
    ASSERT_TRUE(collectionNamed(QStringLiteral("untitled collection")));
    EXPECT_EQ(
        nameOf(window().collectionsModel().collectionAt(window().collectionsModel().index(0, 0, folderRow))),
        QStringLiteral("untitled collection"))
        << "the collection was not made inside the folder";
    ASSERT_TRUE(outline.isExpanded(folderRow));

    // Closed with the Left key on its row.
    clickCollection(QStringLiteral("untitled folder"));
    outline.setFocus();
    QTest::keyClick(&outline, Qt::Key_Left);
    settle();
    ASSERT_FALSE(outline.isExpanded(window().collectionsModel().indexOf(folder)));

    const auto expectClosed = [this](const char* after) {
        ManagedObject* baking = collectionNamed(QStringLiteral("untitled folder"));
        ASSERT_TRUE(baking) << after;
        EXPECT_FALSE(
            window().collectionsOutlineView()->isExpanded(window().collectionsModel().indexOf(baking)))
            << "the folder opened again " << after;
    };
    // A card file opened with File > Open reads the library again.
    {
        QFile card(cardFile);
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Soda Bread\nING:1:500;g;(null);flour;500 g flour\n"
                   "DIR:1:Mix and bake.\nEND:VRECIPECARD\n");
    }
    presenter().openAnswers.enqueue({ QFileInfo(cardFile).absoluteFilePath() });
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    wait(1);
    ASSERT_TRUE(readStore()->recipeNamed(QStringLiteral("Soda Bread"))
        || recipeListNames().contains(QStringLiteral("Soda Bread")))
        << "the card file was not opened";
    expectClosed("after File > Open");
    // So does Edit > Undo.
    trigger(QStringLiteral("Edit"), QStringLiteral("Undo"));
    expectClosed("after Edit > Undo");
    quitByMenu();

    start();
    expectClosed("after quitting and reopening");
}

// --- logging ---

// Standard output of the process, caught while `work` runs.
QByteArray standardOutputOf(const std::function<void()>& work)
{
    QTemporaryFile out;
    if (!out.open())
        return "<no temporary file>";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(out.handle(), STDOUT_FILENO);
    work();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    out.seek(0);
    return out.readAll();
}

TEST_F(LibraryJourney, ASearchPrintsNothingAndLogsItsPredicateOnlyInDebugMode)
{
    start();
    SVSearchField* field = window().findChild<SVSearchField*>();
    ASSERT_TRUE(field) << "no search field";
    ASSERT_TRUE(field->isVisible());
    const auto search = [this, field](const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, text);
        // The search runs a moment after the last key; its web half fails, no service being set up.
        wait(1.0);
    };

    QStringList logged;
    const QByteArray printed = standardOutputOf([&] {
        Log::Capture capture;
        search(QStringLiteral("scones"));
        logged = capture.lines();
    });
    EXPECT_EQ(printed.toStdString(), "");
    EXPECT_EQ(joined(logged), "");

    // With the user's debugging default on, the store's question is logged; still nothing printed.
    UserDefaults::standardUserDefaults().setBool(true, Log::debugModeKey);
    const QByteArray printedInDebugMode = standardOutputOf([&] {
        Log::Capture capture;
        search(QStringLiteral("tea"));
        logged = capture.lines();
    });
    EXPECT_EQ(printedInDebugMode.toStdString(), "");
    EXPECT_TRUE(logged.join(u'\n').contains(QStringLiteral("tea"))) << joined(logged);
}

// --- renaming on the page ---

struct RenameCase {
    const char* title;
    bool newRecipe; // made with the + button, so not saved before it is named
    const char* replaced; // the part of the name typed over
    const char* typed;
    const char* renamed;
    const char* clickedToLeave; // leaves editing by clicking this recipe's row; none: Edit Recipe
};

class RenameJourney : public LibraryJourney, public ::testing::WithParamInterface<RenameCase>
{
};

TEST_P(RenameJourney, TheRecipeListShowsTheNewNameInItsPlaceAtOnceAndItIsStored)
{
    const RenameCase& c = GetParam();
    const QString renamed = QString::fromUtf8(c.renamed);
    start();
    if (c.newRecipe) {
        clickButton(QStringLiteral("Add a recipe"));
    } else {
        clickRecipe(scones);
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    }
    ASSERT_TRUE(window().selectedRecipe());
    ASSERT_TRUE(page().editable());
    const QString before = nameOf(window().selectedRecipe());
    retypeName(QString::fromUtf8(c.replaced), QString::fromUtf8(c.typed));
    if (c.clickedToLeave)
        clickRecipe(QString::fromUtf8(c.clickedToLeave));
    else
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    // A click on another recipe goes on editing that one; Edit Recipe leaves editing.
    EXPECT_EQ(page().editable(), c.clickedToLeave != nullptr);

    // The list shows the new name in its sorted place, the old one gone.
    const QStringList shown = recipeListNames();
    EXPECT_TRUE(shown.contains(renamed)) << joined(shown);
    EXPECT_FALSE(shown.contains(before)) << joined(shown);
    EXPECT_EQ(joined(shown), joined(sorted(shown)));
    // Selected and shown: the recipe renamed, or the one clicked, wherever its row went.
    const QString selected = c.clickedToLeave ? QString::fromUtf8(c.clickedToLeave) : renamed;
    EXPECT_EQ(nameOf(window().selectedRecipe()), selected);
    EXPECT_EQ(nameOf(page().currentRecipe()), selected);
    const QModelIndexList rows = window().recipeTableView()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(shown.value(rows.first().row()), selected);
    EXPECT_TRUE(pageText().toPlainText().startsWith(selected)) << pageText().toPlainText().toStdString();
    quitByMenu();

    const auto library = readStore();
    EXPECT_TRUE(library->recipeNamed(renamed)) << joined(library->recipeNames());
    EXPECT_FALSE(library->recipeNamed(before)) << joined(library->recipeNames());
    start();
    EXPECT_TRUE(recipeListNames().contains(renamed)) << joined(recipeListNames());
}

INSTANTIATE_TEST_SUITE_P(Journeys, RenameJourney,
    ::testing::Values(RenameCase { "SampleRecipeLeftWithEditRecipe", false, "Afternoon", "Zesty",
                          "Zesty Tea Scones", nullptr },
        RenameCase { "NewRecipeLeftWithEditRecipe", true, "", "Apple Crumble", "Apple Crumble", nullptr },
        RenameCase { "SampleRecipeLeftByClickingTheNextRow", false, "Afternoon", "Zesty", "Zesty Tea Scones",
            "Banana Bread" }),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.title); });

} // namespace
