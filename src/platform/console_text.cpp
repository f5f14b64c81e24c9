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

} // namespace

TextDevice& ConsoleOutput() {
    static ConsoleOutputDevice device;
    return device;
}

TextDevice& ConsoleInput() {
    static ConsoleInputDevice device;
    return device;
}

void ResetConsoleDevices() {
    ConsoleOutput().TryOpen(OpenKind::Write);
    ConsoleInput().TryOpen(OpenKind::Read);
}

} // namespace dos
