#include "platform/disk_sync.h"

#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/host_path.h"
#include "platform/run_error.h"
#include "platform/worker_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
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

namespace {

// The files an installation makes are written back by a worker beside the main thread, in
// the order closed: each file's data is written to the device and waited for there, and
// after every PreDrainBytes of it a flush of the device's cache (fdatasync of the file last
// written) brings what the device holds so far to the disk. Durable installations spend
// most of their flush time waiting for the device to drain what it was given; drained in
// steps while the installation goes on, little is left for the flush before the commit.
// None of it is a promise: the protocol's own flushes are made as before, and a write-back
// that fails, or a file the queue has no room for (written back by the main thread then,
// without waiting), changes nothing the protocol relies on.
class WriteBack {
  public:
    WriteBack() = default;
    // At the process's end the worker, if one is still running, drops what it holds and is
    // joined: it touches nothing but this object's members.
    ~WriteBack() { End(); }
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;

    // False when the caller is to start the file's write-back itself: one of the first
    // files (a worker pays for many), one processor, no thread, a full queue, or a process
    // forked from the one whose worker it was.
    bool Hand(int fd) {
        if (worker_ != nullptr && owner_ != getpid())
            return false; // the worker did not come along into this process
        if (worker_ == nullptr) {
            if (++inline_ <= InlineFiles || ProcessorCount() < 2)
                return false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = false;
            }
            worker_ = new WorkerThread([this] { Serve(); });
            owner_ = getpid();
            if (!worker_->Started()) {
                delete worker_;
                worker_ = nullptr;
                return false;
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (count_ == Slots)
            return false;
        // Its own descriptor, which no program started meanwhile inherits.
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return false;
        fds_[(head_ + count_) % Slots] = copy;
        ++count_;
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // The worker drops what it still holds and ends; End waits for it.
    void Stop() {
        if (worker_ == nullptr || owner_ != getpid())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
    }
    void End() {
        Stop();
        if (worker_ == nullptr || owner_ != getpid())
            return;
        delete worker_; // joins
        worker_ = nullptr;
    }

  private:
    static constexpr size_t Slots = 64;
    static constexpr int64_t PreDrainBytes = 4 * 1024 * 1024;
    static constexpr int InlineFiles = 8;

    void Serve() {
        int64_t undrained = 0;
        while (true) {
            int fd = -1;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return count_ > 0 || stopping_; });
                if (stopping_) {
                    for (; count_ > 0; --count_, head_ = (head_ + 1) % Slots)
                        close(fds_[head_]);
                    return;
                }
                fd = fds_[head_];
                head_ = (head_ + 1) % Slots;
                --count_;
            }
            sync_file_range(fd, 0, 0,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER);
            if (struct stat st{}; fstat(fd, &st) == 0)
                undrained += st.st_size;
            if (undrained >= PreDrainBytes) {
                static_cast<void>(fdatasync(fd));
                undrained = 0;
            }
            close(fd);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    int fds_[Slots] = {};
    size_t head_ = 0;
    size_t count_ = 0;
    bool stopping_ = false;
    WorkerThread* worker_ = nullptr; // main thread only
    pid_t owner_ = 0;
    int inline_ = 0; // files written back by the main thread before the worker started
};

// The write-back of this process: at file scope, made before the program starts and
// destroyed after its exit procedure.
WriteBack writeBack;

} // namespace

void StartWriteBack(int fd) {
    if (FlushesMade() && !writeBack.Hand(fd))
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void EndWriteBack() {
    writeBack.End();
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
    // What the worker still holds is on the disk after the sync, as everything else.
    writeBack.Stop();
    std::vector<dev_t> synced;
    int result = 0;
    for (const std::string& dir : hostDirectories)
        if (const int error = SyncFileSystemOf(dir, synced); error != 0)
            result = error;
    writeBack.End();
    return result;
}

int SyncDrives(const std::vector<std::string>& hostDirectories) {
    writeBack.Stop();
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
    writeBack.End();
    return result;
}

std::string HostDirectoryOf(std::string_view path) {
    const ResolvedPath r = ResolvePath(path);
    if (r.Error != 0 && r.Error != ErrFileNotFound)
        return {};
    return r.ParentHost;
}

} // namespace dos
