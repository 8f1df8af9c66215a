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
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{

WebSearchService*& sharedWebService()
{
    static WebSearchService* web = nullptr;
    return web;
}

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

bool hasOnlineID(const QVariant& onlineID)
{
    return onlineID.isValid() && !onlineID.isNull() && onlineID.toString() != QLatin1String("0")
        && !onlineID.toString().isEmpty();
}

bool isInCollection(const ManagedObject* recipe, const ManagedObject* collection)
{
    return collection && recipe->objectsForKey(QStringLiteral("collections")).contains(collection);
}

// Cocoa's string tests: an empty text is found nowhere.
bool containsText(const QString& text, const QString& part)
{
    return !part.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

// Each character's simple case folding, as a case-insensitive comparison folds it: texts folded
// so hold each other exactly where they do case-insensitively, and are searched much faster.
QString caseFolded(const QString& text)
{
    QString folded = text;
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    char16_t* out = nullptr; // written once a character changes
    const auto put = [&](qsizetype i, char16_t unit) {
        if (!out)
            out = reinterpret_cast<char16_t*>(folded.data());
        out[i] = unit;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z')
                put(i, unit + (u'a' - u'A'));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t c = QChar::surrogateToUcs4(unit, units[i + 1]);
            const char32_t f = QChar::toCaseFolded(c);
            if (f != c && QChar::requiresSurrogates(f)) {
                put(i, QChar::highSurrogate(f));
                put(i + 1, QChar::lowSurrogate(f));
            }
            ++i;
        } else if (const char32_t f = QChar::toCaseFolded(char32_t(unit)); f != unit && f <= 0xFFFF) {
            put(i, char16_t(f));
        }
    }
    return folded;
}

// Text as the name parts are looked for in it: ASCII text differs from its folding only by
// case, which the search ignores, so it is only case-folded.
QString foldedForParts(const QString& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    return caseFolded(ascii ? text : StringFolding::fold(text, true, true));
}

// A number a double holds exactly, which compares as the value does.
bool isPlainNumber(const QVariant& value)
{
    constexpr qint64 exact = qint64(1) << 53;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
        return true;
    case QMetaType::LongLong:
        return std::abs(value.toLongLong()) < exact;
    case QMetaType::ULongLong:
        return value.toULongLong() < quint64(exact);
    default:
        return false;
    }
}

// Stable, so results equal by every descriptor keep their order. Each result's values are read
// once; a key whose values are all plain numbers (rank, page) is compared as doubles, which is
// what comparing the values gives for them.
void sortList(SearchResultList& list, const QList<SortDescriptor>& descriptors)
{
    const qsizetype n = list.size();
    if (n < 2 || descriptors.isEmpty())
        return;
    struct Key {
        QList<QVariant> values;
        std::vector<double> numbers; // empty unless every value is a plain number
        SortDescriptor::Selector selector;
        bool ascending;
    };
    std::vector<Key> keys;
    for (const SortDescriptor& d : descriptors) {
        Key key { {}, {}, d.selector(), d.ascending() };
        key.values.reserve(n);
        bool plain = true;
        for (const auto& result : list) {
            key.values.append(result->valueForKey(d.key()));
            plain = plain && isPlainNumber(key.values.last());
        }
        if (plain) {
            key.numbers.reserve(size_t(n));
            for (const QVariant& value : key.values)
                key.numbers.push_back(value.toDouble());
        }
        keys.push_back(std::move(key));
    }
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        for (const Key& key : keys) {
            int c = 0;
            if (!key.numbers.empty()) {
                const double x = key.numbers[size_t(a)];
                const double y = key.numbers[size_t(b)];
                // Not-a-number sorts below every number.
                c = std::isnan(x) || std::isnan(y) ? int(std::isnan(y)) - int(std::isnan(x))
                                                   : (x < y ? -1 : (x > y ? 1 : 0));
            } else {
                c = SortDescriptor::compareValues(key.values.at(a), key.values.at(b), key.selector);
            }
            if (!key.ascending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    SearchResultList sorted;
    sorted.reserve(n);
    for (qsizetype index : order)
        sorted.append(std::move(list[index]));
    list = std::move(sorted);
}

} // namespace

SearchEngine::SearchEngine(WebSearchService* web)
    : m_web(web)
    , m_localSeparator(tr("Local Results"))
    , m_webSeparator(tr("Cloud Results"))
{
    m_incompleteResults.reserve(100);
    m_localResults.reserve(100);
    m_webResults.reserve(100);
    if (context())
        fetchSearchCache();
}

SearchEngine::~SearchEngine() = default;

SearchEngine& SearchEngine::sharedSearchEngine()
{
    SearchEngine*& engine = madeSharedEngine();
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
    m_alive = std::make_shared<bool>(true);
    m_updatePosted = false;
    m_moreResultsAvailable = true;
    m_clearSearchCacheOnNextSearch = false;
    m_incompleteResults.clear();
    m_localResults.clear();
    m_webResults.clear();
    m_localSeparator.setCount(0);
    m_webSeparator.setCount(0);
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
    m_searchCache = nullptr;
    m_searchCacheFetched = false;
    ManagedObjectContext* main = context();
    const std::optional<FetchRequest> request = templateRequest(QStringLiteral("fetchSearchCache"));
    if (!main || !request)
        return;
    ManagerObjectContextStateSaving::disableUndoSavingState();
    Error error;
    const std::optional<QList<ManagedObject*>> caches = main->executeFetchRequest(*request, &error);
    ManagedObject* cache = caches && !caches->isEmpty() ? caches->last() : nullptr;
    if (!cache) {
        if (!caches)
            presentError(error);
        cache = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("ManualCollection"), main);
        cache->setValueForKey(tr("Search Results"), QStringLiteral("name"));
        cache->setValueForKey(KRCollectionKindSearchCache, QStringLiteral("kind"));
    }
    if (auto* collection = dynamic_cast<RecipeCollection*>(cache))
        collection->setCollectionImageName(QStringLiteral("image_collection_search"));
    // Set only when they differ: an unchanged cache leaves the context without unsaved changes,
    // so the local search can be answered by the store.
    if (cache->valueForKey(QStringLiteral("index")).toInt() != 1)
        cache->setValueForKey(1, QStringLiteral("index"));
    const QVariant draggable = cache->valueForKey(QStringLiteral("draggable"));
    if (draggable.isNull() || draggable.toBool())
        cache->setValueForKey(false, QStringLiteral("draggable"));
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
    for (ManagedObject* cache : *caches) {
        for (ManagedObject* recipe : cache->objectsForKey(QStringLiteral("recipes"))) {
            bool inLibrary = false;
            for (ManagedObject* collection : recipe->objectsForKey(QStringLiteral("collections"))) {
                if (auto* c = dynamic_cast<RecipeCollection*>(collection); c && c->isLibrary())
                    inLibrary = true;
            }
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
    m_cachedSearchTerms = terms;
    m_searchCount = 1;
    setLocalResultsDataSourceArray({});
    setWebResultsDataSourceArray({});
    m_incompleteResults.clear();
    setMoreResultsAvailable(false);
    // Only once no result holds a cached recipe any more.
    if (m_clearSearchCacheOnNextSearch)
        clearSearchCache();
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
    const std::optional<Predicate> filed
        = Predicate::predicateWithFormat(QStringLiteral("collections.@count > 0"));
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(Predicate::andPredicateWithSubpredicates({ predicate, *filed }));
    Error error;
    std::optional<QList<ManagedObject*>> recipes = main->executeFetchRequest(request, &error);
    if (!recipes) {
        presentError(error);
        return;
    }
    const QSet<ManagedObject*> cached = cachedRecipes();
    recipes->removeIf([&cached](ManagedObject* recipe) {
        if (!cached.contains(recipe))
            return false;
        for (ManagedObject* collection : recipe->objectsForKey(QStringLiteral("collections"))) {
            if (collection->valueForKey(QStringLiteral("kind")).toString() != KRCollectionKindSearchCache)
                return false;
        }
        return true;
    });
    if (recipes->isEmpty())
        return;
    const QVariantList onlineIDs = main->valuesForKeys(*recipes, { QStringLiteral("onlineID") }).first();
    SearchResultList results;
    results.reserve(recipes->size());
    for (qsizetype i = 0; i < recipes->size(); ++i) {
        auto result = SearchResult::resultWithRecipe(recipes->at(i), onlineIDs.at(i));
        result->setIsLocalResult(true);
        results.append(result);
    }
    addResults(results, true);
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
            if (!current())
                return;
            newSearchResults(SearchResult::searchResultsFromPlistArray(reply.toList()), page);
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
        ManagedObject* recipe = recipeForOnlineID(result->onlineID());
        if (!recipe)
            continue;
        result->setRecipe(recipe);
        m_incompleteResults.removeOne(result);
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
    announce(QStringLiteral("resultsCount"));
}

void SearchEngine::requestRecipes(const SearchResultList& waiting)
{
    QVariantList ids;
    for (const auto& result : waiting) {
        const QString key = idKey(result->onlineID());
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
        m_requestedIDs.remove(idKey(onlineID));
        // A recipe already here (brought by an earlier reply) is not made twice.
        ManagedObject* recipe = hasOnlineID(onlineID) ? recipeForOnlineID(onlineID) : nullptr;
        if (!recipe && m_web) {
            recipe = m_web->recipeManagedObjectFromPlist(plist);
            if (!recipe)
                continue;
            recipe->setValueForKey(false, QStringLiteral("changedRating"));
            recipe->setValueForKey(false, QStringLiteral("changedSharing"));
        }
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
    if (cache && !isInCollection(recipe, library()) && !isInCollection(recipe, cache))
        recipe->mutableSetValueForKey(QStringLiteral("collections")).addObject(cache);
    const QVariant onlineID = recipe->valueForKey(QStringLiteral("onlineID"));
    const QString key = idKey(onlineID);
    for (auto it = m_incompleteResults.begin(); it != m_incompleteResults.end();) {
        if (idKey((*it)->onlineID()) != key) {
            ++it;
            continue;
        }
        (*it)->setRecipe(recipe);
        BaseMOAdditions::refreshDisplayString(recipe);
        it = m_incompleteResults.erase(it);
    }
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
            if (!recipe || recipe->isDeleted() || recipe->valueForKey(QStringLiteral("hasImage")).toBool())
                return;
            ManagedObject* image = recipe->objectForKey(QStringLiteral("image"));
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
    RunLoop::postToMain([this, alive] {
        if (alive.expired())
            return;
        m_updatePosted = false;
        QVariantList list;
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
    m_localResults = results;
    m_localSeparator.setCount(quint64(m_localResults.size()));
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
    SearchResultList& list = local ? m_localResults : m_webResults;
    for (const auto& listed : list) {
        if (listed->recipe() == result->recipe()) {
            listed->setMatchCount(listed->matchCount() + 1);
            return false;
        }
    }
    list.append(result);
    (local ? m_localSeparator : m_webSeparator).setCount(quint64(list.size()));
    announce(Change {
        local ? QStringLiteral("localResultsDataSourceArray") : QStringLiteral("webResultsDataSourceArray"),
        Change::Insertion, { int(list.size() - 1) } });
    return true;
}

SearchResultList SearchEngine::addResults(const SearchResultList& results, bool local)
{
    SearchResultList merged;
    if (results.isEmpty())
        return merged;
    SearchResultList& list = local ? m_localResults : m_webResults;
    SearchResultList added;
    if (list.isEmpty()) {
        // Nothing listed to merge with (a new search's local results).
        added = results;
    } else {
        QHash<QString, std::shared_ptr<SearchResult>> listed;
        listed.reserve(list.size());
        for (const auto& result : list)
            listed.insert(idKey(result->onlineID()), result);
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
    const int first = int(list.size());
    list.append(added);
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
    auto removeFrom
        = [this, &results](SearchResultList& list, SearchResultSeparator& separator, const QString& key) {
              QList<int> indexes;
              for (int i = 0; i < list.size(); ++i) {
                  if (results.contains(list.at(i)))
                      indexes.append(i);
              }
              for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
                  list.removeAt(*it);
              separator.setCount(quint64(list.size()));
              if (!indexes.isEmpty())
                  announce(Change { key, Change::Removal, indexes });
              return indexes.size();
          };
    const qsizetype found
        = removeFrom(m_localResults, m_localSeparator, QStringLiteral("localResultsDataSourceArray"));
    if (found < results.size())
        removeFrom(m_webResults, m_webSeparator, QStringLiteral("webResultsDataSourceArray"));
}

bool SearchEngine::moreResultsAvailable() const
{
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
    return QStringLiteral("%1 %2").arg(count).arg(tr("Search Results"));
}

int SearchEngine::addObserver(Observer observer)
{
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
    const auto observers = m_observers;
    for (const auto& [token, observer] : observers)
        observer(change);
}

// ---- ranking ----

void SearchEngine::rankWebResults()
{
    rankResults(m_webResults);
}

void SearchEngine::rankLocalResults()
{
    rankResults(m_localResults);
}

// Each term is weighed by its words, found as whole words (singular or plural) of the lines'
// ingredient names, folded as the search predicate folds them; a name or description holds a
// term when it holds a part of any of its words.
struct SearchEngine::RankTerms {
    struct Term {
        QString whole;
        QList<QRegularExpression> words;
    };
    QStringList terms;
    QStringList staticTerms;
    QList<Term> searched;
    QList<QStringList> nameParts; // per word of every term, case-folded

    RankTerms(const QStringList& t, const QStringList& u)
        : terms(t)
        , staticTerms(u)
    {
        for (const QString& text : terms) {
            Term term { StringFolding::fold(text, true, true), {} };
            QStringList words = SearchTermAdditions::searchWords(text);
            for (const QString& word : words)
                term.words.append(QRegularExpression(
                    SearchTermAdditions::wordPattern(word), QRegularExpression::UseUnicodePropertiesOption));
            searched.append(term);
            if (words.isEmpty())
                words.append(term.whole);
            for (const QString& word : words) {
                QStringList parts = SearchTermAdditions::nameParts(word);
                for (QString& part : parts)
                    part = caseFolded(part);
                nameParts.append(parts);
            }
        }
    }
};

void SearchEngine::LineSums::add(const LineWeight& line)
{
    weight += line.weight;
    allCovered = allCovered && line.covered;
    exactSeen = exactSeen || line.exact;
}

double SearchEngine::rankValue(
    const SearchResult& result, const QStringList& terms, const QStringList& staticTerms)
{
    const RankTerms ranked(terms, staticTerms);
    return rankValueOfSums(
        result, lineSumsOf(result.recipe(), ranked), ranked, RankText::of(result.recipe()));
}

SearchEngine::LineSums SearchEngine::lineSumsOf(ManagedObject* recipe, const RankTerms& ranked)
{
    LineSums sums;
    if (!recipe)
        return sums;
    for (ManagedObject* line : recipe->objectsForKey(QStringLiteral("ingredients")))
        sums.add(weighLine(rankLineOf(line->objectForKey(QStringLiteral("baseIngredient"))), ranked));
    return sums;
}

SearchEngine::RankLine SearchEngine::rankLineOf(const ManagedObject* ingredient)
{
    if (!ingredient)
        return {};
    return { StringFolding::fold(ingredient->valueForKey(QStringLiteral("name")).toString(), true, true),
        ingredient->valueForKey(QStringLiteral("haveIt")).toBool() };
}

// An ingredient named exactly like the term or one of its words counts most, then one the word
// ends ("unsalted butter" is butter), one it begins, one it is inside.
SearchEngine::LineWeight SearchEngine::weighLine(const RankLine& line, const RankTerms& ranked)
{
    LineWeight weighed { 0.0, true, false };
    const QString& N = line.foldedName;
    for (const RankTerms::Term& term : ranked.searched) {
        if (N.isEmpty() || term.whole.isEmpty() || term.words.isEmpty()) {
            weighed.covered = false;
            continue;
        }
        if (N == term.whole) {
            weighed.weight += 0.125;
            weighed.exact = true;
            continue;
        }
        for (const QRegularExpression& word : term.words) {
            bool whole = false, begins = false, ends = false, inside = false;
            for (auto it = word.globalMatch(N); it.hasNext();) {
                const QRegularExpressionMatch found = it.next();
                begins = begins || found.capturedStart() == 0;
                ends = ends || found.capturedEnd() == N.size();
                whole = whole || (found.capturedStart() == 0 && found.capturedEnd() == N.size());
                inside = true;
            }
            if (whole) {
                weighed.weight += 0.125;
                weighed.exact = true;
            } else if (begins)
                weighed.weight += 0.015;
            else if (ends)
                weighed.weight += 0.075;
            else if (inside)
                weighed.weight += 0.01;
            else
                weighed.covered = false;
        }
    }
    if (line.haveIt) {
        weighed.weight += 0.025;
        weighed.covered = true;
    }
    return weighed;
}

const QStringList& SearchEngine::RankText::keys()
{
    static const QStringList keys { QStringLiteral("name"), QStringLiteral("recipeDescription"),
        QStringLiteral("rating") };
    return keys;
}

SearchEngine::RankText SearchEngine::RankText::of(const ManagedObject* recipe)
{
    if (!recipe)
        return {};
    return { recipe->valueForKey(QStringLiteral("name")).toString(),
        recipe->valueForKey(QStringLiteral("recipeDescription")).toString(),
        recipe->valueForKey(QStringLiteral("rating")).toFloat() };
}

double SearchEngine::rankValueOfSums(
    const SearchResult& result, const LineSums& lines, const RankTerms& ranked, const RankText& text)
{
    const double m = double(result.matchCount());
    if (!result.recipe())
        return m;
    double S = lines.weight;
    if (!lines.exactSeen)
        S -= 0.25;
    const QString& name = text.name;
    const QString& description = text.description;
    const QString foldedName = foldedForParts(name);
    const QString foldedDescription = foldedForParts(description);
    for (const QStringList& parts : ranked.nameParts) {
        auto holds = [&parts](const QString& text) {
            return std::any_of(parts.begin(), parts.end(),
                [&text](const QString& part) { return !part.isEmpty() && text.contains(part); });
        };
        if (holds(foldedName))
            S += 0.1;
        if (holds(foldedDescription))
            S += 0.015;
    }
    if (result.isSubstitutionForSearchTerm())
        S *= 0.9;
    double v = m * S;
    if (result.searchTermIsSubstitute())
        v *= 0.75;
    if (lines.allCovered)
        v *= 1.5;
    double P = 1.0;
    for (const QString& u : ranked.staticTerms) {
        if (containsText(name, u))
            P += 0.075;
        if (containsText(description, u))
            P += 0.015;
    }
    const float rating = text.rating;
    const double F = rating > 0.0005f ? double(rating) / 25.0 + 0.85 : 0.9;
    v = v * P * F;
    return v;
}

// The lines of every result's recipe, added up from what the store keeps: how many lines each
// recipe has, and which recipes' lines name an ingredient that can weigh (one a term's words find,
// or one the cook has; the word index finds those few). A line naming any other ingredient adds
// nothing and meets no term, so no other line is read. Recipes the store cannot answer for
// (unsaved changes) are left to be read line by line.
std::vector<std::optional<SearchEngine::LineSums>> SearchEngine::storedLineSums(
    const SearchResultList& list, const RankTerms& ranked)
{
    std::vector<std::optional<LineSums>> sums(size_t(list.size()));
    ManagedObjectContext* main = context();
    QList<ManagedObject*> recipes;
    std::vector<qsizetype> places; // of the recipes in the list
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (ManagedObject* recipe = list.at(i)->recipe(); recipe && recipe->managedObjectContext() == main) {
            recipes.append(recipe);
            places.push_back(i);
        }
    }
    if (!main || recipes.isEmpty())
        return sums;
    const std::vector<qsizetype> counts = main->storedCountsOfMembers(recipes, QStringLiteral("ingredients"));
    if (counts.empty())
        return sums;
    QStringList forms;
    for (const QString& term : ranked.terms) {
        for (const QString& word : SearchTermAdditions::searchWords(term))
            forms.append(SearchTermAdditions::ingredientWordForms(word));
    }
    const std::optional<Predicate> weighing
        = Predicate::predicateWithFormat(QStringLiteral("name HASWORDS %@ OR haveIt == YES"), { forms });
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Ingredient"));
    request.setPredicate(weighing.value_or(Predicate::falsePredicate()));
    const std::optional<QList<ManagedObject*>> ingredients = main->executeFetchRequest(request);
    if (!ingredients)
        return sums;
    QHash<ManagedObject*, LineWeight> weights;
    for (ManagedObject* ingredient : *ingredients)
        weights.insert(ingredient, weighLine(rankLineOf(ingredient), ranked));
    const auto named = main->storedTargetsOfMembers(
        recipes, QStringLiteral("ingredients"), QStringLiteral("baseIngredient"), *ingredients);
    if (!named)
        return sums;
    std::vector<LineSums> added(size_t(recipes.size()));
    std::vector<qsizetype> weighed(size_t(recipes.size()), 0);
    for (const auto& [place, ingredient] : *named) {
        added[size_t(place)].add(weights.value(ingredient));
        ++weighed[size_t(place)];
    }
    // Every other line: no name that weighs, so it meets the terms only when there are none.
    const LineWeight other = weighLine(RankLine {}, ranked);
    for (size_t i = 0; i < added.size(); ++i) {
        if (counts[i] < 0)
            continue;
        if (counts[i] > weighed[i])
            added[i].add(other);
        sums[size_t(places[i])] = added[i];
    }
    return sums;
}

void SearchEngine::rankResults(SearchResultList& list)
{
    QStringList terms;
    for (const auto& term : m_currentIngredientSearchTerms)
        terms.append(term->searchString());
    QStringList staticTerms;
    for (const auto& term : m_currentStaticSearchTerms)
        staticTerms.append(term->searchString());
    const double M = KRMaxResultRankValue;
    double lo = double(std::numeric_limits<float>::max());
    double hi = 0.0;
    const RankTerms ranked(terms, staticTerms);
    const std::vector<std::optional<LineSums>> stored = storedLineSums(list, ranked);
    // Read for the whole list at once, not asked of each recipe.
    ManagedObjectContext* main = context();
    QList<QVariantList> texts;
    if (main) {
        QList<ManagedObject*> recipes;
        recipes.reserve(list.size());
        for (const auto& result : list)
            recipes.append(result->recipe());
        texts = main->valuesForKeys(recipes, RankText::keys());
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& result = list.at(i);
        const std::optional<LineSums>& known = stored[size_t(i)];
        const RankText text = main ? RankText { texts.at(0).at(i).toString(), texts.at(1).at(i).toString(),
            texts.at(2).at(i).toFloat() }
                                   : RankText::of(result->recipe());
        const double v
            = rankValueOfSums(*result, known ? *known : lineSumsOf(result->recipe(), ranked), ranked, text);
        result->setRank(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    for (const auto& result : list) {
        const double x = result->rank();
        if (hi > lo)
            result->setRank((x - lo) * (M - 1.0) / (hi - lo) + 1.0);
        else
            result->setRank(std::max(1.0, x * (hi == 0.0 ? 1.0 : M / hi)));
    }
    if (!list.isEmpty() && m_pane.sortDescriptors) {
        const QList<SortDescriptor> descriptors = m_pane.sortDescriptors();
        const bool byPage = std::any_of(descriptors.begin(), descriptors.end(),
            [](const SortDescriptor& d) { return d.key() == QLatin1String("pageNumber"); });
        if (!descriptors.isEmpty() && descriptors.first().key() == QLatin1String("rank") && !byPage) {
            QList<SortDescriptor> order { SortDescriptor(QStringLiteral("pageNumber")) };
            order.append(descriptors);
            sortList(list, order);
        }
    }
    NotificationCenter::defaultCenter().postNotificationName(SearchEngineRanksChangedNotification, this);
}

void SearchEngine::sortResults(const QList<SortDescriptor>& descriptors)
{
    sortList(m_localResults, descriptors);
    sortList(m_webResults, descriptors);
}
