#include "CardFileImport.h"
#include "KitchoraController.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeListModel.h"
#include "RecipeTableView.h"
#include "SearchJourney.h"
#include "StoreWriter.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlite3.h>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString sampleTime = QStringLiteral("12 minutes");
const QString typedTime = QStringLiteral("25 minutes");
const double sampleRating = 4;

class CardFileJourney : public SearchJourney
{
protected:
    QString pageShown() { return pageText().toPlainText(); }

    // The opened cards' lines the word index of lines holds, by their word "rice"; and whether the
    // file says the index is behind its rows.
    qint64 indexedCardLines()
    {
        return storeCount(
            "SELECT count(*) FROM t_RecipeIngredient WHERE a_displayString = '1 cup rice' AND pk IN "
            "(SELECT rowid FROM words_t_RecipeIngredient WHERE words_t_RecipeIngredient MATCH 'rice')");
    }
    qint64 indexesBehind()
    {
        return storeCount("SELECT count(*) FROM meta WHERE key LIKE 'WordIndexFillBehind.%'");
    }

    // The recipes whose count of lines the file keeps is not their lines' (-1: it keeps none, as an
    // opening leaves it until its end, for the next start to count should it never come).
    qint64 wrongLineCounts()
    {
        return storeCount("SELECT count(*) FROM t_Recipe r LEFT JOIN counts_t_RecipeIngredient_r_recipe c "
                          "ON c.owner = r.pk WHERE ifnull(c.members, 0) != "
                          "(SELECT count(*) FROM t_RecipeIngredient l WHERE l.r_recipe = r.pk)");
    }

    // The opened cards a search for a word of their line finds.
    qsizetype cardsFoundByTheirLine()
    {
        typeSearch(QStringLiteral("rice"));
        return shownResults().filter(QStringLiteral("Card Dish")).size();
    }

    // The rating the recipe list shows in the recipe's row.
    double listedRating(const QString& name)
    {
        QTableView& list = *window().recipeTableView();
        const QAbstractItemModel& model = *list.model();
        int ratingColumn = -1;
        for (int column = 0; column < model.columnCount(); ++column) {
            if (model.headerData(column, Qt::Horizontal).toString() == QStringLiteral("Rating"))
                ratingColumn = column;
        }
        EXPECT_GE(ratingColumn, 0) << "the list shows no rating";
        for (int row = 0; row < model.rowCount(); ++row) {
            if (window().recipesModel().recipeAt(row)
                && window().recipesModel().recipeAt(row)->valueForKey(QStringLiteral("name")).toString()
                    == name)
                return model.data(model.index(row, ratingColumn)).toDouble();
        }
        ADD_FAILURE() << "no row for " << name.toStdString();
        return -1;
    }

    // A card file of `cards` recipes, each with a line and a step, odd ones in a category the
    // sample library has and even ones in a new one, all of one new cuisine.
    QString writeCards(int cards)
    {
        const QString path = files.filePath(QStringLiteral("Thousands.vrc"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int n = 1; n <= cards; ++n)
            file.write(
                QStringLiteral("BEGIN:VRECIPECARD\nNAME:Card Dish %1\nCATEGORY:%2\nCUISINE:Card Coast\n"
                               "ING:1:1;cup;;rice;1 cup rice\nDIR:1:Cook.\nEND:VRECIPECARD\n")
                    .arg(n)
                    .arg(n % 2 ? QStringLiteral("Breakfast") : QStringLiteral("Card Suppers"))
                    .toUtf8());
        return path;
    }

    // Recipes of each kind: the name of the category or cuisine, and how many joined it.
    static QHash<QString, int> membersOf(const StoredLibrary& library, const QString& entity)
    {
        QHash<QString, int> members;
        for (ManagedObject* object : library.all(entity))
            members.insert(object->valueForKey(QStringLiteral("name")).toString(),
                int(object->objectsForKey(QStringLiteral("recipes")).size()));
        return members;
    }

    // The opened cards the store holds whole: in the library, with their line and step.
    static int wholeCards(const StoredLibrary& library)
    {
        int whole = 0;
        for (ManagedObject* recipe : library.all(QStringLiteral("Recipe"))) {
            if (!recipe->valueForKey(QStringLiteral("name"))
                     .toString()
                     .startsWith(QStringLiteral("Card Dish")))
                continue;
            bool inLibrary = false;
            for (ManagedObject* collection : recipe->objectsForKey(QStringLiteral("collections")))
                inLibrary
                    |= collection->valueForKey(QStringLiteral("name")) == QStringLiteral("Recipe Library");
            whole += inLibrary
                && StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))
                    == QStringList { QStringLiteral("1 cup rice") }
                && StoredLibrary::itemTexts(recipe, QStringLiteral("directions"))
                    == QStringList { QStringLiteral("Cook.") };
        }
        return whole;
    }

    QTemporaryDir files;
};

TEST_F(CardFileJourney, ATimeTypedOnTheCardAndTheRatingComeBackFromAnExportedCardFile)
{
    ASSERT_TRUE(files.isValid());
    const QString path = files.filePath(QStringLiteral("Scones.vrc"));
    start();
    clickRecipe(scones);
    // The sample card's cook time shows on the page.
    ASSERT_TRUE(pageShown().contains(QStringLiteral("time ") + sampleTime)) << pageShown().toStdString();
    EXPECT_DOUBLE_EQ(listedRating(scones), sampleRating);

    // The user types another time in its place and leaves editing.
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    placeCursorAfter(QStringLiteral("time ") + sampleTime);
    for (qsizetype i = 0; i < sampleTime.size(); ++i)
        pressOnPage(Qt::Key_Backspace);
    typeOnPage(typedTime);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_FALSE(page().editable());
    EXPECT_TRUE(pageShown().contains(QStringLiteral("time ") + typedTime)) << pageShown().toStdString();

    // Exported as a card file, then the recipe is deleted from the library.
    presenter().exportAnswer = path;
    trigger(QStringLiteral("File"), QStringLiteral("Export…"));
    ASSERT_TRUE(QFile::exists(path));
    clickRecipe(scones);
    presenter().alertAnswers.enqueue(0);
    QTest::keyClick(window().recipeTableView(), Qt::Key_Delete);
    settle();
    ASSERT_FALSE(recipeListNames().contains(scones));

    // Opened again, the card file gives the same time and rating.
    presenter().openAnswers.enqueue(QStringList { path });
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    clickCollection(QStringLiteral("Recipe Library"));
    ASSERT_EQ(recipeListNames().count(scones), 1) << recipeListNames().join(u'|').toStdString();
    clickRecipe(scones);
    EXPECT_TRUE(pageShown().contains(QStringLiteral("time ") + typedTime)) << pageShown().toStdString();
    EXPECT_DOUBLE_EQ(listedRating(scones), sampleRating);
    quitByMenu();

    {
        const auto library = readStore();
        ManagedObject* stored = library->recipeNamed(scones);
        ASSERT_TRUE(stored);
        // Card files carry the time as the cook time, which every peer reads.
        EXPECT_EQ(stored->valueForKey(QStringLiteral("cookTime")).toString(), typedTime);
        EXPECT_DOUBLE_EQ(stored->valueForKey(QStringLiteral("rating")).toDouble(), sampleRating);
    }

    start();
    clickRecipe(scones);
    EXPECT_TRUE(pageShown().contains(QStringLiteral("time ") + typedTime)) << pageShown().toStdString();
    EXPECT_DOUBLE_EQ(listedRating(scones), sampleRating);
}

// Card files write an empty note for a recipe without notes. Opened, such cards store no empty
// items; the page still offers the empty lists for typing, and what is typed is kept.
TEST_F(CardFileJourney, CardsWithEmptyListsStoreNoEmptyItemsAndThePageOffersThemForTyping)
{
    ASSERT_TRUE(files.isValid());
    const QString path = files.filePath(QStringLiteral("Three.vrc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const char* name : { "Plain Rice", "Barley Water", "Oat Water" })
        file.write(QByteArray("BEGIN:VRECIPECARD\nNAME:") + name
            + "\nDIR:1:Boil the grains.\nNOTE:1:\nEND:VRECIPECARD\n");
    file.close();
    start();
    presenter().openAnswers.enqueue(QStringList { path });
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    // One of the waters may be shown as the file opens; looking at a recipe stores nothing.
    clickCollection(QStringLiteral("Recipe Library"));
    clickRecipe(QStringLiteral("Plain Rice"));
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    for (const char* placeholder : { "Ingredient", "Note" })
        ASSERT_TRUE(pageShown().contains(QString::fromUtf8(placeholder))) << pageShown().toStdString();
    // From the direction to the note the import left empty.
    placeCursorAfter(QStringLiteral("Boil the grains."));
    pressOnPage(Qt::Key_Tab);
    typeOnPage(QStringLiteral("Serve hot."));
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_FALSE(page().editable());
    EXPECT_TRUE(pageShown().contains(QStringLiteral("Serve hot."))) << pageShown().toStdString();
    quitByMenu();

    const auto library = readStore();
    ManagedObject* rice = library->recipeNamed(QStringLiteral("Plain Rice"));
    const QList<ManagedObject*> waters = { library->recipeNamed(QStringLiteral("Barley Water")),
        library->recipeNamed(QStringLiteral("Oat Water")) };
    ASSERT_TRUE(rice && waters.first() && waters.last()) << library->recipeNames().join(u'|').toStdString();
    // Read before the recipes' lists are used, which would set them up.
    for (const char* entity : { "Note", "RecipeIngredient" }) {
        int rows = 0;
        for (ManagedObject* item : library->all(QString::fromUtf8(entity)))
            rows += waters.contains(item->valueForKey(QStringLiteral("recipe")).value<ManagedObject*>()) ? 1
                                                                                                         : 0;
        EXPECT_EQ(rows, 0) << entity;
    }
    for (ManagedObject* water : waters)
        EXPECT_EQ(StoredLibrary::itemTexts(water, QStringLiteral("directions")),
            QStringList { QStringLiteral("Boil the grains.") });
    EXPECT_EQ(StoredLibrary::itemTexts(rice, QStringLiteral("directions")),
        QStringList { QStringLiteral("Boil the grains.") });
    EXPECT_EQ(StoredLibrary::itemTexts(rice, QStringLiteral("notes")),
        QStringList { QStringLiteral("Serve hot.") });
}

// Thousands of cards opened through File > Open join a category the library has, a new category,
// a new cuisine and the library, batch after batch, each recorded while the one before is written;
// after quit the store holds every one of them whole, and the next start lists them.
TEST_F(CardFileJourney, ThousandsOfOpenedCardsKeepTheirCategoriesCuisineAndLibrary)
{
    ASSERT_TRUE(files.isValid());
    // Five batches and a rest: more than the writes under way at once.
    constexpr int cards = 2600;
    const QString path = writeCards(cards);
    start();
    quitByMenu();
    const int breakfast
        = membersOf(*readStore(), QStringLiteral("Category")).value(QStringLiteral("Breakfast"));
    ASSERT_GT(breakfast, 0);

    start();
    ASSERT_NO_FATAL_FAILURE(openCardFileByMenu(path));
    // Found at once, whether the lines' words are indexed yet or not.
    EXPECT_EQ(cardsFoundByTheirLine(), cards);
    quitByMenu();
    // The lines' words were indexed once the opening had ended, or, where the quit came first, are
    // left behind for the next start to index: never half of them.
    if (indexesBehind() == 0) {
        EXPECT_EQ(indexedCardLines(), cards);
    }
    EXPECT_LE(wrongLineCounts(), 0);

    {
        const auto library = readStore();
        const QHash<QString, int> categories = membersOf(*library, QStringLiteral("Category"));
        EXPECT_EQ(categories.value(QStringLiteral("Breakfast")), breakfast + cards / 2);
        EXPECT_EQ(categories.value(QStringLiteral("Card Suppers")), cards / 2);
        EXPECT_EQ(membersOf(*library, QStringLiteral("Cuisine")).value(QStringLiteral("Card Coast")), cards);
        EXPECT_EQ(wholeCards(*library), cards);
    }

    start();
    clickCollection(QStringLiteral("Recipe Library"));
    EXPECT_EQ(recipeListNames().filter(QStringLiteral("Card Dish")).size(), cards);
    EXPECT_EQ(cardsFoundByTheirLine(), cards);
    quitByMenu();
    EXPECT_EQ(indexesBehind(), 0);
    EXPECT_EQ(indexedCardLines(), cards);
    EXPECT_EQ(wrongLineCounts(), 0);
}

// The program is killed while it commits the third batch of a card file it opens, the batch after
// it read and recorded: the store holds the two batches written before, whole, and nothing of the
// third; the next start lists them and a word of their line finds them all, though the kill left the
// lines' word index and their counts behind them, and its quit leaves them so.
TEST_F(CardFileJourney, AKillWhileABatchOfOpenedCardsIsWrittenKeepsTheBatchesWrittenBefore)
{
    ASSERT_TRUE(files.isValid());
    const QString path = writeCards(3000);
    runAndKill([&] {
        start();
        static std::atomic<int> writes { 0 };
        StoreWriter::setBeforeCommitForTesting([this] {
            if (++writes == 3)
                killNow();
        });
        presenter().openAnswers.enqueue(QStringList { path });
        trigger(QStringLiteral("File"), QStringLiteral("Open…"));
        // The kill comes in the middle of this.
        for (int pass = 0; pass < 1000 && controller().runningCardFileImport(); ++pass)
            settle();
        ADD_FAILURE() << "the opening ended before its third write";
    });
    constexpr int written = 2 * int(CardFileImport::kSaveBatchSize);
    // As the kill left it, the lines' words of the batches written in the index no more (the store
    // opened below makes the index anew).
    EXPECT_GE(indexesBehind(), 1);
    EXPECT_LT(indexedCardLines(), written);
    // The lines' counts went with the first batch, to be counted when the opening ends.
    EXPECT_EQ(wrongLineCounts(), -1);
    {
        const auto library = readStore();
        ASSERT_TRUE(library->isOpen());
        EXPECT_EQ(library->recipeNames().filter(QStringLiteral("Card Dish")).size(), written);
        EXPECT_EQ(wholeCards(*library), written);
        EXPECT_EQ(membersOf(*library, QStringLiteral("Category")).value(QStringLiteral("Card Suppers")),
            written / 2);
        EXPECT_EQ(
            membersOf(*library, QStringLiteral("Cuisine")).value(QStringLiteral("Card Coast")), written);
    }

    start();
    clickCollection(QStringLiteral("Recipe Library"));
    EXPECT_EQ(recipeListNames().filter(QStringLiteral("Card Dish")).size(), written);
    EXPECT_EQ(cardsFoundByTheirLine(), written);
    quitByMenu();
    EXPECT_EQ(indexesBehind(), 0);
    EXPECT_EQ(indexedCardLines(), written);
    EXPECT_EQ(wrongLineCounts(), 0);
    EXPECT_EQ(wholeCards(*readStore()), written);
}

} // namespace
