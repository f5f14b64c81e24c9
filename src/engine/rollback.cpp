#include "engine/rollback.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "engine/undo_journal.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <memory>
#include <new>
#include <string>

namespace {

// The rollback list.
struct RollbackModule {
    std::unique_ptr<OrderedList> List;
};

// Never destroyed, as every subsystem's module state: nothing of it may go away while the
// process ends.
RollbackModule& Module() {
    static RollbackModule* module = new RollbackModule;
    return *module;
}

// Directory + name of a path, without its extension.
std::string StemOf(std::string_view path) {
    std::string dir, name, ext;
    dos::SplitPath(path, dir, name, ext);
    return dir + name;
}

} // namespace

RollbackAction::RollbackAction(std::string_view path)
    : Name(dos::ExpandPath(path)), JournalPosition(LastJournalPosition()) {}

RollbackDelete::RollbackDelete(std::string_view path, DeletedFile kind)
    : RollbackAction(path), Kind(kind) {}

Outcome RollbackDelete::Undo() {
    return DeleteFile(Name);
}

void RollbackDelete::Dump() {
    Router().WriteLn("DRollback : delete ", Name);
}

RollbackRename::RollbackRename(std::string_view path, std::string_view extension)
    : RollbackAction(path), BackupExtension(extension) {}

BoundedString<255> RollbackRename::BackupPath() const {
    return StemOf(Name) + BackupExtension;
}

Outcome RollbackRename::Undo() {
    return RenameFile(BackupPath(), Name);
}

void RollbackRename::Dump() {
    Router().WriteLn("DRollback : rename ", BackupPath(), " to ", Name);
}

bool RollbackRename::SharesBaseName(std::string_view name) const {
    return Name.View().starts_with(StemOf(name) + '.');
}

RollbackAttributes::RollbackAttributes(std::string_view path, uint16_t attributes)
    : RollbackAction(path), Attributes(attributes) {}

Outcome RollbackAttributes::Undo() {
    return SetFileAttributes(Name, Attributes);
}

void RollbackAttributes::Dump() {
    Router().WriteLn("DRollback : attributes of ", Name, " to ", HexByte(Attributes & 0xFF));
}

RollbackHostName::RollbackHostName(std::string_view path, std::string_view hostName)
    : RollbackAction(path), HostName(hostName) {}

Outcome RollbackHostName::Undo() {
    return RestoreHostName(Name, HostName);
}

void RollbackHostName::Dump() {
    Router().WriteLn("DRollback : host name of ", Name, " to ", HostName);
}

Outcome RollbackRmdir::Undo() {
    return RemoveDirectory(Name);
}

void RollbackRmdir::Dump() {
    Router().WriteLn("DRollback : rmdir ", Name);
}

OrderedList& RollbackList() {
    if (!Module().List)
        Module().List = std::make_unique<OrderedList>();
    return *Module().List;
}

void InitRollback() {
    if (Module().List)
        DestroyAll(*Module().List);
    Module().List = std::make_unique<OrderedList>();
}

void RecordDelete(std::string_view path, DeletedFile kind) {
    JournalDelete(path);
    RollbackList().Prepend(new RollbackDelete(path, kind));
}

void RecordRename(std::string_view path, std::string_view extension) {
    RollbackList().Prepend(new RollbackRename(path, extension));
}

void RecordRmdir(std::string_view path) {
    RollbackList().Prepend(new RollbackRmdir(path));
}

void RecordAttributes(std::string_view path, uint16_t attributes) {
    RollbackList().Prepend(new RollbackAttributes(path, attributes));
}

void RecordHostName(std::string_view path, std::string_view hostName) {
    RollbackList().Prepend(new RollbackHostName(path, hostName));
}

void DiscardNewestRecord() {
    delete static_cast<RollbackAction*>(RollbackList().RemoveFirst());
}

void RecordBackupCopied(std::string_view path, std::string_view extension,
                        std::string_view copyCrc) {
    const int64_t copied = JournalBackupCopied(path, extension, copyCrc);
    JournalDelete(path);
    DiscardNewestRecord();
    auto* rename = new RollbackRename(path, extension);
    rename->JournalPosition = copied;
    RollbackList().Prepend(rename);
    RollbackList().Prepend(new RollbackDelete(path, DeletedFile::Edited));
}

namespace {

// Walks from the head so that an iteration of the caller's is not disturbed.
template <class Predicate> int CountRecords(Predicate holds) {
    int count = 0;
    OrderedList& list = RollbackList();
    for (RollbackAction& record : Items<RollbackAction>(list))
        if (holds(record))
            ++count;
    return count;
}

} // namespace

bool CreatedInThisRun(std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords([&](const RollbackAction& r) { return r.IsCreatedFile(full); }) > 0;
}

bool BackedUpInThisRun(std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords([&](const RollbackAction& r) { return r.IsBackedUpFile(full); }) > 0;
}

int CountBackups(std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords([&](const RollbackAction& r) { return r.SharesBaseName(full); });
}

bool BackupPathInUse(std::string_view backupPath) {
    const std::string full = dos::ExpandPath(backupPath);
    return CountRecords([&](const RollbackAction& r) {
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
bool UndoStep(RollbackAction& record, int& fatal) {
    try {
        return record.Undo() == Outcome::Success;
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
bool JournalLeftAfterFailure(int& fatal) {
    try {
        return LeaveJournal();
    } catch (const dos::RunErrorException& e) {
        KeepFatal(fatal, e.Code);
    } catch (const std::bad_alloc&) {
        KeepFatal(fatal, dos::ErrOutOfMemory);
    }
    return UndoJournalLeft();
}

} // namespace

Outcome UndoInstallation() {
    // An interrupt must not cut the undo short: it would leave the tree half restored.
    dos::BreakHold hold;
    // Nor may a line that cannot be logged (a full disk) keep a step from being made.
    LogFailureHold logHold;
    OrderedList& list = RollbackList();
    int fatal = 0;
    Outcome outcome = Outcome::Success;
    bool left = false;
    // The backup copies still waiting for their flush reach the disk before the undo changes
    // their originals; a flush that fails is raised after the undo.
    try {
        SecureBackupCopies();
    } catch (const dos::RunErrorException& e) {
        KeepFatal(fatal, e.Code);
    }
    ListNode* node = list.RemoveFirst();
    if (node != nullptr)
        WriteUndoLine("PUNDO THE INSTALLATION!", fatal);
    while (node != nullptr) {
        std::unique_ptr<RollbackAction> record(static_cast<RollbackAction*>(node));
        if (!UndoStep(*record, fatal)) {
            WriteUndoLine("EPreceding action failed!", fatal);
            outcome = Outcome::Failure;
            // The older records may rely on this step: they wait for it in the journal.
            if (JournalLeftAfterFailure(fatal)) {
                left = true;
                break;
            }
        }
        CutJournal(record->JournalPosition);
        node = list.RemoveFirst();
    }
    if (left)
        DestroyAll(list);
    else
        EndJournal();
    // A fatal error met on the way, a log write that failed included, still ends the program.
    KeepFatal(fatal, logHold.FirstError());
    if (fatal != 0)
        dos::RunError(fatal);
    return outcome;
}

void CommitRollback() {
    SyncBeforeCommit();
    // The commit record first: should it not be written (a full disk), the records are still
    // there for the undo that the run-time error brings.
    CommitJournal();
    DestroyAll(RollbackList());
}

void DumpRollback() {
    for (RollbackAction& record : Items<RollbackAction>(RollbackList()))
        record.Dump();
}
