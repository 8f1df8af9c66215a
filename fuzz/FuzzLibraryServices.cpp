/*
 * Supplies one scratch library store and main context for a batch of inputs, and installs it as
 * the shared services; forNextInput counts each input and replaces the instance once
 * inputsPerStore is reached.
 */
#include "FuzzLibraryServices.h"

#include "FuzzSupport.h"
#include "IngredientTrie.h"

#include <memory>

using FuzzSupport::require;

FuzzLibraryServices& FuzzLibraryServices::forNextInput()
{
    static auto* instance = new std::unique_ptr<FuzzLibraryServices>;
    if (!*instance || (*instance)->m_inputs >= inputsPerStore) {
        // The old instance is destroyed before the new one is built, so its destructor clears
        // shared before the new constructor sets it.
        instance->reset();
        *instance = std::make_unique<FuzzLibraryServices>();
    }
    ++(*instance)->m_inputs;
    return **instance;
}

FuzzLibraryServices::FuzzLibraryServices()
    : m_dir(FuzzSupport::scratchFolderTemplate())
    , m_coordinator(&FuzzSupport::libraryModel())
{
    FuzzSupport::addScratchStore(m_dir, m_coordinator);
    m_context.setPersistentStoreCoordinator(&m_coordinator);
    setShared(this);
}

FuzzLibraryServices::~FuzzLibraryServices()
{
    if (shared() == this)
        setShared(nullptr);
    IngredientTrie::removeIngredientTrieForContext(&m_context);
}
