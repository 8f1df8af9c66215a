/*
 * Tests an import area, a labelled frame over the text in the import view. They check which event
 * a mouse press gives by where it lands, how the frame colour follows the label, and how a label
 * is chosen from the grid inside a roomy area or the pop-up beside a narrow one. They also check
 * where the label tab goes so it covers no text and no other area, and how a new frame snaps to
 * the text lines. Each test builds an ImportViewHarness, adds areas to its view, and reads
 * geometry and results back from the area. Its gesture presses at one point and, as the tests'
 * messages show, releases on the last listed point, or on the pressed one when the list is empty.
 */
#include "ImportViewFixture.h"
#include "Log.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace
{

// Formats a rect as "(x, y, w, h)", so that a failed comparison prints the coordinates that
// differ.
std::string rectText(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// Keeps the menu's order, so comparing against a QStringList also checks the order in which the
// labels are offered.
QStringList titles(const QList<ImportArea::MenuItem>& items)
{
    QStringList result;
    for (const auto& item : items)
        result.append(item.title);
    return result;
}

// The grid's first four cells follow bigLabels: cell 1 is Ingredients and cell 3 is Notes. Cell 4
// is "More". The pop-up's rows follow smallLabels, with "More" as an eighth row.
const QStringList bigLabels { "Description", "Ingredients", "Directions", "Notes" };
const QStringList smallLabels { "Name", "Description", "From", "Time", "Yield", "Category", "Cuisine" };

} // namespace

TEST(ImportAreaTest, PressKindsByWhereThePressLands)
{
    ImportViewHarness harness;
    // A defined area, so no grid covers its body.
    auto area = harness.add(QRectF(100, 100, 200, 100), "Name");
    // The grabber is 16 square and flush with the bottom-right corner: 300 - 16 = 284 and 200 - 16
    // = 184.
    EXPECT_EQ(area->grabberHitRect(), QRectF(284, 184, 16, 16));
    // The close box is 30 square, starting 16 left and 14 above the top-left corner, so it reaches
    // (114, 116) and overlaps the body.
    EXPECT_EQ(area->closeBoxHitRect(), QRectF(84, 86, 30, 30));
    // Checked as non-empty first, so the "label tab" case below never presses the centre of an
    // empty rect.
    const QRectF tab = area->keyAreaRect();
    ASSERT_FALSE(tab.isEmpty());
    // Beside the frame's first line, clear of the marked text.
    EXPECT_EQ(tab.left(), 304);
    // With the left of 304, the tab starts 4 points past the frame's right edge at 300 and level
    // with its top at 100.
    EXPECT_EQ(tab.top(), 100);

    // Some points lie in two parts at once. (105, 105) is in both the close box and the body, and
    // (295, 195) is in both the grabber and the body, so these cases fix which part wins. x 83 is
    // one point short of the close box's left edge at 84.
    const struct {
        const char* where;
        QPointF point;
        ImportArea::EventType kind;
    } cases[] = {
        { "close box, 16 left and 14 above the corner", QPointF(84.5, 86.5), ImportArea::CloseEvent },
        { "close box over the body", QPointF(105, 105), ImportArea::CloseEvent },
        { "just left of the close box", QPointF(83, 100), ImportArea::NoEvent },
        { "resize grabber", QPointF(295, 195), ImportArea::ResizeEvent },
        { "body", QPointF(200, 150), ImportArea::MoveEvent },
        { "label tab", tab.center(), ImportArea::MenuEvent },
        { "far away", QPointF(400, 400), ImportArea::NoEvent },
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so the "no event!" line is checked against this press alone.
        // It must appear exactly when the kind is NoEvent.
        Log::Capture log;
        EXPECT_EQ(area->eventTypeForMouseDownAtPoint(c.point), c.kind) << c.where;
        EXPECT_EQ(log.contains("eventTypeForMouseDownAtPoint: no event!"), c.kind == ImportArea::NoEvent)
            << c.where;
    }
}

TEST(ImportAreaTest, ListFieldsAreYellowOthersBlue)
{
    ImportViewHarness harness;
    auto area = harness.add(QRectF(100, 100, 200, 100));
    // Added without a key, the area has no label and is drawn blue.
    EXPECT_FALSE(area->isDefined());
    EXPECT_EQ(area->frameColor(), ImportArea::blueFrameColor());
    const struct {
        const char* key;
        QColor colour;
    } cases[] = {
        { "Notes", ImportArea::yellowFrameColor() },
        { "Description", ImportArea::blueFrameColor() },
        { "Ingredients", ImportArea::yellowFrameColor() },
        { "Name", ImportArea::blueFrameColor() },
        { "Directions", ImportArea::yellowFrameColor() },
        { "Time", ImportArea::blueFrameColor() },
    };
    // The same area is relabelled in turn, alternating yellow and blue, so each setKey must
    // recolour the frame rather than keep the last colour.
    for (const auto& c : cases) {
        area->setKey(c.key);
        EXPECT_TRUE(area->isDefined());
        EXPECT_EQ(area->frameColor(), c.colour) << c.key;
    }
}

TEST(ImportAreaTest, GridChoosesOnlyWhenReleasedOnThePressedCell)
{
    ImportViewHarness harness;
    // A 500 by 300 area is roomy enough for the grid of labels inside it.
    auto area = harness.add(QRectF(50, 50, 500, 300));
    ASSERT_TRUE(area->gridFits());
    const QPointF ingredients = area->gridCellRect(1).center();
    const QPointF notes = area->gridCellRect(3).center();

    // Pressed on Ingredients and released on Notes: no label is set, and both pressed-cell indexes
    // go back to -1.
    harness.gesture(ingredients, { notes });
    EXPECT_FALSE(area->isDefined()) << "released on another cell";
    EXPECT_EQ(area->clickIndex(), -1);
    EXPECT_EQ(area->currentEventIndex(), -1);

    harness.gesture(ingredients, {});
    EXPECT_TRUE(area->isDefined());
    EXPECT_EQ(area->key(), "Ingredients");
}

TEST(ImportAreaTest, MoreOffersTheOtherSetOfLabels)
{
    ImportViewHarness harness;
    // The grid's "More" (inside the area) offers the small labels.
    auto roomy = harness.add(QRectF(50, 50, 500, 300));
    ASSERT_TRUE(roomy->gridFits());
    // Cell 4 is the grid's "More". It sets no key; it hands the area and its menu to the harness.
    harness.view.mouseDownAtPoint(roomy->gridCellRect(4).center());
    harness.view.mouseUpAtPoint(roomy->gridCellRect(4).center());
    EXPECT_EQ(harness.menuArea, roomy.get());
    EXPECT_EQ(titles(harness.menuItems), smallLabels);

    // The pop-up's "More" (beside the area) offers the big ones.
    auto narrow = harness.add(QRectF(50, 400, 60, 40));
    ASSERT_FALSE(narrow->gridFits());
    // A 60 by 40 area has no room for a grid, so its pop-up exists only once the view lays the
    // pop-ups out.
    harness.view.layoutChoicePopups();
    ASSERT_TRUE(narrow->hasPopup());
    const QRectF popup = narrow->popupRect();
    // Rows are cellHeight tall, so 7.5 rows down is the middle of the eighth row, "More", after
    // the seven small labels.
    const QPointF more(popup.center().x(), popup.top() + 7.5 * narrow->cellHeight());
    harness.gesture(more, {});
    EXPECT_EQ(harness.menuArea, narrow.get());
    EXPECT_EQ(titles(harness.menuItems), bigLabels);

    // Either way the chosen label defines the area.
    narrow->menuChoice("Directions");
    EXPECT_EQ(narrow->key(), "Directions");
    EXPECT_EQ(narrow->frameColor(), ImportArea::yellowFrameColor());
}

TEST(ImportAreaTest, NarrowAreaChoosesFromThePopupBesideIt)
{
    ImportViewHarness harness;
    auto area = harness.add(QRectF(100, 300, 60, 40));
    harness.view.layoutChoicePopups();
    ASSERT_TRUE(area->hasPopup());
    const QRectF popup = area->popupRect();
    // The area's right edge is 100 + 60 = 160, and the pop-up starts 5 further, at 165.
    EXPECT_EQ(popup.left(), 165) << "right of the area, 5 points off";
    EXPECT_EQ(popup.width(), area->widestSmallChoice());
    // Eight rows: the seven small labels and "More".
    EXPECT_EQ(popup.height(), 8 * area->cellHeight());

    // 3.5 rows down is the middle of row 3. smallLabels[3] is "Time".
    const QPointF time(popup.center().x(), popup.top() + 3.5 * area->cellHeight());
    // The pop-up lies outside the frame, yet a press there counts as on area 0, the only one.
    EXPECT_EQ(harness.view.importAreaContainingPoint(time), 0);
    harness.gesture(time, {});
    EXPECT_EQ(area->key(), "Time");
    EXPECT_FALSE(area->flyoutContainsPoint(time)) << "a defined area shows no pop-up";
}

TEST(ImportAreaTest, LabelMenuOfADefinedAreaFromItsTabOnly)
{
    ImportViewHarness harness;
    auto area = harness.add(QRectF(100, 100, 300, 100), "Notes");
    // The menu comes only from the tab of a defined area. At a body point it is empty, as checked
    // below.
    const QList<ImportArea::MenuItem> items = area->menuForPoint(area->keyAreaRect().center());
    // Both label sets together, sorted, with Description appearing once.
    EXPECT_EQ(titles(items),
        QStringList({ "Category", "Cuisine", "Description", "Directions", "From", "Ingredients", "Name",
            "Notes", "Time", "Yield" }));
    for (const auto& item : items)
        EXPECT_EQ(item.checked, item.title == "Notes") << item.title.toStdString();
    EXPECT_TRUE(area->menuForPoint(QPointF(300, 120)).isEmpty()) << "body, not the tab";
}

TEST(ImportAreaTest, ALabelIsShownWholeHoweverNarrowItsArea)
{
    ImportViewHarness harness;
    auto wide = harness.add(QRectF(100, 100, 300, 100), "Notes");
    EXPECT_TRUE(wide->showDisclosure());
    auto narrow = harness.add(QRectF(100, 300, 8, 100), "Ingredients");
    QFont bold;
    bold.setBold(true);
    // The tab's width is set by its bold label plus 20, whatever the frame's width. Here the frame
    // is only 8 points wide.
    EXPECT_EQ(narrow->keyAreaRect().width(), QFontMetricsF(bold).horizontalAdvance("Ingredients") + 20);
    EXPECT_TRUE(narrow->showDisclosure());
}

// Where a label tab goes over a text laid out 8 points a letter, 20 a line, from (30, 30): never
// over a letter, another area or its close box.
TEST(ImportAreaTest, TheLabelTabCoversNoTextNoAreaAndNoCloseBox)
{
    // Some lines are padded with dots to run to the window's edge, leaving no room beside them.
    const QString text = QStringLiteral("Loaf\n"
                                        "Serves 4\n"
                                        "Time 1 hour\n"
                                        "2 cups flour and a long line beyond the name of it.......\n"
                                        "1 egg\n"
                                        "\n"
                                        "A story that runs on across the window to its edge.......\n"
                                        "\n"
                                        "Pudding\n"
                                        "A layered cake that bakes its own sauce, for the edge....\n"
                                        "and its last line also runs on to the window's edge......\n"
                                        "5 from 18 votes\n");
    // indexOf finds the first match, so each line passed here must first occur where the area is
    // meant to go.
    const auto lineOf = [&text](const QString& line) {
        const qsizetype at = text.indexOf(line);
        return Range { at, line.size() };
    };
    // The view window is 520 by 800.
    ImportViewHarness harness(text, QRectF(0, 0, 520, 800));
    const auto place = [&](const QString& line, const QString& key) {
        auto area = ImportArea::areaOverText(lineOf(line), &harness.view);
        area->setKey(key);
        harness.view.addArea(area);
        return area;
    };
    const auto name = place("Loaf", "Name");
    const auto yield = place("Serves 4", "Yield");
    const auto time = place("Time 1 hour", "Time");
    // The long line plus the short "1 egg" under it, so the frame is as wide as the long line and
    // has room inside it, right of "1 egg".
    const QString wide = "2 cups flour and a long line beyond the name of it.......\n1 egg";
    const auto ingredients = place(wide, "Ingredients");
    const auto full = place("A story that runs on across the window to its edge.......", "Description");
    const auto crowded = place("A layered cake that bakes its own sauce, for the edge....\n"
                               "and its last line also runs on to the window's edge......",
        "Description");
    // A second layout over the same text gives each letter's box for comparing with the tabs.
    const FakeImportTextLayout layout(text);

    const struct {
        const char* name;
        std::shared_ptr<ImportArea> area;
        const char* where;
    } cases[] = {
        { "a short line", name, "beside" },
        { "a line with the next one below it", yield, "beside" },
        { "a line above another area", time, "beside" },
        { "a list whose last line is short", ingredients, "inside" },
        { "a line as wide as the text", full, "under" },
        { "lines as wide as the text with a line below", crowded, "above" },
    };
    for (const auto& c : cases) {
        const QRectF tab = c.area->keyAreaRect();
        const QRectF frame = c.area->frame();
        // Beside is tested first, then inside, then above. Anything else counts as under.
        const char* where = tab.left() >= frame.right() ? "beside"
            : frame.contains(tab)                       ? "inside"
            : tab.bottom() <= frame.top()               ? "above"
                                                        : "under";
        EXPECT_STREQ(where, c.where) << c.name;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Each glyph box is shrunk by 2 at top and bottom, so a tab that only touches a line's
            // edge is not counted as over it. Zero-width glyphs, such as newlines, are skipped.
            const QRectF glyph = layout.boundingRectForGlyph(i).adjusted(0, 2, 0, -2);
            EXPECT_FALSE(glyph.width() > 0 && glyph.intersects(tab)) << c.name << ": over letter " << i;
        }
        for (const auto& other : harness.view.currentImportAreas()) {
            if (other == c.area)
                continue;
            // Other areas' frames are shrunk by 2 on each side, so a tab that only touches a frame
            // passes.
            EXPECT_FALSE(tab.intersects(other->closeBoxRect())) << c.name;
            EXPECT_FALSE(tab.intersects(other->frame().adjusted(2, 2, -2, -2))) << c.name;
        }
    }
}

TEST(ImportAreaTest, SnapsToTheLinesItTouches)
{
    QString text;
    // Ten lines, each 20 points high from y 30, so the text ends at y 230.
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("line %1 of the text\n").arg(i);
    ImportViewHarness harness(text);
    // Lines are 20 points high from y 30: line 0 is 30..50, line 1 50..70, line 2 70..90.
    const struct {
        const char* name;
        QRectF proposed;
        QRectF snapped;
    } cases[] = {
        { "inside one line: down to its bottom", QRectF(40, 35, 200, 10), QRectF(40, 35, 200, 15) },
        { "top near the first line's top", QRectF(40, 32, 200, 45), QRectF(40, 30, 200, 60) },
        { "top near the next line's top", QRectF(40, 47, 200, 40), QRectF(40, 50, 200, 40) },
        { "x and width stay", QRectF(13, 52, 77, 30), QRectF(13, 50, 77, 40) },
        { "below the text: as proposed", QRectF(40, 500, 100, 30), QRectF(40, 500, 100, 30) },
    };
    for (const auto& c : cases) {
        auto area = ImportArea::areaWithFrame(c.proposed, true, &harness.view);
        // Compared as text, so a failure shows both rects' numbers.
        EXPECT_EQ(rectText(area->frame()), rectText(c.snapped)) << c.name;
    }
}
