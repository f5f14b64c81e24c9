#include "platform/fault_injection.h"

#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace dos {

namespace {
int changeCount = 0;
int failingChange = 0;  // 0: none
int64_t bytesLeft = -1; // -1: the disk never fills
int breakingChange = 0; // 0: none
int readCount = 0;
int failingRead = 0;   // 0: none
int killingChange = 0; // 0: none
int journalWriteCount = 0;
int failingJournalWrite = 0; // 0: none
int openCount = 0;
int failingOpen = 0; // 0: none
int openError = 0;   // the host errno the failing opening gets
int lookupCount = 0;
int failingLookup = 0; // 0: none
int lookupError = 0;

struct HostEventLog {
    bool On = false;
    bool FlushesSkipped = false;
    std::vector<HostEvent> Events;
};
HostEventLog& EventLog() {
    static HostEventLog* log = new HostEventLog;
    return *log;
}

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The host path an open file was opened by.
std::string PathOfDescriptor(int fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void Note(HostEvent event, const struct stat* st) {
    if (st != nullptr) {
        event.Mode = st->st_mode & 07777;
        event.ModifiedNs = Nanoseconds(st->st_mtim);
    }
    EventLog().Events.push_back(std::move(event));
}

void NoteByDescriptor(HostEventType type, int fd, int64_t offset, std::string bytes) {
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    HostEvent event;
    event.Type = type;
    event.Path = PathOfDescriptor(fd);
    event.Offset = type == HostEventType::Truncate && known ? st.st_size : offset;
    event.Bytes = std::move(bytes);
    Note(std::move(event), known ? &st : nullptr);
}
} // namespace

void ResetFaults() {
    changeCount = 0;
    failingChange = 0;
    bytesLeft = -1;
    breakingChange = 0;
    readCount = 0;
    failingRead = 0;
    killingChange = 0;
    journalWriteCount = 0;
    failingJournalWrite = 0;
    openCount = 0;
    failingOpen = 0;
    openError = 0;
    lookupCount = 0;
    failingLookup = 0;
    lookupError = 0;
}

void FailChangeNumber(int n) {
    failingChange = n > 0 ? changeCount + n : 0;
}

void DiskFullAfter(int64_t bytes) {
    bytesLeft = bytes < 0 ? -1 : bytes;
}

void BreakAtChange(int n) {
    breakingChange = n > 0 ? changeCount + n : 0;
}

void FailReadNumber(int n) {
    failingRead = n > 0 ? readCount + n : 0;
}

void KillAtChange(int n) {
    killingChange = n > 0 ? changeCount + n : 0;
}

void FailJournalWrite(int n) {
    failingJournalWrite = n > 0 ? journalWriteCount + n : 0;
}

void FailOpenNumber(int n, int hostError) {
    failingOpen = n > 0 ? openCount + n : 0;
    openError = hostError;
}

void FailLookupNumber(int n, int hostError) {
    failingLookup = n > 0 ? lookupCount + n : 0;
    lookupError = hostError;
}

int ChangeCount() {
    return changeCount;
}

bool ChangeMustFail() {
    ++changeCount;
    if (killingChange != 0 && changeCount == killingChange) {
        kill(getpid(), SIGKILL);
        _exit(137); // not reached
    }
    if (breakingChange != 0 && changeCount == breakingChange) {
        breakingChange = 0;
        RaiseBreakForTesting();
    }
    if (failingChange == 0 || changeCount != failingChange)
        return false;
    failingChange = 0;
    return true;
}

int64_t BytesAllowed(int64_t n) {
    if (bytesLeft < 0 || n <= 0)
        return n;
    int64_t allowed = std::min(n, bytesLeft);
    bytesLeft -= allowed;
    return allowed;
}

int ReadCount() {
    return readCount;
}

int LookupCount() {
    return lookupCount;
}

int LookupMustFail() {
    ++lookupCount;
    if (failingLookup == 0 || lookupCount != failingLookup)
        return 0;
    failingLookup = 0;
    return lookupError;
}

int OpenCount() {
    return openCount;
}

int OpenMustFail() {
    ++openCount;
    if (failingOpen == 0 || openCount != failingOpen)
        return 0;
    failingOpen = 0;
    return openError;
}

bool ReadMustFail() {
    ++readCount;
    if (failingRead == 0 || readCount != failingRead)
        return false;
    failingRead = 0;
    return true;
}

bool JournalWriteMustFail() {
    ++journalWriteCount;
    if (failingJournalWrite == 0 || journalWriteCount != failingJournalWrite)
        return false;
    failingJournalWrite = 0;
    return true;
}

void RecordHostEvents(bool on) {
    EventLog().On = on;
    EventLog().Events.clear();
}

std::vector<HostEvent> TakeHostEvents() {
    return std::exchange(EventLog().Events, {});
}

void SkipFlushes(bool on) {
    EventLog().FlushesSkipped = on;
}

bool FlushesSkipped() {
    return EventLog().FlushesSkipped;
}

void NoteHostWrite(int fd, const char* data, size_t count) {
    if (!EventLog().On || count == 0)
        return;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    NoteByDescriptor(HostEventType::Write, fd,
                     static_cast<int64_t>(end) - static_cast<int64_t>(count),
                     std::string(data, count));
}

void NoteHostTruncate(int fd) {
    if (EventLog().On)
        NoteByDescriptor(HostEventType::Truncate, fd, 0, {});
}

void NoteHostSync(int fd) {
    if (EventLog().On)
        NoteByDescriptor(HostEventType::SyncFile, fd, 0, {});
}

void NoteHostEvent(HostEventType type, const std::string& path, const std::string& target) {
    if (!EventLog().On)
        return;
    HostEvent event;
    event.Type = type;
    event.Path = path;
    event.Target = target;
    struct stat st {};
    const std::string& now = type == HostEventType::Rename ? target : path;
    Note(std::move(event), lstat(now.c_str(), &st) == 0 ? &st : nullptr);
}

} // namespace dos
