// Test fixture for the descriptor subsystem: the INI reader's fixture (a fresh scratch drive
// C:, the screen in transcript mode into a string, the router open without a log file) with
// no search path and the real DPMI check, which the conditions look at; the sources of the
// package a test reads, which outlive its descriptors.
#pragma once
#include "archive/file_source.h"
#include "console/console_reset.h"
#include "descriptor/run_values.h"
#include "descriptor/tool_configuration.h"
#include "engine/engine_reset.h"
#include "ini/ini_fixture.h"
#include "platform/environment.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class DescriptorTest : public IniTest {
  protected:
    DescriptorTest() : IniTest("descriptor") {}

    void PlaceHost() override {
        IniTest::PlaceHost();
        unsetenv("DOS_PATH");
        dos::SetDpmiCheckForTesting(nullptr);
    }
    void TearDown() override {
        IniTest::TearDown();
        dos::SetDpmiCheckForTesting(nullptr);
        unsetenv("DOS_PATH");
    }

    SourceList Sources;
};
