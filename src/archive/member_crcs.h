// The content CRCs of many members of an open archive, computed side by side ahead of the
// calls of Crcs that ask for them: the members are decoded at once on several cores (the
// calling thread among them), each by a decoder of its own that reads the archive at the
// member's own position, and each result is kept in its source as Crcs keeps it. Only what
// Crcs would keep is kept: a member that is damaged, cannot be read or is cut short by a
// break is left for its own Crcs to compute and report in turn, so that what the callers
// write is the same either way. Nothing here writes a line. A break that arrives meanwhile
// stops the work and is taken at its end (run-time error 255).
#pragma once
#include <cstddef>
#include <span>

class MemberSource;

// At most this many decoders at once: each beside the calling thread holds about 50 KB of
// tables and blocks and 16 KB of its stack, which the program's memory budget of 1 MB
// leaves room for once (a third decoder takes the peak above it now and then).
inline constexpr unsigned MaxCrcWorkers = 2;

// How many decoders share `members` members on this host; 1 (none beside the calling
// thread): the calls of Crcs compute them one after another, as they always did.
unsigned CrcWorkerCount(size_t members);

// The sources' members, in this order, those not yet known; a source named twice counts once.
void PrecomputeMemberCrcs(std::span<MemberSource* const> sources);
