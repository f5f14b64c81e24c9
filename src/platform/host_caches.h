// The caches of what the host showed: the DOS layer's listings of mixed-case names, its
// directories known to resolve by exact names and the numbers of its writes, and caches
// above the layer that register here (such as a file's text kept in memory). One switch
// turns them all off, one call forgets them all (the directory watches that keep listings
// trusted go with them), and one rule says when a time stamp that has not changed may be
// taken for "nothing changed".
#pragma once
#include <sys/stat.h>

#include <cstdint>

namespace dos {

// On by default. Turning them off forgets everything kept; nothing is kept until they are
// turned on again.
bool CachesEnabled();
void SetCachesEnabled(bool enabled);
void ForgetCaches();
// Back to the start: every cache forgotten, none registered, the caches on, the host's own
// time stamps and directory watches.
void ResetCaches();

// A cache above the layer: its forget function runs whenever the caches are forgotten or
// turned off. Registering the same function again does nothing.
using ForgetCache = void (*)();
void RegisterCache(ForgetCache forget);

// The host's clock in nanoseconds, for the moment a cache reads what it keeps (taken
// before the reading).
int64_t CacheMomentNs();
// A time stamp as the layer observes it (see SetStampGranularityForTesting), in nanoseconds.
int64_t ObservedStampNs(const timespec& stamp);
// Whether what was read at `momentNs` may be trusted while an entry's modification and
// change times stay as they were: both must be older than the moment by more than the file
// system's granularity. A change within the same clock tick as the reading may leave the
// times as they were (a file system with whole-second stamps, the kernel's coarse clock).
bool StampsSettled(int64_t modifiedNs, int64_t changedNs, int64_t momentNs);

// Tests: a file system whose time stamps have the given granularity (observed stamps are
// cut down to a multiple of it); 0: the host's own.
void SetStampGranularityForTesting(int64_t granularityNs);

} // namespace dos
