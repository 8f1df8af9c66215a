#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

class ManagedObject;
class ManagedObjectContext;
class ManagedObjectID;
class RecipeMetaDataChanges;

// Leaves one small XML property list per library recipe in the user's cache folder, for the
// desktop search indexer, which cannot read the library store itself. RecipeMetaDataFollower runs
// it on a worker after saves; quit writes what the worker left.
//
// The folder mirrors the library: a file is rewritten when its recipe changed, and files of
// recipes that were renamed or left the library are removed. With the changes watched since the
// last export, only the files of the recipes saved since are looked at; the whole folder is
// checked when there are none to go by (the first export, a folder removed or changed by hand,
// a program that ended without its quit) or when asked.
class RecipeMetaDataExporter
{
public:
    RecipeMetaDataExporter() = delete;

    // ChangedRecipesOnly leaves a folder that needs the whole check as it is.
    enum class Check { ChangedRecipes, WholeFolder, ChangedRecipesOnly };

    // How an export goes through many recipes.
    struct Batching {
        // Recipes per batch; 0: all in one.
        int size = 0;
        // Asked between batches: true ends the export there.
        std::function<bool()> stopped;
        // The context is the export's own: it forgets its objects after each batch.
        bool resetBetweenBatches = false;
        // With ChangedRecipesOnly: more changed recipes than this (when above 0) are not written;
        // the folder is left to the next whole check instead.
        int limit = 0;
    };

    // What one export did to the folder.
    struct Report {
        bool checkedWholeFolder = false;
        // Stopped between two batches.
        bool interrupted = false;
        int filesRead = 0;
        int filesWritten = 0;
        int filesRemoved = 0;
    };

    // Writes the files of every recipe that belongs to a collection other than the search-results
    // cache: of those saved since the last export when `changes` knows them and `check` allows,
    // else of all of them. Failures are logged; the export goes on with the next recipe.
    static Report exportMetaData(
        RecipeMetaDataChanges* changes = nullptr, Check check = Check::ChangedRecipes);
    static Report exportMetaData(RecipeMetaDataChanges* changes, Check check, const Batching& batching);
    // The same with `context` (of the calling thread) into `folder`, a batch at a time. Stopped in
    // the changed recipes, it gives `changes` back what it did not get to; stopped in the whole
    // check, the next export checks the whole folder again.
    static Report exportMetaData(ManagedObjectContext* context, const QString& folder,
        RecipeMetaDataChanges* changes, Check check, const Batching& batching);

    // "<caches>/Metadata/<process name>"; empty when the platform has no caches folder.
    static QString metaDataFolderPath();
    // The file name (without folder) of a recipe's metadata file: "<name>-<object id tail>.recipemetadata",
    // with the name made safe for one path component.
    static QString fileNameForRecipe(const ManagedObject* recipe);
    // The same for the recipe with this ID under this name.
    static QString fileNameForName(const QString& name, const ManagedObjectID& recipeID);
    // The dictionary written for a recipe; empty values are left out.
    static QVariantMap metaDataForRecipe(const ManagedObject* recipe);
};
