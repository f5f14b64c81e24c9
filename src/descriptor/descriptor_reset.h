// The descriptor subsystem's module state brought back to its start: the built-in
// conditions and no package requirements. (The INI reader below it holds no module state:
// its field types' tables are constants; the tool configuration belongs to the run.)
// Called by start-up and by tests between cases.
#pragma once

void ResetDescriptor();
