/*
 * Clears both run switches through InitRunFlags; calling it again changes nothing.
 */
#include "foundation/foundation_reset.h"

#include "foundation/run_flags.h"

void ResetFoundation() {
    InitRunFlags();
}
