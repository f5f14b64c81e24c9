#include "engine/file_commands.h"

#include "console/output_router.h"
#include "engine/directory_commands.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/list_items.h"
#include "foundation/run_flags.h"
#include "foundation/string_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The first backup extension from entry `first` on that gives a usable name: not the
// file's own name, and not the backup of another file of this installation (taking that
// one would delete it as an old backup). Nothing when the table is used up.
std::optional<std::string_view> ChooseBackupExtension(int first, std::string_view stem,
                                                      std::string_view ownExtension) {
    const BoundedString<255> own = UpperCase(ownExtension);
    for (size_t i = static_cast<size_t>(first); i < BackupExtensions.size(); ++i) {
        const std::string_view extension = BackupExtensions[i];
        if (own == extension)
            continue;
        if (BackupPathInUse(std::string(stem) + std::string(extension)))
            continue;
        return extension;
    }
    return std::nullopt;
}

// An old backup left by an earlier installation: made writable and deleted. It is not
// recorded for undo.
uint8_t RemoveOldBackup(std::string_view backup) {
    const FileState state = CheckFile(backup);
    if (state == FileState::Missing)
        return 0;
    if (state == FileState::Unknown)
        return 1;
    if ((GetFileAttributes(backup) & dos::ReadOnlyAttr) != 0 && SetFileAttributes(backup, 0) != 0)
        return 1;
    return DeleteFile(backup) != 0 ? 1 : 0;
}

// Present or empty: a file of the name is there.
bool Exists(FileState state) {
    return state == FileState::Present || state == FileState::Empty;
}

// The directory part of a path as a full upper-case path, with its trailing backslash.
std::string SplitDirectory(std::string_view path) {
    return dos::DirectoryOf(dos::ExpandPath(path));
}

} // namespace

uint8_t BackupFile(std::string_view path, BackupMode mode) {
    if (BackedUpInThisRun(path))
        return 0;
    std::string dir, name, ownExtension;
    dos::SplitPath(path, dir, name, ownExtension);
    const std::string stem = dir + name;
    const auto extension = ChooseBackupExtension(CountBackups(path), stem, ownExtension);
    if (!extension) {
        // Changing the file without a backup would let its undo delete the original.
        Router().WriteLn("ECannot create backup of file ", path);
        return 1;
    }
    const BoundedString<80> backup = stem + std::string(*extension);
    if (RemoveOldBackup(backup) != 0)
        return 1;

    if (mode == BackupMode::ByRename) {
        JournalRename(path, *extension);
        if (RenameFile(path, backup) != 0)
            return 1;
        RecordRename(path, *extension);
        return 0;
    }
    // A copy cut short by a run-time error or a break leaves a partial backup: the record
    // removes it on undo, and gives way to the ordinary records once the copy is complete.
    RecordDelete(backup);
    if (CopyFile(path, backup) != 0)
        return 1;
    // From here on the backup restores the file, whatever state the change leaves it in.
    JournalBackupCopied(path, *extension);
    DiscardNewestRecord();
    RecordRename(path, *extension);
    RecordDelete(path);
    return 0;
}

uint8_t SaveForEditing(std::string_view path, std::string_view failureLine) {
    const uint16_t attributes = GetFileAttributes(path);
    // A file's word always has its archive bit: 0 is a word the disk did not give, and the
    // edit would then clear a read-only bit that no record gives back.
    if (!TraceOn && attributes == 0) {
        Router().WriteLn(failureLine);
        return 1;
    }
    // Under Trace the edit's own T line says that the file would be made writable.
    if (!TraceOn && (attributes & dos::ReadOnlyAttr) != 0) {
        JournalAttributes(path, attributes);
        if (ClearReadOnly(path) != 0) {
            Router().WriteLn(failureLine);
            return 1;
        }
        RecordAttributes(path, attributes);
    }
    return BackupFile(path, BackupMode::ByCopy);
}

FileCommand::FileCommand(std::string_view source, std::string_view destination)
    : Source(source), Destination(destination) {}

bool FileCommand::SourceExists() const {
    return CheckFile(Source) == FileState::Present;
}

FileState FileCommand::DestinationState() const {
    return CheckFile(Destination);
}

CheckResult FileCommand::DirectoryTest(CheckResult result) const {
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
        Router().WriteLn("EModule ", ModuleLabel(Source, Destination), ": destination path ",
                         Destination, " is too long");
        return CheckResult::Fatal;
    }
    if (CheckDirectory(Destination) == 0) {
        if (DirectoryNotWritable(Destination)) {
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
    const OrderedList* list = Owner() != nullptr ? Owner() : &CommandList();
    for (const InstallCommand& command : Items<InstallCommand>(*list)) {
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

void FileCommand::RegisterForCleanup() const {
    if (CleanupBinaries)
        RegisterBinaryDirectory(Destination);
}

uint8_t FileCommand::ExecuteReplacing() {
    if (CreatedInThisRun(Destination))
        return 0;
    // A file that may be there is never overwritten unsaved.
    const FileState destination = DestinationState();
    if (destination == FileState::Unknown)
        return 1;
    if (Exists(destination) && BackupFile(Destination, BackupMode::ByRename) != 0)
        return 1;
    // Recorded before the copy, so that a copy cut short by a run-time error or a break is
    // removed by the undo as well.
    RecordDelete(Destination);
    const uint8_t result = CopyFile(Source, Destination);
    RegisterForCleanup();
    return result;
}

CheckResult AddFileCommand::Check() {
    CheckResult result;
    const bool sourceExists = SourceExists();
    const FileState destination = DestinationState();
    if (!sourceExists) {
        ReportSourceMissing();
        if (Exists(destination))
            ReportDestinationExists();
        result = CheckResult::Fatal;
    } else if (destination == FileState::Unknown) {
        result = CheckResult::Fatal;
    } else if (destination == FileState::Missing) {
        result = CheckResult::Keep;
    } else if (CompareFiles(Source, Destination) != 0) {
        ReportDestinationExists();
        result = CheckResult::Fatal;
    } else {
        ReportAlreadyInstalled(Source, Destination);
        result = CheckResult::SkipModule;
    }
    return DirectoryTest(result);
}

uint8_t AddFileCommand::Execute() {
    if (CreatedInThisRun(Destination))
        return 0;
    RecordDelete(Destination);
    const uint8_t result = CopyFile(Source, Destination);
    RegisterForCleanup();
    return result;
}

void AddFileCommand::Dump() {
    Router().WriteLn("DAdd file : ", Source, " -> ", Destination);
}

CheckResult AppendFileCommand::Check() {
    CheckResult result = CheckResult::Keep;
    if (CheckDirectory(Destination) == 0 && DirectoryNotWritable(Destination)) {
        ReportNotWritable(Destination);
        result = CheckResult::Fatal;
    }
    if (!SourceExists()) {
        ReportSourceMissing();
        result = CheckResult::Fatal;
    }
    if (result != CheckResult::Keep)
        return result;
    const FileState destination = DestinationState();
    if (destination == FileState::Unknown)
        return CheckResult::Fatal;
    if (Exists(destination) || EarlierCommandCreates())
        return result;

    // Nothing to append to: an add takes this command's place.
    auto* add = new AddFileCommand(Source, Destination);
    CommandList().Remove(add);
    OrderedList* list = Owner() != nullptr ? Owner() : &CommandList();
    list->InsertBefore(add, this);
    if (add->Owner() == nullptr)
        list->Append(add);
    return add->Check() == CheckResult::Fatal ? CheckResult::Fatal : CheckResult::Drop;
}

bool AppendFileCommand::EarlierCommandCreates() {
    // Full paths are upper case already.
    const std::string destination = dos::ExpandPath(Destination.View());
    OrderedList* list = Owner() != nullptr ? Owner() : &CommandList();
    for (InstallCommand& command : Items<InstallCommand>(*list)) {
        if (&command == this)
            break;
        auto* file = dynamic_cast<FileCommand*>(&command);
        if (file != nullptr && dos::ExpandPath(file->Destination.View()) == destination)
            return true;
    }
    return false;
}

uint8_t AppendFileCommand::Execute() {
    // A file this installation created has nothing to save: its undo deletes it.
    if (!CreatedInThisRun(Destination) && SaveForEditing(Destination, "EAppend failed") != 0)
        return 1;
    const uint8_t result = AppendFile(Source, Destination);
    RegisterForCleanup();
    return result;
}

void AppendFileCommand::Dump() {
    Router().WriteLn("DAppend file : ", Source, " -> ", Destination);
}

CheckResult ReplaceFileCommand::Check() {
    CheckResult result = CheckResult::Keep;
    if (!SourceExists()) {
        ReportSourceMissing();
        result = CheckResult::Fatal;
    } else if (const FileState destination = DestinationState();
               destination == FileState::Unknown) {
        result = CheckResult::Fatal;
    } else if (Exists(destination) && CompareFiles(Source, Destination) == 0) {
        ReportAlreadyInstalled(Source, Destination);
        result = CheckResult::SkipModule;
    }
    return DirectoryTest(result);
}

uint8_t ReplaceFileCommand::Execute() {
    return ExecuteReplacing();
}

void ReplaceFileCommand::Dump() {
    Router().WriteLn("DReplace file : ", Source, " -> ", Destination);
}

CheckResult UpdateFileCommand::Check() {
    CheckResult result = CheckResult::Keep;
    if (!SourceExists()) {
        ReportSourceMissing();
        result = CheckResult::Fatal;
    } else if (const FileState destination = DestinationState();
               destination == FileState::Unknown) {
        result = CheckResult::Fatal;
    } else if (Exists(destination)) {
        const int32_t installed = GetFileTimestamp(Destination);
        const int32_t offered = GetFileTimestamp(Source);
        if (installed >= offered || CompareFiles(Source, Destination) == 0) {
            ReportAlreadyInstalled(Source, Destination);
            result = CheckResult::SkipModule;
        }
    }
    return DirectoryTest(result);
}

uint8_t UpdateFileCommand::Execute() {
    return ExecuteReplacing();
}

void UpdateFileCommand::Dump() {
    Router().WriteLn("DUpdate file : ", Source, " -> ", Destination);
}
