/*
 * Checks the drawn window chrome and the widgets around it. PolishedChrome's layout and title
 * position are plain geometry from the window size and the piece sizes in kPieces. The window
 * tests set the themed-windows default, post the theming notification and watch the window rebuild
 * or drop its painted background. The rest grab widgets into images and compare pixels: the
 * background view's fill and frame, a gray button's pressed and released bezels, header titles,
 * and a column header against a pane header.
 */
#include "BackgroundView.h"
#include "GrayButton.h"
#include "LineSplitView.h"
#include "NotificationCenter.h"
#include "PolishedChrome.h"
#include "PolishedColumnHeaderCell.h"
#include "PolishedHeader.h"
#include "PolishedSplitView.h"
#include "PolishedWindow.h"
#include "ScratchUserDefaults.h"
#include "Theming.h"

#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace
{

// Left corners 6 wide, right corners 8 (top) and 7 (bottom), top pieces 24 high and bottom pieces
// 34, a 1-wide left edge and a 2-wide right edge: every expected rectangle below derives from
// these.
const PolishedChrome::PieceSizes kPieces {
    { 6, 24 }, { 1, 24 }, { 8, 24 }, // top left, middle, right
    { 6, 34 }, { 1, 34 }, { 7, 34 }, // bottom
    { 1, 1 }, { 2, 1 }, // edges
};

} // namespace

TEST(PolishedChromeTest, PiecesForTwoWidths)
{
    struct Case {
        QSizeF window;
        qreal stripWidth;
        QRectF topStrip, bottomStrip, topRight, bottomRight, middleRight;
    };
    // At 800 by 600: top strip 800 − 6 − 8 = 786 wide from x 6, bottom strip 800 − 6 − 7 = 787,
    // bottom row at 600 − 34 = 566, top right corner at 800 − 8 = 792, bottom right at 800 − 7 =
    // 793, right edge from 800 − 1.
    const QList<Case> cases {
        { { 800, 600 }, 800, { 6, 0, 786, 24 }, { 6, 566, 787, 34 }, { 792, 0, 8, 24 }, { 793, 566, 7, 34 },
            { 799, 0, 2, 600 } },
        // Narrower than 300: the strips are made 300 wide and only their left part is used.
        { { 200, 160 }, 300, { 6, 0, 186, 24 }, { 6, 126, 187, 34 }, { 192, 0, 8, 24 }, { 193, 126, 7, 34 },
            { 199, 0, 2, 160 } },
    };
    // In the 200-wide case the strips on screen are still 200 − 6 − 8 = 186 and 200 − 6 − 7 = 187
    // wide, while stripWidth is 300.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        const PolishedChrome::Layout layout = PolishedChrome::layout(c.window, kPieces);
        EXPECT_EQ(layout.stripWidth, c.stripWidth);
        EXPECT_EQ(layout.topStrip, c.topStrip);
        EXPECT_EQ(layout.bottomStrip, c.bottomStrip);
        EXPECT_EQ(layout.topLeft, QRectF(0, 0, 6, 24));
        EXPECT_EQ(layout.topRight, c.topRight);
        EXPECT_EQ(layout.bottomLeft, QRectF(0, c.window.height() - 34, 6, 34));
        EXPECT_EQ(layout.bottomRight, c.bottomRight);
        EXPECT_EQ(layout.middleLeft, QRectF(0, 0, 1, c.window.height()));
        EXPECT_EQ(layout.middleRight, c.middleRight);
    }
    // The title is centred across the width, (800 − 100) / 2 = 350, and placed 3 points down.
    EXPECT_EQ(PolishedChrome::titleOrigin({ 800, 600 }, { 100, 16 }), QPointF(350, 3));
}

TEST(PolishedChromeTest, MinimumSizeIsClampedTo150)
{
    // Each dimension is raised to 150 on its own; a dimension already past 150 is kept.
    EXPECT_EQ(PolishedChrome::clampedMinimumSize({ 100, 400 }), QSizeF(150, 400));
    EXPECT_EQ(PolishedChrome::clampedMinimumSize({ 10, 20 }), QSizeF(150, 150));
    EXPECT_EQ(PolishedChrome::clampedMinimumSize({ 500, 300 }), QSizeF(500, 300));
    ScratchUserDefaults defaults;
    PolishedWindow window(false, nullptr);
    window.setMinSize({ 100, 400 });
    // setMinSize applies the same clamp to the widget's minimum size.
    EXPECT_EQ(window.minimumSize(), QSize(150, 400));
}

TEST(PolishedWindowTest, FollowsThemingChangesAndPaintsTheTitle)
{
    ScratchUserDefaults defaults;
    defaults.defaults().setBool(true, KRThemedWindows);
    PolishedWindow window;
    window.resize(400, 300);
    window.show();
    window.setTitle(QStringLiteral("Recipes"));
    EXPECT_TRUE(window.themed());
    EXPECT_EQ(window.titleString(), QStringLiteral("Recipes"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Recipes"));
    // While theming is on, the painted background is an image the size of the window.
    ASSERT_EQ(window.background().size(), QSize(400, 300));
    // The top bar's white title is centred near the top; the middle of the window is body colour.
    const QImage& background = window.background();
    // Searches the band where the centred title sits, x 150 to 249 and y 3 to 21, for any pure
    // white pixel.
    bool whiteNearTop = false;
    for (int x = 150; x < 250 && !whiteNearTop; ++x) {
        for (int y = 3; y < 22 && !whiteNearTop; ++y)
            whiteNearTop = background.pixelColor(x, y) == QColor(Qt::white);
    }
    EXPECT_TRUE(whiteNearTop);
    EXPECT_FALSE(background.pixelColor(200, 150) == QColor(Qt::white));

    // Unsaved changes mark the painted title, as they mark the window manager's.
    window.setWindowTitle(window.windowTitle() + QStringLiteral("[*]"));
    // With Qt's [*] placeholder in the title, setWindowModified shows an asterisk in the painted
    // title and repaints the background; clearing the flag gives back the very same pixels.
    const QImage unmarked = window.background();
    window.setWindowModified(true);
    EXPECT_EQ(window.paintedTitle(), QStringLiteral("Recipes*"));
    EXPECT_NE(window.background(), unmarked);
    window.setWindowModified(false);
    EXPECT_EQ(window.paintedTitle(), QStringLiteral("Recipes"));
    EXPECT_EQ(window.background(), unmarked);

    // Each change to the default is followed by the theming notification; unthemed, the window
    // holds no background image and does not fill its background.
    defaults.defaults().setBool(false, KRThemedWindows);
    NotificationCenter::defaultCenter().postNotificationName(KRThemingChanged);
    EXPECT_FALSE(window.themed());
    EXPECT_TRUE(window.background().isNull());
    EXPECT_FALSE(window.autoFillBackground());

    defaults.defaults().setBool(true, KRThemedWindows);
    NotificationCenter::defaultCenter().postNotificationName(KRThemingChanged);
    // After theming returns, a resize rebuilds the background at the new size.
    window.resize(500, 260);
    EXPECT_EQ(window.background().size(), QSize(500, 260));
}

TEST(BackgroundViewTest, GradientFrameAndWhite)
{
    BackgroundView view;
    view.resize(40, 30);
    // By default the view paints plain white with no gradient and no frame; the frame colour is
    // gray even while no frame is drawn.
    EXPECT_FALSE(view.drawsGradientBackground());
    EXPECT_FALSE(view.drawsFrame());
    EXPECT_EQ(view.frameColor(), QColor(Qt::gray));
    QImage plain = view.grab().toImage();
    EXPECT_EQ(plain.pixelColor(20, 15), QColor(Qt::white));

    view.setDrawsFrame(true);
    QImage framed = view.grab().toImage();
    // The frame lies on the outermost pixels: column 0 turns gray while the middle stays white.
    EXPECT_EQ(framed.pixelColor(0, 15), QColor(Qt::gray));
    EXPECT_EQ(framed.pixelColor(20, 15), QColor(Qt::white));

    // A gradient from red to red gives a flat red middle; clearing it with nullopt returns to
    // white.
    view.setGradient(BLGradient::gradientWithBeginningColor(Qt::red, Qt::red));
    EXPECT_TRUE(view.drawsGradientBackground());
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 15), QColor(Qt::red));
    view.setGradient(std::nullopt);
    EXPECT_FALSE(view.drawsGradientBackground());
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 15), QColor(Qt::white));
}

TEST(HeaderTest, EmptyTitlesShowTitle)
{
    PolishedHeader header;
    // A new header shows "Title".
    EXPECT_EQ(header.title(), QStringLiteral("Title"));
    header.setTitle(QStringLiteral("Ingredients"));
    EXPECT_EQ(header.title(), QStringLiteral("Ingredients"));
    // The literal text "(null)" is treated like an empty title.
    header.setTitle(QStringLiteral("(null)"));
    EXPECT_EQ(header.title(), QStringLiteral("Title"));

    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({ QString(), QStringLiteral("Name") });
    PolishedColumnHeaderCell cell;
    cell.setModel(&model);
    // An empty column label falls back to "Title" too.
    EXPECT_EQ(cell.titleForSection(0), QStringLiteral("Title"));
    EXPECT_EQ(cell.titleForSection(1), QStringLiteral("Name"));
}

TEST(GrayButtonTest, PressedAndReleasedPieces)
{
    // The pressed state picks the -P images, the released state the -N ones, for left cap, fill
    // and right cap.
    EXPECT_EQ(GrayButton::bezelImageNames(true),
        (QStringList { "tools-buttonLeft-P.tiff", "tools-buttonFill-P.tiff", "tools-buttonRight-P.tiff" }));
    EXPECT_EQ(GrayButton::bezelImageNames(false),
        (QStringList { "tools-buttonLeft-N.tiff", "tools-buttonFill-N.tiff", "tools-buttonRight-N.tiff" }));
    const QImage pressed = GrayButton::bezel(QRectF(0, 0, 80, 22), true);
    const QImage released = GrayButton::bezel(QRectF(0, 0, 80, 22), false);
    ASSERT_EQ(pressed.size(), QSize(80, 22));
    // The pressed bezel is darker at its centre; a zero-wide rectangle gives a null image.
    EXPECT_LT(pressed.pixelColor(40, 11).lightness(), released.pixelColor(40, 11).lightness());
    EXPECT_TRUE(GrayButton::bezel(QRectF(0, 0, 0, 22), false).isNull());
}

TEST(SplitViewTest, DividerThickness)
{
    LineSplitView line;
    // LineSplitView has a 1-pixel divider; the polished view has none.
    EXPECT_EQ(line.handleWidth(), 1);
    PolishedSplitView polished;
    EXPECT_EQ(polished.handleWidth(), 0);
    EXPECT_EQ(PolishedSplitView::dividerThickness(), 0);
}

TEST(HeaderTest, ColumnHeaderLinesUpWithAPaneHeaderAndKeepsItsSortIndicator)
{
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Rating") });
    QTableView table;
    auto* columns = new PolishedColumnHeaderCell(Qt::Horizontal, &table);
    table.setHorizontalHeader(columns);
    table.setModel(&model);
    table.setSortingEnabled(true);
    table.resize(300, 200);
    table.show();
    PolishedHeader pane;
    // The column header is as tall as a pane header, so the two line up side by side.
    EXPECT_EQ(columns->sizeHint().height(), pane.sizeHint().height());

    // The last point of height shows the header image's bottom line, like a pane header's.
    pane.resize(300, pane.sizeHint().height());
    const QImage paneImage = pane.grab().toImage();
    // The pane's bottom row and a point inside its body give the colours the column header must
    // match at the same places.
    const QColor paneLine = paneImage.pixelColor(2, paneImage.height() - 1);
    const QColor paneBody = paneImage.pixelColor(2, 2);
    columns->setSortIndicator(1, Qt::AscendingOrder);
    const QImage image = columns->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, image.height() - 1), paneLine);
    EXPECT_EQ(image.pixelColor(2, 2), paneBody);

    // The indicator shows in the sorted column only.
    columns->setSortIndicatorShown(false);
    // image was grabbed with the indicator on column 1; this grab has none, so any difference
    // comes from the indicator.
    const QImage unsorted = columns->grab().toImage();
    auto differsIn = [&](int section) {
        // Scans every pixel of the section's span in the viewport, at full height, and stops at
        // the first difference.
        const int x0 = columns->sectionViewportPosition(section);
        for (int x = x0; x < x0 + columns->sectionSize(section); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) != unsorted.pixelColor(x, y))
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(differsIn(0));
    EXPECT_TRUE(differsIn(1));
}
