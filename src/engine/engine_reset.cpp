#include "engine/engine_reset.h"

#include "engine/crc_script.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/undo_journal.h"

void ResetEngine(InstallationState& state) {
    InitCurrentDirectory(state);
    InitEngine(state); // the pre-check's plan, the installer's files and the RollbackList
    StopUndoJournal(state.Journal);
    state.CurrentEditScope = nullptr;
    state.Trace = false;
    state.Debug = false;
    ForgetScriptCopy();
}
