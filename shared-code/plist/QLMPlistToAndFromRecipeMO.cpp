/*
 * Converts recipe objects to property-list maps and back. Going out, plistFor copies the single
 * fields through the base class's key mapping and adds the card time, the category, cuisine and
 * kitchen names, the ordered item texts and the whole card text. The asynchronous form also gives
 * the map either a fresh UUID as "onlineID" or a permalink fetched through the cloud agent. Coming
 * in, recipeFrom parses "vrcText" into a new recipe of the shared context, keeps the first card
 * and then lays the single fields over it. Each static entry point makes its own mapper, because
 * m_plistDictionary and m_completion hold the state of one request.
 */
#include "QLMPlistToAndFromRecipeMO.h"

#include "EntityDescription.h"
#include "ImageMO.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "QLMKitchoraCloudAgent.h"
#include "RecipeMO.h"
#include "RunLoop.h"
#include "UUID.h"
#include "VRCManagedObjectReader.h"
#include "VRCManagedObjectWriter.h"
#include "VariantNumbers.h"

#include <QCoreApplication>
#include <algorithm>

namespace
{

// The same key on both sides: the two key lists below hold "onlineID" at the same position.
const QString kOnlineID = QStringLiteral("onlineID");

// A string never counts, even one holding digits: "42" as text gives false, 0 gives false and 42
// as a number gives true.
bool isNonZeroNumber(const QVariant& value)
{
    return !isEmpty(value) && value.typeId() != QMetaType::QString && value.toLongLong() != 0;
}

} // namespace

// Pairs with recipePlistKeys by position: "dateAdded" maps to "created", "onlineUserID" to
// "addedBy" and "cookTime" to "time". A new field needs an entry at the same index in both lists.
QStringList QLMPlistToAndFromRecipeMO::recipeMOKeys()
{
    return { QStringLiteral("name"), QStringLiteral("onlineID"), QStringLiteral("recipeDescription"),
        QStringLiteral("rating"), QStringLiteral("yield"), QStringLiteral("onlineUserID"),
        QStringLiteral("dateAdded"), QStringLiteral("dateModified"), QStringLiteral("cookTime") };
}

// Plist names, index for index with recipeMOKeys; recipeFrom removes "onlineID" from both lists at
// once so the pairs stay aligned.
QStringList QLMPlistToAndFromRecipeMO::recipePlistKeys()
{
    return { QStringLiteral("name"), QStringLiteral("onlineID"), QStringLiteral("recipeDescription"),
        QStringLiteral("rating"), QStringLiteral("yield"), QStringLiteral("addedBy"),
        QStringLiteral("created"), QStringLiteral("modified"), QStringLiteral("time") };
}

QStringList QLMPlistToAndFromRecipeMO::sortedItems(
    const QList<ManagedObject*>& items, const QString& keyForText)
{
    QList<ManagedObject*> sorted = items;
    // The sort is stable, so items with equal "index" keep their given order. An item with no
    // "index" reads as 0 and sorts first. For example, indices 2, 0, 1 give the texts of 0, 1, 2.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return a->valueForKey(QStringLiteral("index")).toLongLong()
            < b->valueForKey(QStringLiteral("index")).toLongLong();
    });
    QStringList texts;
    for (const ManagedObject* item : sorted) {
        const QVariant text = item->valueForKey(keyForText);
        // Empty texts are dropped, so the result can be shorter than items and a position in it
        // need not match an item's index.
        if (!isEmpty(text))
            texts.append(text.toString());
    }
    return texts;
}

std::optional<QVariantMap> QLMPlistToAndFromRecipeMO::plistFor(const ManagedObject* recipe) const
{
    std::optional<QVariantMap> mapped = plistFromManagedObject(recipe, recipeMOKeys(), recipePlistKeys());
    // Without the base mapping there is no property list at all, and none of the additions below
    // are made.
    if (!mapped)
        return std::nullopt;
    QVariantMap plist = *mapped;
    // Only a nonzero, non-string number survives as "onlineID". A 0 or a textual ID is removed, so
    // a recipe not on the service carries no web identifier.
    if (plist.contains(kOnlineID) && !isNonZeroNumber(plist.value(kOnlineID)))
        plist.remove(kOnlineID);
    // The time the card shows, which an older library may hold apart from the cook time.
    if (const auto* card = dynamic_cast<const RecipeMO*>(recipe)) {
        // The card time replaces the "time" copied from cookTime. An empty card time removes
        // "time" even when cookTime was set. This applies only to RecipeMO objects.
        const QVariant time = card->cardTime();
        if (isEmpty(time))
            plist.remove(QStringLiteral("time"));
        else
            plist.insert(QStringLiteral("time"), time);
    }
    // Each name is read through the key path "category.name" and so on; a missing relation or an
    // empty name leaves the key out.
    for (const char* name : { "category", "cuisine", "kitchen" }) {
        const QString key = QString::fromLatin1(name);
        const QVariant value = recipe->valueForKeyPath(key + QStringLiteral(".name"));
        if (!isEmpty(value))
            plist.insert(key, value);
    }
    // Each list's plist key equals its relationship key. Ingredients use their display string,
    // while directions and notes use plain text.
    const struct {
        const char* key;
        const char* textKey;
    } lists[] = { { "directions", "text" }, { "ingredients", "displayString" }, { "notes", "text" } };
    for (const auto& list : lists) {
        const QStringList texts = sortedItems(
            recipe->objectsForKey(QString::fromLatin1(list.key)), QString::fromLatin1(list.textKey));
        // An empty list is left out rather than stored as an empty array.
        if (!texts.isEmpty())
            plist.insert(QString::fromLatin1(list.key), texts);
    }
    // recipeFrom builds a recipe only from this "vrcText" entry, so a plist without it cannot be
    // read back.
    const QString card = VRCManagedObjectWriter().stringFromRecipeManagedObject(recipe);
    if (!isEmpty(card))
        plist.insert(QStringLiteral("vrcText"), card);
    return plist;
}

std::optional<QVariantMap> QLMPlistToAndFromRecipeMO::plistFromRecipeMO(const ManagedObject* recipe)
{
    // plistFor is const and leaves the mapper's fields untouched, so this path finishes within the
    // call.
    return std::make_shared<QLMPlistToAndFromRecipeMO>()->plistFor(recipe);
}

void QLMPlistToAndFromRecipeMO::plistFromRecipeMO(const QVariant& recipe, Completion completion)
{
    plistFromRecipeMO(recipe, std::move(completion), QLMKitchoraCloudAgent::sharedCloudAgent());
}

void QLMPlistToAndFromRecipeMO::plistFromRecipeMO(
    const QVariant& recipe, Completion completion, QLMKitchoraCloudAgent& agent)
{
    // With no completion nothing is done, not even the recipe check.
    if (!completion)
        return;
    ManagedObject* object = RecipeMO::managedObjectForProxy(recipe);
    // The error is posted to the main loop, so the completion never runs before this call returns,
    // even on failure.
    if (!object || !dynamic_cast<RecipeMO*>(object)) {
        const Error error { QStringLiteral("NSCocoaErrorDomain"), 0,
            QCoreApplication::translate(
                "QLMPlistToAndFromRecipeMO", "recipe parameter is not a valid RecipeMO object"),
            {} };
        RunLoop::postToMain([completion, error] { completion(std::nullopt, error); });
        return;
    }
    auto mapper = std::make_shared<QLMPlistToAndFromRecipeMO>();
    // A failed mapping continues with an empty map, so the identifier or permalink below can still
    // be added.
    mapper->m_plistDictionary = mapper->plistFor(object).value_or(QVariantMap());
    const QVariant onlineID = object->valueForKey(kOnlineID);
    // A recipe with no numeric web ID gets a fresh UUID string as "onlineID" and needs no network.
    // recipeFrom later skips such a string, because it is not a number.
    if (!isNonZeroNumber(onlineID)) {
        mapper->m_plistDictionary.insert(kOnlineID, UUID::mg_stringWithNewUUID());
        const QVariantMap plist = mapper->m_plistDictionary;
        RunLoop::postToMain([completion, plist] { completion(plist, {}); });
        return;
    }
    // The mapper stays alive in the blocks until the permalink request ends.
    mapper->m_completion = std::move(completion);
    // Both blocks hold the mapper, so it lives until one of them runs. Each takes the completion
    // with exchange and hands over the map by moving it out. On failure the completion still gets
    // the plist, without a permalink, together with the error.
    agent.permalinkForRecipeID(
        onlineID,
        [mapper](const QVariant& reply) {
            // An empty reply adds no "permalink" key; the plist is delivered either way.
            const QString permalink = QString::fromUtf8(reply.toByteArray());
            if (!permalink.isEmpty())
                mapper->m_plistDictionary.insert(QStringLiteral("permalink"), permalink);
            Completion done = std::exchange(mapper->m_completion, nullptr);
            done(std::exchange(mapper->m_plistDictionary, {}), {});
        },
        [mapper](const Error& error) {
            Completion done = std::exchange(mapper->m_completion, nullptr);
            done(std::exchange(mapper->m_plistDictionary, {}), error);
        });
}

RecipeMO* QLMPlistToAndFromRecipeMO::recipeFrom(const QVariantMap& plist, bool membersAsRows) const
{
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    const QVariant card = plist.value(QStringLiteral("vrcText"));
    // The card text must be a non-empty QString; the same text held as bytes yields no recipe.
    if (!context || card.typeId() != QMetaType::QString || isEmpty(card))
        return nullptr;
    VRCManagedObjectReader reader(card.toString());
    // With rows set, items are kept as rows that join the recipe when the context is saved, as the
    // header describes.
    reader.setMembersAsRows(membersAsRows);
    const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context);
    if (recipes.isEmpty())
        return nullptr;
    // One property list is one recipe: further cards of the text are not kept.
    for (qsizetype i = 1; i < recipes.size(); ++i)
        context->deleteObject(recipes.at(i));
    if (recipes.size() > 1)
        Log::logf(QStringLiteral("A received recipe held %1 cards; only the first was kept"), recipes.size());
    RecipeMO* recipe = recipes.first();

    QStringList moKeys = recipeMOKeys();
    QStringList plistKeys = recipePlistKeys();
    // The web ID is copied only when it is a number and not a boolean. A device's UUID string
    // therefore leaves the card's value in place.
    if (!VariantNumbers::isNonBooleanNumber(plist.value(kOnlineID))) {
        moKeys.removeAll(kOnlineID);
        plistKeys.removeAll(kOnlineID);
    }
    // This runs after the card is parsed, so the plist's single fields override what the card set.
    fillManagedObject(recipe, plist, plistKeys, moKeys);
    // The recipe is marked as received, not created on this device.
    recipe->setValueForKey(false, QStringLiteral("createdLocally"));
    return recipe;
}

RecipeMO* QLMPlistToAndFromRecipeMO::recipeManagedObjectFromPlist(const QVariantMap& plist)
{
    return std::make_shared<QLMPlistToAndFromRecipeMO>()->recipeFrom(plist);
}

RecipeMO* QLMPlistToAndFromRecipeMO::recipeManagedObjectFromPlist(
    const QVariantMap& plist, const QByteArray& imageData)
{
    // true keeps the received items as rows; see recipeFrom.
    RecipeMO* recipe = std::make_shared<QLMPlistToAndFromRecipeMO>()->recipeFrom(plist, true);
    // When there are no picture bytes, the recipe is returned as read.
    if (!recipe || imageData.isEmpty())
        return recipe;
    // The picture goes to the recipe's own picture object once the recipe is known, so the
    // recipe shows it; it came from elsewhere, so nothing waits to be sent.
    auto* image = dynamic_cast<ImageMO*>(recipe->objectForKey(QStringLiteral("image")));
    // The recipe reuses its existing picture object or gets a new "Image" in its own context. If
    // that cannot be made, the recipe is returned without a picture.
    if (!image) {
        image = dynamic_cast<ImageMO*>(EntityDescription::insertNewObjectForEntityForName(
            QStringLiteral("Image"), recipe->managedObjectContext()));
        if (!image)
            return recipe;
        recipe->setValueForKey(
            QVariant::fromValue(static_cast<ManagedObject*>(image)), QStringLiteral("image"));
    }
    Error error;
    // A picture that cannot be stored is only logged; the recipe is still returned.
    if (!image->setData(imageData, &error))
        Log::logf(QStringLiteral("The received picture was not kept: %1"), error.localizedDescription);
    recipe->setValueForKey(false, QStringLiteral("changedImage"));
    return recipe;
}

QImage QLMPlistToAndFromRecipeMO::imageForRecipeMO(const QVariant& recipe)
{
    ManagedObject* object = RecipeMO::managedObjectForProxy(recipe);
    // A recipe without its own picture gives a null QImage, and the thumbnail is not read.
    if (!object || !object->valueForKey(QStringLiteral("hasImage")).toBool())
        return {};
    return object->valueForKeyPath(QStringLiteral("image.thumbnail")).value<QImage>();
}
