// Test fixture for the INI reader and its field types: a fresh scratch host directory mapped
// as drive C: (root current), the screen in transcript mode into a string and the router
// open without a log file.
#pragma once
#include "console/output_router.h"
#include "ini/ini_field.h"
#include "platform/screen.h"
#include "support/router_lines.h"
#include "support/scratch_drive.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniTest : public testsupport::ScratchDrive {
  protected:
    explicit IniTest(std::string tag = "ini") : ScratchDrive(std::move(tag)) {}

    void PlaceHost() override {
        ScratchDrive::PlaceHost();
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
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
    }

    // The screen lines written since the last call, without their line ends.
    std::vector<std::string> Lines() { return Screen.TakeAll(); }

    // The first screen line since the last call, once a field's Dump is written.
    std::string DumpLine(IniField& field) {
        field.Dump(Router());
        Router().WriteLn();
        std::vector<std::string> lines = Lines();
        return lines.empty() ? std::string() : lines.front();
    }
    // The same after the field has taken the value in one piece.
    std::string DumpLine(IniField& field, std::string_view value) {
        field.SetValue(value, false);
        return DumpLine(field);
    }

    testsupport::RouterLines Screen;
};
