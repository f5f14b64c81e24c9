// The engine's Debug and Trace switches, which it reads on its own; the driver sets them from
// the run's flags (RunFlags, descriptor/run_flags.h) and nothing else reads them.
#pragma once

extern bool DebugOn; // D lines and dumps are written
extern bool TraceOn; // dry run: file changes become T lines

// Module initialisation: both false.
void InitRunFlags();
