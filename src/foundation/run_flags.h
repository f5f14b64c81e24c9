// The shared run flags: set once from the switches (DebugOn, TraceOn, LogOn), and the one
// error flag that every line error of a reading step sets.
#pragma once

extern bool DebugOn; // D lines and dumps are written
extern bool TraceOn; // dry run: file changes become T lines
extern bool LogOn;   // the log file and the installed-packages record are written
extern bool ErrorFlag;

// Module initialisation: all four false.
void InitRunFlags();
