// `kitchora FILE…` with more card files than one session-bus call takes: beside a running program
// the second launch hands them all over, and without one the launch opens them all itself.
#include "HandOverJourney.h"
#include "MainWindow.h"
#include "RunLoop.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace
{

class LaunchHandOverJourney : public HandOverJourney
{
protected:
    // One small card file per recipe, named after it; the recipes' names, in file order.
    QStringList writeCards(const QString& prefix, int count, QStringList* names)
    {
        QStringList paths;
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(prefix).arg(i, 4, 10, QChar(u'0'));
            paths.append(writeCard(name));
            names->append(name);
        }
        return paths;
    }

    // Looks at the progress sheet at every pass of the run loop while the cards open.
    void watchTheSheet()
    {
        RunLoop::postToMain([this] {
            QDialog* sheet = nullptr;
            for (QDialog* dialog : window().findChildren<QDialog*>()) {
                if (dialog->windowTitle() == QStringLiteral("Importing Recipes") && dialog->isVisible()
                    && dialog->findChild<QProgressBar*>())
                    sheet = dialog;
            }
            if (sheet) {
                const QRegularExpressionMatch count
                    = QRegularExpression(QStringLiteral("^Opened (\\d+) recipes"))
                          .match(sheet->findChild<QLabel*>()->text());
                if (count.hasMatch())
                    m_mostShown = std::max(m_mostShown, count.captured(1).toInt());
                m_sheetSeen = true;
            } else if (m_sheetSeen) {
                return;
            }
            if (++m_passes < 100000)
                watchTheSheet();
        });
    }

    // The library's recipes among `names`, in name order, each as often as it is stored.
    QStringList storedAmong(const QStringList& names)
    {
        const QSet<QString> wanted(names.cbegin(), names.cend());
        QStringList stored = readStore()->recipeNames();
        stored.removeIf([&wanted](const QString& name) { return !wanted.contains(name); });
        stored.sort();
        return stored;
    }

    bool m_sheetSeen = false;
    int m_mostShown = 0;
    int m_passes = 0;
};

TEST_F(LaunchHandOverJourney, ASecondLaunchHandsOverThousandsOfCardFilesAndEachJoinsTheLibraryOnce)
{
    QStringList names;
    const QStringList files = writeCards(QStringLiteral("Handed Loaf"), 2500, &names);
    start();
    const qsizetype before = readStore()->recipeNames().size();

    watchTheSheet();
    EXPECT_EQ(launchAgainWith(files), std::optional<int>(0))
        << "the second launch did not hand over its files";
    wait(1);

    // The calls made one opening under the sheet big card files show, counting on past one call's files.
    EXPECT_TRUE(m_sheetSeen) << "no progress sheet while the handed files opened";
    EXPECT_GT(m_mostShown, 1000);
    EXPECT_EQ(controller().runningCardFileImport(), nullptr) << "the opening did not end";
    EXPECT_TRUE(window().menuBar()->isEnabled());
    EXPECT_TRUE(presenter().messages.isEmpty()) << joined(presenter().messages);
    EXPECT_TRUE(presenter().alerts.isEmpty());
    EXPECT_TRUE(presenter().errors.isEmpty());
    quitByMenu();

    EXPECT_EQ(readStore()->recipeNames().size(), before + files.size());
    const QStringList stored = storedAmong(names);
    EXPECT_TRUE(stored == names) << stored.size() << " of the " << names.size()
                                 << " handed recipes stored, each once: the lists differ";
}

TEST_F(LaunchHandOverJourney, AFirstLaunchWithMoreFilesThanOneCallTakesOpensThemAll)
{
    QStringList names;
    launchFiles = writeCards(QStringLiteral("Launched Loaf"), 1500, &names);
    start();
    wait(1);

    EXPECT_EQ(controller().runningCardFileImport(), nullptr) << "the opening did not end";
    EXPECT_TRUE(presenter().alerts.isEmpty());
    EXPECT_TRUE(presenter().errors.isEmpty());
    quitByMenu();

    const QStringList stored = storedAmong(names);
    EXPECT_TRUE(stored == names) << stored.size() << " of the " << names.size()
                                 << " launched recipes stored, each once: the lists differ";
}

} // namespace
