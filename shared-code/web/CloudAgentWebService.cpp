/*
 * Serves three service interfaces over one cloud agent: every call goes through agent(), which
 * picks the injected agent or the shared one each time. Search failures are turned from Error into
 * a message string by messageOf. Uploads pass no callbacks, so their results never come back here.
 * Property-list conversions go through the recipe mapper's static functions.
 */
#include "CloudAgentWebService.h"

#include "Log.h"
#include "QLMKitchoraCloudAgent.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RecipeMO.h"

namespace
{

// The search engine shows the message alone.
QLMKitchoraCloudAgent::Failure messageOf(WebSearchService::Failure failure)
{
    // An empty failure stays empty, so the agent reports to nobody rather than calling an empty
    // function.
    if (!failure)
        return nullptr;
    return [failure = std::move(failure)](const Error& error) { failure(error.localizedDescription); };
}

} // namespace

CloudAgentWebService::CloudAgentWebService(QLMKitchoraCloudAgent* agent)
    : m_agent(agent)
{
}

QLMKitchoraCloudAgent& CloudAgentWebService::agent()
{
    // This is resolved on every call, so the shared agent is created only when first needed.
    return m_agent ? *m_agent : QLMKitchoraCloudAgent::sharedCloudAgent();
}

QVariantMap CloudAgentWebService::plistFromRecipeMO(const ManagedObject* recipe)
{
    // A recipe that cannot be mapped gives an empty map here instead of nothing.
    return QLMPlistToAndFromRecipeMO::plistFromRecipeMO(recipe).value_or(QVariantMap());
}

void CloudAgentWebService::uploadRecipePlist(const QVariantMap& plist, bool searchFlag)
{
    agent().uploadRecipePlist(plist, searchFlag, nullptr);
}

void CloudAgentWebService::uploadImageData(const QByteArray& data, int imageType, const QVariant& recipeID)
{
    agent().uploadImageData(data, imageType, recipeID, nullptr);
}

void CloudAgentWebService::searchForTerms(
    const QStringList& terms, quint64 page, Reply success, WebSearchService::Failure failure)
{
    // Success is passed on unchanged; the agent trims a long results page before calling it.
    agent().searchForTerms(terms, page, std::move(success), messageOf(std::move(failure)));
}

void CloudAgentWebService::recipesForRecipeIDs(
    const QVariantList& recipeIDs, Reply success, WebSearchService::Failure failure)
{
    // The agent asks in pages, so success or failure can run once per page.
    agent().recipesForRecipeIDs(recipeIDs, std::move(success), messageOf(std::move(failure)));
}

void CloudAgentWebService::imageForRecipeID(
    const QVariant& recipeID, Reply success, WebSearchService::Failure failure)
{
    agent().imageForRecipeID(recipeID, std::move(success), messageOf(std::move(failure)));
}

ManagedObject* CloudAgentWebService::recipeManagedObjectFromPlist(const QVariantMap& plist)
{
    return QLMPlistToAndFromRecipeMO::recipeManagedObjectFromPlist(plist);
}

void CloudAgentWebService::createUsername(
    const QString& username, Success success, CloudAccountService::Failure failure)
{
    agent().useCurrentRegKeyToCreateUserName(username, std::move(success), std::move(failure));
}

void CloudAgentWebService::usernameForCurrentRegkey(Success success, CloudAccountService::Failure failure)
{
    agent().usernameForCurrentRegkey(std::move(success), std::move(failure));
}

void CloudAgentWebService::changeToUsernameFromOldUsername(
    const QString& oldUsername, Success success, CloudAccountService::Failure failure)
{
    agent().changeToUsernameFromOldUsername(oldUsername, std::move(success), std::move(failure));
}

void CloudAgentWebService::uploadRecipe(ManagedObject* recipe, bool searchFlag)
{
    const std::optional<QVariantMap> plist = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(recipe);
    // Unlike plistFromRecipeMO above, a failed mapping sends nothing rather than an empty map.
    if (!plist) {
        Log::log(QStringLiteral("The recipe could not be made ready for sharing."));
        return;
    }
    uploadRecipePlist(*plist, searchFlag);
}
