// Start-up and the exit procedure: the top of the program. Start-up brings every module
// into being in the system's order, shows the banner, has the command line, the tool
// configuration and the host product read, loads the message table, opens the main window,
// runs the package loop and shows the summary. The exit procedure runs on every way out.
#pragma once
#include <string_view>

namespace dos {
class ProcessLock;
}
struct InstallationState;
struct RunState;

// Module initialisation of every subsystem, in the start-up order, the engine's for the
// installation's state, whose CheckFile the output router uses for a log file from now on.
void InitModules(InstallationState& installation);
// The subsystems above the DOS layer that keep module state brought back to their start, in
// that order, the engine's for the installation's state (the heart of InitModules, and what
// a test resets between tests).
void ResetSubsystems(InstallationState& installation);

// The entry's steps, from taking the tool name to the normal end (exit code 0), filling
// the run's state. A failed reading step ends the program with exit code 2 through the
// exit procedure. The run lock of the start directory is taken into `runLock`; the caller
// keeps both until the exit procedure has run.
void RunEntry(RunState& run, dos::ProcessLock& runLock);

// Registered by RunEntry, runs once: restores the start directory and the screen, reports
// a fatal run-time error and undoes the installation in progress, and after any abnormal
// end shows messages 1000 and 1001 on the console and waits for Enter.
void ExitProcedure(RunState& run);

// The banner line of the tool with its level letter: ' ' on the screen (and log) at start,
// 'L' in the log file at each opening of the package loop.
void WriteBanner(char level, std::string_view toolName);
