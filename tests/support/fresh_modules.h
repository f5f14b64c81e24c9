// The base of every test fixture: each subsystem's module state brought back to its start
// before and after each test, so that no test depends on what ran before it. The DOS layer
// comes first, then a fixture places what start-up would find on the host (drives, screen,
// clock, keys), then the subsystems in the order start-up resets them, the engine's for the
// fixture's own installation state, which the engine's tests hand to the engine.
#pragma once
#include "driver/startup.h"
#include "engine/installation_state.h"
#include "platform/host_caches.h"
#include "platform/platform_reset.h"
#include "support/result_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

// KEM_TEST_CACHES=off runs the tests with every cache of what the host showed turned off.
inline bool CachesOffForTests() {
    const char* value = std::getenv("KEM_TEST_CACHES");
    return value != nullptr && std::strcmp(value, "off") == 0;
}

class FreshModules : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatform();
        if (CachesOffForTests())
            dos::SetCachesEnabled(false);
        PlaceHost();
        ResetSubsystems(Installation);
    }
    void TearDown() override {
        ResetSubsystems(Installation);
        ResetPlatform();
    }

    // Between the DOS layer's reset and the others': what the host offers the program.
    virtual void PlaceHost() {}

    InstallationState Installation;
};

} // namespace testsupport
