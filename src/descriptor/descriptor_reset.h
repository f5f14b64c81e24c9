// The descriptor subsystem's module state brought back to its start: the language and
// plan values cleared, the built-in conditions, no package requirements, an empty tool
// configuration (the INI types' handler tables are constants). Called by start-up and by
// tests between cases.
#pragma once

void ResetDescriptor();
