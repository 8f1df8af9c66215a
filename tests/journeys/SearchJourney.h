/*
 * Base fixture for journeys through the search pane. It reaches the search controller through the
 * program's search wiring and types into the first search field with real mouse and key events. It
 * reads the results table, telling results from section headers by whether a row can be selected.
 * storeCount() reads a number straight from the store's SQLite file. typeSearch() waits out the
 * search delay, so results can be read or clicked right after it.
 */
#pragma once

#include "Journey.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SearchController.h"
#include "SearchImportWiring.h"
#include "SearchResultTableView.h"
#include "SearchResultsTableModel.h"
#include "SearchView.h"

#include <QTest>
#include <sqlite3.h>

// Journeys through the search pane: its first field typed into, and the results it shows.
class SearchJourney : public Journey
{
protected:
    // One number the store's file answers, read beside the program.
    qint64 storeCount(const char* sql)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(storePath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // Stays -1 when the statement fails to prepare or returns no row.
        qint64 count = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        // Finalize and close run whether or not the query succeeded, so no handle is left open on
        // the store.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    SearchController& search()
    {
        SearchController* controller = program().searchImport().searchController();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(controller);
        return *controller;
    }

    SVSearchField& firstSearchField()
    {
        SearchView* view = search().searchView();
        EXPECT_TRUE(view && !view->searchFields().isEmpty());
        return *view->searchFields().first()->searchField();
    }

    // Clicks into the first search field, selects what it holds and types `text` over it, then
    // lets the search's delay pass.
    void typeSearch(const QString& text)
    {
        SVSearchField& field = firstSearchField();
        ASSERT_TRUE(field.isVisible()) << "the search field is not shown";
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, field.rect().center());
        // Ctrl+A selects the field's current text so the typed text replaces it, for example "egg"
        // typed over an earlier "chicken".
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, text);
        settle();
        wait(SearchController::kSearchDelay);
    }

    // The names the results table shows for its results, top to bottom (headers left out).
    QStringList shownResults()
    {
        SearchResultTableView* table = search().searchResultsTableView();
        EXPECT_TRUE(table && table->isVisible()) << "the search results are not shown";
        if (!table)
            return {};
        const QAbstractItemModel* model = table->model();
        const int nameColumn = SearchResultsTableModel::columnOf(QStringLiteral("name"));
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, nameColumn);
            // Header rows are not selectable, so only results are collected.
            if (index.flags() & Qt::ItemIsSelectable)
                names.append(index.data().toString());
        }
        return names;
    }

    void clickResult(const QString& name)
    {
        SearchResultTableView* table = search().searchResultsTableView();
        ASSERT_TRUE(table);
        const QAbstractItemModel* model = table->model();
        const int nameColumn = SearchResultsTableModel::columnOf(QStringLiteral("name"));
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, nameColumn);
            // A header whose text equals the name is skipped, so only a selectable result row is
            // clicked.
            if (index.data().toString() != name || !(index.flags() & Qt::ItemIsSelectable))
                continue;
            // Scrolling first puts the row inside the viewport, so visualRect gives a point the
            // click can reach.
            table->scrollTo(index);
            QTest::mouseClick(
                table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(index).center());
            settle();
            return;
        }
        // Reached only when no selectable row carries that name.
        ADD_FAILURE() << "no result " << name.toStdString();
    }
};
