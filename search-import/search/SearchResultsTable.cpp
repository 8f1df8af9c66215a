/*
 * Maps table row numbers onto the search engine's local and web result lists and their two
 * headers, recomputing the layout from disclosure state and list sizes on every call. rowObject
 * maps a row to its content, and objectValue, setObjectValue, writeRows and
 * sortDescriptorsDidChange go through it. rowOf and sortDescriptorsDidChange rebuild row numbers
 * with the same offsets.
 */
#include "SearchResultsTable.h"

#include "ManagedObject.h"
#include "ManagedObjectID.h"
#include "RecipePasteboard.h"

#include <QUrl>
#include <algorithm>

int SearchResultsTable::numberOfRows() const
{
    // The two headers always take a row, even when their sections are collapsed.
    int rows = 2;
    if (m_engine.localSearchResultsSeparator().isDisclosed())
        rows += int(m_engine.localResultsDataSourceArray().size());
    if (m_engine.webSearchResultsSeparator().isDisclosed())
        rows += int(m_engine.webResultsDataSourceArray().size());
    if (m_engine.moreResultsAvailable())
        ++rows;
    return rows;
}

SearchResultsTable::Row SearchResultsTable::groupRowObject(int row) const
{
    SearchResultSeparator& localHeader = m_engine.localSearchResultsSeparator();
    Row answer;
    // The web header comes after the local results only while they are disclosed: with a count of
    // 3 it is row 4, and when collapsed it is row 1.
    if (row == 0)
        answer.separator = &localHeader;
    else if (row == (localHeader.isDisclosed() ? int(localHeader.count()) + 1 : 1))
        answer.separator = &m_engine.webSearchResultsSeparator();
    return answer;
}

SearchResultsTable::Row SearchResultsTable::rowObject(int row) const
{
    const LocalResultList& local = m_engine.localResultsDataSourceArray();
    const SearchResultList& web = m_engine.webResultsDataSourceArray();
    Row answer;
    if (row < 0)
        return answer;
    if (row == 0) {
        answer.separator = &m_engine.localSearchResultsSeparator();
        return answer;
    }
    // For example, with 3 local and 2 web results, both disclosed, rows 0–7 are laid out as local
    // header, three local rows, web header, two web rows, more-results row. Row 5 gives r = 4,
    // then 1, which is web.at(0). Row 7 gives r = 3, which is past the web list, so the Row is
    // empty.
    int r = row - 1;
    if (m_engine.localSearchResultsSeparator().isDisclosed()) {
        if (r < local.size()) {
            answer.result = RowResult(&local, r);
            return answer;
        }
        r -= int(local.size());
    }
    if (r == 0)
        answer.separator = &m_engine.webSearchResultsSeparator();
    else if (r > 0 && m_engine.webSearchResultsSeparator().isDisclosed() && r - 1 < web.size())
        answer.result = web.at(r - 1);
    return answer;
}

QVariant SearchResultsTable::objectValue(const QString& columnIdentifier, int row) const
{
    const Row object = rowObject(row);
    // Header rows show their title in every column.
    if (object.separator)
        return object.separator->title();
    return object.result ? object.result->valueForKey(columnIdentifier) : QVariant();
}

void SearchResultsTable::setObjectValue(const QVariant& value, const QString& columnIdentifier, int row)
{
    const Row object = rowObject(row);
    // Headers, the more-results row and an empty column key are ignored.
    if (object.result && !columnIdentifier.isEmpty())
        object.result->setValueForKey(value, columnIdentifier);
}

QList<int> SearchResultsTable::sortDescriptorsDidChange(
    const QList<SortDescriptor>& descriptors, const QList<int>& selectedRows)
{
    const LocalResultList& local = m_engine.localResultsDataSourceArray();
    const SearchResultList& web = m_engine.webResultsDataSourceArray();
    // Selected results and their lists are captured before sorting, because sorting moves them to
    // other rows; header and empty rows drop out of the selection here.
    QList<std::pair<std::shared_ptr<SearchResult>, bool>> remembered;
    for (int row : selectedRows) {
        const Row object = rowObject(row);
        if (object.result)
            remembered.append({ object.result, local.contains(object.result) });
    }
    m_engine.sortResults(descriptors);
    QList<int> rows;
    for (const auto& [result, isLocal] : remembered) {
        if (isLocal) {
            // A local result goes after its header, and a web result goes after both headers and
            // any disclosed local rows. Results that are no longer found are dropped.
            const qsizetype i = local.indexOf(result);
            if (i >= 0)
                rows.append(int(i) + 1);
        } else {
            const qsizetype j = web.indexOf(result);
            if (j >= 0)
                rows.append(int(j) + 2
                    + (m_engine.localSearchResultsSeparator().isDisclosed() ? int(local.size()) : 0));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int SearchResultsTable::rowOf(const std::shared_ptr<SearchResult>& result) const
{
    const LocalResultList& local = m_engine.localResultsDataSourceArray();
    const bool localShown = m_engine.localSearchResultsSeparator().isDisclosed();
    // A local result in a collapsed section has no row, and the web list is not searched for it.
    if (const qsizetype i = local.indexOf(result); i >= 0)
        return localShown ? int(i) + 1 : -1;
    const qsizetype j = m_engine.webResultsDataSourceArray().indexOf(result);
    if (j < 0 || !m_engine.webSearchResultsSeparator().isDisclosed())
        return -1;
    return int(j) + 2 + (localShown ? int(local.size()) : 0);
}

bool SearchResultsTable::writeRows(const QList<int>& rows, QMimeData& pasteboard) const
{
    QList<int> ordered = rows;
    // Sorting makes the URIs follow table order; rows without a recipe are skipped, and true is
    // returned even when nothing was written.
    std::sort(ordered.begin(), ordered.end());
    QList<QUrl> uris;
    for (int row : ordered) {
        const Row object = rowObject(row);
        if (object.result && object.result->recipe())
            uris.append(object.result->recipe()->objectID().URIRepresentation());
    }
    RecipePasteboard::writeRecipeURIs(pasteboard, uris);
    return true;
}

SearchResultsTable::DropOperation SearchResultsTable::validateDrop(bool fromThisTable)
{
    return fromThisTable ? DropOperation::None : DropOperation::Copy;
}
