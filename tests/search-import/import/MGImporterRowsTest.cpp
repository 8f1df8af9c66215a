/*
 * Builds one generated package and imports it twice into the same store: once on the importer's
 * own path, and once with recipeFromBlocks set so each recipe is built by a
 * TaggedTextBlockImporter. The two copies' names get different prefixes. The save hook counts the
 * ingredient, direction and note objects the context holds as inserted at each save, so only the
 * second run may count any. stored() flattens each copy's lists into one string per recipe. The
 * test compares the two prefixed copies, first in the live context and then after openStack
 * reopens the store.
 */
#include "FakeMGImportProgress.h"
#include "ImportFixture.h"
#include "MGDatabaseGenerator.h"
#include "MGImporter.h"

#include <gtest/gtest.h>

// The database import keeps its recipes' lists as rows until each save: it stores what the same
// database imported with a line object per line stores, and makes no line objects meanwhile.
namespace
{

// itemObjectsAtSaves is never reset, so it is a running total over both imports; the zero check
// must come right after the first import.
class MGImporterRowsTest : public ImportFixture
{
protected:
    // Imports the package, each save noting how many list items the context held as objects;
    // each recipe's name gets `prefix`.
    void importPackage(const QString& prefix, bool asObjects)
    {
        MGImporter::Environment env;
        env.saveInterval = -1; // a save after every recipe
        // The count is taken before into.save runs, while the objects made since the previous save
        // still report isInserted.
        env.save = [this](ManagedObjectContext& into, Error* error) {
            for (const ManagedObject* object : into.registeredObjects()) {
                const QString entity = object->entity()->name();
                // A bool adds 1 or 0. Only the three list entities count, so recipes, categories
                // and other objects never raise the total.
                itemObjectsAtSaves += object->isInserted()
                    && (entity == "RecipeIngredient" || entity == "Direction" || entity == "Note");
            }
            return into.save(error);
        };
        // objects is declared before importer, so it outlives the importer that holds the lambda
        // referring to it.
        TaggedTextBlockImporter objects;
        // With recipeFromBlocks unset, the importer stays on its own path.
        if (asObjects)
            env.recipeFromBlocks = [&objects](const QVariantMap& blocks) {
                return objects.recipeFromTaggedTextBlocks(blocks);
            };
        FakeMGImportProgress progress;
        MGImporter importer(progress, services, env);
        importer.importMGDatabaseAtPath(package);
        // advance(0) runs the steps queued on the fake clock, which carries the import to its end,
        // as the next assertion checks.
        clock.advance(0);
        ASSERT_FALSE(importer.isImporting());
        for (ManagedObject* recipe : fetchAll("Recipe")) {
            const QString name = recipe->valueForKey("name").toString();
            // Names that already hold a colon were prefixed by an earlier call. With rows: done,
            // Pie stays rows:Pie and the new Pie becomes objects:Pie; without the check, the first
            // copy would be renamed again.
            if (!name.contains(u':'))
                recipe->setValueForKey(prefix + name, "name");
        }
        // Saving the renames lets the later reopen see the prefixed names.
        ASSERT_TRUE(save());
    }

    // Each item of a recipe's lists with what it stores.
    QString stored(const QString& name)
    {
        // If several recipes share the name, the last match wins. A missing recipe fails the
        // expectation and yields an empty string.
        RecipeMO* recipe = nullptr;
        for (ManagedObject* object : fetchAll("Recipe")) {
            if (object->valueForKey("name").toString() == name)
                recipe = dynamic_cast<RecipeMO*>(object);
        }
        EXPECT_TRUE(recipe) << name.toStdString();
        if (!recipe)
            return {};
        QStringList items;
        // Each ingredient becomes index|displayString|amount|measure|modifier|base ingredient
        // name, so a difference in any one field shows in the comparison.
        for (ManagedObject* line : recipe->sortedItemsForKey("ingredients")) {
            items.append(QStringList { line->valueForKey("index").toString(),
                line->valueForKey("displayString").toString(), line->valueForKey("amount").toString(),
                line->valueForKey("measure").toString(), line->valueForKey("modifier").toString(),
                line->valueForKeyPath("baseIngredient.name").toString() }
                             .join(u'|'));
        }
        // Directions and then notes follow the ingredients, each as index|text, in the order
        // sortedItemsForKey gives.
        for (const char* key : { "directions", "notes" }) {
            for (ManagedObject* item : recipe->sortedItemsForKey(key))
                items.append(
                    item->valueForKey("index").toString() + u'|' + item->valueForKey("text").toString());
        }
        return items.join(u'\n');
    }

    QString package = dir.filePath("Recipes.mgdatabase");
    int itemObjectsAtSaves = 0;
};

// The trailing 0 marks an ordinary row; the divider rows in the test pass 1 in that place.
MGDatabaseGenerator::Ingredient line(const char* quantity, const char* measurement, const char* description,
    const QVariant& direction = QVariant())
{
    return { QString::fromUtf8(description), quantity, measurement, direction, 0 };
}

} // namespace

TEST_F(MGImporterRowsTest, RecipesStoreWhatLineObjectsWouldStore)
{
    // Pie has a divider row, an empty measurement with a direction, a description given as UTF-8
    // escapes, -1 quantity and measurement, and multiline directions and note. Bread has a
    // quantity in UTF-8 escapes, and Bare has no ingredients.
    MGDatabaseGenerator::Recipe pie { 1,
        { { "name", "Pie" }, { "directions", "Mix the flour\nwith butter.\nBake." },
            { "note", "Note: keeps\nfreezes" } },
        "Desserts", QVariant(), QVariant(), true,
        { line("2", "cups", "flour"), { "Crust", QVariant(), QVariant(), QVariant(), 1 },
            line("3", "", "apples", "peeled and sliced"),
            line("1 1/2", "zarfuls",
                "cr\xC3\xA8me fra\xC3\xAE"
                "che"),
            line("-1", "-1", "salt") } };
    MGDatabaseGenerator::Recipe bread { 2, { { "name", "Bread" } }, QVariant(), QVariant(), QVariant(), true,
        { line("500", "g", "flour"), line("\xC2\xBD", "tsp", "yeast") } };
    MGDatabaseGenerator::Recipe bare { 3, { { "name", "Bare" } }, QVariant(), QVariant(), QVariant(), true,
        {} };
    QString error;
    ASSERT_TRUE(MGDatabaseGenerator::writePackage(package, { pie, bread, bare }, &error))
        << error.toStdString();

    ASSERT_NO_FATAL_FAILURE(importPackage("rows:", false));
    EXPECT_EQ(itemObjectsAtSaves, 0);
    ASSERT_NO_FATAL_FAILURE(importPackage("objects:", true));
    EXPECT_GT(itemObjectsAtSaves, 0);

    // The first pass compares in the live context; the second, after openStack, compares what was
    // written to the store.
    for (const bool reopened : { false, true }) {
        if (reopened)
            openStack();
        for (const char* name : { "Pie", "Bread", "Bare" }) {
            const QString expected = stored(QStringLiteral("objects:") + name);
            // The non-empty check makes sure the reference copy was found, so two empty strings
            // can't pass as equal.
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(stored(QStringLiteral("rows:") + name).toStdString(), expected.toStdString())
                << name << (reopened ? " reopened" : " saved");
        }
        // rollback drops anything left pending in the context before the next pass or the end.
        context->rollback();
    }
}
