// Shared set-up of the driver tests: drive C: on a fresh scratch directory (current, at its
// root), an offscreen 80x25 screen, a fixed clock, and keys from a test source. The program
// itself runs in-process through RunProgram, which initialises every module afresh.
#pragma once
#include "console/output_router.h"
#include "console/screen_window.h"
#include "driver/installer.h"
#include "foundation/run_flags.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace drivertest {

// Keys from a string; before the first key is handed out a hook runs (it may look at the
// screen, or end the program with a run-time error as a failure at that point would).
class HookedKeys : public dos::KeySource {
  public:
    HookedKeys(std::string keys, std::function<void()> hook)
        : keys_(std::move(keys)), hook_(std::move(hook)) {}
    int NextByte() override {
        if (hook_) {
            auto hook = std::move(hook_);
            hook_ = nullptr;
            hook();
        }
        if (next_ >= keys_.size())
            return -1;
        return static_cast<unsigned char>(keys_[next_++]);
    }

  private:
    std::string keys_;
    size_t next_ = 0;
    std::function<void()> hook_;
};

class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kem-driver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
        dos::ResetDrives();
        dos::MapDrive('C', root_);
        dos::SetCurrentDrive('C');
        dos::ResetFaults();
        dos::SetFileMode(dos::FileModeReadWrite);
        dos::SetClockForTesting(dos::DateTime{1996, 7, 4, 9, 30, 15});
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        dos::SetKeyboardInput("");
    }
    void TearDown() override {
        InitOutputRouter();
        dos::SetClockForTesting(std::nullopt);
        dos::ResetFaults();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        dos::ResetDrives();
    }

    int Run(const std::string& program, std::vector<std::string> parameters) {
        dos::SetCommandLine(program, std::move(parameters));
        return RunProgram();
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

// Every screen row, trailing spaces removed.
inline std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    for (int y = 1; y <= dos::ScreenRows(); ++y)
        rows.push_back(RowText(y));
    return rows;
}

inline bool ScreenShows(const std::string& text) {
    for (const std::string& row : ScreenRows())
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace drivertest
