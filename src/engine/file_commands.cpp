#include "engine/file_commands.h"

#include "console/output_router.h"
#include "engine/directory_commands.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/list_items.h"
#include "foundation/string_helpers.h"
#include "platform/disk_sync.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

// The backup name of a file: its directory and base name with the backup extension.
std::string BackupPathOf(std::string_view file, std::string_view extension) {
    std::string dir, name, ownExtension;
    dos::SplitPath(file, dir, name, ownExtension);
    return dir + name + std::string(extension);
}

// Whether a backup may take this name (a full upper-case path): a file that this
// installation installs, changes or names, an installer's file, and the backup of another
// file of this installation never give way to a backup.
bool BackupNameFree(const InstallationState& state, const std::string& backup) {
    const InstallationPlan& plan = state.Plan;
    if (plan.NamedFiles.count(backup) != 0 || plan.BackupNames.count(backup) != 0 ||
        IsToolFile(state, backup))
        return false;
    return !BackupPathInUse(state, backup) && !CreatedInThisRun(state, backup);
}

// The first backup extension that gives the file (a full upper-case path) a free name, not
// its own; nothing when the table is used up.
std::optional<std::string_view> ChooseBackupExtension(const InstallationState& state,
                                                      std::string_view file) {
    std::string dir, name, ownExtension;
    dos::SplitPath(file, dir, name, ownExtension);
    const BoundedString<255> own = UpperCase(ownExtension);
    for (const std::string_view extension : BackupExtensions) {
        if (own != extension && BackupNameFree(state, dir + name + std::string(extension)))
            return extension;
    }
    return std::nullopt;
}

// The extension the pre-check reserved for the file (a full upper-case path); valid while
// the plan stays as it is.
std::optional<std::string_view> ReservedExtension(const InstallationState& state,
                                                  const std::string& file) {
    const auto& backups = state.Plan.Backups;
    const auto reserved = backups.find(file);
    if (reserved == backups.end())
        return std::nullopt;
    return std::string_view(reserved->second);
}

// An old backup left by an earlier installation: made writable and deleted. It is not
// recorded for undo.
Outcome RemoveOldBackup(InstallationState& state, SourceList& sources, std::string_view backup) {
    const FileState found = CheckFile(state, sources, backup);
    if (found == FileState::Missing)
        return Outcome::Success;
    if (found == FileState::Unknown)
        return Outcome::Failure;
    if ((GetFileAttributes(state, backup) & dos::ReadOnlyAttr) != 0 &&
        SetFileAttributes(state, backup, 0) == Outcome::Failure)
        return Outcome::Failure;
    return DeleteFile(state, backup);
}

// Present or empty: a file of the name is there.
bool Exists(FileState state) {
    return state == FileState::Present || state == FileState::Empty;
}

// A read-only file is made writable, its attribute word journalled before and recorded
// after, so that the undo gives the attribute back; failureLine is written when that
// fails. Under Trace the change's own T line says that the file would be made writable.
Outcome MakeWritable(InstallationState& state, std::string_view path,
                     std::string_view failureLine) {
    const uint16_t attributes = GetFileAttributes(state, path);
    if (state.Trace)
        return Outcome::Success;
    // A file's word always has its archive bit: 0 is a word the disk did not give, and the
    // change would then clear a read-only bit that no record gives back.
    if (attributes == 0) {
        Router().WriteLn(failureLine);
        return Outcome::Failure;
    }
    if ((attributes & dos::ReadOnlyAttr) == 0)
        return Outcome::Success;
    JournalAttributes(state.Journal, path, attributes);
    if (ClearReadOnly(state, path) == Outcome::Failure) {
        Router().WriteLn(failureLine);
        return Outcome::Failure;
    }
    RecordAttributes(state, path, attributes);
    return Outcome::Success;
}

// A host name spelt otherwise than the DOS name would be lost: the file renamed or copied
// back gets its DOS name. It is journalled and recorded before the file is saved, so that
// the undo spells it as it was.
void KeepHostName(InstallationState& state, std::string_view path) {
    if (state.Trace)
        return;
    const std::string hostName = dos::HostNameOf(path);
    if (std::none_of(hostName.begin(), hostName.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return;
    JournalHostName(state.Journal, path, hostName);
    RecordHostName(state, path, hostName);
}

// The CRC-32 of a complete backup copy as it is on the disk, for the journal record by which
// a later run checks it. The copy's flush, data and directory entry, waits with that record
// for the original's first change (SecureBackupCopyOf). Nothing under Trace.
Outcome CheckBackupCopy(const InstallationState& state, std::string_view path,
                        std::string_view backup, BoundedString<8>& crc32) {
    if (state.Trace)
        return Outcome::Success;
    if (ComputeDiskFileCrc32(backup, crc32) == Outcome::Failure) {
        Router().WriteLn("ECannot create backup of file ", path);
        return Outcome::Failure;
    }
    return Outcome::Success;
}

// The directory part of a path as a full upper-case path, with its trailing backslash.
std::string SplitDirectory(std::string_view path) {
    return dos::DirectoryOf(dos::ExpandPath(path));
}

} // namespace

Outcome ReserveBackupNames(InstallationState& state, CommandList& list) {
    Outcome outcome = Outcome::Success;
    for (const InstallCommand& command : list) {
        if (!command.MaySaveChangedFile())
            continue;
        const std::string file = dos::ExpandPath(command.ChangedFile());
        if (ReservedExtension(state, file))
            continue; // saved once, by the first command that changes it
        const auto extension = ChooseBackupExtension(state, file);
        if (!extension) {
            Router().WriteLn("ECannot create backup of file ", command.ChangedFile());
            outcome = Outcome::Failure;
            continue;
        }
        state.Plan.Backups.emplace(file, *extension);
        state.Plan.BackupNames.insert(BackupPathOf(file, *extension));
    }
    return outcome;
}

Outcome BackupFile(InstallationState& state, SourceList& sources, std::string_view path,
                   BackupMode mode) {
    if (BackedUpInThisRun(state, path))
        return Outcome::Success;
    const std::string file = dos::ExpandPath(path);
    auto extension = ReservedExtension(state, file);
    if (!extension)
        extension = ChooseBackupExtension(state, file); // a save the pre-check did not foresee
    if (!extension) {
        // Changing the file without a backup would let its undo delete the original.
        Router().WriteLn("ECannot create backup of file ", path);
        return Outcome::Failure;
    }
    const BoundedString<80> backup = BackupPathOf(file, *extension);
    if (RemoveOldBackup(state, sources, backup) == Outcome::Failure)
        return Outcome::Failure;
    KeepHostName(state, path);

    if (mode == BackupMode::ByRename) {
        // The rename needs a writable file; the backup renamed back is read-only again.
        if (MakeWritable(state, path, "ERename failed") == Outcome::Failure)
            return Outcome::Failure;
        JournalRename(state.Journal, path, *extension);
        if (RenameFile(state, path, backup) == Outcome::Failure)
            return Outcome::Failure;
        RecordRename(state, path, *extension);
        // The rename reaches the disk before a new file takes the old name.
        if (!state.Trace && dos::SyncDirectoryOf(backup.View()) != 0) {
            Router().WriteLn("ERename failed");
            return Outcome::Failure;
        }
        return Outcome::Success;
    }
    // A copy cut short by a run-time error or a break leaves a partial backup: the record
    // removes it on undo, and gives way to the ordinary records once the copy is complete.
    RecordDelete(state, backup);
    // With the original's exact time and mode, the copy renamed back is the original.
    if (CopyFile(state, sources, path, backup) == Outcome::Failure ||
        CopyFileStamp(state, path, backup) == Outcome::Failure)
        return Outcome::Failure;
    BoundedString<8> crc32;
    if (CheckBackupCopy(state, path, backup.View(), crc32) == Outcome::Failure)
        return Outcome::Failure;
    // From here on the backup restores the file, whatever state the change leaves it in.
    RecordBackupCopied(state, path, *extension, crc32.View());
    return Outcome::Success;
}

std::string BackupCopyAhead(const InstallationState& state, std::string_view path) {
    if (state.Trace || BackedUpInThisRun(state, path))
        return {};
    const std::string file = dos::ExpandPath(path);
    const auto extension = ReservedExtension(state, file);
    if (!extension)
        return {};
    // No attribute record before it (a read-only file), no host-name record, and no old
    // backup to delete; a look-up that does not answer tells nothing.
    uint16_t attributes = 0;
    if (dos::GetFAttr(file, attributes) != 0 || (attributes & dos::DirectoryAttr) != 0 ||
        (attributes & dos::ReadOnlyAttr) != 0)
        return {};
    const std::string hostName = dos::HostNameOf(file);
    if (hostName.empty() ||
        std::any_of(hostName.begin(), hostName.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return {};
    std::string backup = BackupPathOf(file, *extension);
    if (dos::GetFAttr(backup, attributes) != dos::ErrFileNotFound)
        return {};
    return backup;
}

Outcome SaveForEditing(InstallationState& state, SourceList& sources, std::string_view path,
                       std::string_view failureLine) {
    if (MakeWritable(state, path, failureLine) == Outcome::Failure)
        return Outcome::Failure;
    return BackupFile(state, sources, path, BackupMode::ByCopy);
}

FileCommand::FileCommand(SourceList& sources, std::string_view source, std::string_view destination)
    : Sources(sources), Source(source), Destination(destination) {}

bool FileCommand::SourceExists(const InstallationState& state) const {
    return CheckFile(state, Sources, Source) == FileState::Present;
}

FileState FileCommand::DestinationState(const InstallationState& state) const {
    probedDestination_ = CheckFile(state, Sources, Destination);
    return probedDestination_;
}

bool FileCommand::DestinationMayExist() const {
    return probedDestination_ != FileState::Missing;
}

CheckResult FileCommand::DirectoryTest(const InstallationState& state, CheckResult result) const {
    // No file of that name can be made: its creation would end the program.
    if (!dos::IsValidDosPath(Destination.View())) {
        Router().WriteLn("EModule ", ModuleLabel(Sources, Source, Destination),
                         ": destination path ", Destination, " is no valid DOS path");
        return CheckResult::Fatal;
    }
    // No file can be made in a directory's place; its creation would end the program.
    uint16_t attributes = 0;
    if (dos::GetFAttr(Destination.View(), attributes) == 0 &&
        (attributes & dos::DirectoryAttr) != 0) {
        Router().WriteLn("EDestination file ", Destination, " is a directory");
        return CheckResult::Fatal;
    }
    if (result == CheckResult::SkipModule)
        return result;
    if (DestinationTooLong()) {
        // DOS takes no such path: the copy would fail after the directories were made.
        Router().WriteLn("EModule ", ModuleLabel(Sources, Source, Destination),
                         ": destination path ", Destination, " is too long");
        return CheckResult::Fatal;
    }
    if (CheckDirectory(state, Destination) == Outcome::Success) {
        if (DirectoryNotWritable(state, Destination)) {
            ReportNotWritable(Destination);
            return CheckResult::Fatal;
        }
    } else if (!EarlierCommandCreatesDirectory()) {
        // The copy could only fail, after the earlier commands had changed the tree.
        Router().WriteLn("EDirectory ", dos::DirectoryOf(Destination), " does not exist");
        return CheckResult::Fatal;
    }
    return result;
}

bool FileCommand::DestinationTooLong() const {
    // Measured on the whole path: splitting would cut the directory to the limit.
    const std::string path = dos::ExpandPath(Destination.View());
    const size_t lastBackslash = path.rfind('\\');
    // The directory without its trailing backslash, unless it is a drive's root.
    const size_t dirLength =
        lastBackslash == std::string::npos ? 0 : std::max<size_t>(lastBackslash, 3);
    return dirLength > MaxDirectoryLength || path.size() > MaxPathLength;
}

bool FileCommand::EarlierCommandCreatesDirectory() const {
    const std::string dir = SplitDirectory(Destination.View());
    if (Owner() == nullptr)
        return false;
    const OrderedList& list = *Owner();
    for (const InstallCommand& command : Items<InstallCommand>(list)) {
        if (&command == this)
            break;
        // A directory command creates every missing level of its path, so a deeper one
        // creates this directory as well.
        auto* create = dynamic_cast<const CreateDirectoryCommand*>(&command);
        if (create != nullptr && SplitDirectory(create->Path.View()).starts_with(dir))
            return true;
    }
    return false;
}

void FileCommand::ReportSourceMissing() const {
    Router().WriteLn("EInput file ", Source, " is missing");
}

void FileCommand::ReportDestinationExists() const {
    Router().WriteLn("EDestination file ", Destination, " already exists");
}

Outcome FileCommand::ExecuteReplacing(InstallationState& state) {
    // A file that this installation installed already stays as installed first.
    if (CreatedInThisRun(state, Destination))
        return Outcome::Success;
    if (BackedUpInThisRun(state, Destination)) {
        // Saved by copy before an edit of this installation: that copy gives the original
        // back on undo, and the edited file makes way for the new one.
        if (DeleteFile(state, Destination) == Outcome::Failure)
            return Outcome::Failure;
    } else {
        // A file that may be there is never overwritten unsaved.
        const FileState destination = DestinationState(state);
        if (destination == FileState::Unknown)
            return Outcome::Failure;
        if (Exists(destination) &&
            BackupFile(state, Sources, Destination, BackupMode::ByRename) == Outcome::Failure)
            return Outcome::Failure;
    }
    // Recorded before the copy, so that a copy cut short by a run-time error or a break is
    // removed by the undo as well.
    RecordDelete(state, Destination);
    const Outcome result = CopyFile(state, Sources, Source, Destination);
    NoteTransferred();
    return result;
}

CheckResult AddFileCommand::Check(const InstallationState& state) {
    CheckResult result;
    const bool sourceExists = SourceExists(state);
    const FileState destination = DestinationState(state);
    if (!sourceExists) {
        ReportSourceMissing();
        if (Exists(destination))
            ReportDestinationExists();
        result = CheckResult::Fatal;
    } else if (destination == FileState::Unknown) {
        result = CheckResult::Fatal;
    } else if (destination == FileState::Missing) {
        result = CheckResult::Keep;
    } else if (CompareFiles(state, Sources, Source, Destination) != Comparison::Equal) {
        ReportDestinationExists();
        result = CheckResult::Fatal;
    } else {
        ReportAlreadyInstalled(Sources, Source, Destination);
        result = CheckResult::SkipModule;
    }
    return DirectoryTest(state, result);
}

Outcome AddFileCommand::Execute(InstallationState& state) {
    if (CreatedInThisRun(state, Destination))
        return Outcome::Success;
    RecordDelete(state, Destination);
    const Outcome result = CopyFile(state, Sources, Source, Destination);
    NoteTransferred();
    return result;
}

void AddFileCommand::Dump() {
    Router().WriteLn("DAdd file : ", Source, " -> ", Destination);
}

CheckResult AppendFileCommand::Check(const InstallationState& state) {
    CheckResult result = CheckResult::Keep;
    if (CheckDirectory(state, Destination) == Outcome::Success &&
        DirectoryNotWritable(state, Destination)) {
        ReportNotWritable(Destination);
        result = CheckResult::Fatal;
    }
    if (!SourceExists(state)) {
        ReportSourceMissing();
        result = CheckResult::Fatal;
    }
    if (result != CheckResult::Keep)
        return result;
    const FileState destination = DestinationState(state);
    if (destination == FileState::Unknown)
        return CheckResult::Fatal;
    if (Exists(destination) || EarlierCommandCreates())
        return result;

    // Nothing to append to: an add takes this command's place in its list, which owns it
    // from then on. Outside a list the add is only checked.
    auto add = std::make_unique<AddFileCommand>(Sources, Source, Destination);
    AddFileCommand& replacement = *add;
    if (Owner() != nullptr)
        Owner()->InsertBefore(add.release(), this);
    return replacement.Check(state) == CheckResult::Fatal ? CheckResult::Fatal : CheckResult::Drop;
}

bool AppendFileCommand::EarlierCommandCreates() {
    // Full paths are upper case already.
    const std::string destination = dos::ExpandPath(Destination.View());
    if (Owner() == nullptr)
        return false;
    for (InstallCommand& command : Items<InstallCommand>(*Owner())) {
        if (&command == this)
            break;
        auto* file = dynamic_cast<FileCommand*>(&command);
        if (file != nullptr && dos::ExpandPath(file->Destination.View()) == destination)
            return true;
    }
    return false;
}

Outcome AppendFileCommand::Execute(InstallationState& state) {
    // A file this installation created has nothing to save: its undo deletes it.
    if (!CreatedInThisRun(state, Destination) &&
        SaveForEditing(state, Sources, Destination, "EAppend failed") == Outcome::Failure)
        return Outcome::Failure;
    const Outcome result = AppendFile(state, Sources, Source, Destination);
    NoteTransferred();
    return result;
}

void AppendFileCommand::Dump() {
    Router().WriteLn("DAppend file : ", Source, " -> ", Destination);
}

CheckResult ReplaceFileCommand::Check(const InstallationState& state) {
    CheckResult result = CheckResult::Keep;
    if (!SourceExists(state)) {
        ReportSourceMissing();
        result = CheckResult::Fatal;
    } else if (const FileState destination = DestinationState(state);
               destination == FileState::Unknown) {
        result = CheckResult::Fatal;
    } else if (Exists(destination) &&
               CompareFiles(state, Sources, Source, Destination) == Comparison::Equal) {
        ReportAlreadyInstalled(Sources, Source, Destination);
        result = CheckResult::SkipModule;
    }
    return DirectoryTest(state, result);
}

Outcome ReplaceFileCommand::Execute(InstallationState& state) {
    return ExecuteReplacing(state);
}

void ReplaceFileCommand::Dump() {
    Router().WriteLn("DReplace file : ", Source, " -> ", Destination);
}

CheckResult UpdateFileCommand::Check(const InstallationState& state) {
    CheckResult result = CheckResult::Keep;
    if (!SourceExists(state)) {
        ReportSourceMissing();
        result = CheckResult::Fatal;
    } else if (const FileState destination = DestinationState(state);
               destination == FileState::Unknown) {
        result = CheckResult::Fatal;
    } else if (Exists(destination)) {
        // Packed DOS date-times (1980 to 2107) order as unsigned words.
        const auto installed = static_cast<uint32_t>(GetFileTimestamp(state, Sources, Destination));
        const auto offered = static_cast<uint32_t>(GetFileTimestamp(state, Sources, Source));
        if (installed >= offered ||
            CompareFiles(state, Sources, Source, Destination) == Comparison::Equal) {
            ReportAlreadyInstalled(Sources, Source, Destination);
            result = CheckResult::SkipModule;
        }
    }
    return DirectoryTest(state, result);
}

Outcome UpdateFileCommand::Execute(InstallationState& state) {
    return ExecuteReplacing(state);
}

void UpdateFileCommand::Dump() {
    Router().WriteLn("DUpdate file : ", Source, " -> ", Destination);
}
