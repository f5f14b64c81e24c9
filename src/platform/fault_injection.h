// Test seam: makes the n-th changing file-system operation fail, or a disk run out of
// space after a number of bytes written. Changing operations: creating or truncating a
// file, opening one for writing or appending, each block or text write, erase, rename,
// make and remove directory, setting attributes or a time stamp.
#pragma once
#include <cstdint>

namespace dos {

void ResetFaults();
void FailChangeNumber(int n);      // the n-th change from now fails (access denied)
void DiskFullAfter(int64_t bytes); // writes beyond this many more bytes fail; -1: never
int ChangeCount();                 // changes counted since ResetFaults

// Called by the layer itself before each change; true when this one must fail.
bool ChangeMustFail();
// Called before a write of n bytes; returns how many may be written.
int64_t BytesAllowed(int64_t n);

} // namespace dos
