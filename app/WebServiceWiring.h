#pragma once

#include <functional>
#include <memory>

class BackgroundUploaderService;
class CloudAgentWebService;
class KitchoraController;

// The web recipe service as the program wires it: the one service the application controller
// shares recipes through, the preferences reach the user's account through and the search engine
// searches the web through, and the background uploader over the library's store, all on the one
// shared client. Made before the search engine, which is made with the service.
class WebServiceWiring
{
public:
    WebServiceWiring();
    ~WebServiceWiring();
    WebServiceWiring(const WebServiceWiring&) = delete;
    WebServiceWiring& operator=(const WebServiceWiring&) = delete;

    CloudAgentWebService& webService() { return *m_service; }
    // Makes the uploader over the controller's store when the controller asks for it; the
    // controller must outlive what it makes.
    static std::function<std::unique_ptr<BackgroundUploaderService>()> uploaderFactory(
        KitchoraController& controller);
    // The user's online name comes from the controller, which must outlive this.
    void connectUsername(KitchoraController& controller);

private:
    std::unique_ptr<CloudAgentWebService> m_service;
};
