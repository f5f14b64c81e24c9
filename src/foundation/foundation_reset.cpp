/*
 * Clears the flags, then replaces the variable table, which ends earlier references to it.
 */
#include "foundation/foundation_reset.h"

#include "foundation/run_flags.h"
#include "foundation/variable_table.h"

void ResetFoundation() {
    InitRunFlags();
    InitVariableTable();
}
