// Shared set-up of the driver tests: drive C: on a fresh scratch directory (current, at its
// root), an offscreen 80x25 screen, a fixed clock, and keys from a test source. The program
// itself runs in-process through RunProgram, which initialises every module afresh.
#pragma once
#include "console/console_reset.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "driver/driver_state.h"
#include "driver/installer.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "support/scratch_drive.h"
#include "support/screen_text.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drivertest {

// Keys from a string; before the first key (or the key numbered hookAt, from 0) is handed
// out a hook runs (it may look at the screen, or end the program with a run-time error as
// a failure at that point would).
class HookedKeys : public dos::KeySource {
  public:
    HookedKeys(std::string keys, std::function<void()> hook)
        : keys_(std::move(keys)), hook_(std::move(hook)) {}
    HookedKeys(std::string keys, size_t hookAt, std::function<void()> hook)
        : keys_(std::move(keys)), hookAt_(hookAt), hook_(std::move(hook)) {}
    int NextByte() override {
        if (hook_ && next_ >= hookAt_) {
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
    size_t hookAt_ = 0;
    size_t next_ = 0;
    std::function<void()> hook_;
};

using testsupport::RowText;
using testsupport::ScreenRows;
using testsupport::ScreenShows;

class DriverTest : public testsupport::ScratchDrive {
  protected:
    DriverTest() : ScratchDrive("driver") {}

    void PlaceHost() override {
        ScratchDrive::PlaceHost();
        dos::SetClockForTesting(dos::DateTime{1996, 7, 4, 9, 30, 15});
    }

    int Run(const std::string& program, std::vector<std::string> parameters) {
        dos::SetCommandLine(program, std::move(parameters));
        LastRun = std::make_unique<RunState>();
        return RunProgram(*LastRun);
    }

    // The state of the run that Run started last, for a test to look into during the run
    // (from a key hook) and after it.
    std::unique_ptr<RunState> LastRun;
};

} // namespace drivertest
