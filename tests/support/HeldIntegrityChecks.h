#pragma once

#include "StoreIntegrity.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>

// Holds every background check of a store file before it reads the file, while `holding`, until
// the store stops it: a check that takes long, as a large library's does. Counts the checks begun
// and those stopped. A hold gives up after a minute, so that a store that waits for its check
// instead of stopping it makes the test fail, not hang. Installed for its lifetime.
class HeldIntegrityChecks
{
public:
    HeldIntegrityChecks()
    {
        StoreIntegrity::setBackgroundCheckHookForTesting([this](const std::atomic<bool>& stopping) {
            ++begun;
            QElapsedTimer held;
            held.start();
            // The check's own thread waits here, not the test's.
            while (holding && !stopping && held.elapsed() < 60000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stopping)
                ++stopped;
        });
    }
    ~HeldIntegrityChecks() { StoreIntegrity::setBackgroundCheckHookForTesting(nullptr); }
    HeldIntegrityChecks(const HeldIntegrityChecks&) = delete;
    HeldIntegrityChecks& operator=(const HeldIntegrityChecks&) = delete;

    std::atomic<bool> holding { false };
    std::atomic<int> begun { 0 };
    std::atomic<int> stopped { 0 };
};
