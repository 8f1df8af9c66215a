#pragma once

#include "BlogController.h"
#include "NotificationCenter.h"

#include <QPointer>
#include <memory>

class BlogController;
class ContextualMenuEngine;
class DesktopSearch;
class KitchoraProgram;
class MailController;
class QtMenuSheets;
class RecipeController;
class RecipeSharing;
class RemoteControlContainer;
class RVFullScreenController;
class ToolbarController;

// The recipe page as the program wires it: its controller, cooking mode with the remotes that
// drive it, and, once the window is made, the contextual menus, the button strip and sharing by
// blog, mail and presentation. Reaches the rest of the program through the program, whose parts
// may not all be made yet when the page first asks.
class RecipePageWiring
{
public:
    explicit RecipePageWiring(KitchoraProgram& program);
    ~RecipePageWiring();
    RecipePageWiring(const RecipePageWiring&) = delete;
    RecipePageWiring& operator=(const RecipePageWiring&) = delete;

    // The parts that live in or over the library window; once, after the window is made.
    void attachToWindow();
    // Lets go of the window before it goes away.
    void detachFromWindow();

    RecipeController& controller() { return *m_controller; }
    RVFullScreenController& cooking() { return *m_cooking; }
    BlogController* blog() { return m_blog; }
    ContextualMenuEngine* menus() { return m_menus.get(); }

private:
    KitchoraProgram& m_program;
    std::unique_ptr<RemoteControlContainer> m_remotes;
    std::unique_ptr<RVFullScreenController> m_cooking;
    std::unique_ptr<RecipeController> m_controller;
    ScopedObserver m_cookingEnded;
    // A sheet of the window, which owns it.
    QPointer<BlogController> m_blog;
    std::unique_ptr<MailController> m_mail;
    std::unique_ptr<RecipeSharing> m_sharing;
    std::unique_ptr<DesktopSearch> m_desktopSearch;
    std::unique_ptr<QtMenuSheets> m_menuSheets;
    std::unique_ptr<ContextualMenuEngine> m_menus;
    std::unique_ptr<ToolbarController> m_toolbar;
};
