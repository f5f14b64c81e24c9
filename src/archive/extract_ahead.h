// Extraction with the decoding done ahead on a worker: the caller names the members it is
// about to extract, in order, and while this lives a worker decodes them one after another
// into a ring of blocks, ahead of the writer, while the calling thread writes the blocks
// decoded before. An extraction of a member named later than the last one served is served
// from the ring (the members named between are passed over); the writer's calls, the
// breaks, the progress row and the reads the fault seam sees are those of an extraction made
// in place, in the same order. Every other extraction is made in place.
#pragma once
#include "archive/lha_archive.h"
#include "archive/member_blocks.h"

#include "platform/worker_thread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class MemberSource;

class ExtractAhead {
  public:
    static constexpr size_t RingBlocks = 4;

    // The members' headers are read now, by this thread. On a host of one processor, or for
    // one member, nothing is decoded ahead. The ring's blocks and the worker's stack take
    // about 80 KB.
    ExtractAhead(LhaArchive& archive, std::span<MemberSource* const> members);
    ~ExtractAhead(); // stops the worker; the archive extracts in place again
    ExtractAhead(const ExtractAhead&) = delete;
    ExtractAhead& operator=(const ExtractAhead&) = delete;

    // For LhaArchive::Extract, after the writer's start: false when the current member is
    // not served from here; otherwise its blocks went to the writer, and `decoded` is a
    // failure when its data is damaged.
    bool Serve(LhaArchive& archive, const ExtractWriter& writer, uint16_t& crc, Outcome& decoded);

  private:
    struct Block {
        size_t Job = 0;
        uint32_t Count = 0;
        uint32_t Loads = 0; // blocks of the file read for it
        bool ReadFailed = false;
        bool Damaged = false; // the member's data ends here, undecodable
        uint8_t Bytes[Lh5Decoder::WindowSize];
    };

    void Work();
    bool Abandoned(size_t job);
    void Put(size_t job, const uint8_t* bytes, size_t count, uint32_t loads, bool readFailed,
             bool damaged);
    void PassOver(size_t job);
    const Block& Next();
    void Release();
    static void ReplayReads(const Block& block);

    LhaArchive& archive_;
    std::vector<MemberData> jobs_;
    size_t served_ = 0; // jobs before this one are served or passed over
    std::unique_ptr<MemberWorkspace> space_;
    std::unique_ptr<Block[]> ring_;
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable emptied_;
    size_t head_ = 0; // under mutex_: blocks taken, and blocks put
    size_t tail_ = 0;
    size_t skipTo_ = 0; // jobs before it are not to be decoded
    bool stop_ = false;
    std::optional<dos::WorkerThread> worker_; // last: joined first
};
