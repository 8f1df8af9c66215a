#pragma once

#include "SearchEngine.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QVariant>
#include <cstddef>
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

    // A row's result, made only when it is read: laying the rows out asks every row whether it
    // holds a header, and a local result not made yet stays so.
    class RowResult
    {
    public:
        RowResult() = default;
        RowResult(std::shared_ptr<SearchResult> result)
            : m_result(std::move(result))
        {
        }
        RowResult(const LocalResultList* list, qsizetype index)
            : m_list(list)
            , m_index(index)
        {
        }
        std::shared_ptr<SearchResult> get() const { return m_list ? m_list->at(m_index) : m_result; }
        operator std::shared_ptr<SearchResult>() const { return get(); }
        explicit operator bool() const { return m_list || m_result; }
        // The list, or this, keeps the result.
        SearchResult* operator->() const { return get().get(); }
        friend bool operator==(const RowResult& a, std::nullptr_t) { return !a; }
        friend bool operator==(const RowResult& a, const std::shared_ptr<SearchResult>& b)
        {
            return a.get() == b;
        }

    private:
        std::shared_ptr<SearchResult> m_result;
        const LocalResultList* m_list = nullptr;
        qsizetype m_index = 0;
    };

    // A row holds a header, a result, or nothing (the more-results row, rows past the end).
    struct Row {
        SearchResultSeparator* separator = nullptr;
        RowResult result;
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
