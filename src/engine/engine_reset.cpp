#include "engine/engine_reset.h"

#include "engine/command_list.h"
#include "engine/crc_script.h"
#include "engine/file_primitives.h"
#include "engine/undo_journal.h"

void ResetEngine() {
    InitCurrentDirectory();
    InitEngine(); // the pre-check's plan and the RollbackList
    StopUndoJournal();
    ForgetScriptCopy();
}
