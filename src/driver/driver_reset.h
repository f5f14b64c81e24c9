// The driver's module state brought back to its start: an empty switch registry (what a
// run learns lives in its RunState). Called by start-up and by tests between cases.
#pragma once

void ResetDriver();
