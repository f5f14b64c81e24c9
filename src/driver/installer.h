// The installer as a whole: the process entry, and the same program run in-process.
#pragma once

// The process: takes the host's arguments (a request for help or for the version is
// answered on standard output with exit code 0, and nothing else is done), maps the drives
// (a start directory outside them: a message on standard error and exit code 2), sets up
// screen, keyboard and break handlers, runs the program and restores the terminal on every
// way out.
int RunInstaller(int argc, char** argv);

// The program in-process on a platform the caller has set up (command line, drives,
// screen, keyboard): every module initialised afresh, the start-up, the exit procedure.
// Returns the exit code. Tests and fuzzers drive the whole installer through it.
int RunProgram();
// The same for a fresh run state that the caller keeps, and may look into during the run
// and after it.
struct RunState;
int RunProgram(RunState& run);
