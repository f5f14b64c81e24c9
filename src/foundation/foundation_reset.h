// The foundations' module state brought back to its start: the engine's switches cleared
// (the variable table and the run's flags belong to the run). Called by start-up and by tests
// between cases.
#pragma once

void ResetFoundation();
