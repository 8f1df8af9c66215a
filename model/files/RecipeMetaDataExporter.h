#pragma once

#include <QString>
#include <QVariantMap>

class ManagedObject;
class ManagedObjectID;
class RecipeMetaDataChanges;

// Leaves one small XML property list per library recipe in the user's cache folder, for the
// desktop search indexer, which cannot read the library store itself. Runs at quit, on the main
// thread with the main context.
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

    enum class Check { ChangedRecipes, WholeFolder };

    // What one export did to the folder.
    struct Report {
        bool checkedWholeFolder = false;
        int filesRead = 0;
        int filesWritten = 0;
        int filesRemoved = 0;
    };

    // Writes the files of every recipe that belongs to a collection other than the search-results
    // cache: of those saved since the last export when `changes` knows them and `check` allows,
    // else of all of them. Failures are logged; the export goes on with the next recipe.
    static Report exportMetaData(
        RecipeMetaDataChanges* changes = nullptr, Check check = Check::ChangedRecipes);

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
