#include "Autosave.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "Journey.h"
#include "KitchoraController.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "MutableObjectSet.h"
#include "PropertyList.h"
#include "RecipeController.h"
#include "UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

// The program killed again and again at varied moments (while it launches, while it saves, while
// it quits), each time started again on the same data folder: every start opens the library,
// which holds either the state before the interrupted save or the one after it.
//
// Each run is a child process (this executable running the disabled child test below) that works
// on the shared folder and reports on standard output what it opened and when it saves.

namespace
{

const char* const homeVariable = "KITCHORA_KILL_HOME";
const char* const recipesVariable = "KITCHORA_KILL_RECIPES";
const char* const quitVariable = "KITCHORA_KILL_QUIT_AFTER";
const QString markName = QStringLiteral("Kill mark");
const QString recipePrefix = QStringLiteral("Kill recipe ");

void report(const QString& line)
{
    std::printf("@@ %s\n", qPrintable(line));
    std::fflush(stdout);
}

// --- the child: one run of the program ---

class KillChild : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        home = qEnvironmentVariable(homeVariable);
        ASSERT_FALSE(home.isEmpty()) << "runs only as the child of KillJourney";
        // The same data, settings and cache folders as the earlier runs.
        qputenv("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(home).filePath(QStringLiteral("cache")).toUtf8());
        UserDefaults::setStandardUserDefaultsFile(QDir(home).filePath(QStringLiteral("config/kitchora.ini")));
    }

    ManagedObjectContext& context() { return *controller().managedObjectContext(); }

    QList<ManagedObject*> recipes()
    {
        const std::optional<QList<ManagedObject*>> all = context().executeFetchRequest(
            FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")));
        return all.value_or(QList<ManagedObject*>());
    }

    // The first run adds the marked recipes to the library.
    void build(int count)
    {
        ManagedObject* library = controller().libraryCollection();
        ASSERT_TRUE(library);
        const auto add = [&](const QString& name) {
            ManagedObject* recipe
                = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), &context());
            recipe->setValueForKey(name, QStringLiteral("name"));
            recipe->setValueForKey(QStringLiteral("0"), QStringLiteral("cookTime"));
            recipe->mutableSetValueForKey(QStringLiteral("collections")).addObject(library);
        };
        add(markName);
        for (int i = 0; i < count; ++i)
            add(recipePrefix + QString::number(i));
        ASSERT_TRUE(context().save());
    }

    QString home;
};

TEST_F(KillChild, DISABLED_WorksOnTheLibraryUntilKilled)
{
    const int count = qEnvironmentVariableIntValue(recipesVariable);
    bool hasQuitAfter = false;
    const int quitAfter = qEnvironmentVariableIntValue(quitVariable, &hasQuitAfter);
    report(QStringLiteral("LAUNCHING"));
    start();
    QList<ManagedObject*> marked;
    ManagedObject* mark = nullptr;
    for (ManagedObject* recipe : recipes()) {
        const QString name = recipe->valueForKey(QStringLiteral("name")).toString();
        if (name == markName)
            mark = recipe;
        else if (name.startsWith(recipePrefix))
            marked.append(recipe);
    }
    if (!mark) {
        ASSERT_NO_FATAL_FAILURE(build(count));
        report(QStringLiteral("BUILT"));
        for (ManagedObject* recipe : recipes()) {
            if (recipe->valueForKey(QStringLiteral("name")).toString().startsWith(recipePrefix))
                marked.append(recipe);
            else if (recipe->valueForKey(QStringLiteral("name")).toString() == markName)
                mark = recipe;
        }
    }
    ASSERT_TRUE(mark);
    // Every save writes one number into all the marked recipes: a library that mixes two numbers
    // kept half a save.
    const QString state = mark->valueForKey(QStringLiteral("cookTime")).toString();
    int mixed = 0;
    for (ManagedObject* recipe : std::as_const(marked))
        mixed += recipe->valueForKey(QStringLiteral("cookTime")).toString() != state;
    report(QStringLiteral("OPENED %1 %2 %3").arg(state).arg(marked.size()).arg(mixed));

    // A card open for editing the while: the saves store it with its placeholders.
    clickRecipe(QStringLiteral("Afternoon Tea Scones"));
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    placeCursorAfter(QStringLiteral("Serve warm with jam and clotted cream."));
    for (int saved = 0, number = state.toInt() + 1;; ++saved, ++number) {
        for (ManagedObject* recipe : std::as_const(marked) + QList<ManagedObject*> { mark })
            recipe->setValueForKey(QString::number(number), QStringLiteral("cookTime"));
        typeOnPage(QStringLiteral("\n%1").arg(number));
        report(QStringLiteral("SAVING %1").arg(number));
        if (hasQuitAfter && saved == quitAfter) {
            // The quit saves the last change.
            report(QStringLiteral("QUITTING"));
            quitByMenu();
            report(QStringLiteral("QUIT"));
            return;
        }
        wait(Autosave::kQuietDelay + 1);
        // What a save sets going (the new line's set-up) is saved a quiet moment later.
        for (int again = 0; again < 3 && program().autosave().isPending(); ++again)
            wait(Autosave::kQuietDelay + 1);
        ASSERT_FALSE(program().autosave().isPending());
        report(QStringLiteral("SAVED %1").arg(number));
    }
}

// --- the parent: kills the runs ---

enum class Moment { Launch, Save, Quit, None };

struct ChildRun {
    QStringList lines;
    // When each line arrived, in ms since the start.
    QList<qint64> times;
    qint64 endTime = 0;
    QString output;
    bool crashed = false;
    bool killed = false;
    int exitCode = 0;

    // The last line starting with `word`, without it.
    QString last(const QString& word) const
    {
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (lines.at(i).startsWith(word + QLatin1Char(' ')) || lines.at(i) == word)
                return lines.at(i).mid(word.size()).trimmed();
        }
        return {};
    }
    bool has(const QString& word) const { return lines.contains(word) || !last(word).isEmpty(); }
    // When the first line starting with `word` arrived.
    qint64 timeOf(const QString& word) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(word))
                return times.at(i);
        }
        return endTime;
    }
};

class KillJourney : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Runs the program on the folder; when `moment` comes (the `saves`-th save begun, the quit
    // begun, or the launch begun), waits `delay` and kills it.
    ChildRun run(Moment moment, int saves, std::chrono::microseconds delay)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(homeVariable), folder.filePath(QStringLiteral("home")));
        environment.insert(QString::fromLatin1(recipesVariable), QString::number(recipeCount));
        if (moment == Moment::Quit || moment == Moment::None)
            environment.insert(QString::fromLatin1(quitVariable), QString::number(saves));
        // What the child's own scratch folders leave behind when it is killed goes with ours.
        QDir().mkpath(folder.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=KillChild.DISABLED_WorksOnTheLibraryUntilKilled"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ChildRun result;
        QElapsedTimer clock;
        clock.start();
        if (!child.waitForStarted()) {
            result.crashed = true;
            result.output = child.errorString();
            return result;
        }
        const QString trigger = moment == Moment::Launch ? QStringLiteral("LAUNCHING")
            : moment == Moment::Save                     ? QStringLiteral("SAVING")
            : moment == Moment::Quit                     ? QStringLiteral("QUITTING")
                                                         : QString();
        int seen = 0;
        QByteArray pending;
        QString printed;
        bool killed = false;
        while (!killed && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            pending += child.readAllStandardOutput();
            qsizetype end;
            while (!killed && (end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                if (!line.startsWith(QStringLiteral("@@ "))) {
                    printed += line + QLatin1Char('\n');
                    continue;
                }
                result.lines.append(line.mid(3));
                result.times.append(clock.elapsed());
                if (trigger.isEmpty() || !result.lines.last().startsWith(trigger))
                    continue;
                if (moment == Moment::Save && ++seen < saves)
                    continue;
                // The moment of the kill within the work that follows: a real wait, as the child
                // runs on its own.
                std::this_thread::sleep_for(delay);
                child.kill();
                killed = true;
            }
        }
        child.waitForFinished(-1);
        pending += child.readAllStandardOutput();
        // Lines written before the kill landed.
        for (const QByteArray& line : pending.split('\n')) {
            if (line.startsWith("@@ "))
                result.lines.append(QString::fromUtf8(line.mid(3)));
            else
                printed += QString::fromUtf8(line) + QLatin1Char('\n');
        }
        result.endTime = clock.elapsed();
        result.times.resize(result.lines.size(), result.endTime);
        result.output = printed.right(3000) + QString::fromUtf8(child.readAllStandardError()).right(3000);
        result.crashed = !killed && child.exitStatus() == QProcess::CrashExit;
        result.exitCode = child.exitCode();
        result.killed = killed;
        return result;
    }

    QTemporaryDir folder;
    const int recipeCount = 1000;
    const int rounds = 20;
};

TEST_F(KillJourney, TheLibraryReopensAfterEveryKill)
{
    // The first run makes the library and quits; the second times a launch, a save and a quit.
    const ChildRun built = run(Moment::None, 0, {});
    ASSERT_TRUE(built.has(QStringLiteral("BUILT")) && built.has(QStringLiteral("QUIT")))
        << built.lines.join(QStringLiteral(" | ")).toStdString() << built.output.toStdString();
    const ChildRun measured = run(Moment::None, 1, {});
    ASSERT_TRUE(measured.has(QStringLiteral("QUIT"))) << measured.output.toStdString();
    EXPECT_EQ(measured.last(QStringLiteral("OPENED")), QStringLiteral("1 %1 0").arg(recipeCount));
    const auto span
        = [](qint64 from, qint64 to) { return std::chrono::milliseconds(std::max<qint64>(to - from, 1)); };
    const auto launch
        = span(measured.timeOf(QStringLiteral("LAUNCHING")), measured.timeOf(QStringLiteral("OPENED")));
    const auto save
        = span(measured.timeOf(QStringLiteral("SAVING")), measured.timeOf(QStringLiteral("SAVED")));
    const auto quit = span(measured.timeOf(QStringLiteral("QUITTING")), measured.endTime);

    std::mt19937 random(20240611);
    const Moment moments[] = { Moment::Save, Moment::Save, Moment::Save, Moment::Launch, Moment::Quit };
    // The state the last run left for certain, and the one it may have left.
    int before = measured.last(QStringLiteral("SAVING")).toInt();
    int after = before;
    int opens = 0;
    for (int round = 0; round < rounds; ++round) {
        const Moment moment = moments[random() % std::size(moments)];
        const int saves = 1 + int(random() % 3);
        // Anywhere in the launch, the save (and a little after) or the quit.
        const std::chrono::microseconds within = moment == Moment::Launch ? launch
            : moment == Moment::Save                                      ? save * 3 / 2
                                                                          : quit;
        const auto delay = std::chrono::microseconds(random() % quint64(within.count() + 1));
        const ChildRun result = run(moment, saves, delay);
        const QString opened = result.last(QStringLiteral("OPENED"));
        SCOPED_TRACE(QStringLiteral("round %1: killed %2 ms after %3 %4; lines: %5")
                         .arg(round)
                         .arg(delay.count() / 1000)
                         .arg(moment == Moment::Launch    ? QStringLiteral("launching")
                                 : moment == Moment::Save ? QStringLiteral("saving")
                                                          : QStringLiteral("quitting"))
                         .arg(moment == Moment::Save ? saves : 0)
                         .arg(result.lines.join(QStringLiteral(" | ")))
                         .toStdString());
        ASSERT_FALSE(result.crashed) << result.output.toStdString();
        ASSERT_TRUE(result.killed) << "exit " << result.exitCode << ": " << result.output.toStdString();
        if (opened.isEmpty()) {
            // Killed before the library opened: nothing was saved.
            ASSERT_EQ(moment, Moment::Launch) << result.output.toStdString();
            continue;
        }
        ++opens;
        const QStringList fields = opened.split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 3);
        const int state = fields.at(0).toInt();
        EXPECT_TRUE(state == before || state == after)
            << "opened " << state << ", expected " << before << " or " << after;
        EXPECT_EQ(fields.at(1).toInt(), recipeCount);
        EXPECT_EQ(fields.at(2).toInt(), 0) << "recipes hold the state of another save";
        const QString saved = result.last(QStringLiteral("SAVED"));
        const QString saving = result.last(QStringLiteral("SAVING"));
        before = saved.isEmpty() ? state : saved.toInt();
        after = saving.isEmpty() ? before : saving.toInt();
    }
    EXPECT_GE(opens, rounds / 2);
    // The last kill, too, leaves a library the next start opens.
    const ChildRun last = run(Moment::None, 0, {});
    ASSERT_TRUE(!last.crashed && last.exitCode == 0) << last.output.toStdString();
    const QStringList fields = last.last(QStringLiteral("OPENED")).split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 3) << last.lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(fields.at(0).toInt() == before || fields.at(0).toInt() == after);
    EXPECT_EQ(fields.at(2).toInt(), 0);
    std::printf("%d kills, each run launched in %lld ms, saved in %lld ms, quit in %lld ms\n", rounds,
        qint64(launch.count()), qint64(save.count()), qint64(quit.count()));
}

// --- files cut short ---

// A file the program keeps beside the library, as a kill while it was written could leave it.
enum class Cut { Empty, Half, Garbage };

struct DamagedFile {
    const char* name;
    QString (*path)();
    Cut cut;
};

QString supportFile(const QString& name)
{
    return QDir(KitchoraController::applicationSupportFolder()).filePath(name);
}

const DamagedFile damagedFiles[] = {
    { "UnitsEmpty", [] { return supportFile(QStringLiteral("units.plist")); }, Cut::Empty },
    { "UnitsHalf", [] { return supportFile(QStringLiteral("units.plist")); }, Cut::Half },
    { "SubstitutionsHalf", [] { return supportFile(QStringLiteral("substitutions.plist")); }, Cut::Half },
    { "SubstitutionsGarbage", [] { return supportFile(QStringLiteral("substitutions.plist")); },
        Cut::Garbage },
    { "GroceryListsEmpty", [] { return supportFile(QStringLiteral("grocerylists.plist")); }, Cut::Empty },
    { "GroceryListsHalf", [] { return supportFile(QStringLiteral("grocerylists.plist")); }, Cut::Half },
    { "SettingsEmpty", [] { return UserDefaults::standardUserDefaults().fileName(); }, Cut::Empty },
    { "SettingsHalf", [] { return UserDefaults::standardUserDefaults().fileName(); }, Cut::Half },
    { "SettingsGarbage", [] { return UserDefaults::standardUserDefaults().fileName(); }, Cut::Garbage },
};

class DamagedFileJourney : public Journey, public ::testing::WithParamInterface<DamagedFile>
{
protected:
    static void damage(const QString& path, Cut cut)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString() << " was not written";
        const QByteArray whole = file.readAll();
        ASSERT_FALSE(whole.isEmpty()) << path.toStdString();
        file.resize(0);
        file.seek(0);
        if (cut == Cut::Half)
            file.write(whole.left(whole.size() / 2));
        else if (cut == Cut::Garbage)
            file.write(QByteArray("\0\xff<?xml \x01[[[=\n\xfe", 16).repeated(64));
    }
};

TEST_P(DamagedFileJourney, TheLibraryStillOpensAndTheFileIsWrittenWholeAgain)
{
    const QString scones = QStringLiteral("Afternoon Tea Scones");
    start();
    // A grocery list, so that its file holds something.
    clickRecipe(scones);
    QAction* create = submenuAction(QStringLiteral("Recipe"), QStringLiteral("Add to Grocery List"),
        QStringLiteral("Create new Grocery List from this Recipe…"));
    ASSERT_TRUE(create);
    create->trigger();
    settle();
    quitByMenu();
    const QString path = GetParam().path();
    ASSERT_NO_FATAL_FAILURE(damage(path, GetParam().cut));
    // Read again from the disk, as a new process reads it.
    UserDefaults::setStandardUserDefaultsFile(UserDefaults::standardUserDefaults().fileName());

    start();
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(recipeListNames().contains(scones)) << joined(recipeListNames());
    quitByMenu();
    EXPECT_TRUE(readStore()->recipeNamed(scones));
    // The quit wrote the file whole: it reads again.
    if (path.endsWith(QStringLiteral(".plist"))) {
        Error error;
        EXPECT_TRUE(PropertyList::propertyListWithContentsOfFile(path, nullptr, &error).isValid())
            << error.localizedDescription.toStdString();
    } else {
        const QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(settings.status(), QSettings::NoError);
        EXPECT_TRUE(settings.allKeys().filter(QStringLiteral("OutlineView Disclosure State")).size() == 1)
            << joined(settings.allKeys());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileJourney, ::testing::ValuesIn(damagedFiles),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

} // namespace
