// Undo records of an installation. Every change the engine makes is accompanied by a record
// of how to take it back: delete a file it created or replaced, rename a backup back, remove
// a directory it created. RollbackList holds them newest first; an undo carries them out in
// that order, a commit simply drops them. The list also tells the commands whether a file
// was created or backed up already in this installation, and how many backups share a base
// name (to name the next one).
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"
#include "foundation/outcome.h"

#include <cstdint>
#include <string_view>

struct InstallationState;

class RollbackAction : public ListNode {
  public:
    // Name: the path expanded to a full upper-case path, cut to 80 characters.
    explicit RollbackAction(std::string_view path);

    virtual Outcome Undo(InstallationState& state) = 0;
    virtual void Dump() const = 0; // one Debug line
    // A delete record of the named file: this installation created or replaced it.
    virtual bool IsCreatedFile(std::string_view) const { return false; }
    // A rename record: this installation saved the named file under a backup name.
    virtual bool IsBackedUpFile(std::string_view) const { return false; }
    // A rename record of a file with the same directory and base name as the named one.
    // The name is a full upper-case path, as Name is.
    virtual bool SharesBaseName(std::string_view) const { return false; }

    BoundedString<80> Name;
    // Where the record's line starts in the undo journal (-1: none): the journal is cut
    // back there once the record has been undone.
    int64_t JournalPosition = -1;
};

// What the file of a delete record is.
enum class DeletedFile : uint8_t {
    Installed = 0, // a command copied it in (created or replaced)
    Edited = 1,    // saved by copy and changed in place; the backup copy gives it back
};

class RollbackDelete : public RollbackAction {
  public:
    explicit RollbackDelete(std::string_view path, DeletedFile kind = DeletedFile::Installed);
    Outcome Undo(InstallationState& state) override;
    void Dump() const override;
    bool IsCreatedFile(std::string_view name) const override {
        return Kind == DeletedFile::Installed && Name == name;
    }

    DeletedFile Kind;
};

class RollbackRename : public RollbackAction {
  public:
    RollbackRename(std::string_view path, std::string_view extension);
    Outcome Undo(InstallationState& state) override;
    void Dump() const override;
    bool IsBackedUpFile(std::string_view name) const override { return Name == name; }
    bool SharesBaseName(std::string_view name) const override;

    // Directory and name of Name with BackupExtension.
    BoundedString<255> BackupPath() const;

    BoundedString<4> BackupExtension; // with its dot
};

// A file made writable before it was saved and changed: the undo gives it its attribute
// word back, after the backup has been renamed back.
class RollbackAttributes : public RollbackAction {
  public:
    RollbackAttributes(std::string_view path, uint16_t attributes);
    Outcome Undo(InstallationState& state) override;
    void Dump() const override;

    uint16_t Attributes;
};

// A file whose host name is spelt otherwise than its DOS name, saved under a backup name:
// the undo gives it its host name back, after the backup has been renamed back.
class RollbackHostName : public RollbackAction {
  public:
    RollbackHostName(std::string_view path, std::string_view hostName);
    Outcome Undo(InstallationState& state) override;
    void Dump() const override;

    BoundedString<12> HostName;
};

class RollbackRmdir : public RollbackAction {
  public:
    using RollbackAction::RollbackAction;
    Outcome Undo(InstallationState& state) override;
    void Dump() const override;
};

// The undo records of an installation, newest first; records left when it goes are
// destroyed without undo.
class RollbackRecords : public OrderedList {
  public:
    RollbackRecords() = default;
    ~RollbackRecords();
};

// An empty list of the installation's records (records left over are destroyed without undo).
void InitRollback(InstallationState& state);

// Create a record and put it at the front of RollbackList; they write no lines. A delete
// record comes before its change and writes its own journal record; the others follow
// their change and take the journal record their caller wrote before it.
void RecordDelete(InstallationState& state, std::string_view path,
                  DeletedFile kind = DeletedFile::Installed);
void RecordRename(InstallationState& state, std::string_view path, std::string_view extension);
void RecordRmdir(InstallationState& state, std::string_view path);
void RecordAttributes(InstallationState& state, std::string_view path, uint16_t attributes);
void RecordHostName(InstallationState& state, std::string_view path, std::string_view hostName);
// Destroys the newest record without undoing it: a provisional record whose step has been
// completed and is recorded otherwise.
void DiscardNewestRecord(InstallationState& state);
// A backup copy of path is complete and path is about to change. Both journal records (the
// copy, and the change of path) are written before the newest record, the copy's own delete
// record, gives way to a rename record and a delete record of path: should either write
// fail, path is unchanged, and the undo deletes the copy instead of restoring from it.
// copyCrc: the CRC-32 of the copy (8 hex digits), by which a later run checks it.
void RecordBackupCopied(InstallationState& state, std::string_view path, std::string_view extension,
                        std::string_view copyCrc = {});

// The questions of the commands; names are compared as full upper-case paths. A file saved
// by copy and edited counts as backed up, not as created.
bool CreatedInThisRun(const InstallationState& state, std::string_view name);
bool BackedUpInThisRun(const InstallationState& state, std::string_view name);
int CountBackups(const InstallationState& state, std::string_view name);
// Whether a backup of this installation already has this path.
bool BackupPathInUse(const InstallationState& state, std::string_view backupPath);

// Undoes and destroys every record, newest first, with breaks and log write errors held
// meanwhile; the undo journal follows step by step and is removed at the end. A step that
// fails stops the undo when the journal holds the records left: it is left for the next
// run's start-up undo (LeaveJournal); without a journal the undo goes on. A fatal error met
// on the way, a failed log write included, is raised at the end. Failure when a step failed
// (each failed step has its E line).
Outcome UndoInstallation(InstallationState& state);
// Destroys every record without undoing it; the undo journal is committed and removed. A
// commit record that cannot be written is a fatal error before any record goes: the undo
// that follows takes the package back.
void CommitRollback(InstallationState& state);
// The Debug dump of every record, newest first.
void DumpRollback(const InstallationState& state);
