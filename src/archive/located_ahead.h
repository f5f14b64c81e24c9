// Members located ahead of their turn, for decoders that read them beside the calling
// thread: while this lives, the header reads that locate them are not counted by the fault
// seam (the calls in turn read and count each header where they always did), and when it
// goes each archive has the current header it had before. So the reads the seam counts, and
// their order, are those of one thread working through the members in turn.
#pragma once
#include "archive/lha_archive.h"

#include "platform/fault_injection.h"

#include <cstdint>
#include <span>
#include <vector>

class MemberSource;

class LocatedAhead {
  public:
    explicit LocatedAhead(std::span<MemberSource* const> members);
    ~LocatedAhead();
    LocatedAhead(const LocatedAhead&) = delete;
    LocatedAhead& operator=(const LocatedAhead&) = delete;

  private:
    struct CurrentHeader {
        LhaArchive* Archive = nullptr;
        HeaderStatus State = HeaderStatus::NoHeader;
        int32_t Offset = 0;
    };

    dos::ReadsCountedLater uncounted_;
    std::vector<CurrentHeader> current_;
};
