/*
 * Keeps one ingredient trie for each managed object context in a process-wide registry, with the
 * main context's trie held apart as the default. Each trie is filled from every stored Ingredient
 * and then from the lines of the bundled ingredients file, creating Ingredients for file names the
 * store lacks. A trie is registered before it fills, because the name setters of new Ingredients
 * look their trie up again. The registry mutex is released before filling and before any dropped
 * trie is destroyed. Each trie guards its walks with a recursive mutex and mirrors its buckets
 * into an IngredientNameIndex, so a lookup by key can skip the walk.
 */
#include "IngredientTrie.h"

#include "EntityDescription.h"
#include "FetchRequest.h"
#include "IngredientMO.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "NotificationCenter.h"
#include "RunLoop.h"

#include <QFile>
#include <QStringConverter>
#include <QStringList>
#include <algorithm>
#include <unordered_map>

namespace
{

const QString ingredientEntityName = QStringLiteral("Ingredient");
const QString nameKey = QStringLiteral("name");

// The tries of the process. The lock is never held while a trie fills: filling inserts
// Ingredients whose name setters ask for their trie again.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<IngredientTrie> defaultTrie;
    ManagedObjectContext* defaultContext = nullptr; // the main context the default trie holds objects of
    std::unordered_map<ManagedObjectContext*, std::shared_ptr<IngredientTrie>> tries;
    bool observingContexts = false;
};

Registry& registry()
{
    // Never destroyed: a context going away during the process's teardown still reaches it.
    static Registry* instance = new Registry;
    return *instance;
}

// Null when there are no shared services or they hold no context.
ManagedObjectContext* mainContext()
{
    KitchoraServices* services = KitchoraServices::shared();
    return services ? services->managedObjectContext() : nullptr;
}

// An error is shown directly only on the main thread with services present; otherwise it is handed
// to the main thread.
void presentError(const Error& error)
{
    KitchoraServices* services = KitchoraServices::shared();
    if (services && RunLoop::isMainThread())
        services->presentError(error);
    else
        KitchoraServices::presentErrorOnMainThread(error);
}

// Acts only when the default trie belongs to this context. `dropped` is declared before the guard,
// so the trie is destroyed after the mutex is released.
void dropDefaultTrieOf(ManagedObjectContext* context)
{
    std::shared_ptr<IngredientTrie> dropped; // released after the lock
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.defaultContext != context)
        return;
    dropped = std::move(r.defaultTrie);
    r.defaultContext = nullptr;
}

// Drops a context's trie as the context goes away, so that its address, once reused by a new
// context, never leads to the old trie and its dead objects.
void observeContextDestructionLocked(Registry& r)
{
    if (r.observingContexts)
        return;
    r.observingContexts = true;
    // Kept for the life of the process, like the table it serves.
    NotificationCenter::defaultCenter().addObserver(
        ManagedObjectContext::WillBeDestroyedNotification, nullptr, [](const Notification& notification) {
            auto* context = static_cast<ManagedObjectContext*>(const_cast<void*>(notification.object));
            // Either the table or the default slot may hold this context, so both are cleared.
            IngredientTrie::removeIngredientTrieForContext(context);
            dropDefaultTrieOf(context);
        });
}

QStringList ingredientsFileLines()
{
    QFile file(QStringLiteral(":/ingredients.txt"));
    // A missing or unreadable resource gives no lines, and filling then adds only the stored
    // Ingredients.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QString text;
    // When Qt can tell the encoding from the data, a byte-order mark for one, it decodes with that
    // encoding; otherwise the data is read as UTF-8.
    if (const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        text = decoder(data);
    } else {
        text = QString::fromUtf8(data);
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    // A trailing \r is cut, so a file with CRLF endings gives the same names.
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

} // namespace

IngredientTrie::IngredientTrie()
    : OFTrie(false)
    , m_names(std::make_shared<IngredientNameIndex>())
{
}

std::shared_ptr<IngredientTrie> IngredientTrie::defaultIngredientTrie()
{
    // Threads other than the main one are logged and get nullptr.
    if (!RunLoop::isMainThread()) {
        Log::log(QStringLiteral("+[IngredientTrie defaultIngredientTrie]: called from non-main thread."));
        return nullptr;
    }
    ManagedObjectContext* context = mainContext();
    // Before launch has installed a main context there is nothing to fill.
    if (!context)
        return nullptr;
    Registry& r = registry();
    std::shared_ptr<IngredientTrie> trie;
    std::shared_ptr<IngredientTrie> stale; // released after the lock
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // A trie of an earlier main context holds objects that are gone.
        if (r.defaultTrie && r.defaultContext == context)
            return r.defaultTrie;
        // `stale` outlives the guard, so the old main context's trie is destroyed with the mutex
        // released.
        stale = std::move(r.defaultTrie);
        observeContextDestructionLocked(r);
        trie = std::make_shared<IngredientTrie>();
        // Kept before filling: the new Ingredients of the fill find it through their name setter.
        r.defaultTrie = trie;
        r.defaultContext = context;
    }
    // The fill runs without the registry lock, and registry lookups already find this trie during
    // it.
    if (trie->setupIngredientTrieForContext(context))
        return trie;
    Log::log(QStringLiteral("Unable to create the default ingredient lookup Trie"));
    std::lock_guard<std::mutex> lock(r.mutex);
    // The trie is unregistered only if no other call has replaced it in the meantime.
    if (r.defaultTrie == trie) {
        r.defaultTrie.reset();
        r.defaultContext = nullptr;
    }
    return nullptr;
}

std::shared_ptr<IngredientTrie> IngredientTrie::ingredientTrieForContext(ManagedObjectContext* context)
{
    if (!context)
        return nullptr;
    // The main context always goes through the default slot and never enters the table.
    if (context == mainContext())
        return defaultIngredientTrie();
    Registry& r = registry();
    std::shared_ptr<IngredientTrie> trie;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.tries.find(context);
        if (found != r.tries.end())
            return found->second;
        observeContextDestructionLocked(r);
        trie = std::make_shared<IngredientTrie>();
        r.tries.emplace(context, trie);
    }
    // After a failed fill the trie leaves the table but is still returned; the next call for this
    // context makes and fills a new one.
    if (!trie->setupIngredientTrieForContext(context)) {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.tries.find(context);
        if (found != r.tries.end() && found->second == trie)
            r.tries.erase(found);
    }
    return trie;
}

ManagedObjectContext* IngredientTrie::managedObjectContextForTrie(const IngredientTrie* trie)
{
    if (!trie)
        return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The default slot is checked first and then the table is walked, so the cost grows with the
    // number of contexts. A trie that is not registered gives nullptr.
    if (r.defaultTrie.get() == trie)
        return r.defaultContext;
    for (const auto& [context, entry] : r.tries) {
        if (entry.get() == trie)
            return context;
    }
    return nullptr;
}

void IngredientTrie::removeIngredientTrieForContext(ManagedObjectContext* context)
{
    std::shared_ptr<IngredientTrie> dropped; // released after the lock
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.tries.find(context);
    if (found == r.tries.end())
        return;
    dropped = std::move(found->second);
    r.tries.erase(found);
}

void IngredientTrie::rebuildIngredientTries()
{
    // Empties the registry, and each trie is made again by the next request for its context. Both
    // containers are declared before the guard, so every dropped trie is destroyed after the mutex
    // is released.
    std::shared_ptr<IngredientTrie> droppedDefault;
    std::unordered_map<ManagedObjectContext*, std::shared_ptr<IngredientTrie>> dropped;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    droppedDefault = std::move(r.defaultTrie);
    r.defaultContext = nullptr;
    dropped.swap(r.tries);
}

bool IngredientTrie::setupIngredientTrieForContext(ManagedObjectContext* context)
{
    if (!context)
        return false;
    // The lock is recursive because addIngredient, and the name setters it sets off on this
    // thread, take it again.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Kept for addIngredient(name), which inserts new objects into this context.
    m_context = context;
    FetchRequest request;
    request.setEntityName(ingredientEntityName);
    Error error;
    const std::optional<QList<ManagedObject*>> ingredients = context->executeFetchRequest(request, &error);
    if (!ingredients) {
        presentError(error);
        return false;
    }
    // Stored Ingredients go in first, so a file name that the store already holds live is found
    // and no second object is made.
    for (ManagedObject* ingredient : *ingredients)
        addIngredient(ingredient);
    for (const QString& line : ingredientsFileLines()) {
        if (!::isEmpty(line))
            addIngredient(line);
    }
    return true;
}

bool IngredientTrie::addIngredient(const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A name already held by a live ingredient counts as success without a new object.
    if (containsIngredient(name))
        return true;
    if (!m_context)
        return false;
    ManagedObject* ingredient
        = EntityDescription::insertNewObjectForEntityForName(ingredientEntityName, m_context);
    if (!ingredient)
        return false;
    // The name setter adds the new object to its context's trie in the table, normally this one;
    // a trie that was meanwhile dropped from the table adds it itself.
    ingredient->setValueForKey(name, nameKey);
    // If the setter has already added the object, this returns true through containsIngredient;
    // otherwise the bucket is added here.
    return addIngredient(ingredient);
}

bool IngredientTrie::addIngredient(ManagedObject* ingredient)
{
    if (!isIngredient(ingredient)) {
        Log::log(QStringLiteral("invalid object added to ingredient trie"));
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // For a name already held live, the object held first stays and this one is not added.
    if (containsIngredient(ingredient))
        return true;
    const QString name = ingredient->valueForKey(nameKey).toString();
    if (!addBucket(KRTrieBucket::bucketWithObject(QVariant::fromValue<KeyValueCoding*>(ingredient)), name))
        return false;
    // The index learns the name only once the trie has taken the bucket, so both hold the same
    // names. An object that is not an IngredientMO leaves a dead index entry.
    m_names->setName(name, dynamic_cast<IngredientMO*>(ingredient));
    return true;
}

bool IngredientTrie::containsIngredient(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A bucket holding a deleted object, or none, reads as absent, so addIngredient(name) then
    // makes a new object.
    return liveIngredientOf(bucketForIngredient(name)) != nullptr;
}

bool IngredientTrie::containsIngredient(ManagedObject* ingredient) const
{
    if (!isIngredient(ingredient)) {
        Log::log(QStringLiteral("invalid object added to ingredient trie"));
        return false;
    }
    return containsIngredient(ingredient->valueForKey(nameKey).toString());
}

KRTrieBucket* IngredientTrie::bucketForIngredient(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Every bucket this trie adds is a KRTrieBucket, made in addIngredient, and the cast relies on
    // that.
    return static_cast<KRTrieBucket*>(OFTrie::bucketForString(name));
}

KRTrieBucket* IngredientTrie::bucketForIngredient(ManagedObject* ingredient) const
{
    if (!isIngredient(ingredient)) {
        Log::log(QStringLiteral("invalid object added to ingredient trie"));
        return nullptr;
    }
    return bucketForIngredient(ingredient->valueForKey(nameKey).toString());
}

IngredientMO* IngredientTrie::ingredientObjectForKey(const QString& key) const
{
    // The index holds what the trie holds, each bucket's ingredient under its key, and answers
    // without the trie's walk; a key it lacks is asked of the trie.
    if (IngredientMO* ingredient = m_names->liveIngredientForKey(key))
        return ingredient;
    // The index has already taken and released its own lock; the trie's lock is held only for the
    // fallback walk.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return liveIngredientOf(bucketForIngredient(key));
}

void IngredientTrie::forgetIngredient(ManagedObject* ingredient, const QString& oldName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    KRTrieBucket* bucket = bucketForIngredient(oldName);
    // The bucket is cleared only while it still holds this very object, so a rename never unlinks
    // another ingredient now under the old name. The index entry is cleared on the same condition.
    if (bucket && KeyValueCoding::fromVariant(bucket->objectValue()) == ingredient) {
        bucket->setObjectValue(QVariant());
        m_names->forgetIngredient(oldName, dynamic_cast<const IngredientMO*>(ingredient));
    }
}

OFTrieBucket* IngredientTrie::bucketForString(QStringView string) const
{
    // The lookup overrides run OFTrie's walks under the trie's lock, so none of them overlaps a
    // fill or an add on another thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return OFTrie::bucketForString(string);
}

OFTrieBucket* IngredientTrie::bucketForPartialString(QStringView string) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return OFTrie::bucketForPartialString(string);
}

QList<OFTrieBucket*> IngredientTrie::completionsFromString(QStringView prefix) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return OFTrie::completionsFromString(prefix);
}

QList<OFTrieBucket*> IngredientTrie::bucketsHeldByText(QStringView text) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return OFTrie::bucketsHeldByText(text);
}

bool IngredientTrie::isIngredient(const ManagedObject* object)
{
    if (!object || !object->entity())
        return false;
    const EntityDescription* entity = object->entity();
    const EntityDescription* ingredient = entity->managedObjectModel()
        ? entity->managedObjectModel()->entityNamed(ingredientEntityName)
        : nullptr;
    // The Ingredient entity is looked up in the object's own model, and isKindOfEntity also
    // accepts its sub-entities.
    return ingredient && entity->isKindOfEntity(ingredient);
}

IngredientMO* IngredientTrie::liveIngredientOf(const KRTrieBucket* bucket) const
{
    if (!bucket)
        return nullptr;
    auto* ingredient = dynamic_cast<IngredientMO*>(KeyValueCoding::fromVariant(bucket->objectValue()));
    // A deleted ingredient is no answer: a line linked to it would lose its ingredient on save.
    return ingredient && !ingredient->isDeleted() ? ingredient : nullptr;
}

std::optional<QString> IngredientTrie::firstCompletionForPartialString(const QString& partial) const
{
    if (partial.isEmpty())
        return std::nullopt;
    QStringList names;
    for (OFTrieBucket* bucket : completionsFromString(partial)) {
        // Buckets of another kind, or holding no object, are skipped.
        const auto* held = dynamic_cast<const KRTrieBucket*>(bucket);
        const KeyValueCoding* object = held ? KeyValueCoding::fromVariant(held->objectValue()) : nullptr;
        if (object)
            names.append(object->valueForKey(QStringLiteral("name")).toString());
    }
    if (names.isEmpty())
        return std::nullopt;
    // The name that is least without regard to case wins: completions "Onion" and "olive oil" of
    // "o" give "olive oil". Among equal names, the first one found wins.
    return *std::min_element(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}
