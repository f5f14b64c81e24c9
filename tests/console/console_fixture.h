// Shared set-up of the console tests: drive C: on a fresh scratch directory, an offscreen
// 80x25 screen, a fixed clock, and the windows, router and message table reset.
#pragma once
#include "console/message_table.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "foundation/run_flags.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace consoletest {

// 4 July 1996, 09:30:15: the opening line of a log file reads "19960704 093015 Open logfile".
inline const dos::DateTime FixedClock{1996, 7, 4, 9, 30, 15};
inline const std::string OpeningLine = "19960704 093015 Open logfile\r\n";

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kem-console-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
        dos::ResetDrives();
        dos::MapDrive('C', root_);
        dos::SetCurrentDrive('C');
        dos::ResetFaults();
        dos::SetFileMode(dos::FileModeReadWrite);
        dos::SetClockForTesting(FixedClock);
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        InitRunFlags();
        LogOn = true;
        InitScreenWindows();
        InitOutputRouter();
        SetLogFileCheck(nullptr);
        InitMessageTable();
    }
    void TearDown() override {
        InitOutputRouter();
        dos::ResetFaults();
        dos::SetClockForTesting(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        dos::ResetDrives();
    }

    // The router opened for appending, with a log file when a name is given.
    void OpenRouter(const std::string& logName = "") {
        Router().AssignRouter(logName);
        Router().Append();
    }

    std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
    void WriteHost(const std::string& relative, const std::string& content) const {
        std::ofstream out(Host(relative), std::ios::binary);
        out << content;
    }
    std::string ReadHost(const std::string& relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string root_;
};

// The characters of a screen row from column x1 to x2, trailing spaces removed.
inline std::string RowText(int y, int x1 = 1, int x2 = 80) {
    std::string text;
    for (int x = x1; x <= x2; ++x)
        text.push_back(static_cast<char>(dos::CellAt(x, y).Char));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline uint8_t CharAt(int x, int y) {
    return dos::CellAt(x, y).Char;
}

inline uint8_t AttrAt(int x, int y) {
    return dos::CellAt(x, y).Attr;
}

} // namespace consoletest
