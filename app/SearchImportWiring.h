#pragma once

#include <memory>

class ImportService;
class KitchoraController;
class MGImporter;
class QtMGImportProgress;
class RecipeController;
class SearchController;
class SearchEngine;
class WebSearchService;
struct ProgramParts;

// Search and import as the program wires them: the import window and the other program's
// database import into the library's store, and the search pane over the engine. Made after the
// application controller, which reaches them as services, and before the window, which shows the
// pane; the pane is bound to the window, the recipe page and its menus once all of them exist.
// `controller`, `engine`, `webRecipes` and `recipePage` are not owned and must outlive this.
class SearchImportWiring
{
public:
    SearchImportWiring(KitchoraController& controller, SearchEngine& engine, WebSearchService& webRecipes,
        RecipeController& recipePage);
    ~SearchImportWiring();
    SearchImportWiring(const SearchImportWiring&) = delete;
    SearchImportWiring& operator=(const SearchImportWiring&) = delete;

    // Binds the search pane and places it in the window, puts the sheets over the window, and has
    // the search fields follow its source list; once, after every part is made.
    void attachToWindow(const ProgramParts& parts);
    // Lets go of the window, the page and the menus before any of them goes away.
    void detachFromWindow();

    ImportService& importService() { return *m_imports; }
    MGImporter& databaseImport() { return *m_databaseImport; }
    // The progress sheet long imports and openings show over the window.
    QtMGImportProgress& importProgress() { return *m_importProgress; }
    // Made with the wiring: never nullptr.
    SearchController* searchController() { return m_searchController.get(); }

private:
    SearchEngine& m_engine;
    std::unique_ptr<QtMGImportProgress> m_importProgress;
    std::unique_ptr<MGImporter> m_databaseImport;
    std::unique_ptr<ImportService> m_imports;
    std::unique_ptr<SearchController> m_searchController;
};
