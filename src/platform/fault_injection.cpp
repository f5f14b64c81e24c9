#include "platform/fault_injection.h"

#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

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

} // namespace dos
