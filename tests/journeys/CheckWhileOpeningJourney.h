#pragma once

// Journeys on a library that every start checks for damage while the window comes up, as a large
// one is, with the checks held or let go by the test.
#include "HeldIntegrityChecks.h"
#include "Journey.h"
#include "KitchoraController.h"

class CheckWhileOpeningJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        KitchoraController::setCheckBeforeOpeningBytesForTesting(0);
    }

    void TearDown() override
    {
        KitchoraController::setCheckBeforeOpeningBytesForTesting(-1);
        Journey::TearDown();
    }

    HeldIntegrityChecks checks;
};
