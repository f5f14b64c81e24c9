// The console's module state brought back to its start, in the start-up order: the screen
// windows (a fresh Desktop on the current screen) and the output router (closed, no log, no
// windows); the message table belongs to the run. The router's registered log-file check
// stays.
// Called by start-up and by tests between cases.
#pragma once

void ResetConsole();
