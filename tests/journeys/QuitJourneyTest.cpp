#include "Autosave.h"
#include "Journey.h"
#include "KitchoraController.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "PropertyList.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeMetaDataExporter.h"
#include "RecipeTableView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace
{

const QString newCollection = QStringLiteral("untitled collection");
const QString scones = QStringLiteral("Afternoon Tea Scones");

class QuitJourney : public Journey
{
protected:
    // The scones' own fields, as the library shows them before editing.
    QVariantMap fields(ManagedObject* recipe)
    {
        QVariantMap values;
        for (const char* key : { "name", "recipeDescription", "yield", "cookTime", "prepTime", "totalTime" })
            values.insert(QString::fromLatin1(key), recipe->valueForKey(QString::fromLatin1(key)));
        return values;
    }

    void editScones()
    {
        clickRecipe(scones);
        ASSERT_TRUE(page().currentRecipe());
        sconesBefore = fields(page().currentRecipe());
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
        ASSERT_TRUE(page().editable());
        placeCursorAfter(QStringLiteral("1 egg, beaten, to glaze"));
        typeOnPage(QStringLiteral("\n2 tablespoons strawberry jam"));
        placeCursorAfter(QStringLiteral("Serve warm with jam and clotted cream."));
        typeOnPage(QStringLiteral("\nLeave to cool for 5 minutes."));
    }

    // The scones as stored: the typed lines kept, out of editing, no placeholder stored.
    void expectSconesAsTyped(const StoredLibrary& library)
    {
        ManagedObject* recipe = library.recipeNamed(scones);
        ASSERT_TRUE(recipe);
        EXPECT_FALSE(recipe->valueForKey(QStringLiteral("editing")).toBool());
        const QStringList ingredients = StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"));
        ASSERT_EQ(ingredients.size(), 10) << ingredients.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(ingredients.last(), QStringLiteral("2 tablespoons strawberry jam"));
        const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
        ASSERT_EQ(directions.size(), 7) << directions.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(directions.last(), QStringLiteral("Leave to cool for 5 minutes."));
        // No placeholder of the editing card was stored in a field.
        EXPECT_EQ(fields(recipe), sconesBefore);
    }

    // The desktop search's files, by path.
    static QStringList searchFiles()
    {
        const QDir folder(RecipeMetaDataExporter::metaDataFolderPath());
        QStringList paths;
        for (const QString& name : folder.entryList({ QStringLiteral("*.recipemetadata") }, QDir::Files))
            paths.append(folder.filePath(name));
        return paths;
    }

    static QVariantMap searchFile(const QString& path)
    {
        return PropertyList::dictionaryWithContentsOfFile(path).value_or(QVariantMap());
    }

    // Every search file made to look written long ago, so that a rewrite shows.
    void ageSearchFiles()
    {
        for (const QString& path : searchFiles()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }

    bool untouched(const QString& path) const { return QFileInfo(path).lastModified().toUTC() == longAgo; }

    // Starts the program and lets the moment pass after which the search files follow the library.
    void startAndLetSearchFilesFollow()
    {
        start();
        wait(KitchoraController::kMetaDataFollowDelay + 0.5);
    }

    // The titles of the search files, sorted.
    static QStringList searchFileTitles()
    {
        QStringList titles;
        for (const QString& path : searchFiles())
            titles.append(searchFile(path).value(QStringLiteral("title")).toString());
        titles.sort();
        return titles;
    }

    QStringList sortedStoredNames()
    {
        QStringList names = readStore()->recipeNames();
        names.sort();
        return names;
    }

    QVariantMap sconesBefore;
    const QDateTime longAgo = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
};

TEST_F(QuitJourney, ANewUserStartsWithTheSampleLibraryAndFindsItAgainAfterQuitting)
{
    start();
    const QStringList shown = recipeListNames();
    ASSERT_TRUE(shown.contains(scones));
    quitByMenu();

    const auto library = readStore();
    for (const QString& name : shown)
        EXPECT_TRUE(library->recipeNames().contains(name)) << name.toStdString();
}

TEST_F(QuitJourney, QuittingWhileEditingKeepsWhatWasTyped)
{
    start();
    editScones();
    quitByMenu();

    expectSconesAsTyped(*readStore());
    // Read again, the card shows no editing placeholders.
    start();
    clickRecipe(scones);
    EXPECT_FALSE(page().editable());
    EXPECT_FALSE(pageText().toPlainText().contains(QStringLiteral("Cook Time")));
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("Leave to cool for 5 minutes.")));
}

TEST_F(QuitJourney, ClosingTheWindowWhileEditingKeepsWhatWasTyped)
{
    start();
    editScones();
    window().close();
    settle();
    ASSERT_TRUE(program().hasQuit());
    kill();

    expectSconesAsTyped(*readStore());
}

TEST_F(QuitJourney, TerminatingOrInterruptingTheProgramSavesTheCollectionMadeASecondBefore)
{
    auto newCollections = [this] { return readStore()->collectionNames().filter(newCollection).size(); };
    qsizetype made = 0;
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        start();
        clickButton(QStringLiteral("Add a collection"));
        ++made;
        ASSERT_EQ(newCollections(), made - 1) << "saved before the signal";
        ::raise(signal);
        settle();
        ASSERT_TRUE(program().hasQuit());
        kill();

        EXPECT_EQ(newCollections(), made);
    }
}

TEST_F(QuitJourney, TheEndOfTheDesktopSessionSavesLikeQuit)
{
    start();
    editScones();
    // The session manager asks the program to save, as the platform passes its request on.
    auto* session = qApp->findChild<QSessionManager*>();
    ASSERT_TRUE(session) << "the application has no session manager";
    emit qApp->commitDataRequest(*session);
    settle();
    ASSERT_TRUE(program().hasQuit());
    kill();

    expectSconesAsTyped(*readStore());
}

TEST_F(QuitJourney, AChangeIsSavedOnItsOwnAQuietMomentLater)
{
    start();
    clickButton(QStringLiteral("Add a collection"));
    // Meanwhile the title says there are unsaved changes.
    wait(0.1);
    EXPECT_TRUE(window().isWindowModified());
    // Keys pressed before the quiet moment put the save off.
    for (int second = 0; second < 4; ++second) {
        QTest::keyClick(window().recipeTableView(), Qt::Key_Down);
        wait(1.0);
    }
    EXPECT_FALSE(readStore()->collectionNames().contains(newCollection));
    wait(Autosave::kQuietDelay + 0.5);
    EXPECT_FALSE(window().isWindowModified());
    kill();

    EXPECT_TRUE(readStore()->collectionNames().contains(newCollection));
}

TEST_F(QuitJourney, AKilledProgramReopensWithoutEditingLeftOnTheCard)
{
    runAndKill([this] {
        start();
        editScones();
        wait(Autosave::kQuietDelay + 0.5);
    });
    // As the kill left it: the two typed lines saved a quiet moment after typing, out of editing.
    sconesBefore = fields(readSampleLibrary()->recipeNamed(scones));
    expectSconesAsTyped(*readStore());

    start();
    clickRecipe(scones);
    EXPECT_FALSE(page().editable());
    const QString card = pageText().toPlainText();
    EXPECT_FALSE(card.contains(QStringLiteral("Cook Time"))) << card.toStdString();
    EXPECT_TRUE(card.contains(QStringLiteral("2 tablespoons strawberry jam"))) << card.toStdString();
    EXPECT_TRUE(card.contains(QStringLiteral("Leave to cool for 5 minutes."))) << card.toStdString();
    quitByMenu();
    expectSconesAsTyped(*readStore());
}

// The desktop search's files follow the library, and a quit touches only what changed: every
// recipe's file written in the background at the first start, the edited recipe's alone after an
// edit, none when nothing changed, and a file lost by hand comes back while the program runs.
TEST_F(QuitJourney, AQuitWritesTheSearchFilesOfWhatChangedOnly)
{
    startAndLetSearchFilesFollow();
    quitByMenu();
    ASSERT_EQ(searchFileTitles(), sortedStoredNames());

    ageSearchFiles();
    start();
    editScones();
    quitByMenu();
    for (const QString& path : searchFiles()) {
        const QVariantMap file = searchFile(path);
        if (file.value(QStringLiteral("title")).toString() != scones) {
            EXPECT_TRUE(untouched(path)) << path.toStdString();
            continue;
        }
        EXPECT_FALSE(untouched(path));
        const QStringList ingredients = file.value(QStringLiteral("ingredients")).toStringList();
        EXPECT_TRUE(ingredients.contains(QStringLiteral("strawberry jam"))) << joined(ingredients);
    }

    ageSearchFiles();
    startAndLetSearchFilesFollow();
    quitByMenu();
    const QStringList all = searchFiles();
    for (const QString& path : all)
        EXPECT_TRUE(untouched(path)) << path.toStdString();

    ASSERT_TRUE(QFile::remove(all.first()));
    startAndLetSearchFilesFollow();
    EXPECT_EQ(searchFiles(), all);
    quitByMenu();
    EXPECT_EQ(searchFiles(), all);
}

// A library seen for the first time by this version gets its search files while the program
// runs, never at quit: quitting at once leaves them for the next start.
TEST_F(QuitJourney, TheFirstSearchFilesAreWrittenWhileTheProgramRunsNotAtQuit)
{
    start();
    quitByMenu();
    EXPECT_EQ(searchFiles(), QStringList());

    startAndLetSearchFilesFollow();
    EXPECT_EQ(searchFileTitles(), sortedStoredNames());
    quitByMenu();
    EXPECT_EQ(searchFileTitles(), sortedStoredNames());
}

// Thousands of opened cards each get their search file; a renamed recipe keeps one file, under its
// new name; a deleted recipe's file goes.
TEST_F(QuitJourney, SearchFilesFollowOpenedRenamedAndDeletedRecipes)
{
    QTemporaryDir cards;
    ASSERT_TRUE(cards.isValid());
    const QString path = cards.filePath(QStringLiteral("Two Thousand.vrc"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int n = 1; n <= 2000; ++n)
            file.write(QStringLiteral("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Opened Soup %1\n"
                                      "ING:1:%1;g;;lentils;%1 g lentils\nDIR:1:Simmer.\nEND:VRECIPECARD\n")
                           .arg(n)
                           .toUtf8());
    }
    startAndLetSearchFilesFollow();
    ASSERT_NO_FATAL_FAILURE(openCardFileByMenu(path));
    quitByMenu();
    const QStringList stored = sortedStoredNames();
    ASSERT_EQ(stored.filter(QStringLiteral("Opened Soup")).size(), 2000);
    EXPECT_EQ(searchFileTitles(), stored);

    const QString renamed = QStringLiteral("Zesty Tea Scones");
    start();
    ASSERT_NO_FATAL_FAILURE(retypeWord(scones, QStringLiteral("Afternoon"), QStringLiteral("Zesty")));
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    quitByMenu();
    ASSERT_TRUE(readStore()->recipeNamed(renamed));
    QStringList named;
    for (const QString& file : searchFiles()) {
        const QString title = searchFile(file).value(QStringLiteral("title")).toString();
        if (title == renamed || title == scones)
            named.append(QFileInfo(file).fileName());
    }
    ASSERT_EQ(named.size(), 1) << joined(named);
    EXPECT_TRUE(named.first().startsWith(renamed)) << named.first().toStdString();

    const QString deleted = QStringLiteral("Opened Soup 1000");
    start();
    clickRecipe(deleted);
    window().recipeTableView()->setFocus();
    QTest::keyClick(window().recipeTableView(), Qt::Key_Delete);
    settle();
    ASSERT_FALSE(recipeListNames().contains(deleted));
    quitByMenu();
    ASSERT_FALSE(readStore()->recipeNamed(deleted));
    EXPECT_FALSE(searchFileTitles().contains(deleted));
    EXPECT_EQ(searchFileTitles(), sortedStoredNames());
}

} // namespace
