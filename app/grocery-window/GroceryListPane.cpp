/*
 * Builds the lists side of the grocery pane: a table bound to the controller's lists array
 * controller through a GroceryListsTableModel, a "+" button that asks the controller for a new
 * list, and a count label kept current by the controller's listsChanged signal. It also creates
 * the GroceryListView for the selected list, hidden, and hands both tables to the controller. The
 * pane keeps no list state of its own; every action and every count goes through the controller.
 */
#include "GroceryListPane.h"

#include "DNDTableDrops.h"
#include "GroceryItemTableView.h"
#include "GroceryListController.h"
#include "GroceryListView.h"
#include "GroceryListsTableModel.h"
#include "HighlightingDeletableTableView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

GroceryListPane::GroceryListPane(GroceryListController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    m_listsModel = new GroceryListsTableModel(controller, this);
    m_listsTable = new HighlightingDeletableTableView;
    m_listsTable->setObjectName(QStringLiteral("groceryListsTableView"));
    m_listsTable->bindContent(
        &controller.listsArrayController(), QStringLiteral("arrangedObjects"), m_listsModel);
    m_listsTable->verticalHeader()->hide();
    // Row height follows the table's font (one line plus a little padding), so it scales with the
    // user's font size.
    m_listsTable->verticalHeader()->setDefaultSectionSize(m_listsTable->fontMetrics().height() + 6);
    m_listsTable->horizontalHeader()->setStretchLastSection(true);
    m_listsTable->horizontalHeader()->resizeSection(0, 170);
    m_listsTable->setShowGrid(false);
    // One line per list: a long name is cut short with an ellipsis, never wrapped and clipped.
    m_listsTable->setWordWrap(false);
    m_listsTable->setTextElideMode(Qt::ElideRight);
    m_listsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listsTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listsTable->setAlternatingRowColors(true);
    // Drops onto this table are handled against the lists array controller.
    new DNDTableDrops(m_listsTable, controller.listsArrayController());

    m_listView = new GroceryListView(controller, this);
    // Created hidden; it has to exist here so that its item table can be handed to the controller
    // on the next line.
    m_listView->hide();
    // Runs after both tables exist, because the controller refuses drags from any other table.
    controller.setTableViews(m_listsTable, m_listView->itemTableView());

    m_count = new QLabel;
    m_count->setAlignment(Qt::AlignCenter);
    m_newList = new QToolButton;
    m_newList->setText(QStringLiteral("+"));
    m_newList->setToolTip(tr("New grocery list"));
    m_newList->setAutoRaise(true);
    connect(m_newList, &QToolButton::clicked, &controller, &GroceryListController::newGroceryList);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 2, 4, 2);
    bottom->addWidget(m_newList);
    bottom->addWidget(m_count, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_listsTable, 1);
    layout->addLayout(bottom);

    connect(
        &controller, &GroceryListController::listsChanged, this, [this] { m_count->setText(countText()); });
    // Set once now, since listsChanged only reports later changes.
    m_count->setText(countText());
}

QString GroceryListPane::countText() const
{
    return m_controller.groceryListCountString();
}

void GroceryListPane::newGroceryList()
{
    m_controller.newGroceryList();
}
