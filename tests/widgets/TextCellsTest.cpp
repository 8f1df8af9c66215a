/*
 * Tests HilightingTextFieldCell and ImageAndTextCell, first through their static helpers and then
 * by painting into images and by sending tooltip events to a QTableView. For
 * HilightingTextFieldCell it checks how selection, bold highlighting and bezel style pick font,
 * colour and shadow, how a text frame is centred and clamped to the cell, and how one-line text is
 * shortened with an ellipsis whose full form becomes the tooltip. For ImageAndTextCell it checks
 * where the picture and the text beside it go, and that the size hint grows by the picture's
 * width.
 */
#include "HilightingTextFieldCell.h"
#include "ImageAndTextCell.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>

// Bold and the shadow come only from bold highlighting on a selected row; a selected row with the
// rounded bezel keeps black text; the point size is never changed.
TEST(HilightingTextFieldCell, SelectedRowsTurnTheTextWhiteOrBoldWhiteOverAShadow)
{
    const QFont font("Helvetica", 12);
    const struct {
        const char* what;
        bool bold;
        int bezel;
        bool highlighted;
        bool boldFont;
        QColor color;
        bool shadow;
    } cases[] = {
        { "plain", false, 0, false, false, Qt::black, false },
        { "bold highlighting, not selected", true, 0, false, false, Qt::black, false },
        { "selected", false, 0, true, false, Qt::white, false },
        { "selected, rounded bezel", false, HilightingTextFieldCell::RoundedBezelStyle, true, false,
            Qt::black, false },
        { "selected with bold highlighting", true, 0, true, true, Qt::white, true },
    };
    for (const auto& c : cases) {
        // A fresh cell per case so settings from an earlier case cannot carry over.
        HilightingTextFieldCell cell;
        cell.setBoldTitleHighlighting(c.bold);
        cell.setBezelStyle(c.bezel);
        const HilightingTextFieldCell::TextLook look = cell.lookFor(font, c.highlighted);
        EXPECT_EQ(look.font.bold(), c.boldFont) << c.what;
        EXPECT_EQ(look.font.pointSizeF(), 12) << c.what;
        EXPECT_EQ(look.color, c.color) << c.what;
        EXPECT_EQ(look.shadow, c.shadow) << c.what;
    }
}

// The frame keeps the cell's x and width and is centred vertically: a 16-high frame sits at 10 +
// (20 − 16) / 2 = 12. A text taller than the cell is clamped to the cell's 20, and zero height
// gives an empty frame at the centre line, y 20.
TEST(HilightingTextFieldCell, TextFrameIsCentredAndNoTallerThanTheCell)
{
    const QRectF cell(5, 10, 100, 20);
    const struct {
        qreal textHeight;
        QRectF frame;
    } cases[] = {
        { 14, QRectF(5, 12, 100, 16) },
        { 7, QRectF(5, 16, 100, 8) },
        { 30, QRectF(5, 10, 100, 20) },
        { 0, QRectF(5, 20, 100, 0) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HilightingTextFieldCell::centredTextFrame(cell, c.textHeight), c.frame) << c.textHeight;
}

TEST(HilightingTextFieldCell, PaintsBoldWhiteTextWithADarkShadowBelowOnASelectedRow)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem("Recipes"));
    HilightingTextFieldCell cell;
    cell.setBoldTitleHighlighting(true);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 24);
    option.font = QFont("Helvetica", 12);
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    // A blue highlight keeps the background off pure white and pure black, so the counts below
    // measure only the text and its shadow.
    option.palette.setColor(QPalette::Highlight, Qt::blue);

    QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.paint(&painter, option, model.index(0, 0));
    painter.end();

    int white = 0;
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            white += pixel == qRgb(255, 255, 255) ? 1 : 0;
            black += pixel == qRgb(0, 0, 0) ? 1 : 0;
        }
    }
    // Many pure white pixels for the text and some pure black ones for the shadow beneath it.
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 5);
}

TEST(HilightingTextFieldCell, OneLineShowsTheWholeTextOrItsStartEndingInAnEllipsis)
{
    const QFont font("Helvetica", 12);
    const QFontMetricsF metrics(font);
    const QString longName = QStringLiteral("Slow-Cooked Beef and Barley Stew with Winter Vegetables");
    const struct {
        const char* what;
        QString text;
        qreal width;
        bool whole;
    } cases[] = {
        { "short name in a wide cell", QStringLiteral("Soup"), 200, true },
        { "long name in a wide cell", longName, 1000, true },
        { "long name in a narrow cell", longName, 120, false },
        { "exactly as wide as the cell and its insets", QStringLiteral("Soup"),
            std::ceil(metrics.horizontalAdvance(QStringLiteral("Soup"))) + 4, true },
        { "empty", QString(), 120, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = HilightingTextFieldCell::singleLineText(c.text, font, c.width);
        if (c.whole) {
            EXPECT_EQ(line, c.text);
            continue;
        }
        // A shortened line must end in the ellipsis character, keep a prefix of the original, and
        // fit within the width minus the 4 points of insets.
        ASSERT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
        // chopped(1) drops the ellipsis so only the kept text is compared.
        EXPECT_TRUE(c.text.startsWith(line.chopped(1))) << line.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(line), c.width - 4);
    }
    // Line breaks in a name become spaces: a row has one line.
    EXPECT_EQ(HilightingTextFieldCell::singleLineText(QStringLiteral("Pea\nSoup"), font, 400), "Pea Soup");
    // No room at all leaves nothing to draw rather than a negative width.
    EXPECT_FALSE(HilightingTextFieldCell::singleLineText(longName, font, 0).contains(QStringLiteral("Slow")));
}

// Paints the same long name twice into a white 120 × 80 cell, once plain and once with WrapText,
// and compares the height of the inked band.
TEST(HilightingTextFieldCell, ARowThatDoesNotWrapDrawsOneLineAndAWrappingOneSeveral)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem("Slow-Cooked Beef and Barley Stew with Winter Vegetables"));
    HilightingTextFieldCell cell;
    const QFont font("Helvetica", 12);
    const qreal lineHeight = QFontMetricsF(font).height();

    // Rows of ink in a cell 120 wide and 80 tall.
    const auto inkedRows = [&](bool wrap) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 80);
        option.font = font;
        option.state = QStyle::State_Enabled;
        if (wrap)
            option.features |= QStyleOptionViewItem::WrapText;
        QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.paint(&painter, option, model.index(0, 0));
        painter.end();
        // first and last stay −1 if no pixel is dark, which the return turns into 0.
        int first = -1;
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    first = first < 0 ? y : first;
                    last = y;
                    // One dark pixel marks the row as inked; the rest of the row need not be
                    // scanned.
                    break;
                }
            }
        }
        // The span from first to last inked row, inclusive.
        return first < 0 ? 0 : last - first + 1;
    };
    const int oneLine = inkedRows(false);
    EXPECT_GT(oneLine, 0);
    EXPECT_LE(oneLine, lineHeight);
    // More than two line heights of ink shows at least three lines were drawn.
    EXPECT_GT(inkedRows(true), 2 * lineHeight);
}

// Column width 120 cuts the long name short in one line, while Soup fits; the third row has its
// own tooltip.
TEST(HilightingTextFieldCell, ACutShortNameShowsWholeAsTheToolTip)
{
    const QString longName = QStringLiteral("Slow-Cooked Beef and Barley Stew with Winter Vegetables");
    QStandardItemModel model;
    model.appendRow(new QStandardItem(longName));
    model.appendRow(new QStandardItem(QStringLiteral("Soup")));
    auto* ownTip = new QStandardItem(longName);
    ownTip->setToolTip(QStringLiteral("Its own tip"));
    model.appendRow(ownTip);
    QTableView view;
    // The view is the delegate's parent and so owns it.
    view.setItemDelegate(new HilightingTextFieldCell(&view));
    view.setModel(&model);
    view.setColumnWidth(0, 120);
    view.resize(300, 200);
    view.show();

    const struct {
        const char* what;
        bool wrap;
        int row;
        QString tip;
    } cases[] = {
        { "cut short: the whole name", false, 0, longName },
        { "fits: no tip", false, 1, QString() },
        { "a tip of its own wins", false, 2, QStringLiteral("Its own tip") },
        { "wrapping rows cut nothing short", true, 0, QString() },
    };
    // Hidden at once: QToolTip::hideText() lets the tip linger a moment.
    const auto hideTip = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Tooltip windows are top-level widgets; this object name is the one Qt gives its
            // tooltip label.
            if (widget->objectName() == QLatin1String("qtooltip_label"))
                widget->hide();
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hideTip();
        view.setWordWrap(c.wrap);
        const QPoint at = view.visualRect(model.index(c.row, 0)).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        // With no tooltip showing, the expected text is empty.
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
    hideTip();
}

TEST(ImageAndTextCell, PlacesThePictureAndTheTextBesideIt)
{
    const QRectF cell(10, 0, 200, 20);
    // Worked: x is 10 + 3 = 13, y centres the 16-high picture in 20, (20 − 16) / 2 = 2. In a
    // 17-high cell the half-point offset lands at 1.
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(cell, QSizeF(16, 16)), QRectF(13, 2, 16, 16));
    EXPECT_EQ(
        ImageAndTextCell::imageFrameForCellFrame(QRectF(0, 0, 50, 17), QSizeF(16, 16)), QRectF(3, 1, 16, 16));
    // No picture size yields an empty frame.
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(cell, std::nullopt), QRectF());

    // The text starts past the picture's slice (its width plus 3), inset by 2 and moved 2 right.
    EXPECT_EQ(ImageAndTextCell::textFrameForCellFrame(cell, QSizeF(16, 16)), QRectF(33, 1, 177, 18));
    // Without a picture the slice is 35 points wide all the same.
    EXPECT_EQ(ImageAndTextCell::textFrameForCellFrame(cell, std::nullopt), QRectF(49, 1, 161, 18));
}

TEST(ImageAndTextCell, SizeAddsThePictureWidthAndDrawsThePicture)
{
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QStandardItemModel model;
    auto* withPicture = new QStandardItem("Folder");
    withPicture->setData(picture, Qt::DecorationRole);
    model.appendRow(withPicture);
    model.appendRow(new QStandardItem("Folder"));
    ImageAndTextCell cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 150, 20);
    option.font = QFont("Helvetica", 12);
    option.state = QStyle::State_Enabled;

    // The two rows differ only by the picture, so the size difference is the picture's own width,
    // 16, without the 3-point gap.
    const QSize pictured = cell.sizeHint(option, model.index(0, 0));
    const QSize plain = cell.sizeHint(option, model.index(1, 0));
    EXPECT_EQ(pictured.width() - plain.width(), 16);

    QImage image(150, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.paint(&painter, option, model.index(0, 0));
    painter.end();
    // The picture fills (3,2) to (18,17): x from 0 + 3 and y from (20 − 16) / 2, each 16 wide.
    EXPECT_EQ(image.pixel(3, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(18, 17), qRgb(255, 0, 0));
    // x 20 lies between the picture's right edge at 18 and the text's start at 0 + 19 + 4 = 23, so
    // nothing is painted there.
    EXPECT_EQ(qAlpha(image.pixel(20, 10)), 0);
}
