#include "GroceryListPrintView.h"

#include "FontNames.h"
#include "GroceryList.h"
#include "Localized.h"

#include <QFontMetricsF>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

GroceryListPrintView::GroceryListPrintView(const GroceryList& list)
{
    const QFont body = FontNames::fontWithName(QStringLiteral("Helvetica"), 12);
    const QFont title = FontNames::fontWithName(QStringLiteral("Helvetica"), 14);
    const QFont header = FontNames::fontWithName(QStringLiteral("Helvetica-BoldOblique"), 12);
    m_document.setDefaultFont(body);

    QList<const GroceryItem*> printed;
    for (const GroceryItem& item : list.items()) {
        if (!item.haveIt())
            printed.append(&item);
    }

    // Tabs counted by characters zig-zag in a proportional font: the names start at one measured
    // edge instead.
    const QFontMetricsF bodyMetrics(body);
    double widest = QFontMetricsF(header).horizontalAdvance(localized("Amount"));
    for (const GroceryItem* item : printed)
        widest = std::max(widest, bodyMetrics.horizontalAdvance(item->printedAmount()));
    m_itemColumn = std::clamp(widest + columnGap, narrowestAmountColumn, widestAmountColumn);

    QTextBlockFormat row;
    // The first line starts at the margin and tabs to the item column; the lines after it, where
    // a long name goes on, start at the column.
    row.setLeftMargin(m_itemColumn);
    row.setTextIndent(-m_itemColumn);
    row.setTabPositions({ QTextOption::Tab(m_itemColumn, QTextOption::LeftTab) });
    QTextCharFormat plain;
    plain.setFont(body);
    QTextCharFormat titleFormat;
    titleFormat.setFont(title);
    QTextCharFormat headerFormat;
    headerFormat.setFont(header);

    QTextCursor cursor(&m_document);
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.insertText(list.name(), titleFormat);
    cursor.insertBlock(QTextBlockFormat(), plain);
    cursor.insertBlock(row, headerFormat);
    cursor.insertText(localized("Amount") + u'\t' + localized("Item"), headerFormat);
    cursor.insertBlock(QTextBlockFormat(), plain);
    for (const GroceryItem* item : printed) {
        const QString amount = item->printedAmount();
        const bool fits = bodyMetrics.horizontalAdvance(amount) + columnGap <= m_itemColumn;
        cursor.insertBlock(row, plain);
        cursor.insertText(
            amount + (fits ? QChar(u'\t') : QChar(QChar::LineSeparator)) + item->printedName(), plain);
    }
}

int GroceryListPrintView::knowsPageRange(const QSizeF& pageSize)
{
    // A page shorter than a line would leave the count undefined: one line a page at least.
    const double lineHeight = QFontMetricsF(m_document.defaultFont()).lineSpacing();
    m_document.setPageSize(QSizeF(pageSize.width(), std::max(pageSize.height(), lineHeight * 1.5)));
    return std::max(1, m_document.pageCount());
}

void GroceryListPrintView::print(QPrinter& printer)
{
    // QTextDocument lays the text out on the printer's page and moves a line that would straddle
    // a page break onto the next page.
    m_document.print(&printer);
}
