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
#pragma once
#include <cstdint>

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
// Called by a journal file before each write; true when this one must fail.
bool JournalWriteMustFail();
// Called by the layer before each opening of an existing file; the host errno it must fail
// with, 0 when it goes ahead.
int OpenMustFail();
// Called by the layer before it looks a name's own entry up; the host errno, or 0.
int LookupMustFail();

} // namespace dos
