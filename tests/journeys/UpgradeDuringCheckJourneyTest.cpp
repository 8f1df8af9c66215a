// The first start of a large library an earlier version left: the upgrade goes on while the file
// is checked for damage, the window does not wait for the check, and nothing of the upgrade reaches
// the file before the check has found it whole. A quit before then leaves the file as it was; a
// library found damaged loses nothing and is recovered at the next start.
#include "CheckWhileOpeningJourney.h"
#include "EarlierLibrary.h"
#include "KitchoraController.h"
#include "PersistentStore.h"
#include "StoreDamage.h"
#include "StoreIntegrity.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace
{

class UpgradeDuringCheckJourney : public CheckWhileOpeningJourney
{
protected:
    // The user's library, made on a first run, as the earlier version left it.
    void makeEarlierLibrary()
    {
        start();
        quitByMenu();
        names = readStore()->recipeNames();
        ASSERT_FALSE(names.isEmpty());
        onFile(storePath(), kEarlierVersion);
    }

    QString modelHash()
    {
        return onFile(storePath(), "SELECT value FROM meta WHERE key = 'KitchoraModelVersionHash'");
    }

    QStringList names;
};

TEST_F(UpgradeDuringCheckJourney, TheWindowShowsBeforeTheCheckAndTheUpgradeWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(makeEarlierLibrary());
    const QByteArray earlier = fileBytes(storePath());
    const int begun = checks.begun;

    checks.holding = true;
    start();
    EXPECT_EQ(checks.begun, begun + 1) << "the upgrade waited for the check before the window";
    ASSERT_TRUE(controller().currentStore());
    EXPECT_FALSE(controller().currentStore()->isReadOnly());
    quitByMenu();
    EXPECT_EQ(checks.stopped, 1) << "the quit waited for the check";
    EXPECT_EQ(fileBytes(storePath()), earlier) << "the upgrade reached a file not yet checked";
    EXPECT_EQ(readStore()->recipeNames(), names);

    // Checked whole at the next start, the upgrade is kept.
    checks.holding = false;
    start();
    EXPECT_EQ(checks.begun, begun + 2) << "the next start did not check the library again";
    controller().currentStore()->awaitIntegrityCheck();
    quitByMenu();
    EXPECT_NE(modelHash(), QStringLiteral("an earlier model"));
    EXPECT_LE(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);
    EXPECT_TRUE(StoreIntegrity::check(storePath()).intact());
    EXPECT_EQ(readStore()->recipeNames(), names);
}

TEST_F(UpgradeDuringCheckJourney, ADamagedEarlierLibraryLosesNothingAndIsRecoveredWhole)
{
    ASSERT_NO_FATAL_FAILURE(makeEarlierLibrary());
    ASSERT_TRUE(disorderRows(storePath()));
    const QByteArray damaged = fileBytes(storePath());

    start();
    ASSERT_TRUE(controller().currentStore());
    controller().currentStore()->awaitIntegrityCheck();
    wait(0.5);
    EXPECT_TRUE(controller().currentStore()->isReadOnly());
    ASSERT_FALSE(presenter().alerts.isEmpty());
    EXPECT_TRUE(presenter().alerts.first().message.contains(QStringLiteral("is damaged")))
        << presenter().alerts.first().message.toStdString();
    presenter().alertAnswers.enqueue(1); // Quit Anyway, should the quit's save fail
    quitByMenu();
    EXPECT_EQ(fileBytes(storePath()), damaged) << "the damaged file was written";

    // Recover Library, then OK: every recipe reads, upgraded.
    start();
    ASSERT_GE(presenter().alerts.size(), 2);
    EXPECT_TRUE(presenter().alerts.at(1).message.startsWith(
        QStringLiteral("Kitchora recovered %1 recipes").arg(QLocale().toString(qlonglong(names.size())))))
        << presenter().alerts.at(1).message.toStdString();
    quitByMenu();
    EXPECT_TRUE(StoreIntegrity::check(storePath()).intact());
    EXPECT_NE(modelHash(), QStringLiteral("an earlier model"));
    EXPECT_EQ(readStore()->recipeNames(), names);
}

} // namespace
