/*
 * Runs MGImporter end to end on packages written by MGDatabaseGenerator. Each test writes recipes,
 * sometimes breaks the database with SQL afterwards, and runs the import on the fixture's fake
 * clock. It then checks the stored recipes, the progress fake's sheet, alerts and texts, the
 * errors presented through services, and the log. environment() builds the importer's settings
 * from saveInterval and wraps each save so that saveCalls counts it and, past failSavesFrom, fails
 * it with a fixed error. expectEndedCleanly checks what every finished import must leave behind,
 * and openStack reopens the store to show what was saved.
 */
#include "MGImporter.h"

#include "FakeMGImportProgress.h"
#include "ImageMO.h"
#include "ImportFixture.h"
#include "Log.h"
#include "MGDatabaseGenerator.h"
#include "MGDatabaseLocation.h"
#include "NotificationCenter.h"
#include "RecipeIngredientMO.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using MGDatabaseGenerator::Ingredient;
using MGDatabaseGenerator::Recipe;

namespace
{

// Only the name column is set; every other field keeps Recipe's defaults.
Recipe recipe(int id, const QString& name, QList<Ingredient> ingredients = {})
{
    Recipe r;
    r.recipeID = id;
    r.columns = { { "name", name } };
    r.ingredients = std::move(ingredients);
    return r;
}

// The arguments come in a different order from the struct, which takes the description first. The
// trailing 0 marks an ordinary row, not a divider.
Ingredient ingredient(const QVariant& quantity, const QVariant& measurement, const QVariant& description,
    const QVariant& direction = QVariant())
{
    return { description, quantity, measurement, direction, 0 };
}

// A SHA-256 of the whole file lets a test show that the import leaves the database's bytes
// unchanged.
QByteArray digest(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class MGImporterTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        package = dir.filePath("Recipes.mgdatabase");
    }

    MGImporter::Environment environment()
    {
        MGImporter::Environment env;
        env.saveInterval = saveInterval;
        // Every save goes through here, periodic or final, so saveCalls counts them all.
        env.save = [this](ManagedObjectContext& context, Error* error) {
            ++saveCalls;
            // With failSavesFrom = 2, calls 1 and 2 save and call 3 onward fail. With 0 every call
            // fails, and with -1 none does.
            if (failSavesFrom >= 0 && saveCalls > failSavesFrom) {
                if (error)
                    *error = Error { "TestDomain", 99, "The disk is full.", {} };
                return false;
            }
            return context.save(error);
        };
        return env;
    }

    void write(const QList<Recipe>& recipes)
    {
        QString error;
        ASSERT_TRUE(MGDatabaseGenerator::writePackage(package, recipes, &error)) << error.toStdString();
    }

    // Runs an import of the package to its end.
    void importPackage(MGImporter& importer)
    {
        importer.importMGDatabaseAtPath(package);
        // advance(0) runs the import's queued steps; in these tests that takes it to its end.
        clock.advance(0);
        EXPECT_FALSE(importer.isImporting());
    }

    void importPackage()
    {
        MGImporter importer(progress, services, environment());
        importPackage(importer);
    }

    RecipeMO* recipeNamed(const QString& name)
    {
        // Returns the first exact name match, or null.
        for (ManagedObject* object : fetchAll("Recipe")) {
            if (object->valueForKey("name").toString() == name)
                return dynamic_cast<RecipeMO*>(object);
        }
        return nullptr;
    }

    QStringList recipeNames()
    {
        QStringList names;
        for (ManagedObject* object : fetchAll("Recipe"))
            names.append(object->valueForKey("name").toString());
        // Sorting makes comparisons independent of fetch order, and it is what lets last() pick
        // the highest zero-padded name.
        names.sort();
        return names;
    }

    // The sheet came and went once, and the window is as before the import.
    void expectEndedCleanly()
    {
        EXPECT_EQ(progress.begun, 1);
        EXPECT_EQ(progress.ended, 1);
        EXPECT_TRUE(progress.menusEnabled);
        // The import takes the undo manager off the context while it runs (the batch test sees
        // null) and must put the fixture's own back.
        EXPECT_EQ(context->undoManager(), &undoManager);
        // No step of the import may stay queued on the clock.
        EXPECT_EQ(clock.pendingCount(), 0);
    }

    QString package;
    FakeMGImportProgress progress;
    // Seconds between periodic saves; tests that set it negative get a save after every recipe.
    double saveInterval = 30.0;
    int failSavesFrom = -1; // saves after this many fail
    int saveCalls = 0;
};

} // namespace

TEST_F(MGImporterTest, RecipeFieldsIngredientsAndPicture)
{
    // Pie has a divider, a missing measurement with a direction, a row with no description, and -1
    // quantity and measurement.
    Recipe pie = recipe(3, "apple pie",
        { ingredient("2", "cups", "flour"), { "Filling", QVariant(), QVariant(), QVariant(), 1 },
            ingredient("3", QVariant(), "apples", "peeled"), ingredient("1", "pinch", QVariant()),
            ingredient("-1", "-1", "salt") });
    pie.columns.insert({ { "source", "Grandma" }, { "note", "Keeps a week." }, { "summary", "A classic." },
        { "directions", "Mix.\nBake." }, { "rating", "3.5" }, { "servings", "4" }, { "yield", "1 pie" },
        { "date_created", 1000000000.0 }, { "date_last_modified", 1100000000.0 } });
    pie.category = "Desserts";
    pie.cuisine = "American";
    pie.pictureFileName = "pie";
    Recipe bread = recipe(7, "Bread", { ingredient("1", "kg", "flour") });
    // Bread has rating 0.0, a -1 yield, a null note and a picture that is named but never written.
    bread.columns.insert(
        { { "servings", "8" }, { "rating", "0.0" }, { "yield", "-1" }, { "note", QVariant() } });
    bread.category = "Breads";
    bread.pictureFileName = "missing";
    bread.writePicture = false;
    Recipe soup = recipe(9, "Soup");
    // Soup has a -1 rating and no ingredients.
    soup.columns.insert({ { "rating", "-1" }, { "yield", "2 bowls" } });
    write({ pie, bread, soup });
    // The digest is taken before the import, so the later check proves the import only read the
    // file.
    const QByteArray before = digest(MGDatabaseGenerator::databasePath(package));

    Log::Capture log;
    importPackage();
    expectEndedCleanly();
    EXPECT_FALSE(log.contains("SQL error"));
    EXPECT_EQ(progress.maximum, 3);
    // The progress text shows the name as stored in the package, before the capitalization seen in
    // the stored recipe.
    EXPECT_TRUE(progress.texts.contains(QString::fromUtf8("Importing 1 of 3: apple pie\xE2\x80\xA6")));
    EXPECT_TRUE(services.presentedErrors.isEmpty());
    EXPECT_EQ(digest(MGDatabaseGenerator::databasePath(package)), before);

    RecipeMO* imported = recipeNamed("Apple Pie");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->valueForKeyPath("kitchen.name").toString(), "Grandma");
    EXPECT_EQ(imported->valueForKey("recipeDescription").toString(), "A classic.");
    EXPECT_EQ(imported->valueForKeyPath("category.name").toString(), "Desserts");
    EXPECT_EQ(imported->valueForKeyPath("cuisine.name").toString(), "American");
    // Yield and servings combine as "1 pie (4 servings)"; Bread's -1 yield leaves only "8
    // servings".
    EXPECT_EQ(imported->valueForKey("yield").toString(), "1 pie (4 servings)");
    EXPECT_DOUBLE_EQ(imported->valueForKey("rating").toDouble(), 3.5);
    // The date columns are seconds since the epoch.
    EXPECT_EQ(imported->valueForKey("dateAdded").toDateTime(), QDateTime::fromSecsSinceEpoch(1000000000));
    EXPECT_EQ(imported->valueForKey("dateModified").toDateTime(), QDateTime::fromSecsSinceEpoch(1100000000));
    EXPECT_TRUE(imported->valueForKey("hasImage").toBool());
    // The divider and the row without a description are left out, the direction follows after a
    // comma, and -1 quantity and measurement leave just "salt".
    EXPECT_EQ(
        itemTexts(imported, "ingredients"), (QStringList { "2 cups flour", "3 apples, peeled", "salt" }));
    EXPECT_EQ(itemTexts(imported, "directions"), (QStringList { "Mix.", "Bake." }));
    EXPECT_EQ(itemTexts(imported, "notes"), QStringList { "Keeps a week." });
    EXPECT_TRUE(recipesIn(services.imported).contains(imported));

    RecipeMO* bread2 = recipeNamed("Bread");
    ASSERT_TRUE(bread2);
    EXPECT_EQ(bread2->valueForKey("yield").toString(), "8 servings");
    EXPECT_DOUBLE_EQ(bread2->valueForKey("rating").toDouble(), 0.0);
    // A rating of 0.0 does not count as rated locally.
    EXPECT_FALSE(bread2->valueForKey("ratedLocally").toBool());
    EXPECT_FALSE(bread2->valueForKey("hasImage").toBool());
    EXPECT_EQ(bread2->valueForKeyPath("category.name").toString(), "Breads");

    RecipeMO* soup2 = recipeNamed("Soup");
    ASSERT_TRUE(soup2);
    EXPECT_EQ(soup2->valueForKey("yield").toString(), "2 bowls");
    // A recipe without ingredients still ends up with one empty ingredient line.
    EXPECT_EQ(itemTexts(soup2, "ingredients"), QStringList { "" });

    // Everything was saved.
    openStack();
    EXPECT_EQ(recipeNames(), (QStringList { "Apple Pie", "Bread", "Soup" }));
}

TEST_F(MGImporterTest, IngredientRowsFindTheirRecipeInAnyOrder)
{
    // Recipe rows out of identifier order, an ingredient row of no recipe, and the last row of
    // the table.
    QList<Recipe> recipes = { recipe(20, "Twenty", { ingredient("1", "cup", "rice") }),
        recipe(4, "Four", { ingredient("2", "", "eggs"), ingredient("1", "tsp", "salt") }),
        recipe(11, "Eleven", { ingredient("5", "g", "yeast") }) };
    // A row without the divider flag is an ingredient.
    recipes.last().ingredients.append({ "water", "300", "ml", QVariant(), QVariant() });
    Recipe orphan = recipe(99, "Orphan", { ingredient("1", "", "ghost") });
    write(recipes + QList<Recipe> { orphan });
    // Deleting recipe 99 after writing leaves its ingredient row pointing at no recipe.
    ASSERT_TRUE(MGDatabaseGenerator::execute(package, "DELETE FROM recipe WHERE recipe_id = 99"));
    importPackage();
    EXPECT_EQ(itemTexts(recipeNamed("Twenty"), "ingredients"), QStringList { "1 cup rice" });
    EXPECT_EQ(itemTexts(recipeNamed("Four"), "ingredients"), (QStringList { "2 eggs", "1 tsp salt" }));
    // The appended row, with a null flag, is imported as an ingredient after yeast.
    EXPECT_EQ(itemTexts(recipeNamed("Eleven"), "ingredients"), (QStringList { "5 g yeast", "300 ml water" }));
    // The orphaned row makes no recipe of its own.
    EXPECT_EQ(recipeNames().size(), 3);
}

TEST_F(MGImporterTest, BatchesOfFifteenAndCancelKeepsWhatWasImported)
{
    QList<Recipe> recipes;
    for (int i = 1; i <= 40; ++i)
        recipes.append(recipe(i, QString("Dish %1").arg(i, 2, 10, QChar('0'))));
    write(recipes);
    // Cancelling once progress reaches one batch keeps exactly the first kBatchSize recipes, so
    // the last sorted name is Dish 15.
    progress.cancelAtValue = MGImporter::kBatchSize;
    MGImporter importer(progress, services, environment());
    importer.importMGDatabaseAtPath(package);
    // Nothing is made before the run loop turns.
    EXPECT_TRUE(importer.isImporting());
    EXPECT_TRUE(progress.sheetUp);
    EXPECT_FALSE(progress.menusEnabled);
    EXPECT_EQ(context->undoManager(), nullptr);
    EXPECT_TRUE(fetchAll("Recipe").isEmpty());

    // The one turn of the clock runs the first batch, the cancel and the end of the import.
    clock.advance(0);
    EXPECT_FALSE(importer.isImporting());
    expectEndedCleanly();
    EXPECT_EQ(progress.alerts,
        QStringList { "The import was stopped. The 15 recipes imported until then were kept and saved." });
    openStack();
    EXPECT_EQ(recipeNames().size(), MGImporter::kBatchSize);
    EXPECT_EQ(recipeNames().last(), "Dish 15");
}

TEST_F(MGImporterTest, PackageWithoutDatabaseIsNeitherOpenedNorMade)
{
    // Three refused paths: a package folder without the database, an empty plain file with the
    // extension, and a path that does not exist.
    ASSERT_TRUE(QDir().mkpath(package));
    const QString notAFolder = dir.filePath("file.mgdatabase");
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& path : { package, notAFolder, dir.filePath("nowhere.mgdatabase") }) {
        Log::Capture log;
        MGImporter importer(progress, services, environment());
        importer.importMGDatabaseAtPath(path);
        EXPECT_FALSE(importer.isImporting());
        EXPECT_TRUE(log.contains("Can't open database"));
    }
    // The folder case must not create a database file.
    EXPECT_FALSE(QFile::exists(MGDatabaseGenerator::databasePath(package)));
    EXPECT_EQ(progress.begun, 0);
    // One presented error for each refused path, with no progress ever begun.
    EXPECT_EQ(services.presentedErrors.size(), 3);
    EXPECT_EQ(context->undoManager(), &undoManager);
}

// The importer tells the library it was handed, whatever services the model has installed.
TEST_F(MGImporterTest, FailuresAreToldToTheLibraryItWasHanded)
{
    {
        // The failure must reach services, the library handed to the importer, and not this second
        // fake.
        FakeKitchoraServices installed;
        MGImporter importer(progress, services, environment());
        importer.importMGDatabaseAtPath(dir.filePath("nowhere.mgdatabase"));
        EXPECT_TRUE(installed.presentedErrors.isEmpty());
    }
    // Points the shared services back at the fixture's own before the count is checked.
    KitchoraServices::setShared(&services);
    EXPECT_EQ(services.presentedErrors.size(), 1);
}

// The user may choose the package or the database file inside it; anything else is refused with the
// reason, before any database is opened.
TEST_F(MGImporterTest, ChosenPathResolvesToThePackageAndItsDatabase)
{
    write({ recipe(1, "One") });
    const QString database = MGDatabaseGenerator::databasePath(package);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Empty.mgdatabase")));
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    // A copy of the database outside any package, under another name and an upper-case extension,
    // resolves to its own folder as the package.
    QFile renamed(dir.filePath("Copy.MGDB"));
    ASSERT_TRUE(QFile::copy(database, renamed.fileName()));

    struct Case {
        const char* label;
        QString chosen;
        QString package; // empty: refused
        QString database;
        const char* reason;
    };
    const QList<Case> cases = {
        { "the package", package, package, database, "" },
        { "the package with a trailing slash", package + "/", package, database, "" },
        { "the database file inside", database, package, database, "" },
        { "a database file of another name", renamed.fileName(), dir.path(), renamed.fileName(), "" },
        { "a folder without the database", dir.filePath("Empty.mgdatabase"), {}, {}, "holds no MacGourmet" },
        { "another file", text.fileName(), {}, {}, "is not a MacGourmet database" },
        { "nothing there", dir.filePath("Gone.mgdatabase"), {}, {}, "could not be found" },
        { "no path", QString(), {}, {}, "could not be found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MGDatabaseLocation location = MGDatabaseLocation::resolve(c.chosen);
        // packagePath is compared in absolute form, so the trailing-slash case must come back
        // without the slash.
        EXPECT_EQ(location.isValid(), !c.package.isEmpty());
        EXPECT_EQ(location.packagePath(),
            c.package.isEmpty() ? QString() : QFileInfo(c.package).absoluteFilePath());
        EXPECT_EQ(location.databasePath(), c.database);
        EXPECT_TRUE(location.errorMessage().contains(QString::fromUtf8(c.reason)))
            << location.errorMessage().toStdString();
    }
}

TEST_F(MGImporterTest, DatabaseFileChosenInsideThePackageImportsWithPictures)
{
    Recipe pictured = recipe(1, "Pictured");
    pictured.pictureFileName = "p1";
    write({ pictured, recipe(2, "Plain") });
    MGImporter importer(progress, services, environment());
    // Choosing the database file still finds the pictures, because the package is worked out from
    // it.
    importer.importMGDatabaseAtPath(MGDatabaseGenerator::databasePath(package));
    clock.advance(0);
    expectEndedCleanly();
    EXPECT_TRUE(services.presentedErrors.isEmpty());
    EXPECT_EQ(recipeNames(), (QStringList { "Pictured", "Plain" }));
    EXPECT_TRUE(recipeNamed("Pictured")->valueForKey("hasImage").toBool());
}

TEST_F(MGImporterTest, FailingQueryEndsTheImportWithWhatWasSaved)
{
    struct Case {
        const char* breakage;
        int imported;
    };
    // Each breakage removes a table or column a query needs, and every case expects nothing
    // imported.
    const QList<Case> cases = {
        { "ALTER TABLE recipe DROP COLUMN servings", 0 },
        { "DROP TABLE ingredient", 0 },
        { "DROP TABLE cuisine", 0 },
        { "DROP TABLE image", 0 },
        { "ALTER TABLE recipe_category_join RENAME TO joined", 0 },
    };
    for (const Case& c : cases) {
        write({ recipe(1, "One", { ingredient("1", "", "egg") }), recipe(2, "Two") });
        ASSERT_TRUE(MGDatabaseGenerator::execute(package, c.breakage)) << c.breakage;
        // A fresh progress fake makes expectEndedCleanly count begun and ended for this round
        // only.
        progress = FakeMGImportProgress();
        Log::Capture log;
        importPackage();
        EXPECT_TRUE(log.contains("SQL error")) << c.breakage;
        ASSERT_FALSE(services.presentedErrors.isEmpty()) << c.breakage;
        EXPECT_TRUE(services.presentedErrors.last().localizedDescription.contains("could not be read"));
        expectEndedCleanly();
        EXPECT_EQ(fetchAll("Recipe").size(), c.imported) << c.breakage;
    }
}

TEST_F(MGImporterTest, DamagedDatabaseFileEndsTheImportAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(package));
    QFile file(MGDatabaseGenerator::databasePath(package));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 filler bytes that do not form a database.
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    Log::Capture log;
    importPackage();
    EXPECT_TRUE(log.contains("SQL error"));
    expectEndedCleanly();
    EXPECT_TRUE(fetchAll("Recipe").isEmpty());
}

TEST_F(MGImporterTest, HostileValuesAreReadAsData)
{
    // Text that would change the statements if they were spliced together.
    Recipe injected = recipe(0, "Injected");
    // A text identifier, which must match no category row rather than every one.
    injected.recipeID = "0 or 1=1";
    Recipe quoted = recipe(5, "Quote's \"name\"; DROP TABLE recipe; --");
    quoted.category = "Desserts";
    // Picture names that reach out of the package's picture folder.
    Recipe climber = recipe(6, "Climber");
    climber.pictureFileName = "../../../outside";
    climber.writePicture = false;
    Recipe nested = recipe(7, "Nested");
    nested.pictureFileName = "sub/picture";
    nested.writePicture = false;
    Recipe linked = recipe(8, "Linked");
    linked.pictureFileName = "link";
    linked.writePicture = false;
    // Dates and ratings that are no numbers or out of every range.
    Recipe odd = recipe(10, "Odd");
    odd.columns.insert(
        { { "date_created", "yesterday" }, { "date_last_modified", "1e300" }, { "rating", "nan" } });
    Recipe high = recipe(11, "High");
    high.columns.insert({ { "rating", "99" } });
    write({ injected, quoted, climber, nested, linked, odd, high });

    QImage outside(8, 8, QImage::Format_RGB32);
    outside.fill(Qt::red);
    ASSERT_TRUE(outside.save(dir.filePath("outside.jpg"), "JPEG"));
    ASSERT_TRUE(QDir(package).mkpath("Images/Recipes/sub"));
    ASSERT_TRUE(outside.save(QDir(package).filePath("Images/Recipes/sub/picture.jpg"), "JPEG"));
    // A symbolic link inside the picture folder that points at the picture outside the package.
    ASSERT_TRUE(QFile::link(dir.filePath("outside.jpg"), QDir(package).filePath("Images/Recipes/link.jpg")));

    Log::Capture log;
    importPackage();
    expectEndedCleanly();
    EXPECT_FALSE(log.contains("SQL error"));
    EXPECT_EQ(recipeNames().size(), 7);
    // The text identifier matches no join row, so no category is linked.
    EXPECT_FALSE(recipeNamed("Injected")->objectForKey("category"));
    EXPECT_EQ(
        recipeNamed("Quote's \"name\"; DROP TABLE recipe; --")->valueForKeyPath("category.name").toString(),
        "Desserts");
    // Pictures outside the folder, in a subfolder or behind a link are not imported.
    for (const char* name : { "Climber", "Nested", "Linked" })
        EXPECT_FALSE(recipeNamed(name)->valueForKey("hasImage").toBool()) << name;
    RecipeMO* oddRecipe = recipeNamed("Odd");
    // An unreadable creation date still leaves a valid dateAdded, while 1e300 leaves dateModified
    // invalid.
    EXPECT_TRUE(oddRecipe->valueForKey("dateAdded").toDateTime().isValid());
    EXPECT_FALSE(oddRecipe->valueForKey("dateModified").toDateTime().isValid());
    // A nan rating is not taken as a local rating.
    EXPECT_FALSE(oddRecipe->valueForKey("ratedLocally").toBool());
    // A rating of 99 is held to 5.
    EXPECT_DOUBLE_EQ(recipeNamed("High")->valueForKey("rating").toDouble(), 5.0);
}

TEST_F(MGImporterTest, FailedPeriodicSaveEndsTheImportAndIsShownOnce)
{
    QList<Recipe> recipes;
    for (int i = 1; i <= 20; ++i)
        recipes.append(recipe(i, QString("Dish %1").arg(i)));
    write(recipes);
    saveInterval = -1; // a save after every recipe
    // Saves 1 and 2 go through and every later one fails.
    failSavesFrom = 2;
    Log::Capture log;
    importPackage();
    expectEndedCleanly();
    EXPECT_EQ(services.presentedErrors.size(), 1);
    EXPECT_EQ(services.presentedErrors.first().localizedDescription, "The disk is full.");
    EXPECT_TRUE(log.contains("Error while saving"));
    // Two periodic saves went through, the third failed and the final one failed too.
    EXPECT_EQ(saveCalls, 4);
    openStack();
    // Only the two recipes from the successful saves reach the store.
    EXPECT_EQ(recipeNames().size(), 2);
}

TEST_F(MGImporterTest, SavedRecipesAreLetGoOfSoThatALongImportKeepsItsMemoryFlat)
{
    QList<Recipe> recipes;
    for (int i = 1; i <= 20; ++i) {
        recipes.append(recipe(i, QString("Dish %1").arg(i),
            { ingredient("2", "cups", "flour"), ingredient(QString::number(i), QVariant(), "eggs") }));
        recipes.last().columns.insert("directions", "Mix.\nBake.");
    }
    write(recipes);
    saveInterval = -1; // a save after every recipe
    importPackage();
    expectEndedCleanly();
    // Counts the objects of one entity that the context still registers.
    const auto held = [this](const QString& entity) {
        const QList<ManagedObject*> objects = context->registeredObjects();
        return std::count_if(objects.cbegin(), objects.cend(),
            [&entity](const ManagedObject* object) { return object->entity()->name() == entity; });
    };
    // No ingredient or direction objects stay registered once the import has ended.
    EXPECT_EQ(held("RecipeIngredient"), 0);
    EXPECT_EQ(held("Direction"), 0);
    // What was let go reads back whole.
    RecipeMO* seventh = recipeNamed("Dish 7");
    ASSERT_NE(seventh, nullptr);
    QStringList lines;
    for (ManagedObject* line : seventh->objectsForKey("ingredients"))
        lines.append(line->valueForKey("displayString").toString());
    // For Dish 7 the second line is built from i = 7.
    EXPECT_EQ(lines, (QStringList { "2 cups flour", "7 eggs" }));
    openStack();
    EXPECT_EQ(recipeNames().size(), 20);
}

// With the program's own saving, each periodic save is written on the store's worker while the
// sheet stays up, and the import goes on once the write has ended.
TEST_F(MGImporterTest, PeriodicSavesAreWrittenInTheBackgroundAndTheImportGoesOnAfterEach)
{
    QList<Recipe> recipes;
    for (int i = 1; i <= 20; ++i)
        recipes.append(recipe(i, QString("Dish %1").arg(i), { ingredient("2", "cups", "flour") }));
    write(recipes);
    // Without a save hook, the importer uses the context's own background save.
    MGImporter::Environment env;
    env.saveInterval = -1; // a save after every recipe
    MGImporter importer(progress, services, env);
    importer.importMGDatabaseAtPath(package);
    clock.advance(0);
    // The first recipe waits for its write; the sheet is up meanwhile.
    EXPECT_TRUE(importer.isImporting());
    EXPECT_TRUE(context->isSavingInBackground());
    EXPECT_TRUE(progress.sheetUp);
    // Each write's end may start and end the next within one turn of the run loop: the writes are
    // counted as the context takes them as saved.
    int writes = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto token = center.addObserver(ManagedObjectContext::DidSaveNotification, context.get(),
        [&writes](const Notification&) { ++writes; });
    // Each turn ends the pending background write and lets the clock run the next step.
    while (importer.isImporting()) {
        context->finishBackgroundSave();
        clock.advance(0);
    }
    center.removeObserver(token);
    // At least one write for each of the 20 recipes.
    EXPECT_GE(writes, 20);
    expectEndedCleanly();
    EXPECT_TRUE(services.presentedErrors.isEmpty());
    EXPECT_FALSE(context->hasChanges());
    openStack();
    EXPECT_EQ(recipeNames().size(), 20);
    RecipeMO* seventh = recipeNamed("Dish 7");
    ASSERT_NE(seventh, nullptr);
    // The ingredient was written once, not doubled by the repeated writes.
    EXPECT_EQ(seventh->objectsForKey("ingredients").size(), 1);
}

TEST_F(MGImporterTest, FailedFinalSaveIsShownOnce)
{
    write({ recipe(1, "One"), recipe(2, "Two") });
    // Every save fails; the failure is presented once, and no alert comes up.
    failSavesFrom = 0;
    importPackage();
    expectEndedCleanly();
    EXPECT_EQ(services.presentedErrors.size(), 1);
    EXPECT_TRUE(progress.alerts.isEmpty());
}

TEST_F(MGImporterTest, RecipeThatCannotBeMadeIsSkipped)
{
    write({ recipe(1, "One"), recipe(2, "Broken"), recipe(3, "Three") });
    MGImporter::Environment env = environment();
    TaggedTextBlockImporter blocks;
    // Throwing for Broken checks that an exception skips only that recipe.
    env.recipeFromBlocks = [&blocks](const QVariantMap& dictionary) -> RecipeMO* {
        if (dictionary.value("name") == "Broken")
            throw std::runtime_error("unreadable recipe");
        return blocks.recipeFromTaggedTextBlocks(dictionary);
    };
    Log::Capture log;
    MGImporter importer(progress, services, env);
    importPackage(importer);
    expectEndedCleanly();
    // The skip is logged with the recipe's name and the exception's message, and no error is
    // presented.
    EXPECT_TRUE(log.contains("Skipping Recipe: Broken -- exception: unreadable recipe"));
    EXPECT_TRUE(services.presentedErrors.isEmpty());
    EXPECT_EQ(recipeNames(), (QStringList { "One", "Three" }));
}

TEST_F(MGImporterTest, SecondSaveFailureAfterABrokenRecipeStopsTheImportCleanly)
{
    QList<Recipe> recipes = { recipe(1, "One"), recipe(2, "Broken") };
    for (int i = 3; i <= 30; ++i)
        recipes.append(recipe(i, QString("Dish %1").arg(i)));
    write(recipes);
    failSavesFrom = 0;
    MGImporter::Environment env = environment();
    TaggedTextBlockImporter blocks;
    int made = 0;
    // made counts each recipe the importer asks for. Broken is still built but given back as null,
    // and every save fails.
    env.recipeFromBlocks = [&](const QVariantMap& dictionary) -> RecipeMO* {
        ++made;
        RecipeMO* recipe = blocks.recipeFromTaggedTextBlocks(dictionary);
        return dictionary.value("name") == "Broken" ? nullptr : recipe;
    };
    {
        MGImporter importer(progress, services, env);
        importPackage(importer);
        EXPECT_EQ(progress.alerts.size(), 1);
        EXPECT_EQ(services.presentedErrors.size(), 1);
        // Nothing ran after the import ended: no further recipe, no query, no batch.
        EXPECT_EQ(made, 2);
        expectEndedCleanly();
    }
    // The importer can go and come again.
    failSavesFrom = -1;
    services.presentedErrors.clear();
    MGImporter again(progress, services, environment());
    importPackage(again);
    EXPECT_EQ(progress.begun, 2);
    EXPECT_TRUE(services.presentedErrors.isEmpty());
}

TEST_F(MGImporterTest, ImporterGoneWhileRunningLeavesNothingBehind)
{
    write({ recipe(1, "One") });
    {
        MGImporter importer(progress, services, environment());
        importer.importMGDatabaseAtPath(package);
        importer.importMGDatabaseAtPath(package); // refused while one runs
        EXPECT_EQ(progress.begun, 1);
    }
    // Destroying the importer mid-run puts the undo manager back at once.
    EXPECT_EQ(context->undoManager(), &undoManager);
    // Running the clock after the importer is gone makes no recipe.
    clock.advance(0);
    EXPECT_TRUE(fetchAll("Recipe").isEmpty());
}
