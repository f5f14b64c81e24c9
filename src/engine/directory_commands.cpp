#include "engine/directory_commands.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"

#include <algorithm>
#include <set>
#include <string>

ChangeDirectoryCommand::ChangeDirectoryCommand(std::string_view path) : Path(path) {}

CheckResult ChangeDirectoryCommand::Check(const InstallationState& state) {
    return CheckDirectory(state, Path) == Outcome::Failure ? CheckResult::Fatal : CheckResult::Keep;
}

Outcome ChangeDirectoryCommand::Execute(InstallationState& state) {
    return ChangeDirectory(state, Path);
}

void ChangeDirectoryCommand::Dump() {
    Router().WriteLn("DChange directory to ", Path);
}

CreateDirectoryCommand::CreateDirectoryCommand(std::string_view path) : Path(path) {}

CheckResult CreateDirectoryCommand::Check(const InstallationState& state) {
    return CheckDirectory(state, Path) == Outcome::Success ? CheckResult::Drop : CheckResult::Keep;
}

namespace {

// The levels of the directory of path, from the drive's root down, one per backslash (each
// a full path with its backslash), as CreateDirectoryCommand makes them.
std::vector<std::string> DirectoryLevels(std::string_view path) {
    const std::string dir = dos::DirectoryOf(path);
    std::vector<std::string> levels;
    size_t end = std::min<size_t>(3, dir.size());
    while (true) {
        levels.push_back(dir.substr(0, end));
        const size_t next = dir.find('\\', end);
        if (next == std::string::npos)
            break;
        end = next + 1;
    }
    return levels;
}

} // namespace

Outcome CreateDirectoryCommand::Execute(InstallationState& state) {
    // Each created level is recorded, the deeper ones newer, so that an undo removes the
    // deepest first.
    for (const std::string& level : DirectoryLevels(Path)) {
        if (CheckDirectory(state, level) == Outcome::Failure) {
            JournalRmdir(state.Journal, level);
            if (MakeDirectory(state, level) == Outcome::Failure)
                return Outcome::Failure;
            RecordRmdir(state, level);
        }
    }
    return Outcome::Success;
}

bool MissingDirectoryLevels(std::string_view path, std::vector<std::string>& levels) {
    levels.clear();
    for (std::string& level : DirectoryLevels(path)) {
        // The level's own entry, without its backslash (a drive's root has none).
        const std::string entry =
            level.size() > 3 && level.back() == '\\' ? level.substr(0, level.size() - 1) : level;
        uint16_t attributes = 0;
        const int error = dos::GetFAttr(entry, attributes);
        if (error == dos::ErrFileNotFound || error == dos::ErrPathNotFound)
            levels.push_back(std::move(level));
        else if (error != 0)
            return false; // a look-up that does not answer, or a read-only level
        else if ((attributes & dos::DirectoryAttr) == 0)
            return false; // a file in the way: the execution fails there
    }
    return true;
}

void CreateDirectoryCommand::Dump() {
    Router().WriteLn("DCreate directory ", Path);
}

DeleteBinariesCommand::DeleteBinariesCommand() = default;

namespace {

// Deletes the *.BIN files in the immediate subdirectories of a directory (with backslash),
// but for those that this installation installs or names: they are its own files, not
// compiled programs left from before.
void DeleteBinariesBelow(InstallationState& state, const std::string& dir) {
    const std::set<std::string>& planned = state.Plan.NamedFiles;
    dos::SearchRec entry;
    for (int found = dos::FindFirst(dir + "*.*", dos::DirectoryAttr, entry); found == 0;
         found = dos::FindNext(entry)) {
        if (entry.Name == "." || entry.Name == "..")
            continue;
        const std::string subdirectory = dir + entry.Name + "\\";
        dos::SearchRec binary;
        for (int match = dos::FindFirst(subdirectory + "*.BIN", dos::AnyFileAttr, binary);
             match == 0; match = dos::FindNext(binary)) {
            const std::string file = subdirectory + binary.Name;
            if (planned.count(dos::ExpandPath(file)) != 0)
                continue;
            // A failed deletion is reported by DeleteFile's own line and does not make the
            // clean-up fail.
            static_cast<void>(DeleteFile(state, file));
        }
    }
}

} // namespace

Outcome DeleteBinariesCommand::Execute(InstallationState& state) {
    for (const BoundedString<80>& slot : Directories) {
        if (slot.Empty())
            continue;
        const BoundedString<67> dir = slot;
        Router().WriteLn("PDeleting VTX binaries in ", dir);
        DeleteBinariesBelow(state, dir.Str());
    }
    return Outcome::Success;
}

void DeleteBinariesCommand::Dump() {
    Router().WriteLn("DDelete compiled VTX programs");
}

void RegisterBinaryDirectory(CommandList& list, std::string_view path) {
    if (list.CurrentBinariesCommand == nullptr)
        return;
    const std::string dir = dos::DirectoryOf(path);
    for (BoundedString<80>& slot : list.CurrentBinariesCommand->Directories) {
        if (slot == dir)
            return;
        if (slot.Empty()) {
            slot = dir;
            return;
        }
    }
}
