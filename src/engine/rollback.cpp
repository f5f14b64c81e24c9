#include "engine/rollback.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/undo_journal.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <memory>
#include <new>
#include <string>

namespace {

// Directory + name of a path, without its extension.
std::string StemOf(std::string_view path) {
    std::string dir, name, ext;
    dos::SplitPath(path, dir, name, ext);
    return dir + name;
}

} // namespace

RollbackAction::RollbackAction(std::string_view path) : Name(dos::ExpandPath(path)) {}

RollbackDelete::RollbackDelete(std::string_view path, DeletedFile kind)
    : RollbackAction(path), Kind(kind) {}

Outcome RollbackDelete::Undo(InstallationState& state) {
    return DeleteFile(state, Name);
}

void RollbackDelete::Dump() const {
    Router().WriteLn("DRollback : delete ", Name);
}

RollbackRename::RollbackRename(std::string_view path, std::string_view extension)
    : RollbackAction(path), BackupExtension(extension) {}

BoundedString<255> RollbackRename::BackupPath() const {
    return StemOf(Name) + BackupExtension;
}

Outcome RollbackRename::Undo(InstallationState& state) {
    return RenameFile(state, BackupPath(), Name);
}

void RollbackRename::Dump() const {
    Router().WriteLn("DRollback : rename ", BackupPath(), " to ", Name);
}

bool RollbackRename::SharesBaseName(std::string_view name) const {
    return Name.View().starts_with(StemOf(name) + '.');
}

RollbackAttributes::RollbackAttributes(std::string_view path, uint16_t attributes)
    : RollbackAction(path), Attributes(attributes) {}

Outcome RollbackAttributes::Undo(InstallationState& state) {
    return SetFileAttributes(state, Name, Attributes);
}

void RollbackAttributes::Dump() const {
    Router().WriteLn("DRollback : attributes of ", Name, " to ", HexByte(Attributes & 0xFF));
}

RollbackHostName::RollbackHostName(std::string_view path, std::string_view hostName)
    : RollbackAction(path), HostName(hostName) {}

Outcome RollbackHostName::Undo(InstallationState& state) {
    return RestoreHostName(state, Name, HostName);
}

void RollbackHostName::Dump() const {
    Router().WriteLn("DRollback : host name of ", Name, " to ", HostName);
}

Outcome RollbackRmdir::Undo(InstallationState& state) {
    return RemoveDirectory(state, Name);
}

void RollbackRmdir::Dump() const {
    Router().WriteLn("DRollback : rmdir ", Name);
}

RollbackRecords::~RollbackRecords() {
    DestroyAll(*this);
}

void InitRollback(InstallationState& state) {
    DestroyAll(state.RollbackList);
}

namespace {

// Puts the record at the front of the installation's list; it takes the journal record
// written last.
void Prepend(InstallationState& state, RollbackAction* record) {
    record->JournalPosition = LastJournalPosition(state.Journal);
    state.RollbackList.Prepend(record);
}

} // namespace

void RecordDelete(InstallationState& state, std::string_view path, DeletedFile kind) {
    JournalDelete(state.Journal, path);
    Prepend(state, new RollbackDelete(path, kind));
}

void RecordRename(InstallationState& state, std::string_view path, std::string_view extension) {
    Prepend(state, new RollbackRename(path, extension));
}

void RecordRmdir(InstallationState& state, std::string_view path) {
    Prepend(state, new RollbackRmdir(path));
}

void RecordAttributes(InstallationState& state, std::string_view path, uint16_t attributes) {
    Prepend(state, new RollbackAttributes(path, attributes));
}

void RecordHostName(InstallationState& state, std::string_view path, std::string_view hostName) {
    Prepend(state, new RollbackHostName(path, hostName));
}

void DiscardNewestRecord(InstallationState& state) {
    delete static_cast<RollbackAction*>(state.RollbackList.RemoveFirst());
}

void RecordBackupCopied(InstallationState& state, std::string_view path, std::string_view extension,
                        std::string_view copyCrc) {
    const int64_t copied = JournalBackupCopied(state.Journal, path, extension, copyCrc);
    JournalDelete(state.Journal, path);
    DiscardNewestRecord(state);
    auto* rename = new RollbackRename(path, extension);
    rename->JournalPosition = copied;
    state.RollbackList.Prepend(rename);
    Prepend(state, new RollbackDelete(path, DeletedFile::Edited));
}

namespace {

// Walks from the head so that an iteration of the caller's is not disturbed.
template <class Predicate> int CountRecords(const InstallationState& state, Predicate holds) {
    int count = 0;
    for (const RollbackAction& record : Items<RollbackAction>(state.RollbackList))
        if (holds(record))
            ++count;
    return count;
}

} // namespace

bool CreatedInThisRun(const InstallationState& state, std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords(state, [&](const RollbackAction& r) { return r.IsCreatedFile(full); }) > 0;
}

bool BackedUpInThisRun(const InstallationState& state, std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords(state, [&](const RollbackAction& r) { return r.IsBackedUpFile(full); }) > 0;
}

int CountBackups(const InstallationState& state, std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords(state, [&](const RollbackAction& r) { return r.SharesBaseName(full); });
}

bool BackupPathInUse(const InstallationState& state, std::string_view backupPath) {
    const std::string full = dos::ExpandPath(backupPath);
    return CountRecords(state, [&](const RollbackAction& r) {
               const auto* rename = dynamic_cast<const RollbackRename*>(&r);
               return rename != nullptr && rename->BackupPath() == full;
           }) > 0;
}

namespace {

// Keeps the first fatal error met during the undo, for after it.
void KeepFatal(int& fatal, int code) {
    if (fatal == 0)
        fatal = code;
}

// Writes a line of the undo; a failing log write is kept, not allowed to end the undo.
void WriteUndoLine(std::string_view line, int& fatal) {
    try {
        Router().WriteLn(line);
    } catch (const dos::RunErrorException& e) {
        KeepFatal(fatal, e.Code);
    }
}

// One undo step. A run-time error inside it (a directory that cannot be changed back) counts
// as a failed step; it is raised once the undo is over.
bool UndoStep(InstallationState& state, RollbackAction& record, int& fatal) {
    try {
        return record.Undo(state) == Outcome::Success;
    } catch (const dos::RunErrorException& e) {
        KeepFatal(fatal, e.Code);
    } catch (const std::bad_alloc&) {
        KeepFatal(fatal, dos::ErrOutOfMemory);
    }
    return false;
}

// After a failed step the journal, when one holds the records left, is left for the next
// run's start-up undo, which goes on from there; false when there is none and the undo goes
// on itself.
bool JournalLeftAfterFailure(UndoJournal& journal, int& fatal) {
    try {
        return LeaveJournal(journal);
    } catch (const dos::RunErrorException& e) {
        KeepFatal(fatal, e.Code);
    } catch (const std::bad_alloc&) {
        KeepFatal(fatal, dos::ErrOutOfMemory);
    }
    return UndoJournalLeft(journal);
}

} // namespace

Outcome UndoInstallation(InstallationState& state) {
    // An interrupt must not cut the undo short: it would leave the tree half restored.
    dos::BreakHold hold;
    // Nor may a line that cannot be logged (a full disk) keep a step from being made.
    LogFailureHold logHold;
    OrderedList& list = state.RollbackList;
    int fatal = 0;
    Outcome outcome = Outcome::Success;
    bool left = false;
    // The backup copies still waiting for their flush reach the disk before the undo changes
    // their originals; a flush that fails is raised after the undo.
    try {
        SecureBackupCopies(state.Journal);
    } catch (const dos::RunErrorException& e) {
        KeepFatal(fatal, e.Code);
    }
    ListNode* node = list.RemoveFirst();
    if (node != nullptr)
        WriteUndoLine("PUNDO THE INSTALLATION!", fatal);
    while (node != nullptr) {
        std::unique_ptr<RollbackAction> record(static_cast<RollbackAction*>(node));
        if (!UndoStep(state, *record, fatal)) {
            WriteUndoLine("EPreceding action failed!", fatal);
            outcome = Outcome::Failure;
            // The older records may rely on this step: they wait for it in the journal.
            if (JournalLeftAfterFailure(state.Journal, fatal)) {
                left = true;
                break;
            }
        }
        CutJournal(state.Journal, record->JournalPosition);
        node = list.RemoveFirst();
    }
    if (left)
        DestroyAll(list);
    else
        EndJournal(state.Journal);
    // A fatal error met on the way, a log write that failed included, still ends the program.
    KeepFatal(fatal, logHold.FirstError());
    if (fatal != 0)
        dos::RunError(fatal);
    return outcome;
}

void CommitRollback(InstallationState& state) {
    SyncBeforeCommit(state.Journal);
    // The commit record first: should it not be written (a full disk), the records are still
    // there for the undo that the run-time error brings.
    CommitJournal(state.Journal);
    DestroyAll(state.RollbackList);
}

void DumpRollback(const InstallationState& state) {
    for (const RollbackAction& record : Items<RollbackAction>(state.RollbackList))
        record.Dump();
}
