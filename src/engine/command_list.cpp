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

// Whether the command, run now, writes no undo record: a module's end, a change of
// directory, the making of a directory (a full path) that exists, an edit of a catalog or CRC
// script (a full path) that this installation saved or made already.
bool WritesNoRecord(InstallCommand& command) {
    if (command.IsModuleEnd() || dynamic_cast<ChangeDirectoryCommand*>(&command) != nullptr)
        return true;
    if (auto* create = dynamic_cast<CreateDirectoryCommand*>(&command))
        return IsFullPath(create->Path.View()) &&
               CheckDirectory(dos::DirectoryOf(create->Path.View())) == Outcome::Success;
    std::string_view edited;
    if (auto* catalog = dynamic_cast<CatalogCommand*>(&command))
        edited = catalog->CatalogFile.View();
    else if (auto* crc = dynamic_cast<CrcCommand*>(&command))
        edited = crc->ScriptFile.View();
    return IsFullPath(edited) && (BackedUpInThisRun(edited) || CreatedInThisRun(edited));
}

// Each record is flushed to the disk before its change, and one flush costs more than the
// copy of a small file: before the first of a run of adds of new files, with nothing between
// them that writes a record, their delete records are written together with one flush.
// The sources of the file commands, in the order in which the commands run.
std::vector<std::string_view> SourcesOf(const std::vector<InstallCommand*>& commands) {
    std::vector<std::string_view> sources;
    for (InstallCommand* command : commands) {
        if (const auto* file = dynamic_cast<const FileCommand*>(command))
            sources.push_back(file->Source.View());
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

void JournalAddsAhead(const std::vector<InstallCommand*>& commands, size_t first) {
    std::vector<std::string> created;
    for (size_t i = first; i < commands.size(); ++i) {
        if (AddFileCommand* add = AddOfNewFile(*commands[i]))
            created.emplace_back(add->Destination.View());
        else if (!WritesNoRecord(*commands[i]))
            break;
    }
    if (created.size() > 1)
        JournalCreationsAhead(created);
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
    SourceList* sources = PackageSourcesOf(commands);
    const auto ahead = sources != nullptr ? DecodeAhead(*sources, SourcesOf(commands)) : nullptr;
    size_t next = 0;
    for (InstallCommand& command : list) {
        dos::CheckBreak(); // between commands: a break ends the run here and is undone
        if (next < commands.size() && commands[next] == &command) {
            const AddFileCommand* add = AddOfNewFile(command);
            if (add != nullptr && !CreationJournalledAhead(add->Destination.View()))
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

bool DirectoryNotWritable(std::string_view path) {
    return DirectoryAttributes(path) == 0;
}
