// Flushes to the disk, for what must survive a power loss: a file's data and metadata, a
// directory's entries, and every file system that holds a mapped drive. The benchmark build
// without flushes (KEM_NO_FLUSH) makes none of them and reports success.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Results are 0 or a DOS error code.
int SyncDescriptor(int fd); // the open file's data and size
int SyncHostDirectory(const std::string& hostDir);
// The directory that holds the entry of this DOS path.
int SyncDirectoryOf(std::string_view path);
// Starts writing the open file's data to the disk without waiting for it, so that a later
// flush has less to wait for; it promises nothing about what reaches the disk. With more
// than one processor, past the first files, a worker writes the files back in turn beside
// the main thread and drains the device's cache in steps (see disk_sync.cpp); the caller
// may close the file.
void StartWriteBack(int fd);
// The worker ends, dropping what it holds (at a sync of the file systems, which brings all of
// it to the disk, and at the end of the run); the next write-back starts one again.
void EndWriteBack();
// Everything written to the file systems of the mapped drives, and to those of the host
// directories given, once per file system (syncfs): every file and directory on them.
int SyncDrives(const std::vector<std::string>& hostDirectories = {});
// Everything written to the file systems of these host directories, once per file system.
int SyncFileSystems(const std::vector<std::string>& hostDirectories);
// The host directory that holds the entry of this DOS path; empty when it lies on no
// mapped drive.
std::string HostDirectoryOf(std::string_view path);

} // namespace dos
