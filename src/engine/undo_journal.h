// The undo journal: the undo records of the installation in progress, kept in a file so
// that the next run can undo an installation whose process was killed or cut short by a power
// loss. Each record is written, and flushed to the disk, before its change is made; a record that
// the in-memory list only gets after its change (a rename, a created directory, a cleared
// read-only attribute) is in the journal as an intent whose change may not have happened,
// and its undo then does nothing.
//
// A flush costs more than most changes, so records share them where the order of the disk
// allows it:
// - records written ahead: before a run of commands whose changes only add (files and
//   directories made where nothing is, a backup copy made), the delete records of the new
//   files, the rmdir intents of the new directories and the delete records of the backup
//   copies are written together with one flush; each is then the record of its change,
//   which the command takes without writing it again. A record of a change never made does
//   nothing on undo.
// - a backup copy's flush: a complete copy is journalled (its C record and the delete record
//   of its original after it) without a flush, and the copy's data and directory entry are
//   not flushed then either: all of it reaches the disk before the original's first change
//   (the write-back of a kept catalog or script, usually at the end of the list; an append;
//   the undo), in one sync of the file system holding them (syncfs), shared by every copy
//   waiting and by the installed files so far. Until then the original is as it was, and a
//   power loss may leave the records without the copy, or with a copy cut short: the undo
//   checks each copy against the CRC-32 its C record carries, and a copy that is missing or
//   fails its check restores nothing (its original, unchanged, stays).
// - the commit: every change of the package reaches the disk (one syncfs of each file system
//   of the mapped drives) before the commit record is written and flushed.
//
// One line per record, CR LF at its end: the CRC-32 of the text as 8 upper-case hex digits,
// a space, and the text, a type letter and its fields separated by single spaces, the path
// last:
//   D path        delete the file (created or replaced, or a backup copy being made)
//   R .EXT path   rename the backup (path with .EXT) back to path
//   C .EXT crc path
//                 a backup copy is complete: as R, and the copy restores path whatever
//                 state path is in; crc, the CRC-32 of the copy in 8 hex digits, is missing
//                 in journals of earlier versions. A copy that does not match crc, or that
//                 is missing while the delete record of path follows (the copy never
//                 reached the disk), restores nothing: both records are dropped
//   M path        remove the directory
//   A hh path     give the file its attribute byte hh (two hex digits) back
//   N name path   give the file its host name back (the DOS name in another case)
//   K             commit: the records before it are kept, not undone
//   B dev ino dir host
//                 the binding, first in a journal: the DOS directory it was written in,
//                 and that directory's host path (last, it may hold blanks), device and
//                 inode numbers; a journal found under another mapping or in another
//                 directory is not undone. A journal without one is undone as it stands.
// A last line cut short or with a wrong checksum is a record being written when the
// process died, and is ignored; a wrong line anywhere else is damage.
#pragma once
#include "foundation/outcome.h"
#include "platform/journal_file.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct InstallationState;

// The type letters of the lines.
enum class JournalType : char {
    Delete = 'D',
    Rename = 'R',
    BackupCopied = 'C',
    Rmdir = 'M',
    Attributes = 'A',
    HostName = 'N',
    Commit = 'K',
    Binding = 'B',
};

struct JournalRecord {
    JournalType Type = JournalType::Delete;
    std::string Path;      // full upper-case path
    std::string Extension; // R, C: the backup's extension with its dot
    std::string CopyCrc;   // C: the CRC-32 of the copy (8 hex digits); empty when not known
    uint8_t Attributes = 0;
    std::string HostName; // N: the host name to give back
    std::string HostPath; // B: the host directory (Path: its DOS path)
    uint64_t Device = 0;  // B: the directory's device and inode numbers
    uint64_t Inode = 0;
    int64_t Position = 0; // where its line starts in the journal
};

// The line of a record, checksum and line end included.
std::string JournalLine(const JournalRecord& record);

enum class JournalContents { NoRecords, Records, Damaged };
// The records after the last commit, oldest first.
JournalContents ParseJournal(std::string_view bytes, std::vector<JournalRecord>& records);
// The same, and the binding that the records after the last commit were written under
// (Type Binding; Path empty when the journal names none).
JournalContents ParseJournal(std::string_view bytes, std::vector<JournalRecord>& records,
                             JournalRecord& binding);
// The binding of a journal written now in this DOS directory; Path empty when the directory
// cannot be found or its host path holds a line break.
JournalRecord BindingOf(std::string_view directory);

// The journal of an installation: its file, and what the functions below keep between
// records. Only they read and change its fields.
struct UndoJournal {
    dos::JournalFile File;
    std::string Path; // the full DOS path, for the lines that name it
    bool Kept = false;
    bool Left = false; // left for the next run after a failed undo step
    int64_t LastPosition = -1;
    std::string BindingLine; // the line of the binding, first in every new journal
    bool Bound = false;      // the journal file holds its binding
    std::vector<std::string> RecoveryLines;
    // Records written ahead, by full path: delete records of files, rmdir intents of
    // directories (whose paths end in a backslash, as no file's does).
    std::map<std::string, int64_t> Ahead;
    // Backup copies whose flush, and their records', waits for their original's first
    // change: the original and the backup (full paths).
    std::vector<std::pair<std::string, std::string>> WaitingCopies;
};

// From now on every change is journalled in this file (a DOS path, expanded now). Nothing
// is written before the first record.
void KeepUndoJournal(UndoJournal& journal, std::string_view path);
// No journal from now on (engine reset, Trace).
void StopUndoJournal(UndoJournal& journal);

// Writes a record before its change; a journal that cannot be written is a fatal error, so
// the change is not made. Something else than a file of the journal's own in the place of a
// new journal ends the run with exit code 2 and an E line, before the package's first change. The
// result is the record's position, -1 without a journal.
int64_t JournalDelete(UndoJournal& journal, std::string_view path);
int64_t JournalRename(UndoJournal& journal, std::string_view path, std::string_view extension);
int64_t JournalBackupCopied(UndoJournal& journal, std::string_view path, std::string_view extension,
                            std::string_view copyCrc = {});
int64_t JournalRmdir(UndoJournal& journal, std::string_view path);
int64_t JournalAttributes(UndoJournal& journal, std::string_view path, uint16_t attributes);
int64_t JournalHostName(UndoJournal& journal, std::string_view path, std::string_view hostName);
// The records of changes that the next commands make, none of which exists yet, written
// together with one flush: the rmdir intents of the directories they make (each level, in
// the order made), then the delete records of the files they create (new files and backup
// copies). Each is then the record of its change, which JournalRmdir or JournalDelete takes
// without writing it again. A record of a change that was never made does nothing on undo.
void JournalCreationsAhead(UndoJournal& journal, const std::vector<std::string>& paths,
                           const std::vector<std::string>& directories = {});
bool CreationJournalledAhead(const UndoJournal& journal, std::string_view path);
bool DirectoryJournalledAhead(const UndoJournal& journal, std::string_view path);
// A complete backup copy's record (JournalBackupCopied) and the delete record of its
// original after it are written without a flush: they, and the copy's data and directory
// entry, reach the disk before the original's first change, which calls this first (every
// primitive that changes a file does). True when it was such an original.
bool SecureBackupCopyOf(UndoJournal& journal, std::string_view path);
// Every backup copy still waiting so, with its records, reaches the disk now: one syncfs of
// each file system that holds one or the journal. A flush that fails is a fatal error; the
// copies are not waited for again.
void SecureBackupCopies(UndoJournal& journal);
// The position of the record written last, -1 when none.
int64_t LastJournalPosition(const UndoJournal& journal);
// A record has been undone: it and everything after it leave the journal.
void CutJournal(UndoJournal& journal, int64_t position);
// Before the commit record: every change of the package is brought to the disk, so that a
// power loss cannot leave a committed package without its files. A flush that fails is a
// fatal error (the package is then undone).
void SyncBeforeCommit(UndoJournal& journal);
// The package's records are committed: a commit record, and the journal is removed.
void CommitJournal(UndoJournal& journal);
// The undo has run: the journal is removed.
void EndJournal(UndoJournal& journal);
// An undo step has failed: the journal, holding that record and every older one, is left
// for the next run's start-up undo to go on from, as it stops at a failed step itself; an E
// line names each record left. From now on nothing is written to the journal and nothing
// removes it. False when no journal holds a record to go on from.
bool LeaveJournal(UndoJournal& journal);
// Whether a journal was left so; the rest of the run must install nothing over it.
bool UndoJournalLeft(const UndoJournal& journal);

enum class RecoveryOutcome {
    NoJournal,
    NothingToUndo,
    Undone,
    RecordsLeft,
    Damaged,
    OtherPlace, // bound to another directory or mapping: not touched
};
// Start-up: undoes, newest first, the records that a journal left by a killed run holds,
// with the undo's own lines after "PUndoing the installation interrupted on " and the
// journal's date and time. The undo stops at a step that fails, since the older records may
// rely on it (a backup renamed back after the new file was deleted); the journal then
// keeps the records left and an E line names each. A damaged journal, or one bound to
// another place, is not touched, nor is anything but a regular file of its own in its place
// (a link, a FIFO, a device, a directory: Damaged, with an E line naming it). Under Trace
// the undo is only shown, after a warning that a real run makes it first, and the journal
// stays.
RecoveryOutcome RecoverUndoJournal(InstallationState& state, std::string_view path);
// Start-up asked to set a journal aside: a journal left by an earlier run gets the first
// free name of .U00 to .U99 beside it (never replacing an entry; it is never deleted), and
// nothing of it is undone; under Trace that is only said. Failure, with an E line, when it
// cannot be set aside.
[[nodiscard]] Outcome SetUndoJournalAside(InstallationState& state, std::string_view path);
// The lines of the undo at start-up, as the log file that opens later is to get them
// (prefixes included); empty when there was none. Taking them clears them.
std::vector<std::string> TakeRecoveryLines(UndoJournal& journal);
