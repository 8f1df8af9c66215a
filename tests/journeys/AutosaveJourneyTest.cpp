// Journeys of the autosave: what a user changes reaches the store on its own a quiet moment after
// the last change, typing on the recipe page included (editing goes on), never in the middle of
// typing, while the window's title marks the unsaved changes; a kill afterwards loses none of it.
// The store is read from a copy of its files while the program runs, so what is checked was saved
// by the running program, not by its teardown; a kill is a SIGKILL of a process of its own.
#include "Autosave.h"
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeEditingModel.h"
#include "RecipeListModel.h"
#include "RecipeTableView.h"
#include "SFHFRatingCell.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace
{

const QString scones = QStringLiteral("Afternoon Tea Scones");
const QString sconesLastIngredient = QStringLiteral("1 egg, beaten, to glaze");
const QString sconesLastDirection = QStringLiteral("Serve warm with jam and clotted cream.");

class AutosaveJourney : public Journey
{
protected:
    // The user does nothing for a little longer than the autosave's quiet moment.
    void waitForTheQuietMoment() { wait(Autosave::kQuietDelay + 0.5); }

    // Types on the page a key per turn of the event loop, as a user does (the typing's undo steps
    // are words, not what one turn took in).
    void typeKeys(const QString& text)
    {
        for (const QChar key : text)
            typeOnPage(QString(key));
    }

    // The window's title and its painted top bar both mark unsaved changes.
    bool titleMarked()
    {
        const bool painted = window().paintedTitle().endsWith(u'*');
        EXPECT_EQ(painted, window().isWindowModified()) << window().paintedTitle().toStdString();
        return window().isWindowModified();
    }

    // The scones' single fields, as the library holds them out of editing.
    static QVariantMap fields(ManagedObject* recipe)
    {
        QVariantMap values;
        for (const char* key : { "recipeDescription", "yield", "cookTime", "prepTime", "totalTime" })
            values.insert(QString::fromLatin1(key), recipe->valueForKey(QString::fromLatin1(key)));
        return values;
    }

    static QStringList stored(const StoredLibrary& library, const QString& recipe, const char* list)
    {
        return StoredLibrary::itemTexts(library.recipeNamed(recipe), QString::fromLatin1(list));
    }

    // The scones as stored, by either of the names they have in the journey.
    static ManagedObject* storedScones(const StoredLibrary& library)
    {
        ManagedObject* recipe = library.recipeNamed(scones);
        return recipe ? recipe : library.recipeNamed(scones + QStringLiteral(" with Jam"));
    }

    // Clicks the stars of the recipe's row (already selected) for `stars` stars.
    void rateInList(const QString& name, int stars)
    {
        RecipeTableView& list = *window().recipeTableView();
        const RecipeListModel& model = window().recipesModel();
        int column = -1;
        for (int c = 0; c < list.model()->columnCount(); ++c) {
            if (list.model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Rating"))
                column = c;
        }
        ASSERT_GE(column, 0) << "the list shows no rating";
        int row = 0;
        while (row < model.rowCount()
            && !(model.recipeAt(row) && model.recipeAt(row)->valueForKey(QStringLiteral("name")) == name))
            ++row;
        ASSERT_LT(row, model.rowCount()) << "no row for " << name.toStdString();
        const QModelIndex index = list.model()->index(row, column);
        list.scrollTo(index);
        const QRect cell = list.visualRect(index);
        int x = cell.left();
        while (x < cell.right() && SFHFRatingCell::ratingForPoint(x, cell.left(), 5) != stars)
            ++x;
        ASSERT_LT(x, cell.right()) << "no point for " << stars << " stars";
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 1, cell.center().y()));
        settle();
    }

    // Recipe > Convert to … units.
    void convertUnits()
    {
        QAction* convert = convertUnitsAction();
        ASSERT_TRUE(convert && convert->isEnabled()) << "no Recipe > Convert to … units";
        convert->trigger();
        settle();
    }
};

TEST_F(AutosaveJourney, LinesTypedOnThePageAreSavedAQuietMomentAfterTheLastKeyWhileEditingGoesOn)
{
    start();
    clickRecipe(scones);
    const QVariantMap before = fields(page().currentRecipe());
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    placeCursorAfter(sconesLastIngredient);
    typeOnPage(QStringLiteral("\n2 tablespoons strawberry jam\n1 pinch of salt"));
    placeCursorAfter(sconesLastDirection);
    typeKeys(QStringLiteral("\nLeave to cool for 5 minutes.\nDust with icing sugar."));
    // Typed, not yet saved: the title says so.
    EXPECT_TRUE(titleMarked());
    EXPECT_EQ(stored(*readStore(), scones, "directions").size(), 6);

    const QString card = pageText().toPlainText();
    const Range caret = pageText().page().selectedRange();
    waitForTheQuietMoment();
    EXPECT_FALSE(titleMarked());
    // Editing goes on as it was: the card with its placeholders, the caret in place.
    EXPECT_TRUE(page().editable());
    EXPECT_EQ(pageText().toPlainText(), card);
    EXPECT_EQ(pageText().page().selectedRange(), caret);
    {
        const auto library = readStore();
        const QStringList ingredients = stored(*library, scones, "ingredients");
        ASSERT_EQ(ingredients.size(), 11) << joined(ingredients);
        EXPECT_EQ(ingredients.mid(9), (QStringList { "2 tablespoons strawberry jam", "1 pinch of salt" }));
        const QStringList directions = stored(*library, scones, "directions");
        ASSERT_EQ(directions.size(), 8) << joined(directions);
        EXPECT_EQ(
            directions.mid(6), (QStringList { "Leave to cool for 5 minutes.", "Dust with icing sugar." }));
        EXPECT_FALSE(library->recipeNamed(scones)->valueForKey(QStringLiteral("editing")).toBool());
        EXPECT_EQ(fields(library->recipeNamed(scones)), before);
    }

    // The typing is still undone a word at a time, and what follows is saved in turn.
    pressOnPage(Qt::Key_Z, Qt::ControlModifier);
    pressOnPage(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("\nDust with icing \n")))
        << pageText().toPlainText().toStdString();
    typeKeys(QStringLiteral("sugar and serve."));
    EXPECT_TRUE(titleMarked());
    waitForTheQuietMoment();
    EXPECT_FALSE(titleMarked());
    EXPECT_EQ(stored(*readStore(), scones, "directions").value(7),
        QStringLiteral("Dust with icing sugar and serve."));
    kill();

    {
        const auto library = readStore();
        EXPECT_EQ(stored(*library, scones, "ingredients").size(), 11);
        EXPECT_EQ(stored(*library, scones, "directions").value(7),
            QStringLiteral("Dust with icing sugar and serve."));
        EXPECT_FALSE(library->recipeNamed(scones)->valueForKey(QStringLiteral("editing")).toBool());
        EXPECT_EQ(fields(library->recipeNamed(scones)), before);
    }
    // Reopened, the card is read without editing placeholders.
    start();
    clickRecipe(scones);
    EXPECT_FALSE(page().editable());
    EXPECT_FALSE(pageText().toPlainText().contains(QStringLiteral("Cook Time")));
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("Dust with icing sugar and serve.")));
}

TEST_F(AutosaveJourney, EachChangeIsSavedAQuietMomentLaterAndSurvivesAKill)
{
    const QString renamed = scones + QStringLiteral(" with Jam");
    QStringList converted;
    struct Change {
        const char* what;
        std::function<void()> make;
        // Whether the store holds the change.
        std::function<bool(const StoredLibrary&)> saved;
    };
    const std::vector<Change> changes = {
        { "a rating in the recipe list", [this] { rateInList(scones, 2); },
            [](const StoredLibrary& library) {
                return storedScones(library)->valueForKey(QStringLiteral("rating")).toInt() == 2;
            } },
        { "Change Yield of Recipe… on the page",
            [this] {
                doubleTheYield(page().currentRecipe()->valueForKey(QStringLiteral("yield")).toString());
            },
            [](const StoredLibrary& library) {
                return StoredLibrary::itemTexts(storedScones(library), QStringLiteral("ingredients"))
                    .contains(QStringLiteral("700 g self-raising flour"));
            } },
        { "Recipe > Convert to … units",
            [&] {
                convertUnits();
                converted = StoredLibrary::itemTexts(page().currentRecipe(), QStringLiteral("ingredients"));
                handOver(QStringLiteral("converted"), converted);
            },
            [&](const StoredLibrary& library) {
                return StoredLibrary::itemTexts(storedScones(library), QStringLiteral("ingredients"))
                    == converted;
            } },
        { "a rename typed on the page, still editing",
            [&] {
                trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
                placeCursorAfter(scones);
                typeOnPage(QStringLiteral(" with Jam"));
                ASSERT_TRUE(page().editable());
            },
            [&](const StoredLibrary& library) { return library.recipeNamed(renamed) != nullptr; } },
    };
    runAndKill([&] {
        start();
        clickRecipe(scones);
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            change.make();
            EXPECT_TRUE(titleMarked());
            EXPECT_FALSE(change.saved(*readStore()));
            waitForTheQuietMoment();
            EXPECT_FALSE(titleMarked());
            EXPECT_TRUE(change.saved(*readStore()));
        }
        EXPECT_TRUE(page().editable());
    });
    converted = handedOver(QStringLiteral("converted")).toStringList();
    ASSERT_FALSE(converted.isEmpty());

    const auto library = readStore();
    for (const Change& change : changes)
        EXPECT_TRUE(change.saved(*library)) << change.what;
    ASSERT_TRUE(library->recipeNamed(renamed));
    EXPECT_FALSE(library->recipeNamed(renamed)->valueForKey(QStringLiteral("editing")).toBool());
}

TEST_F(AutosaveJourney, TypingWithoutAPauseIsSavedOnlyOnceTheTypingStops)
{
    start();
    clickRecipe(scones);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    placeCursorAfter(sconesLastDirection);
    const QString line = QStringLiteral("Leave to cool for 5 minutes.");
    typeOnPage(QStringLiteral("\n"));
    // A key every half second, for well over the quiet moment.
    for (const QChar character : line) {
        typeOnPage(QString(character));
        wait(0.5);
        ASSERT_TRUE(titleMarked());
    }
    ASSERT_GT(line.size() * 0.5, 4 * Autosave::kQuietDelay);
    EXPECT_EQ(stored(*readStore(), scones, "directions").size(), 6);

    waitForTheQuietMoment();
    EXPECT_FALSE(titleMarked());
    const QStringList directions = stored(*readStore(), scones, "directions");
    ASSERT_EQ(directions.size(), 7) << joined(directions);
    EXPECT_EQ(directions.last(), line);
}

// The disk fills: from now on no file of this process grows past `size` bytes, and a write past it
// fails as it does on a full disk (the signal that would end the process is ignored).
class FullDisk
{
public:
    explicit FullDisk(qint64 size)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full { rlim_t(size), m_old.rlim_max };
        setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(AutosaveJourney, AFailedSaveIsToldAtOnceAndTheQuitAlertKeepsTheWorkByDefault)
{
    start();
    clickRecipe(scones);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    {
        const FullDisk full(QFileInfo(storePath() + QStringLiteral("-wal")).size());
        placeCursorAfter(sconesLastIngredient);
        typeKeys(QStringLiteral("\n1 pinch of salt"));
        waitForTheQuietMoment();
        // Told at the first failed save, not at quit; the title still says the work is unsaved.
        ASSERT_EQ(presenter().messages.size(), 1) << joined(presenter().messages);
        EXPECT_TRUE(
            presenter().messages.first().startsWith(QStringLiteral("Kitchora could not save your changes")))
            << presenter().messages.first().toStdString();
        EXPECT_TRUE(titleMarked());
        // Told once, not at every quiet moment after.
        typeKeys(QStringLiteral(" more"));
        waitForTheQuietMoment();
        EXPECT_EQ(presenter().messages.size(), 1) << joined(presenter().messages);

        // Quit asks; its default answer keeps the program, and the typing, open.
        presenter().alertAnswers.enqueue(0);
        trigger(QStringLiteral("File"), QStringLiteral("Quit Kitchora"));
        settle();
        ASSERT_EQ(presenter().alerts.size(), 1);
        EXPECT_EQ(presenter().alerts.first().buttons.value(0), QStringLiteral("Don't Quit"));
        EXPECT_TRUE(
            presenter().alerts.first().message.contains(QStringLiteral("could not save your changes")))
            << presenter().alerts.first().message.toStdString();
        EXPECT_FALSE(program().hasQuit());
    }
    // Room again: what was typed is saved at the quit.
    quitByMenu();
    const QStringList ingredients
        = StoredLibrary::itemTexts(readStore()->recipeNamed(scones), QStringLiteral("ingredients"));
    EXPECT_EQ(ingredients.value(9), QStringLiteral("1 pinch of salt more")) << joined(ingredients);
}

} // namespace
