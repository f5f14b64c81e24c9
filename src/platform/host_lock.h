// Locks between processes on host files, and what a host path names. A lock lives in an
// open file of its own: the kernel drops it when that file is closed or the process ends,
// however it ends, so a killed process never leaves a lock behind.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// What a host path names itself; a symbolic link is not followed.
enum class HostFileKind : uint8_t {
    Missing,
    Regular,  // a regular file of one name
    HardLink, // a regular file with further names
    Link,     // a symbolic link
    Fifo,
    Device,
    Directory,
    Socket,
    Other,
};

HostFileKind KindOfHostFile(const std::string& hostPath);
// The kind of an open file.
HostFileKind KindOfOpenFile(int fd);
// The kind as the lines that name it say it: "a symbolic link", "a FIFO", ...
const char* HostFileKindText(HostFileKind kind);

// Opens a file that must be a regular file of one name, never through a link and never
// blocking (a FIFO opens and is refused): an existing one, an existing one or else a new
// one, or only a new one, made exclusively so that nothing placed meanwhile is written
// through. The descriptor; or -1 with `kind` naming what the path is (Regular: a file in
// the way of a new one), or Missing with errno set when it failed for another reason.
enum class RegularOpen : uint8_t { Existing, ExistingOrNew, New };
int OpenRegularFile(const std::string& hostPath, int flags, RegularOpen how, HostFileKind& kind);

// A lock file: held by at most one process at a time. The holder writes its process id
// into the file, so that a process refused can name it, and removes the file when it lets
// go; a process killed leaves the file, and the lock goes with the process.
class ProcessLock {
  public:
    enum class Outcome : uint8_t { Taken, Held, NotAFile, Failed };

    ProcessLock() = default;
    ~ProcessLock(); // releases the lock
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Takes the lock of the file at the DOS path without waiting, making the file when it
    // is missing. After Held, HolderId() is the process holding it (0
    // when unknown); after NotAFile, FoundKind() says what the path is.
    Outcome Take(std::string_view dosPath);
    void Release();
    bool Taken() const { return fd_ >= 0; }
    long HolderId() const { return holder_; }
    HostFileKind FoundKind() const { return kind_; }

  private:
    int fd_ = -1;
    std::string hostPath_;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    long holder_ = 0;
    HostFileKind kind_ = HostFileKind::Missing;
};

// An exclusive lock on an existing regular file while this process reads, changes and
// rewrites it in place; another process's edit of the same file waits for it. Without such
// a file (missing, not regular) nothing is locked and the edit goes on as it would. A break
// while waiting is taken (run-time error 255). Without waiting, a lock another process
// holds is not taken, and Busy says so.
class FileEditLock {
  public:
    enum class Wait : uint8_t { Yes, No };
    explicit FileEditLock(std::string_view dosPath, Wait wait = Wait::Yes);
    ~FileEditLock();
    FileEditLock(const FileEditLock&) = delete;
    FileEditLock& operator=(const FileEditLock&) = delete;
    bool Locked() const { return fd_ >= 0; }
    bool Busy() const { return busy_; }

  private:
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace dos
