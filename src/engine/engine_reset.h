// The engine's module state brought back to its start, in the start-up order: the file
// primitives' current directory taken from DOS, empty command and rollback lists, no
// clean-up command. Called by start-up and by tests between cases.
#pragma once

void ResetEngine();
