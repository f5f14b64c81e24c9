// The engine's module state brought back to its start, in the start-up order: the file
// primitives' current directory taken from DOS, an empty plan and rollback list. Called by
// start-up and by tests between cases.
#pragma once

void ResetEngine();
