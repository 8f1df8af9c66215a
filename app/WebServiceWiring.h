#pragma once

#include <functional>
#include <memory>

class BackgroundUploaderService;
class CloudAgentWebService;
class KitchoraProgram;

// The web recipe service as the program wires it: the one service the application controller
// shares recipes through, the preferences reach the user's account through and the search engine
// searches the web through, and the background uploader over the library's store, all on the one
// shared client.
class WebServiceWiring
{
public:
    explicit WebServiceWiring(KitchoraProgram& program);
    ~WebServiceWiring();
    WebServiceWiring(const WebServiceWiring&) = delete;
    WebServiceWiring& operator=(const WebServiceWiring&) = delete;

    CloudAgentWebService& webService() { return *m_service; }
    // Makes the uploader once the controller's store exists.
    std::function<std::unique_ptr<BackgroundUploaderService>()> uploaderFactory();
    // The user's online name comes from the controller, once it is made.
    void connectUsername();

private:
    KitchoraProgram& m_program;
    std::unique_ptr<CloudAgentWebService> m_service;
};
