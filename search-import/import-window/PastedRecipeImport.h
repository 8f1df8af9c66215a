#pragma once

#include "Error.h"
#include "RepairingSave.h"

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>
#include <functional>

class ManagedObjectContext;
class RecipeMO;

// Makes a new recipe of the library from the text blocks the import window collected, each keyed
// by its area's label, and saves it: the importer, the repairing save, and taking a half-made
// recipe away again when either fails, so that a failed import leaves nothing that looks
// imported. Reaches the library's store only through the function it is handed. Main thread only.
class PastedRecipeImport
{
    Q_DECLARE_TR_FUNCTIONS(PastedRecipeImport)

public:
    using Store = std::function<ManagedObjectContext*()>;
    using Importer = std::function<RecipeMO*(const QVariantMap& blocks)>;

    // The recipe saved, or the message that tells the user why there is none.
    struct Outcome {
        RecipeMO* recipe = nullptr;
        QString failure;
    };

    explicit PastedRecipeImport(Store store = {});

    // Stand-ins for the store's save and the recipe importer, so that tests and benchmarks can
    // fail or watch them; empty: the real one.
    void setSaveContext(RepairingSave::Save save) { m_save = std::move(save); }
    void setRecipeFromTaggedTextBlocks(Importer importer) { m_importer = std::move(importer); }

    // The new recipe, saved; none without a store, or when the importer fails or the save cannot
    // be repaired (its half-made recipe then deleted and what validation allows saved).
    Outcome recipeFromBlocks(const QVariantMap& blocks);

    // The failure path: logs, takes the half-built recipe away and saves what validation allows.
    void handleException(const QString& what, RecipeMO* recipe);
    // Saves, deleting objects that miss a mandatory property and trying again; false when the
    // context still cannot be saved (the last error in `error`).
    static bool saveRepairingContext(
        ManagedObjectContext& context, const RepairingSave::Save& save, Error* error);

private:
    ManagedObjectContext* context() const { return m_store ? m_store() : nullptr; }

    Store m_store;
    RepairingSave::Save m_save;
    Importer m_importer;
};
