/*
 * Prints the shown recipe card. print() first sets the printer's margins from its paper and works
 * out the layout frame. It then strips the card to a print copy, asks through the panel or the
 * standard dialog, paints the copy and posts the print notification. Layout happens in a
 * 72-per-inch point space on a one-pixel image. Painting scales that space to the printer's
 * resolution, page by page, with breaks on line bottoms. The shared printer lives in a holder
 * parented to the application object, and a new holder is made if that one is gone.
 */
#include "PrintingSupport.h"

#include "CardTextDocument.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PaperLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

namespace PrintingSupport
{

namespace
{

// The shared printer goes with the application, before the statics do.
class PrintInfoHolder : public QObject
{
public:
    explicit PrintInfoHolder(QObject* parent)
        : QObject(parent)
    {
        // Until the user picks another in the print dialog, the paper of their locale.
        printer.setPageSize(QPageSize(PaperLayout::paperSizeForLocale(QLocale())));
    }
    QPrinter printer { QPrinter::HighResolution };
};

// Where pages break: at line bottoms, so no line is cut, each page at most `pageHeight` high.
QList<double> pageStarts(const QTextDocument& document, double pageHeight)
{
    // Each line bottom is in document coordinates: the block's top plus the line's bottom inside
    // the block.
    QList<double> lineBottoms;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const double top = document.documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < layout->lineCount(); ++i)
            lineBottoms.append(top + layout->lineAt(i).rect().bottom());
    }
    QList<double> starts { 0.0 };
    double previousBottom = 0.0;
    for (const double bottom : lineBottoms) {
        // A line taller than a page gets a page of its own, cut.
        if (bottom - starts.last() > pageHeight && previousBottom > starts.last())
            starts.append(previousBottom);
        previousBottom = bottom;
    }
    return starts;
}

} // namespace

QMarginsF printMarginsForPaperMargins(const QMarginsF& paper)
{
    return PaperLayout::marginsForPaperMargins(paper);
}

QRectF printablePageBoundsFromPrintInfo(const QRectF& imageable, const QMarginsF& margins)
{
    return { imageable.x() + margins.left(), imageable.y() + margins.bottom(),
        imageable.width() - margins.left() - margins.right(),
        imageable.height() - margins.bottom() - margins.top() };
}

QRectF imageablePageBounds(const QPrinter& printer)
{
    QPageLayout layout = printer.pageLayout();
    // Points match the units the margins and the text layout use.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF paper = layout.minimumMargins();
    return QRectF(layout.fullRectPoints()).marginsRemoved(paper);
}

void preparePrintInfo(QPrinter& printer)
{
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    printer.setPageMargins(printMarginsForPaperMargins(layout.minimumMargins()), QPageLayout::Point);
}

AttributedString printCopy(const AttributedString& card)
{
    MutableAttributedString copy;
    const QString& text = card.string();
    card.enumerateAttributesInRange(
        { 0, card.length() }, [&](const QVariantMap& attributes, Range run, bool&) {
            // A run carrying an attachment is dropped with its text, so the copy can be shorter
            // than the card.
            if (attributes.contains(NSAttachmentAttributeName))
                return;
            QVariantMap kept;
            for (const QString& name :
                { NSFontAttributeName, NSForegroundColorAttributeName, NSParagraphStyleAttributeName })
                if (attributes.contains(name))
                    kept.insert(name, attributes.value(name));
            copy.appendAttributedString(AttributedString(text.mid(run.location, run.length), kept));
        });
    return copy;
}

bool printCopyOnPrinter(const AttributedString& copy, QPrinter& printer, const QRectF& frame)
{
    // Laid out in points, the unit of the card's fonts, indents and tab stops, and painted scaled
    // to the printer's resolution.
    static QImage pointDevice = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch in dots per metre: 72 / 0.0254 ≈ 2834.6, rounded to 2835.
        image.setDotsPerMeterX(qRound(72.0 / 0.0254));
        image.setDotsPerMeterY(qRound(72.0 / 0.0254));
        return image;
    }();
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&pointDevice);
    document.setDocumentMargin(0);
    CardTextDocument::fill(&document, copy);
    // A frame that margins have made zero or negative still gets a positive width, which the scale
    // division below needs.
    const double width = std::max(1.0, frame.width());
    document.setTextWidth(width);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // For example, 600 dpi gives 8.33 device pixels per point.
    const double toDevice = printer.resolution() / 72.0;
    // The width fits the page; the text is centred across it and runs on over the pages.
    const double pageWidth = printer.width() / toDevice;
    const double pageHeight = printer.height() / toDevice;
    // The text is shrunk but never enlarged. With a page 500 points wide and a layout 400 points
    // wide, scale stays 1 and left is 50; with a layout 1000 points wide, scale is 0.5 and left is
    // 0.
    const double scale = std::min(1.0, pageWidth / width);
    const double left = (pageWidth - width * scale) / 2.0;
    // The page height in layout units: at scale 0.5 a page holds twice its height of text.
    const double pageHeightInText = pageHeight / scale;
    const QList<double> starts = pageStarts(document, pageHeightInText);
    for (qsizetype page = 0; page < starts.size(); ++page) {
        // If a new page cannot be started, printing stops, and painter.end() still decides the
        // result.
        if (page > 0 && !printer.newPage())
            break;
        const double top = starts.at(page);
        // The last page runs one full page height from its start.
        const double bottom = page + 1 < starts.size() ? starts.at(page + 1) : top + pageHeightInText;
        painter.save();
        // The transforms apply in this order: points to device pixels, the centring offset, the
        // fit scale, then the page's start moved to the top.
        painter.scale(toDevice, toDevice);
        painter.translate(left, 0);
        painter.scale(scale, scale);
        painter.translate(0, -top);
        const QRectF shown(0, top, width, std::min(bottom - top, pageHeightInText));
        // The clip keeps the next page's first line out of this page's bottom.
        painter.setClipRect(shown);
        document.drawContents(&painter, shown);
        painter.restore();
    }
    return painter.end();
}

QString pdfDocumentName(const QString& recipeName)
{
    static constexpr qsizetype kMaximumBytes = 200;
    QString stem;
    stem.reserve(recipeName.size());
    for (const QChar c : recipeName) {
        const bool refused
            = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
        stem += refused ? QChar(u'-') : c;
    }
    stem = stem.trimmed();
    // The loop removes leading dots and the spaces between them, so ". .Soup" becomes "Soup".
    while (stem.startsWith(u'.') || stem.startsWith(u' '))
        stem.remove(0, 1);
    // Cut whole characters only, leaving room for the extension.
    while (stem.toUtf8().size() > kMaximumBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    // Trimmed again because the cut can end on a space.
    stem = stem.trimmed();
    if (stem.isEmpty())
        stem = QCoreApplication::translate("PrintingSupport", "Untitled Recipe");
    return stem + QStringLiteral(".pdf");
}

QPrinter& sharedPrintInfo()
{
    static QPointer<PrintInfoHolder> holder;
    // The QPointer turns null if the application deletes the holder, and the next call then makes
    // a fresh printer.
    if (!holder)
        holder = new PrintInfoHolder(QCoreApplication::instance());
    return holder->printer;
}

bool print(const AttributedString& card, QPrinter& printer, const PrintPanel& panel, const void* sender)
{
    preparePrintInfo(printer);
    // printCopyOnPrinter reads only this frame's width.
    const QRectF frame = printablePageBoundsFromPrintInfo(
        imageablePageBounds(printer), printer.pageLayout().margins(QPageLayout::Point));
    const AttributedString copy = printCopy(card);
    bool accepted = false;
    if (panel) {
        accepted = panel(printer);
    } else {
        QPrintDialog dialog(&printer);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    if (!printCopyOnPrinter(copy, printer, frame)) {
        // A painting failure is logged and posts no notification.
        Log::log(QStringLiteral("RVTextView: -print: the printer could not be used"));
        return false;
    }
    NotificationCenter::defaultCenter().postNotificationName(KRDidPrintRecipeNotification, sender);
    return true;
}

} // namespace PrintingSupport
