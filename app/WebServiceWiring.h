#pragma once

#include <functional>
#include <memory>

class BackgroundUploaderService;
class CloudAgentAccount;
class CloudAgentWebRecipeService;
class CloudAgentWebRecipes;
class KitchoraProgram;

// The web recipe service as the program wires it: the service the application controller shares
// recipes through, the user's account, the search engine's web searches, and the background
// uploader over the library's store, all on the one shared client.
class WebServiceWiring
{
public:
    explicit WebServiceWiring(KitchoraProgram& program);
    ~WebServiceWiring();
    WebServiceWiring(const WebServiceWiring&) = delete;
    WebServiceWiring& operator=(const WebServiceWiring&) = delete;

    CloudAgentWebRecipeService& webRecipeService() { return *m_service; }
    CloudAgentAccount& account() { return *m_account; }
    CloudAgentWebRecipes& webRecipes() { return *m_webRecipes; }
    // Makes the uploader once the controller's store exists.
    std::function<std::unique_ptr<BackgroundUploaderService>()> uploaderFactory();
    // The user's online name comes from the controller, once it is made.
    void connectUsername();

private:
    KitchoraProgram& m_program;
    std::unique_ptr<CloudAgentWebRecipeService> m_service;
    std::unique_ptr<CloudAgentAccount> m_account;
    std::unique_ptr<CloudAgentWebRecipes> m_webRecipes;
};
