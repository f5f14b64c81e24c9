#include "descriptor/language_tables.h"

uint8_t PlanLanguage = 0;
uint8_t PlanVersion = 0;
PatchConstraint PlanPatch;

void InitRunValues() {
    PlanLanguage = 0;
    PlanVersion = 0;
    PlanPatch = PatchConstraint{};
}
