#pragma once

#include <memory>

class ImportService;
class KitchoraProgram;
class MGImporter;
class QtMGImportProgress;
class SearchController;
class WebSearchService;

// Search and import as the program wires them: the import window and the other program's
// database import (made before the application controller, which reaches them as services), and
// the search pane (made once the controller is). The search engine asks the web recipe service
// through `webRecipes` (not owned; it must outlive this).
class SearchImportWiring
{
public:
    SearchImportWiring(KitchoraProgram& program, WebSearchService& webRecipes);
    ~SearchImportWiring();
    SearchImportWiring(const SearchImportWiring&) = delete;
    SearchImportWiring& operator=(const SearchImportWiring&) = delete;

    // The search pane, over the controller; once, after the controller is made.
    void makeSearchPane();
    // The sheets over the window, and the search fields following its source list; once, after the
    // window and the search pane are made.
    void attachToWindow();

    ImportService& importService() { return *m_imports; }
    MGImporter& databaseImport() { return *m_databaseImport; }
    // The progress sheet long imports and openings show over the window.
    QtMGImportProgress& importProgress() { return *m_importProgress; }
    // nullptr until makeSearchPane().
    SearchController* searchController() { return m_searchController.get(); }

private:
    KitchoraProgram& m_program;
    WebSearchService& m_webRecipes;
    std::unique_ptr<QtMGImportProgress> m_importProgress;
    std::unique_ptr<MGImporter> m_databaseImport;
    std::unique_ptr<ImportService> m_imports;
    std::unique_ptr<SearchController> m_searchController;
};
