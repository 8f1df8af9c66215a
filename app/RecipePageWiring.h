#pragma once

#include "BlogController.h"
#include "NotificationCenter.h"

#include <QPointer>
#include <memory>

class ContextualMenuEngine;
class DesktopSearch;
class MailController;
class MainWindow;
class QtMenuSheets;
class RecipeController;
class RecipeSharing;
class RemoteControlContainer;
class RVFullScreenController;
class ToolbarController;
struct ProgramParts;

// The recipe page as the program wires it: its controller, cooking mode with the remotes that
// drive it, the contextual menus, and, over the library window, the button strip and sharing by
// blog, mail and presentation. The page and its menus are made first, since the application
// controller and the window are made over them; they are bound to the rest once all of it exists.
class RecipePageWiring
{
public:
    RecipePageWiring();
    ~RecipePageWiring();
    RecipePageWiring(const RecipePageWiring&) = delete;
    RecipePageWiring& operator=(const RecipePageWiring&) = delete;

    // Binds the page and its menus to the rest of the program and makes the parts that live in or
    // over the library window; once, after every part is made.
    void attachToWindow(const ProgramParts& parts);
    // Lets go of the rest of the program before any of it goes away.
    void detachFromWindow();

    RecipeController& controller() { return *m_controller; }
    RVFullScreenController& cooking() { return *m_cooking; }
    ContextualMenuEngine& menus() { return *m_menus; }
    // nullptr until attachToWindow.
    BlogController* blog() { return m_blog; }

private:
    void bindPage(const ProgramParts& parts);
    void makeSharing(const ProgramParts& parts);
    void bindMenus(const ProgramParts& parts);
    void makeToolbar(const ProgramParts& parts);

    std::unique_ptr<RemoteControlContainer> m_remotes;
    std::unique_ptr<RVFullScreenController> m_cooking;
    std::unique_ptr<RecipeController> m_controller;
    ScopedObserver m_cookingEnded;
    std::unique_ptr<DesktopSearch> m_desktopSearch;
    std::unique_ptr<QtMenuSheets> m_menuSheets;
    std::unique_ptr<ContextualMenuEngine> m_menus;
    // A sheet of the window, which owns it.
    QPointer<BlogController> m_blog;
    std::unique_ptr<MailController> m_mail;
    std::unique_ptr<RecipeSharing> m_sharing;
    std::unique_ptr<ToolbarController> m_toolbar;
    // The window while bound: detaching takes the strip's cook action off its menu.
    QPointer<MainWindow> m_window;
};
