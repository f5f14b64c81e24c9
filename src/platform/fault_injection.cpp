#include "platform/fault_injection.h"

#include <algorithm>

namespace dos {

namespace {
int changeCount = 0;
int failingChange = 0;  // 0: none
int64_t bytesLeft = -1; // -1: the disk never fills
} // namespace

void ResetFaults() {
    changeCount = 0;
    failingChange = 0;
    bytesLeft = -1;
}

void FailChangeNumber(int n) {
    failingChange = n > 0 ? changeCount + n : 0;
}

void DiskFullAfter(int64_t bytes) {
    bytesLeft = bytes < 0 ? -1 : bytes;
}

int ChangeCount() {
    return changeCount;
}

bool ChangeMustFail() {
    ++changeCount;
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

} // namespace dos
