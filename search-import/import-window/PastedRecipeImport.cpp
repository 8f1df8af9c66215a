#include "PastedRecipeImport.h"

#include "BaseMO.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "RecipeMO.h"
#include "TaggedTextBlockImporter.h"

#include <QSet>
#include <exception>

namespace
{

QSet<ManagedObject*> insertedRecipes(ManagedObjectContext* context)
{
    QSet<ManagedObject*> recipes;
    if (!context)
        return recipes;
    for (ManagedObject* object : context->insertedObjects()) {
        if (dynamic_cast<RecipeMO*>(object))
            recipes.insert(object);
    }
    return recipes;
}

void deleteRecipe(RecipeMO* recipe)
{
    if (!recipe || recipe->isDeleted())
        return;
    // Its items go with it: they belong to no other recipe.
    for (const QString& key :
        { QStringLiteral("ingredients"), QStringLiteral("directions"), QStringLiteral("notes") }) {
        for (ManagedObject* item : recipe->objectsForKey(key)) {
            if (auto* base = dynamic_cast<BaseMO*>(item))
                base->deleteFromManagedObjectContext();
            else if (item->managedObjectContext())
                item->managedObjectContext()->deleteObject(item);
        }
    }
    ManagedObjectContext* context = recipe->managedObjectContext();
    recipe->deleteFromManagedObjectContext();
    // Out of its collections now, not at the next save.
    if (context)
        context->processPendingChanges();
}

} // namespace

PastedRecipeImport::PastedRecipeImport(Store store)
    : m_store(std::move(store))
{
}

PastedRecipeImport::Outcome PastedRecipeImport::recipeFromBlocks(const QVariantMap& blocks)
{
    ManagedObjectContext* store = context();
    const QSet<ManagedObject*> before = insertedRecipes(store);
    RecipeMO* recipe = nullptr;
    QString failure;
    try {
        if (m_importer) {
            recipe = m_importer(blocks);
        } else {
            // Saved below before it is shown: its lists go to the store as rows, without objects.
            TaggedTextBlockImporter importer;
            importer.setListsAsRows(true);
            recipe = importer.recipeFromTaggedTextBlocks(blocks);
        }
    } catch (const std::exception& exception) {
        failure = QString::fromLocal8Bit(exception.what());
    }

    if (!failure.isEmpty()) {
        // The recipe the importer had inserted before it failed.
        for (ManagedObject* object : insertedRecipes(store)) {
            if (!before.contains(object))
                recipe = dynamic_cast<RecipeMO*>(object);
        }
        handleException(failure, recipe);
        Log::log(QStringLiteral("Imported recipe is nil"));
        return { nullptr,
            tr("The recipe could not be imported (%1). Nothing was added to your library.").arg(failure) };
    }
    if (!recipe || !store) {
        Log::log(QStringLiteral("Imported recipe is nil"));
        return { nullptr, tr("The recipe could not be imported. Nothing was added to your library.") };
    }
    recipe->setValueForKey(false, QStringLiteral("defaultValues"));
    Error error;
    if (saveRepairingContext(*store, m_save, &error) && !recipe->isDeleted())
        return { recipe, QString() };
    // Not stored: the recipe must not be left in the library looking imported.
    deleteRecipe(recipe);
    return { nullptr,
        tr("The recipe could not be saved (%1). Nothing was added to your library.")
            .arg(error.localizedDescription) };
}

void PastedRecipeImport::handleException(const QString& what, RecipeMO* recipe)
{
    Log::logf(
        QStringLiteral("Ignoring Exception during import: %1 (%2)"), what, QStringLiteral("std::exception"));
    ManagedObjectContext* store = context();
    if (!store)
        return;
    // The half-built recipe is already in the library and the recent imports: it goes.
    deleteRecipe(recipe);
    Error error;
    saveRepairingContext(*store, m_save, &error);
}

bool PastedRecipeImport::saveRepairingContext(
    ManagedObjectContext& context, const RepairingSave::Save& save, Error* error)
{
    return RepairingSave::save(context, QStringLiteral("ImportController: -import"), error, save);
}
