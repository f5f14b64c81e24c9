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
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/fault_injection.h"
#include "platform/screen.h"
#include "platform/screen_transcript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class DescriptorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kem-descriptor-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
        unsetenv("DOS_PATH");
        dos::ResetDrives();
        dos::MapDrive('C', root_);
        dos::SetCurrentDrive('C');
        dos::ResetFaults();
        dos::SetFileMode(dos::FileModeReadWrite);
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
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        dos::ResetDrives();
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

    std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
    void MakeHostDir(const std::string& relative) const {
        std::filesystem::create_directories(Host(relative));
    }
    void WriteHost(const std::string& relative, const std::string& content) const {
        std::ofstream out(Host(relative), std::ios::binary);
        out << content;
    }
    bool HostExists(const std::string& relative) const {
        return std::filesystem::exists(Host(relative));
    }

    std::string root_;
    std::string transcript_;
};
