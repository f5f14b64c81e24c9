// What module planning plans for, as indexes into the tables of ini/language_tables.h.
#pragma once
#include "ini/language_tables.h"

#include <cstdint>

// The language of the pass, the installed version and its patch level. The installation
// run gives it to each pass.
struct PlanTarget {
    uint8_t Language = 0;
    uint8_t Version = 0;
    PatchConstraint Patch;
};
