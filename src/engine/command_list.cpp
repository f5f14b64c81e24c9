#include "engine/command_list.h"
#include "foundation/list_items.h"

#include "archive/extract_ahead.h"
#include "archive/file_source.h"
#include "console/output_router.h"
#include "engine/catalog_commands.h"
#include "engine/directory_commands.h"
#include "engine/edited_files.h"
#include "engine/file_commands.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/bounded_string.h"
#include "foundation/run_flags.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The plan of the last pre-check and the installer's own files.
struct CommandModule {
    InstallationPlan Plan;
    std::vector<std::string> ToolFiles;
};

// Never destroyed, as every subsystem's module state: nothing of it may go away while the
// process ends.
CommandModule& Module() {
    static CommandModule* module = new CommandModule;
    return *module;
}

// Name and extension of a path, as split.
std::string FileNameOf(std::string_view path) {
    std::string dir, name, ext;
    dos::SplitPath(path, dir, name, ext);
    return name + ext;
}

// Names every file the list's commands install or change, before the checks drop any of
// them; a command whose file is one of the installer's own is refused. True when one is.
bool NamePlannedFiles(CommandList& list) {
    bool refused = false;
    for (InstallCommand& command : list) {
        const std::string_view file = command.ChangedFile();
        if (file.empty())
            continue;
        if (IsToolFile(file)) {
            Router().WriteLn("EDestination file ", file, " is a file of the installer");
            refused = true;
        }
        Module().Plan.NamedFiles.insert(dos::ExpandPath(file));
    }
    return refused;
}

} // namespace

void InstallCommand::Dump() {
    Router().WriteLn("D-- end of module marker --");
}

void CommandList::Destroy(InstallCommand& command) {
    if (&command == static_cast<InstallCommand*>(CurrentBinariesCommand))
        CurrentBinariesCommand = nullptr;
    delete &command;
}

void CommandList::Clear() {
    CurrentBinariesCommand = nullptr;
    OwnedList::Clear();
}

void InitEngine() {
    Module().Plan = InstallationPlan{};
    Module().ToolFiles.clear();
    InitRollback();
}

InstallationPlan& CurrentPlan() {
    return Module().Plan;
}

void SetToolFiles(std::vector<std::string> paths) {
    Module().ToolFiles = std::move(paths);
}

bool IsToolFile(std::string_view path) {
    const std::string full = dos::ExpandPath(path);
    const std::vector<std::string>& files = Module().ToolFiles;
    return std::find(files.begin(), files.end(), full) != files.end();
}

PrecheckOutcome PrecheckCommands(CommandList& list) {
    // Every check reads the catalogs and the script from one reading of each.
    const EditScope copies(EditScope::Kind::Checking);
    Module().Plan = InstallationPlan{};
    bool skipping = false;
    bool refused = NamePlannedFiles(list);
    // The walk is past a command before it is checked: a check may put a command in front
    // of itself, and that one is not checked.
    for (InstallCommand& command : list) {
        if (skipping) {
            if (command.IsModuleEnd())
                skipping = false;
            list.Destroy(command);
            continue;
        }
        switch (command.Check()) {
        case CheckResult::Drop:
            list.Destroy(command);
            break;
        case CheckResult::SkipModule:
            skipping = true;
            list.Destroy(command);
            break;
        case CheckResult::Fatal:
            refused = true;
            break;
        case CheckResult::Keep:
            break;
        }
    }
    // Over the commands that stay: a backup name runs out here, before anything changes.
    if (ReserveBackupNames(list) == Outcome::Failure)
        refused = true;
    return refused ? PrecheckOutcome::Refused : PrecheckOutcome::Passed;
}

void DumpCommands(CommandList& list) {
    Router().WriteLn("D");
    Router().WriteLn("DDump of command list");
    for (InstallCommand& command : list)
        command.Dump();
    Router().WriteLn("D");
}

namespace {

bool IsFullPath(std::string_view path) {
    return path.size() > 3 && path[1] == ':' && path[2] == '\\';
}

// An add whose record may be written ahead: its destination, a full path, does not exist.
AddFileCommand* AddOfNewFile(InstallCommand& command) {
    auto* add = dynamic_cast<AddFileCommand*>(&command);
    if (add == nullptr || !IsFullPath(add->Destination.View()) ||
        CreatedInThisRun(add->Destination) || dos::FileExists(add->Destination.View()))
        return nullptr;
    return add;
}

// What the command's execution journals, as far as the records may be written ahead.
enum class Journalled : uint8_t {
    Nothing, // no record: a module's end, a change of directory, a directory (a full path)
             // that exists, an edit of a catalog or CRC script (a full path) that this
             // installation saved or made already
    Ahead,   // only records that may be written ahead, before changes that only add: the
             // delete record of a new file, the rmdir intents of a new directory's levels,
             // the delete record of a backup copy (its other records wait for the copy's
             // flush, see undo_journal.h)
    Itself,  // a record that needs its own flush before its change
};

// The records that a run of commands may write ahead together.
struct RecordsAhead {
    std::vector<std::string> Files;       // delete records: new files and backup copies
    std::vector<std::string> Directories; // rmdir intents, in the order made
    std::vector<std::string> Edited;      // the files whose backup copy is among Files
};

// The two cases below stay apart (not inlined): an installation that only adds files, as
// most do, never runs them, and its code stays as small (see tools/make_link_order.py).

// A directory (a full path) made level by level.
[[gnu::noinline]] Journalled JournalledDirectory(const CreateDirectoryCommand& create,
                                                 RecordsAhead& ahead) {
    std::vector<std::string> levels;
    if (!IsFullPath(create.Path.View()) || !create.MissingLevels(levels))
        return Journalled::Itself;
    if (levels.empty())
        return Journalled::Nothing;
    for (std::string& level : levels)
        if (std::find(ahead.Directories.begin(), ahead.Directories.end(), level) ==
            ahead.Directories.end())
            ahead.Directories.push_back(std::move(level));
    return Journalled::Ahead;
}

// An edit of a catalog or the CRC script.
[[gnu::noinline]] Journalled JournalledEdit(std::string_view edited, RecordsAhead& ahead) {
    if (!IsFullPath(edited))
        return Journalled::Itself;
    if (BackedUpInThisRun(edited) || CreatedInThisRun(edited))
        return Journalled::Nothing;
    std::string path = dos::ExpandPath(edited);
    if (std::find(ahead.Edited.begin(), ahead.Edited.end(), path) != ahead.Edited.end())
        return Journalled::Ahead; // saved by an earlier command of the run
    std::string backup = BackupCopyAhead(path);
    if (backup.empty())
        return Journalled::Itself;
    ahead.Files.push_back(std::move(backup));
    ahead.Edited.push_back(std::move(path));
    return Journalled::Ahead;
}

// What the command journals; the records it may write ahead are added to ahead.
Journalled JournalledBy(InstallCommand& command, RecordsAhead& ahead) {
    if (command.IsModuleEnd() || dynamic_cast<ChangeDirectoryCommand*>(&command) != nullptr)
        return Journalled::Nothing;
    if (AddFileCommand* add = AddOfNewFile(command)) {
        ahead.Files.emplace_back(add->Destination.View());
        return Journalled::Ahead;
    }
    if (const auto* create = dynamic_cast<CreateDirectoryCommand*>(&command))
        return JournalledDirectory(*create, ahead);
    if (const auto* catalog = dynamic_cast<CatalogCommand*>(&command))
        return JournalledEdit(catalog->CatalogFile.View(), ahead);
    if (const auto* crc = dynamic_cast<CrcCommand*>(&command))
        return JournalledEdit(crc->ScriptFile.View(), ahead);
    return Journalled::Itself;
}

// The sources of the file commands, in the order in which the commands run.
std::vector<std::string_view> SourcesOf(const std::vector<InstallCommand*>& commands) {
    std::vector<std::string_view> sources;
    for (InstallCommand* command : commands) {
        if (const auto* file = dynamic_cast<const FileCommand*>(command))
            sources.push_back(file->Source.View());
    }
    return sources;
}

// Each record is flushed to the disk before its change, and one flush costs more than the
// copy of a small file: before the first of a run of commands whose records may be written
// ahead, with nothing between them that needs a record flushed of its own, their records
// are written together with one flush.
void JournalAddsAhead(const std::vector<InstallCommand*>& commands, size_t first) {
    RecordsAhead ahead;
    for (size_t i = first; i < commands.size(); ++i) {
        if (JournalledBy(*commands[i], ahead) == Journalled::Itself)
            break;
    }
    if (ahead.Files.size() + ahead.Directories.size() > 1)
        JournalCreationsAhead(ahead.Files, ahead.Directories);
}

// Whether the command's records may be written ahead and none of them is yet: a run of
// commands to journal together starts here.
bool StartsRecordsAhead(InstallCommand& command) {
    RecordsAhead ahead;
    if (JournalledBy(command, ahead) != Journalled::Ahead)
        return false;
    for (const std::string& file : ahead.Files)
        if (CreationJournalledAhead(file))
            return false;
    for (const std::string& dir : ahead.Directories)
        if (DirectoryJournalledAhead(dir))
            return false;
    return true;
}

// Executes the command; what it names for the clean-up of compiled programs is registered
// with the list's clean-up command.
Outcome ExecuteOne(CommandList& list, InstallCommand& command) {
    const Outcome result = command.Execute();
    if (const std::string_view path = command.CleanupPath(); !path.empty())
        RegisterBinaryDirectory(list, path);
    return result;
}

} // namespace

Outcome ExecuteCommands(CommandList& list) {
    // The catalogs and the script are edited in memory and written back once (see
    // edited_files.h); after a failure the copies are forgotten and the undo restores them.
    EditScope copies(EditScope::Kind::Executing);
    Outcome outcome = Outcome::Success;
    std::vector<InstallCommand*> commands;
    if (!TraceOn)
        for (InstallCommand& command : list)
            commands.push_back(&command);
    const auto ahead = DecodeAhead(SourcesOf(commands));
    size_t next = 0;
    for (InstallCommand& command : list) {
        dos::CheckBreak(); // between commands: a break ends the run here and is undone
        if (next < commands.size() && commands[next] == &command) {
            if (StartsRecordsAhead(command))
                JournalAddsAhead(commands, next);
            ++next;
        }
        if (copies.WriteBefore(command) == Outcome::Failure ||
            ExecuteOne(list, command) == Outcome::Failure) {
            Router().WriteLn("EFatal error found during installation");
            outcome = Outcome::Failure;
            break;
        }
    }
    if (outcome == Outcome::Success && copies.WriteAll() == Outcome::Failure) {
        Router().WriteLn("EFatal error found during installation");
        outcome = Outcome::Failure;
    }
    DisposeCommands(list);
    return outcome;
}

void DisposeCommands(CommandList& list) {
    list.Clear();
}

std::string ModuleLabel(std::string_view source, std::string_view destination) {
    BoundedString<25> label = "?.?";
    if (source.find('>') == std::string_view::npos) {
        label = FileNameOf(source);
    } else if (FileSource* member = FindRegisteredSource(source, SourceRegistry())) {
        label = FileNameOf(member->ShortName());
    }
    const std::string destinationName = FileNameOf(destination);
    if (destinationName != label.View())
        label = label + "/" + destinationName;
    return label.Str();
}

void ReportAlreadyInstalled(std::string_view source, std::string_view destination) {
    Router().WriteLn("PModule ", ModuleLabel(source, destination),
                     " is already installed:", " installation skipped");
}

void ReportNotWritable(std::string_view path) {
    std::string dir, name, ext;
    dos::SplitPath(path, dir, name, ext);
    Router().WriteLn("EDirectory ", dir, " is not writable");
}

bool DirectoryNotWritable(std::string_view path) {
    return DirectoryAttributes(path) == 0;
}
