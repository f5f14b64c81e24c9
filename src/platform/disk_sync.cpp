#include "platform/disk_sync.h"

#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dos {

namespace {
#ifdef KEM_NO_FLUSH
constexpr bool FlushesBuiltIn = false;
#else
constexpr bool FlushesBuiltIn = true;
#endif

bool FlushesMade() {
    return FlushesBuiltIn && !FlushesSkipped();
}

// fsync of a host path opened read-only (a file or a directory).
int SyncHostPath(const std::string& hostPath, bool directory) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return DosErrorFromErrno(errno);
    const int result = fsync(fd) == 0 ? 0 : ErrDiskWrite;
    close(fd);
    return result;
}
} // namespace

int SyncDescriptor(int fd) {
    if (FlushesMade() && fdatasync(fd) != 0)
        return ErrDiskWrite;
    NoteHostSync(fd);
    return 0;
}

void StartWriteBack(int fd) {
    if (FlushesMade())
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int SyncHostDirectory(const std::string& hostDir) {
    if (FlushesMade()) {
        if (const int error = SyncHostPath(hostDir, true); error != 0)
            return error;
    }
    NoteHostEvent(HostEventType::SyncDirectory, hostDir);
    return 0;
}

int SyncDirectoryOf(std::string_view path) {
    const ResolvedPath r = ResolvePath(path);
    if (r.Error != 0 && r.Error != ErrFileNotFound)
        return r.Error;
    return SyncHostDirectory(r.ParentHost);
}

namespace {

// The file system of the host directory, unless one of those synced holds it already (its
// device is then in synced). 0 or ErrDiskWrite.
int SyncFileSystemOf(const std::string& dir, std::vector<dev_t>& synced) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return ErrDiskWrite;
    for (const dev_t device : synced)
        if (device == st.st_dev)
            return 0;
    synced.push_back(st.st_dev);
    if (FlushesMade()) {
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool failed = fd < 0 || syncfs(fd) != 0;
        if (fd >= 0)
            close(fd);
        if (failed)
            return ErrDiskWrite;
    }
    // Every file and directory of that file system is on the disk now.
    NoteHostEvent(HostEventType::SyncAll, dir);
    return 0;
}

} // namespace

int SyncFileSystems(const std::vector<std::string>& hostDirectories) {
    std::vector<dev_t> synced;
    int result = 0;
    for (const std::string& dir : hostDirectories)
        if (const int error = SyncFileSystemOf(dir, synced); error != 0)
            result = error;
    return result;
}

int SyncDrives(const std::vector<std::string>& hostDirectories) {
    std::vector<dev_t> synced;
    int result = 0;
    for (const std::string& root : MappedDriveRoots()) {
        // A drive whose root is gone holds nothing to sync.
        if (struct stat st{}; stat(root.c_str(), &st) != 0)
            continue;
        if (const int error = SyncFileSystemOf(root, synced); error != 0)
            result = error;
    }
    for (const std::string& dir : hostDirectories)
        if (const int error = SyncFileSystemOf(dir, synced); error != 0)
            result = error;
    return result;
}

std::string HostDirectoryOf(std::string_view path) {
    const ResolvedPath r = ResolvePath(path);
    if (r.Error != 0 && r.Error != ErrFileNotFound)
        return {};
    return r.ParentHost;
}

} // namespace dos
