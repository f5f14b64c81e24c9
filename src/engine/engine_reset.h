// The engine brought back to its start for an installation's state, in the start-up order:
// the current directory taken from DOS, an empty plan, no installer's files, an empty
// rollback list, no journal, no edit scope and every switch off; and the script's kept text
// forgotten. Called by start-up and by tests between cases.
#pragma once

struct InstallationState;

void ResetEngine(InstallationState& state);
