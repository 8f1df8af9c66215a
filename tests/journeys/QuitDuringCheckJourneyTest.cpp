// A large library is checked for damage while the window comes up. A quit before the check has
// ended, with nothing to save, stops it instead of waiting for it, and the next start checks the
// file again; a change made before such a quit is saved once the check has found the file whole.
#include "CheckWhileOpeningJourney.h"
#include "KitchoraController.h"
#include "RecipeController.h"
#include "StoreIntegrity.h"

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");

class QuitDuringCheckJourney : public CheckWhileOpeningJourney
{
};

TEST_F(QuitDuringCheckJourney, AQuitRightAfterTheStartStopsTheCheckAndTheNextStartChecksAgain)
{
    start();
    quitByMenu();
    const QStringList names = readStore()->recipeNames();
    ASSERT_FALSE(names.isEmpty());
    const int begun = checks.begun;

    checks.holding = true;
    start();
    quitByMenu();
    EXPECT_EQ(checks.begun, begun + 1);
    EXPECT_EQ(checks.stopped, 1) << "the quit waited for the check to end";
    EXPECT_TRUE(StoreIntegrity::check(storePath()).intact());
    EXPECT_EQ(readStore()->recipeNames(), names);

    // The check has begun by the time the quit has closed the store, stopped or not.
    checks.holding = false;
    start();
    quitByMenu();
    EXPECT_EQ(checks.begun, begun + 2) << "the next start did not check the library";
    EXPECT_EQ(readStore()->recipeNames(), names);
}

TEST_F(QuitDuringCheckJourney, AChangeMadeBeforeAQuickQuitIsSavedOnceTheCheckEnds)
{
    start();
    quitByMenu();
    checks.holding = true;
    start();
    ASSERT_NO_FATAL_FAILURE(retypeWord(scones, QStringLiteral("Afternoon"), QStringLiteral("Zesty")));
    EXPECT_TRUE(readStore()->recipeNamed(scones));
    EXPECT_EQ(checks.stopped, 0);

    // The quit ends the editing and saves the change once the check has found the file whole.
    checks.holding = false;
    quitByMenu();
    EXPECT_EQ(checks.stopped, 0) << "the check was stopped though a change waited for it";
    EXPECT_TRUE(readStore()->recipeNamed(QStringLiteral("Zesty Tea Scones")));
    EXPECT_FALSE(readStore()->recipeNamed(scones));
    EXPECT_TRUE(StoreIntegrity::check(storePath()).intact());
}

} // namespace
