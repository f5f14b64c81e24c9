// Shared set-up of the console tests: drive C: on a fresh scratch directory, an offscreen
// 80x25 screen, a fixed clock, and the windows, router and message table reset.
#pragma once
#include "console/console_reset.h"
#include "console/message_table.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "platform/dos_path.h"
#include "platform/screen.h"
#include "support/scratch_drive.h"
#include "support/screen_text.h"

#include <string>

namespace consoletest {

using testsupport::RowText;

// 4 July 1996, 09:30:15: the opening line of a log file reads "19960704 093015 Open logfile".
inline const dos::DateTime FixedClock{1996, 7, 4, 9, 30, 15};
inline const std::string OpeningLine = "19960704 093015 Open logfile\r\n";

class ConsoleTest : public testsupport::ScratchDrive {
  protected:
    ConsoleTest() : ScratchDrive("console") {}

    void PlaceHost() override {
        ScratchDrive::PlaceHost();
        dos::SetClockForTesting(FixedClock);
    }
    void SetUp() override {
        ScratchDrive::SetUp();
        Router().SetLogging(true);
        // What the engine's check registers at start-up: whether the log file is there.
        SetLogFileCheck([](std::string_view name) {
            return dos::HostPathOf(name) ? FileState::Present : FileState::Missing;
        });
    }

    // The router opened for appending, with a log file when a name is given.
    void OpenRouter(const std::string& logName = "") {
        Router().AssignRouter(logName);
        Router().Append();
    }
};

inline uint8_t CharAt(int x, int y) {
    return dos::CellAt(x, y).Char;
}

inline uint8_t AttrAt(int x, int y) {
    return dos::CellAt(x, y).Attr;
}

} // namespace consoletest
