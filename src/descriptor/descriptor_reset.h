// The descriptor subsystem's module state brought back to its start: the language and
// plan values cleared, the built-in conditions, no package requirements and no package
// descriptor, an empty tool configuration. (The INI reader below it holds no module state:
// its field types' tables are constants.) Called by start-up and by tests between cases.
#pragma once

void ResetDescriptor();
