// The descriptor subsystem's module state brought back to its start: the built-in
// conditions, no package requirements (the INI types' handler tables
// are constants; the tool configuration belongs to the run). Called by start-up and by
// tests between cases.
#pragma once

void ResetDescriptor();
