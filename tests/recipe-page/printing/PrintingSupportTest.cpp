// Printing the shown card: the margin arithmetic, the print copy without attachments, a PDF made
// through the page, and a cooking counted only for a print that happened.
#include "PrintingSupport.h"

#include "PageControllerFixture.h"
#include "RVButtonTextAttachmentCell.h"
#include "RecipeCardAttributes.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Paper margins of 18 or less give print margins of 36 on the left, right and bottom and 40 at the
// top. A 30-point paper margin gives 40, 50, 40 and 36. The frame is the imageable rectangle less
// these margins.
TEST(PrintingSupportMargins, PaperMarginsGiveThePrintMarginsAndTheLayoutFrame)
{
    const struct {
        double paper;
        QMarginsF print; // left, top, right, bottom
    } cases[] = {
        // The sound margins, whatever the paper's own up to them...
        { 18, { 36, 40, 36, 36 } },
        { 0, { 36, 40, 36, 36 } },
        // ...and clear of a printer's wider ones.
        { 30, { 40, 50, 40, 36 } },
    };
    for (const auto& c : cases) {
        const QMarginsF paper(c.paper, c.paper, c.paper, c.paper);
        const QMarginsF print = PrintingSupport::printMarginsForPaperMargins(paper);
        EXPECT_EQ(print, c.print) << c.paper;
        // US Letter less the paper's margins.
        const QRectF imageable = QRectF(0, 0, 612, 792).marginsRemoved(paper);
        const QRectF frame = PrintingSupport::printablePageBoundsFromPrintInfo(imageable, print);
        EXPECT_EQ(frame.width(), imageable.width() - c.print.left() - c.print.right()) << c.paper;
        EXPECT_EQ(frame.height(), imageable.height() - c.print.top() - c.print.bottom()) << c.paper;
        EXPECT_EQ(frame.x(), imageable.x() + c.print.left());
        // The frame's y is offset by the bottom margin, not the top.
        EXPECT_EQ(frame.y(), imageable.y() + c.print.bottom());
    }
    // Worked: 576 − 36 − 36 = 504 points of width on Letter with 18-point paper margins.
    EXPECT_EQ(PrintingSupport::printablePageBoundsFromPrintInfo(
                  QRectF(18, 18, 576, 756), PrintingSupport::printMarginsForPaperMargins({ 18, 18, 18, 18 }))
                  .width(),
        576 - 72);
}

TEST(PrintingSupportMargins, ThePrinterKeepsTheMarginsSet)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The margins set here survive in the page layout, read back in points.
    PrintingSupport::preparePrintInfo(printer);
    // A PDF has no unprintable margins of its own.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Point);
    EXPECT_NEAR(margins.left(), 36, 0.01);
    EXPECT_NEAR(margins.top(), 40, 0.01);
    EXPECT_NEAR(margins.right(), 36, 0.01);
    EXPECT_NEAR(margins.bottom(), 36, 0.01);
}

// '/', ':', '"', '?' and tab become '-'. Outer spaces and leading dots are removed. A name left
// empty becomes "Untitled Recipe".
TEST(PrintingSupportNames, ThePdfIsOfferedUnderTheRecipesNameAsAFileCanHoldIt)
{
    const struct {
        const char* name;
        const char* document;
    } cases[] = {
        { "Afternoon Tea Scones", "Afternoon Tea Scones.pdf" },
        // The panel takes off what follows the last dot: the name's own dot stays.
        { "Mum's 1.5 Batch", "Mum's 1.5 Batch.pdf" },
        { "Soup/Stew: \"Best\"?", "Soup-Stew- -Best--.pdf" },
        { "../../etc/passwd", "-..-etc-passwd.pdf" },
        { "Tab\there", "Tab-here.pdf" },
        { "  Crème brûlée  ", "Crème brûlée.pdf" },
        { ". . .", "Untitled Recipe.pdf" },
        { "", "Untitled Recipe.pdf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintingSupport::pdfDocumentName(QString::fromUtf8(c.name)).toStdString(), c.document)
            << c.name;
    // Long names are cut to whole characters, room left for the extension in 255 bytes: the second
    // carrot (a surrogate pair) would pass 200 bytes.
    const QString accents(97, QChar(0xE9));
    EXPECT_EQ(PrintingSupport::pdfDocumentName(accents + QString::fromUtf8("🥕🥕")),
        accents + QString::fromUtf8("🥕.pdf"));
}

// The attachment character and the custom RV attributes go, while fonts and colours stay. "Stew\n"
// + attachment + "\nGrey" becomes "Stew\n\nGrey".
TEST(PrintingSupportCopy, TheCopyKeepsTextFontsAndColoursButNoAttachments)
{
    MutableAttributedString card;
    QVariantMap name { { NSFontAttributeName, QFont(RVBoldDisplayFont, 18) },
        { RVValueAttribute, QStringLiteral("name") } };
    card.appendAttributedString(AttributedString(QStringLiteral("Stew\n"), name));
    RVButtonTextAttachmentCell button;
    button.setTitle(QStringLiteral("add ingredients..."));
    card.appendAttributedString(AttributedString(QString(QChar(0xFFFC)),
        { { NSAttachmentAttributeName, QVariant::fromValue(button.attachment()) },
            { RVPlaceholderAttribute, QStringLiteral("baseIngredient.name") } }));
    card.appendAttributedString(
        AttributedString(QStringLiteral("\nGrey"), { { NSForegroundColorAttributeName, QColor(Qt::gray) } }));

    const AttributedString copy = PrintingSupport::printCopy(card);
    EXPECT_EQ(copy.string(), QStringLiteral("Stew\n\nGrey"));
    EXPECT_EQ(copy.attributeAtIndex(NSFontAttributeName, 0).value<QFont>().pointSize(), 18);
    EXPECT_FALSE(copy.attributeAtIndex(RVValueAttribute, 0).isValid());
    // Index 7 lies in "Grey", so its colour survives the removal.
    EXPECT_EQ(copy.attributeAtIndex(NSForegroundColorAttributeName, 7).value<QColor>(), QColor(Qt::gray));
}

class PrintingTest : public PageControllerFixture
{
protected:
    // Saves the stew and selects it, so the page shows it before printing.
    RecipeMO* showStew()
    {
        RecipeMO* stew = recipeWith(QStringLiteral("Stew"), QStringLiteral("Simmer for two hours."));
        EXPECT_TRUE(context->save());
        selectInList(stew);
        return stew;
    }

    // A panel that answers `go` and sends the print to a PDF file.
    PrintingSupport::PrintPanel panelToPdf(bool go)
    {
        // The panel counts its calls, sends the output to the temporary PDF and returns `go` as
        // the user's answer.
        return [this, go](QPrinter& printer) {
            ++panels;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf());
            return go;
        };
    }

    QString pdf() const { return folder.filePath(QStringLiteral("print.pdf")); }
    qint64 cookCount(RecipeMO* recipe) const
    {
        return recipe->valueForKey(QStringLiteral("cookCount")).toLongLong();
    }

    // The temporary folder and its PDF are removed along with the fixture.
    QTemporaryDir folder;
    int panels = 0;
};

TEST_F(PrintingTest, APrintMakesAPdfAndCountsOneCooking)
{
    RecipeMO* stew = showStew();
    EXPECT_EQ(cookCount(stew), 0);
    // printRecipePage returns true only when the print happened, and each such print adds one to
    // cookCount.
    EXPECT_TRUE(controller->printRecipePage(panelToPdf(true)));
    QFile file(pdf());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 500);
    EXPECT_EQ(cookCount(stew), 1);
    // Twice printed, twice counted.
    EXPECT_TRUE(controller->printRecipePage(panelToPdf(true)));
    EXPECT_EQ(cookCount(stew), 2);
    EXPECT_EQ(panels, 2);
}

TEST_F(PrintingTest, ACancelledPrintCountsNothing)
{
    RecipeMO* stew = showStew();
    // A cancelled panel gives false, no file, no count and no message.
    EXPECT_FALSE(controller->printRecipePage(panelToPdf(false)));
    EXPECT_EQ(cookCount(stew), 0);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_TRUE(presented.isEmpty());
}

TEST_F(PrintingTest, APrinterThatFailsIsReportedAndCountsNothing)
{
    RecipeMO* stew = showStew();
    // A path that cannot be written makes the print fail. The failure is presented once and
    // nothing is counted.
    const bool printed = controller->printRecipePage([](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QStringLiteral("/nonexistent-folder/print.pdf"));
        return true;
    });
    EXPECT_FALSE(printed);
    EXPECT_EQ(cookCount(stew), 0);
    EXPECT_EQ(presented.size(), 1);
}

TEST_F(PrintingTest, AnEmptyPageStillPrints)
{
    // With no recipe selected, an empty page still prints and writes a file.
    selectInList(nullptr);
    EXPECT_TRUE(controller->printRecipePage(panelToPdf(true)));
    EXPECT_TRUE(QFile::exists(pdf()));
}

} // namespace
