#include "engine/command_list.h"
#include "foundation/list_items.h"

#include "archive/extract_ahead.h"
#include "archive/file_source.h"
#include "console/output_router.h"
#include "engine/directory_commands.h"
#include "engine/edited_files.h"
#include "engine/file_commands.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/bounded_string.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Name and extension of a path, as split.
std::string FileNameOf(std::string_view path) {
    std::string dir, name, ext;
    dos::SplitPath(path, dir, name, ext);
    return name + ext;
}

// Names every file the list's commands install or change, before the checks drop any of
// them; a command whose file is one of the installer's own is refused. True when one is.
bool NamePlannedFiles(InstallationState& state, CommandList& list) {
    bool refused = false;
    for (InstallCommand& command : list) {
        const std::string_view file = command.ChangedFile();
        if (file.empty())
            continue;
        if (IsToolFile(state, file)) {
            Router().WriteLn("EDestination file ", file, " is a file of the installer");
            refused = true;
        }
        state.Plan.NamedFiles.insert(dos::ExpandPath(file));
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

PrecheckOutcome PrecheckCommands(InstallationState& state, CommandList& list) {
    // Every check reads the catalogs and the script from one reading of each.
    const EditScope copies(state, EditScope::Kind::Checking);
    state.Plan = InstallationPlan{};
    bool skipping = false;
    bool refused = NamePlannedFiles(state, list);
    // The walk is past a command before it is checked: a check may put a command in front
    // of itself, and that one is not checked.
    for (InstallCommand& command : list) {
        if (skipping) {
            if (command.IsModuleEnd())
                skipping = false;
            list.Destroy(command);
            continue;
        }
        switch (command.Check(state)) {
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
    if (ReserveBackupNames(state, list) == Outcome::Failure)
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
AddFileCommand* AddOfNewFile(const InstallationState& state, InstallCommand& command) {
    auto* add = dynamic_cast<AddFileCommand*>(&command);
    if (add == nullptr || !IsFullPath(add->Destination.View()) ||
        CreatedInThisRun(state, add->Destination) || dos::FileExists(add->Destination.View()))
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
[[gnu::noinline]] Journalled JournalledDirectory(std::string_view path, RecordsAhead& ahead) {
    std::vector<std::string> levels;
    if (!IsFullPath(path) || !MissingDirectoryLevels(path, levels))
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
[[gnu::noinline]] Journalled JournalledEdit(const InstallationState& state, std::string_view edited,
                                            RecordsAhead& ahead) {
    if (!IsFullPath(edited))
        return Journalled::Itself;
    if (BackedUpInThisRun(state, edited) || CreatedInThisRun(state, edited))
        return Journalled::Nothing;
    std::string path = dos::ExpandPath(edited);
    if (std::find(ahead.Edited.begin(), ahead.Edited.end(), path) != ahead.Edited.end())
        return Journalled::Ahead; // saved by an earlier command of the run
    std::string backup = BackupCopyAhead(state, path);
    if (backup.empty())
        return Journalled::Itself;
    ahead.Files.push_back(std::move(backup));
    ahead.Edited.push_back(std::move(path));
    return Journalled::Ahead;
}

// What the command journals; the records it may write ahead are added to ahead.
Journalled JournalledBy(const InstallationState& state, InstallCommand& command,
                        RecordsAhead& ahead) {
    if (command.IsModuleEnd())
        return Journalled::Nothing;
    if (AddFileCommand* add = AddOfNewFile(state, command)) {
        ahead.Files.emplace_back(add->Destination.View());
        return Journalled::Ahead;
    }
    const DiskUse use = command.FilesOnDisk();
    switch (use.What) {
    case DiskUse::Kind::Nothing:
        return Journalled::Nothing;
    case DiskUse::Kind::Directory:
        return JournalledDirectory(use.Changed, ahead);
    case DiskUse::Kind::Edit:
        return JournalledEdit(state, use.Changed, ahead);
    default:
        return Journalled::Itself;
    }
}

// The sources of the file commands, in the order in which the commands run.
std::vector<std::string_view> SourcesOf(const std::vector<InstallCommand*>& commands) {
    std::vector<std::string_view> sources;
    for (const InstallCommand* command : commands) {
        if (const DiskUse use = command->FilesOnDisk(); use.What == DiskUse::Kind::Transfer)
            sources.push_back(use.Read);
    }
    return sources;
}

// The package's sources that the file commands name their sources in: planning gives every
// command of a list the same ones. Nil without a file command.
SourceList* PackageSourcesOf(const std::vector<InstallCommand*>& commands) {
    for (InstallCommand* command : commands) {
        if (auto* file = dynamic_cast<FileCommand*>(command))
            return &file->Sources;
    }
    return nullptr;
}

// Each record is flushed to the disk before its change, and one flush costs more than the
// copy of a small file: before the first of a run of commands whose records may be written
// ahead, with nothing between them that needs a record flushed of its own, their records
// are written together with one flush. The result is the index of the first command the run
// does not cover: the commands before it need no new run of their own.
size_t JournalAddsAhead(InstallationState& state, const std::vector<InstallCommand*>& commands,
                        size_t first) {
    RecordsAhead ahead;
    size_t i = first;
    for (; i < commands.size(); ++i) {
        if (JournalledBy(state, *commands[i], ahead) == Journalled::Itself)
            break;
    }
    if (ahead.Files.size() + ahead.Directories.size() > 1)
        JournalCreationsAhead(state.Journal, ahead.Files, ahead.Directories);
    return i;
}

// Whether the command's records may be written ahead and none of them is yet: a run of
// commands to journal together starts here.
bool StartsRecordsAhead(const InstallationState& state, InstallCommand& command) {
    RecordsAhead ahead;
    if (JournalledBy(state, command, ahead) != Journalled::Ahead)
        return false;
    for (const std::string& file : ahead.Files)
        if (CreationJournalledAhead(state.Journal, file))
            return false;
    for (const std::string& dir : ahead.Directories)
        if (DirectoryJournalledAhead(state.Journal, dir))
            return false;
    return true;
}

// Executes the command; what it names for the clean-up of compiled programs is registered
// with the list's clean-up command.
Outcome ExecuteOne(InstallationState& state, CommandList& list, InstallCommand& command) {
    const Outcome result = command.Execute(state);
    if (const std::string_view path = command.CleanupPath(); !path.empty())
        RegisterBinaryDirectory(list, path);
    return result;
}

} // namespace

Outcome ExecuteCommands(InstallationState& state, CommandList& list) {
    // The catalogs and the script are edited in memory and written back once (see
    // edited_files.h); after a failure the copies are forgotten and the undo restores them.
    EditScope copies(state, EditScope::Kind::Executing);
    Outcome outcome = Outcome::Success;
    std::vector<InstallCommand*> commands;
    if (!state.Trace)
        for (InstallCommand& command : list)
            commands.push_back(&command);
    SourceList* sources = PackageSourcesOf(commands);
    const auto ahead = sources != nullptr ? DecodeAhead(*sources, SourcesOf(commands)) : nullptr;
    size_t next = 0;
    size_t covered = 0; // the commands before it belong to a run journalled ahead already
    for (InstallCommand& command : list) {
        dos::CheckBreak(); // between commands: a break ends the run here and is undone
        if (next < commands.size() && commands[next] == &command) {
            // Inside a run its commands are not looked at again: their look-ups of the disk
            // (new files, missing directory levels, backup names) were made by the scan.
            if (next >= covered && StartsRecordsAhead(state, command))
                covered = JournalAddsAhead(state, commands, next);
            ++next;
        }
        if (copies.WriteBefore(command) == Outcome::Failure ||
            ExecuteOne(state, list, command) == Outcome::Failure) {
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

std::string ModuleLabel(SourceList& sources, std::string_view source,
                        std::string_view destination) {
    BoundedString<25> label = "?.?";
    if (source.find('>') == std::string_view::npos) {
        label = FileNameOf(source);
    } else if (FileSource* member = FindRegisteredSource(source, sources)) {
        label = FileNameOf(member->ShortName());
    }
    const std::string destinationName = FileNameOf(destination);
    if (destinationName != label.View())
        label = label + "/" + destinationName;
    return label.Str();
}

void ReportAlreadyInstalled(SourceList& sources, std::string_view source,
                            std::string_view destination) {
    Router().WriteLn("PModule ", ModuleLabel(sources, source, destination),
                     " is already installed:", " installation skipped");
}

void ReportNotWritable(std::string_view path) {
    std::string dir, name, ext;
    dos::SplitPath(path, dir, name, ext);
    Router().WriteLn("EDirectory ", dir, " is not writable");
}

bool DirectoryNotWritable(const InstallationState& state, std::string_view path) {
    return DirectoryAttributes(state, path) == 0;
}
