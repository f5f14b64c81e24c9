// The commands that prepare and finish the work of the file commands: make a destination's
// directory exist (level by level, each created level recorded for undo), change the
// current directory, and delete the compiled VTX programs (*.BIN) in the subdirectories of
// the directories into which VTX modules were installed.
#pragma once
#include "engine/command_list.h"
#include "foundation/bounded_string.h"

#include <array>
#include <string_view>
#include <vector>

class ChangeDirectoryCommand : public InstallCommand {
  public:
    explicit ChangeDirectoryCommand(std::string_view path);
    // Fatal when the directory is missing (without an E line of its own).
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    bool IsModuleEnd() override { return false; }
    void Dump() override;
    DiskUse FilesOnDisk() const override { return {DiskUse::Kind::Nothing, {}, {}}; }

    BoundedString<80> Path; // a path whose directory becomes current
};

class CreateDirectoryCommand : public InstallCommand {
  public:
    explicit CreateDirectoryCommand(std::string_view path);
    // Dropped when the directory exists already.
    CheckResult Check(const InstallationState& state) override;
    Outcome Execute(InstallationState& state) override;
    bool IsModuleEnd() override { return false; }
    void Dump() override;
    DiskUse FilesOnDisk() const override { return {DiskUse::Kind::Directory, {}, Path.View()}; }

    BoundedString<80> Path; // a file path, or a directory path ending in a backslash
};

// The levels of the directory of path (a file path, or a directory path ending in a
// backslash) that do not exist, from the drive's root down (each a full path with its
// backslash), as CreateDirectoryCommand makes them; false when a level's look-up does not
// tell whether it exists. Nothing is logged.
bool MissingDirectoryLevels(std::string_view path, std::vector<std::string>& levels);

class DeleteBinariesCommand : public InstallCommand {
  public:
    static constexpr size_t SlotCount = 5;

    DeleteBinariesCommand();
    // Never fails; the deletions leave no undo records.
    Outcome Execute(InstallationState& state) override;
    bool IsModuleEnd() override { return false; }
    void Dump() override;
    DiskUse FilesOnDisk() const override { return {DiskUse::Kind::Anything, {}, {}}; }

    // Registered directories with their trailing backslash, filled in order; empty: free.
    std::array<BoundedString<80>, SlotCount> Directories;
};

// Registers the directory part of the path (as split, with its backslash) with the list's
// CurrentBinariesCommand: once, in the first free of its five slots; nothing when the list
// has none.
void RegisterBinaryDirectory(CommandList& list, std::string_view path);
