/*
 * Defines the two global switches, off both at start and after InitRunFlags.
 */
#include "foundation/run_flags.h"

bool DebugOn = false;
bool TraceOn = false;

void InitRunFlags() {
    DebugOn = false;
    TraceOn = false;
}
