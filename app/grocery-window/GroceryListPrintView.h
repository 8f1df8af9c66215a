#pragma once

#include <QSizeF>
#include <QTextDocument>

class GroceryList;
class QPrinter;

// A grocery list laid out for print: the list's name, a header, then one row per item not had yet
// in two aligned columns, amounts on the left and names from one edge on the right (a name too
// long for the line goes on under itself; an amount wider than its column puts the name on the
// next line). Helvetica 12. Pages break between lines, never through one, however long the list;
// a page too short for a line still holds one line.
class GroceryListPrintView
{
public:
    // The amount column is as wide as its widest amount and this gap, within these bounds.
    static constexpr double columnGap = 18.0;
    static constexpr double narrowestAmountColumn = 72.0;
    static constexpr double widestAmountColumn = 200.0;

    explicit GroceryListPrintView(const GroceryList& list);

    QTextDocument& document() { return m_document; }
    // Where the item column starts, in points from the left edge of the text.
    double itemColumn() const { return m_itemColumn; }
    // The number of pages for pages of `pageSize` (points); at least 1.
    int knowsPageRange(const QSizeF& pageSize);
    // Prints every page on `printer`.
    void print(QPrinter& printer);

private:
    QTextDocument m_document;
    double m_itemColumn = narrowestAmountColumn;
};
