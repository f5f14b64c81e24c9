/*
 * Counts the layer's file operations and makes a chosen one fail, and separately records host
 * changes for replay. A test arms a fault, the layer asks the matching MustFail function before
 * each operation, and that call advances the counter and compares it with the armed number. All of
 * it lives in the one unlocked faults object, so the counting belongs to a single thread. The
 * NoteHost functions run after a change has been made, since they read the resulting state back
 * from the host.
 */
#include "platform/fault_injection.h"

#include "platform/process.h"
#include "platform/run_error.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace dos {

namespace {
// The faults armed and the operations counted since ResetFaults.
struct FaultCounts {
    int ChangeCount = 0;
    // This and the other armed numbers are absolute values of their counter, not distances still
    // to go.
    int FailingChange = 0;  // 0: none
    int64_t BytesLeft = -1; // -1: the disk never fills
    int BreakingChange = 0; // 0: none
    int ReadCount = 0;
    int FailingRead = 0;   // 0: none
    int KillingChange = 0; // 0: none
    int JournalWriteCount = 0;
    int FailingJournalWrite = 0; // 0: none
    int OpenCount = 0;
    int FailingOpen = 0; // 0: none
    int OpenError = 0;   // the host errno the failing opening gets
    int LookupCount = 0;
    int FailingLookup = 0; // 0: none
    int LookupError = 0;
};

// The record of the host's changes for a model of the disk; ResetFaults leaves it, so that
// a test may arm faults while it records.
struct HostEventRecord {
    bool On = false;
    bool FlushesSkipped = false;
    std::vector<HostEvent> Events;
};

struct FaultState {
    FaultCounts Counts;
    HostEventRecord Record;
    int ReadsHeld = 0; // ReadsCountedLater objects alive; ResetFaults leaves it to them
};

// Counts and a vector of events: safe to destroy with the other file-scope objects, since
// the layer is done with files once main has returned (no worker thread outlives the work
// that started it).
FaultState faults;

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The host path an open file was opened by.
std::string PathOfDescriptor(int fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink does not terminate the text, so the string is built from the returned length; on
    // failure the path is empty.
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// With a null st the event keeps Mode 0 and ModifiedNs 0.
void Note(HostEvent event, const struct stat* st) {
    if (st != nullptr) {
        event.Mode = st->st_mode & 07777;
        event.ModifiedNs = Nanoseconds(st->st_mtim);
    }
    faults.Record.Events.push_back(std::move(event));
}

void NoteByDescriptor(HostEventType type, int fd, int64_t offset, std::string bytes) {
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    HostEvent event;
    event.Type = type;
    event.Path = PathOfDescriptor(fd);
    // A truncation is recorded with the size the file has now; the offset passed in serves only if
    // fstat failed.
    event.Offset = type == HostEventType::Truncate && known ? st.st_size : offset;
    event.Bytes = std::move(bytes);
    Note(std::move(event), known ? &st : nullptr);
}
} // namespace

void ResetFaults() {
    faults.Counts = FaultCounts{};
}

void FailChangeNumber(int n) {
    // Turns "n-th from now" into an absolute count: after 7 changes, n = 2 arms number 9, so the
    // next change passes and the one after it fails. Zero or a negative n disarms. The other
    // arming functions work the same way on their own counters.
    faults.Counts.FailingChange = n > 0 ? faults.Counts.ChangeCount + n : 0;
}

void DiskFullAfter(int64_t bytes) {
    faults.Counts.BytesLeft = bytes < 0 ? -1 : bytes;
}

void BreakAtChange(int n) {
    faults.Counts.BreakingChange = n > 0 ? faults.Counts.ChangeCount + n : 0;
}

void FailReadNumber(int n) {
    faults.Counts.FailingRead = n > 0 ? faults.Counts.ReadCount + n : 0;
}

void KillAtChange(int n) {
    faults.Counts.KillingChange = n > 0 ? faults.Counts.ChangeCount + n : 0;
}

void FailJournalWrite(int n) {
    faults.Counts.FailingJournalWrite = n > 0 ? faults.Counts.JournalWriteCount + n : 0;
}

void FailOpenNumber(int n, int hostError) {
    faults.Counts.FailingOpen = n > 0 ? faults.Counts.OpenCount + n : 0;
    faults.Counts.OpenError = hostError;
}

void FailLookupNumber(int n, int hostError) {
    faults.Counts.FailingLookup = n > 0 ? faults.Counts.LookupCount + n : 0;
    faults.Counts.LookupError = hostError;
}

int ChangeCount() {
    return faults.Counts.ChangeCount;
}

// Counts first, so the first change after a reset is number 1. The kill is tested before the break
// and the failure, and a break does not return: the same change can still be made to fail below.
bool ChangeMustFail() {
    ++faults.Counts.ChangeCount;
    if (faults.Counts.KillingChange != 0 &&
        faults.Counts.ChangeCount == faults.Counts.KillingChange) {
        // SIGKILL cannot be caught, so no destructor or exit handler runs and data still buffered
        // in the process is lost, as in a sudden death.
        kill(getpid(), SIGKILL);
        _exit(137); // not reached
    }
    if (faults.Counts.BreakingChange != 0 &&
        faults.Counts.ChangeCount == faults.Counts.BreakingChange) {
        faults.Counts.BreakingChange = 0;
        RaiseBreakForTesting();
    }
    if (faults.Counts.FailingChange == 0 ||
        faults.Counts.ChangeCount != faults.Counts.FailingChange)
        return false;
    faults.Counts.FailingChange = 0;
    return true;
}

int64_t BytesAllowed(int64_t n) {
    if (faults.Counts.BytesLeft < 0 || n <= 0)
        return n;
    // A write may be cut short: with 100 bytes left, two writes of 60 are allowed 60 and then 40,
    // and later ones 0. Taking the minimum keeps BytesLeft from going below 0, which would mean a
    // disk that never fills.
    int64_t allowed = std::min(n, faults.Counts.BytesLeft);
    faults.Counts.BytesLeft -= allowed;
    return allowed;
}

int ReadCount() {
    return faults.Counts.ReadCount;
}

int LookupCount() {
    return faults.Counts.LookupCount;
}

int LookupMustFail() {
    ++faults.Counts.LookupCount;
    if (faults.Counts.FailingLookup == 0 ||
        faults.Counts.LookupCount != faults.Counts.FailingLookup)
        return 0;
    faults.Counts.FailingLookup = 0;
    // The armed error must not be 0, since callers take 0 as leave to go ahead; OpenMustFail has
    // the same rule.
    return faults.Counts.LookupError;
}

int OpenCount() {
    return faults.Counts.OpenCount;
}

int OpenMustFail() {
    ++faults.Counts.OpenCount;
    if (faults.Counts.FailingOpen == 0 || faults.Counts.OpenCount != faults.Counts.FailingOpen)
        return 0;
    faults.Counts.FailingOpen = 0;
    return faults.Counts.OpenError;
}

bool ReadMustFail() {
    // Returns before counting, so a held read does not move the number at which the armed failure
    // falls.
    if (faults.ReadsHeld > 0)
        return false;
    ++faults.Counts.ReadCount;
    if (faults.Counts.FailingRead == 0 || faults.Counts.ReadCount != faults.Counts.FailingRead)
        return false;
    faults.Counts.FailingRead = 0;
    return true;
}

void CountReadsMadeAhead(uint32_t reads) {
    // Replays the reads one by one, so that a failure armed for the middle of the batch is still
    // met. While a ReadsCountedLater is alive this counts nothing.
    for (uint32_t i = 0; i < reads; ++i) {
        if (ReadMustFail())
            RunError(ErrDiskRead);
    }
}

ReadsCountedLater::ReadsCountedLater() {
    // A counter rather than a flag, so that nested holders work: reads count again only when the
    // last one is gone.
    ++faults.ReadsHeld;
}

ReadsCountedLater::~ReadsCountedLater() {
    --faults.ReadsHeld;
}

bool JournalWriteMustFail() {
    // Journal writes have their own counter, so they do not shift the numbering of the changes.
    ++faults.Counts.JournalWriteCount;
    if (faults.Counts.FailingJournalWrite == 0 ||
        faults.Counts.JournalWriteCount != faults.Counts.FailingJournalWrite)
        return false;
    faults.Counts.FailingJournalWrite = 0;
    return true;
}

void RecordHostEvents(bool on) {
    faults.Record.On = on;
    // Cleared on stopping as well as on starting, so the events must be taken before recording is
    // turned off.
    faults.Record.Events.clear();
}

std::vector<HostEvent> TakeHostEvents() {
    // Leaves an empty list behind and does not change whether recording is on, so events can be
    // taken in batches.
    return std::exchange(faults.Record.Events, {});
}

void SkipFlushes(bool on) {
    faults.Record.FlushesSkipped = on;
}

bool FlushesSkipped() {
    return faults.Record.FlushesSkipped;
}

void NoteHostWrite(int fd, const char* data, size_t count) {
    if (!faults.Record.On || count == 0)
        return;
    // The descriptor already stands after the written bytes, so the start is found by going back:
    // position 1500 after 500 bytes gives offset 1000. This must run before anything else moves
    // the position.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    NoteByDescriptor(HostEventType::Write, fd,
                     static_cast<int64_t>(end) - static_cast<int64_t>(count),
                     std::string(data, count));
}

void NoteHostTruncate(int fd) {
    if (faults.Record.On)
        NoteByDescriptor(HostEventType::Truncate, fd, 0, {});
}

void NoteHostSync(int fd) {
    if (faults.Record.On)
        NoteByDescriptor(HostEventType::SyncFile, fd, 0, {});
}

void NoteHostEvent(HostEventType type, const std::string& path, const std::string& target) {
    if (!faults.Record.On)
        return;
    HostEvent event;
    event.Type = type;
    event.Path = path;
    event.Target = target;
    struct stat st {};
    // After a rename the entry is found under its new name. lstat describes a symbolic link
    // itself, not what it points to; for a removed entry it fails, and the event goes without mode
    // and time.
    const std::string& now = type == HostEventType::Rename ? target : path;
    Note(std::move(event), lstat(now.c_str(), &st) == 0 ? &st : nullptr);
}

} // namespace dos
