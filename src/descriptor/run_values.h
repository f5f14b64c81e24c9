// The language chosen for the run and what module planning plans for, as indexes into the
// tables of ini/language_tables.h.
#pragma once
#include "ini/language_tables.h"

#include <cstdint>

// Index into LanguageCodes of the run's language, chosen by the tool configuration.
extern uint8_t Language;

// What module planning plans for: the language of the pass, the installed version and its
// patch level. Set by the installation run around each pass.
extern uint8_t PlanLanguage;
extern uint8_t PlanVersion;
extern PatchConstraint PlanPatch;

// Module initialisation of the shared run values: Language, PlanLanguage and PlanVersion 0,
// PlanPatch (0, AtLeast).
void InitRunValues();
