// Test fixture for the descriptor subsystem: a fresh scratch host directory mapped as drive
// C: (root current), the screen in transcript mode into a string, the router open without
// a log file, and the module state of the subsystems below reset.
#pragma once
#include "console/output_router.h"
#include "console/screen_window.h"
#include "descriptor/conditions.h"
#include "descriptor/language_tables.h"
#include "descriptor/tool_configuration.h"
#include "engine/file_primitives.h"
#include "foundation/run_flags.h"
#include "foundation/variable_table.h"
#include "platform/environment.h"
#include "platform/screen.h"
#include "platform/screen_transcript.h"
#include "support/scratch_drive.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class DescriptorTest : public testsupport::ScratchDrive {
  protected:
    DescriptorTest() : ScratchDrive("descriptor") {}

    void SetUp() override {
        unsetenv("DOS_PATH");
        ScratchDrive::SetUp();
        dos::SetDpmiCheckForTesting(nullptr);
        dos::InitScreenWithBackEnd(25, std::make_unique<dos::TranscriptBackEnd>(
                                           [this](std::string_view s) { transcript_.append(s); }));
        InitRunFlags();
        InitRunValues();
        InitCurrentDirectory();
        InitConditions();
        InitVariableTable();
        InitToolConfig();
        InitScreenWindows();
        InitOutputRouter();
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
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(transcript_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        transcript_.clear();
        return lines;
    }

    std::string transcript_;
};
