/*
 * Parses a fuzzed property list and checks one of two client paths on it. An odd first byte picks
 * recipe building; an even one picks search-page trimming. Recipes are built in the shared library
 * context and rolled back after each input.
 */
#include "FuzzWebReplies.h"

#include "FuzzLibraryServices.h"
#include "FuzzSupport.h"
#include "InputBudget.h"
#include "Log.h"
#include "PropertyList.h"
#include "QLMKitchoraCloudAgent.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RecipeMO.h"

using FuzzSupport::require;

namespace
{

void checkSearchPage(const QVariant& reply)
{
    const QVariant kept = QLMKitchoraCloudAgent::keptSearchResults(reply);
    if (reply.typeId() != QMetaType::QVariantList) {
        require(kept.typeId() == reply.typeId());
        return;
    }
    const QVariantList all = reply.toList();
    const QVariantList page = kept.toList();
    // For example, with 30 results and a budget of 20, the page must hold 20 entries, each of the
    // same type as the reply's entry at that place.
    require(page.size() == std::min<qsizetype>(all.size(), InputBudget::kWebSearchResults));
    for (qsizetype i = 0; i < page.size(); ++i)
        require(page.at(i).typeId() == all.at(i).typeId());
}

void checkRecipes(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantList)
        return;
    FuzzLibraryServices& library = FuzzLibraryServices::forNextInput();
    for (const QVariant& item : reply.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        RecipeMO* recipe = QLMPlistToAndFromRecipeMO::recipeManagedObjectFromPlist(item.toMap());
        if (!recipe)
            continue;
        require(QLMPlistToAndFromRecipeMO::plistFromRecipeMO(recipe).has_value());
        library.context().deleteObject(recipe);
    }
    // Rolling back drops every unsaved change the mapping made, including recipes that were not
    // deleted.
    library.context().rollback();
}

} // namespace

void fuzzWebReplies(const uint8_t* data, size_t size)
{
    // The first byte is a selector and is not part of the body, so an empty input has nothing to
    // parse.
    if (size == 0 || qint64(size) > InputBudget::kWebReply)
        return;
    FuzzSupport::ensureApplication();
    Log::Capture quiet;
    Error error;
    const QVariant reply
        = PropertyList::propertyListWithData(FuzzSupport::bytesOf(data + 1, size - 1), nullptr, &error);
    if (!reply.isValid())
        return;
    if (data[0] & 1)
        checkRecipes(reply);
    else
        checkSearchPage(reply);
}
