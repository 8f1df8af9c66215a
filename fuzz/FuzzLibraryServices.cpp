#include "FuzzLibraryServices.h"

#include "FuzzSupport.h"
#include "IngredientTrie.h"

#include <memory>

using FuzzSupport::require;

FuzzLibraryServices& FuzzLibraryServices::forNextInput()
{
    static auto* instance = new std::unique_ptr<FuzzLibraryServices>;
    if (!*instance || (*instance)->m_inputs >= inputsPerStore) {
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
    require(m_dir.isValid());
    FuzzSupport::removeAtExit(m_dir.path());
    Error error;
    require(m_coordinator.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, QString(),
                m_dir.filePath(QStringLiteral("Kitchora.recipedb")), {}, &error)
        != nullptr);
    m_context.setPersistentStoreCoordinator(&m_coordinator);
    setShared(this);
}

FuzzLibraryServices::~FuzzLibraryServices()
{
    if (shared() == this)
        setShared(nullptr);
    IngredientTrie::removeIngredientTrieForContext(&m_context);
}
