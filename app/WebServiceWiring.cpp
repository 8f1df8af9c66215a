#include "WebServiceWiring.h"

#include "CloudAgentWebService.h"
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "QLMKitchoraCloudAgent.h"
#include "RecipeBackgroundUploader.h"

WebServiceWiring::WebServiceWiring(KitchoraProgram& program)
    : m_program(program)
    , m_service(std::make_unique<CloudAgentWebService>(&QLMKitchoraCloudAgent::sharedCloudAgent()))
{
}

WebServiceWiring::~WebServiceWiring()
{
    QLMKitchoraCloudAgent::setUsernameProvider({});
}

std::function<std::unique_ptr<BackgroundUploaderService>()> WebServiceWiring::uploaderFactory()
{
    KitchoraProgram* self = &m_program;
    return [self]() -> std::unique_ptr<BackgroundUploaderService> {
        KitchoraController& controller = self->controller();
        return std::make_unique<RecipeBackgroundUploader>(controller.persistentStoreCoordinator(),
            controller.managedObjectModel(), QLMKitchoraCloudAgent::sharedCloudAgent(),
            [&controller] { return controller.uploaderShouldExit(); });
    };
}

void WebServiceWiring::connectUsername()
{
    KitchoraController& controller = m_program.controller();
    QLMKitchoraCloudAgent::setUsernameProvider([&controller] { return controller.getUsername(); });
}
