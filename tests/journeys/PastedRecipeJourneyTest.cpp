// One recipe, typed as plain lines without headings, brought into the import window through each
// way text comes in: pasted as plain text, RTF or a browser's HTML, dropped, opened as a text file
// or a PDF, handed at launch on standard input, handed by a script over the session bus. The
// window's own areas, untouched, must make the same whole recipe of it every time.

#include "EventLoopWait.h"
#include "ImportArea.h"
#include "ImportWindowDriving.h"
#include "Journey.h"
#include "KRApplicationScripting.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "PrivateSessionBus.h"
#include "RVTextView.h"
#include "RecipeImportView.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace
{

using namespace ImportWindowDriving;

const QString kText = QStringLiteral(R"(Lemon Yogurt Loaf
Serves 8

1 1/2 cups all-purpose flour
2 teaspoons baking powder
1 cup plain yogurt
1 cup sugar
3 eggs
1/2 cup vegetable oil
2 teaspoons grated lemon zest

1. Preheat the oven to 350 degrees F and grease a loaf pan.
2. Whisk the flour and baking powder in a bowl.
3. In another bowl, whisk the yogurt, sugar, eggs, oil and lemon zest, then stir in the flour.
4. Pour into the pan and bake for 50 minutes, until a toothpick comes out clean.
)");

const QString kName = QStringLiteral("Lemon Yogurt Loaf");
const QString kYield = QStringLiteral("8");
const QStringList kIngredients = {
    QStringLiteral("1 1/2 cups all-purpose flour"),
    QStringLiteral("2 teaspoons baking powder"),
    QStringLiteral("1 cup plain yogurt"),
    QStringLiteral("1 cup sugar"),
    QStringLiteral("3 eggs"),
    QStringLiteral("1/2 cup vegetable oil"),
    QStringLiteral("2 teaspoons grated lemon zest"),
};
// The steps as stored: their numbers are the list's, not the text's.
const QStringList kDirections = {
    QStringLiteral("Preheat the oven to 350 degrees F and grease a loaf pan."),
    QStringLiteral("Whisk the flour and baking powder in a bowl."),
    QStringLiteral(
        "In another bowl, whisk the yogurt, sugar, eggs, oil and lemon zest, then stir in the flour."),
    QStringLiteral("Pour into the pan and bake for 50 minutes, until a toothpick comes out clean."),
};

enum class Door {
    PastedPlainText,
    PastedRTF,
    PastedHTML,
    DroppedPlainText,
    OpenedTextFile,
    OpenedPDF,
    HandedAtLaunch,
    HandedOverSessionBus,
};

struct DoorCase {
    const char* name;
    Door door;
};

void PrintTo(const DoorCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the clipboard holds when the recipe is copied from a word processor (RTF, one \par a line)
// or a browser (its HTML fragment); both put the plain text beside it.
std::unique_ptr<QMimeData> copiedRecipe(Door door)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(kText);
    if (door == Door::PastedRTF) {
        QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";
        for (const QString& line : kText.trimmed().split(u'\n'))
            rtf += line.toLatin1() + "\\par\n";
        data->setData(QStringLiteral("text/rtf"), rtf + "}");
    } else if (door == Door::PastedHTML) {
        QString html = QStringLiteral("<meta charset='utf-8'><h1>%1</h1><p>Serves 8</p>").arg(kName);
        for (const QString& ingredient : kIngredients)
            html += QStringLiteral("<p>%1</p>").arg(ingredient);
        html += QStringLiteral("<ol>");
        for (const QString& step : kDirections)
            html += QStringLiteral("<li>%1</li>").arg(step);
        data->setHtml(html + QStringLiteral("</ol>"));
    }
    return data;
}

// The areas the window placed, for failure messages.
std::string describeAreas(const RecipeImportView& view)
{
    QStringList areas;
    for (const auto& area : view.currentImportAreas()) {
        const QRectF frame = area->frame();
        areas.append(QStringLiteral("%1 at (%2, %3) %4x%5")
                         .arg(area->key().isEmpty() ? QStringLiteral("(no field)") : area->key())
                         .arg(frame.x())
                         .arg(frame.y())
                         .arg(frame.width())
                         .arg(frame.height()));
    }
    return areas.isEmpty() ? std::string("no areas") : joined(areas);
}

// The recipes of `library` that were not among `before` (by name, duplicates counted).
QList<ManagedObject*> addedRecipes(const StoredLibrary& library, QStringList before)
{
    QList<ManagedObject*> added;
    for (ManagedObject* recipe : library.all(QStringLiteral("Recipe"))) {
        if (!before.removeOne(recipe->valueForKey(QStringLiteral("name")).toString()))
            added.append(recipe);
    }
    return added;
}

// The items of `recipe` stored with no text, read before its lists are used (which would set up
// their placeholders in memory).
QStringList storedEmptyItems(const StoredLibrary& library, ManagedObject* recipe)
{
    QStringList empty;
    for (const char* entity : { "Note", "Direction", "RecipeIngredient" }) {
        const QString name = QString::fromUtf8(entity);
        const QString textKey = name == QStringLiteral("RecipeIngredient") ? QStringLiteral("displayString")
                                                                           : QStringLiteral("text");
        for (ManagedObject* item : library.all(name)) {
            if (item->valueForKey(QStringLiteral("recipe")).value<ManagedObject*>() == recipe
                && item->valueForKey(textKey).toString().trimmed().isEmpty())
                empty.append(name);
        }
    }
    return empty;
}

class PastedRecipeJourney : public Journey, public ::testing::WithParamInterface<DoorCase>
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        if (GetParam().door != Door::HandedOverSessionBus)
            return;
        m_sessionBus.emplace();
        if (!m_sessionBus->isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: the session bus door is not tried";
        bus = m_sessionBus->connect(QStringLiteral("program"));
        m_script = m_sessionBus->connect(QStringLiteral("script"));
    }

    void TearDown() override
    {
        QApplication::clipboard()->clear();
        Journey::TearDown();
    }

    // Starts the program and brings the recipe's text into the import window through `door`.
    void bringIn(Door door)
    {
        if (door == Door::HandedAtLaunch) {
            // As `kitchora --import-text` sets it from standard input; the next launch hands nothing.
            handedText = kText;
            start();
            handedText.reset();
            return;
        }
        start();
        if (door == Door::HandedOverSessionBus) {
            ASSERT_NO_FATAL_FAILURE(handOverSessionBus());
            return;
        }
        QApplication::clipboard()->clear();
        trigger(QStringLiteral("File"), QStringLiteral("Import…"));
        QWidget* window = shownImportWindow();
        ASSERT_TRUE(window) << "File > Import… showed no import window";
        RecipeImportView& view = *shownImportView();
        switch (door) {
        case Door::PastedPlainText:
        case Door::PastedRTF:
        case Door::PastedHTML:
            pasteWithKeys(view, copiedRecipe(door));
            break;
        case Door::DroppedPlainText:
            ASSERT_NO_FATAL_FAILURE(drop(view));
            break;
        case Door::OpenedTextFile:
            ASSERT_NO_FATAL_FAILURE(openInImportWindow(*window, writeTextFile()));
            break;
        case Door::OpenedPDF: {
            const QString pdf = m_files.filePath(QStringLiteral("Lemon Yogurt Loaf.pdf"));
            writeTextAsPdf(pdf, kText);
            ASSERT_NO_FATAL_FAILURE(openInImportWindow(*window, pdf));
            break;
        }
        case Door::HandedAtLaunch:
        case Door::HandedOverSessionBus:
            break;
        }
        settle();
    }

    // The text dragged from a text editor and let go over the text.
    void drop(RecipeImportView& view)
    {
        QMimeData dragged;
        dragged.setText(kText);
        EXPECT_TRUE(dropOn(view, dragged)) << "the import view did not take the dragged text";
    }

    QString writeTextFile()
    {
        const QString path = m_files.filePath(QStringLiteral("Lemon Yogurt Loaf.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kText.toUtf8());
        return path;
    }

    // A script's importText call; the program answers on this thread, so the call must not block.
    void handOverSessionBus()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(KRApplicationScripting::serviceName(),
            KRApplicationScripting::objectPath(), KRApplicationScripting::interfaceName(),
            QStringLiteral("importText"));
        message << kText;
        QDBusPendingCall pending = m_script.asyncCall(message);
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return pending.isFinished();
        })) << "the program did not answer importText";
        const QDBusMessage reply = pending.reply();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).toString().toStdString(), "") << "importText answered an error";
        settle();
    }

    // Before Import: the window's own name area lies over the title, with some width, and clear
    // of the ingredients.
    void expectPlacedAreas(const RecipeImportView& view)
    {
        const ImportArea* ingredients = areaWithKey(view, QStringLiteral("Ingredients"));
        const ImportArea* name = areaWithKey(view, QStringLiteral("Name"));
        EXPECT_TRUE(ingredients && areaWithKey(view, QStringLiteral("Directions")))
            << "placed: " << describeAreas(view);
        ASSERT_TRUE(name) << "no name area; placed: " << describeAreas(view);
        EXPECT_GT(name->frame().width(), 40.0) << "placed: " << describeAreas(view);
        if (ingredients) {
            EXPECT_FALSE(name->frame().intersects(ingredients->frame()))
                << "the name area lies over the ingredients; placed: " << describeAreas(view);
        }
    }

    std::optional<PrivateSessionBus> m_sessionBus;
    QDBusConnection m_script = QDBusConnection(QString());
    QTemporaryDir m_files;
};

TEST_P(PastedRecipeJourney, TheWindowsOwnAreasImportTheWholeRecipeAndItIsKept)
{
    ASSERT_NO_FATAL_FAILURE(bringIn(GetParam().door));
    RecipeImportView* view = shownImportView();
    ASSERT_TRUE(view) << "the import window is not shown";
    ASSERT_TRUE(view->string().contains(kDirections.last()))
        << "the window shows: " << view->string().toStdString();
    EXPECT_NO_FATAL_FAILURE(expectPlacedAreas(*view));
    const QStringList before = readStore()->recipeNames();

    QPushButton* import = importButtonIn(*shownImportWindow());
    ASSERT_TRUE(import && import->isEnabled()) << "Import is disabled; placed: " << describeAreas(*view);
    QTest::mouseClick(import, Qt::LeftButton);
    settle();
    quitByMenu();

    {
        const auto library = readStore();
        const QList<ManagedObject*> added = addedRecipes(*library, before);
        ASSERT_EQ(added.size(), 1) << "stored: " << joined(library->recipeNames());
        ManagedObject* recipe = added.first();
        // The recipe has no notes: none is stored, not even an empty one.
        EXPECT_EQ(joined(storedEmptyItems(*library, recipe)), "");
        EXPECT_EQ(recipe->valueForKey(QStringLiteral("name")).toString().toStdString(), kName.toStdString());
        EXPECT_EQ(
            recipe->valueForKey(QStringLiteral("yield")).toString().toStdString(), kYield.toStdString());
        EXPECT_EQ(
            joined(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))), joined(kIngredients));
        EXPECT_EQ(
            joined(StoredLibrary::itemTexts(recipe, QStringLiteral("directions"))), joined(kDirections));
    }

    start();
    EXPECT_EQ(recipeListNames().count(kName), 1) << "listed: " << joined(recipeListNames());
}

INSTANTIATE_TEST_SUITE_P(Doors, PastedRecipeJourney,
    ::testing::Values(DoorCase { "PastedPlainText", Door::PastedPlainText },
        DoorCase { "PastedRTF", Door::PastedRTF }, DoorCase { "PastedHTML", Door::PastedHTML },
        DoorCase { "DroppedPlainText", Door::DroppedPlainText },
        DoorCase { "OpenedTextFile", Door::OpenedTextFile }, DoorCase { "OpenedPDF", Door::OpenedPDF },
        DoorCase { "HandedAtLaunch", Door::HandedAtLaunch },
        DoorCase { "HandedOverSessionBus", Door::HandedOverSessionBus }),
    [](const ::testing::TestParamInfo<DoorCase>& info) { return std::string(info.param.name); });

// The imported recipe's lines go to the store without objects of their own: Undo takes the
// recipe out, Redo brings it back whole, on the page, in the list and in the store after a restart.
using PastedRecipeUndoJourney = Journey;

// The Edit menu's item whose title starts with `title` ("Undo" finds "Undo Import"), triggered as
// the menu shows it when opened now.
void triggerEditItem(MainWindow& window, const QString& title)
{
    for (QAction* top : window.menuBar()->actions()) {
        if (QString(top->text()).remove(u'&') != QStringLiteral("Edit"))
            continue;
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions()) {
            if (QString(action->text()).remove(u'&').startsWith(title)) {
                ASSERT_TRUE(action->isEnabled()) << action->text().toStdString() << " is disabled";
                action->trigger();
                return;
            }
        }
    }
    FAIL() << "no Edit menu item " << title.toStdString();
}

TEST_F(PastedRecipeUndoJourney, UndoAndRedoOfAPastedRecipeKeepItsLines)
{
    start();
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    ASSERT_TRUE(shownImportWindow());
    pasteWithKeys(*shownImportView(), copiedRecipe(Door::PastedPlainText));
    settle();
    QTest::mouseClick(importButtonIn(*shownImportWindow()), Qt::LeftButton);
    settle();
    ASSERT_EQ(recipeListNames().count(kName), 1) << "listed: " << joined(recipeListNames());
    for (const QString& line : kIngredients)
        EXPECT_TRUE(pageText().toPlainText().contains(line)) << line.toStdString() << " is not on the page";

    ASSERT_NO_FATAL_FAILURE(triggerEditItem(window(), QStringLiteral("Undo")));
    settle();
    EXPECT_EQ(recipeListNames().count(kName), 0) << "listed: " << joined(recipeListNames());
    ASSERT_NO_FATAL_FAILURE(triggerEditItem(window(), QStringLiteral("Redo")));
    settle();
    ASSERT_EQ(recipeListNames().count(kName), 1) << "listed: " << joined(recipeListNames());
    clickRecipe(kName);
    for (const QString& line : kIngredients + kDirections)
        EXPECT_TRUE(pageText().toPlainText().contains(line))
            << line.toStdString() << " is not on the page after Redo";
    quitByMenu();

    {
        const auto library = readStore();
        ManagedObject* recipe = library->recipeNamed(kName);
        ASSERT_TRUE(recipe) << "stored: " << joined(library->recipeNames());
        EXPECT_EQ(
            joined(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"))), joined(kIngredients));
        EXPECT_EQ(
            joined(StoredLibrary::itemTexts(recipe, QStringLiteral("directions"))), joined(kDirections));
    }
    start();
    clickRecipe(kName);
    EXPECT_TRUE(pageText().toPlainText().contains(kIngredients.last())) << "not on the page after a restart";
}

} // namespace
