// The archive subsystem's module state brought back to its start, in the start-up order:
// the reader's error capture device and an empty source registry (the content CRC tables
// are constants). Called by start-up and by tests between cases.
#pragma once

void ResetArchive();
