// The output router: the one text output device that every message line goes to. The
// first character of each line is its level letter, which decides whether the rest goes
// to the active screen window, the log file, both or nowhere, and which prefix comes first.
#pragma once
#include "foundation/bounded_string.h"
#include "platform/text_device.h"
#include "platform/text_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class ScreenWindow;

class OutputRouter : public dos::TextDevice {
  public:
    OutputRouter();
    ~OutputRouter() override;

    void AssignRouter(std::string_view name); // cut to 79, expanded when not empty
    void SetupWindows(int layout);
    const BoundedString<79>& LogName() const { return name_; }
    bool HasLog() const { return LogText != nullptr; }

  protected:
    int DeviceOpen(dos::OpenKind kind) override;
    int InOut() override;
    int FlushFunc() override;
    int DeviceClose() override;

  private:
    BoundedString<79> name_;
    std::unique_ptr<dos::TextFile> LogText;
    bool AtLineStart = true;
};

// The global router device all messages are written to.
OutputRouter& Router();

// Module initialisation of the routing state: no log file, both routes on, no windows.
void InitOutputRouter();

// The log file's state when opening for appending: 0 exists and is not empty, 1 empty,
// 2 missing. Registered at start-up by the engine's file primitives (CheckFile), since the
// router lies below them.
void SetLogFileCheck(std::function<uint8_t(std::string_view)> check);
