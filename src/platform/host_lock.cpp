#include "platform/host_lock.h"

#include "platform/host_path.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace dos {

namespace {

HostFileKind KindOfMode(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return st.st_nlink > 1 ? HostFileKind::HardLink : HostFileKind::Regular;
    if (S_ISLNK(st.st_mode))
        return HostFileKind::Link;
    if (S_ISFIFO(st.st_mode))
        return HostFileKind::Fifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return HostFileKind::Device;
    if (S_ISDIR(st.st_mode))
        return HostFileKind::Directory;
    if (S_ISSOCK(st.st_mode))
        return HostFileKind::Socket;
    return HostFileKind::Other;
}

// The process id a holder wrote into the lock file; 0 when there is none.
long ReadHolderId(int fd) {
    char text[24] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    return end != text && id > 0 ? id : 0;
}

void WriteHolderId(int fd) {
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
    // The id only helps a refused run name the holder: a failed write changes nothing else.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(length), 0) < 0)
        return;
}

} // namespace

HostFileKind KindOfHostFile(const std::string& hostPath) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0)
        return HostFileKind::Missing;
    return KindOfMode(st);
}

HostFileKind KindOfOpenFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return HostFileKind::Other;
    return KindOfMode(st);
}

const char* HostFileKindText(HostFileKind kind) {
    switch (kind) {
    case HostFileKind::Missing:
        return "missing";
    case HostFileKind::Regular:
        return "a file that this run did not make";
    case HostFileKind::HardLink:
        return "a file with further names (a hard link)";
    case HostFileKind::Link:
        return "a symbolic link";
    case HostFileKind::Fifo:
        return "a FIFO";
    case HostFileKind::Device:
        return "a device";
    case HostFileKind::Directory:
        return "a directory";
    case HostFileKind::Socket:
        return "a socket";
    case HostFileKind::Other:
        break;
    }
    return "not a regular file";
}

int OpenRegularFile(const std::string& hostPath, int flags, RegularOpen how, HostFileKind& kind) {
    const int base = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int exclusive = base | O_CREAT | O_EXCL;
    int fd = open(hostPath.c_str(), how == RegularOpen::New ? exclusive : base, 0644);
    if (fd < 0 && errno == ENOENT && how == RegularOpen::ExistingOrNew)
        fd = open(hostPath.c_str(), exclusive, 0644);
    if (fd < 0) {
        const int error = errno;
        // A link (ELOOP), or a name made meanwhile (EEXIST): what is there now.
        kind = KindOfHostFile(hostPath);
        if (kind == HostFileKind::Regular && how != RegularOpen::New)
            kind = HostFileKind::Missing;
        errno = error;
        return -1;
    }
    kind = KindOfOpenFile(fd);
    if (kind != HostFileKind::Regular) {
        close(fd);
        return -1;
    }
    // Not blocking was for the open alone.
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0)
        static_cast<void>(fcntl(fd, F_SETFL, status & ~O_NONBLOCK));
    return fd;
}

ProcessLock::~ProcessLock() {
    Release();
}

ProcessLock::Outcome ProcessLock::Take(std::string_view dosPath) {
    Release();
    holder_ = 0;
    kind_ = HostFileKind::Missing;
    const ResolvedPath resolved = ResolvePath(dosPath);
    if (resolved.Error != 0 && resolved.Error != ErrFileNotFound)
        return Outcome::Failed;
    // A holder removes the file before it lets go: a lock taken on a file that is no longer
    // the one of the path is dropped and taken again on the file there now.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = OpenRegularFile(resolved.Host, O_RDWR, RegularOpen::ExistingOrNew, kind_);
        if (fd < 0)
            return kind_ == HostFileKind::Missing ? Outcome::Failed : Outcome::NotAFile;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            if (held)
                holder_ = ReadHolderId(fd);
            close(fd);
            return held ? Outcome::Held : Outcome::Failed;
        }
        struct stat opened {};
        struct stat named {};
        if (fstat(fd, &opened) == 0 && lstat(resolved.Host.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            fd_ = fd;
            hostPath_ = resolved.Host;
            device_ = opened.st_dev;
            inode_ = opened.st_ino;
            WriteHolderId(fd_);
            return Outcome::Taken;
        }
        close(fd);
    }
    return Outcome::Failed;
}

void ProcessLock::Release() {
    if (fd_ < 0)
        return;
    // Removed while still held, and only when the path still names the lock's own file.
    struct stat named {};
    if (lstat(hostPath_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_)
        unlink(hostPath_.c_str());
    close(fd_);
    fd_ = -1;
    hostPath_.clear();
}

FileEditLock::FileEditLock(std::string_view dosPath, Wait wait) {
    const ResolvedPath resolved = ResolvePath(dosPath);
    if (resolved.Error != 0)
        return;
    const int fd = open(resolved.Host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const HostFileKind kind = KindOfOpenFile(fd);
    if (kind != HostFileKind::Regular && kind != HostFileKind::HardLink) {
        close(fd);
        return;
    }
    // Break signals interrupt the wait; a break pending ends it as a run-time error.
    while (flock(fd, wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK && wait == Wait::No)
            busy_ = true;
        if (errno != EINTR) {
            close(fd);
            return;
        }
        try {
            CheckBreak();
        } catch (...) {
            close(fd);
            throw;
        }
    }
    fd_ = fd;
}

FileEditLock::~FileEditLock() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace dos
