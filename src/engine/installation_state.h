// What one installation of the engine learns and changes: the undo records and their
// journal, the plan that the pre-check settles, the installer's own files, the current
// directory, the edit scope in force and the switches that decide what the primitives do.
// The run owns it (start-up recovery and the exit procedure need its records and journal)
// and hands it down to planning, to the list operations and into every command.
#pragma once
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/bounded_string.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class EditScope;

// What the pre-check settles for the execution of the list it checked: the names of every
// file the commands install or change (those of modules found installed already included),
// which no backup may take, and the backup extension reserved for every file that may be
// saved. Paths are full upper-case paths, extensions with their dot.
struct InstallationPlan {
    std::set<std::string> NamedFiles;
    std::map<std::string, std::string> Backups; // file -> backup extension
    std::set<std::string> BackupNames;          // the reserved backups' paths
};

struct InstallationState {
    RollbackRecords RollbackList; // the undo records, newest first
    UndoJournal Journal;
    InstallationPlan Plan; // of the list last pre-checked; empty before
    // The installer's own files (undo journal, run lock, configuration, log and record file)
    // as full paths: no command may install one of them, no backup take one's name.
    std::vector<std::string> ToolFiles;
    // A full upper-case path without trailing backslash except for a drive's root. Between
    // primitives it equals the platform's current directory.
    BoundedString<79> CurrentDirectory;
    EditScope* CurrentEditScope = nullptr; // nil outside every list's check and execution
    // Set by the driver from the run's switches.
    bool Trace = false; // dry run: file changes become T lines
    bool Debug = false; // D lines and dumps are written
};

// Named by the driver at start-up.
void SetToolFiles(InstallationState& state, std::vector<std::string> paths);
bool IsToolFile(const InstallationState& state, std::string_view path);

// An empty plan, no installer's files and an empty RollbackList. Records left over are
// destroyed without undo.
void InitEngine(InstallationState& state);
