// A library an earlier version left, too big to have its word indexes and counts filled before the
// window shows: the program is killed while it fills them after the upgrade. The next start opens
// the library whole, the fill goes on to the end, and a search finds what it found before.
#include "EarlierLibrary.h"
#include "PersistentStore.h"
#include "SearchJourney.h"

#include <QSemaphore>
#include <atomic>

namespace
{

class UpgradeKillJourney : public SearchJourney
{
protected:
    void TearDown() override
    {
        PersistentStore::setUpkeepStepsForTesting(0, nullptr);
        KitchoraController::setFillInBackgroundAboveRowsForTesting(-1);
        SearchJourney::TearDown();
    }

    QStringList sortedResults()
    {
        QStringList names = shownResults();
        names.sort();
        return names;
    }
};

TEST_F(UpgradeKillJourney, AnUpgradeKilledWhileItFillsTheIndexesEndsAtTheNextStart)
{
    runAndKill([this] {
        start();
        typeSearch(QStringLiteral("butter"));
        handOver(QStringLiteral("butter"), sortedResults());
        clickCollection(QStringLiteral("Recipe Library"));
        handOver(QStringLiteral("recipes"), recipeListNames().size());
        quitByMenu();
        onFile(storePath(), kEarlierVersion);
        // Every table's index and counts are filled in the background, 200 rows a step.
        KitchoraController::setFillInBackgroundAboveRowsForTesting(10);
        // The worker stops for good before its fifth step (the receipt index made, the names' index
        // filled, the lines' begun): the kill finds it there.
        static QSemaphore reached;
        static QSemaphore never;
        static std::atomic<int> steps { 0 };
        PersistentStore::setUpkeepStepsForTesting(200, [] {
            if (++steps == 5) {
                reached.release();
                never.acquire();
            }
        });
        start();
        // The fill begins once the window is up.
        wait(KitchoraController::kMetaDataFollowDelay + 0.5);
        reached.acquire();
        ASSERT_TRUE(controller().currentStore()->upkeepPending());
    });
    const QStringList butter = handedOver(QStringLiteral("butter")).toStringList();
    ASSERT_FALSE(butter.isEmpty());
    EXPECT_NE(
        onFile(storePath(), "SELECT count(*) FROM meta WHERE key LIKE 'WordIndexFill%'"), QStringLiteral("0"))
        << "the kill came after the fill";

    KitchoraController::setFillInBackgroundAboveRowsForTesting(10);
    start();
    wait(KitchoraController::kMetaDataFollowDelay + 0.5);
    controller().currentStore()->awaitUpkeep();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(sortedResults(), butter);
    clickCollection(QStringLiteral("Recipe Library"));
    EXPECT_EQ(recipeListNames().size(), handedOver(QStringLiteral("recipes")).toInt());
    quitByMenu();

    // Whole on the disk: every index with its triggers and no fill left, the counts made, and the
    // library the upgraded one.
    EXPECT_EQ(onFile(storePath(), "SELECT count(*) FROM meta WHERE key LIKE 'WordIndexFill%'"),
        QStringLiteral("0"));
    EXPECT_EQ(
        onFile(storePath(),
            "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'words!_%' ESCAPE '!'"),
        onFile(storePath(),
            "SELECT 3 * count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'words!_%' ESCAPE '!' "
            "AND sql LIKE 'CREATE VIRTUAL%'"));
    EXPECT_EQ(onFile(storePath(),
                  "SELECT count(*) FROM sqlite_master WHERE name LIKE 'counts!_%' ESCAPE '!' "
                  "AND type = 'table'"),
        QStringLiteral("1"));
    EXPECT_NE(onFile(storePath(), "SELECT value FROM meta WHERE key = 'KitchoraModelVersionHash'"),
        QStringLiteral("an earlier model"));
    const std::unique_ptr<StoredLibrary> stored = readStore();
    ASSERT_TRUE(stored->isOpen());
    EXPECT_EQ(stored->recipeNames().size(), handedOver(QStringLiteral("recipes")).toInt());

    // The index follows the library from then on.
    start();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(sortedResults(), butter);
}

} // namespace
