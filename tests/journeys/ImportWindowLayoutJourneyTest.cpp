// The import window's areas over a pasted recipe while the window changes around them: they stay
// on their text when the window is resized, and what is drawn of them covers no text.

#include "ImportArea.h"
#include "ImportWindowDriving.h"
#include "Journey.h"
#include "ManagedObject.h"
#include "RecipeImportView.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString kName = QStringLiteral("Buttermilk Soda Bread");

// The story above the recipe wraps in the window as it opens, onto fewer lines in a wider one.
QStringList recipeLines()
{
    return {
        kName,
        QStringLiteral("This is the bread my grandmother baked every Saturday morning in her small "
                       "kitchen by the sea, and the one I still bake when the house needs to smell like "
                       "home. It takes no yeast, no kneading and no waiting: the buttermilk and the soda do "
                       "the rising in the oven while you set the table."),
        QStringLiteral("Serves 8"),
        QString(),
        QStringLiteral("Ingredients"),
        QStringLiteral("4 cups all-purpose flour"),
        QStringLiteral("1 teaspoon baking soda"),
        QStringLiteral("1 teaspoon salt"),
        QStringLiteral("2 tablespoons sugar"),
        QStringLiteral("4 tablespoons butter, cold"),
        QStringLiteral("1 3/4 cups buttermilk"),
        QString(),
        QStringLiteral("Directions"),
        QStringLiteral("Heat the oven to 425 degrees F and line a baking sheet with parchment paper."),
        QStringLiteral("Whisk the flour, the baking soda, the salt and the sugar together in a large bowl, "
                       "then rub in the cold butter with your fingertips until the mixture looks like coarse "
                       "crumbs and no large pieces of butter remain."),
        QStringLiteral("Pour in the buttermilk and stir with a fork just until a shaggy dough forms."),
        QStringLiteral("Shape into a round loaf, cut a deep cross on top and bake for 40 minutes."),
    };
}

// What the store holds of a recipe, one field a line.
std::string storedFields(ManagedObject* recipe)
{
    QStringList fields;
    for (const char* key : { "name", "yield", "totalTime", "prepTime", "cookTime" })
        fields << QStringLiteral("%1: %2").arg(
            QLatin1String(key), recipe->valueForKey(QLatin1String(key)).toString());
    for (const char* key : { "ingredients", "directions", "notes" }) {
        for (const QString& item : StoredLibrary::itemTexts(recipe, QLatin1String(key)))
            fields << QStringLiteral("%1: %2").arg(QLatin1String(key), item);
    }
    return fields.join(u'\n').toStdString();
}

// A page whose menus fill more than the window before its recipe starts.
QByteArray pageWithLongMenus()
{
    QByteArray page = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Buttermilk Soda Bread | A Kitchen Blog</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Buttermilk Soda Bread","recipeYield":"1 loaf",
"recipeIngredient":["4 cups all-purpose flour","1 teaspoon baking soda","1 teaspoon salt",
"1 3/4 cups buttermilk"],
"recipeInstructions":[{"@type":"HowToStep","text":"Heat the oven to 425 degrees F."},
{"@type":"HowToStep","text":"Stir everything together into a shaggy dough."},
{"@type":"HowToStep","text":"Shape a round loaf and bake for 40 minutes."}]}
</script></head><body><ul>)";
    for (int i = 1; i <= 60; ++i)
        page += "<li><a href=\"/c/" + QByteArray::number(i) + "\">Category " + QByteArray::number(i)
            + "</a></li>";
    page += R"(</ul>
<h1>Buttermilk Soda Bread</h1>
<p>Makes 1 loaf</p>
<h2>Ingredients</h2>
<ul><li>4 cups all-purpose flour</li><li>1 teaspoon baking soda</li><li>1 teaspoon salt</li>
<li>1 3/4 cups buttermilk</li></ul>
<h2>Instructions</h2>
<ol><li>Heat the oven to 425 degrees F.</li><li>Stir everything together into a shaggy dough.</li>
<li>Shape a round loaf and bake for 40 minutes.</li></ol>
</body></html>
)";
    return page;
}

// A page whose description, under its name, runs across the text's width with a rating line right
// below it, as many recipe cards show it.
QByteArray pageWithAWideDescription()
{
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Chocolate Pudding Cake</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Chocolate Pudding Cake",
"description":"This chocolate pudding cake features two delicious layers that form while baking: chocolate cake on top and creamy chocolate pudding sauce on the bottom. Serve this dessert warm with vanilla ice cream or whipped cream.",
"recipeYield":"8","prepTime":"PT20M","cookTime":"PT25M",
"recipeIngredient":["1 cup all-purpose flour","3/4 cup sugar","2 teaspoons baking powder","1/2 cup milk"],
"recipeInstructions":[{"@type":"HowToStep","text":"Heat the oven to 350 degrees F."},
{"@type":"HowToStep","text":"Stir the flour, sugar, baking powder and milk into a batter."},
{"@type":"HowToStep","text":"Bake for 25 minutes and serve warm."}]}
</script></head><body>
<h1>Chocolate Pudding Cake</h1>
<p>This chocolate pudding cake features two delicious layers that form while baking: chocolate cake on top and creamy chocolate pudding sauce on the bottom. Serve this dessert warm with vanilla ice cream or whipped cream.</p>
<p>5 from 18 votes</p>
<p>Course: Dessert</p>
<p>Prep Time: 20 minutes</p>
<p>Cook Time: 25 minutes</p>
<p>Servings: 8</p>
<h2>Ingredients</h2>
<ul><li>1 cup all-purpose flour</li><li>3/4 cup sugar</li><li>2 teaspoons baking powder</li>
<li>1/2 cup milk</li></ul>
<h2>Instructions</h2>
<ol><li>Heat the oven to 350 degrees F.</li><li>Stir the flour, sugar, baking powder and milk into a batter.</li>
<li>Bake for 25 minutes and serve warm.</li></ol>
</body></html>
)";
}

class ImportWindowLayoutJourney : public Journey
{
protected:
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        Journey::TearDown();
    }

    QWidget* importWindow() { return ImportWindowDriving::shownImportWindow(); }
    RecipeImportView* importView() { return ImportWindowDriving::shownImportView(); }

    // File > Import…, the window as it opens, the recipe copied elsewhere pasted with Ctrl+V.
    void openAndPaste()
    {
        trigger(QStringLiteral("File"), QStringLiteral("Import…"));
        ASSERT_TRUE(importWindow()) << "File > Import… showed no import window";
        auto copied = std::make_unique<QMimeData>();
        copied->setText(recipeLines().join(u'\n') + u'\n');
        ImportWindowDriving::pasteWithKeys(*importView(), std::move(copied));
        settle();
        ASSERT_TRUE(ImportWindowDriving::areaWithKey(*importView(), QStringLiteral("Ingredients")))
            << "the window placed no areas";
    }

    void pressImport()
    {
        QPushButton* button = ImportWindowDriving::importButtonIn(*importWindow());
        ASSERT_TRUE(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        ASSERT_FALSE(importWindow()) << "the import window stayed open";
    }

    // File > Import…, the page written to a file and opened in the window.
    void openPage(const QTemporaryDir& files, const QByteArray& page)
    {
        const QString path = files.filePath(QStringLiteral("page.html"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
        file.close();
        trigger(QStringLiteral("File"), QStringLiteral("Import…"));
        ASSERT_TRUE(importWindow()) << "File > Import… showed no import window";
        ASSERT_NO_FATAL_FAILURE(openInImportWindow(*importWindow(), path));
        settle();
    }

    // The window dragged to `size` by its corner.
    void resizeWindow(QSize size)
    {
        importWindow()->resize(size);
        settle();
    }
};

TEST_F(ImportWindowLayoutJourney, ResizingTheWindowAfterPastingImportsTheSameRecipe)
{
    start();
    // Imported as the window opens.
    ASSERT_NO_FATAL_FAILURE(openAndPaste());
    ASSERT_NO_FATAL_FAILURE(pressImport());

    // The same paste, then the window enlarged and made smaller again before Import: the story
    // re-wraps twice, and the areas follow their lines.
    ASSERT_NO_FATAL_FAILURE(openAndPaste());
    const QString story = recipeLines().at(1);
    const qsizetype storyAt = importView()->string().indexOf(story);
    const double storyHeight
        = importView()->textLayout().boundingRectForGlyphRange({ storyAt, story.size() }).height();
    ASSERT_NO_FATAL_FAILURE(resizeWindow(QSize(1200, 900)));
    EXPECT_LT(
        importView()->textLayout().boundingRectForGlyphRange({ storyAt, story.size() }).height(), storyHeight)
        << "the story did not re-wrap";
    ASSERT_NO_FATAL_FAILURE(resizeWindow(QSize(800, 700)));
    ASSERT_NO_FATAL_FAILURE(pressImport());
    quitByMenu();

    const auto library = readStore();
    QList<ManagedObject*> breads;
    for (ManagedObject* recipe : library->all(QStringLiteral("Recipe"))) {
        if (recipe->valueForKey(QStringLiteral("name")).toString() == kName)
            breads.append(recipe);
    }
    ASSERT_EQ(breads.size(), 2) << "stored: " << library->recipeNames().join(u'\n').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(breads.at(0), QStringLiteral("ingredients")).size(), 6)
        << storedFields(breads.at(0));
    EXPECT_EQ(storedFields(breads.at(1)), storedFields(breads.at(0)));
}

// What the window draws of its own areas: each frame holds the whole of its text, and each label
// tab, its name whole, lies over no letter and no other area's close box.
void expectAreasHoldTheirTextAndTabsCoverNothing(RecipeImportView* view, int width)
{
    const ImportTextLayout& layout = view->textLayout();
    const QString text = view->string();
    QFont bold;
    bold.setBold(true);
    const QList<std::shared_ptr<ImportArea>> areas = view->currentImportAreas();
    ASSERT_GE(areas.size(), 3);
    for (const auto& area : areas) {
        const std::string key = area->key().toStdString() + " at width " + std::to_string(width);
        const QRectF frame = area->frame();
        const Range held = layout.glyphRangeForBoundingRect(frame);
        ASSERT_NE(held.location, Range::NotFound) << key;
        // Inside the outline, which is drawn 3 points wide on the frame's edge.
        const QRectF letters = layout.boundingRectForGlyphRange({ held.location, held.length - 1 });
        EXPECT_LE(frame.left() + 3, letters.left()) << key;
        EXPECT_GE(frame.right() - 3, letters.right()) << key;

        const QRectF tab = area->keyAreaRect();
        EXPECT_GE(tab.width(), QFontMetricsF(bold).horizontalAdvance(area->key())) << key;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isSpace())
                continue;
            const QRectF glyph = layout.boundingRectForGlyph(i).adjusted(0, 2, 0, -2);
            EXPECT_FALSE(glyph.intersects(tab)) << key << "'s tab lies over \"" << text.at(i).toLatin1()
                                                << "\" of the line at " << glyph.top();
        }
        for (const auto& other : areas) {
            if (other != area) {
                EXPECT_FALSE(tab.intersects(other->closeBoxHitRect().adjusted(5, 5, -5, -5)))
                    << key << "'s tab lies over the close box of " << other->key().toStdString();
            }
        }
    }
}

// The areas over a pasted recipe as the window opens. The recipe imported from them is kept.
TEST_F(ImportWindowLayoutJourney, TheAreasFramesHoldTheirTextAndTheirTabsCoverNothing)
{
    start();
    ASSERT_NO_FATAL_FAILURE(openAndPaste());
    ASSERT_NO_FATAL_FAILURE(
        expectAreasHoldTheirTextAndTabsCoverNothing(importView(), importWindow()->width()));
    ASSERT_NO_FATAL_FAILURE(pressImport());
    quitByMenu();

    const auto library = readStore();
    ManagedObject* bread = library->recipeNamed(kName);
    ASSERT_TRUE(bread) << "stored: " << library->recipeNames().join(u'\n').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(bread, QStringLiteral("ingredients")).size(), 6)
        << storedFields(bread);
}

// A page opened whose recipe starts screens below its menus: the window shows the areas it placed,
// not the menus, and the recipe they hold is the one stored.
TEST_F(ImportWindowLayoutJourney, APageOpenedShowsTheAreasItsRecipeWasFoundIn)
{
    start();
    QTemporaryDir files;
    ASSERT_NO_FATAL_FAILURE(openPage(files, pageWithLongMenus()));

    RecipeImportView* view = importView();
    ImportArea* ingredients = ImportWindowDriving::areaWithKey(*view, QStringLiteral("Ingredients"));
    ASSERT_TRUE(ingredients) << "the window placed no areas";
    const QRectF visible = view->visibleRect();
    EXPECT_GT(visible.top(), 0) << "the window still shows the page's menus";
    for (const auto& area : view->currentImportAreas()) {
        if (area->key() == QStringLiteral("Name")) {
            EXPECT_TRUE(visible.contains(area->frame())) << "the recipe's name is out of sight";
        }
    }
    EXPECT_TRUE(visible.intersects(ingredients->frame())) << "the ingredients are out of sight";
    ASSERT_NO_FATAL_FAILURE(pressImport());
    quitByMenu();

    const auto library = readStore();
    ManagedObject* bread = library->recipeNamed(kName);
    ASSERT_TRUE(bread) << "stored: " << library->recipeNames().join(u'\n').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(bread, QStringLiteral("ingredients")).size(), 4)
        << storedFields(bread);
    EXPECT_EQ(StoredLibrary::itemTexts(bread, QStringLiteral("directions")).size(), 3) << storedFields(bread);
}

// A page's description as wide as the text, with a line right below it: at every width the window
// is dragged to, its label tab finds a place off the letters, and the description stored is the
// page's.
TEST_F(ImportWindowLayoutJourney, AWideDescriptionsTabLiesOffItsLettersAtEveryWidth)
{
    start();
    QTemporaryDir files;
    ASSERT_NO_FATAL_FAILURE(openPage(files, pageWithAWideDescription()));
    ASSERT_TRUE(ImportWindowDriving::areaWithKey(*importView(), QStringLiteral("Description")))
        << "the window placed no description";
    for (int width = 640; width <= 1200; width += 16) {
        ASSERT_NO_FATAL_FAILURE(resizeWindow(QSize(width, 700)));
        ASSERT_NO_FATAL_FAILURE(expectAreasHoldTheirTextAndTabsCoverNothing(importView(), width));
        if (HasFailure())
            break;
    }
    ASSERT_NO_FATAL_FAILURE(pressImport());
    quitByMenu();

    const auto library = readStore();
    ManagedObject* cake = library->recipeNamed(QStringLiteral("Chocolate Pudding Cake"));
    ASSERT_TRUE(cake) << "stored: " << library->recipeNames().join(u'\n').toStdString();
    EXPECT_TRUE(cake->valueForKey(QStringLiteral("recipeDescription"))
                    .toString()
                    .startsWith(QStringLiteral("This chocolate pudding cake features")))
        << storedFields(cake);
    EXPECT_EQ(StoredLibrary::itemTexts(cake, QStringLiteral("ingredients")).size(), 4) << storedFields(cake);
}

} // namespace
