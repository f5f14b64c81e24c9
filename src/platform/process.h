// The process: program path and parameters, the exit procedure, the way out, and
// Ctrl-Break taken from the host's signals.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace dos {

// Program path and parameters as the host gave them (argv[0] and the rest).
void SetCommandLine(std::string programPath, std::vector<std::string> parameters);
const std::string& ProgramPath();
int ParamCount();
std::string ParamStr(int index); // 0: the program path; beyond ParamCount: empty

// The exit procedure: one registered function that RunMain runs exactly once on every way
// out (normal end, Halt, RunError, std::bad_alloc as 203, a break as 255), unless it was
// unregistered first. While it runs, ErrorCode() tells whether a fatal run-time error is
// ending the program (0: no) and ExitCode() the code the process will end with.
void SetExitProc(std::function<void()> procedure);
void ClearExitProc();
bool ExitProcRegistered();
int ExitCode();
int ErrorCode();
void ClearErrorCode(); // the error has been reported: no further report follows

// Runs the program body and the exit procedure; returns the process exit code.
// Catches RunErrorException, HaltException, std::bad_alloc (203).
int RunMain(const std::function<void()>& body);

// Ctrl-Break: SIGINT, SIGTERM, SIGHUP and SIGQUIT are noted by a handler and become
// run-time error 255 at the next safe point. The handlers do not restart interrupted
// system calls, so a blocking read (a wait for a key) returns and can reach its safe
// point. The same call takes SIGTSTP, SIGCONT and SIGWINCH (see SetStopHooks), and ignores SIGXFSZ,
// so that a write beyond the file-size limit fails with its error. The program sets them
// first and keeps them to its end; removing them is for tests.
void InstallBreakHandlers();
void RemoveBreakHandlers();

// Ctrl-Z and continuing: Leave runs before the process stops, Reenter when it continues
// (both inside the signal handler, so async-signal-safe only), Repaint at the next safe
// point after continuing or after the terminal was resized. Null hooks are skipped.
struct StopHooks {
    void (*Leave)() = nullptr;
    void (*Reenter)() = nullptr;
    void (*Repaint)() = nullptr;
};
void SetStopHooks(StopHooks hooks);
void CheckBreak(); // safe point: throws RunError(255) when a break is pending (and
                   // clears it: one break ends the program once); repaints after a stop
                   // or a resize
bool BreakPending();
void RaiseBreakForTesting(); // marks a break as pending, as the signal handler does

// Holds breaks while an undo runs: they stay pending, CheckBreak ignores them.
class BreakHold {
  public:
    BreakHold();
    ~BreakHold();
    BreakHold(const BreakHold&) = delete;
    BreakHold& operator=(const BreakHold&) = delete;
};

// Module initialisation (tests: reset): no parameters, no exit procedure, codes 0, no
// break pending or held.
void InitProcess();

} // namespace dos
