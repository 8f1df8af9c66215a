#pragma once

class ContextualMenuEngine;
class GroceryListController;
class KitchoraController;
class MainWindow;
class Presenter;
class RecipeController;
class SearchController;

// The parts of the program that the wiring units bind to each other once the library window is
// made. The program fills it when every part exists, and each part outlives the binding (the
// units let go of them in detachFromWindow, before any goes away).
struct ProgramParts {
    Presenter& presenter;
    KitchoraController& controller;
    MainWindow& window;
    GroceryListController& groceries;
    RecipeController& recipePage;
    ContextualMenuEngine& recipeMenus;
    SearchController& search;
};
