// The output router: the one text output device that every message line goes to. The
// first character of each line is its level letter, which decides whether the rest goes
// to the active screen window, the log file, both or nowhere, and which prefix comes first:
//
//   D  screen and log, "  "            S  screen only
//   E  screen and log, "ERROR - "      L  log only
//   T  screen and log, "COMMAND - "    C  clears the active window, text discarded
//   W  screen and log, "WARNING - "    0, 1  select the router's window 0 or 1, discarded
//   P and every other character: the log; the screen only while no log file is open.
//
// "Log" means: logging is on (the run's Log switch, SetLogging) and the device has its log
// file open. Letters are compared in upper case. The device is flushed after every write
// call, down to the log file itself.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/file_state.h"
#include "platform/text_device.h"
#include "platform/text_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ScreenWindow;

class OutputRouter : public dos::TextDevice {
  public:
    static constexpr size_t BufferSize = 127;

    OutputRouter();
    ~OutputRouter() override;

    // Prepares the device: closed, empty buffer, no log file, at a line start. A name (cut
    // to 79) is expanded to a full path; an empty name means no log file.
    void AssignRouter(std::string_view name);
    // Creates the router's windows: layout 1 one framed main window on rows 2 to the
    // last but one; layout 2 two framed windows one above the other. Others: error 201.
    void SetupWindows(int layout);
    const BoundedString<79>& LogName() const { return name_; }
    bool HasLog() const { return logText_ != nullptr; }
    // Whether an open log file is written at all: the run's Log switch, which the driver
    // sets from the command line. Off for a new device.
    void SetLogging(bool on) { logging_ = on; }
    bool Logging() const { return logging_; }

  protected:
    // Read: 107. Write: creates the log file. Append: appends to it (creating a missing
    // one; an existing one gets an empty line first). Then the opening line: Timestamp
    // and " Open logfile". Without a name no log file is opened.
    int DeviceOpen(dos::OpenKind kind) override;
    int InOut() override;     // empties the buffer, routing by the level letter
    int FlushFunc() override; // empties the buffer, then flushes the log file
    int DeviceClose() override;

  private:
    void HandleLevelLetter(char letter);
    void Emit(std::string_view text);
    int OpenLog(bool append);
    void WriteLog(std::string_view text, bool lineEnd);
    void FlushLog();
    void LogFailed(int code);
    void DropLog();

    BoundedString<79> name_;
    std::unique_ptr<dos::TextFile> logText_;
    bool atLineStart_ = true;
    bool logging_ = false;
};

// While a hold lives, a write of the log file that fails does not end the program: the log
// is dropped as always, so that the lines after it go to the screen, and the first error is
// kept for the holder to raise once it is done. For the undo, whose steps must be made
// whatever happens to their lines.
class LogFailureHold {
  public:
    LogFailureHold();
    ~LogFailureHold();
    LogFailureHold(const LogFailureHold&) = delete;
    LogFailureHold& operator=(const LogFailureHold&) = delete;
    // The run-time error number of the first log write that failed meanwhile, 0 when none.
    int FirstError() const;
};

// While on, every line meant for the log that finds no log open is also kept, as the log
// would have it (prefix included), for a log that opens later: the lines of the undo at
// start-up, before the configuration names the log.
void KeepLogLines(bool keep);
// The lines kept so far; taking them clears them.
std::vector<std::string> TakeKeptLogLines();

// The global router device all messages are written to.
OutputRouter& Router();

// Module initialisation of the routing state: a fresh closed router device, no log file,
// both routes on, no router windows.
void InitOutputRouter();

// The router's windows (nil until SetupWindows made them).
ScreenWindow* RouterWindow0();
ScreenWindow* RouterWindow1();

// The log file's state when opening for appending. Registered at start-up by the engine's file
// primitives (CheckFile), since the router lies below them. Opening a log for appending without
// one is run-time error 211.
void SetLogFileCheck(std::function<FileState(std::string_view)> check);
