#include "platform/console_text.h"

#include "platform/keyboard.h"
#include "platform/run_error.h"
#include "platform/screen.h"

#include <cstring>

namespace dos {

namespace {

// Output to the screen at the cursor; every write call reaches the screen at once.
class ConsoleOutputDevice : public TextDevice {
  public:
    ConsoleOutputDevice() {
        SetName("CON");
        TryOpen(OpenKind::Write);
    }

  protected:
    int DeviceOpen(OpenKind kind) override { return kind == OpenKind::Read ? ErrDeviceOpen : 0; }
    int InOut() override {
        WriteScreen(std::string_view(Buf(), BufPos));
        BufPos = 0;
        return 0;
    }
    int FlushFunc() override { return InOut(); }
};

// Input: one line from the keyboard per refill, with its CR LF.
class ConsoleInputDevice : public TextDevice {
  public:
    ConsoleInputDevice() : TextDevice(256) {
        SetName("CON");
        TryOpen(OpenKind::Read);
    }

  protected:
    int DeviceOpen(OpenKind kind) override { return kind == OpenKind::Read ? 0 : ErrDeviceOpen; }
    int InOut() override {
        std::string line = ReadKeyLine();
        line += "\r\n";
        size_t n = std::min(line.size(), BufSize());
        std::memcpy(Buf(), line.data(), n);
        BufPos = 0;
        BufEnd = n;
        return 0;
    }
};

// The two console devices. They are the program's own for its whole run, so a reset opens
// them afresh, which empties their buffers, rather than making new ones.
struct ConsoleDevices {
    ConsoleOutputDevice Output;
    ConsoleInputDevice Input;
};

// Constructed before main runs: their constructors only name and open them, and no other
// unit's static initialisation writes to the console. Destroying them closes nothing and
// writes nothing (a text device's destructor leaves its buffer), so it reaches no other unit.
ConsoleDevices consoleDevices;

} // namespace

TextDevice& ConsoleOutput() {
    return consoleDevices.Output;
}

TextDevice& ConsoleInput() {
    return consoleDevices.Input;
}

void ResetConsoleDevices() {
    consoleDevices.Output.TryOpen(OpenKind::Write);
    consoleDevices.Input.TryOpen(OpenKind::Read);
}

} // namespace dos
