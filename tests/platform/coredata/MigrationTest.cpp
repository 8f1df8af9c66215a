/*
 * Tests moving an SQLite store between two models read from JSON. Version 1 has Dish, Tag and
 * Legacy; version 2 renames Dish to Recipe, title to name and tags/dishes to labels/recipes, has
 * neither Legacy nor cost, and adds servings with a default of 4 and a Note entity. fillVersion1
 * writes one dish with a tag and a legacy object under v1. Each test then opens the same file
 * under v2 or v1 and checks the data carried over, the metadata written, the refusals, and the
 * member counts of a renamed relationship.
 */
#include "CoreDataErrors.h"
#include "EntityDescription.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "StoreDamage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Old model: Dish and Tag are joined many-to-many, and Dish and Legacy are joined to-one on both
// sides.
const char* const version1 = R"({
  "version": 1,
  "entities": [
    {"name": "Dish", "attributes": [{"name": "title", "type": "string"}, {"name": "cost", "type": "integer32"}],
     "relationships": [{"name": "tags", "destination": "Tag", "inverse": "dishes", "toMany": true},
                       {"name": "legacy", "destination": "Legacy", "inverse": "dish"}]},
    {"name": "Tag", "attributes": [{"name": "label", "type": "string"}],
     "relationships": [{"name": "dishes", "destination": "Dish", "inverse": "tags", "toMany": true}]},
    {"name": "Legacy", "attributes": [{"name": "x", "type": "integer16"}],
     "relationships": [{"name": "dish", "destination": "Dish", "inverse": "legacy"}]}
  ]
})";

// Each renamingIdentifier names what the v1 model called this entity, attribute or relationship,
// and that is how data under an old name reaches the new one; servings and Note have no v1 match,
// so they start from their default or empty.
const char* const version2 = R"({
  "version": 2,
  "entities": [
    {"name": "Recipe", "renamingIdentifier": "Dish",
     "attributes": [{"name": "name", "type": "string", "renamingIdentifier": "title"},
                    {"name": "servings", "type": "integer16", "default": 4}],
     "relationships": [{"name": "labels", "renamingIdentifier": "tags", "destination": "Tag", "inverse": "recipes", "toMany": true},
                       {"name": "notes", "destination": "Note", "inverse": "recipe", "toMany": true}]},
    {"name": "Tag", "attributes": [{"name": "label", "type": "string"}],
     "relationships": [{"name": "recipes", "renamingIdentifier": "dishes", "destination": "Recipe", "inverse": "labels", "toMany": true}]},
    {"name": "Note", "attributes": [{"name": "text", "type": "string"}],
     "relationships": [{"name": "recipe", "destination": "Recipe", "inverse": "notes"}]}
  ]
})";

// Each test gets its own temporary directory, so path names a new file per test and no store is
// shared between tests.
class MigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both models are parsed for every test; the ASSERT fails the test if either JSON is
        // refused.
        v1 = ManagedObjectModel::modelWithJSON(version1);
        v2 = ManagedObjectModel::modelWithJSON(version2);
        ASSERT_TRUE(v1 && v2);
        path = dir.filePath(QStringLiteral("Library.recipedb"));
    }

    // Opens the file under v1 with a coordinator and context that live only inside this function,
    // so both are destroyed before the test opens the path again.
    void fillVersion1()
    {
        PersistentStoreCoordinator coordinator(v1.get());
        ASSERT_TRUE(
            coordinator.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, {}, path));
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        ManagedObject* dish
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Dish"), &context);
        dish->setValueForKey(QStringLiteral("Stew"), QStringLiteral("title"));
        dish->setValueForKey(12, QStringLiteral("cost"));
        ManagedObject* tag
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Tag"), &context);
        tag->setValueForKey(QStringLiteral("winter"), QStringLiteral("label"));
        // The tag is added through the many-to-many set; the legacy object at 446 is linked from
        // its own side, so the dish's legacy is set only through the inverse.
        dish->mutableSetValueForKey(QStringLiteral("tags")).addObject(tag);
        ManagedObject* legacy
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Legacy"), &context);
        legacy->setValueForKey(QVariant::fromValue(dish), QStringLiteral("dish"));
        // A failed ASSERT here only returns from this helper; the calling test goes on to open the
        // file.
        ASSERT_TRUE(context.save());
    }

    std::unique_ptr<ManagedObjectModel> v1, v2;
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(MigrationTest, OlderStoreIsUpgradedKeepingRenamedData)
{
    fillVersion1();
    // Opening an older file under v2 with no options migrates it, and the call must succeed or the
    // error text is printed.
    PersistentStoreCoordinator coordinator(v2.get());
    Error error;
    ASSERT_TRUE(coordinator.addPersistentStoreWithType(
        PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error))
        << error.localizedDescription.toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(&coordinator);
    // The dish is fetched under its new entity name, Recipe, and must be the only one.
    auto recipes
        = context.executeFetchRequest(FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipes);
    ASSERT_EQ(recipes->size(), 1);
    ManagedObject* recipe = recipes->first();
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Stew"));
    // servings did not exist in v1, so the migrated row takes the model's default of 4.
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("servings")).toLongLong(), 4);
    // The tag is reached through the renamed relationship, and its renamed inverse at 477 leads
    // back to this same recipe.
    const QList<ManagedObject*> labels = recipe->objectsForKey(QStringLiteral("labels"));
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->valueForKey(QStringLiteral("label")).toString(), QStringLiteral("winter"));
    EXPECT_EQ(labels.first()->objectsForKey(QStringLiteral("recipes")), QList<ManagedObject*> { recipe });

    // A Note exists only in v2; saving one linked to the migrated recipe shows the upgraded file
    // takes the new schema.
    ManagedObject* note
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Note"), &context);
    note->setValueForKey(QVariant::fromValue(recipe), QStringLiteral("recipe"));
    ASSERT_TRUE(context.save(&error)) << error.localizedDescription.toStdString();

    // Metadata is read straight from the file with an empty store type; version 2 and the v2 hash
    // show that the file has been stamped with the new model.
    auto metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(QString(), path);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->value(PersistentStore::ModelVersionKey).toInt(), 2);
    EXPECT_EQ(metadata->value(PersistentStore::ModelVersionHashKey).toByteArray(), v2->versionHash());
}

TEST_F(MigrationTest, NewerOrRefusedVersionsFailAndLeaveTheFileAlone)
{
    fillVersion1();
    // Snapshot of the file's bytes, so that the refused open can be checked to change nothing at
    // all.
    const QByteArray before = fileBytes(path);
    {
        PersistentStoreCoordinator coordinator(v2.get());
        Error error;
        // With automatic migration turned off, a file from an older model cannot be opened, and
        // the error is the one for an incompatible version hash.
        const QVariantMap noMigration {
            { PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, false }
        };
        EXPECT_FALSE(coordinator.addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, {}, path, noMigration, &error));
        EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreIncompatibleVersionHash);
    }
    EXPECT_EQ(fileBytes(path), before);
    {
        PersistentStoreCoordinator coordinator(v2.get());
        ASSERT_TRUE(
            coordinator.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, {}, path));
    }
    const QByteArray upgraded = fileBytes(path);
    // A coordinator with the older model is refused the newer file with the same code, and the
    // message names the file and says it is newer.
    PersistentStoreCoordinator older(v1.get());
    Error error;
    EXPECT_FALSE(
        older.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error));
    EXPECT_EQ(error.code, CoreDataErrors::PersistentStoreIncompatibleVersionHash);
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("Library.recipedb")));
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("newer")));
    // The refusal leaves the upgraded file exactly as it was.
    EXPECT_EQ(fileBytes(path), upgraded);
}

// Counts kept for a relationship whose tables and columns a migration renames are counted again
// under the new names, and kept in step from then on.
TEST_F(MigrationTest, CountsOfRenamedRelationshipsAreKeptInStep)
{
    // The old model marks Dish.parts as counted; the renamed model at 530 renames the entity Part,
    // the relationship parts and its inverse, and still counts the relationship.
    const auto old = ManagedObjectModel::modelWithJSON(R"({"version": 1, "entities": [
        {"name": "Dish", "attributes": [{"name": "title", "type": "string"}],
         "relationships": [{"name": "parts", "destination": "Part", "inverse": "dish", "toMany": true, "counted": true}]},
        {"name": "Part", "attributes": [{"name": "text", "type": "string"}],
         "relationships": [{"name": "dish", "destination": "Dish", "inverse": "parts"}]}]})");
    const auto renamed = ManagedObjectModel::modelWithJSON(R"({"version": 2, "entities": [
        {"name": "Recipe", "renamingIdentifier": "Dish", "attributes": [{"name": "name", "type": "string", "renamingIdentifier": "title"}],
         "relationships": [{"name": "lines", "renamingIdentifier": "parts", "destination": "Line", "inverse": "recipe", "toMany": true, "counted": true}]},
        {"name": "Line", "renamingIdentifier": "Part", "attributes": [{"name": "text", "type": "string"}],
         "relationships": [{"name": "recipe", "renamingIdentifier": "dish", "destination": "Recipe", "inverse": "lines"}]}]})");
    ASSERT_TRUE(old && renamed);
    // Inserts an object of the entity and sets its to-one key to owner, so the owner's counted
    // relationship grows by one through the inverse.
    auto add
        = [](ManagedObjectContext& context, const QString& entity, const QString& key, ManagedObject* owner) {
              ManagedObject* object = EntityDescription::insertNewObjectForEntityForName(entity, &context);
              object->setValueForKey(QVariant::fromValue(owner), key);
              return object;
          };
    {
        PersistentStoreCoordinator coordinator(old.get());
        ASSERT_TRUE(
            coordinator.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, {}, path));
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        ManagedObject* dish
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Dish"), &context);
        add(context, QStringLiteral("Part"), QStringLiteral("dish"), dish);
        add(context, QStringLiteral("Part"), QStringLiteral("dish"), dish);
        ASSERT_TRUE(context.save());
    }
    PersistentStoreCoordinator coordinator(renamed.get());
    Error error;
    ASSERT_TRUE(coordinator.addPersistentStoreWithType(
        PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error))
        << error.localizedDescription.toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(&coordinator);
    const auto recipes
        = context.executeFetchRequest(FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipes && recipes->size() == 1);
    ManagedObject* recipe = recipes->first();
    // Returns the single stored count for the recipe, or -1 when the store gives no counts, so a
    // missing count cannot pass as a number.
    auto count = [&] {
        const std::vector<qsizetype> counts
            = context.storedCountsOfMembers({ recipe }, QStringLiteral("lines"));
        return counts.empty() ? -1 : counts.front();
    };
    // The two parts saved under the old names are counted under the new ones.
    EXPECT_EQ(count(), 2);
    ManagedObject* line = add(context, QStringLiteral("Line"), QStringLiteral("recipe"), recipe);
    ASSERT_TRUE(context.save(&error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(count(), 3);
    context.deleteObject(line);
    context.deleteObject(recipe->objectsForKey(QStringLiteral("lines")).value(0));
    ASSERT_TRUE(context.save(&error)) << error.localizedDescription.toStdString();
    // Three lines minus the two deleted leaves 1, so deletes after the migration keep the count in
    // step too.
    EXPECT_EQ(count(), 1);
}
