#include "platform/host_caches.h"

#include "platform/directory_watch.h"
#include "platform/host_path.h"

#include <time.h>

#include <array>

namespace dos {

namespace {

constexpr int64_t NsPerSecond = 1000000000LL;
// Stamps without a fraction of a second may come from a file system that keeps two-second
// stamps; finer ones still come from the kernel's coarse clock, which lags the host's by up
// to a clock tick (kept well above the longest tick).
constexpr int64_t WholeSecondGranularity = 2 * NsPerSecond;
constexpr int64_t ClockTickMargin = 20 * 1000000LL;

constexpr size_t RegisteredLimit = 4;

struct HostCaches {
    bool Enabled = true;
    int64_t TestGranularity = 0; // 0: the host's own
    std::array<ForgetCache, RegisteredLimit> Registered{};
    size_t RegisteredCount = 0;
};

// Plain data and function pointers: safe to destroy with the other file-scope objects (the
// caches themselves are forgotten at the end of RunMain).
HostCaches caches;

int64_t GranularityOf(int64_t stampNs) {
    if (caches.TestGranularity > 0)
        return caches.TestGranularity;
    return stampNs % NsPerSecond == 0 ? WholeSecondGranularity : 0;
}

} // namespace

bool CachesEnabled() {
    return caches.Enabled;
}

void SetCachesEnabled(bool enabled) {
    caches.Enabled = enabled;
    ForgetCaches();
}

void ForgetCaches() {
    ForgetLookupCaches();
    ForgetWriteNumbers();
    for (size_t i = 0; i < caches.RegisteredCount; ++i)
        caches.Registered[i]();
}

void ResetCaches() {
    ForgetCaches();
    caches = HostCaches{};
    SetWatchesForTesting(true);
}

void RegisterCache(ForgetCache forget) {
    for (size_t i = 0; i < caches.RegisteredCount; ++i)
        if (caches.Registered[i] == forget)
            return;
    if (caches.RegisteredCount < RegisteredLimit)
        caches.Registered[caches.RegisteredCount++] = forget;
}

int64_t CacheMomentNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * NsPerSecond + now.tv_nsec;
}

int64_t ObservedStampNs(const timespec& stamp) {
    const int64_t ns = stamp.tv_sec * NsPerSecond + stamp.tv_nsec;
    if (caches.TestGranularity > 0)
        return ns - ns % caches.TestGranularity;
    return ns;
}

bool StampsSettled(int64_t modifiedNs, int64_t changedNs, int64_t momentNs) {
    const int64_t latest = modifiedNs > changedNs ? modifiedNs : changedNs;
    return latest + GranularityOf(modifiedNs) + ClockTickMargin < momentNs &&
           latest + GranularityOf(changedNs) + ClockTickMargin < momentNs;
}

void SetStampGranularityForTesting(int64_t granularityNs) {
    caches.TestGranularity = granularityNs > 0 ? granularityNs : 0;
    ForgetCaches();
}

} // namespace dos
