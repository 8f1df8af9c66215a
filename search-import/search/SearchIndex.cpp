#include "SearchIndex.h"

#include "EntityDescription.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "SearchRanking.h"

#include <QThread>
#include <algorithm>
#include <iterator>

namespace
{

const QString& recipeEntityName()
{
    static const QString name = QStringLiteral("Recipe");
    return name;
}

const EntityDescription* recipeEntity(ManagedObjectContext* context)
{
    PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    return coordinator ? coordinator->managedObjectModel()->entityNamed(recipeEntityName()) : nullptr;
}

bool isEntity(const ManagedObjectID& id, const QLatin1String& name)
{
    return id.entity() && id.entity()->rootEntity()->name() == name;
}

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
                if (notification.object == m_context && QThread::currentThread() == m_thread)
                    forget();
            }));
}

SearchIndex::~SearchIndex() = default;

void SearchIndex::forget()
{
    m_context = nullptr;
    m_storeNumber = 0;
    m_matches.clear();
    m_slotOfKey = {};
    m_slots = {};
    m_texts = {};
    m_linesReaching.clear();
}

void SearchIndex::use(ManagedObjectContext* context)
{
    if (m_stale.exchange(false) || context != m_context)
        forget();
    m_context = context;
    m_thread = QThread::currentThread();
    PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const QList<PersistentStore*> stores
        = coordinator ? coordinator->persistentStores() : QList<PersistentStore*>();
    const quint32 number = stores.isEmpty() ? 0 : stores.first()->storeNumber();
    if (number != m_storeNumber) {
        forget();
        m_context = context;
        m_storeNumber = number;
    }
}

// Saves on another thread only mark everything stale (the next search starts over); the main
// thread's own forget just what the saved objects may have changed.
void SearchIndex::saved(const Notification& notification)
{
    auto* saver = static_cast<ManagedObjectContext*>(const_cast<void*>(notification.object));
    if (!m_context || !saver
        || saver->persistentStoreCoordinator() != m_context->persistentStoreCoordinator())
        return;
    if (QThread::currentThread() != m_thread) {
        m_stale = true;
        return;
    }
    bool any = false;
    bool lines = false;
    for (const QString& key : { ManagedObjectContext::InsertedObjectIDsKey,
             ManagedObjectContext::UpdatedObjectIDsKey, ManagedObjectContext::DeletedObjectIDsKey }) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            const ManagedObjectID id = value.value<ManagedObjectID>();
            any = true;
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
            slot.counted = false;
        m_linesReaching.clear();
    }
    if (any)
        m_matches.clear();
}

std::optional<std::vector<ManagedObjectID>> SearchIndex::storedMatches(
    const Predicate& predicate, const std::function<Predicate()>& asked)
{
    if (!m_context || !m_storeNumber)
        return std::nullopt;
    const QString format = predicate.predicateFormat();
    const auto known = m_matches.constFind(format);
    if (known != m_matches.constEnd())
        return *known;
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(recipeEntityName());
    request.setPredicate(asked());
    std::optional<std::vector<ManagedObjectID>> found = m_context->storedObjectIDsForFetchRequest(request);
    if (!found)
        return std::nullopt;
    // Only this store's rows are kept; a library of several stores is searched without the index.
    for (const ManagedObjectID& id : *found) {
        if (id.storeNumber() != m_storeNumber)
            return std::nullopt;
    }
    m_matches.insert(format, *found);
    return found;
}

std::optional<std::vector<ManagedObjectID>> SearchIndex::storedLines(
    const QString& format, const QStringList& phrases)
{
    const std::optional<Predicate> predicate = Predicate::predicateWithFormat(format, { phrases });
    if (!predicate)
        return std::nullopt;
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeIngredient"));
    request.setPredicate(*predicate);
    std::optional<std::vector<ManagedObjectID>> found = m_context->storedObjectIDsForFetchRequest(request);
    if (found && std::any_of(found->begin(), found->end(), [this](const ManagedObjectID& id) {
            return id.storeNumber() != m_storeNumber;
        }))
        return std::nullopt;
    return found;
}

// Finding a line by its text needs its row (for its recipe), a look-up for each of thousands of
// lines; the word indexes tell which lines there are, and those whose base ingredient has the words
// too (most of them) bring their recipes through the ingredient, read from a narrow index.
std::optional<Predicate> SearchIndex::lineTextPredicate(const QStringList& phrases)
{
    const std::optional<Predicate> every = Predicate::predicateWithFormat(
        QStringLiteral("ANY ingredients.displayString HASWORDS %@"), { phrases });
    if (!every || !m_context || !m_storeNumber)
        return every;
    const std::optional<std::vector<ManagedObjectID>> lines
        = storedLines(QStringLiteral("displayString HASWORDS %@"), phrases);
    const std::optional<std::vector<ManagedObjectID>> reached
        = lines ? storedLines(QStringLiteral("baseIngredient.name HASWORDS %@"), phrases) : std::nullopt;
    if (!reached)
        return every;
    std::vector<ManagedObjectID> others;
    std::set_difference(lines->begin(), lines->end(), reached->begin(), reached->end(),
        std::back_inserter(others), [](const ManagedObjectID& a, const ManagedObjectID& b) {
            return a.referenceKey() < b.referenceKey();
        });
    if (others.empty())
        return std::nullopt;
    if (others.size() > kMostOtherLines)
        return every;
    QList<Predicate> each;
    for (const ManagedObjectID& id : others) {
        const std::optional<Predicate> one = Predicate::predicateWithFormat(
            QStringLiteral("ANY ingredients == %@"), { QVariant::fromValue(m_context->objectWithID(id)) });
        if (!one)
            return every;
        each.append(*one);
    }
    return each.size() == 1 ? each.first() : Predicate::orPredicateWithSubpredicates(each);
}

// ASCII text (most of it) is folded straight into the pool, without a folded copy of its own.
quint32 SearchIndex::addFolded(const QString& text)
{
    const quint32 at = quint32(m_texts.size());
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80) {
            m_texts.resize(at);
            const QString folded = SearchRanking::foldedForParts(text);
            m_texts.insert(m_texts.end(), folded.utf16(), folded.utf16() + folded.size());
            return at;
        }
        m_texts.push_back(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
    }
    return at;
}

bool SearchIndex::readRecipes(const std::vector<qint64>& keys)
{
    const EntityDescription* entity = recipeEntity(m_context);
    if (!entity || !m_storeNumber)
        return false;
    if (keys.empty())
        return true;
    if (!keepsKey(keys.front()) || !keepsKey(keys.back()))
        return false;
    if (quint64(keys.back()) >= m_slotOfKey.size())
        m_slotOfKey.resize(size_t(keys.back()) + 1, -1);
    std::vector<qint64> unread;
    std::vector<qint64> uncounted;
    for (const qint64 key : keys) {
        const qint32 slot = m_slotOfKey[size_t(key)];
        if (slot < 0)
            unread.push_back(key);
        else if (!m_slots[size_t(slot)].counted)
            uncounted.push_back(key);
    }
    m_slots.reserve(m_slots.size() + unread.size());
    // Room for names of a few words (more only grows it): the pool is not copied half-way.
    m_texts.reserve(m_texts.size() + unread.size() * 64);
    if (!unread.empty()
        && !m_context->readAttributesOfRows(entity, m_storeNumber, unread, SearchRanking::Text::keys(),
            [this](qint64 key, const QVariantList& values) {
                Slot slot;
                slot.nameAt = addFolded(values.at(0).toString());
                slot.nameSize = quint32(m_texts.size()) - slot.nameAt;
                slot.descriptionAt = addFolded(values.at(1).toString());
                slot.descriptionSize = quint32(m_texts.size()) - slot.descriptionAt;
                slot.rating = values.at(2).toFloat();
                m_slotOfKey[size_t(key)] = qint32(m_slots.size());
                m_slots.push_back(slot);
            }))
        return false;
    for (const qint64 key : unread) {
        if (m_slotOfKey[size_t(key)] >= 0)
            uncounted.push_back(key);
    }
    if (uncounted.empty())
        return true;
    std::sort(uncounted.begin(), uncounted.end());
    for (const qint64 key : uncounted)
        m_slots[size_t(m_slotOfKey[size_t(key)])].lines = 0;
    if (!m_context->readMemberCountsOfOwners(entity, QStringLiteral("ingredients"), m_storeNumber, uncounted,
            [this](qint64 owner, qint64 count) {
                if (owner >= 0 && quint64(owner) < m_slotOfKey.size() && m_slotOfKey[size_t(owner)] >= 0)
                    m_slots[size_t(m_slotOfKey[size_t(owner)])].lines = qint32(count);
            }))
        return false;
    for (const qint64 key : uncounted)
        m_slots[size_t(m_slotOfKey[size_t(key)])].counted = true;
    return true;
}

bool SearchIndex::readLinesReaching(const QList<qint64>& ingredientKeys)
{
    const EntityDescription* entity = recipeEntity(m_context);
    if (!entity || !m_storeNumber)
        return false;
    QList<qint64> unread;
    for (const qint64 key : ingredientKeys) {
        if (!m_linesReaching.contains(key) && !unread.contains(key))
            unread.append(key);
    }
    if (unread.isEmpty())
        return true;
    QHash<qint64, std::vector<qint64>> found;
    for (const qint64 key : unread)
        found.insert(key, {});
    if (!m_context->readOwnersOfMembersReaching(entity, QStringLiteral("ingredients"),
            QStringLiteral("baseIngredient"), m_storeNumber, unread,
            [&found](qint64 owner, qint64 target) { found[target].push_back(owner); }))
        return false;
    for (auto it = found.begin(); it != found.end(); ++it)
        m_linesReaching.insert(it.key(), std::move(it.value()));
    return true;
}

bool SearchIndex::readLinesOfRecipes(const QList<qint64>& ingredientKeys,
    const std::vector<qint64>& recipeKeys, const std::function<void(qint64, qint64)>& answer)
{
    const EntityDescription* entity = recipeEntity(m_context);
    return entity && m_storeNumber
        && m_context->readOwnersOfMembersReaching(entity, QStringLiteral("ingredients"),
            QStringLiteral("baseIngredient"), m_storeNumber, ingredientKeys, answer, &recipeKeys);
}

const std::vector<qint64>& SearchIndex::ownersOfLinesReaching(qint64 ingredientKey) const
{
    static const std::vector<qint64> none;
    const auto it = m_linesReaching.constFind(ingredientKey);
    return it == m_linesReaching.constEnd() ? none : *it;
}
