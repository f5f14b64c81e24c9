/*
 * Defines the run flags, false from the start and after InitRunFlags.
 */
#include "foundation/run_flags.h"

bool DebugOn = false;
bool TraceOn = false;
bool LogOn = false;
bool ErrorFlag = false;

void InitRunFlags() {
    DebugOn = false;
    TraceOn = false;
    LogOn = false;
    ErrorFlag = false;
}
