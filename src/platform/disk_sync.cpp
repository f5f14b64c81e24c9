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

int SyncFile(std::string_view path) {
    const ResolvedPath r = ResolvePath(path);
    if (!r.IsRegular())
        return r.Exists() ? ErrAccessDenied : r.Error;
    if (FlushesMade()) {
        if (const int error = SyncHostPath(r.Host, false); error != 0)
            return error;
    }
    NoteHostEvent(HostEventType::SyncFile, r.Host);
    return SyncHostDirectory(r.ParentHost);
}

int SyncDirectoryOf(std::string_view path) {
    const ResolvedPath r = ResolvePath(path);
    if (r.Error != 0 && r.Error != ErrFileNotFound)
        return r.Error;
    return SyncHostDirectory(r.ParentHost);
}

int SyncDrives() {
    std::vector<dev_t> synced;
    int result = 0;
    for (const std::string& root : MappedDriveRoots()) {
        struct stat st {};
        if (stat(root.c_str(), &st) != 0)
            continue;
        bool seen = false;
        for (const dev_t device : synced)
            seen = seen || device == st.st_dev;
        if (seen)
            continue;
        synced.push_back(st.st_dev);
        if (!FlushesMade())
            continue;
        const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || syncfs(fd) != 0)
            result = ErrDiskWrite;
        if (fd >= 0)
            close(fd);
    }
    NoteHostEvent(HostEventType::SyncAll, {});
    return result;
}

} // namespace dos
