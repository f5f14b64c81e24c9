#include "driver/installer.h"

#include "console/output_router.h"
#include "console/screen_window.h"
#include "driver/driver_state.h"
#include "driver/package_check.h"
#include "driver/startup.h"
#include "driver/usage.h"
#include "platform/dos_path.h"
#include "platform/host_lock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void LeaveConsoleForStop() {
    dos::SuspendScreen();
    dos::SuspendRawMode();
}

// A terminal below 80x25 cannot hold the screen: said on standard error, since the
// transcript that takes its place is easily taken for a fault.
void SayTranscriptInstead(const char* what) {
    const dos::TerminalSize size = dos::MeasuredTerminal();
    std::fprintf(stderr,
                 "%s: the terminal %s %dx%d characters, the screen needs at least 80x25: it "
                 "is written as a plain transcript\n",
                 ToolNameOf(dos::ProgramPath()).CStr(), what, size.Cols, size.Rows);
}

// After a stop or a resize: the terminal measured again and the screen drawn to fit it.
void FollowTerminal() {
    switch (dos::FitScreenToTerminal()) {
    case dos::TerminalFit::Resized:
        FitDesktopToScreen();
        break;
    case dos::TerminalFit::TooSmall:
        SayTranscriptInstead("shrank to");
        break;
    default:
        break;
    }
}

// Sets up the console, and gives the terminal back on every way out, exceptions included.
// The break handlers stay: a signal while the console ends must not kill the process.
class HostConsole {
  public:
    HostConsole() {
        if (dos::InitScreen() == dos::TerminalFit::TooSmall)
            SayTranscriptInstead("has");
        dos::InitKeyboard();
        dos::SetStopHooks({LeaveConsoleForStop, dos::ResumeRawMode, FollowTerminal});
    }
    ~HostConsole() {
        dos::SetStopHooks({});
        dos::DoneKeyboard();
        dos::DoneScreen();
    }
    HostConsole(const HostConsole&) = delete;
    HostConsole& operator=(const HostConsole&) = delete;
};

} // namespace

int RunProgram() {
    RunState run;
    return RunProgram(run);
}

int RunProgram(RunState& run) {
    // Held, as the run's state, until the exit procedure, and with it any undo, has run.
    dos::ProcessLock runLock;
    const int code = dos::RunMain([&run, &runLock] {
        InitModules(run.Installation);
        RunEntry(run, runLock);
    });
    // The run's state goes now: a log file is checked by no one's CheckFile until the next
    // initialisation.
    SetLogFileCheck(nullptr);
    return code;
}

int RunInstaller(int argc, char** argv) {
    // First of all: a break from here to the end is taken at a safe point or not at all,
    // never by the signal's default end of the process.
    dos::InstallBreakHandlers();
    std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i)
        parameters.emplace_back(argv[i]);

    // Help and the version are answered from any directory, before the drives are mapped,
    // the screen is taken or any file is read.
    const InfoRequest request = FindInfoRequest(parameters);
    if (request != InfoRequest::None) {
        std::fputs(InfoText(request, program, ToolNameOf(program).View()).c_str(), stdout);
        return 0;
    }
    // The package check reads one archive and needs no drives, configuration or tree.
    if (!parameters.empty() && IsCheckRequest(parameters.front())) {
        parameters.erase(parameters.begin());
        return CheckPackage(parameters);
    }
    dos::SetCommandLine(program, std::move(parameters));

    std::string reason;
    if (!dos::InitDrives(reason)) {
        std::fprintf(stderr, "%s: %s\n", ToolNameOf(program).CStr(), reason.c_str());
        return 2;
    }
    HostConsole console;
    return RunProgram();
}
