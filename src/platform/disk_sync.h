// Flushes to the disk, for what must survive a power loss: a file's data and metadata, a
// directory's entries, and every file system that holds a mapped drive. The benchmark build
// without flushes (KEM_NO_FLUSH) makes none of them and reports success.
#pragma once
#include <string>
#include <string_view>

namespace dos {

// Results are 0 or a DOS error code.
int SyncDescriptor(int fd); // the open file's data and size
int SyncHostDirectory(const std::string& hostDir);
// A file by its DOS name: its data and metadata, then its entry in its directory.
int SyncFile(std::string_view path);
// The directory that holds the entry of this DOS path.
int SyncDirectoryOf(std::string_view path);
// Starts writing the open file's data to the disk without waiting for it, so that a later
// flush has less to wait for; it promises nothing about what reaches the disk.
void StartWriteBack(int fd);
// Everything written to the file systems of the mapped drives, once per file system.
int SyncDrives();

} // namespace dos
