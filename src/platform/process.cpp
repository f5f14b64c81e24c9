#include "platform/process.h"

#include "platform/host_caches.h"
#include "platform/run_error.h"

#include <cerrno>
#include <csignal>
#include <exception>
#include <iterator>
#include <new>

namespace dos {

namespace {
constexpr int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int JobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr size_t BreakCount = std::size(BreakSignals);
constexpr size_t JobCount = std::size(JobSignals);

// What InitProcess starts afresh: the command line, the exit procedure, the codes, and the
// break noted by the handler and the holds on it.
struct RunValues {
    std::string ProgramPath;
    std::vector<std::string> Parameters;
    std::function<void()> ExitProc;
    int ExitCode = 0;
    int ErrorCode = 0;
    volatile std::sig_atomic_t BreakPending = 0;
    int HoldDepth = 0;
};

// The host's signal handlers as this layer set them, and what they leave for the safe
// points; InitProcess leaves them as the host has them.
struct SignalHandlers {
    struct sigaction PreviousActions[BreakCount + JobCount];
    struct sigaction PreviousFileSizeAction;
    bool Installed = false;
    StopHooks Hooks;
    volatile std::sig_atomic_t RepaintPending = 0;
};

struct ProcessState {
    RunValues Run;
    SignalHandlers Signals;
};

// Safe to destroy with the other file-scope objects: the exit procedure has run inside
// RunMain and is gone by then, the program's console takes its stop hooks back before main
// returns, and what a signal handler touches is plain data that stays readable.
ProcessState process;

void OnBreakSignal(int) {
    process.Run.BreakPending = 1;
}

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking read returns to reach its safe point
    sigaction(signal, &action, nullptr);
}

// Ctrl-Z: the terminal is given back, then the process stops as it would without a
// handler; the handler returns once the process continues.
void OnStopSignal(int) {
    int savedErrno = errno;
    if (process.Signals.Hooks.Leave)
        process.Signals.Hooks.Leave();
    SetHandler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // the stop happens here
    SetHandler(SIGTSTP, OnStopSignal);
    errno = savedErrno;
}

// After any stop: raw mode again at once, the screen drawn anew at the next safe point.
void OnContinueSignal(int) {
    int savedErrno = errno;
    if (process.Signals.Hooks.Reenter)
        process.Signals.Hooks.Reenter();
    process.Signals.RepaintPending = 1;
    errno = savedErrno;
}

// A resized terminal: measured again and drawn anew at the next safe point.
void OnResizeSignal(int) {
    process.Signals.RepaintPending = 1;
}

void EndWithError(int code) {
    process.Run.ExitCode = code;
    process.Run.ErrorCode = code;
}

// Runs fn and turns the ways out of it into the exit and error codes.
void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const RunErrorException& e) {
        EndWithError(e.Code);
    } catch (const HaltException& e) {
        process.Run.ExitCode = e.Code;
    } catch (const std::bad_alloc&) {
        EndWithError(ErrOutOfMemory);
    } catch (const std::exception&) {
        // Nothing else may leave a module; should something do so, the exit procedure
        // still runs (and undoes an installation in progress) as for a failed check.
        EndWithError(ErrInternal);
    }
}
} // namespace

void SetCommandLine(std::string path, std::vector<std::string> params) {
    process.Run.ProgramPath = std::move(path);
    process.Run.Parameters = std::move(params);
}

const std::string& ProgramPath() {
    return process.Run.ProgramPath;
}

int ParamCount() {
    return static_cast<int>(process.Run.Parameters.size());
}

std::string ParamStr(int index) {
    if (index == 0)
        return process.Run.ProgramPath;
    if (index < 0 || index > ParamCount())
        return {};
    return process.Run.Parameters[static_cast<size_t>(index - 1)];
}

void SetExitProc(std::function<void()> procedure) {
    process.Run.ExitProc = std::move(procedure);
}

void ClearExitProc() {
    process.Run.ExitProc = nullptr;
}

bool ExitProcRegistered() {
    return static_cast<bool>(process.Run.ExitProc);
}

int ExitCode() {
    return process.Run.ExitCode;
}

int ErrorCode() {
    return process.Run.ErrorCode;
}

void ClearErrorCode() {
    process.Run.ErrorCode = 0;
}

int RunMain(const std::function<void()>& body) {
    process.Run.ExitCode = 0;
    process.Run.ErrorCode = 0;
    RunGuarded(body);
    // The exit procedure runs once: it is taken out before it is called. Should it register
    // another one, that one runs after it (a bounded chain).
    for (int round = 0; round < 16 && process.Run.ExitProc; ++round) {
        std::function<void()> procedure = std::move(process.Run.ExitProc);
        process.Run.ExitProc = nullptr;
        RunGuarded(procedure);
    }
    process.Run.ExitProc = nullptr;
    // The caches go with the run: a directory watch left in place would make the end of
    // the process wait for the kernel.
    ForgetCaches();
    return process.Run.ExitCode;
}

void InstallBreakHandlers() {
    if (process.Signals.Installed)
        return;
    for (size_t i = 0; i < BreakCount; ++i) {
        sigaction(BreakSignals[i], nullptr, &process.Signals.PreviousActions[i]);
        SetHandler(BreakSignals[i], OnBreakSignal);
    }
    for (size_t i = 0; i < JobCount; ++i)
        sigaction(JobSignals[i], nullptr, &process.Signals.PreviousActions[BreakCount + i]);
    SetHandler(SIGTSTP, OnStopSignal);
    SetHandler(SIGCONT, OnContinueSignal);
    SetHandler(SIGWINCH, OnResizeSignal);
    // A write beyond the file-size limit then fails with EFBIG like any other write error,
    // and the installation in progress is undone, instead of the process dying at once.
    sigaction(SIGXFSZ, nullptr, &process.Signals.PreviousFileSizeAction);
    SetHandler(SIGXFSZ, SIG_IGN);
    process.Signals.Installed = true;
}

void RemoveBreakHandlers() {
    if (!process.Signals.Installed)
        return;
    for (size_t i = 0; i < BreakCount; ++i)
        sigaction(BreakSignals[i], &process.Signals.PreviousActions[i], nullptr);
    for (size_t i = 0; i < JobCount; ++i)
        sigaction(JobSignals[i], &process.Signals.PreviousActions[BreakCount + i], nullptr);
    sigaction(SIGXFSZ, &process.Signals.PreviousFileSizeAction, nullptr);
    process.Signals.Installed = false;
}

void SetStopHooks(StopHooks hooks) {
    process.Signals.Hooks = hooks;
}

void CheckBreak() {
    if (process.Signals.RepaintPending != 0) {
        process.Signals.RepaintPending = 0;
        if (process.Signals.Hooks.Repaint)
            process.Signals.Hooks.Repaint();
    }
    if (process.Run.BreakPending == 0 || process.Run.HoldDepth > 0)
        return;
    process.Run.BreakPending = 0;
    RunError(ErrBreak);
}

bool BreakPending() {
    return process.Run.BreakPending != 0;
}

void RaiseBreakForTesting() {
    process.Run.BreakPending = 1;
}

BreakHold::BreakHold() {
    ++process.Run.HoldDepth;
}

BreakHold::~BreakHold() {
    if (process.Run.HoldDepth > 0)
        --process.Run.HoldDepth;
}

void InitProcess() {
    process.Run = RunValues{};
}

} // namespace dos
