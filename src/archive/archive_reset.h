// The archive subsystem's module state brought back to its start, in the start-up order:
// the reader's empty error text and the CRCs' fastest path (their tables are constants).
// Called by start-up and by tests between cases.
#pragma once

void ResetArchive();
