/*
 * Checks the picture well: how a double-click is routed, and how the panel or the well is resized
 * to fit a new picture. It covers an editable well taking a dropped picture, and the fixed layout
 * of the tilted clip view and its magnet.
 */
#include "PictureWell.h"

#include "MagnetClipView.h"
#include "MagnetView.h"
#include "RecipeImageView.h"

#include <QApplication>
#include <QMainWindow>
#include <QMimeData>
#include <gtest/gtest.h>

using PictureWell::DoubleClick;

TEST(PictureWellTest, DoubleClickRouting)
{
    // With the first argument false the result is always close-then-add. With it true, the second
    // argument picks add (true) or show (false). The well's calls below follow the same table,
    // driven by its panel flag and its default predicate.
    EXPECT_EQ(PictureWell::doubleClickAction(true, false), DoubleClick::ShowImagePanel);
    EXPECT_EQ(PictureWell::doubleClickAction(true, true), DoubleClick::AddImage);
    EXPECT_EQ(PictureWell::doubleClickAction(false, false), DoubleClick::CloseImagePanelAndAddImage);
    EXPECT_EQ(PictureWell::doubleClickAction(false, true), DoubleClick::CloseImagePanelAndAddImage);

    RecipeImageView well;
    QStringList calls;
    bool isDefault = true;
    well.setActions({ [&](RecipeImageView* sender) { calls.append(sender == &well ? "show" : "show?"); },
        [&] { calls.append("close"); }, [&] { calls.append("add"); }, [&] { return isDefault; } });
    well.setOpensImagePanel(true);
    well.doubleClicked();
    isDefault = false;
    well.doubleClicked();
    well.setOpensImagePanel(false);
    well.doubleClicked();
    EXPECT_EQ(calls, (QStringList { "add", "show", "close", "add" }));
}

TEST(PictureWellTest, PanelKeepsItsTopAndCentre)
{
    struct Case {
        QRect panel;
        QSize content;
        QRect expected;
    };
    // The panel keeps its top and horizontal centre. In the first case the centre x is 100 + 64 =
    // 164, so a width of 300 starts at 164 − 150 = 14. In the third, 50.5 − 25.5 gives 25.
    const QList<Case> cases {
        { { 100, 80, 128, 128 }, { 300, 200 }, { 14, 80, 300, 200 } },
        { { 100, 80, 300, 200 }, { 100, 100 }, { 200, 80, 100, 100 } },
        { { 0, 0, 101, 50 }, { 51, 50 }, { 25, 0, 51, 50 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureWell::panelGeometryForContentSize(c.panel, c.content), c.expected);

    QMainWindow panel;
    auto* well = new RecipeImageView;
    panel.setCentralWidget(well);
    panel.setGeometry(100, 80, 128, 128);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    well->setObjectValue(picture);
    // As a window's central widget, the well resizes the whole window around the picture.
    EXPECT_EQ(panel.geometry(), QRect(14, 80, 300, 200));

    // A well inside other views only changes its own size.
    QWidget page;
    page.resize(500, 500);
    auto* inner = new RecipeImageView(&page);
    inner->setGeometry(10, 10, 128, 128);
    inner->setObjectValue(picture);
    EXPECT_EQ(inner->geometry(), QRect(10, 10, 300, 200));
    EXPECT_EQ(page.size(), QSize(500, 500));
    inner->setObjectValue(QImage());
    // An empty image leaves the well at the size of the last picture.
    EXPECT_EQ(inner->size(), QSize(300, 200));
}

TEST(PictureWellTest, EditableWellTakesADroppedPicture)
{
    RecipeImageView well;
    QImage taken;
    QObject::connect(&well, &RecipeImageView::imageChanged, [&](const QImage& image) { taken = image; });
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QMimeData data;
    data.setImageData(picture);
    // A well that is not editable refuses the drop and emits nothing. Once editable it accepts
    // drops, refuses text, and takes the image, emitting imageChanged.
    EXPECT_FALSE(well.takeDroppedData(&data));
    EXPECT_TRUE(taken.isNull());
    well.setEditable(true);
    EXPECT_TRUE(well.acceptDrops());
    QMimeData text;
    text.setText(QStringLiteral("not a picture"));
    EXPECT_FALSE(well.takeDroppedData(&text));
    EXPECT_TRUE(well.takeDroppedData(&data));
    EXPECT_EQ(taken.size(), QSize(20, 10));
    EXPECT_EQ(well.image().size(), QSize(20, 10));
}

TEST(MagnetClipViewTest, WellAndClipPlacement)
{
    MagnetClipView clip;
    const QRectF well = clip.imageViewFrame();
    // The well is a 128-pixel square at x 10, with 35 pixels below it. The clip and the well are
    // both turned −3 degrees.
    EXPECT_EQ(well.size(), QSizeF(128, 128));
    EXPECT_EQ(well.x(), 10.0);
    EXPECT_EQ(clip.height() - well.bottom(), 35.0);
    EXPECT_EQ(clip.rotation(), -3.0);
    EXPECT_EQ(clip.imageView()->rotation(), -3.0);
    EXPECT_TRUE(clip.imageView()->opensImagePanel());
    EXPECT_TRUE(clip.imageView()->isEditable());
    // The well's square fits turned inside its view; the clip lets clicks through.
    EXPECT_TRUE(QRectF(clip.imageView()->rect()).contains(clip.imageView()->pictureRect()));
    // The turned picture square fits inside the well's rect and stays within 1.5 pixels of 128
    // wide.
    EXPECT_NEAR(clip.imageView()->pictureRect().width(), 128.0, 1.5);
    EXPECT_TRUE(clip.magnet()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The magnet sits at the well's centre x and 8 pixels below its top, and its clip ends there.
    EXPECT_EQ(clip.magnet()->translateOffset(), QPointF(well.center().x(), well.top() + 8.0));
    EXPECT_EQ(clip.magnet()->clipRect().bottom(), well.top() + 8.0);

    MagnetView magnet;
    magnet.setTranslateOffset({ 50, 40 });
    // setTranslateOffset adds 8 to y, so (50, 40) reads back as (50, 48).
    EXPECT_EQ(magnet.translateOffset(), QPointF(50, 48));
}
