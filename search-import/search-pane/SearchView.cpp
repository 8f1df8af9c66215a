/*
 * Keeps a vertical stack of rows made by the controller. frameChanged adds rows until their
 * heights reach past the stack's bottom edge and, unless an animation runs, trims rows lying
 * wholly below it. Adding or removing a row animates the split view's top pane through a
 * PaneAnimation. animationShouldStart and animationDidEnd toggle m_isAnimating, which shows the
 * spare row and holds back trimming until the end, when the stack is laid out and refilled. Each
 * addition or removal rebuilds the tab order and the rows' add and remove buttons.
 */
#include "SearchView.h"

#include "PaneAnimation.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SearchController.h"
#include "SearchResultTableView.h"
#include "SearchSplitView.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

SearchView::SearchView(SearchController* controller, QWidget* parent)
    : QWidget(parent)
    , m_searchController(controller)
{
    setObjectName(QStringLiteral("searchView"));
}

SearchView::~SearchView() = default;

void SearchView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stack's height is what frameChanged fills against, so any resize lays the rows out and
    // then refills or trims them.
    layoutRows();
    frameChanged();
}

double SearchView::rowsHeight() const
{
    double total = 0.0;
    // Sums the rows' stored heights, not their geometries, so a row in the middle of an animation
    // counts at its current height.
    for (const SVSearchFieldView* row : m_rows)
        total += row->rowHeight();
    return total;
}

void SearchView::layoutRows()
{
    double y = 0.0;
    for (SVSearchFieldView* row : std::as_const(m_rows)) {
        // Tops are rounded and heights rounded up, so neighbouring rows may overlap by a pixel but
        // never leave a gap: heights of 33.5 place the rows at 0, 34 and 67, each 34 pixels high.
        row->setGeometry(0, int(std::round(y)), width(), int(std::ceil(row->rowHeight())));
        y += row->rowHeight();
    }
    showRows();
}

void SearchView::showRows()
{
    // The spare row lies partly inside the stack's bottom edge: it shows only while a row is
    // revealed, never as a sliver of a field under the last one.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // A lone row is never treated as the spare, so a stack of one row shows it.
        const bool spare = m_rows.size() > 1 && i == m_rows.size() - 1;
        m_rows.at(i)->setVisible(!spare || m_isAnimating);
    }
}

bool SearchView::isRowVisible(const SVSearchFieldView* row) const
{
    // A row that has been taken away has no parent here and answers false.
    return row && row->parentWidget() == this && row->geometry().intersects(rect());
}

void SearchView::frameChanged()
{
    // m_filling blocks re-entry while rows are being added or removed, since those calls emit
    // searchFieldsChanged.
    if (m_filling || !m_searchController)
        return;
    m_filling = true;
    const double H = height();
    double T = rowsHeight();
    bool changed = false;
    // An empty stack gets its first row at the top, whatever the stack's height.
    if (m_rows.isEmpty()) {
        if (SVSearchFieldView* row = m_searchController->instantiateNewSearchFieldView()) {
            addNewSearchFieldView(row, QRectF(0, 0, width(), row->rowHeight()));
            T = row->rowHeight();
            changed = true;
        }
    }
    // Adds rows while their total is no more than the height: at a height of 70 with 33-high rows,
    // the totals are 33, 66 and 99, giving three rows, the last of which is the spare.
    while (!m_rows.isEmpty() && H >= T) {
        SVSearchFieldView* row = m_searchController->instantiateNewSearchFieldView();
        if (!row)
            break;
        addNewSearchFieldView(row, QRectF(0, T, width(), row->rowHeight()));
        T += row->rowHeight();
        changed = true;
    }
    if (!m_isAnimating) {
        // Drops the last row while it starts below the bottom edge: if the height shrinks to 60
        // with a total of 99, 99 - 33 = 66 > 60 drops one row, and 66 - 33 = 33 stops. Skipped
        // during an animation so the shrinking pane keeps its rows.
        while (m_rows.size() > 1 && T - m_rows.last()->rowHeight() > H) {
            T -= m_rows.last()->rowHeight();
            takeAwaySearchFieldView(m_rows.last());
            changed = true;
        }
    }
    m_filling = false;
    // When rows changed, adding or taking one away already updated the buttons; otherwise a change
    // of height alone may still change whether a row can be added.
    if (!changed)
        updateRowButtons();
}

void SearchView::addNewSearchFieldView(SVSearchFieldView* row, const QRectF& rect)
{
    row->setParent(this);
    row->setRowHeight(rect.height());
    row->setGeometry(rect.toRect());
    // The row is appended before the key loop and the buttons are rebuilt, so both see the new
    // count.
    m_rows.append(row);
    showRows();
    rebuildKeyViewLoop();
    updateRowButtons();
    emit searchFieldsChanged();
}

void SearchView::takeAwaySearchFieldView(SVSearchFieldView* row)
{
    // A row that is not in the stack is ignored.
    if (!m_rows.removeOne(row))
        return;
    row->hide();
    // Deletion waits for the event loop, but detaching the row now takes it out of the layout and
    // out of isRowVisible at once.
    row->deleteLater();
    row->setParent(nullptr);
    layoutRows();
    rebuildKeyViewLoop();
    updateRowButtons();
    emit searchFieldsChanged();
}

void SearchView::removeSearchFieldView(SVSearchFieldView* row, bool animate)
{
    // A row that is already fading out is ignored, so it is not animated twice.
    if (!row || !m_rows.contains(row) || (m_removeSearchFieldAnimation && m_removedSearchFieldView == row))
        return;
    // The pane shrinks by the larger of the row's height and a row's base height.
    const double h = std::max(SearchFieldViewHeight, row->rowHeight());
    SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr;
    // The last row, a request without animation, or a missing split view removes the row at once
    // and refills the stack.
    if (row == m_rows.last() || !animate || !split) {
        takeAwaySearchFieldView(row);
        frameChanged();
        return;
    }
    // The rows below move up as the row shrinks away and fades; the stack's pane shrinks with it.
    const double startHeight = row->rowHeight();
    const double startPane = split->topHeight();
    auto* fade = new QGraphicsOpacityEffect(row);
    row->setGraphicsEffect(fade);
    // Guarded pointers let a row or pane deleted mid-animation be skipped instead of used.
    QPointer<SVSearchFieldView> target = row;
    QPointer<SearchSplitView> pane = split;
    auto* animation = new PaneAnimation(
        kRowAnimationDuration,
        [this, target, pane, fade, startHeight, startPane, h](double t) {
            if (target) {
                // At t = 0.5 a 50-high row is 25 high and half opaque, and the pane has shrunk by
                // h/2.
                target->setRowHeight(startHeight * (1.0 - t));
                fade->setOpacity(1.0 - t);
            }
            if (pane)
                pane->setTopHeight(startPane - h * t);
            layoutRows();
        },
        this);
    // Recorded so that animationDidEnd recognizes this animation and only then takes the row away.
    m_removeSearchFieldAnimation = animation;
    m_removedSearchFieldView = row;
    connect(animation, &PaneAnimation::animationShouldStart, this, [this] { animationShouldStart(); });
    connect(animation, &PaneAnimation::animationDidEnd, this, &SearchView::animationDidEnd);
    // Treating a stop as an end means an interrupted removal still removes the row.
    connect(animation, &PaneAnimation::animationDidStop, this, &SearchView::animationDidEnd);
    animation->start();
}

void SearchView::revealNextSearchField()
{
    SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr;
    if (!split)
        return;
    // Only the pane's height is animated, by one base row height; the rows come from frameChanged
    // as the stack's size changes.
    const double start = split->topHeight();
    QPointer<SearchSplitView> pane = split;
    auto* animation = new PaneAnimation(
        kRowAnimationDuration,
        [pane, start](double t) {
            if (pane)
                pane->setTopHeight(start + SearchFieldViewHeight * t);
        },
        this);
    connect(animation, &PaneAnimation::animationShouldStart, this, [this] { animationShouldStart(); });
    connect(animation, &PaneAnimation::animationDidEnd, this, &SearchView::animationDidEnd);
    connect(animation, &PaneAnimation::animationDidStop, this, &SearchView::animationDidEnd);
    animation->start();
}

void SearchView::animateRow(
    SVSearchFieldView* row, double height, double paneChange, double duration, std::function<void()> done)
{
    SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr;
    const double startHeight = row->rowHeight();
    const double startPane = split ? split->topHeight() : 0.0;
    QPointer<SVSearchFieldView> target = row;
    QPointer<SearchSplitView> pane = split;
    auto* animation = new PaneAnimation(
        duration,
        [this, target, pane, startHeight, startPane, height, paneChange](double t) {
            if (target)
                target->setRowHeight(startHeight + (height - startHeight) * t);
            if (pane)
                pane->setTopHeight(startPane + paneChange * t);
            layoutRows();
        },
        this);
    connect(animation, &PaneAnimation::animationShouldStart, this, [this] { animationShouldStart(); });
    connect(
        animation, &PaneAnimation::animationDidEnd, this, [this, done = std::move(done)](PaneAnimation* a) {
            if (done)
                done();
            animationDidEnd(a);
        });
    // A stopped animation skips done.
    connect(animation, &PaneAnimation::animationDidStop, this, &SearchView::animationDidEnd);
    animation->start();
}

void SearchView::animationShouldStart()
{
    // While the flag is set, showRows shows the spare row and frameChanged keeps rows below the
    // edge.
    m_isAnimating = true;
    showRows();
}

void SearchView::animationDidEnd(PaneAnimation* animation)
{
    m_isAnimating = false;
    if (animation == m_removeSearchFieldAnimation) {
        SVSearchFieldView* removed = m_removedSearchFieldView;
        // The removal bookkeeping is cleared before the row is taken away, so a later removal is
        // not blocked by it.
        m_removeSearchFieldAnimation = nullptr;
        m_removedSearchFieldView = nullptr;
        if (removed)
            takeAwaySearchFieldView(removed);
    }
    // Deleted later because this runs inside the animation's own signal.
    animation->deleteLater();
    // The pane and the rows are laid out at their final heights, with the flag cleared, before
    // frameChanged refills and trims.
    if (SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr)
        split->adjustSubviews();
    layoutRows();
    frameChanged();
}

void SearchView::collapseAllSearchFields()
{
    SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr;
    // The pane keeps the rows it showed and shrinks by what their check boxes took: left at its
    // height, it would snap to the next row boundary and show an empty row more.
    const double shownHeight = split ? split->topHeight() : 0.0;
    qsizetype shown = 0;
    double above = 0.0;
    for (const SVSearchFieldView* row : std::as_const(m_rows)) {
        // Counts the rows wholly inside the pane, with half a pixel of slack: a 66-high pane over
        // 33-high rows shows 2.
        if (above + row->rowHeight() > shownHeight + 0.5)
            break;
        above += row->rowHeight();
        ++shown;
    }
    for (SVSearchFieldView* row : std::as_const(m_rows))
        row->closeSubstitutionCheckboxWithoutAnimation();
    layoutRows();
    if (split) {
        double closed = 0.0;
        // The shown rows' heights after their check boxes close: two 50-high rows collapsing to 33
        // each put the divider at 66, through setPosition's limits and snapping.
        for (qsizetype i = 0; i < shown; ++i)
            closed += m_rows.at(i)->rowHeight();
        split->setPosition(shown > 0 ? closed : shownHeight);
    }
    frameChanged();
}

void SearchView::clearAllSearchFields()
{
    for (SVSearchFieldView* row : std::as_const(m_rows))
        row->clearSearchField();
    collapseAllSearchFields();
}

bool SearchView::canAddSearchField() const
{
    const SearchSplitView* split = m_searchController ? m_searchController->splitView() : nullptr;
    if (!split)
        return false;
    // Room for one more base-height row: a maximum of 200 with a height of 166 gives 166 + 33 =
    // 199 < 200, so a row can be added.
    return split->maximumTopHeight() > height() + SearchFieldViewHeight;
}

void SearchView::updateRowButtons()
{
    const bool canAdd = canAddSearchField();
    const bool canRemove = canRemoveSearchField();
    for (SVSearchFieldView* row : std::as_const(m_rows))
        row->setButtonsEnabled(canAdd, canRemove);
}

void SearchView::rebuildKeyViewLoop()
{
    if (m_rows.isEmpty() || !m_searchController)
        return;
    const auto& outlets = m_searchController->outlets();
    // Tab goes from the fields to the search results table when the controller reports it shown,
    // and otherwise to the recipe table.
    QWidget* table = outlets.searchResultsTableHidden && !outlets.searchResultsTableHidden()
        ? static_cast<QWidget*>(m_searchController->searchResultsTableView())
        : (outlets.recipeTableView ? outlets.recipeTableView() : nullptr);
    QWidget* outline = outlets.collectionsOutlineView ? outlets.collectionsOutlineView() : nullptr;
    // The tab chain leaves out the spare row, but a lone row still counts.
    const qsizetype visible = std::max<qsizetype>(1, m_rows.size() - 1);
    for (qsizetype i = 0; i + 1 < visible; ++i)
        QWidget::setTabOrder(m_rows.at(i)->searchField(), m_rows.at(i + 1)->searchField());
    // The spare row's field takes no part in the loop.
    m_rows.last()->searchField()->setFocusPolicy(m_rows.size() > 1 ? Qt::NoFocus : Qt::StrongFocus);
    for (qsizetype i = 0; i + 1 < m_rows.size(); ++i)
        m_rows.at(i)->searchField()->setFocusPolicy(Qt::StrongFocus);
    // Only widgets in this window are linked, since tab order cannot cross windows.
    if (table && table->window() == window())
        QWidget::setTabOrder(m_rows.at(visible - 1)->searchField(), table);
    if (outline && outline->window() == window()) {
        // With two or more rows the outline leads to the first field; with a single row it leads
        // straight to the table.
        if (m_rows.size() >= 2)
            QWidget::setTabOrder(outline, m_rows.first()->searchField());
        else if (table && table->window() == window())
            QWidget::setTabOrder(outline, table);
    }
}
