/*
 * Drives the search pane. It builds a split view with the search rows above a stack that switches
 * between the collection lists and the results table, turns the rows' text into terms for the
 * SearchEngine, and keeps the table's selection and the recipe page in step with the results.
 * Typing is debounced through a delayed RunLoop task. The engine answers through Pane callbacks
 * and observers, and endSearch picks the first row to select. Callbacks that can outlive the
 * controller hold a weak pointer to m_alive and return once it has expired. m_selectionIndexes is
 * sorted, free of duplicates, and may hold a header row the table itself cannot select.
 */
#include "SearchController.h"

#include "EntityDescription.h"
#include "ImageMO.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "RecipeCollection.h"
#include "SVSearchFieldView.h"
#include "SearchResultTableView.h"
#include "SearchSplitView.h"
#include "SearchView.h"
#include "WebSearchService.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

// Calls an outlet when it is set and returns the fallback otherwise. This is how
// searchResultsTableHidden counts as true when no outlet answers.
template <typename R, typename... Args> R ask(const std::function<R(Args...)>& f, R fallback, Args... args)
{
    return f ? f(args...) : fallback;
}

// A recipe counts as gone when it is null, deleted, or no longer held by a context.
bool isGone(const ManagedObject* recipe)
{
    return !recipe || recipe->isDeleted() || !recipe->managedObjectContext();
}

// An invalid or null id gives an empty key, which requestPictureOnce treats as having no id.
QString idKey(const QVariant& onlineID)
{
    return onlineID.isValid() && !onlineID.isNull() ? onlineID.toString() : QString();
}

} // namespace

SearchController::SearchController(
    SearchEngine& engine, WebSearchService* web, Outlets outlets, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_rows(engine)
    , m_web(web)
    , m_outlets(std::move(outlets))
{
    SearchEngine::Pane pane = m_engine.pane();
    std::weak_ptr<bool> alive = m_alive;
    pane.endSearch = [this, alive] {
        if (!alive.expired())
            endSearch();
    };
    pane.searchFailed = [this, alive](const QString& message) {
        if (alive.expired())
            return;
        // An empty message still leaves a note, because an empty m_webFailure means no failure at
        // all.
        m_webFailure = message.isEmpty() ? tr("no answer from the web recipe service") : message;
        updateWebSearchNote();
        emit searchFailed(message);
    };
    pane.sortDescriptors = [this, alive]() -> QList<SortDescriptor> {
        if (alive.expired() || !m_searchResultsTableView)
            return {};
        return m_searchResultsTableView->sortDescriptors();
    };
    m_engine.setPane(std::move(pane));
    m_engineObserver
        = m_engine.addObserver([this](const SearchEngine::Change& change) { engineChanged(change); });
    m_updatedObserver = ScopedObserver(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            SearchEngineUpdatedRecipesNotification, &m_engine, [this](const Notification& notification) {
                recipesArrived(notification.userInfo.value(QStringLiteral("recipes")).toList());
            }));
}

SearchController::~SearchController()
{
    // The delayed task captures this and is cancelled first. The engine's Pane callbacks are then
    // cleared so the engine calls nothing on a destroyed controller.
    if (m_delayedSearch)
        RunLoop::cancel(m_delayedSearch);
    m_engine.removeObserver(m_engineObserver);
    SearchEngine::Pane pane = m_engine.pane();
    pane.endSearch = nullptr;
    pane.searchFailed = nullptr;
    pane.sortDescriptors = nullptr;
    m_engine.setPane(std::move(pane));
    // The pane's widgets belong to the window; they must not call back into a controller that is gone.
    if (m_searchView)
        m_searchView->disconnect(this);
    if (m_splitView)
        m_splitView->setDelegate({});
}

// ---- the pane ----

QWidget* SearchController::searchPane(QWidget* lists)
{
    // Built once. Later calls return the same split view and ignore their lists argument.
    if (m_splitView)
        return m_splitView;
    m_lists = lists;
    auto* searchArea = new QWidget;
    searchArea->setObjectName(QStringLiteral("searchBackgroundView"));
    searchArea->setAutoFillBackground(true);
    QPalette grey = searchArea->palette();
    grey.setColor(QPalette::Window, QColor(0xe8, 0xe8, 0xe8));
    searchArea->setPalette(grey);
    m_searchView = new SearchView(this, searchArea);
    auto* areaLayout = new QVBoxLayout(searchArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_searchView);

    m_searchResultsTableView = new SearchResultTableView(m_engine);
    m_searchResultsTableView->setSearchController(this);
    m_searchResultsField = new QLabel;
    m_searchResultsField->setAlignment(Qt::AlignCenter);
    m_resultsPane = new QWidget;
    auto* resultsLayout = new QVBoxLayout(m_resultsPane);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(m_searchResultsTableView, 1);
    m_busyIndicator = new QProgressBar;
    m_busyIndicator->setObjectName(QStringLiteral("searchBusyIndicator"));
    // A 0..0 range makes the progress bar an indeterminate busy indicator.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->setMaximumSize(60, 12);
    m_busyIndicator->setToolTip(tr("Searching the web…"));
    m_busyIndicator->setVisible(m_busy);
    auto* statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(4, 0, 4, 0);
    statusLine->addWidget(m_searchResultsField, 1);
    statusLine->addWidget(m_busyIndicator);
    resultsLayout->addLayout(statusLine);

    m_resultsArea = new QStackedWidget;
    if (lists)
        m_resultsArea->addWidget(lists);
    m_resultsArea->addWidget(m_resultsPane);
    // The lists come first only when the table is hidden (or no outlet answers) and lists were
    // given; otherwise the results pane is shown.
    m_resultsArea->setCurrentWidget(
        ask(m_outlets.searchResultsTableHidden, true) && lists ? lists : m_resultsPane.data());

    m_splitView = new SearchSplitView(searchArea, m_resultsArea);
    m_splitView->setObjectName(QStringLiteral("searchSplitView"));
    std::weak_ptr<bool> alive = m_alive;
    m_splitView->setDelegate({
        [this] { return constrainMinCoordinate(); },
        [this](double proposed) { return constrainMaxCoordinate(proposed); },
        [this](double position) { return constrainSplitPosition(position); },
    });
    m_splitView->setTopHeight(SearchView::SearchFieldViewHeight);
    connect(m_splitView, &QObject::destroyed, this, [this] {
        // The window let the pane go: the engine no longer reaches its table.
        m_searchResultsTableView = nullptr;
    });
    updateResultsCount();
    updateWebSearchNote();
    m_searchView->frameChanged();
    return m_splitView;
}

void SearchController::collapseAllSearchFields()
{
    if (m_searchView)
        m_searchView->collapseAllSearchFields();
}

// ---- searching ----

void SearchController::search(QObject*)
{
    // Each call cancels the pending search and posts a new one, so of a burst of calls within
    // kSearchDelay only the last one runs. The sender is not used.
    if (m_delayedSearch)
        RunLoop::cancel(m_delayedSearch);
    std::weak_ptr<bool> alive = m_alive;
    m_delayedSearch = RunLoop::postAfterDelay(kSearchDelay, [this, alive] {
        if (alive.expired())
            return;
        // Cleared before running, so the destructor does not try to cancel a task that has already
        // fired.
        m_delayedSearch = 0;
        delayedSearch();
    });
}

void SearchController::delayedSearch()
{
    // The typing stopped: the rows' check boxes follow their text now (the spare never shows one).
    if (m_searchView) {
        const QList<SVSearchFieldView*> rows = m_searchView->searchFields();
        for (qsizetype i = 0; i + 1 < rows.size(); ++i)
            rows.at(i)->updateSubstitutionCheckbox();
    }
    searchForTerms(getSearchTerms());
}

SearchTermList SearchController::getSearchTerms() const
{
    SearchTermList terms;
    if (!m_searchView)
        return terms;
    for (const SVSearchFieldView* row : m_searchView->searchFields()) {
        // A hidden row's term comes back with empty text and is skipped here.
        const std::shared_ptr<SearchTerm> term = row->searchTerm();
        if (!term || term->searchString().isEmpty())
            continue;
        // An ingredient term is split on commas, so each comma-separated part is searched as its
        // own term.
        if (term->isIngredientTerm())
            terms.append(term->separateSearchTermOnString(QStringLiteral(",")));
        else
            terms.append(term);
    }
    return terms;
}

void SearchController::searchForTerms(const SearchTermList& terms)
{
    // Terms that are all empty (blanks only, a lone comma) start nothing the engine would end.
    const bool nothing = std::all_of(
        terms.begin(), terms.end(), [](const auto& term) { return !term || term->searchString().isEmpty(); });
    // all_of is true for an empty list, so having no terms at all also ends any search state here
    // without asking the engine.
    if (nothing) {
        setIsSearching(false);
        return;
    }
    m_webFailure.clear();
    updateWebSearchNote();
    m_morePage = false;
    m_keptSelection.clear();
    setIsSearching(true);
    // m_selectingSearchCache marks this selection as the controller's own, so an outlineViewAction
    // run meanwhile does not take the cache branch.
    if (ManagedObject* cache = m_engine.searchCache(); cache && m_outlets.selectCollection) {
        m_selectingSearchCache = true;
        m_outlets.selectCollection(cache);
        // A cache the engine has just made is not in the source list yet: it reads the collections
        // again first.
        if (m_outlets.selectedCollection && m_outlets.selectedCollection() != cache) {
            if (KitchoraServices* services = KitchoraServices::shared())
                services->rearrangeCollections();
            m_outlets.selectCollection(cache);
        }
        m_selectingSearchCache = false;
    }
    if (ask(m_outlets.searchResultsTableHidden, true))
        unbindRecipeView();
    if (m_outlets.setSearchResultsTableHidden)
        m_outlets.setSearchResultsTableHidden(false);
    if (m_resultsArea)
        m_resultsArea->setCurrentWidget(m_resultsPane);
    // The engine may end the search inside search(). endSearch then only sets m_endSearchPending,
    // and the deferred end runs here once m_inEngineSearch is false again.
    m_inEngineSearch = true;
    m_engine.search(terms);
    m_inEngineSearch = false;
    if (std::exchange(m_endSearchPending, false))
        endSearch();
    announceSelection();
}

void SearchController::manualSearchForTerms(const SearchTermList& terms, bool updateSearchFields)
{
    if (m_searchView) {
        m_searchView->clearAllSearchFields();
        if (updateSearchFields) {
            const QList<SVSearchFieldView*>& rows = m_searchView->searchFields();
            // Terms are put into rows pair by pair. Terms beyond the row count are still searched
            // but are not shown in any field.
            for (qsizetype i = 0; i < terms.size() && i < rows.size(); ++i)
                rows.at(i)->setSearchTerm(terms.at(i));
        }
    }
    searchForTerms(terms);
}

void SearchController::searchMoreResults()
{
    if (!m_engine.moreResultsAvailable())
        return;
    m_webFailure.clear();
    updateWebSearchNote();
    // The user keeps looking at what they chose while the next page comes.
    m_keptSelection.clear();
    // Results are kept instead of row numbers, because the next page can move them; endSearch maps
    // them back to rows.
    for (int row : std::as_const(m_selectionIndexes)) {
        if (const auto result = m_rows.rowObject(row).result)
            m_keptSelection.append(result);
    }
    m_morePage = true;
    setIsSearching(true);
    // Setting no-more-results before the reload takes the more-results row out of the table while
    // the next page loads.
    m_engine.setMoreResultsAvailable(false);
    reloadTable();
    m_engine.searchMoreResults();
}

void SearchController::endSearch()
{
    if (m_inEngineSearch) {
        m_endSearchPending = true;
        return;
    }
    setIsSearching(false);
    const QList<std::shared_ptr<SearchResult>> kept = std::exchange(m_keptSelection, {});
    if (std::exchange(m_morePage, false) && !kept.isEmpty()) {
        // Another page of the same search: the chosen results stay chosen where they now are.
        QList<int> rows;
        for (const auto& result : kept) {
            // Results that are no longer in the table are dropped, and duplicates collapse into
            // one row.
            if (const int row = m_rows.rowOf(result); row >= 0 && !rows.contains(row))
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end());
        if (m_searchResultsTableView)
            m_searchResultsTableView->selectRows(rows);
        setSearchResultsTableViewSelectionIndexes(rows);
        return;
    }
    // With fewer than 3 rows, the engine is told there are no results.
    if (m_rows.numberOfRows() < 3)
        m_engine.setNoResults();
    // Row 1 is chosen when it holds a result, otherwise row 2, otherwise row 0. For example, rows
    // [header, header, result] select row 2.
    int row = 0;
    if (m_rows.rowObject(1).result)
        row = 1;
    else if (m_rows.rowObject(2).result)
        row = 2;
    if (m_searchResultsTableView)
        m_searchResultsTableView->selectRows({ row });
    // A header cannot be selected in the table; the controller holds it all the same (no recipe).
    setSearchResultsTableViewSelectionIndexes({ row });
}

void SearchController::setIsSearching(bool searching)
{
    // Only real changes pass, which keeps each startLoading paired with exactly one doneLoading.
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    // Each search raises the load counter once and lowers it once, however it ends.
    if (searching && m_outlets.startLoading)
        m_outlets.startLoading();
    else if (!searching && m_outlets.doneLoading)
        m_outlets.doneLoading();
    emit isSearchingChanged(searching);
}

void SearchController::setBusy(bool busy)
{
    m_busy = busy;
    if (m_busyIndicator)
        m_busyIndicator->setVisible(busy);
}

QString SearchController::webSearchNote() const
{
    // The off reason is asked for only when a failure is recorded. When it gives one, it replaces
    // the plain failure message.
    const QString off = m_outlets.webSearchOffReason && !m_webFailure.isEmpty()
        ? m_outlets.webSearchOffReason(m_webFailure)
        : QString();
    if (!off.isEmpty())
        return tr("Web search is off: %1").arg(off);
    if (!m_webFailure.isEmpty())
        return tr("The web search failed: %1").arg(m_webFailure);
    return {};
}

void SearchController::updateWebSearchNote()
{
    if (m_searchResultsTableView)
        m_searchResultsTableView->setNote(webSearchNote());
}

void SearchController::addSearchField()
{
    if (m_searchView)
        m_searchView->revealNextSearchField();
}

void SearchController::removeSearchField(QObject* sender)
{
    auto* control = qobject_cast<QWidget*>(sender);
    // The row is the sender's parent widget, so only a control placed directly in an
    // SVSearchFieldView can remove a row; anything else is logged and ignored.
    auto* row = control ? qobject_cast<SVSearchFieldView*>(control->parentWidget()) : nullptr;
    if (!row || !m_searchView) {
        Log::log(QStringLiteral("bad class sending removeSearchField:\n"));
        return;
    }
    m_searchView->removeSearchFieldView(row, true);
    // Removing a row while a search runs starts a new delayed search over the remaining rows.
    if (m_isSearching)
        search(sender);
}

SVSearchFieldView* SearchController::instantiateNewSearchFieldView()
{
    // The row is made without a parent widget.
    return new SVSearchFieldView(this);
}

// ---- the middle pane's state ----

bool SearchController::selectedCollectionIsSearchCache(bool* single) const
{
    // single is set to whether the selected collection is a RecipeCollection, even when the
    // function returns false.
    ManagedObject* collection = ask(m_outlets.selectedCollection, static_cast<ManagedObject*>(nullptr));
    const auto* recipes = dynamic_cast<const RecipeCollection*>(collection);
    *single = recipes != nullptr;
    return recipes && recipes->isSearchCache();
}

void SearchController::outlineViewAction()
{
    // False while searchForTerms selects the cache itself.
    const bool fromOutlineView = !m_selectingSearchCache;
    // If the table was showing, the page goes back to the lists first. The cache branch below may
    // bring the table back.
    if (!ask(m_outlets.searchResultsTableHidden, true)) {
        rebindRecipeView();
        if (m_outlets.setSearchResultsTableHidden)
            m_outlets.setSearchResultsTableHidden(true);
        if (m_resultsArea && m_lists)
            m_resultsArea->setCurrentWidget(m_lists);
    }
    bool single = false;
    if (fromOutlineView && selectedCollectionIsSearchCache(&single)) {
        if (m_outlets.setRecipePageEditable)
            m_outlets.setRecipePageEditable(false);
        unbindRecipeView();
        if (m_outlets.setSearchResultsTableHidden)
            m_outlets.setSearchResultsTableHidden(false);
        if (m_resultsArea)
            m_resultsArea->setCurrentWidget(m_resultsPane);
        // Results whose recipes were deleted meanwhile leave the lists.
        // Results not made yet are looked at through their recipes the context holds (one deleted
        // is held), so that no result is made for the look.
        SearchResultList removed;
        QList<int> removedRows;
        const LocalResultList& local = m_engine.localResultsDataSourceArray();
        for (qsizetype i = 0; i < local.size(); ++i) {
            // An entry not made yet is looked up only among objects the context already registers.
            // An entry that is not registered counts as present and stays.
            const ManagedObject* held = local.context() && !local.isMade(i)
                ? local.context()->objectRegisteredForID(local.entry(i).id)
                : nullptr;
            if (local.isMade(i) ? !isGone(local.at(i)->recipe()) : (!held || !isGone(held)))
                continue;
            removed.append(local.at(i));
            // Row numbers are read before the engine removes the results, so they can be compared
            // with the selection held before the reload.
            if (const int row = m_rows.rowOf(removed.last()); row >= 0)
                removedRows.append(row);
        }
        QList<int> selected = m_selectionIndexes;
        const bool allRemoved = !selected.isEmpty()
            && std::all_of(selected.begin(), selected.end(),
                [&removedRows](int row) { return removedRows.contains(row); });
        if (!removed.isEmpty())
            m_engine.removeResults(removed);
        reloadTable();
        // The selection is cleared when nothing was selected or when every selected row was
        // removed; otherwise it stays as it was.
        if (selected.isEmpty() || allRemoved) {
            if (m_searchResultsTableView)
                m_searchResultsTableView->selectRows({});
            setSearchResultsTableViewSelectionIndexes({});
        }
    }
    announceSelection();
}

void SearchController::unbindRecipeView()
{
    // Repeated calls do nothing. While the search selection is shown, rank changes reload the
    // table; rebindRecipeView drops that observer again.
    if (m_showsSearchSelection)
        return;
    m_showsSearchSelection = true;
    std::weak_ptr<bool> alive = m_alive;
    m_ranksObserver = ScopedObserver(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            SearchEngineRanksChangedNotification, &m_engine, [this, alive](const Notification&) {
                if (!alive.expired())
                    rankingsChanged();
            }));
    if (m_outlets.pageSelectionDidChange)
        m_outlets.pageSelectionDidChange(true);
}

void SearchController::rebindRecipeView()
{
    if (!m_showsSearchSelection)
        return;
    m_showsSearchSelection = false;
    m_ranksObserver.reset();
    if (m_outlets.pageSelectionDidChange)
        m_outlets.pageSelectionDidChange(false);
}

void SearchController::rankingsChanged()
{
    reloadTable();
}

void SearchController::reloadTable()
{
    if (m_searchResultsTableView)
        m_searchResultsTableView->reloadData();
    updateResultsCount();
}

void SearchController::updateResultsCount()
{
    if (m_searchResultsField)
        m_searchResultsField->setText(m_engine.resultsCountString());
}

void SearchController::engineChanged(const SearchEngine::Change& change)
{
    const bool lists = change.key == QLatin1String("localResultsDataSourceArray")
        || change.key == QLatin1String("webResultsDataSourceArray");
    if (change.key == QLatin1String("resultsCount") || change.key == QLatin1String("moreResultsAvailable")) {
        if (change.key == QLatin1String("moreResultsAvailable"))
            reloadTable();
        updateResultsCount();
        return;
    }
    if (!lists)
        return;
    reloadTable();
    if (!m_showsSearchSelection || !m_searchResultsTableView)
        return;
    const QList<int> rows = m_searchResultsTableView->selectedRows();
    if (rows.isEmpty())
        return;
    const SearchResultsTable::Row object = m_rows.rowObject(rows.first());
    if (!object.separator) {
        // The row now holds another result: the page shows that one.
        ManagedObject* recipe = object.result ? object.result->recipe() : nullptr;
        if (recipe != ask(m_outlets.currentRecipe, static_cast<ManagedObject*>(nullptr))) {
            // Clearing first keeps the equality check in the setter from returning early, so the
            // selection is announced again even though the row numbers did not change.
            m_selectionIndexes.clear();
            setSearchResultsTableViewSelectionIndexes(rows);
        }
    } else if (rows.size() == 1) {
        m_searchResultsTableView->selectRows({});
        setSearchResultsTableViewSelectionIndexes({});
    }
}

void SearchController::recipesArrived(const QVariantList& recipes)
{
    if (recipes.isEmpty())
        return;
    ManagedObject* shown = searchSelection();
    for (const QVariant& recipe : recipes) {
        // Arrivals hold ManagedObject pointers in QVariants. The shown recipe is announced at most
        // once per call.
        if (shown && recipe.value<ManagedObject*>() == shown) {
            announceSelection();
            break;
        }
    }
    // A waiting web result may be the selected one: its recipe is shown now that it is here.
    if (!shown && m_selectionIndexes.size() == 1 && m_rows.rowObject(m_selectionIndexes.first()).result)
        announceSelection();
    // Web results are ranked again after every non-empty arrival.
    m_engine.rankWebResults();
}

// ---- the selection ----

void SearchController::setSearchResultsTableViewSelectionIndexes(const QList<int>& indexes)
{
    // Rows are deduplicated and sorted, so {5, 2, 5} becomes {2, 5}. An unchanged list returns
    // without announcing.
    QList<int> sorted;
    for (int row : indexes) {
        if (!sorted.contains(row))
            sorted.append(row);
    }
    std::sort(sorted.begin(), sorted.end());
    if (sorted == m_selectionIndexes)
        return;
    // m_observedObject is set only for a single selected result whose recipe is not gone.
    m_observedObject = nullptr;
    m_selectionIndexes = sorted;
    if (sorted.size() == 1) {
        const Selection selected = selection();
        if (selected.kind == Selection::Value)
            m_observedObject = selected.recipe;
    }
    announceSelection();
}

void SearchController::announceSelection()
{
    emit selectionChanged();
    if (m_showsSearchSelection && m_outlets.pageSelectionDidChange)
        m_outlets.pageSelectionDidChange(true);
}

SearchController::Selection SearchController::selection()
{
    Selection answer;
    // No rows, or a single row holding no result, gives the default Selection. A single result
    // whose recipe is gone still gives Value, but with no recipe.
    if (m_selectionIndexes.isEmpty())
        return answer;
    if (m_selectionIndexes.size() > 1) {
        answer.kind = Selection::MultipleValues;
        return answer;
    }
    const SearchResultsTable::Row object = m_rows.rowObject(m_selectionIndexes.first());
    if (!object.result)
        return answer;
    answer.kind = Selection::Value;
    ManagedObject* recipe = object.result->recipe();
    if (isGone(recipe))
        return answer;
    answer.recipe = recipe;
    requestPictureOnce(recipe);
    return answer;
}

ManagedObject* SearchController::searchSelection()
{
    return selection().recipe;
}

void SearchController::requestPictureOnce(ManagedObject* recipe)
{
    // A recipe still showing the default picture, known to the web service.
    if (!m_web || recipe->valueForKey(QStringLiteral("hasImage")).toBool())
        return;
    const auto* image = dynamic_cast<const ImageMO*>(recipe->objectForKey(QStringLiteral("image")));
    const QVariant onlineID = recipe->valueForKey(QStringLiteral("onlineID"));
    const QString key = idKey(onlineID);
    // A non-default image, an empty or "0" id, or an id already asked ends the request here.
    if ((image && !image->isDefaultImage()) || key.isEmpty() || key == QLatin1String("0")
        || m_picturesAsked.contains(key))
        return;
    // Asked once: every read of the selection passes here, and one answer is enough.
    m_picturesAsked.insert(key);
    std::weak_ptr<bool> alive = m_alive;
    m_web->imageForRecipeID(
        onlineID,
        [this, alive, recipe](const QVariant& reply) {
            // The reply is used only if the recipe is still in one of the engine's result lists,
            // not gone, and still without an image. holdsRecipe compares pointers, so a recipe
            // dropped from the lists meanwhile is left alone.
            if (alive.expired() || !holdsRecipe(recipe) || isGone(recipe)
                || recipe->valueForKey(QStringLiteral("hasImage")).toBool())
                return;
            ManagedObject* picture = recipe->objectForKey(QStringLiteral("image"));
            if (!picture) {
                picture = EntityDescription::insertNewObjectForEntityForName(
                    QStringLiteral("Image"), recipe->managedObjectContext());
                recipe->setValueForKey(QVariant::fromValue(picture), QStringLiteral("image"));
            }
            if (auto* imageObject = dynamic_cast<ImageMO*>(picture))
                imageObject->setDataValue(reply.toByteArray());
        },
        [this, alive, key](const QString&) {
            // A later selection may ask again.
            if (!alive.expired())
                m_picturesAsked.remove(key);
        });
}

bool SearchController::holdsRecipe(const ManagedObject* recipe) const
{
    const SearchResultList& web = m_engine.webResultsDataSourceArray();
    return m_engine.localResultsDataSourceArray().containsRecipe(recipe)
        || std::any_of(web.begin(), web.end(), [recipe](const auto& r) { return r->recipe() == recipe; });
}

bool SearchController::selectionIsLocal()
{
    bool single = false;
    const bool cache = selectedCollectionIsSearchCache(&single);
    // Returns false when the collection is not a recipe collection and true when it is one that is
    // not the search cache. For the cache, it is true only if some selected row holds a result and
    // every selected result is local; headers are skipped.
    if (!single)
        return false;
    if (!cache)
        return true;
    bool sawResult = false;
    for (int row : m_selectionIndexes) {
        const SearchResultsTable::Row object = m_rows.rowObject(row);
        if (!object.result)
            continue;
        sawResult = true;
        if (!object.result->isLocalResult())
            return false;
    }
    return sawResult;
}

SearchResultList SearchController::multipleSelection() const
{
    SearchResultList results;
    for (int row : m_selectionIndexes) {
        if (const SearchResultsTable::Row object = m_rows.rowObject(row); object.result)
            results.append(object.result);
    }
    return results;
}

// ---- the results table's delegate ----

bool SearchController::isGroupRow(int row) const
{
    return m_rows.rowObject(row).separator != nullptr;
}

bool SearchController::shouldSelectRow(int row) const
{
    if (isGroupRow(row))
        return false;
    // While more results are available, the last row stands for loading them: it cannot be
    // selected and has its own height.
    if (row == m_rows.numberOfRows() - 1 && m_engine.moreResultsAvailable())
        return false;
    return true;
}

double SearchController::heightOfRow(int row, double rowHeight) const
{
    if (row == m_rows.numberOfRows() - 1 && m_engine.moreResultsAvailable())
        return kMoreResultsRowHeight;
    return rowHeight;
}

void SearchController::tableViewSelectionDidChange()
{
    if (!m_searchResultsTableView)
        return;
    // The table cannot hold a header the controller chose (the end of a search with no results):
    // the table's rows then agree with the selectable part of what the controller holds.
    const QList<int> rows = m_searchResultsTableView->selectedRows();
    // Held rows are filtered by shouldSelectRow before comparing. So when endSearch holds {0} (a
    // header) and the table reports {}, the two agree and the header stays held.
    QList<int> held;
    for (int row : std::as_const(m_selectionIndexes)) {
        if (shouldSelectRow(row))
            held.append(row);
    }
    if (rows != held)
        setSearchResultsTableViewSelectionIndexes(rows);
}

// ---- the split view's delegate ----

double SearchController::heightOfASearchField() const
{
    if (!m_searchView || m_searchView->searchFields().isEmpty())
        return SearchView::SearchFieldViewHeight;
    // The last row's current height, which includes any growth from its check box.
    return m_searchView->searchFields().last()->rowHeight();
}

double SearchController::constrainMaxCoordinate(double proposedMaximum) const
{
    // A fixed 55 points would leave room for one row only, and a second row could never be added.
    const double whole = m_splitView ? m_splitView->height() : proposedMaximum;
    // For example, a 400-high split view allows 200 for the search area, and never less than
    // kMaximumSearchAreaHeight.
    return std::max(kMaximumSearchAreaHeight, whole / 2.0);
}

double SearchController::constrainSplitPosition(double position) const
{
    // Zero collapses the search area and is kept as it is. During a row animation the position is
    // not snapped.
    if (position == 0.0)
        return 0.0;
    if (!m_searchView || m_searchView->isAnimating())
        return position;
    // Snaps the position to a row boundary. With rows of 33 and 33, position 40 lies in the second
    // row before its middle (49.5) and gives 33, while 55 gives 66. Positions past the last row
    // give the total height.
    double sum = 0.0;
    for (const SVSearchFieldView* row : m_searchView->searchFields()) {
        const double height = row->rowHeight();
        sum += height;
        if (sum > position)
            return sum - height / 2.0 > position ? sum - height : sum;
    }
    return sum;
}
