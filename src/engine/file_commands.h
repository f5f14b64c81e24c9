// The four file commands, one per module action (ADD, APPEND, REPLACE, UPDATE), and the
// backup of a file before it is changed. A command checks before anything changes whether
// its module can be installed, must be refused or is installed already; its execution saves
// what it overwrites and leaves the undo records that take the change back.
#pragma once
#include "archive/file_source.h"
#include "engine/command_list.h"
#include "foundation/bounded_string.h"
#include "foundation/file_state.h"

#include <array>
#include <cstdint>
#include <string_view>

// Backup names replace a file's extension: .BAK first, then .BU0 to .BU9.
inline constexpr std::array<std::string_view, 11> BackupExtensions = {
    ".BAK", ".BU0", ".BU1", ".BU2", ".BU3", ".BU4", ".BU5", ".BU6", ".BU7", ".BU8", ".BU9"};

enum class BackupMode : uint8_t {
    ByCopy = 0,   // the backup is a copy; the file stays to be changed in place
    ByRename = 1, // the file takes the backup name; a new file takes its place
};

// Saves the file under its backup name, once per installation, and records the undo: the
// name the pre-check reserved for it, or else the first free one of its base name. An old
// backup of that name is deleted first. Success: the change may go ahead; Failure: it must
// not (the file could not be saved, or no backup name is left). A read-only file saved by
// rename is made writable first, and the undo gives it its attribute back. The copy goes
// through the package's sources.
[[nodiscard]] Outcome BackupFile(InstallationState& state, SourceList& sources,
                                 std::string_view path, BackupMode mode);

// The pre-check's reservation of backup names, over the commands that stay, in their order:
// each file that a command may save gets the first backup extension whose name is not the
// file's own, not a file the plan names (installed, changed or found installed already),
// not one of the installer's files and not reserved for another file. Failure when a file
// finds none left ("ECannot create backup of file" and its path).
[[nodiscard]] Outcome ReserveBackupNames(InstallationState& state, CommandList& list);

// Saves a file that is about to be changed in place (an append, a catalog or script edit)
// by copy. A read-only file is made writable first and its attribute word recorded, so
// that the undo gives it back read-only; failureLine is written when that fails. Success
// when the change may go ahead.
[[nodiscard]] Outcome SaveForEditing(InstallationState& state, SourceList& sources,
                                     std::string_view path, std::string_view failureLine);

// The backup that SaveForEditing makes of this file, when nothing is journalled before it but
// the backup's delete record, which may then be written ahead (JournalCreationsAhead): the
// file is not saved yet, exists and is writable, its host name is its DOS name's, and the
// name the pre-check reserved for its backup is free. Empty otherwise.
std::string BackupCopyAhead(const InstallationState& state, std::string_view path);

// The fields and the shared parts of the four file commands.
class FileCommand : public InstallCommand {
  public:
    static constexpr size_t MaxDirectoryLength = 67; // full, without its trailing backslash
    static constexpr size_t MaxPathLength = 79;

    // The source is looked up in the sources, which must outlive the command.
    FileCommand(SourceList& sources, std::string_view source, std::string_view destination);

    bool IsModuleEnd() override { return false; }
    std::string_view ChangedFile() const override { return Destination.View(); }
    // After the copy or append, name the destination for the clean-up of compiled programs.
    virtual void MarkBinaryCleanup() { CleanupBinaries = true; }
    std::string_view CleanupPath() const override {
        return CleanupBinaries && transferred_ ? Destination.View() : std::string_view();
    }
    DiskUse FilesOnDisk() const override {
        return {DiskUse::Kind::Transfer, Source.View(), Destination.View()};
    }

    SourceList& Sources;      // the package's sources, which Source names one of
    BoundedString<80> Source; // disk path or archive-member reference
    BoundedString<80> Destination;
    bool CleanupBinaries = false;

  protected:
    bool SourceExists(const InstallationState& state) const; // present and not empty
    // The destination's state; Unknown (with its E line) when the disk cannot tell, which
    // refuses the installation at the check and fails the command at execution.
    FileState DestinationState(const InstallationState& state) const;
    // As the check found the destination: present, possibly empty, or not known to be
    // missing (also when the check did not look): a backup name is reserved for it.
    bool DestinationMayExist() const;
    // The closing test of add, replace and update: a destination that is no valid DOS path
    // or a directory refuses the installation; an existing destination directory that is
    // not writable, or a missing one that no earlier command creates, refuses it unless the
    // module is skipped anyway.
    CheckResult DirectoryTest(const InstallationState& state, CheckResult result) const;
    // The destination's directory is longer than the 67 characters DOS takes for a
    // directory, or the whole path longer than 79.
    bool DestinationTooLong() const;
    // A directory command earlier in the list creates the destination's directory.
    bool EarlierCommandCreatesDirectory() const;
    void ReportSourceMissing() const;
    void ReportDestinationExists() const;
    // The copy or append has run: a marked destination is named for the clean-up.
    void NoteTransferred() { transferred_ = true; }
    // The execution of replace and update: the file in place is saved by renaming it, the
    // new one copied in its place.
    Outcome ExecuteReplacing(InstallationState& state);

  private:
    // What the last probe of the destination found, so that the pre-check's reservation of
    // backup names does not probe it (and report it) again.
    mutable FileState probedDestination_ = FileState::Unknown;
    bool transferred_ = false;
};

class AddFileCommand : public FileCommand {
  public:
    using FileCommand::FileCommand;
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
};

// An append to a missing file becomes an add at check time, unless an earlier command of
// the list creates the file.
class AppendFileCommand : public FileCommand {
  public:
    using FileCommand::FileCommand;
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
    bool MaySaveChangedFile() const override { return DestinationMayExist(); }

  private:
    // An earlier file command of the list has the same destination (as full upper-case paths).
    bool EarlierCommandCreates();
};

class ReplaceFileCommand : public FileCommand {
  public:
    using FileCommand::FileCommand;
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
    bool MaySaveChangedFile() const override { return DestinationMayExist(); }
};

// Never installs a file older than, or as old as, the one in place.
class UpdateFileCommand : public FileCommand {
  public:
    using FileCommand::FileCommand;
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    void Dump() override;
    bool MaySaveChangedFile() const override { return DestinationMayExist(); }
};
