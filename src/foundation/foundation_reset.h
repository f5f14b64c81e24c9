// The foundations' module state brought back to its start: the run flags cleared (the
// variable table belongs to the run). Called by start-up and by tests between cases.
#pragma once

void ResetFoundation();
