// Test seam: makes the n-th changing file-system operation fail, a break arrive with it,
// a disk run out of space after a number of bytes written, the n-th read fail, or the
// process be killed (SIGKILL) just before the n-th change; and apart from the changes, the
// n-th write of an undo journal fail.
// Changing operations: creating or truncating a file, opening one for writing or
// appending, each block or text write, cutting a file, erase, rename, make and remove directory,
// setting attributes or a time stamp. Reads: each block read and each refill of a text file.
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
int ChangeCount();                 // changes counted since ResetFaults
void FailJournalWrite(int n);      // the n-th journal write from now fails (a full disk)

// Called by the layer itself before each change; true when this one must fail.
bool ChangeMustFail();
// Called before a write of n bytes; returns how many may be written.
int64_t BytesAllowed(int64_t n);
// Called by the layer before each read; true when this one must fail.
bool ReadMustFail();
// Called by a journal file before each write; true when this one must fail.
bool JournalWriteMustFail();

} // namespace dos
