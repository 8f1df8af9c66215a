/*
 * Runs a recipe search against the local store and a web service and keeps two result lists, local
 * and web, which observers follow through announce() changes and the two separators' counts.
 * search() splits the terms, clears the lists, starts page 1 of the web search, and fills the
 * local list either from matchedRecipes(), which intersects per-term ID lists kept by the index,
 * or from a plain fetch. A web reply goes to newSearchResults(). Results whose recipe is already
 * stored join the local list (library) or the web list (search cache). The rest wait in
 * m_incompleteResults until requestRecipes() brings their recipes and addResultRecipe() files them
 * in the cache and fills them in. Every asynchronous callback holds a weak pointer to m_alive,
 * which startOver() replaces so that replies meant for the old service are dropped.
 */
#include "SearchEngine.h"

#include "BaseMOAdditions.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "ImageMO.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectID.h"
#include "ManagedObjectModel.h"
#include "ManagerObjectContextStateSaving.h"
#include "NotificationCenter.h"
#include "RecipeCollection.h"
#include "RunLoop.h"
#include "SearchTermAdditions.h"
#include "StringFolding.h"
#include "WebSearchService.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>
#include <numeric>

namespace
{

// Static pointer returned by reference, so a service can be set before the shared engine exists;
// setSharedWebService() writes through it.
WebSearchService*& sharedWebService()
{
    static WebSearchService* web = nullptr;
    return web;
}

// Set only by sharedSearchEngine(); setSharedWebService() restarts the engine only when one has
// been made.
SearchEngine*& madeSharedEngine()
{
    static SearchEngine* engine = nullptr;
    return engine;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("SearchEngine", text);
}

// Web identifiers compare as their text, so 7 and "7" are one recipe; no identifier is its own key.
QString idKey(const QVariant& onlineID)
{
    return onlineID.isValid() && !onlineID.isNull() ? onlineID.toString() : QString();
}

// Stricter than idKey(): besides null or invalid values, "0" and empty text count as no
// identifier. For example 7 passes, while 0 and "" do not.
bool hasOnlineID(const QVariant& onlineID)
{
    return onlineID.isValid() && !onlineID.isNull() && onlineID.toString() != QLatin1String("0")
        && !onlineID.toString().isEmpty();
}

bool isInCollection(const ManagedObject* recipe, const ManagedObject* collection)
{
    // A null collection gives false, so a missing library or cache never counts as membership.
    return collection && recipe->objectsForKey(QStringLiteral("collections")).contains(collection);
}

} // namespace

SearchEngine::SearchEngine(WebSearchService* web)
    : m_web(web)
    , m_localSeparator(tr("Local Results"))
    , m_webSeparator(tr("Cloud Results"))
{
    m_incompleteResults.reserve(100);
    m_webResults.reserve(100);
    // Without a context yet, the cache is fetched on the first call to searchCache().
    if (context())
        fetchSearchCache();
}

SearchEngine::~SearchEngine() = default;

SearchEngine& SearchEngine::sharedSearchEngine()
{
    SearchEngine*& engine = madeSharedEngine();
    // Made with whatever service has been set so far; a later setSharedWebService() calls
    // startOver() on it.
    if (!engine)
        engine = new SearchEngine(sharedWebService());
    return *engine;
}

void SearchEngine::setSharedWebService(WebSearchService* web)
{
    sharedWebService() = web;
    if (SearchEngine* engine = madeSharedEngine())
        engine->startOver(web);
}

void SearchEngine::startOver(WebSearchService* web)
{
    // The program that set the old service is going or gone, and its context with it: nothing
    // that points into them may be used again, and replies still on their way are dropped.
    m_web = web;
    // The old shared_ptr is released here, so every weak_ptr captured by a pending callback
    // expires and that callback returns at once.
    m_alive = std::make_shared<bool>(true);
    m_updatePosted = false;
    m_moreResultsAvailable = true;
    m_clearSearchCacheOnNextSearch = false;
    m_incompleteResults.clear();
    m_localResults = {};
    m_webResults.clear();
    m_localSeparator.setCount(0);
    m_webSeparator.setCount(0);
    // Cleared along with the fetched flag, so the next searchCache() fetches from the new context.
    m_searchCache = nullptr;
    m_searchCacheFetched = false;
    m_cachedSearchTerms.clear();
    m_currentIngredientSearchTerms.clear();
    m_currentStaticSearchTerms.clear();
    m_searchCount = 0;
    m_requestedIDs.clear();
    m_pendingUpdatedRecipes.clear();
}

ManagedObjectContext* SearchEngine::context() const
{
    // Returns null when no services exist; every caller checks for that.
    KitchoraServices* services = KitchoraServices::shared();
    return services ? services->managedObjectContext() : nullptr;
}

ManagedObject* SearchEngine::library() const
{
    KitchoraServices* services = KitchoraServices::shared();
    return services ? services->libraryCollection() : nullptr;
}

void SearchEngine::presentError(const Error& error) const
{
    if (KitchoraServices* services = KitchoraServices::shared())
        services->presentError(error);
}

// ---- the search-results cache ----

struct SearchEngine::Fetched {
    std::optional<QList<ManagedObject*>> objects;
    Error error;
};

namespace
{

// nullopt when there are no services or model. The variables fill the template's placeholders, as
// the "id" used by recipeForOnlineID().
std::optional<FetchRequest> templateRequest(const QString& name, const QVariantMap& variables = {})
{
    KitchoraServices* services = KitchoraServices::shared();
    const ManagedObjectModel* model = services ? services->managedObjectModel() : nullptr;
    if (!model)
        return std::nullopt;
    return model->fetchRequestFromTemplateWithName(name, variables);
}

} // namespace

ManagedObject* SearchEngine::searchCache()
{
    // The fetch runs lazily, and again after a failure, because fetchSearchCache() leaves the flag
    // false when it returns early.
    if (!m_searchCacheFetched)
        fetchSearchCache();
    return m_searchCache;
}

void SearchEngine::refetchSearchCache()
{
    fetchSearchCache();
}

void SearchEngine::fetchSearchCache()
{
    // Reset before the fetch, so that a missing context or template leaves searchCache() returning
    // null.
    m_searchCache = nullptr;
    m_searchCacheFetched = false;
    ManagedObjectContext* main = context();
    const std::optional<FetchRequest> request = templateRequest(QStringLiteral("fetchSearchCache"));
    if (!main || !request)
        return;
    // Paired with enableUndoWithSavedState() below; every path between the two reaches it, since
    // nothing returns early after this call.
    ManagerObjectContextStateSaving::disableUndoSavingState();
    Error error;
    const std::optional<QList<ManagedObject*>> caches = main->executeFetchRequest(*request, &error);
    // When several caches are stored, the last one returned is used.
    ManagedObject* cache = caches && !caches->isEmpty() ? caches->last() : nullptr;
    if (!cache) {
        // An empty fetch is simply no cache yet. A failed fetch shows its error, and a new cache
        // is made in either case.
        if (!caches)
            presentError(error);
        cache = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("ManualCollection"), main);
        cache->setValueForKey(tr("Search Results"), QStringLiteral("name"));
        // The kind is what localSearch() and clearSearchCache() use to tell this collection apart.
        cache->setValueForKey(KRCollectionKindSearchCache, QStringLiteral("kind"));
    }
    // Set only when they differ: an unchanged cache leaves the context without unsaved changes,
    // so the local search can be answered by the store.
    if (auto* collection = dynamic_cast<RecipeCollection*>(cache)) {
        collection->setCollectionImageName(QStringLiteral("image_collection_search"));
        collection->setDraggable(false);
    }
    if (cache->valueForKey(QStringLiteral("index")).toInt() != 1)
        cache->setValueForKey(1, QStringLiteral("index"));
    ManagerObjectContextStateSaving::enableUndoWithSavedState();
    m_searchCache = cache;
    m_searchCacheFetched = true;
}

void SearchEngine::clearSearchCache()
{
    ManagedObjectContext* main = context();
    const std::optional<FetchRequest> request = templateRequest(QStringLiteral("fetchSearchCache"));
    if (!main || !request)
        return;
    Error error;
    const std::optional<QList<ManagedObject*>> caches = main->executeFetchRequest(*request, &error);
    if (!caches) {
        presentError(error);
        return;
    }
    // Every stored cache is cleared, not only m_searchCache.
    for (ManagedObject* cache : *caches) {
        for (ManagedObject* recipe : cache->objectsForKey(QStringLiteral("recipes"))) {
            bool inLibrary = false;
            for (ManagedObject* collection : recipe->objectsForKey(QStringLiteral("collections"))) {
                if (auto* c = dynamic_cast<RecipeCollection*>(collection); c && c->isLibrary())
                    inLibrary = true;
            }
            // A recipe that is also in the library survives. Recipes already deleted are not
            // deleted twice.
            if (!recipe->isDeleted() && !inLibrary)
                main->deleteObject(recipe);
        }
    }
}

// ---- searching ----

void SearchEngine::setCurrentTerms(const SearchTermList& terms)
{
    SearchTermList ingredient;
    SearchTermList other;
    for (const auto& term : terms) {
        // Null terms and terms with empty text are left out of the current lists. search() still
        // stores the full list in m_cachedSearchTerms.
        if (!term || term->searchString().isEmpty())
            continue;
        (term->isIngredientTerm() ? ingredient : other).append(term);
    }
    m_currentIngredientSearchTerms = ingredient;
    announce(QStringLiteral("currentIngredientSearchTerms"));
    m_currentStaticSearchTerms = other;
    announce(QStringLiteral("currentStaticSearchTerms"));
}

void SearchEngine::search(const SearchTermList& terms)
{
    setCurrentTerms(terms);
    // Nothing to look for: the lists, the pane and the cached recipes the shown web results
    // hold all stay as they are.
    if (m_currentIngredientSearchTerms.isEmpty() && m_currentStaticSearchTerms.isEmpty())
        return;
    // The full list is kept, and startWebSearch() later compares it by its term pointers.
    m_cachedSearchTerms = terms;
    // Page 1 is asked for below, and the count then becomes 2, so searchMoreResults() asks for
    // page 2, then page 3, and so on.
    m_searchCount = 1;
    setLocalResultsDataSourceArray({});
    setWebResultsDataSourceArray({});
    m_incompleteResults.clear();
    // Stays false until a web reply arrives; with no service, it stays false.
    setMoreResultsAvailable(false);
    // Only once no result holds a cached recipe any more.
    if (m_clearSearchCacheOnNextSearch)
        clearSearchCache();
    // The web search starts first. Its replies arrive later through callbacks, except that without
    // a service endSearch() runs at once.
    startWebSearch(m_cachedSearchTerms, 1);
    localSearch(m_cachedSearchTerms);
    rankLocalResults();
    ++m_searchCount;
}

void SearchEngine::searchMoreResults()
{
    if (m_cachedSearchTerms.isEmpty()) {
        Log::log(QStringLiteral("No cached search terms available to use when searching for more results"));
        return;
    }
    setCurrentTerms(m_cachedSearchTerms);
    // Uses the count before incrementing it: after a search, the calls ask for pages 2, 3, and so
    // on.
    startWebSearch(m_cachedSearchTerms, m_searchCount);
    ++m_searchCount;
}

void SearchEngine::localSearch(const SearchTermList& terms)
{
    ManagedObjectContext* main = context();
    if (terms.isEmpty() || !main)
        return;
    const Predicate predicate = SearchTermAdditions::andPredicateFromSearchTerms(terms);
    Log::debugf(QStringLiteral("%1"), predicate.predicateFormat());
    // Recipes held only by the cache are never local results. The store tells, row by row for the
    // few recipes the terms leave, whether a recipe is in any collection; only those the cache holds
    // (few) need their collections looked at.
    const Predicate filed = Predicate::predicateWithFormat(QStringLiteral("collections.@count > 0"))
                                .value_or(Predicate::falsePredicate());
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(Predicate::andPredicateWithSubpredicates({ predicate, filed }));
    // nullopt means the index could not answer, and the plain fetch below is used instead.
    std::optional<std::vector<ManagedObjectID>> found = matchedRecipes(terms, filed, request);
    if (!found) {
        Error error;
        const std::optional<QList<ManagedObject*>> recipes = main->executeFetchRequest(request, &error);
        if (!recipes) {
            presentError(error);
            return;
        }
        found.emplace();
        for (ManagedObject* recipe : *recipes)
            found->push_back(recipe->objectID());
    }
    QSet<ManagedObjectID> cachedOnly;
    for (ManagedObject* recipe : cachedRecipes()) {
        const QList<ManagedObject*> collections = recipe->objectsForKey(QStringLiteral("collections"));
        // The recipes listed come only from caches, so each has at least one collection and all_of
        // never runs on an empty list here.
        if (std::all_of(collections.begin(), collections.end(), [](ManagedObject* collection) {
                return collection->valueForKey(QStringLiteral("kind")).toString()
                    == KRCollectionKindSearchCache;
            }))
            cachedOnly.insert(recipe->objectID());
    }
    std::vector<LocalResultList::Entry> entries;
    entries.reserve(found->size());
    for (const ManagedObjectID& id : *found) {
        if (!cachedOnly.contains(id))
            entries.push_back({ id, 0.0 });
    }
    // No results: the list search() just cleared stays empty and nothing is announced.
    if (entries.empty())
        return;
    // The list is empty: a new search's results are all inserted.
    m_localResults = LocalResultList(main, std::move(entries));
    m_localSeparator.setCount(quint64(m_localResults.size()));
    // Every row is new, so the insertion covers 0..n-1; three results give {0, 1, 2}.
    QList<int> indexes(m_localResults.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    announce(Change { QStringLiteral("localResultsDataSourceArray"), Change::Insertion, indexes });
}

// Each term's recipes are kept by the index as the store answers them; the search's are those all
// terms find, with the context's unsaved changes weighed on top.
std::optional<std::vector<ManagedObjectID>> SearchEngine::matchedRecipes(
    const SearchTermList& terms, const Predicate& filed, const FetchRequest& request)
{
    ManagedObjectContext* main = context();
    // The index is pointed at the current context before any of its lists are read.
    m_index.use(main);
    QList<Predicate> termPredicates;
    for (const auto& term : terms)
        termPredicates.append(Predicate::andPredicateWithSubpredicates(
            { SearchTermAdditions::searchPredicateForSearchString(term ? term->searchString() : QString()),
                filed }));
    // What the store is asked for a term: the same recipes, lines found by their text read only where
    // their base ingredient does not bring their recipe already.
    const SearchTermAdditions::LineTextPredicate lineText
        = [this](const QStringList& phrases) { return m_index.lineTextPredicate(phrases); };
    const auto asked = [&lineText](const SearchTerm* term) {
        return SearchTermAdditions::searchPredicateForSearchString(
            term ? term->searchString() : QString(), lineText);
    };
    // Terms not asked for before are asked together: the store meets them all at once. With the
    // library's search index, each term is found from it.
    const bool allKept = std::all_of(termPredicates.begin(), termPredicates.end(),
        [this](const Predicate& predicate) { return m_index.hasStoredMatches(predicate); });
    // The combined request is used when at least one term's list is not kept yet, there are two or
    // more terms, and the index is not answering from the library's stored index. Its list is kept
    // under the whole request's predicate.
    if (!allKept && termPredicates.size() > 1 && !m_index.matchesFromStoredIndex()) {
        const std::vector<qint64>* found = m_index.storedMatches(*request.predicate(), [&] {
            QList<Predicate> parts;
            for (const auto& term : terms)
                parts.append(asked(term.get()));
            return Predicate::andPredicateWithSubpredicates(
                { Predicate::andPredicateWithSubpredicates(parts), filed });
        });
        if (!found)
            return std::nullopt;
        // Stored row keys are turned into recipe IDs, and the context's unsaved inserts, updates
        // and deletions matching the request are weighed in.
        return main->objectIDsWithUnsavedChanges(request, m_index.recipeIDs(*found));
    }
    std::optional<std::vector<qint64>> stored;
    for (qsizetype i = 0; i < termPredicates.size(); ++i) {
        const Predicate& predicate = termPredicates.at(i);
        // Read before the next term's list is kept, which may move it.
        const SearchTerm* term = terms.at(i).get();
        const std::vector<qint64>* found = m_index.storedMatches(
            predicate,
            [&] {
                return Predicate::andPredicateWithSubpredicates({ asked(term), filed });
            },
            [&]() -> std::optional<std::vector<qint64>> {
                if (!term)
                    return std::nullopt;
                return m_index.storedIndexMatches(term->searchString());
            });
        if (!found)
            return std::nullopt;
        // A single term's list is read as the index keeps it.
        if (termPredicates.size() == 1)
            return main->objectIDsWithUnsavedChanges(request, m_index.recipeIDs(*found));
        if (!stored) {
            stored = *found;
            continue;
        }
        std::vector<qint64> both;
        // std::set_intersection needs both lists sorted ascending. For example, {3, 5, 9} and {5,
        // 9, 12} leave {5, 9}.
        std::set_intersection(
            stored->begin(), stored->end(), found->begin(), found->end(), std::back_inserter(both));
        stored = std::move(both);
    }
    // Still empty only when there were no terms; nullopt then sends the caller to the plain fetch.
    if (!stored)
        return std::nullopt;
    return main->objectIDsWithUnsavedChanges(request, m_index.recipeIDs(*stored));
}

// Asked of the store rather than of the cache's list of recipes: reading that list would read
// the recipes of every collection fetched with the cache, the library's included.
QSet<ManagedObject*> SearchEngine::cachedRecipes()
{
    QSet<ManagedObject*> recipes;
    ManagedObjectContext* main = context();
    const std::optional<FetchRequest> request = templateRequest(QStringLiteral("fetchSearchCache"));
    if (!main || !request)
        return recipes;
    Error error;
    const std::optional<QList<ManagedObject*>> caches = main->executeFetchRequest(*request, &error);
    if (!caches)
        presentError(error);
    QList<ManagedObject*> collections = caches.value_or(QList<ManagedObject*>());
    // The engine's own cache is included even when the fetch failed or did not return it.
    if (m_searchCache && !collections.contains(m_searchCache))
        collections.append(m_searchCache);
    if (collections.isEmpty())
        return recipes;
    QList<Predicate> held;
    for (ManagedObject* cache : collections)
        held.append(Predicate::predicateWithFormat(
            QStringLiteral("ANY collections == %@"), { QVariant::fromValue(cache) })
                        .value_or(Predicate::falsePredicate()));
    FetchRequest inCache = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    inCache.setPredicate(Predicate::orPredicateWithSubpredicates(held));
    const std::optional<QList<ManagedObject*>> found = main->executeFetchRequest(inCache, &error);
    if (!found) {
        presentError(error);
        return recipes;
    }
    for (ManagedObject* recipe : *found)
        recipes.insert(recipe);
    return recipes;
}

void SearchEngine::startWebSearch(const SearchTermList& terms, quint64 page)
{
    // With no service, the search ends at once and moreResultsAvailable stays false.
    if (!m_web) {
        endSearch();
        return;
    }
    QStringList strings;
    for (const auto& term : terms)
        strings.append(term ? term->searchString() : QString());
    std::weak_ptr<bool> alive = m_alive;
    // A reply counts only while the engine still searches for these very term objects.
    auto current = [this, alive, terms] { return !alive.expired() && m_cachedSearchTerms == terms; };
    m_web->searchForTerms(
        strings, page,
        [this, current, page](const QVariant& reply) {
            // A reply is dropped after startOver() or after a search() with other terms.
            if (!current())
                return;
            newSearchResults(SearchResult::searchResultsFromPlistArray(reply.toList()), page);
            // Set even after an empty page, for which newSearchResults() has already ended the
            // search.
            setMoreResultsAvailable(true);
        },
        [this, current](const QString& message) {
            if (!current())
                return;
            // Routine without a web service, and the pane shows it: a debugging message only.
            Log::debugf(QStringLiteral("-[SearchEngine search:] web search failed: %1"), message);
            if (m_pane.searchFailed)
                m_pane.searchFailed(message);
            endSearch();
        });
}

ManagedObject* SearchEngine::recipeForOnlineID(const QVariant& onlineID)
{
    ManagedObjectContext* main = context();
    std::optional<FetchRequest> request
        = templateRequest(QStringLiteral("fetchRecipeByID"), { { QStringLiteral("id"), onlineID } });
    if (!main || !request)
        return nullptr;
    // One match is enough: the first recipe stored with that online ID.
    request->setFetchLimit(1);
    Error error;
    const std::optional<QList<ManagedObject*>> found = main->executeFetchRequest(*request, &error);
    if (!found) {
        Log::logf(QStringLiteral("fetch failed! Error - %1"), error.localizedDescription);
        return nullptr;
    }
    return found->isEmpty() ? nullptr : found->first();
}

void SearchEngine::newSearchResults(const SearchResultList& results, quint64 page)
{
    if (results.isEmpty()) {
        endSearch();
        return;
    }
    for (const auto& result : results)
        m_incompleteResults.append(result);
    ManagedObject* libraryCollection = library();
    ManagedObject* cache = searchCache();
    bool webChanged = false;
    bool localChanged = false;
    for (const auto& result : results) {
        // One store fetch per result on the page.
        ManagedObject* recipe = recipeForOnlineID(result->onlineID());
        if (!recipe)
            continue;
        result->setRecipe(recipe);
        m_incompleteResults.removeOne(result);
        // The library takes precedence: a recipe in both the library and the cache is listed as
        // local.
        if (isInCollection(recipe, libraryCollection)) {
            result->setIsLocalResult(true);
            addResult(result, true);
            localChanged = true;
        } else if (isInCollection(recipe, cache)) {
            result->setIsLocalResult(false);
            addResult(result, false);
            webChanged = true;
        } else {
            Log::log(QStringLiteral("-[SearchEngine newSearchResults:] orphaned recipe result, contained in "
                                    "database but not in main library or searchRestulsCache."));
        }
    }
    // Only this page's waiting results: those of earlier pages are in the list already and their
    // recipes are on the way.
    SearchResultList waiting;
    for (const auto& result : results) {
        if (m_incompleteResults.contains(result))
            waiting.append(result);
    }
    if (!waiting.isEmpty()) {
        for (const auto& result : waiting) {
            result->setIsLocalResult(false);
            result->setPageNumber(page);
        }
        // A duplicate merged into a result already listed waits no more: that one gets the recipe.
        for (const auto& merged : addResults(waiting, false)) {
            m_incompleteResults.removeOne(merged);
            waiting.removeOne(merged);
        }
        requestRecipes(waiting);
        webChanged = true;
    }
    if (webChanged)
        rankWebResults();
    if (localChanged)
        rankLocalResults();
    endSearch();
    // Announced after every non-empty page, whether or not either list changed.
    announce(QStringLiteral("resultsCount"));
}

void SearchEngine::requestRecipes(const SearchResultList& waiting)
{
    QVariantList ids;
    for (const auto& result : waiting) {
        const QString key = idKey(result->onlineID());
        // Results without a usable ID are skipped, as are IDs already asked for. Keys are text, so
        // 7 and "7" make one request.
        if (!hasOnlineID(result->onlineID()) || m_requestedIDs.contains(key))
            continue;
        m_requestedIDs.insert(key);
        ids.append(result->onlineID());
    }
    if (ids.isEmpty() || !m_web)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_web->recipesForRecipeIDs(
        ids,
        [this, alive](const QVariant& reply) {
            if (!alive.expired())
                recipesArrived(reply.toList());
        },
        [this, alive, ids](const QString& message) {
            if (alive.expired())
                return;
            Log::logf(QStringLiteral("-[SearchEngine newSearchResults:] recipes not fetched: %1"), message);
            // They may be asked for again by a later page.
            for (const QVariant& id : ids)
                m_requestedIDs.remove(idKey(id));
        });
}

void SearchEngine::recipesArrived(const QVariantList& plists)
{
    QList<ManagedObject*> recipes;
    for (const QVariant& item : plists) {
        const QVariantMap plist = item.toMap();
        const QVariant onlineID = plist.value(QStringLiteral("onlineID"));
        // Removed on arrival, so a later page can ask for the ID again if needed.
        m_requestedIDs.remove(idKey(onlineID));
        // A recipe already here (brought by an earlier reply) is not made twice.
        ManagedObject* recipe = hasOnlineID(onlineID) ? recipeForOnlineID(onlineID) : nullptr;
        // Without a service no recipe can be made from the plist; the entry is then skipped by the
        // null check below.
        if (!recipe && m_web) {
            recipe = m_web->recipeManagedObjectFromPlist(plist);
            if (!recipe)
                continue;
            recipe->setValueForKey(false, QStringLiteral("changedRating"));
            recipe->setValueForKey(false, QStringLiteral("changedSharing"));
        }
        // A recipe named twice in one reply is filed once.
        if (recipe && !recipes.contains(recipe))
            recipes.append(recipe);
    }
    for (ManagedObject* recipe : recipes)
        addResultRecipe(recipe);
    postUpdatedRecipes(recipes);
    if (m_pane.doneLoading)
        m_pane.doneLoading();
}

void SearchEngine::addResultRecipe(ManagedObject* recipe)
{
    ManagedObject* cache = searchCache();
    // Put in the cache only when it is in neither the library nor the cache. Library recipes stay
    // out of the cache, so clearSearchCache() never reaches them.
    if (cache && !isInCollection(recipe, library()) && !isInCollection(recipe, cache))
        recipe->mutableSetValueForKey(QStringLiteral("collections")).addObject(cache);
    const QVariant onlineID = recipe->valueForKey(QStringLiteral("onlineID"));
    const QString key = idKey(onlineID);
    // Every waiting result with this key gets the recipe, for example when two pages both listed
    // ID 7.
    for (auto it = m_incompleteResults.begin(); it != m_incompleteResults.end();) {
        if (idKey((*it)->onlineID()) != key) {
            ++it;
            continue;
        }
        (*it)->setRecipe(recipe);
        BaseMOAdditions::refreshDisplayString(recipe);
        it = m_incompleteResults.erase(it);
    }
    // A picture is asked for only when the recipe has none and has a usable ID.
    if (!recipe->valueForKey(QStringLiteral("hasImage")).toBool() && hasOnlineID(onlineID))
        requestPicture(recipe);
}

void SearchEngine::requestPicture(ManagedObject* recipe)
{
    if (!m_web)
        return;
    const QVariant onlineID = recipe->valueForKey(QStringLiteral("onlineID"));
    std::weak_ptr<bool> alive = m_alive;
    // The recipe is looked up again on arrival: the cache may have been cleared meanwhile.
    m_web->imageForRecipeID(
        onlineID,
        [this, alive, onlineID](const QVariant& reply) {
            if (alive.expired())
                return;
            ManagedObject* recipe = recipeForOnlineID(onlineID);
            // Nothing is done when the recipe has gone, been deleted, or got an image meanwhile
            // from another reply.
            if (!recipe || recipe->isDeleted() || recipe->valueForKey(QStringLiteral("hasImage")).toBool())
                return;
            ManagedObject* image = recipe->objectForKey(QStringLiteral("image"));
            // The image object is made in the recipe's own context when the recipe has none.
            if (!image) {
                image = EntityDescription::insertNewObjectForEntityForName(
                    QStringLiteral("Image"), recipe->managedObjectContext());
                recipe->setValueForKey(QVariant::fromValue(image), QStringLiteral("image"));
            }
            if (auto* picture = dynamic_cast<ImageMO*>(image))
                picture->setDataValue(reply.toByteArray());
        },
        [onlineID](const QString& message) {
            Log::logf(QStringLiteral("-[SearchEngine addResultRecipes:] picture of %1 not fetched: %2"),
                onlineID.toString(), message);
        });
}

void SearchEngine::postUpdatedRecipes(const QList<ManagedObject*>& recipes)
{
    // One notification waits at a time; recipes arriving meanwhile join it.
    for (ManagedObject* recipe : recipes) {
        if (!m_pendingUpdatedRecipes.contains(recipe))
            m_pendingUpdatedRecipes.append(recipe);
    }
    if (m_updatePosted)
        return;
    m_updatePosted = true;
    std::weak_ptr<bool> alive = m_alive;
    // Posted to the main run loop. The flag is cleared inside the callback, so recipes arriving
    // after it runs start a new post.
    RunLoop::postToMain([this, alive] {
        if (alive.expired())
            return;
        m_updatePosted = false;
        QVariantList list;
        // std::exchange empties the pending list before posting, so recipes added by observers
        // during the notification start a fresh batch.
        for (ManagedObject* recipe : std::exchange(m_pendingUpdatedRecipes, {}))
            list.append(QVariant::fromValue(recipe));
        NotificationCenter::defaultCenter().postNotificationName(
            SearchEngineUpdatedRecipesNotification, this, { { QStringLiteral("recipes"), list } });
    });
}

void SearchEngine::endSearch()
{
    if (m_pane.endSearch)
        m_pane.endSearch();
}

// ---- the lists ----

void SearchEngine::setLocalResultsDataSourceArray(const SearchResultList& results)
{
    m_localResults = LocalResultList(results);
    m_localSeparator.setCount(quint64(m_localResults.size()));
    // Announced as a plain key change without indexes, since the whole list is replaced.
    announce(QStringLiteral("localResultsDataSourceArray"));
}

void SearchEngine::setWebResultsDataSourceArray(const SearchResultList& results)
{
    m_webResults = results;
    m_webSeparator.setCount(quint64(m_webResults.size()));
    announce(QStringLiteral("webResultsDataSourceArray"));
}

bool SearchEngine::addResult(const std::shared_ptr<SearchResult>& result, bool local)
{
    if (!result)
        return false;
    if (local) {
        // Local duplicates are found by recipe, made or not. A duplicate raises the listed
        // result's match count and is not added.
        const qsizetype listed = m_localResults.indexOfRecipe(result->recipe());
        if (listed >= 0) {
            // at() makes the listed result if it was not made yet.
            const auto found = m_localResults.at(listed);
            found->setMatchCount(found->matchCount() + 1);
            return false;
        }
        m_localResults.append(result);
    } else {
        for (const auto& listed : std::as_const(m_webResults)) {
            // Web duplicates are compared by recipe pointer, so two results that both lack a
            // recipe count as the same one.
            if (listed->recipe() == result->recipe()) {
                listed->setMatchCount(listed->matchCount() + 1);
                return false;
            }
        }
        m_webResults.append(result);
    }
    const qsizetype size = local ? m_localResults.size() : m_webResults.size();
    (local ? m_localSeparator : m_webSeparator).setCount(quint64(size));
    announce(Change {
        local ? QStringLiteral("localResultsDataSourceArray") : QStringLiteral("webResultsDataSourceArray"),
        Change::Insertion, { int(size - 1) } });
    return true;
}

SearchResultList SearchEngine::addResults(const SearchResultList& results, bool local)
{
    SearchResultList merged;
    if (results.isEmpty())
        return merged;
    // The local list is only ever added to here when it is small (web results of library recipes).
    SearchResultList localList = local ? m_localResults.toList() : SearchResultList();
    // For a local add, the edits go to the copy and replace m_localResults below; a web add edits
    // m_webResults in place.
    SearchResultList& list = local ? localList : m_webResults;
    SearchResultList added;
    if (list.isEmpty()) {
        // Nothing listed to merge with (a new search's local results).
        added = results;
    } else {
        // QHash::insert replaces an existing key, so when two listed results share a key, the
        // later one receives the counts.
        QHash<QString, std::shared_ptr<SearchResult>> listed;
        listed.reserve(list.size());
        for (const auto& result : list)
            listed.insert(idKey(result->onlineID()), result);
        // New results are checked only against those already listed, not against each other: two
        // new results with the same key are both added.
        for (const auto& result : results) {
            const auto existing = listed.constFind(idKey(result->onlineID()));
            if (existing != listed.constEnd()) {
                (*existing)->setMatchCount((*existing)->matchCount() + 1);
                merged.append(result);
            } else {
                added.append(result);
            }
        }
    }
    if (added.isEmpty())
        return merged;
    // Index of the first new row: four listed and two added give indexes {4, 5}.
    const int first = int(list.size());
    list.append(added);
    if (local)
        m_localResults = LocalResultList(list);
    (local ? m_localSeparator : m_webSeparator).setCount(quint64(list.size()));
    QList<int> indexes;
    for (int i = first; i < list.size(); ++i)
        indexes.append(i);
    announce(Change {
        local ? QStringLiteral("localResultsDataSourceArray") : QStringLiteral("webResultsDataSourceArray"),
        Change::Insertion, indexes });
    return merged;
}

void SearchEngine::removeResults(const SearchResultList& results)
{
    // Only results made can be named: the local list is looked through for those alone.
    QList<int> local;
    for (const auto& result : results) {
        if (const qsizetype i = m_localResults.indexOf(result); i >= 0)
            local.append(int(i));
    }
    // Removed from the highest index down, so the lower indexes still point at the right entries;
    // the change lists them in ascending order.
    std::sort(local.begin(), local.end());
    for (auto it = local.crbegin(); it != local.crend(); ++it)
        m_localResults.removeAt(*it);
    m_localSeparator.setCount(quint64(m_localResults.size()));
    if (!local.isEmpty())
        announce(Change { QStringLiteral("localResultsDataSourceArray"), Change::Removal, local });
    // When each named result was found locally, the web list is not searched.
    if (local.size() >= results.size())
        return;
    QList<int> web;
    // Collected in ascending order and removed from the back, for the same reason as the local
    // list.
    for (int i = 0; i < m_webResults.size(); ++i) {
        if (results.contains(m_webResults.at(i)))
            web.append(i);
    }
    for (auto it = web.crbegin(); it != web.crend(); ++it)
        m_webResults.removeAt(*it);
    m_webSeparator.setCount(quint64(m_webResults.size()));
    if (!web.isEmpty())
        announce(Change { QStringLiteral("webResultsDataSourceArray"), Change::Removal, web });
}

bool SearchEngine::moreResultsAvailable() const
{
    // More results are offered only while the web separator is disclosed.
    return m_webSeparator.isDisclosed() && m_moreResultsAvailable;
}

void SearchEngine::setMoreResultsAvailable(bool available)
{
    m_moreResultsAvailable = available;
    announce(QStringLiteral("moreResultsAvailable"));
}

void SearchEngine::setNoResults()
{
    announce(QStringLiteral("resultsCount"));
}

QString SearchEngine::resultsCountString() const
{
    const quint64 count = resultsCount();
    if (count == 1)
        return tr("1 Search Result");
    // Plural form for every count but 1, including 0, which gives "0 Search Results".
    return QStringLiteral("%1 %2").arg(count).arg(tr("Search Results"));
}

int SearchEngine::addObserver(Observer observer)
{
    // Tokens only increase and are never reused, so removing a stale token never removes a newer
    // observer.
    const int token = m_nextObserverToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void SearchEngine::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void SearchEngine::announce(const Change& change)
{
    // Iterates over a copy, so an observer can add or remove observers during the call. One
    // removed meanwhile still receives this change.
    const auto observers = m_observers;
    for (const auto& [token, observer] : observers)
        observer(change);
}
