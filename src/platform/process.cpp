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
std::string programPath;
std::vector<std::string> parameters;

std::function<void()> exitProc;
int exitCode = 0;
int errorCode = 0;

volatile std::sig_atomic_t breakPending = 0;
int holdDepth = 0;

constexpr int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int JobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr size_t BreakCount = std::size(BreakSignals);
constexpr size_t JobCount = std::size(JobSignals);
struct sigaction previousActions[BreakCount + JobCount];
struct sigaction previousFileSizeAction;
bool handlersInstalled = false;

StopHooks stopHooks;
volatile std::sig_atomic_t repaintPending = 0;

void OnBreakSignal(int) {
    breakPending = 1;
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
    if (stopHooks.Leave)
        stopHooks.Leave();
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
    if (stopHooks.Reenter)
        stopHooks.Reenter();
    repaintPending = 1;
    errno = savedErrno;
}

// A resized terminal: measured again and drawn anew at the next safe point.
void OnResizeSignal(int) {
    repaintPending = 1;
}

void EndWithError(int code) {
    exitCode = code;
    errorCode = code;
}

// Runs fn and turns the ways out of it into the exit and error codes.
void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const RunErrorException& e) {
        EndWithError(e.Code);
    } catch (const HaltException& e) {
        exitCode = e.Code;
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
    programPath = std::move(path);
    parameters = std::move(params);
}

const std::string& ProgramPath() {
    return programPath;
}

int ParamCount() {
    return static_cast<int>(parameters.size());
}

std::string ParamStr(int index) {
    if (index == 0)
        return programPath;
    if (index < 0 || index > ParamCount())
        return {};
    return parameters[static_cast<size_t>(index - 1)];
}

void SetExitProc(std::function<void()> procedure) {
    exitProc = std::move(procedure);
}

void ClearExitProc() {
    exitProc = nullptr;
}

bool ExitProcRegistered() {
    return static_cast<bool>(exitProc);
}

int ExitCode() {
    return exitCode;
}

int ErrorCode() {
    return errorCode;
}

void ClearErrorCode() {
    errorCode = 0;
}

int RunMain(const std::function<void()>& body) {
    exitCode = 0;
    errorCode = 0;
    RunGuarded(body);
    // The exit procedure runs once: it is taken out before it is called. Should it register
    // another one, that one runs after it (a bounded chain).
    for (int round = 0; round < 16 && exitProc; ++round) {
        std::function<void()> procedure = std::move(exitProc);
        exitProc = nullptr;
        RunGuarded(procedure);
    }
    exitProc = nullptr;
    // The caches go with the run: a directory watch left in place would make the end of
    // the process wait for the kernel.
    ForgetCaches();
    return exitCode;
}

void InstallBreakHandlers() {
    if (handlersInstalled)
        return;
    for (size_t i = 0; i < BreakCount; ++i) {
        sigaction(BreakSignals[i], nullptr, &previousActions[i]);
        SetHandler(BreakSignals[i], OnBreakSignal);
    }
    for (size_t i = 0; i < JobCount; ++i)
        sigaction(JobSignals[i], nullptr, &previousActions[BreakCount + i]);
    SetHandler(SIGTSTP, OnStopSignal);
    SetHandler(SIGCONT, OnContinueSignal);
    SetHandler(SIGWINCH, OnResizeSignal);
    // A write beyond the file-size limit then fails with EFBIG like any other write error,
    // and the installation in progress is undone, instead of the process dying at once.
    sigaction(SIGXFSZ, nullptr, &previousFileSizeAction);
    SetHandler(SIGXFSZ, SIG_IGN);
    handlersInstalled = true;
}

void RemoveBreakHandlers() {
    if (!handlersInstalled)
        return;
    for (size_t i = 0; i < BreakCount; ++i)
        sigaction(BreakSignals[i], &previousActions[i], nullptr);
    for (size_t i = 0; i < JobCount; ++i)
        sigaction(JobSignals[i], &previousActions[BreakCount + i], nullptr);
    sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
    handlersInstalled = false;
}

void SetStopHooks(StopHooks hooks) {
    stopHooks = hooks;
}

void CheckBreak() {
    if (repaintPending != 0) {
        repaintPending = 0;
        if (stopHooks.Repaint)
            stopHooks.Repaint();
    }
    if (breakPending == 0 || holdDepth > 0)
        return;
    breakPending = 0;
    RunError(ErrBreak);
}

bool BreakPending() {
    return breakPending != 0;
}

void RaiseBreakForTesting() {
    breakPending = 1;
}

BreakHold::BreakHold() {
    ++holdDepth;
}

BreakHold::~BreakHold() {
    if (holdDepth > 0)
        --holdDepth;
}

void InitProcess() {
    programPath.clear();
    parameters.clear();
    exitProc = nullptr;
    exitCode = 0;
    errorCode = 0;
    breakPending = 0;
    holdDepth = 0;
}

} // namespace dos
