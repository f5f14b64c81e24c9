// The driver's module state brought back to its start: an empty switch registry, the
// shared driver values and no host found. Called by start-up and by tests between cases.
#pragma once

void ResetDriver();
