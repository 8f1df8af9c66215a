/*
 * Exercises SFHFRatingCell through its static geometry helpers, starsForFrame and ratingForPoint,
 * and through editorEvent and paint on a one-row QStandardItemModel. The fixture holds one item
 * rated 2 with a five-star maximum, so every mouse test starts from the same rating and reads back
 * what the delegate wrote into Qt::DisplayRole. Stars sit 2 points in from the drawing rectangle's
 * left edge and 12 points apart, which is why the offsets below fall on either side of 2 + 12·n. A
 * final pair of tests drives a real QTableView and paints into an image.
 */
#include "SFHFRatingCell.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace
{

// The model owns the item once appendRow runs; the raw pointer is kept only to read the rating
// back and to change flags between cases.
struct RatingFixture : ::testing::Test {
    RatingFixture()
    {
        item->setData(2.0, Qt::DisplayRole);
        model.appendRow(item);
        cell.setMaximumRating(5.0);
        // Click offsets below are added to 100, this rectangle's left edge; the y of 45 used by
        // send lies inside its 40..58 band.
        option.rect = QRect(100, 40, 80, 18);
        // A press only rates when the row is both enabled and selected; the
        // ClicksThatMayNotChangeTheRating test clears each in turn.
        option.state = QStyle::State_Enabled | QStyle::State_Selected;
    }

    double rating() const { return item->data(Qt::DisplayRole).toDouble(); }

    bool send(QEvent::Type type, double x, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF at(x, 45);
        // A move keeps the left button held so it reads as a drag, while a release reports no
        // buttons still down, as a real mouse does.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(
            type, at, at, type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        return cell.editorEvent(&event, &model, option, model.index(0, 0));
    }

    QStandardItemModel model;
    QStandardItem* item = new QStandardItem;
    // Re-exports the protected editorEvent so the fixture can call it without a view.
    struct Cell : SFHFRatingCell {
        using SFHFRatingCell::editorEvent;
    } cell;
    QStyleOptionViewItem option;
};

} // namespace

TEST(SFHFRatingCell, DrawsFilledStarsAndFaintOnesOnlyWhenHighlighted)
{
    const QColor grey = QColor::fromRgbF(0.4921875f, 0.54296875f, 0.5859375f, 1.0f);
    const QRectF frame(10, 20, 100, 16);
    const QColor faint = QColor::fromRgbF(1, 1, 1, 0.2f);
    // Each case lists the expected stars in order; 3.9 still fills only three, and faint unfilled
    // stars appear only when highlighted. In the narrow case the frame ends at x 40, so the third
    // star starting at 36 is cut to width 4 and no fourth is made.
    const struct {
        const char* what;
        QRectF frame;
        double value;
        bool highlighted;
        std::vector<SFHFRatingCell::Star> stars;
    } cases[] = {
        { "three of five", frame, 3, false,
            { { QRectF(12, 23, 11, 10), grey }, { QRectF(24, 23, 11, 10), grey },
                { QRectF(36, 23, 11, 10), grey } } },
        { "three of five highlighted", frame, 3.9, true,
            { { QRectF(12, 23, 11, 10), Qt::white }, { QRectF(24, 23, 11, 10), Qt::white },
                { QRectF(36, 23, 11, 10), Qt::white }, { QRectF(48, 23, 11, 10), faint },
                { QRectF(60, 23, 11, 10), faint } } },
        { "none", frame, 0, false, {} },
        { "narrow frame clips the last star it meets", QRectF(10, 20, 30, 16), 5, false,
            { { QRectF(12, 23, 11, 10), grey }, { QRectF(24, 23, 11, 10), grey },
                { QRectF(36, 23, 4, 10), grey } } },
    };
    for (const auto& c : cases) {
        const std::vector<SFHFRatingCell::Star> stars
            = SFHFRatingCell::starsForFrame(c.frame, c.value, 5, c.highlighted, grey);
        // ASSERT rather than EXPECT so the index loop never reads past the shorter vector.
        ASSERT_EQ(stars.size(), c.stars.size()) << c.what;
        for (size_t i = 0; i < stars.size(); ++i) {
            EXPECT_EQ(stars[i].rect, c.stars[i].rect) << c.what << " star " << i + 1;
            // Comparing rgba() values lets a colour built with fromRgbF match a Qt::GlobalColor
            // when their channels agree.
            EXPECT_EQ(stars[i].color.rgba(), c.stars[i].color.rgba()) << c.what << " star " << i + 1;
        }
    }
}

// In a frame 30 wide only stars starting at 2, 14 and 26 fit, so even a value and maximum of 1e12
// must give exactly those three.
TEST(SFHFRatingCell, AMaximumFarBeyondTheFrameDrawsOnlyTheStarsThatMeetIt)
{
    EXPECT_EQ(SFHFRatingCell::starsForFrame(QRectF(0, 0, 30, 16), 1e12, 1e12, false, Qt::gray).size(), 3u);
}

// Every case matches ceil((offset − 2) / 12) floored at zero and capped at the maximum: 26.0 is
// exactly the third star's left edge and gives 24 / 12 = 2, while 26.5 gives 3. Without a maximum
// nothing caps it: 500 gives ceil(498 / 12) = 42.
TEST(SFHFRatingCell, RatingForAPointIsWholeStarsWithinZeroAndTheMaximum)
{
    const struct {
        double offset; // from the drawing rectangle's left edge
        std::optional<double> maximum;
        double rating;
    } cases[] = {
        { 26.0, 5.0, 2 },
        { 26.5, 5.0, 3 },
        { 38.0, 5.0, 3 },
        { 38.5, 5.0, 4 },
        { 2.5, 5.0, 1 },
        { 2.0, 5.0, 0 },
        { -40.0, 5.0, 0 }, // left of the first star: no stars, never a negative rating
        { 500.0, 5.0, 5 },
        { 500.0, std::nullopt, 42 },
    };
    // The left edge is passed as 100, so each offset is measured from it.
    for (const auto& c : cases)
        EXPECT_EQ(SFHFRatingCell::ratingForPoint(100 + c.offset, 100, c.maximum), c.rating) << c.offset;
}

// Press at 30 gives ceil(28 / 12) = 3, the moves clamp to 5 and 0, and the release at 15 is
// applied too: ceil(13 / 12) = 2.
TEST_F(RatingFixture, ClickAndDragOnASelectedRowSetTheRating)
{
    EXPECT_TRUE(send(QEvent::MouseButtonPress, 100 + 30));
    EXPECT_EQ(rating(), 3);
    EXPECT_TRUE(send(QEvent::MouseMove, 100 + 300));
    EXPECT_EQ(rating(), 5);
    EXPECT_TRUE(send(QEvent::MouseMove, 100 - 20));
    EXPECT_EQ(rating(), 0);
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, 100 + 15));
    EXPECT_EQ(rating(), 2);
    // Tracking is over: moves without a press change nothing.
    EXPECT_FALSE(send(QEvent::MouseMove, 100 + 60));
    // Once released, the move is reported unhandled and the rating stays at the release's 2.
    EXPECT_EQ(rating(), 2);
}

TEST_F(RatingFixture, ClicksThatMayNotChangeTheRatingLeaveIt)
{
    const struct {
        const char* what;
        QStyle::State state;
        Qt::ItemFlags flags;
        Qt::MouseButton button;
    } cases[] = {
        { "row not yet selected", QStyle::State_Enabled, Qt::ItemIsEnabled | Qt::ItemIsEditable,
            Qt::LeftButton },
        { "not editable", QStyle::State_Enabled | QStyle::State_Selected, Qt::ItemIsEnabled, Qt::LeftButton },
        { "disabled", QStyle::State_Selected, Qt::ItemIsEditable, Qt::LeftButton },
        { "right button", QStyle::State_Enabled | QStyle::State_Selected,
            Qt::ItemIsEnabled | Qt::ItemIsEditable, Qt::RightButton },
    };
    // The fixture item is shared by all cases, so each one sets both state and flags; press and
    // release must both go unhandled and the rating must stay at 2.
    for (const auto& c : cases) {
        option.state = c.state;
        item->setFlags(c.flags);
        EXPECT_FALSE(send(QEvent::MouseButtonPress, 100 + 50, c.button)) << c.what;
        EXPECT_FALSE(send(QEvent::MouseButtonRelease, 100 + 50, c.button)) << c.what;
        EXPECT_EQ(rating(), 2) << c.what;
    }
}

// The row starts unselected, so the first press and release at offset 50 only select it and leave
// the rating at 2.
TEST_F(RatingFixture, InATableTheSelectingClickKeepsTheRatingAndLaterClicksAndDragsSetIt)
{
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(&cell);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.resize(300, 200);
    view.show();
    const QRect rect = view.visualRect(model.index(0, 0));
    QWidget* viewport = view.viewport();
    // Events are sent to the viewport, whose coordinates visualRect uses, so the view's own hit
    // testing picks the delegate.
    const auto mouse = [&](QEvent::Type type, int offset) {
        const QPointF at(rect.x() + offset, rect.center().y());
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };

    mouse(QEvent::MouseButtonPress, 50);
    mouse(QEvent::MouseButtonRelease, 50);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(rating(), 2);

    // Offsets are from the cell's left: 30 gives 3, 70 caps at 5, and 5 gives 1 because it is past
    // the first star's edge at 2.
    mouse(QEvent::MouseButtonPress, 30);
    EXPECT_EQ(rating(), 3);
    mouse(QEvent::MouseMove, 70);
    EXPECT_EQ(rating(), 5);
    mouse(QEvent::MouseMove, 5);
    EXPECT_EQ(rating(), 1);
    // After the release a plain move at 60 must leave the rating at 1.
    mouse(QEvent::MouseButtonRelease, 5);
    mouse(QEvent::MouseMove, 60);
    EXPECT_EQ(rating(), 1);
}

// The state lacks Selected, so no faint stars are drawn and stars 4 and 5 must leave the image
// fully transparent.
TEST_F(RatingFixture, PaintsTheFilledStarsOnly)
{
    item->setData(3.0, Qt::DisplayRole);
    option.rect = QRect(0, 0, 80, 18);
    option.state = QStyle::State_Enabled;
    QImage image(80, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.paint(&painter, option, model.index(0, 0));
    painter.end();

    // A glyph may reach a pixel past its box; the next star's inner part is its own.
    const auto inked = [&](int star) {
        int count = 0;
        // Scans from 2 columns past the star's box edge at 2 + 12·(star − 1) to its right edge;
        // for star 1 that is x 4..12, so a neighbour's stray pixel is not counted.
        for (int x = 4 + (star - 1) * 12; x < 2 + (star - 1) * 12 + 11; ++x)
            for (int y = 0; y < 18; ++y)
                count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        return count;
    };
    for (int star = 1; star <= 3; ++star)
        EXPECT_GT(inked(star), 0) << star;
    for (int star = 4; star <= 5; ++star)
        EXPECT_EQ(inked(star), 0) << star;
}
