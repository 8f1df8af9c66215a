// Files and calls from outside that would freeze, exhaust or kill a careless program, handed to the
// assembled program through each of its doors: each is refused with a message naming it, the
// library is unchanged, memory stays bounded and the window answers at once afterwards.
#include "AnswerBudget.h"
#include "EventLoopWait.h"
#include "HostileFiles.h"
#include "InputBudget.h"
#include "Journey.h"
#include "KRApplicationScripting.h"
#include "MainWindow.h"
#include "PrivateSessionBus.h"
#include "RVTextView.h"
#include "RunLoop.h"
#include "ThreadCpuClock.h"
#include "VRCManagedObjectReader.h"

#include <QAction>
#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <unistd.h>
#include <vector>

namespace
{

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The window's thread's work: a second in the shipped program, several under the sanitizers; a
// door that holds the program holds it far longer. Measured as the thread's processor time, which
// a busy machine does not stretch; the answer times themselves are the benchmarks'.
constexpr qint64 kAnswerMs = kAnswerBudgetMs;

// Far below what reading any of the files whole would take (the sparse file is 8 GB), far above
// what the program itself moves in a journey under the sanitizers.
constexpr qint64 kMemoryBound = qint64(256) * 1024 * 1024;

class HostileInputJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }

    // Everything the user was told.
    QString told()
    {
        QStringList said = presenter().messages;
        for (const Error& error : presenter().errors)
            said << error.localizedDescription;
        for (const RecordingPresenter::Alert& alert : presenter().alerts)
            said << alert.message;
        return said.join(u'\n');
    }

    // The window answers a click at once after the door was tried.
    void expectResponsive(const char* door)
    {
        ThreadCpuClock answer;
        clickCollection(QStringLiteral("Recipe Library"));
        settle();
        EXPECT_LT(answer.elapsed(), kAnswerMs)
            << door << ": the window worked " << answer.elapsed() << " ms to answer";
    }

    // Runs `door` on each hostile file (named with placeholders a format string would eat), and
    // checks the four promises for each.
    void tryEveryFile(const char* door, const QString& extension, qint64 budget,
        const std::function<void(const QString&)>& open)
    {
        start();
        const QStringList before = readStore()->recipeNames();
        for (const HostileFile& hostile : hostileFiles()) {
            const QString name = QStringLiteral("%1 %n %s.%2").arg(QLatin1String(hostile.name), extension);
            SCOPED_TRACE(std::string(door) + " " + name.toStdString());
            const QString path = makeHostileFile(m_files.path(), QLatin1String(hostile.name), name, budget);
            presenter().messages.clear();
            presenter().errors.clear();
            presenter().alerts.clear();
            const qint64 memory = residentBytes();
            ThreadCpuClock took;
            open(path);
            settle();
            EXPECT_LT(took.elapsed(), 5000) << "the door held the program " << took.elapsed() << " ms";
            EXPECT_LT(residentBytes() - memory, kMemoryBound)
                << "memory grew by " << residentBytes() - memory;
            const QString said = told();
            EXPECT_TRUE(said.contains(name)) << "not told by name: " << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(hostile.messageHolds))) << said.toStdString();
            expectResponsive(door);
        }
        quitByMenu();
        EXPECT_EQ(readStore()->recipeNames(), before) << door << " changed the library";
    }

    QTemporaryDir m_files;
};

// A card the reader cuts to what a recipe keeps, opened through File > Open.
struct HostileCard {
    const char* what;
    // The card's lines after BEGIN, each ending in a line break.
    std::function<QByteArray()> lines;
    // The recipe that is kept (none: the card is left out, and the file said to hold no card).
    QString recipe;
    // What the alert says of the cut.
    QString told;
    // The kept recipe as the store holds it: its list and how many items, the longest one's length.
    const char* list;
    qsizetype items;
    qsizetype longest;
    // How many times at least the window gets its turn while the card is read.
    int turns = 0;
};

QByteArray repeatedLines(const char* format, int count)
{
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += QByteArray(format).replace("%1", QByteArray::number(i)) + '\n';
    return lines;
}

// The cards that froze the program, a tenth of their size: reading them whole under the sanitizers
// would take the test's time, and the reader cuts them alike. How fast the release program answers
// each at full size is measured by bench_card_file_open (open_hostile_card).
std::vector<HostileCard> hostileCards()
{
    const qsizetype name = VRCManagedObjectReader::kMaxNameLength;
    const qsizetype value = VRCManagedObjectReader::kMaxValueLength;
    const qsizetype lines = VRCManagedObjectReader::kMaxCardLines;
    const QString nameLimit = QLocale().toString(name);
    const QString valueLimit = QLocale().toString(value);
    // A file of 5 MB is checked for UTF-8 and its long line walked a stretch at a time, each over
    // about five of the opening's passes: about ten turns, five or six if either took one pass.
    constexpr int longLineTurns = 8;
    // A file whose first stretch is not UTF-8 is walked only: about five turns (one if read whole).
    constexpr int latin1Turns = 4;
    return {
        { "a 5 MB name", [] { return "NAME:" + QByteArray(5 << 20, 'N') + "\nDIR:1:Stir.\n"; },
            QString(name, u'N'), QStringLiteral("the name was cut to %1 characters").arg(nameLimit),
            "directions", 1, 5, longLineTurns },
        { "one 6 MB line",
            [] { return "NAME:Long Line\nDESCRIPTION:" + QByteArray(6 << 20, 'd') + "\nDIR:1:Stir.\n"; },
            QStringLiteral("Long Line"),
            QStringLiteral("the description was cut to %1 characters").arg(valueLimit), "directions", 1, 5,
            longLineTurns },
        { "a 5 MB direction", [] { return "NAME:Long Direction\nDIR:1:" + QByteArray(5 << 20, 's') + "\n"; },
            QStringLiteral("Long Direction"),
            QStringLiteral("a direction was cut to %1 characters").arg(valueLimit), "directions", 1,
            value - 2, longLineTurns },
        // Not UTF-8: read as ASCII a stretch at a time, as UTF-8 is, never decoded whole.
        { "a 5 MB direction in Latin-1",
            [] {
                return "NAME:Cr\xE9me\nDIR:1:" + QByteArray("Remuez \xE0 feu doux. ").repeated((5 << 20) / 20)
                    + "\n";
            },
            QStringLiteral("Cr\uFFFDme"),
            QStringLiteral("a direction was cut to %1 characters").arg(valueLimit), "directions", 1,
            value - 2, latin1Turns },
        { "100,000 ingredient lines",
            [] {
                return "NAME:Many Ingredients\n"
                    + repeatedLines("ING:%1:1;cup;;flour %1;1 cup flour %1", 10000);
            },
            QStringLiteral("Many Ingredients"),
            QStringLiteral("its last %1 lines were left out").arg(QLocale().toString(10000 - lines + 1)),
            "ingredients", lines - 1, 0 },
        { "100,000 directions",
            [] {
                return "NAME:Many Directions\n" + repeatedLines("DIR:%1:Stir the pot for %1 minutes.", 10000);
            },
            QStringLiteral("Many Directions"),
            QStringLiteral("its last %1 lines were left out").arg(QLocale().toString(10000 - lines + 1)),
            "directions", lines - 1, 0 },
        { "a 2 MB card whose lines end in carriage returns alone",
            [] {
                QByteArray card
                    = "NAME:Returns\n" + repeatedLines("DIR:%1:Stir the pot for %1 minutes.", 50000);
                return card.replace('\n', '\r');
            },
            QStringLiteral("Returns"),
            QStringLiteral("its last %1 lines were left out").arg(QLocale().toString(50000 - lines + 1)),
            "directions", lines - 1, 0 },
        { "a card without END of 500,000 lines",
            [] { return "NAME:No End\n" + repeatedLines("DIR:%1:Stir.", 50000); }, QString(),
            QStringLiteral("holds no complete recipe card"), "", 0, 0, 2 },
        { "100,000 nested BEGINs",
            [] {
                return repeatedLines("NAME:Nest %1\nCATEGORY:Nested\nBEGIN:VRECIPECARD", 10000)
                    + "NAME:Innermost\nDIR:1:Stir.\n";
            },
            QStringLiteral("Innermost"), QString(), "directions", 1, 0, 1 },
    };
}

class HostileCardJourney : public HostileInputJourney
{
protected:
    // Opens the file through File > Open, and answers how many times the run loop ran other work
    // (a task that posts itself again) while the opening read the card.
    int openCountingTurns(const QString& path)
    {
        presenter().openAnswers.enqueue({ path });
        // As trigger(), without settling: the watch goes in line once the opening has begun.
        QAction* open = menuAction(QStringLiteral("File"), QStringLiteral("Open…"));
        EXPECT_TRUE(open && open->isEnabled());
        if (open)
            open->trigger();
        for (int pass = 0; pass < 10 && !controller().runningCardFileImport(); ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        auto turns = std::make_shared<int>(0);
        auto watch = std::make_shared<std::function<void()>>();
        *watch = [this, turns, again = std::weak_ptr(watch)] {
            const std::shared_ptr<std::function<void()>> self = again.lock();
            if (!self || !controller().runningCardFileImport())
                return;
            ++*turns;
            RunLoop::postToMain(*self);
        };
        RunLoop::postToMain(*watch);
        settle();
        EXPECT_FALSE(controller().runningCardFileImport()) << "the opening did not end";
        return *turns;
    }
};

// Each card is cut at the reader to what a recipe keeps, read a stretch at a time between the
// window's turns: the alert names the recipe and what was cut, the cut recipe is what the library
// keeps, and an unfinished card leaves nothing behind.
TEST_F(HostileCardJourney, LongCardsAreCutTheWindowAnswersAndTheCutRecipeIsKept)
{
    start();
    const QStringList before = readStore()->recipeNames();
    const std::vector<HostileCard> cards = hostileCards();
    for (const HostileCard& card : cards) {
        SCOPED_TRACE(card.what);
        const QString path = m_files.filePath(QString::fromLatin1(card.what) + QStringLiteral(".vrc"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The card without a recipe to keep has no END line.
            file.write(
                "BEGIN:VRECIPECARD\n" + card.lines() + (card.recipe.isEmpty() ? "" : "END:VRECIPECARD\n"));
        }
        presenter().messages.clear();
        presenter().errors.clear();
        presenter().alerts.clear();
        const qint64 memory = residentBytes();
        const int turns = openCountingTurns(path);
        EXPECT_GE(turns, card.turns) << "the window had " << turns << " turns while the card was read";
        const qint64 size = QFileInfo(path).size();
        EXPECT_LT(residentBytes() - memory, 5 * size + kMemoryBound)
            << "memory grew by " << residentBytes() - memory;
        const QString said = told();
        EXPECT_TRUE(said.contains(card.told)) << said.toStdString();
        const QString shown = card.recipe.left(40);
        if (!card.told.isEmpty()) {
            EXPECT_TRUE(said.contains(card.recipe.isEmpty() ? QFileInfo(path).fileName() : shown))
                << said.toStdString();
        }
        if (!card.recipe.isEmpty()) {
            EXPECT_TRUE(pageText().toPlainText().contains(shown)) << "the page shows another recipe";
        }
        clickCollection(QStringLiteral("Recipe Library"));
        settle();
    }
    quitByMenu();

    const auto library = readStore();
    QStringList added = library->recipeNames();
    for (const QString& name : before)
        added.removeOne(name);
    for (const HostileCard& card : cards) {
        SCOPED_TRACE(card.what);
        if (card.recipe.isEmpty()) {
            EXPECT_FALSE(added.contains(QStringLiteral("No End")));
            continue;
        }
        EXPECT_EQ(added.count(card.recipe), 1) << joined(added.mid(0, 3));
        const QStringList items
            = StoredLibrary::itemTexts(library->recipeNamed(card.recipe), QString::fromLatin1(card.list));
        EXPECT_EQ(items.size(), card.items);
        qsizetype longest = 0;
        for (const QString& item : items)
            longest = std::max(longest, item.size());
        if (card.longest > 0) {
            EXPECT_EQ(longest, card.longest);
        }
    }
    EXPECT_EQ(added.size(), qsizetype(cards.size()) - 1);
    // The nested cards that never ended left no recipe and no name behind.
    EXPECT_FALSE(added.contains(QStringLiteral("Nest 1")));
    for (ManagedObject* category : library->all(QStringLiteral("Category")))
        EXPECT_NE(category->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Nested"));

    // Opened again, the longest cut recipe shows whole as it was kept.
    start();
    clickRecipe(QStringLiteral("Many Directions"));
    EXPECT_TRUE(pageText().toPlainText().contains(
        QStringLiteral("Stir the pot for %1 minutes.").arg(VRCManagedObjectReader::kMaxCardLines - 1)));
}

TEST_F(HostileInputJourney, FileOpen)
{
    tryEveryFile("File > Open", QStringLiteral("vrc"), InputBudget::kCardFile, [this](const QString& path) {
        presenter().openAnswers.enqueue({ path });
        trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    });
}

class HostileBusJourney : public HostileInputJourney
{
protected:
    void SetUp() override
    {
        HostileInputJourney::SetUp();
        if (!sessionBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: the session-bus door is not tried";
        bus = sessionBus.connect(QStringLiteral("program"));
        script = sessionBus.connect(QStringLiteral("script"));
    }

    // The call as a script makes it; the answer must come at once.
    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(), method);
        message.setArguments(arguments);
        ThreadCpuClock took;
        QDBusPendingCall pending = script.asyncCall(message);
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return pending.isFinished();
        }));
        EXPECT_LT(took.elapsed(), kAnswerMs)
            << method.toStdString() << " took " << took.elapsed() << " ms of the window's thread";
        return pending.reply();
    }

    PrivateSessionBus sessionBus;
    QDBusConnection script = QDBusConnection(QString());
};

TEST_F(HostileBusJourney, OpenFiles)
{
    tryEveryFile("openFiles", QStringLiteral("vrc"), InputBudget::kCardFile, [this](const QString& path) {
        const QDBusMessage reply = call(QStringLiteral("openFiles"), { QStringList { path } });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    });
}

TEST_F(HostileBusJourney, TenThousandPathsAreRefusedAtOnce)
{
    start();
    const QStringList before = readStore()->recipeNames();
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths << m_files.filePath(QStringLiteral("missing %1.vrc").arg(i));
    const QDBusMessage reply = call(QStringLiteral("openFiles"), { paths });
    EXPECT_EQ(reply.errorName(), QDBusError::errorString(QDBusError::LimitsExceeded));
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("10000"))) << reply.errorMessage().toStdString();
    expectResponsive("openFiles of 10,000 paths");
    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames(), before);
}

} // namespace
