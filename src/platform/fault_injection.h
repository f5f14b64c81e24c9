// Test seam: makes the n-th changing file-system operation fail, a break arrive with it,
// a disk run out of space after a number of bytes written, the n-th read fail, the n-th
// opening of an existing file fail with a host error, or the process be killed (SIGKILL)
// just before the n-th change; and apart from the changes, the n-th write of an undo
// journal fail.
// Changing operations: creating or truncating a file, opening one for writing or
// appending, each block or text write, cutting a file, erase, rename, make and remove directory,
// setting attributes or a time stamp. Reads: each block read and each refill of a text file.
// Openings: each opening of an existing file, for reading or writing. Look-ups: each
// resolution of a path's last name on the host.
// For a simulated power loss the seam can also record, in order, every change the layer
// makes to host files and directories and every flush, with what a model of the disk
// needs to replay it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

void ResetFaults();
void FailChangeNumber(int n);      // the n-th change from now fails (access denied)
void DiskFullAfter(int64_t bytes); // writes beyond this many more bytes fail; -1: never
void BreakAtChange(int n);         // the n-th change from now goes through, and a break is
                                   // pending from then on (as the signal handler marks it)
void FailReadNumber(int n);        // the n-th read from now fails (a disk read error)
void KillAtChange(int n);          // the process kills itself before the n-th change
// The n-th opening from now fails as the host's open does with this errno (EIO, EACCES).
void FailOpenNumber(int n, int hostError);
// The n-th look-up of a name's own entry from now fails as the host's stat does with this
// errno: the name then reads as neither there nor missing.
void FailLookupNumber(int n, int hostError);
void FailJournalWrite(int n); // the n-th journal write from now fails (a full disk)
int ChangeCount();            // changes counted since ResetFaults
int OpenCount();              // openings counted since ResetFaults
int ReadCount();              // reads counted since ResetFaults
int LookupCount();            // look-ups counted since ResetFaults

// Called by the layer itself before each change; true when this one must fail.
bool ChangeMustFail();
// Called before a write of n bytes; returns how many may be written.
int64_t BytesAllowed(int64_t n);
// Called by the layer before each read; true when this one must fail.
bool ReadMustFail();

// Reads made ahead of their turn (by decoders beside the main thread, and the header reads
// that set them up) are not counted as they are made: a count that followed the threads'
// interleaving would make the n-th read differ from run to run. They reach the seam later,
// in the order of one thread reading in turn, where that thread would have made them:
// CountReadsMadeAhead counts them there, and the one that must fail ends the program with a
// disk read error, as a failed read does where the layer checks it. Only the main thread
// counts, so the counts need no lock.
void CountReadsMadeAhead(uint32_t reads);
// While one lives, the main thread's reads are not counted and none fails: they are reads
// made ahead, counted again in turn.
class ReadsCountedLater {
  public:
    ReadsCountedLater();
    ~ReadsCountedLater();
    ReadsCountedLater(const ReadsCountedLater&) = delete;
    ReadsCountedLater& operator=(const ReadsCountedLater&) = delete;
};
// Called by a journal file before each write; true when this one must fail.
bool JournalWriteMustFail();
// Called by the layer before each opening of an existing file; the host errno it must fail
// with, 0 when it goes ahead.
int OpenMustFail();
// Called by the layer before it looks a name's own entry up; the host errno, or 0.
int LookupMustFail();

// A change of the host file system or a flush, as the layer made it. Paths are host paths;
// Mode and ModifiedNs are the entry's after the change.
enum class HostEventType : char {
    Create,          // a new empty file
    Write,           // Bytes at Offset
    Truncate,        // cut (or made) to Offset bytes
    Metadata,        // permission bits or modification time set
    Delete,          // a file's name removed
    Rename,          // Path to Target
    MakeDirectory,   // a new directory
    RemoveDirectory, // an empty directory removed
    SyncFile,        // the file's data and metadata reached the disk
    SyncDirectory,   // the directory's entries reached the disk
    SyncAll,         // everything on the disk
};
struct HostEvent {
    HostEventType Type = HostEventType::Write;
    std::string Path;
    std::string Target;
    int64_t Offset = 0;
    std::string Bytes;
    uint32_t Mode = 0;
    int64_t ModifiedNs = 0;
};
void RecordHostEvents(bool on); // starts (clearing what was recorded) or stops recording
std::vector<HostEvent> TakeHostEvents();
// Flushes are noted but not made, while a model of the disk takes their place.
void SkipFlushes(bool on);
bool FlushesSkipped();

// Called by the layer after each change or flush it made; nothing unless recording.
void NoteHostWrite(int fd, const char* data, size_t count); // at the position before it
void NoteHostTruncate(int fd);                              // to the file's present size
void NoteHostSync(int fd);
void NoteHostEvent(HostEventType type, const std::string& path, const std::string& target = {});

} // namespace dos
