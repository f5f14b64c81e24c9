// The foundations' module state brought back to its start: the run flags cleared and the
// variable table holding only "#". Called by start-up and by tests between cases.
#pragma once

void ResetFoundation();
