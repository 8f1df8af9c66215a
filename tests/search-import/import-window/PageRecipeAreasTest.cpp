// Opened and pasted web pages that carry their recipe as schema.org data: the window places its
// areas over the lines that data names, and the areas take the text the page shows.

#include "ConstantManager.h"
#include "ImportArea.h"
#include "ImportController.h"
#include "ImportFixture.h"
#include "RecipeImportView.h"
#include "SchemaRecipeLocator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Each ingredient line is worded differently in the JSON-LD and on the page ("1 tbsp" against "1
// tablespoon", "15 oz" against "15-ounce"), so a test can tell whether a block came from the data
// or from the text under an area. The Recipe node sits inside an @graph next to a WebPage node.
// The name appears in the title, the h1 and the h2, and the story above the card mentions beef,
// beans and tomatoes.
const QString kPage = QStringLiteral(R"(<!DOCTYPE html>
<html><head><title>Weeknight Chili | A Food Blog</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@graph":[{"@type":"WebPage","name":"Weeknight Chili"},
{"@type":"Recipe","name":"Weeknight Chili","recipeYield":["4","4 servings"],"totalTime":"PT45M",
"recipeIngredient":["1 tbsp olive oil","1 onion, chopped","1 lb ground beef",
"1 (15 oz) can kidney beans, drained","2 cups crushed tomatoes","1 tsp salt"],
"recipeInstructions":[{"@type":"HowToStep","text":"Warm the oil in a large pot and soften the onion for 5 minutes."},
{"@type":"HowToStep","text":"Brown the beef, breaking it up as it cooks."},
{"@type":"HowToStep","text":"Stir in the beans, tomatoes and salt and simmer for 30 minutes."}]}]}
</script></head>
<body><h1>Weeknight Chili</h1>
<p>We make this chili every week. You need beef, beans and tomatoes, and half an hour.</p>
<p>Jump to Recipe</p>
<h2>Weeknight Chili</h2>
<p>Serves 4</p><p>Total time: 45 minutes</p>
<h3>Ingredients</h3>
<ul><li>1 tablespoon olive oil</li><li>1 onion, chopped</li><li>1 lb ground beef</li>
<li>1 (15-ounce) can kidney beans, drained</li><li>2 cups crushed tomatoes</li><li>1 tsp salt</li></ul>
<h3>Instructions</h3>
<ol><li>Warm the oil in a large pot and soften the onion for 5 minutes.</li>
<li>Brown the beef, breaking it up as it cooks.</li>
<li>Stir in the beans, tomatoes and salt and simmer for 30 minutes.</li></ol>
<p>Did you make this? Tag us!</p>
</body></html>
)");

// The same page with its recipe as microdata on the elements that show it, and no JSON-LD.
const QString kMicrodataPage = QStringLiteral(R"(<!DOCTYPE html>
<html><head><title>Weeknight Chili | A Food Blog</title></head>
<body><h1>Weeknight Chili</h1>
<p>We make this chili every week. You need beef, beans and tomatoes, and half an hour.</p>
<p>Jump to Recipe</p>
<div itemscope itemtype="https://schema.org/Recipe">
<h2 itemprop="name">Weeknight Chili</h2>
<p>Serves <span itemprop="recipeYield">4</span></p>
<p><meta itemprop="totalTime" content="PT45M">Total time: 45 minutes</p>
<h3>Ingredients</h3>
<ul><li itemprop="recipeIngredient">1 tablespoon olive oil</li><li itemprop="recipeIngredient">1 onion, chopped</li>
<li itemprop="recipeIngredient">1 lb ground beef</li>
<li itemprop="recipeIngredient">1 (15-ounce) can kidney beans, drained</li>
<li itemprop="recipeIngredient">2 cups crushed tomatoes</li><li itemprop="recipeIngredient">1 tsp salt</li></ul>
<h3>Instructions</h3>
<ol itemprop="recipeInstructions"><li>Warm the oil in a large pot and soften the onion for 5 minutes.</li>
<li>Brown the beef, breaking it up as it cooks.</li>
<li>Stir in the beans, tomatoes and salt and simmer for 30 minutes.</li></ol>
</div>
<p>Did you make this? Tag us!</p>
</body></html>
)");

// What the window collected under its areas, by field label.
class PageRecipeAreasTest : public ImportFixture
{
protected:
    // The base fixture is set up first. A new controller is then made for each test, and its
    // window is sized and shown before any text is read, so every test lays its text out in a
    // window of the same size.
    void SetUp() override
    {
        ImportFixture::SetUp();
        controller = std::make_unique<ImportController>();
        controller->importWindow()->resize(700, 900);
        controller->importWindow()->show();
    }

    // Walks the view's current areas in order and lets addDataFromCurrentArea merge each one into
    // a single map keyed by field label. This is the text under the areas, which can differ from
    // what importBlocks() returns for Import. The map is empty when no area was placed.
    QVariantMap collected() const
    {
        QVariantMap blocks;
        for (const auto& area : controller->importView()->currentImportAreas())
            controller->addDataFromCurrentArea(area.get(), blocks);
        return blocks;
    }

    // Trims every line and drops the blank ones, so the comparisons ignore blank separator lines
    // and stray spaces. For example, "\n 1 cup \n\n2 eggs\n" gives {"1 cup", "2 eggs"}.
    static QStringList nonEmptyLines(const QString& block)
    {
        QStringList lines;
        for (const QString& line : block.split(u'\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        }
        return lines;
    }

    // Made anew in SetUp, so areas and page data never carry over from one test to the next.
    std::unique_ptr<ImportController> controller;
};

// The page goes through a real file and readDataForFilename, the same path a user's opened file
// takes. The expected values are the page's visible lines, for example "Serves 4" rather than the
// data's "4".
TEST_F(PageRecipeAreasTest, OpenedPageGetsAreasOverWhatItsDataNames)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chili.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPage.toUtf8());
    file.close();

    // findAreas places areas over the text already read, so the read must succeed first.
    ASSERT_TRUE(controller->readDataForFilename(path));
    controller->findAreas();

    const QVariantMap blocks = collected();
    EXPECT_EQ(blocks.value("Name").toString().trimmed(), "Weeknight Chili");
    EXPECT_EQ(blocks.value("Yield").toString().trimmed(), "Serves 4");
    EXPECT_EQ(blocks.value("Time").toString().trimmed(), "Total time: 45 minutes");
    // The page's own wording, not the data's.
    EXPECT_EQ(nonEmptyLines(blocks.value("Ingredients").toString()),
        QStringList({ "1 tablespoon olive oil", "1 onion, chopped", "1 lb ground beef",
            "1 (15-ounce) can kidney beans, drained", "2 cups crushed tomatoes", "1 tsp salt" }));
    EXPECT_EQ(nonEmptyLines(blocks.value("Directions").toString()).size(), 3);
    // Import is expected to be enabled once the areas are placed.
    EXPECT_TRUE(controller->importButton()->isEnabled());
}

// The pasted item carries the full HTML plus a one-line plain-text alternative that holds no
// ingredients. Six ingredient lines can therefore only come from the HTML.
TEST_F(PageRecipeAreasTest, PastedPageGoesTheSameWay)
{
    QMimeData pasted;
    pasted.setHtml(kPage);
    pasted.setText(QStringLiteral("Weeknight Chili"));
    // No findAreas call follows: the paste itself is expected to leave the areas placed.
    controller->readPasteboardData(&pasted, true);

    const QVariantMap blocks = collected();
    EXPECT_EQ(blocks.value("Name").toString().trimmed(), "Weeknight Chili");
    EXPECT_EQ(nonEmptyLines(blocks.value("Ingredients").toString()).size(), 6);
    EXPECT_EQ(nonEmptyLines(blocks.value("Directions").toString()).size(), 3);
}

// Reads both versions of the page into the same controller and compares what their areas collect.
TEST_F(PageRecipeAreasTest, MicrodataPlacesTheSameAreasAsJsonLd)
{
    ASSERT_TRUE(controller->readData(kPage.toUtf8(), DocumentReader::Kind::HTML));
    controller->findAreas();
    const QVariantMap fromJsonLd = collected();

    // Without this, collected() would also return the first page's areas.
    controller->importView()->clearAreas();
    ASSERT_TRUE(controller->readData(kMicrodataPage.toUtf8(), DocumentReader::Kind::HTML));
    ASSERT_TRUE(controller->pageRecipe().has_value());
    // The microdata parse has to give all six recipeIngredient items, the same count as the
    // JSON-LD.
    EXPECT_EQ(controller->pageRecipe()->ingredients.size(), 6);
    controller->findAreas();
    const QVariantMap fromMicrodata = collected();

    // QVariantMap keys come back sorted, hence the alphabetical order.
    EXPECT_EQ(fromMicrodata.keys(), QStringList({ "Directions", "Ingredients", "Name", "Time", "Yield" }));
    EXPECT_EQ(fromMicrodata, fromJsonLd);
    // The data names these lines too.
    EXPECT_EQ(fromMicrodata.value("Yield").toString().trimmed(), "Serves 4");
    EXPECT_EQ(fromMicrodata.value("Time").toString().trimmed(), "Total time: 45 minutes");
}

// Changing the script's type hides the JSON-LD, so no page recipe is parsed and findAreas has only
// the text to go on.
TEST_F(PageRecipeAreasTest, PageWithoutDataIsGuessedAsBefore)
{
    QString page = kPage;
    page.replace(QStringLiteral("application/ld+json"), QStringLiteral("text/plain"));
    ASSERT_TRUE(controller->readData(page.toUtf8(), DocumentReader::Kind::HTML));
    EXPECT_FALSE(controller->pageRecipe().has_value());
    controller->findAreas();
    // The guess names the recipe from the line above its ingredients, as for any pasted text.
    EXPECT_TRUE(collected().contains("Name"));
    EXPECT_TRUE(collected().contains("Ingredients"));

    // Plain text read afterwards carries none of the page's data.
    ASSERT_TRUE(controller->readData(kPage.toUtf8(), DocumentReader::Kind::HTML));
    EXPECT_TRUE(controller->pageRecipe().has_value());
    controller->readString(QStringLiteral("Toast\n1 slice bread\n1 tsp butter\n"));
    EXPECT_FALSE(controller->pageRecipe().has_value());
}

// A small page whose data gives no yield, with a footer after the recipe.
const QString kLoafPage = QStringLiteral(R"(<!DOCTYPE html>
<html><head><title>Lemon Yogurt Loaf</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Lemon Yogurt Loaf",
"recipeIngredient":["1 1/2 cups all-purpose flour","2 teaspoons baking powder","1 cup plain yogurt",
"1 cup sugar","3 eggs","1/2 cup vegetable oil","2 teaspoons grated lemon zest"],
"recipeInstructions":["Preheat the oven to 350 degrees F and grease a loaf pan.",
"Whisk the flour and baking powder in a bowl.",
"In another bowl, whisk the yogurt, sugar, eggs, oil and lemon zest, then stir in the flour.",
"Pour into the pan and bake for 50 minutes, until a toothpick comes out clean."]}
</script></head>
<body><h1>Lemon Yogurt Loaf</h1><p>Makes 1 loaf</p>
<h2>Ingredients</h2><ul><li>1 1/2 cups all-purpose flour</li><li>2 teaspoons baking powder</li>
<li>1 cup plain yogurt</li><li>1 cup sugar</li><li>3 eggs</li><li>1/2 cup vegetable oil</li>
<li>2 teaspoons grated lemon zest</li></ul>
<h2>Directions</h2><ol><li>Preheat the oven to 350 degrees F and grease a loaf pan.</li>
<li>Whisk the flour and baking powder in a bowl.</li>
<li>In another bowl, whisk the yogurt, sugar, eggs, oil and lemon zest, then stir in the flour.</li>
<li>Pour into the pan and bake for 50 minutes, until a toothpick comes out clean.</li></ol>
<footer><p>Copyright 2026 Loaf Kitchen. All rights reserved.</p><p>Subscribe to our newsletter.</p></footer>
</body></html>
)");

// The data gives no yield, so the Yield area has to come from the visible line "Makes 1 loaf". The
// footer paragraphs after the list must stay out of Directions, which keeps it at exactly the four
// steps, the last one ending the list.
TEST_F(PageRecipeAreasTest, TheLinesFillWhatTheDataLacksAndNothingAfterTheRecipeJoins)
{
    ASSERT_TRUE(controller->readData(kLoafPage.toUtf8(), DocumentReader::Kind::HTML));
    controller->findAreas();
    const QVariantMap blocks = collected();
    EXPECT_EQ(blocks.value("Name").toString().trimmed(), "Lemon Yogurt Loaf");
    EXPECT_EQ(blocks.value("Yield").toString().trimmed(), "Makes 1 loaf");
    EXPECT_EQ(nonEmptyLines(blocks.value("Ingredients").toString()).size(), 7);
    const QStringList steps = nonEmptyLines(blocks.value("Directions").toString());
    // On failure, the lines are printed joined with '|' so the stray or missing line can be seen.
    ASSERT_EQ(steps.size(), 4) << steps.join(u'|').toStdString();
    EXPECT_TRUE(steps.last().endsWith(QLatin1String("comes out clean.")));
}

// Data that lists the ingredients but no steps: the steps the page shows get their area from the
// lines' labels, and Import takes them.
TEST_F(PageRecipeAreasTest, StepsTheDataLeavesOutComeFromTheLines)
{
    QString page = kLoafPage;
    // Cuts the recipeInstructions member out of the JSON. The cut runs from the comma before the
    // member up to and including the "]" that closes its array, leaving the ingredient array's "]"
    // followed by "}" so the object stays well formed.
    const qsizetype from = page.indexOf(QStringLiteral(",\n\"recipeInstructions\""));
    page.remove(from, page.indexOf(QStringLiteral("]}\n</script>")) + 1 - from);
    ASSERT_TRUE(controller->readData(page.toUtf8(), DocumentReader::Kind::HTML));
    ASSERT_TRUE(controller->pageRecipe().has_value());
    ASSERT_TRUE(controller->pageRecipe()->directions.isEmpty());
    controller->findAreas();
    EXPECT_EQ(nonEmptyLines(collected().value("Ingredients").toString()).size(), 7);
    // importBlocks() is what Import takes, so this checks that steps found from the text reach the
    // import and not just an area.
    const QStringList steps = nonEmptyLines(controller->importBlocks().value("Directions").toString());
    ASSERT_EQ(steps.size(), 4) << steps.join(u'|').toStdString();
    EXPECT_TRUE(steps.first().startsWith(QLatin1String("Preheat the oven")));
}

// A page that heads each step with a numbered title its data leaves out: the steps' area takes the
// title of the first step too, over a photo's credit the page repeats under each title.
TEST_F(PageRecipeAreasTest, TheStepsTakeTheTitleOfTheFirstStep)
{
    // One case without and one case with a credit line repeated under each step title. The
    // expected steps list no credit line in either case, so the credit must not join the
    // directions.
    const struct {
        const char* name;
        const char* credit;
    } cases[] = { { "titles", "" }, { "titles over a photo's credit", "<p>PHOTO BY ANN LEE</p>" } };
    for (const auto& c : cases) {
        QString page = kPage;
        const QString credit = QString::fromLatin1(c.credit);
        // Each list item becomes an h4 title followed by a paragraph. The replacements work on the
        // exact markup of kPage, so editing that markup breaks them silently: replace() leaves the
        // page unchanged when a pattern is missing.
        page.replace(QStringLiteral("<ol><li>Warm"),
            QStringLiteral("<h4>Step 1: Soften the onion</h4>%1<p>Warm").arg(credit));
        page.replace(QStringLiteral("</li>\n<li>Brown"),
            QStringLiteral("</p><h4>Step 2: Brown the beef</h4>%1<p>Brown").arg(credit));
        page.replace(QStringLiteral("</li>\n<li>Stir"),
            QStringLiteral("</p><h4>Step 3: Simmer</h4>%1<p>Stir").arg(credit));
        // Closes the last step's paragraph in place of the list's end tags.
        page.replace(QStringLiteral("minutes.</li></ol>"), QStringLiteral("minutes.</p>"));
        // Each case reuses the controller, so the previous case's areas are cleared first.
        controller->importView()->clearAreas();
        ASSERT_TRUE(controller->readData(page.toUtf8(), DocumentReader::Kind::HTML)) << c.name;
        controller->findAreas();
        const QStringList steps = nonEmptyLines(controller->importBlocks().value("Directions").toString());
        EXPECT_EQ(steps,
            QStringList({ "Step 1: Soften the onion",
                "Warm the oil in a large pot and soften the onion for 5 minutes.", "Step 2: Brown the beef",
                "Brown the beef, breaking it up as it cooks.", "Step 3: Simmer",
                "Stir in the beans, tomatoes and salt and simmer for 30 minutes." }))
            << c.name;
    }
}

// Data with no steps whose description the page shows after them, in the story under the recipe:
// the steps the lines give end where that description begins.
TEST_F(PageRecipeAreasTest, StepsTheDataLeavesOutEndWhereItsDescriptionBegins)
{
    QString page = kLoafPage;
    // The same cut as in the earlier test, followed by a data description. The story paragraphs
    // after the list are inserted before the footer and read like steps ("Start by whisking...").
    // The steps are expected to stop at four, at the description's paragraph, rather than run on
    // into them.
    const qsizetype from = page.indexOf(QStringLiteral(",\n\"recipeInstructions\""));
    page.remove(from, page.indexOf(QStringLiteral("]}\n</script>")) + 1 - from);
    page.replace(QStringLiteral("\"name\":\"Lemon Yogurt Loaf\","),
        QStringLiteral("\"name\":\"Lemon Yogurt Loaf\",\"description\":\"A moist loaf that keeps for days "
                       "and tastes of lemon in every bite.\","));
    page.replace(QStringLiteral("<footer>"),
        QStringLiteral(
            "<p>A moist loaf that keeps for days and tastes of lemon in every bite.</p>"
            "<p>Start by whisking the flour and the baking powder together in a large bowl.</p>"
            "<p>Then stir the yogurt and the eggs into the sugar until the batter is smooth.</p>"
            "<p>Bake it until a toothpick comes out clean and let it cool before slicing.</p><footer>"));
    ASSERT_TRUE(controller->readData(page.toUtf8(), DocumentReader::Kind::HTML));
    ASSERT_TRUE(controller->pageRecipe().has_value());
    controller->findAreas();
    const QStringList steps = nonEmptyLines(controller->importBlocks().value("Directions").toString());
    ASSERT_EQ(steps.size(), 4) << steps.join(u'|').toStdString();
    EXPECT_TRUE(steps.first().startsWith(QLatin1String("Preheat the oven")));
}

// Data whose one "ingredient" is the page's keywords: the page's own list is placed and imported.
TEST_F(PageRecipeAreasTest, AKeywordForAListLeavesThePagesListToTheLines)
{
    QString page = kLoafPage;
    // Replaces everything from "recipeIngredient" up to "recipeInstructions" with a one-item array
    // of comma-joined words, keeping the trailing comma and newline so the JSON stays valid. The
    // page's seven list items are expected in its place.
    const qsizetype from = page.indexOf(QStringLiteral("\"recipeIngredient\""));
    page.replace(from, page.indexOf(QStringLiteral("\"recipeInstructions\"")) - from,
        QStringLiteral("\"recipeIngredient\":[\"Lemon, Loaf, Yogurt\"],\n"));
    ASSERT_TRUE(controller->readData(page.toUtf8(), DocumentReader::Kind::HTML));
    controller->findAreas();
    const QStringList ingredients = nonEmptyLines(controller->importBlocks().value("Ingredients").toString());
    ASSERT_EQ(ingredients.size(), 7) << ingredients.join(u'|').toStdString();
    EXPECT_EQ(ingredients.first(), "1 1/2 cups all-purpose flour");
}

TEST_F(PageRecipeAreasTest, NoCloseBoxOfThePlacedAreasHidesALetter)
{
    // Plain text with no page data, so every area comes from the text-only placement.
    controller->readString(QStringLiteral("Lemon Yogurt Loaf\nServes 8\n\n1 1/2 cups all-purpose flour\n"
                                          "2 teaspoons baking powder\n1 cup sugar\n3 eggs\n\n"
                                          "1. Preheat the oven and grease a loaf pan.\n"
                                          "2. Whisk everything together and bake for 50 minutes.\n"));
    controller->findAreas();
    RecipeImportView* view = controller->importView();
    ASSERT_GE(view->areaCount(), 3);
    const QString text = view->string();
    for (const auto& area : view->currentImportAreas()) {
        // The circle drawn in the close box's hit rectangle.
        const QRectF circle(area->closeBoxHitRect().topLeft() + QPointF(5, 5), QSizeF(20, 20));
        // Every non-space character is tested against every area's circle. Each glyph box is
        // shrunk by 1 on each side, so a glyph merely touching the circle does not count.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isSpace())
                continue;
            const QRectF glyph = view->textLayout().boundingRectForGlyphRange({ i, 1 });
            EXPECT_FALSE(circle.intersects(glyph.adjusted(1, 1, -1, -1)))
                << area->key().toStdString() << " hides '" << QString(text.at(i)).toStdString() << "'";
        }
    }
}

// Import takes what the page's own data holds (the name without the heading's words around it,
// the yield and every time as values) for each field whose areas the user left as placed; a field
// the user closed, relabelled or redrew takes the text under the areas.
TEST_F(PageRecipeAreasTest, ImportTakesTheDataForTheFieldsWhoseAreasStandAsPlaced)
{
    // The h1 no longer names the recipe, and the h2 adds "Recipe: " around the name. The area over
    // the name therefore holds extra words that the data's name lacks. The yield line is
    // lengthened for the same reason, and prep and cook times are added beside the total.
    QString page = kPage;
    page.replace(QStringLiteral("<h1>Weeknight Chili</h1>"), QStringLiteral("<h1>Our Family Table</h1>"));
    page.replace(
        QStringLiteral("<h2>Weeknight Chili</h2>"), QStringLiteral("<h2>Recipe: Weeknight Chili</h2>"));
    page.replace(
        QStringLiteral("<p>Serves 4</p>"), QStringLiteral("<p>Serves 4 hungry people, 2 as leftovers</p>"));
    page.replace(QStringLiteral("\"totalTime\":\"PT45M\""),
        QStringLiteral("\"prepTime\":\"PT10M\",\"cookTime\":\"PT35M\",\"totalTime\":\"PT45M\""));
    // The data's own wording of the ingredients, joined by newlines, which is what Import is
    // expected to take while the Ingredients area stands as placed.
    const QString dataIngredients = QStringLiteral("1 tbsp olive oil\n1 onion, chopped\n1 lb ground beef\n"
                                                   "1 (15 oz) can kidney beans, drained\n2 cups crushed "
                                                   "tomatoes\n1 tsp salt");
    // The expected import of the three ISO 8601 durations. For example, PT10M is expected to
    // become "Prep time: 10 minutes", one line per time.
    const QString times
        = QStringLiteral("Prep time: 10 minutes\nCook time: 35 minutes\nTotal time: 45 minutes");
    // Each case edits the placed areas before importing. In "as placed", every field comes from
    // the data. In the closed case, Name drops out entirely. In the relabelled case, Notes takes
    // the page's full yield line.
    const struct {
        const char* name;
        std::function<void(RecipeImportView&)> edit;
        QVariantMap expected;
    } cases[] = {
        { "as placed", [](RecipeImportView&) {},
            { { "Name", "Weeknight Chili" }, { "Yield", "Serves 4" }, { "Time", times },
                { "Ingredients", dataIngredients } } },
        { "the name's area closed",
            [](RecipeImportView& view) {
                for (const auto& area : view.currentImportAreas()) {
                    if (area->key() == QLatin1String("Name"))
                        view.closeArea(area.get());
                }
            },
            { { "Yield", "Serves 4" }, { "Time", times }, { "Ingredients", dataIngredients } } },
        { "the yield's area relabelled as a note",
            [](RecipeImportView& view) {
                for (const auto& area : view.currentImportAreas()) {
                    if (area->key() == QLatin1String("Yield"))
                        area->setKey(QStringLiteral("Notes"));
                }
            },
            { { "Name", "Weeknight Chili" }, { "Notes", "Serves 4 hungry people, 2 as leftovers" },
                { "Time", times }, { "Ingredients", dataIngredients } } },
    };
    for (const auto& c : cases) {
        controller->importView()->clearAreas();
        ASSERT_TRUE(controller->readData(page.toUtf8(), DocumentReader::Kind::HTML)) << c.name;
        controller->findAreas();
        // Shows the Name area covers the "Recipe:" heading, so getting "Weeknight Chili" back in
        // the first case proves the value came from the data.
        ASSERT_TRUE(collected().value("Name").toString().contains(QLatin1String("Recipe:"))) << c.name;
        c.edit(*controller->importView());

        QVariantMap blocks = controller->importBlocks();
        // The steps the page shows, from its text.
        EXPECT_EQ(nonEmptyLines(blocks.take("Directions").toString()).size(), 3) << c.name;
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            *it = it->toString().trimmed();
        EXPECT_EQ(blocks, c.expected) << c.name;
    }
}

// Real pages from the evaluation data, when it is at hand.
class EvaluationPageTest : public PageRecipeAreasTest, public ::testing::WithParamInterface<const char*>
{
};

// Splits the line into compared words once, scores it against each candidate's words with
// SchemaRecipeLocator::similarity, and keeps the highest score. It returns 0 when there are no
// candidates.
double bestSimilarity(const QString& line, const QStringList& candidates)
{
    const QStringList words = SchemaRecipeLocator::comparedWords(line);
    double best = 0;
    for (const QString& candidate : candidates)
        best = std::max(
            best, SchemaRecipeLocator::similarity(words, SchemaRecipeLocator::comparedWords(candidate)));
    return best;
}

TEST_P(EvaluationPageTest, AreasTakeTheRecipeThePageShows)
{
    // The test is skipped rather than failed when the fixture's HTML or its expected JSON cannot
    // be found or opened.
    const QString folder
        = QStringLiteral(KITCHORA_SOURCE_DIR "/../shared/evaldata/recipes/recipe-scrapers/html-fixtures/");
    const QString stem = QString::fromLatin1(GetParam());
    QFile expectedFile(folder + stem + QStringLiteral(".json"));
    if (!QFile::exists(folder + stem + QStringLiteral(".html")) || !expectedFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
    QStringList ingredients;
    for (const QJsonValue& line : expected.value("ingredients").toArray())
        ingredients.append(line.toString());
    QStringList steps;
    for (const QJsonValue& step : expected.value("instructions_list").toArray())
        steps.append(step.toString());

    ASSERT_TRUE(controller->readDataForFilename(folder + stem + QStringLiteral(".html")));
    controller->findAreas();
    const QVariantMap blocks = collected();

    EXPECT_GE(bestSimilarity(blocks.value("Name").toString(), { expected.value("title").toString() }), 0.8)
        << blocks.value("Name").toString().toStdString();
    const QStringList lines = nonEmptyLines(blocks.value("Ingredients").toString());
    // found measures how many expected ingredients have a matching area line, and right measures
    // how many area lines match an expected ingredient. With 10 expected ingredients and 8 lines,
    // at least 9 must be found and at least 6 lines must be right.
    int found = 0;
    for (const QString& ingredient : ingredients)
        found += bestSimilarity(ingredient, lines) >= 0.8;
    int right = 0;
    for (const QString& line : lines)
        right += bestSimilarity(line, ingredients) >= 0.8;
    EXPECT_GE(found, 0.9 * ingredients.size()) << blocks.value("Ingredients").toString().toStdString();
    EXPECT_GE(right, 0.75 * lines.size()) << blocks.value("Ingredients").toString().toStdString();
    // Each step's words under the directions area.
    const QStringList directionWords
        = SchemaRecipeLocator::comparedWords(blocks.value("Directions").toString());
    int covered = 0;
    for (const QString& step : steps) {
        const QStringList words = SchemaRecipeLocator::comparedWords(step);
        int in = 0;
        for (const QString& word : words)
            in += directionWords.contains(word);
        // A step counts as covered when at least 80% of its compared words occur anywhere in the
        // Directions words, not necessarily in order. A step with no compared words never counts.
        covered += !words.isEmpty() && in >= 0.8 * words.size();
    }
    EXPECT_GE(covered, 0.8 * steps.size()) << blocks.value("Directions").toString().toStdString();
}

// Test names are taken from the text before the first '_', with '.' and '-' removed so only
// characters a test name allows remain. For example, "a-b.org__x_1" becomes "aborg".
INSTANTIATE_TEST_SUITE_P(Pages, EvaluationPageTest,
    ::testing::Values("101cookbooks.com__onehundredonecookbooks_1", "archanaskitchen.com__archanaskitchen_1",
        "bake-eat-repeat.com__bakeeatrepeat_1", "barefootcontessa.com__barefootcontessa_1",
        "familyfoodonthetable.com__familyfoodonthetable_2"),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param).section(u'_', 0, 0);
        name.remove(u'.').remove(u'-');
        return name.toStdString();
    });

} // namespace

namespace
{

// A whole page's visible text pasted, from sites the line labels never learned from, when the
// evaluation data is at hand: each is named after its recipe, not a question, a byline, a tool
// or a tip between the story's title and the recipe card.
class PastedPageNameTest : public PageRecipeAreasTest, public ::testing::WithParamInterface<const char*>
{
};

// The page's whole visible text goes through readString with no HTML, so the name can only come
// from the line-based placement. It must score at least 0.8 against the expected title.
TEST_P(PastedPageNameTest, TheNameIsTheRecipes)
{
    const QString folder
        = QStringLiteral(KITCHORA_SOURCE_DIR "/../shared/evaldata/recipes/recipe-scrapers/pages-dev/");
    const QString stem = QString::fromLatin1(GetParam());
    QFile text(folder + QStringLiteral("text/") + stem + QStringLiteral(".txt"));
    QFile expectedFile(folder + stem + QStringLiteral(".json"));
    if (!text.open(QIODevice::ReadOnly) || !expectedFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    const QString title = QJsonDocument::fromJson(expectedFile.readAll()).object().value("title").toString();

    controller->readString(QString::fromUtf8(text.readAll()));
    controller->findAreas();
    const QString name = collected().value("Name").toString();
    EXPECT_GE(bestSimilarity(name, { title }), 0.8) << name.toStdString();
}

// Named the same way as the evaluation pages above.
INSTANTIATE_TEST_SUITE_P(Pages, PastedPageNameTest,
    ::testing::Values("365daysofbakingandmore.com__threesixfivedaysofbakingandmore_2",
        "goodfooddiscoveries.com__goodfooddiscoveries_1", "goodstuff.recipes__goodstuffrecipes_1",
        "realmomnutrition.com__realmomnutrition_1", "simplyquinoa.com__simplyquinoa_1",
        "veganricha.com__veganricha_2"),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param).section(u'_', 0, 0);
        name.remove(u'.').remove(u'-');
        return name.toStdString();
    });

} // namespace
