// Test fixture for the descriptor subsystem: a fresh scratch host directory mapped as drive
// C: (root current), the screen in transcript mode into a string, the router open without
// a log file, and the module state of the subsystems below reset.
#pragma once
#include "console/console_reset.h"
#include "console/output_router.h"
#include "descriptor/descriptor_reset.h"
#include "descriptor/language_tables.h"
#include "descriptor/tool_configuration.h"
#include "engine/engine_reset.h"
#include "foundation/foundation_reset.h"
#include "foundation/run_flags.h"
#include "platform/environment.h"
#include "platform/screen.h"
#include "support/router_lines.h"
#include "support/scratch_drive.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class DescriptorTest : public testsupport::ScratchDrive {
  protected:
    DescriptorTest() : ScratchDrive("descriptor") {}

    void PlaceHost() override {
        ScratchDrive::PlaceHost();
        unsetenv("DOS_PATH");
        dos::SetDpmiCheckForTesting(nullptr);
        Screen.Attach();
    }
    void SetUp() override {
        ScratchDrive::SetUp();
        Router().AssignRouter("");
        Router().Append();
    }
    void TearDown() override {
        Router().Close();
        ScratchDrive::TearDown();
        dos::SetDpmiCheckForTesting(nullptr);
        unsetenv("DOS_PATH");
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
    }

    // The screen lines written since the last call, without their line ends.
    std::vector<std::string> Lines() { return Screen.TakeAll(); }

    testsupport::RouterLines Screen;
};
