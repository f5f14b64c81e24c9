#include "engine/undo_journal.h"

#include "archive/crc.h"
#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/rollback.h"
#include "foundation/string_helpers.h"
#include "platform/disk_sync.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <utility>

namespace {

// ParseLine counts on exactly 8 characters here when it splits a line.
std::string ChecksumOf(std::string_view text) {
    uint32_t crc;
    Crc32Init(crc);
    Crc32Update(text.data(), static_cast<ptrdiff_t>(text.size()), crc);
    return std::string(Crc32ToText(crc).View());
}

std::string RecordText(const JournalRecord& record) {
    std::string text(1, static_cast<char>(record.Type));
    switch (record.Type) {
    case JournalType::Rename:
        text += ' ' + record.Extension;
        break;
    case JournalType::BackupCopied:
        text += ' ' + record.Extension;
        if (!record.CopyCrc.empty())
            text += ' ' + record.CopyCrc;
        break;
    case JournalType::Attributes:
        text += ' ' + HexByte(record.Attributes);
        break;
    case JournalType::HostName:
        text += ' ' + record.HostName;
        break;
    default:
        break;
    }
    if (record.Type == JournalType::Binding)
        return text + ' ' + std::to_string(record.Device) + ' ' + std::to_string(record.Inode) +
               ' ' + record.Path + ' ' + record.HostPath;
    if (record.Type != JournalType::Commit)
        text += ' ' + record.Path;
    return text;
}

bool IsHexDigit(char c) {
    // Lower-case digits are refused, since HexByte writes upper-case ones only.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// " path" after the fields: the rest of the line, not empty.
bool ParsePath(std::string_view rest, JournalRecord& record) {
    if (rest.size() < 2 || rest[0] != ' ')
        return false;
    record.Path = std::string(rest.substr(1));
    return true;
}

// " crc" of a backup copy: 8 hex digits and a space before the path (which starts with its
// drive, so it never reads as a checksum); a journal of an earlier version has none.
std::string_view ParseCopyCrc(std::string_view rest, JournalRecord& record) {
    if (rest.size() < 11 || rest[0] != ' ' || rest[9] != ' ')
        return rest;
    const std::string_view crc = rest.substr(1, 8);
    for (const char c : crc)
        if (!IsHexDigit(c))
            return rest;
    record.CopyCrc = std::string(crc);
    return rest.substr(9);
}

// " field path": the backup extension with its dot, the attribute byte in hex, or a host
// name (an 8.3 name).
bool ParseFieldAndPath(std::string_view rest, JournalRecord& record) {
    const size_t space = rest.find(' ', 1);
    if (rest.empty() || rest[0] != ' ' || space == std::string_view::npos || space == 1)
        return false;
    const std::string_view field = rest.substr(1, space - 1);
    if (record.Type == JournalType::Attributes) {
        if (field.size() != 2 || !IsHexDigit(field[0]) || !IsHexDigit(field[1]))
            return false;
        record.Attributes = static_cast<uint8_t>(std::stoi(std::string(field), nullptr, 16));
    } else if (record.Type == JournalType::HostName) {
        if (field.size() > 12)
            return false;
        record.HostName = std::string(field);
    } else {
        if (field.size() > 4 || field[0] != '.')
            return false;
        record.Extension = std::string(field);
        if (record.Type == JournalType::BackupCopied)
            return ParsePath(ParseCopyCrc(rest.substr(space), record), record);
    }
    return ParsePath(rest.substr(space), record);
}

// " number": a decimal number up to the next blank; the rest after it in rest.
bool ParseNumber(std::string_view& rest, uint64_t& number) {
    const size_t end = rest.find(' ', 1);
    if (rest.size() < 2 || rest[0] != ' ' || end == std::string_view::npos || end == 1 || end > 21)
        return false;
    number = 0;
    for (const char c : rest.substr(1, end - 1)) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    rest.remove_prefix(end);
    return true;
}

// " dev ino dir host": the DOS directory has no blanks, the host path is the rest.
bool ParseBinding(std::string_view rest, JournalRecord& record) {
    if (!ParseNumber(rest, record.Device) || !ParseNumber(rest, record.Inode))
        return false;
    const size_t space = rest.find(' ', 1);
    if (rest.size() < 2 || rest[0] != ' ' || space == std::string_view::npos || space == 1 ||
        space + 1 >= rest.size())
        return false;
    record.Path = std::string(rest.substr(1, space - 1));
    record.HostPath = std::string(rest.substr(space + 1));
    return true;
}

// The record of a line's text; false when the text is no record.
bool ParseRecordText(std::string_view text, JournalRecord& record) {
    if (text.empty())
        return false;
    record = JournalRecord{};
    record.Type = static_cast<JournalType>(text[0]);
    switch (record.Type) {
    case JournalType::Commit:
        return text.size() == 1;
    case JournalType::Binding:
        return ParseBinding(text.substr(1), record);
    case JournalType::Delete:
    case JournalType::Rmdir:
        return ParsePath(text.substr(1), record);
    case JournalType::Rename:
    case JournalType::BackupCopied:
    case JournalType::Attributes:
    case JournalType::HostName:
        return ParseFieldAndPath(text.substr(1), record);
    }
    return false;
}

// A line whose checksum holds; its record in record.
bool ParseLine(std::string_view line, JournalRecord& record) {
    // The shortest line is 8 checksum digits, a space and one type character, 10 in all.
    if (line.size() < 10 || line[8] != ' ')
        return false;
    const std::string_view text = line.substr(9);
    return line.substr(0, 8) == ChecksumOf(text) && ParseRecordText(text, record);
}

// The E line of a journal path that names something else than a file of the journal's own.
void ReportJournalInTheWay(std::string_view shown, dos::HostFileKind kind) {
    Router().WriteLn("EThe undo journal ", shown, " is ", dos::HostFileKindText(kind),
                     "; nothing is changed");
}

// The record written ahead for this change, taken by it: its position, -1 when there is none.
// It is not cut by the undo of its change: records written after it, between the commands,
// may still wait for their undo. An undo done twice does no harm.
int64_t TakeAhead(UndoJournal& module, std::string_view path) {
    if (module.Ahead.empty())
        return -1;
    const auto ahead = module.Ahead.find(dos::ExpandPath(path));
    if (ahead == module.Ahead.end())
        return -1;
    const int64_t position = ahead->second;
    module.Ahead.erase(ahead);
    module.LastPosition = -1;
    return position;
}

bool IsWaitingOriginal(const UndoJournal& module, const std::string& path) {
    for (const auto& [original, backup] : module.WaitingCopies)
        if (original == path)
            return true;
    return false;
}

// Without flush the record reaches the operating system at once and its flush is owed.
int64_t Write(UndoJournal& module, const JournalRecord& record, bool flush = true) {
    if (!module.Kept)
        return -1;
    int64_t position = 0;
    // A new journal starts with its binding, in the same write as its first record.
    const std::string_view binding = module.Bound ? std::string_view() : module.BindingLine;
    if (const int error =
            module.File.Append(std::string(binding) + JournalLine(record), position, flush);
        error != 0) {
        if (module.File.Replaced()) {
            // The records so far are where no later run finds them: the run ends, and its
            // exit undoes the package from the records it holds, leaving what it found.
            module.Kept = false;
            if (const dos::HostFileKind found = module.File.Refused();
                found == dos::HostFileKind::Missing)
                Router().WriteLn("EThe undo journal ", module.Path,
                                 " was removed while the run held it");
            else
                Router().WriteLn("EThe undo journal ", module.Path, " was replaced by ",
                                 dos::HostFileKindText(found), " while the run held it");
            dos::Halt(2);
        }
        // Only the first record of a package makes the file, before the package's first
        // change: the run ends there, leaving what it found in place.
        if (const dos::HostFileKind found = module.File.Refused();
            found != dos::HostFileKind::Missing) {
            module.Kept = false;
            ReportJournalInTheWay(module.Path, found);
            dos::Halt(2);
        }
        dos::RunError(error);
    }
    module.Bound = true;
    position += static_cast<int64_t>(binding.size());
    module.LastPosition = position;
    return position;
}

// Writes a record of the type about the path (expanded), its other fields set by `fill`,
// when a journal is kept; its position, or -1.
template <class Fill>
int64_t WriteRecord(UndoJournal& module, JournalType type, std::string_view path, Fill fill,
                    bool flush = true) {
    if (!module.Kept)
        return -1;
    JournalRecord record;
    record.Type = type;
    record.Path = dos::ExpandPath(path);
    fill(record);
    return Write(module, record, flush);
}

int64_t WriteRecord(UndoJournal& module, JournalType type, std::string_view path,
                    bool flush = true) {
    return WriteRecord(
        module, type, path, [](JournalRecord&) {}, flush);
}

} // namespace

// The checksum covers the text only, not the space before it or the line end.
std::string JournalLine(const JournalRecord& record) {
    const std::string text = RecordText(record);
    return ChecksumOf(text) + ' ' + text + "\r\n";
}

JournalContents ParseJournal(std::string_view bytes, std::vector<JournalRecord>& records) {
    JournalRecord binding;
    return ParseJournal(bytes, records, binding);
}

JournalContents ParseJournal(std::string_view bytes, std::vector<JournalRecord>& records,
                             JournalRecord& binding) {
    records.clear();
    binding = JournalRecord{};
    binding.Type = JournalType::Binding;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        // A line without its line end was being written when the process died.
        if (end == std::string_view::npos)
            break;
        std::string_view line = bytes.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        JournalRecord record;
        if (!ParseLine(line, record)) {
            if (end + 1 < bytes.size()) {
                records.clear();
                return JournalContents::Damaged;
            }
            break; // the last line, torn
        }
        record.Position = static_cast<int64_t>(start);
        if (record.Type == JournalType::Commit)
            records.clear();
        else if (record.Type == JournalType::Binding)
            binding = std::move(record);
        else
            records.push_back(std::move(record));
        start = end + 1;
    }
    return records.empty() ? JournalContents::NoRecords : JournalContents::Records;
}

JournalRecord BindingOf(std::string_view directory) {
    JournalRecord binding;
    binding.Type = JournalType::Binding;
    dos::FileIdentity identity;
    // A host path with a line break cannot stand in a line: no binding then.
    if (!dos::GetDirectoryIdentity(directory, identity) ||
        identity.Host.find('\n') != std::string::npos)
        return binding;
    binding.Path = dos::ExpandPath(directory);
    binding.HostPath = identity.Host;
    binding.Device = identity.Device;
    binding.Inode = identity.Inode;
    return binding;
}

void KeepUndoJournal(UndoJournal& module, std::string_view path) {
    module.Kept = module.File.Assign(path) == 0;
    module.Path = dos::ExpandPath(path);
    module.Left = false;
    module.LastPosition = -1;
    const JournalRecord binding = BindingOf(dos::DirectoryOf(dos::ExpandPath(path)));
    module.BindingLine = binding.Path.empty() ? std::string() : JournalLine(binding);
    module.Bound = false;
    module.Ahead.clear();
    module.WaitingCopies.clear();
}

void StopUndoJournal(UndoJournal& module) {
    module.File.Close();
    module.Kept = false;
    module.Left = false;
    module.LastPosition = -1;
    module.Bound = false;
    module.RecoveryLines.clear();
    module.Ahead.clear();
    module.WaitingCopies.clear();
}

int64_t JournalDelete(UndoJournal& module, std::string_view path) {
    if (const int64_t ahead = TakeAhead(module, path); ahead >= 0)
        return ahead;
    // The delete record of an original whose backup copy waits for its flush precedes only
    // the original's first change, which brings both to the disk first.
    const bool waits =
        !module.WaitingCopies.empty() && IsWaitingOriginal(module, dos::ExpandPath(path));
    return WriteRecord(module, JournalType::Delete, path, !waits);
}

bool CreationJournalledAhead(const UndoJournal& module, std::string_view path) {
    return !module.Ahead.empty() && module.Ahead.count(dos::ExpandPath(path)) != 0;
}

bool DirectoryJournalledAhead(const UndoJournal& module, std::string_view path) {
    return CreationJournalledAhead(module, path); // a directory's path ends in its backslash
}

void JournalCreationsAhead(UndoJournal& module, const std::vector<std::string>& paths,
                           const std::vector<std::string>& directories) {
    if (!module.Kept)
        return;
    module.Ahead.clear();
    std::map<std::string, int64_t> written;
    static_cast<void>(module.File.DeferFlush(true));
    try {
        // The directories first: the undo, newest first, empties them before it removes them.
        for (const std::string& dir : directories)
            written.emplace(dos::ExpandPath(dir), WriteRecord(module, JournalType::Rmdir, dir));
        for (const std::string& path : paths)
            written.emplace(dos::ExpandPath(path), WriteRecord(module, JournalType::Delete, path));
    } catch (...) {
        static_cast<void>(module.File.DeferFlush(false));
        throw;
    }
    if (module.File.DeferFlush(false) != 0)
        dos::RunError(dos::ErrDiskWrite);
    module.Ahead = std::move(written);
}

int64_t JournalRename(UndoJournal& module, std::string_view path, std::string_view extension) {
    return WriteRecord(module, JournalType::Rename, path,
                       [&](JournalRecord& record) { record.Extension = extension; });
}

int64_t JournalBackupCopied(UndoJournal& module, std::string_view path, std::string_view extension,
                            std::string_view copyCrc) {
    if (!module.Kept)
        return -1;
    // Its flush waits, with the copy's, for the original's first change.
    const int64_t position = WriteRecord(
        module, JournalType::BackupCopied, path,
        [&](JournalRecord& record) {
            record.Extension = extension;
            record.CopyCrc = copyCrc;
        },
        false);
    const std::string original = dos::ExpandPath(path);
    module.WaitingCopies.emplace_back(
        original, std::string(RollbackRename(original, extension).BackupPath().View()));
    return position;
}

int64_t JournalRmdir(UndoJournal& module, std::string_view path) {
    if (const int64_t ahead = TakeAhead(module, path); ahead >= 0)
        return ahead;
    return WriteRecord(module, JournalType::Rmdir, path);
}

int64_t JournalAttributes(UndoJournal& module, std::string_view path, uint16_t attributes) {
    return WriteRecord(module, JournalType::Attributes, path, [&](JournalRecord& record) {
        record.Attributes = static_cast<uint8_t>(attributes & 0xFF);
    });
}

int64_t JournalHostName(UndoJournal& module, std::string_view path, std::string_view hostName) {
    return WriteRecord(module, JournalType::HostName, path,
                       [&](JournalRecord& record) { record.HostName = hostName; });
}

int64_t LastJournalPosition(const UndoJournal& module) {
    return module.Kept ? module.LastPosition : -1;
}

void CutJournal(UndoJournal& module, int64_t position) {
    if (!module.Kept || position < 0 || !module.File.Exists())
        return;
    // The undone step reaches the disk before its record leaves the journal.
    if (dos::SyncDrives() != 0)
        return;
    // A cut that fails leaves the record to the next run's undo, which finds it done.
    static_cast<void>(module.File.CutTo(position));
    module.LastPosition = -1;
    module.Ahead.clear();
}

bool SecureBackupCopyOf(UndoJournal& module, std::string_view path) {
    if (module.WaitingCopies.empty() || !IsWaitingOriginal(module, dos::ExpandPath(path)))
        return false;
    SecureBackupCopies(module);
    return true;
}

namespace {

// The host directories of the backup copies waiting for their flush, and the journal's when
// its flush is owed; the copies are not waited for from now on.
std::vector<std::string> TakeWaitingDirectories(UndoJournal& module, bool& journalOwed) {
    std::vector<std::string> dirs;
    for (const auto& [original, backup] : std::exchange(module.WaitingCopies, {}))
        dirs.push_back(dos::HostDirectoryOf(backup));
    journalOwed = module.Kept && module.File.FlushOwed();
    if (journalOwed)
        dirs.push_back(module.File.HostDirectory());
    return dirs;
}

// SyncBeforeCommit's sync with copies waiting (apart: most installations wait for none).
[[gnu::noinline]] void SyncDrivesAndWaitingCopies(UndoJournal& module) {
    bool journalOwed = false;
    std::vector<std::string> dirs = TakeWaitingDirectories(module, journalOwed);
    std::erase(dirs, std::string());
    if (dos::SyncDrives(dirs) != 0)
        dos::RunError(dos::ErrDiskWrite);
    if (journalOwed)
        module.File.FlushMadeBySync();
}

} // namespace

void SecureBackupCopies(UndoJournal& module) {
    if (module.WaitingCopies.empty())
        return;
    bool journalOwed = false;
    const std::vector<std::string> dirs = TakeWaitingDirectories(module, journalOwed);
    for (const std::string& dir : dirs)
        if (dir.empty())
            dos::RunError(dos::ErrPathNotFound);
    // One syncfs of each file system: the copies' data and entries, the journal's records
    // and everything else written there so far.
    if (dos::SyncFileSystems(dirs) != 0)
        dos::RunError(dos::ErrDiskWrite);
    if (journalOwed)
        module.File.FlushMadeBySync();
}

void SyncBeforeCommit(UndoJournal& module) {
    if (!module.Kept || !module.File.Exists())
        return;
    // Backup copies still waiting (an edit that changed nothing) go with the installed files.
    if (!module.WaitingCopies.empty())
        SyncDrivesAndWaitingCopies(module);
    else if (dos::SyncDrives() != 0)
        dos::RunError(dos::ErrDiskWrite);
}

void CommitJournal(UndoJournal& module) {
    if (!module.Kept || !module.File.Exists())
        return;
    JournalRecord commit;
    commit.Type = JournalType::Commit;
    static_cast<void>(Write(module, commit));
    EndJournal(module);
}

void EndJournal(UndoJournal& module) {
    if (!module.Kept)
        return;
    static_cast<void>(module.File.Remove());
    module.LastPosition = -1;
    module.Bound = false;
    module.Ahead.clear();
    module.WaitingCopies.clear();
}

namespace {

// A rename whose intent was journalled before it was made: with no backup and the file in
// its place, the rename never happened and there is nothing to undo.
class RecoveredRename : public RollbackRename {
  public:
    using RollbackRename::RollbackRename;
    Outcome Undo(InstallationState& state) override {
        if (!state.Trace && !dos::FileExists(BackupPath().View()) && dos::FileExists(Name.View()))
            return Outcome::Success;
        return RollbackRename::Undo(state);
    }
};

// A complete backup copy: it restores the file whatever state the file is in, and without a
// backup it has been renamed back already.
class RecoveredCopy : public RollbackRename {
  public:
    using RollbackRename::RollbackRename;
    Outcome Undo(InstallationState& state) override {
        if (!state.Trace && !dos::FileExists(BackupPath().View()))
            return dos::FileExists(Name.View()) ? Outcome::Success : RollbackRename::Undo(state);
        if (!state.Trace && dos::FileExists(Name.View()) &&
            DeleteFile(state, Name) == Outcome::Failure)
            return Outcome::Failure;
        return RollbackRename::Undo(state);
    }
};

std::unique_ptr<RollbackAction> ActionOf(const JournalRecord& record) {
    switch (record.Type) {
    case JournalType::Rename:
        return std::make_unique<RecoveredRename>(record.Path, record.Extension);
    case JournalType::BackupCopied:
        return std::make_unique<RecoveredCopy>(record.Path, record.Extension);
    case JournalType::Rmdir:
        return std::make_unique<RollbackRmdir>(record.Path);
    case JournalType::Attributes:
        return std::make_unique<RollbackAttributes>(record.Path, record.Attributes);
    case JournalType::HostName:
        return std::make_unique<RollbackHostName>(record.Path, record.HostName);
    default:
        return std::make_unique<RollbackDelete>(record.Path);
    }
}

std::string Describe(const JournalRecord& record) {
    std::string dir, name, ext;
    dos::SplitPath(record.Path, dir, name, ext);
    switch (record.Type) {
    case JournalType::Rename:
    case JournalType::BackupCopied:
        return "rename " + dir + name + record.Extension + " to " + record.Path;
    case JournalType::Rmdir:
        return "rmdir " + record.Path;
    case JournalType::Attributes:
        return "attributes of " + record.Path + " to " + HexByte(record.Attributes);
    case JournalType::HostName:
        return "host name of " + record.Path + " to " + record.HostName;
    default:
        return "delete " + record.Path;
    }
}

// The E lines after an undo that stopped: the first `left` records, newest first.
void ReportRecordsLeft(std::string_view shown, const std::vector<JournalRecord>& records,
                       size_t left) {
    Router().WriteLn("EThe undo stopped; the records left in ", shown, ":");
    for (size_t i = left; i > 0; --i)
        Router().WriteLn("E  ", Describe(records[i - 1]));
}

bool RecoveryStep(InstallationState& state, const JournalRecord& record) {
    try {
        return ActionOf(record)->Undo(state) == Outcome::Success;
    } catch (const dos::RunErrorException&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

enum class CopyCheck { Restores, Missing, WrongBytes };

// Whether the backup copy of a C record restores its original. A copy that holds other bytes
// than its record says, or is missing while the delete record of its original follows the
// C record, never reached the disk whole: its records reached it before it, as they may
// before their shared flush (a power loss then, or a file system that lost a flushed
// copy), and its original was not changed after it. A missing copy without that record
// after it has been renamed back already; a record without a CRC (an earlier version's) is
// not checked.
CopyCheck CheckCopy(const JournalRecord& copied, bool editFollows) {
    if (copied.CopyCrc.empty())
        return CopyCheck::Restores;
    const BoundedString<255> backup = RollbackRename(copied.Path, copied.Extension).BackupPath();
    if (!dos::FileExists(backup.View()))
        return editFollows ? CopyCheck::Missing : CopyCheck::Restores;
    BoundedString<8> crc32;
    return ComputeDiskFileCrc32(backup.View(), crc32) == Outcome::Failure ||
                   crc32.View() != copied.CopyCrc
               ? CopyCheck::WrongBytes
               : CopyCheck::Restores;
}

// A C record whose copy restores nothing leaves the undo, with the delete record of its
// original after it: the original is kept as it is, and the copy's own delete record before
// them removes what there is of the copy.
void DropFailedCopies(std::vector<JournalRecord>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& copied = records[i];
        if (copied.Type != JournalType::BackupCopied)
            continue;
        const bool editFollows = i + 1 < records.size() &&
                                 records[i + 1].Type == JournalType::Delete &&
                                 records[i + 1].Path == copied.Path;
        const CopyCheck check = CheckCopy(copied, editFollows);
        if (check == CopyCheck::Restores)
            continue;
        if (check == CopyCheck::Missing)
            Router().WriteLn("WThe backup copy of ", copied.Path,
                             " is missing; the file is left as it is");
        else
            Router().WriteLn("WThe backup copy of ", copied.Path,
                             " does not hold what its record says; the file is left as it is");
        records.erase(records.begin() + static_cast<ptrdiff_t>(i),
                      records.begin() + static_cast<ptrdiff_t>(i + (editFollows ? 2 : 1)));
        --i;
    }
}

std::string JournalTime(uint32_t packed) {
    const dos::DateTime t = dos::UnpackTime(packed);
    return DateTimeText(t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec);
}

} // namespace

bool LeaveJournal(UndoJournal& module) {
    if (!module.Kept || !module.File.Exists())
        return false;
    std::string bytes;
    uint32_t packed = 0;
    std::vector<JournalRecord> records;
    if (module.File.ReadAll(bytes, packed) != 0 ||
        ParseJournal(bytes, records) != JournalContents::Records)
        return false;
    module.File.Close();
    module.Kept = false;
    module.Left = true;
    module.LastPosition = -1;
    module.WaitingCopies.clear();
    ReportRecordsLeft(module.Path, records, records.size());
    return true;
}

bool UndoJournalLeft(const UndoJournal& module) {
    return module.Left;
}

std::vector<std::string> TakeRecoveryLines(UndoJournal& module) {
    return std::exchange(module.RecoveryLines, std::vector<std::string>());
}

namespace {

// The lines written while it lives are kept for the log, which opens later.
class RecoveryLinesKept {
  public:
    explicit RecoveryLinesKept(UndoJournal& journal) : journal_(journal) { KeepLogLines(true); }
    ~RecoveryLinesKept() {
        KeepLogLines(false);
        for (std::string& line : TakeKeptLogLines())
            journal_.RecoveryLines.push_back(std::move(line));
    }
    RecoveryLinesKept(const RecoveryLinesKept&) = delete;
    RecoveryLinesKept& operator=(const RecoveryLinesKept&) = delete;

  private:
    UndoJournal& journal_;
};

bool SamePlace(const JournalRecord& a, const JournalRecord& b) {
    return a.Path == b.Path && a.HostPath == b.HostPath && a.Device == b.Device &&
           a.Inode == b.Inode;
}

std::string PlaceText(const JournalRecord& binding) {
    if (binding.Path.empty())
        return "a directory that cannot be found";
    return binding.Path + " at " + binding.HostPath + " (device " + std::to_string(binding.Device) +
           ", inode " + std::to_string(binding.Inode) + ")";
}

// A journal bound to another place than the one it is found in: its paths would lead into
// another tree, or into this one from another's records.
bool BoundElsewhere(std::string_view shown, const JournalRecord& binding) {
    if (binding.Path.empty())
        return false; // written before journals were bound: undone as it stands
    const JournalRecord here = BindingOf(dos::DirectoryOf(shown));
    if (SamePlace(binding, here))
        return false;
    Router().WriteLn("EThe undo journal ", shown,
                     " belongs to another directory; nothing is undone");
    Router().WriteLn("E  written for ", PlaceText(binding));
    Router().WriteLn("E  found in ", PlaceText(here));
    return true;
}

} // namespace

Outcome SetUndoJournalAside(InstallationState& state, std::string_view path) {
    const std::string shown = dos::ExpandPath(path);
    if (!dos::FileExists(shown))
        return Outcome::Success;
    const RecoveryLinesKept kept(state.Journal);
    std::string dir, name, ext;
    dos::SplitPath(shown, dir, name, ext);
    for (int n = 0; n < 100; ++n) {
        const std::string aside =
            dir + name + ".U" + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
        uint16_t attributes = 0;
        if (dos::GetFAttr(aside, attributes) == 0)
            continue; // taken: a journal set aside before, or anything else
        if (state.Trace) {
            Router().WriteLn("WThe undo journal ", shown, " is set aside as ", aside,
                             " by a run without TRACE; nothing of it is undone");
            return Outcome::Success;
        }
        // The rename never replaces an entry, also one made meanwhile.
        if (const int error = dos::Rename(shown, aside); error != 0) {
            Router().WriteLn("EThe undo journal ", shown, " cannot be set aside as ", aside,
                             " (DOS error ", error, ")");
            return Outcome::Failure;
        }
        Router().WriteLn("WThe undo journal ", shown, " is set aside as ", aside,
                         "; the installation it records is not undone");
        return Outcome::Success;
    }
    Router().WriteLn("EThe undo journal ", shown, " cannot be set aside: ", dir, name,
                     ".U00 to .U99 exist");
    return Outcome::Failure;
}

RecoveryOutcome RecoverUndoJournal(InstallationState& state, std::string_view path) {
    dos::JournalFile file;
    if (file.Assign(path) != 0)
        return RecoveryOutcome::NoJournal;
    const dos::HostFileKind kind = file.Kind();
    if (kind == dos::HostFileKind::Missing)
        return RecoveryOutcome::NoJournal;
    std::string bytes;
    uint32_t packed = 0;
    std::vector<JournalRecord> records;
    JournalRecord binding;
    const std::string shown = dos::ExpandPath(path);
    const RecoveryLinesKept kept(state.Journal);
    if (kind != dos::HostFileKind::Regular) {
        ReportJournalInTheWay(shown, kind);
        return RecoveryOutcome::Damaged;
    }
    if (file.ReadAll(bytes, packed) != 0 ||
        ParseJournal(bytes, records, binding) == JournalContents::Damaged) {
        Router().WriteLn("EThe undo journal ", shown, " is damaged; nothing is undone");
        return RecoveryOutcome::Damaged;
    }
    if (records.empty()) {
        // Empty, or left by a package that had committed: nothing to undo.
        if (!state.Trace)
            static_cast<void>(file.Remove());
        return RecoveryOutcome::NothingToUndo;
    }
    if (BoundElsewhere(shown, binding))
        return RecoveryOutcome::OtherPlace;
    dos::BreakHold hold;
    if (state.Trace)
        Router().WriteLn("WThe tree holds an unfinished installation, interrupted on ",
                         JournalTime(packed), ", which a run without TRACE undoes first");
    else
        Router().WriteLn("PUndoing the installation interrupted on ", JournalTime(packed));
    Router().WriteLn("PUNDO THE INSTALLATION!");
    DropFailedCopies(records);
    size_t left = records.size();
    while (left > 0) {
        const JournalRecord& record = records[left - 1];
        if (!RecoveryStep(state, record)) {
            Router().WriteLn("EPreceding action failed!");
            break;
        }
        // Cut after the step has reached the disk: a step done again finds nothing left to do.
        if (!state.Trace && dos::SyncDrives() == 0)
            static_cast<void>(file.CutTo(record.Position));
        --left;
    }
    if (left == 0) {
        if (!state.Trace)
            static_cast<void>(file.Remove());
        return RecoveryOutcome::Undone;
    }
    ReportRecordsLeft(shown, records, left);
    return RecoveryOutcome::RecordsLeft;
}
