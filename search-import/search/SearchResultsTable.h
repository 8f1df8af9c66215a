#pragma once

#include "SearchEngine.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QVariant>
#include <memory>

class SearchResultSeparator;

// The search engine's lists as the results table's rows: the local header, the local results while
// it is disclosed, the web header, the web results while it is disclosed, and the more-results row
// while a further page may be asked for. Holds nothing of its own, so any number may stand over one
// engine. Main thread only.
class SearchResultsTable
{
public:
    // `engine` must outlive this.
    explicit SearchResultsTable(SearchEngine& engine)
        : m_engine(engine)
    {
    }

    // A row holds a header, a result, or nothing (the more-results row, rows past the end).
    struct Row {
        SearchResultSeparator* separator = nullptr;
        std::shared_ptr<SearchResult> result;
        bool isEmpty() const { return !separator && !result; }
    };
    int numberOfRows() const;
    // The whole row's object.
    Row rowObject(int row) const;
    // The full-width cell's object: the two headers only.
    Row groupRowObject(int row) const;
    // A result's value for the column's key path; nothing for other rows.
    QVariant objectValue(const QString& columnIdentifier, int row) const;
    void setObjectValue(const QVariant& value, const QString& columnIdentifier, int row);
    // Sorts both lists; answers the rows at which the results on `selectedRows` now are.
    QList<int> sortDescriptorsDidChange(
        const QList<SortDescriptor>& descriptors, const QList<int>& selectedRows);
    // The row that shows the result; -1 when none does.
    int rowOf(const std::shared_ptr<SearchResult>& result) const;
    // The object URIs of the rows' recipes as RecipeURIDataPboardType; always true.
    bool writeRows(const QList<int>& rows, QMimeData& pasteboard) const;
    // Copy for rows dragged from elsewhere, nothing for rows of this table.
    enum class DropOperation { None, Copy };
    static DropOperation validateDrop(bool fromThisTable);

private:
    SearchEngine& m_engine;
};
