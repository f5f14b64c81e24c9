#include "descriptor/run_values.h"

uint8_t Language = 0;
uint8_t PlanLanguage = 0;
uint8_t PlanVersion = 0;
PatchConstraint PlanPatch;

void InitRunValues() {
    Language = 0;
    PlanLanguage = 0;
    PlanVersion = 0;
    PlanPatch = PatchConstraint{};
}
