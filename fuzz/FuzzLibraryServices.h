#pragma once

#include "KitchoraServices.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"

#include <QTemporaryDir>

// A library store file with its main context, installed as the services for code that makes
// recipes in the main context (the recipe property-list mapping). Replaced after a number of
// inputs, so it stays small over a long run; checks roll back what they made.
class FuzzLibraryServices : public KitchoraServices
{
public:
    // The current one, counting the input; a fresh one after inputsPerStore.
    static FuzzLibraryServices& forNextInput();

    FuzzLibraryServices();
    ~FuzzLibraryServices() override;

    ManagedObjectContext* managedObjectContext() override { return &m_context; }
    void presentError(const Error&) override { }
    ManagedObject* libraryCollection() override { return nullptr; }
    ManagedObject* importedCollection() override { return nullptr; }
    ManagedObject* devicesFolder() override { return nullptr; }
    QStringList modifiersArray() override { return {}; }
    void updateSmartCollections() override { }
    void rearrangeCollections() override { }
    ManagedObject* searchCache() override { return nullptr; }

    ManagedObjectContext& context() { return m_context; }

private:
    static constexpr int inputsPerStore = 500;

    QTemporaryDir m_dir;
    PersistentStoreCoordinator m_coordinator;
    ManagedObjectContext m_context;
    int m_inputs = 0;
};
