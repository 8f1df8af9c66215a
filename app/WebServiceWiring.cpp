/*
 * Builds the web service over the one shared cloud agent and makes it the search engine's shared
 * service while this object lives. The destructor clears that and the username provider, so
 * neither is left reaching a service or controller that is gone.
 */
#include "WebServiceWiring.h"

#include "CloudAgentWebService.h"
#include "KitchoraController.h"
#include "QLMKitchoraCloudAgent.h"
#include "RecipeBackgroundUploader.h"
#include "SearchEngine.h"

WebServiceWiring::WebServiceWiring()
    : m_service(std::make_unique<CloudAgentWebService>(&QLMKitchoraCloudAgent::sharedCloudAgent()))
{
    SearchEngine::setSharedWebService(m_service.get());
}

WebServiceWiring::~WebServiceWiring()
{
    SearchEngine::setSharedWebService(nullptr);
    QLMKitchoraCloudAgent::setUsernameProvider({});
}

std::function<std::unique_ptr<BackgroundUploaderService>()> WebServiceWiring::uploaderFactory(
    KitchoraController& controller)
{
    // The controller is captured by reference: each call makes a new uploader over its store,
    // whose exit check asks the controller again each time.
    return [&controller]() -> std::unique_ptr<BackgroundUploaderService> {
        return std::make_unique<RecipeBackgroundUploader>(controller.persistentStoreCoordinator(),
            controller.managedObjectModel(), QLMKitchoraCloudAgent::sharedCloudAgent(),
            [&controller] { return controller.uploaderShouldExit(); });
    };
}

void WebServiceWiring::connectUsername(KitchoraController& controller)
{
    QLMKitchoraCloudAgent::setUsernameProvider([&controller] { return controller.getUsername(); });
}
