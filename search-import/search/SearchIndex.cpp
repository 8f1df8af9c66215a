/*
 * Keeps, per store, what recipe searches read so later searches skip it: predicate answers by
 * format, a slot of rating, line count and name-part hits (or pooled folded texts) per recipe key,
 * and which recipes each ingredient's lines belong to. use() binds a context and store and, once
 * per store or save, reads which keys the store's copy answers for. readRecipes then takes those
 * from the copy's pieces and the rest from rows, with member counts read last. saved() unlinks or
 * drops what a save may have changed. One worker thread at a time remakes the copy, waiting at a
 * process-wide gate that tests can hold.
 */
#include "SearchIndex.h"

#include "EntityDescription.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "SearchRanking.h"
#include "SqlConnection.h"

#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>

namespace
{

const QString& recipeEntityName()
{
    static const QString name = QStringLiteral("Recipe");
    return name;
}

// Null when there is no context, no coordinator, or the model has no entity of that name.
const EntityDescription* recipeEntity(ManagedObjectContext* context)
{
    PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    return coordinator ? coordinator->managedObjectModel()->entityNamed(recipeEntityName()) : nullptr;
}

// Compares the root entity's name, so an ID of any sub-entity of the named entity also matches.
bool isEntity(const ManagedObjectID& id, const QLatin1String& name)
{
    return id.entity() && id.entity()->rootEntity()->name() == name;
}

// Process-wide, shared by every instance: a search leaving at least this many recipes to their
// rows starts a background make of the copy.
size_t& rowsReadBeforeMaking()
{
    static size_t rows = 2000;
    return rows;
}

bool& matchingFromStoredIndex()
{
    // Process-wide default; the testing setter changes it for every instance.
    static bool matches = true;
    return matches;
}

bool& readsStoredIndex()
{
    static bool reads = true;
    return reads;
}

// Process-wide: workers wait on `changed` while `held` is set; setting `held` or a worker's stop
// flag must notify under `mutex` so the wait re-checks its predicate.
struct MakingGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
};

MakingGate& makingGate()
{
    static MakingGate gate;
    return gate;
}

// A copy changed in more recipes than this is read no more (rows are quicker) until made again.
constexpr size_t kMostChanged = 20000;

} // namespace

SearchIndex::SearchIndex()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_savedObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::DidSaveNotification, nullptr,
            [this](const Notification& notification) { saved(notification); }));
    m_goneObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::WillBeDestroyedNotification, nullptr,
            [this](const Notification& notification) {
                // Only the kept context's destruction, seen on that context's thread, forgets;
                // forget() also zeroes the store number, so the next use() plans afresh.
                if (notification.object == m_context && QThread::currentThread() == m_thread)
                    forget();
            }));
}

// A copy being made is given up: it is made again on next need.
SearchIndex::~SearchIndex()
{
    // Joins any worker before the members it shares flags with are destroyed.
    stopMakingStoredIndex();
}

void SearchIndex::stopMakingStoredIndex()
{
    // Not joinable means no worker was started, or it was already joined.
    if (!m_making.joinable())
        return;
    // The flag is shared with the worker, which hands it to StoreKeptIndex::make so the make can
    // end early.
    if (m_stop)
        *m_stop = true;
    {
        // Notifying under the gate's mutex wakes a worker held at the gate so it sees the stop
        // flag; without this, join would wait until the gate is released.
        MakingGate& gate = makingGate();
        const std::lock_guard lock(gate.mutex);
        gate.changed.notify_all();
    }
    m_making.join();
    m_made.reset();
    m_stop.reset();
    // The copy is read again on the next use().
    m_storedRead = false;
}

void SearchIndex::setMakingHeldForTesting(bool held)
{
    MakingGate& gate = makingGate();
    const std::lock_guard lock(gate.mutex);
    // Changed under the mutex and announced so waiting workers re-check their predicate rather
    // than miss the change.
    gate.held = held;
    gate.changed.notify_all();
}

void SearchIndex::setRowsReadBeforeMakingForTesting(size_t rows)
{
    rowsReadBeforeMaking() = rows;
}

void SearchIndex::setMatchesFromStoredIndexForTesting(bool matches)
{
    matchingFromStoredIndex() = matches;
}

bool SearchIndex::matchesFromStoredIndex() const
{
    // Needs both a kept copy and the process-wide switch.
    return m_stored.has_value() && matchingFromStoredIndex();
}

void SearchIndex::setReadsStoredIndexForTesting(bool reads)
{
    readsStoredIndex() = reads;
}

void SearchIndex::forget()
{
    // Drops everything read for the context; m_stored, m_plan, m_reading and a running worker
    // stay, but the zeroed store number makes the next use() treat the store as new.
    m_context = nullptr;
    m_storeNumber = 0;
    m_matches.clear();
    m_slotOfKey = {};
    m_slots = {};
    m_texts = {};
    m_nameParts = {};
    m_asciiParts = {};
    m_narrow = {};
    m_wide = {};
    m_nameBuffer = {};
    m_descriptionBuffer = {};
    m_linesReaching.clear();
    m_storedRead = false;
}

void SearchIndex::use(ManagedObjectContext* context)
{
    // exchange clears the flag while testing it, so one save on another thread forgets once.
    if (m_stale.exchange(false) || context != m_context)
        forget();
    m_context = context;
    m_thread = QThread::currentThread();
    PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const QList<PersistentStore*> stores
        = coordinator ? coordinator->persistentStores() : QList<PersistentStore*>();
    // Only the first store counts; 0 when there is none.
    const quint32 number = stores.isEmpty() ? 0 : stores.first()->storeNumber();
    // Also taken after forget(), which set m_storeNumber to 0: the copy, the plan and the reading
    // connection are all replaced for the new store.
    if (number != m_storeNumber) {
        forget();
        m_stored.reset();
        m_context = context;
        m_storeNumber = number;
        const EntityDescription* entity = recipeEntity(context);
        PersistentStore* store = number ? PersistentStore::storeForNumber(number) : nullptr;
        // A null plan turns off both stored reads and background making for this store.
        m_plan = store && entity ? StoreKeptIndex::plan(*store, SearchIndexFile::shape(entity)) : nullptr;
        m_reading.reset();
    }
    // The worker has set `made` after make returned, so this join does not block; its new copy is
    // read below.
    if (m_made && *m_made) {
        m_making.join();
        m_made.reset();
        m_storedRead = false;
    }
    // Read once per store until a save or a newly made copy clears m_storedRead.
    if (!m_storedRead && m_storeNumber)
        readStoredIndex();
}

// What the copy answers for is read again after every save; its pieces only when it was made again.
void SearchIndex::readStoredIndex()
{
    // Set first so a failed or refused read is not retried on each use().
    m_storedRead = true;
    std::optional<StoreKeptIndex::Index> kept
        = readsStoredIndex() && m_plan ? StoreKeptIndex::read(*m_plan, &m_reading) : std::nullopt;
    // More changed keys than kMostChanged drops the copy: 20,001 changed recipes leave every key
    // to the rows.
    if (!kept || kept->changed.size() > kMostChanged) {
        m_stored.reset();
        return;
    }
    // The sum counts too: 15,000 changed plus 6,000 added is 21,000, above 20,000, so the copy is
    // dropped.
    if (kept->changed.size() + kept->added.size() > kMostChanged) {
        m_stored.reset();
        return;
    }
    // A new generation starts with empty cached owners, members and unfiled; the same generation
    // keeps what was read of it.
    if (!m_stored || m_stored->generation != kept->generation)
        m_stored.emplace(
            Stored { kept->generation, kept->covered, kept->targetsCovered, {}, {}, {}, {}, {} });
    m_stored->unanswered.clear();
    // std::set_union needs both lists ascending; a key in both ends up once, and the result is
    // ascending.
    std::set_union(kept->changed.begin(), kept->changed.end(), kept->added.begin(), kept->added.end(),
        std::back_inserter(m_stored->unanswered));
    // Moved only after the union has read it.
    m_stored->changed = std::move(kept->changed);
}

void SearchIndex::refuseStoredIndex()
{
    // Reset first so storedIndexAnswers says no for every key; the remake starts only when no
    // worker runs and a plan exists.
    m_stored.reset();
    makeStoredIndexInBackground();
}

bool SearchIndex::storedIndexAnswers(qint64 key) const
{
    // Answers for keys 0 through `covered` except those in the ascending `changed`; with covered
    // 500 and changed {7}, key 300 answers, 7 and 501 do not.
    return m_stored && key >= 0 && key <= m_stored->covered
        && !std::binary_search(m_stored->changed.begin(), m_stored->changed.end(), key);
}

bool SearchIndex::makeStoredIndex(ManagedObjectContext* context, QString* message)
{
    const EntityDescription* entity = recipeEntity(context);
    PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    // QList::value(0) gives null for a store-less coordinator; this uses the first store,
    // independent of any instance's state.
    PersistentStore* store = coordinator ? coordinator->persistentStores().value(0) : nullptr;
    std::shared_ptr<const StoreKeptIndex::Plan> plan
        = store && entity ? StoreKeptIndex::plan(*store, SearchIndexFile::shape(entity)) : nullptr;
    // False when there is no store, no recipe entity or no plan, or when the make fails.
    return plan && StoreKeptIndex::make(*plan, &SearchIndexFile::make, message);
}

void SearchIndex::makeStoredIndexInBackground()
{
    // One worker at a time; without a plan there is nothing to make.
    if (m_making.joinable() || !m_plan)
        return;
    // Fresh flags for each worker; the lambda holds its own shared_ptr copies, so they stay valid
    // after this object resets its own.
    m_made = std::make_shared<std::atomic<bool>>(false);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_making = std::thread([plan = m_plan, made = m_made, stop = m_stop] {
        {
            MakingGate& gate = makingGate();
            std::unique_lock lock(gate.mutex);
            // Waits only while a test holds the gate; a stop request also releases it.
            gate.changed.wait(lock, [&gate, &stop] { return !gate.held || stop->load(); });
        }
        // `made` is set whether or not the make succeeded, so use() joins the worker and re-reads
        // the copy either way.
        StoreKeptIndex::make(*plan, &SearchIndexFile::make, nullptr, stop.get());
        *made = true;
    });
}

bool SearchIndex::waitForStoredIndex()
{
    // Blocks until the worker ends; afterwards the copy is re-read on the next use().
    if (!m_making.joinable())
        return false;
    m_making.join();
    m_made.reset();
    m_storedRead = false;
    return true;
}

// The pieces are read in the transaction that tells the copy's generation: pieces of another are
// not taken. Keys ascending give pieces ascending: each is listed once as it comes.
void SearchIndex::readFromStoredIndex(std::vector<qint64>& unread, std::vector<qint64>& uncounted)
{
    // Precondition: a copy is kept; readRecipes calls this only then.
    Stored& stored = *m_stored;
    // Each list is ascending, so its back is its largest key; both empty gives -1 and an empty
    // `wanted`. With unread {3, 9} and uncounted {5}, last is 9 and `wanted` has 10 entries.
    const qint64 last
        = std::max(unread.empty() ? -1 : unread.back(), uncounted.empty() ? -1 : uncounted.back());
    constexpr char Nothing = 0, Values = 1, LineCount = 2; // what of a key is wanted
    std::vector<char> wanted(size_t(last) + 1, Nothing);
    std::vector<qint64> pieces;
    // The two lists are disjoint: unread keys have no slot, uncounted ones do.
    for (const std::vector<qint64>* keys : { &unread, &uncounted }) {
        for (const qint64 key : *keys) {
            if (!storedIndexAnswers(key))
                continue;
            wanted[size_t(key)] = keys == &unread ? Values : LineCount;
            const qint64 piece = SearchIndexFile::pieceOf(key);
            // Only repeats next to each other are caught here; within one ascending list that is
            // all of them.
            if (pieces.empty() || pieces.back() != piece)
                pieces.push_back(piece);
        }
    }
    // The second list starts again from low keys, so pieces can repeat out of order: [0, 2] then
    // [1] gives [0, 2, 1], sorted and made unique as [0, 1, 2].
    if (!uncounted.empty()) {
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    }
    if (pieces.empty())
        return;
    m_slots.reserve(m_slots.size() + unread.size());
    // Counts are applied only after the read proved whole and of the same generation.
    std::vector<std::pair<qint64, qint32>> counts; // of the uncounted, taken once the read is whole
    const auto add = [&](const SearchIndexFile::Recipe& recipe) {
        // A piece holds recipes not asked for; those and keys past `wanted` count as Nothing.
        const char want = quint64(recipe.key) < wanted.size() ? wanted[size_t(recipe.key)] : Nothing;
        if (want == LineCount)
            counts.emplace_back(recipe.key, recipe.lines);
        // A recipe already given a slot is not given a second one.
        if (want != Values || m_slotOfKey[size_t(recipe.key)] >= 0)
            return;
        Slot slot;
        // Hits are matched now against m_nameParts; the texts themselves are not kept, so hasTexts
        // stays 0.
        slot.hits = { held(recipe.name, recipe.nameSize, recipe.nameWide),
            held(recipe.description, recipe.descriptionSize, recipe.descriptionWide) };
        slot.rating = recipe.rating;
        // Clamped to what the 29-bit field holds.
        slot.lines = std::min(quint32(recipe.lines), Slot::kMostLines);
        slot.counted = 1;
        m_slotOfKey[size_t(recipe.key)] = qint32(m_slots.size());
        m_slots.push_back(slot);
    };
    bool damaged = false;
    const std::optional<StoreKeptIndex::Index> kept = StoreKeptIndex::read(*m_plan, &m_reading,
        stored.generation, pieces, {}, [&](bool, qint64 piece, const char* bytes, qsizetype size) {
            damaged = !SearchIndexFile::readRecipes(piece, bytes, size, add);
            return !damaged;
        });
    // A damaged copy is refused and the lists left as they were, so the rows answer for them.
    if (damaged) {
        refuseStoredIndex();
        return;
    }
    // The copy was remade between reads: its pieces belong to another generation, so it is
    // dropped.
    if (!kept || kept->generation != stored.generation) {
        m_stored.reset();
        return;
    }
    // What the copy answered leaves the lists; a recipe its piece does not hold is the rows'.
    for (const auto& [key, lines] : counts) {
        // Every uncounted key already has a slot, so this index is never -1.
        Slot& slot = m_slots[size_t(m_slotOfKey[size_t(key)])];
        slot.lines = std::min(quint32(lines), Slot::kMostLines);
        slot.counted = 1;
    }
    // Keys the copy gave a slot leave; those their piece did not hold stay for the rows.
    std::erase_if(unread, [this](qint64 key) { return m_slotOfKey[size_t(key)] >= 0; });
    std::erase_if(
        uncounted, [this](qint64 key) { return m_slots[size_t(m_slotOfKey[size_t(key)])].counted; });
}

bool SearchIndex::readStoredLinesReaching(const QList<qint64>& ingredientKeys, bool lines)
{
    if (!m_stored || !m_plan)
        return false;
    std::vector<qint64> unread;
    for (const qint64 key : ingredientKeys) {
        // An ingredient is read again when its owners are missing, or when lines are wanted and
        // its line keys were forgotten.
        if (!m_stored->owners.contains(key) || (lines && !m_stored->members.contains(key)))
            unread.push_back(key);
    }
    std::sort(unread.begin(), unread.end());
    unread.erase(std::unique(unread.begin(), unread.end()), unread.end());
    if (unread.empty())
        return true;
    QHash<qint64, SearchIndexFile::Owners> read;
    bool damaged = false;
    const std::optional<StoreKeptIndex::Index> kept = StoreKeptIndex::read(*m_plan, &m_reading,
        m_stored->generation, {}, unread, [&](bool, qint64 ingredient, const char* bytes, qsizetype size) {
            std::optional<SearchIndexFile::Owners> owners = SearchIndexFile::readOwners(bytes, size);
            damaged = !owners;
            if (owners)
                read.insert(ingredient, std::move(*owners));
            return !damaged;
        });
    if (damaged) {
        refuseStoredIndex();
        return false;
    }
    if (!kept || kept->generation != m_stored->generation) {
        m_stored.reset();
        return false;
    }
    // An ingredient made since has no piece (its lines are of recipes changed since); one before
    // without a piece lost it.
    for (const qint64 key : unread) {
        // With targetsCovered 800, a missing ingredient 900 is newer than the copy and gets empty
        // lists; a missing 700 means a lost piece, so the copy is refused.
        if (!read.contains(key) && key <= m_stored->targetsCovered) {
            refuseStoredIndex();
            return false;
        }
        // take() gives empty Owners for an ingredient without a piece.
        SearchIndexFile::Owners owners = read.take(key);
        m_stored->owners.insert(key, std::move(owners.owners));
        m_stored->members.insert(key, std::move(owners.lines));
    }
    return true;
}

void SearchIndex::forgetStoredLinesReaching(const QList<qint64>& ingredientKeys)
{
    if (!m_stored)
        return;
    // Only line keys go; owners stay, so a later read with `lines` reads these ingredients again.
    for (const qint64 key : ingredientKeys)
        m_stored->members.remove(key);
}

const std::vector<qint64>& SearchIndex::storedLinesReaching(qint64 ingredientKey) const
{
    // A static empty vector lets a reference be returned for unknown keys; references into the
    // hash last until it changes.
    static const std::vector<qint64> none;
    if (!m_stored)
        return none;
    const auto it = m_stored->members.constFind(ingredientKey);
    return it == m_stored->members.constEnd() ? none : *it;
}

const std::vector<quint32>& SearchIndex::storedOwnersOfLinesReaching(qint64 ingredientKey) const
{
    static const std::vector<quint32> none;
    if (!m_stored)
        return none;
    const auto it = m_stored->owners.constFind(ingredientKey);
    return it == m_stored->owners.constEnd() ? none : *it;
}

// Saves on another thread only mark everything stale (the next search starts over); the main
// thread's own forget just what the saved objects may have changed.
void SearchIndex::saved(const Notification& notification)
{
    // The notification's object is the context that saved.
    auto* saver = static_cast<ManagedObjectContext*>(const_cast<void*>(notification.object));
    // Only saves through the kept context's coordinator can change what is kept.
    if (!m_context || !saver
        || saver->persistentStoreCoordinator() != m_context->persistentStoreCoordinator())
        return;
    // On another thread only the atomic flag is touched; use() then forgets everything.
    if (QThread::currentThread() != m_thread) {
        m_stale = true;
        return;
    }
    // The copy's changed list is read again on the next use().
    m_storedRead = false;
    bool any = false;
    bool lines = false;
    for (const QString& key : { ManagedObjectContext::InsertedObjectIDsKey,
             ManagedObjectContext::UpdatedObjectIDsKey, ManagedObjectContext::DeletedObjectIDsKey }) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            const ManagedObjectID id = value.value<ManagedObjectID>();
            any = true;
            // The key's slot is unlinked so the next readRecipes reads it afresh; forgetHits later
            // drops unlinked slots.
            if (isEntity(id, QLatin1String("Recipe")) && id.storeNumber() == m_storeNumber
                && id.referenceKey() >= 0 && quint64(id.referenceKey()) < m_slotOfKey.size())
                m_slotOfKey[size_t(id.referenceKey())] = -1; // its slot and texts stay unused
            else if (!lines)
                lines = isEntity(id, QLatin1String("RecipeIngredient"));
        }
    }
    // A line's recipe is not in its ID: every count and every ingredient's lines go, once for
    // the thousands of lines an opened card file saves.
    if (lines) {
        for (Slot& slot : m_slots)
            slot.counted = 0;
        m_linesReaching.clear();
    }
    // Any saved object clears every kept predicate answer, whatever its entity.
    if (any)
        m_matches.clear();
}

const std::vector<qint64>* SearchIndex::storedMatches(const Predicate& predicate,
    const std::function<Predicate()>& asked, const std::function<std::optional<std::vector<qint64>>()>& kept)
{
    const EntityDescription* recipes = recipeEntity(m_context);
    if (!m_context || !m_storeNumber || !recipes)
        return nullptr;
    const QString format = predicate.predicateFormat();
    // The returned pointer points into m_matches and lasts until the hash is changed.
    const auto known = m_matches.constFind(format);
    if (known != m_matches.constEnd())
        return &*known;
    // An answer from `kept` is cached under the same format.
    if (std::optional<std::vector<qint64>> keys = kept ? kept() : std::nullopt)
        return &*m_matches.emplace(format, std::move(*keys));
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(recipeEntityName());
    request.setPredicate(asked());
    const std::optional<std::vector<ManagedObjectID>> found
        = m_context->storedObjectIDsForFetchRequest(request);
    // Not cached, so the next call asks the store again.
    if (!found)
        return nullptr;
    // Only this store's recipes are kept, by key; a library of several stores is searched without
    // the index.
    std::vector<qint64> keys;
    keys.reserve(found->size());
    for (const ManagedObjectID& id : *found) {
        // One ID of another store or entity gives nullptr for the whole answer, and nothing is
        // cached.
        if (id.storeNumber() != m_storeNumber || id.entity() != recipes)
            return nullptr;
        keys.push_back(id.referenceKey());
    }
    return &*m_matches.emplace(format, std::move(keys));
}

std::vector<ManagedObjectID> SearchIndex::recipeIDs(const std::vector<qint64>& keys) const
{
    const EntityDescription* recipes = recipeEntity(m_context);
    std::vector<ManagedObjectID> ids;
    ids.reserve(keys.size());
    for (const qint64 key : keys)
        ids.push_back(ManagedObjectID::permanentID(recipes, m_storeNumber, key));
    return ids;
}

std::optional<std::vector<qint64>> SearchIndex::storedKeys(
    const QString& entityName, const QString& format, const QStringList& phrases)
{
    // Requires a context: m_context is used without a check.
    PersistentStoreCoordinator* coordinator = m_context->persistentStoreCoordinator();
    // The format is filled with the phrase list as its one argument; nothing comes back when it
    // does not parse or the entity is unknown.
    const std::optional<Predicate> predicate = Predicate::predicateWithFormat(format, { phrases });
    const EntityDescription* entity
        = coordinator ? coordinator->managedObjectModel()->entityNamed(entityName) : nullptr;
    if (!predicate || !entity)
        return std::nullopt;
    return storedKeys(entity, *predicate);
}

std::optional<std::vector<qint64>> SearchIndex::storedKeys(
    const EntityDescription* entity, const Predicate& predicate, const std::function<bool(qint64)>& wanted)
{
    PersistentStoreCoordinator* coordinator = m_context ? m_context->persistentStoreCoordinator() : nullptr;
    PersistentStore* store = PersistentStore::storeForNumber(m_storeNumber);
    if (!store || !coordinator || !entity)
        return std::nullopt;
    // The coordinator's lock is held for the store read.
    QMutexLocker lock(&coordinator->lock());
    return store->keysOfRowsMatching(entity, predicate, wanted);
}

SearchIndex::Text SearchIndex::addFolded(const QString& text)
{
    return SearchIndexFile::addFolded(text, m_narrow, m_wide);
}

QStringView SearchIndex::view(const Text& text, std::vector<char16_t>& buffer) const
{
    // Wide texts are viewed in place in m_wide; narrow ones are widened into the caller's buffer,
    // a byte to a UTF-16 unit.
    if (text.wide)
        return QStringView(m_wide.data() + text.at, qsizetype(text.size));
    buffer.resize(text.size);
    const char* narrow = m_narrow.data() + text.at;
    for (quint32 i = 0; i < text.size; ++i)
        buffer[i] = char16_t(uchar(narrow[i]));
    return QStringView(buffer.data(), qsizetype(text.size));
}

std::optional<SearchIndex::Recipe> SearchIndex::recipe(qint64 key) const
{
    // Negative and out-of-range keys count as not read.
    const qint32 slot = key >= 0 && quint64(key) < m_slotOfKey.size() ? m_slotOfKey[size_t(key)] : -1;
    if (slot < 0 || !m_slots[size_t(slot)].counted)
        return std::nullopt;
    const Slot& s = m_slots[size_t(slot)];
    // Hits were matched when read from the copy, against the current name parts.
    if (!s.hasTexts)
        return Recipe { s.hits, s.rating, qint32(s.lines) };
    // With hasTexts, `hits.name` is the slot's place in m_texts.
    const Texts& texts = m_texts[size_t(s.hits.name)];
    // Two buffers let both views live at once; hits are matched again on each call against
    // m_nameParts.
    return Recipe { SearchRanking::hitsOf(m_nameParts, view(texts.name, m_nameBuffer),
                        view(texts.description, m_descriptionBuffer)),
        s.rating, qint32(s.lines) };
}

quint32 SearchIndex::held(const char* text, quint32 size, bool wide)
{
    // ASCII texts are matched byte by byte against m_asciiParts; wide ones are viewed through
    // m_nameBuffer.
    return wide ? SearchRanking::held(m_nameParts, SearchIndexFile::view(text, size, wide, m_nameBuffer))
                : SearchRanking::held(m_asciiParts, std::string_view(text, size));
}

void SearchIndex::forgetHits()
{
    std::vector<Slot> kept;
    // Walks keys ascending, packing kept slots in key order: keys 2 and 5 with slots 1 (no texts)
    // and 0 (texts) become -1 and 0.
    for (qint32& slot : m_slotOfKey) {
        if (slot < 0)
            continue;
        // Such a slot's hits are of the old name parts, so its recipe is read again.
        if (!m_slots[size_t(slot)].hasTexts) {
            slot = -1;
            continue;
        }
        kept.push_back(m_slots[size_t(slot)]);
        slot = qint32(kept.size() - 1);
    }
    m_slots = std::move(kept);
}

bool SearchIndex::readRecipes(const std::vector<qint64>& keys, const QList<QStringList>& nameParts)
{
    const EntityDescription* entity = recipeEntity(m_context);
    // Too many name part lists, no store or no recipe entity gives false.
    if (!entity || !m_storeNumber || nameParts.size() > SearchRanking::TextHits::kMostParts)
        return false;
    // Different name parts make the stored hits stale.
    if (nameParts != m_nameParts) {
        forgetHits();
        m_nameParts = nameParts;
        m_asciiParts = SearchRanking::asciiParts(nameParts);
    }
    if (keys.empty())
        return true;
    // Keys are ascending, so checking the first and last bounds them all.
    if (!keepsKey(keys.front()) || !keepsKey(keys.back()))
        return false;
    // New entries are -1, not read.
    if (quint64(keys.back()) >= m_slotOfKey.size())
        m_slotOfKey.resize(size_t(keys.back()) + 1, -1);
    std::vector<qint64> unread;
    std::vector<qint64> uncounted;
    unread.reserve(keys.size());
    for (const qint64 key : keys) {
        const qint32 slot = m_slotOfKey[size_t(key)];
        if (slot < 0)
            unread.push_back(key);
        else if (!m_slots[size_t(slot)].counted)
            uncounted.push_back(key);
    }
    if (m_stored)
        readFromStoredIndex(unread, uncounted);
    // Default 2,000: 2,500 recipes still left for the rows start a background make, and this
    // search still reads them from rows.
    if (unread.size() >= rowsReadBeforeMaking())
        makeStoredIndexInBackground();
    m_slots.reserve(m_slots.size() + unread.size());
    // Room for names of a few words (more only grows it): the pool is not copied half-way.
    m_narrow.reserve(m_narrow.size() + unread.size() * 64);
    if (!unread.empty()
        && !m_context->readAttributesOfRows(entity, m_storeNumber, unread, SearchRanking::Text::keys(),
            [this](qint64 key, const QVariantList& values) {
                Slot slot;
                slot.hasTexts = 1;
                slot.hits.name = quint32(m_texts.size());
                m_texts.push_back({ addFolded(values.at(0).toString()), addFolded(values.at(1).toString()) });
                slot.rating = values.at(2).toFloat();
                m_slotOfKey[size_t(key)] = qint32(m_slots.size());
                m_slots.push_back(slot);
            }))
        return false;
    // Recipes just read from rows have no line count yet.
    for (const qint64 key : unread) {
        if (m_slotOfKey[size_t(key)] >= 0)
            uncounted.push_back(key);
    }
    if (uncounted.empty())
        return true;
    // Uncounted now joins two ascending lists.
    std::sort(uncounted.begin(), uncounted.end());
    for (const qint64 key : uncounted)
        m_slots[size_t(m_slotOfKey[size_t(key)])].lines = 0;
    if (!m_context->readMemberCountsOfOwners(entity, QStringLiteral("ingredients"), m_storeNumber, uncounted,
            [this](qint64 owner, qint64 count) {
                // Owners outside the asked recipes are ignored.
                if (owner >= 0 && quint64(owner) < m_slotOfKey.size() && m_slotOfKey[size_t(owner)] >= 0)
                    m_slots[size_t(m_slotOfKey[size_t(owner)])].lines
                        = quint32(std::clamp<qint64>(count, 0, Slot::kMostLines));
            }))
        return false;
    // Marked counted only after the whole count read succeeded; after a failure they are read
    // again next time.
    for (const qint64 key : uncounted)
        m_slots[size_t(m_slotOfKey[size_t(key)])].counted = 1;
    return true;
}

bool SearchIndex::readLinesReaching(const QList<qint64>& ingredientKeys)
{
    const EntityDescription* entity = recipeEntity(m_context);
    if (!entity || !m_storeNumber)
        return false;
    QList<qint64> unread;
    for (const qint64 key : ingredientKeys) {
        // Ingredients already read or already listed are skipped.
        if (!m_linesReaching.contains(key) && !unread.contains(key))
            unread.append(key);
    }
    if (unread.isEmpty())
        return true;
    QHash<qint64, std::vector<qint64>> found;
    // Every asked ingredient gets an entry, so one with no lines is recorded empty and not read
    // again.
    for (const qint64 key : unread)
        found.insert(key, {});
    if (!m_context->readOwnersOfMembersReaching(entity, QStringLiteral("ingredients"),
            QStringLiteral("baseIngredient"), m_storeNumber, unread,
            [&found](qint64 owner, qint64 target) { found[target].push_back(owner); }))
        return false;
    // Merged only after the read succeeded; a failure keeps nothing.
    for (auto it = found.begin(); it != found.end(); ++it)
        m_linesReaching.insert(it.key(), std::move(it.value()));
    return true;
}

bool SearchIndex::readLinesOfRecipes(const QList<qint64>& ingredientKeys,
    const std::vector<qint64>& recipeKeys, const std::function<void(qint64, qint64)>& answer)
{
    const EntityDescription* entity = recipeEntity(m_context);
    // Passing the recipe keys limits the read to lines of those recipes; the results go to
    // `answer` and are not kept.
    return entity && m_storeNumber
        && m_context->readOwnersOfMembersReaching(entity, QStringLiteral("ingredients"),
            QStringLiteral("baseIngredient"), m_storeNumber, ingredientKeys, answer, &recipeKeys);
}

const std::vector<qint64>& SearchIndex::ownersOfLinesReaching(qint64 ingredientKey) const
{
    // A static empty vector keeps the returned reference valid for ingredients not read.
    static const std::vector<qint64> none;
    const auto it = m_linesReaching.constFind(ingredientKey);
    return it == m_linesReaching.constEnd() ? none : *it;
}
