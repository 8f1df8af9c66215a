#pragma once

#include "CloudAccountService.h"
#include "WebRecipeService.h"
#include "WebSearchService.h"

class QLMKitchoraCloudAgent;

// The web recipe service as the program reaches it, through its one client: the application
// controller's shares (recipes and pictures, without success blocks), the search engine's
// searches, recipes and pictures, and the preferences' account calls. Main thread only.
class CloudAgentWebService : public WebRecipeService, public WebSearchService, public CloudAccountService
{
public:
    // nullptr: the shared client, made on first use. Not owned; it must outlive this.
    explicit CloudAgentWebService(QLMKitchoraCloudAgent* agent = nullptr);

    // WebRecipeService
    QVariantMap plistFromRecipeMO(const ManagedObject* recipe) override;
    void uploadRecipePlist(const QVariantMap& plist, bool searchFlag) override;
    void uploadImageData(const QByteArray& data, int imageType, const QVariant& recipeID) override;

    // WebSearchService
    void searchForTerms(
        const QStringList& terms, quint64 page, Reply success, WebSearchService::Failure failure) override;
    void recipesForRecipeIDs(
        const QVariantList& recipeIDs, Reply success, WebSearchService::Failure failure) override;
    void imageForRecipeID(
        const QVariant& recipeID, Reply success, WebSearchService::Failure failure) override;
    ManagedObject* recipeManagedObjectFromPlist(const QVariantMap& plist) override;

    // CloudAccountService
    void createUsername(
        const QString& username, Success success, CloudAccountService::Failure failure) override;
    void usernameForCurrentRegkey(Success success, CloudAccountService::Failure failure) override;
    void changeToUsernameFromOldUsername(
        const QString& oldUsername, Success success, CloudAccountService::Failure failure) override;
    void uploadRecipe(ManagedObject* recipe, bool searchFlag) override;

private:
    QLMKitchoraCloudAgent& agent();

    QLMKitchoraCloudAgent* m_agent;
};
