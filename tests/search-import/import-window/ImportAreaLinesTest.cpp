// What an import area covers is what gets imported: every line it lies across, even partly,
// whole. Driven on the real window: the text read from each kind of document, areas placed by
// the window or drawn with the mouse, the Import button, and the recipe read back from the store.

#include "DocumentReader.h"
#include "ImportController.h"
#include "ImportFixture.h"
#include "ImportWindowOutlets.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace
{

const QString kName = QStringLiteral("Lemon Herb Chicken");
const QStringList kIngredients = {
    QStringLiteral("4 chicken breasts"),
    QStringLiteral("2 tablespoons olive oil"),
    QStringLiteral("1 lemon, juiced"),
    QStringLiteral("3 cloves garlic, minced"),
    QStringLiteral("1 teaspoon dried thyme"),
    QStringLiteral("1/2 teaspoon salt"),
};
// The second is long enough to wrap in the window: a paragraph is one line of the text.
const QStringList kDirections = {
    QStringLiteral("Preheat the oven to 400 degrees F."),
    QStringLiteral("Rub the chicken all over with the olive oil, the garlic, the thyme and the salt, then "
                   "lay the pieces side by side in a shallow baking dish."),
    QStringLiteral("Whisk the lemon juice and drizzle it over the chicken."),
    QStringLiteral("Bake for 25 minutes, until the juices run clear."),
};

QStringList recipeLines()
{
    return QStringList { kName, QStringLiteral("Serves 4"), QString(), QStringLiteral("Ingredients") }
    + kIngredients + QStringList { QString(), QStringLiteral("Directions") } + kDirections;
}

QByteArray plainDocument()
{
    return recipeLines().join(u'\n').toUtf8() + '\n';
}

QByteArray rtfDocument()
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";
    for (const QString& line : recipeLines())
        rtf += line.toLatin1() + "\\par\n";
    return rtf + "}";
}

QByteArray htmlDocument()
{
    QByteArray html = "<html><body><h1>" + kName.toUtf8() + "</h1><p>Serves 4</p><h2>Ingredients</h2><p>";
    for (const QString& line : kIngredients)
        html += line.toUtf8() + "<br>";
    html += "</p><h2>Directions</h2>";
    for (const QString& step : kDirections)
        html += "<p>" + step.toUtf8() + "</p>";
    return html + "</body></html>";
}

QByteArray pdfDocument()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(9);
    painter.setFont(font);
    int y = 40;
    for (const QString& line : recipeLines()) {
        if (!line.isEmpty())
            painter.drawText(40, y, line);
        y += 14;
    }
    painter.end();
    return bytes;
}

// The paragraphs (lines up to a line end) of the view's text that have a laid-out line lying
// across the frame by more than a point, from the view's own document.
QStringList linesCoveredBy(const QTextDocument* document, const QRectF& frame)
{
    QStringList covered;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QRectF line = block.layout()->lineAt(i).naturalTextRect().translated(origin);
            if (std::min(line.bottom(), frame.bottom()) - std::max(line.top(), frame.top()) > 1.0) {
                covered.append(block.text().trimmed());
                break;
            }
        }
    }
    return covered;
}

QStringList nonEmpty(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept;
}

void PrintTo(const struct Case& c, std::ostream* out);

// Lists compared as text, one item a line, so a failure reads.
std::string joined(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

enum class Placing { Automatic, TopDown, BottomUp, FromMidLine };

struct Case {
    const char* name;
    DocumentReader::Kind kind;
    QByteArray (*document)();
    Placing placing;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ImportAreaLinesTest : public ImportFixture, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        controller = std::make_unique<ImportController>(withStore(services));
        controller->importWindow()->resize(760, 1000);
        controller->importWindow()->show();
        view = controller->importView();
    }

    QTextDocument* document() const { return view->document(); }
    QWidget* viewport() const { return view->viewport(); }

    // The rectangle of the text's line (document coordinates) that holds `text`.
    QRectF lineOf(const QString& text) const
    {
        const qsizetype at = view->string().indexOf(text);
        EXPECT_GE(at, 0) << text.toStdString() << " in " << view->string().toStdString();
        if (at < 0)
            return {};
        return view->textLayout().boundingRectForGlyphRange({ at, text.size() });
    }

    QPoint onScreen(QPointF point) const { return (point - view->visibleRect().topLeft()).toPoint(); }

    // A drag with the mouse on the view, the button held along the way.
    void drag(QPointF from, QPointF to)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, onScreen(from));
        QTest::mouseMove(viewport(), onScreen((from + to) / 2));
        QTest::mouseMove(viewport(), onScreen(to));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, onScreen(to));
    }

    void click(QPointF at)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, onScreen(at));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, onScreen(at));
    }

    // Draws an area over the lines from the one holding `first` to the one holding `last` and
    // picks its field from the grid.
    ImportArea* drawArea(Placing placing, const QString& first, const QString& last, const QString& field)
    {
        const QRectF top = lineOf(first);
        const QRectF bottom = lineOf(last);
        const double middleOfTop = top.center().y();
        const double middleOfBottom = bottom.center().y();
        // Wide enough for the grid of fields.
        const double right = top.left() + 460;
        switch (placing) {
        case Placing::TopDown:
            drag(QPointF(top.left() - 8, middleOfTop), QPointF(right, middleOfBottom));
            break;
        case Placing::BottomUp:
            drag(QPointF(right, middleOfBottom), QPointF(top.left() - 8, middleOfTop));
            break;
        case Placing::FromMidLine:
            // From inside a word of the first line, down to the middle of the last one.
            drag(QPointF(top.center().x() + 3, top.top() + top.height() * 0.4),
                QPointF(right, middleOfBottom));
            break;
        case Placing::Automatic:
            break;
        }
        const auto areas = view->currentImportAreas();
        EXPECT_FALSE(areas.isEmpty());
        if (areas.isEmpty())
            return nullptr;
        ImportArea* area = areas.last().get();
        const int index = int(area->bigChoices().indexOf(field));
        EXPECT_TRUE(area->gridFits()) << field.toStdString();
        if (index < 0 || !area->gridFits())
            return nullptr;
        click(area->gridCellRect(index).center());
        EXPECT_EQ(area->key(), field);
        return area;
    }

    // The title line, drawn over and named from the small pop-up beside it.
    void drawName()
    {
        const QRectF line = lineOf(kName);
        drag(line.topLeft() + QPointF(-6, 2), line.bottomRight() + QPointF(6, -2));
        ImportArea* area = view->currentImportAreas().last().get();
        ASSERT_TRUE(area->hasPopup());
        click(QPointF(area->popupRect().center().x(), area->popupRect().top() + area->cellHeight() / 2));
        ASSERT_EQ(area->key(), "Name");
    }

    ImportArea* areaFor(const QString& key) const
    {
        for (const auto& area : view->currentImportAreas()) {
            if (area->key() == key)
                return area.get();
        }
        return nullptr;
    }

    std::string describeAreas() const
    {
        QString text = view->string() + u'\n';
        for (const auto& area : view->currentImportAreas()) {
            const QRectF f = area->frame();
            text += QStringLiteral("%1 (%2, %3, %4, %5)\n")
                        .arg(area->key())
                        .arg(f.x())
                        .arg(f.y())
                        .arg(f.width())
                        .arg(f.height());
        }
        return text.toStdString();
    }

    std::unique_ptr<ImportController> controller;
    RecipeImportView* view = nullptr;
};

TEST_P(ImportAreaLinesTest, EveryLineAnAreaCoversIsImportedWhole)
{
    const Case& c = GetParam();
    ASSERT_TRUE(controller->readData(c.document(), c.kind));
    // The window places its areas on text that has none yet, as after a paste or an open.
    // It names the recipe by itself too; the user draws the name over the text otherwise.
    if (c.placing == Placing::Automatic)
        controller->findAreas();
    else
        ASSERT_NO_FATAL_FAILURE(drawName());
    if (c.placing != Placing::Automatic) {
        ASSERT_TRUE(
            drawArea(c.placing, kIngredients.first(), kIngredients.last(), QStringLiteral("Ingredients")));
        ASSERT_TRUE(
            drawArea(c.placing, kDirections.first(), kDirections.last(), QStringLiteral("Directions")));
    }
    ImportArea* ingredientsArea = areaFor(QStringLiteral("Ingredients"));
    ImportArea* directionsArea = areaFor(QStringLiteral("Directions"));
    ASSERT_TRUE(ingredientsArea && directionsArea) << describeAreas();
    // What is imported must be the lines each area lies across. Drawn areas lie across the lines
    // meant; the window's own areas find them all, the short first and last steps included.
    const QStringList ingredientLines = nonEmpty(linesCoveredBy(document(), ingredientsArea->frame()));
    const QStringList directionLines = nonEmpty(linesCoveredBy(document(), directionsArea->frame()));
    EXPECT_EQ(joined(ingredientLines), joined(kIngredients)) << describeAreas();
    EXPECT_EQ(joined(directionLines), joined(kDirections)) << describeAreas();
    EXPECT_EQ(joined(nonEmpty(linesCoveredBy(document(), areaFor(QStringLiteral("Name"))->frame()))),
        kName.toStdString());

    ASSERT_TRUE(controller->importButton()->isEnabled());
    QTest::mouseClick(controller->importButton(), Qt::LeftButton);
    ASSERT_FALSE(context->hasChanges()) << "saved";

    // Read back from the store file.
    ASSERT_NO_FATAL_FAILURE(openStack());
    const QList<ManagedObject*> recipes = fetchAll(QStringLiteral("Recipe"));
    ASSERT_EQ(recipes.size(), 1);
    auto* recipe = dynamic_cast<RecipeMO*>(recipes.first());
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("name")).toString(), kName);
    EXPECT_EQ(joined(itemTexts(recipe, QStringLiteral("ingredients"))), joined(ingredientLines));
    EXPECT_EQ(joined(itemTexts(recipe, QStringLiteral("directions"))), joined(directionLines));
    // Stored as imported: no defaults, and the list no area filled holds one blank item.
    EXPECT_FALSE(recipe->valueForKey(QStringLiteral("defaultValues")).toBool());
    EXPECT_EQ(itemTexts(recipe, QStringLiteral("notes")), QStringList { QString() });
}

QByteArray (*const plain)() = plainDocument;
QByteArray (*const rtf)() = rtfDocument;
QByteArray (*const html)() = htmlDocument;
QByteArray (*const pdf)() = pdfDocument;

using K = DocumentReader::Kind;
INSTANTIATE_TEST_SUITE_P(Documents, ImportAreaLinesTest,
    ::testing::Values(Case { "PlainAutomatic", K::PlainText, plain, Placing::Automatic },
        Case { "PlainTopDown", K::PlainText, plain, Placing::TopDown },
        Case { "PlainBottomUp", K::PlainText, plain, Placing::BottomUp },
        Case { "PlainFromMidLine", K::PlainText, plain, Placing::FromMidLine },
        Case { "RTFAutomatic", K::RTF, rtf, Placing::Automatic },
        Case { "RTFTopDown", K::RTF, rtf, Placing::TopDown },
        Case { "RTFBottomUp", K::RTF, rtf, Placing::BottomUp },
        Case { "RTFFromMidLine", K::RTF, rtf, Placing::FromMidLine },
        Case { "HTMLAutomatic", K::HTML, html, Placing::Automatic },
        Case { "HTMLTopDown", K::HTML, html, Placing::TopDown },
        Case { "HTMLBottomUp", K::HTML, html, Placing::BottomUp },
        Case { "HTMLFromMidLine", K::HTML, html, Placing::FromMidLine },
        Case { "PDFAutomatic", K::PDF, pdf, Placing::Automatic },
        Case { "PDFTopDown", K::PDF, pdf, Placing::TopDown },
        Case { "PDFBottomUp", K::PDF, pdf, Placing::BottomUp },
        Case { "PDFFromMidLine", K::PDF, pdf, Placing::FromMidLine }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

using ImportAreaReflowTest = ImportAreaLinesTest;

// The window grows after it placed its areas: the long step no longer wraps, and the lines below
// move up. The areas follow their lines and import them, whole.
TEST_F(ImportAreaReflowTest, AreasPlacedBeforeTheWindowWidensTakeTheLinesTheyNowLieAcross)
{
    controller->importWindow()->resize(520, 1000);
    ASSERT_TRUE(controller->readData(plainDocument(), DocumentReader::Kind::PlainText));
    controller->findAreas();
    ImportArea* directionsArea = areaFor(QStringLiteral("Directions"));
    ASSERT_TRUE(directionsArea) << describeAreas();
    controller->importWindow()->resize(1400, 1000);
    QApplication::processEvents();
    const QRectF longStep = lineOf(kDirections.at(1));
    ASSERT_TRUE(directionsArea->frame().contains(longStep)) << describeAreas();
    const QStringList covered = nonEmpty(linesCoveredBy(document(), directionsArea->frame()));
    ASSERT_TRUE(covered.contains(kDirections.at(1))) << describeAreas();

    QTest::mouseClick(controller->importButton(), Qt::LeftButton);

    const QList<ManagedObject*> recipes = fetchAll(QStringLiteral("Recipe"));
    ASSERT_EQ(recipes.size(), 1);
    auto* recipe = dynamic_cast<RecipeMO*>(recipes.first());
    EXPECT_EQ(joined(itemTexts(recipe, QStringLiteral("directions"))), joined(covered));
    EXPECT_EQ(joined(covered), joined(kDirections));
    EXPECT_EQ(joined(itemTexts(recipe, QStringLiteral("ingredients"))), joined(kIngredients));
}

} // namespace
