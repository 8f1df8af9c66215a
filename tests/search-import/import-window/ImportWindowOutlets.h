#pragma once

#include "FakeKitchoraServices.h"
#include "ImportController.h"

// The import window's outlets reaching the test's store and services double, as the program's
// wiring hands it the library's store and its error alerts.
inline ImportController::Outlets withStore(
    FakeKitchoraServices& services, ImportController::Outlets outlets = {})
{
    outlets.managedObjectContext = [&services] { return services.context; };
    outlets.presentError = [&services](const Error& error) { services.presentError(error); };
    return outlets;
}
