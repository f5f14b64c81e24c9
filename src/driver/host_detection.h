// Detection of the installed host product: the tool runs in the directory where Veldrak is
// installed. DetectHost confirms VELDRAK.EXE is there, takes the installed version and
// patch level from the tool configuration, and finds the installed languages by their
// directories.
#pragma once

struct RunState;

// Fills the run's Host for its StartDirectory. Sets the run's ErrorReported with its E line
// when VELDRAK.EXE is missing, no language directory exists, or the configured Language is
// not installed. Runs in the current directory, which is still the start directory.
void DetectHost(RunState& run);
