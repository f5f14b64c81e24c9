/*
 * Runs a producer and a consumer over a bounded ring: Work decodes the jobs in order and Put
 * stores their blocks at tail_, while Serve takes them at head_ through Next and gives each slot
 * back through Release. mutex_ guards head_, tail_, skipTo_ and stop_, but not the reading of a
 * block's bytes. jobs_ is complete before the worker starts and stays unchanged, so both threads
 * read it without the lock.
 */
#include "archive/extract_ahead.h"

#include "archive/file_source.h"
#include "archive/located_ahead.h"

#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/progress_row.h"
#include "platform/run_error.h"

#include <cstring>

ExtractAhead::ExtractAhead(LhaArchive& archive, std::span<MemberSource* const> members)
    : archive_(archive) {
    // Ahead of one member alone only its own writes would overlap its decoding: not worth
    // a thread and its blocks.
    if (dos::ProcessorCount() < 2 || members.size() < 2)
        return;
    {
        const LocatedAhead located(members);
        for (MemberSource* member : members) {
            MemberData data;
            // A member of another archive, or one that cannot be located, gets no job; Serve then
            // finds no match for it and answers false.
            if (member->OwnerArchive == &archive && member->Locate(data) == Outcome::Success)
                jobs_.push_back(data);
        }
    }
    if (jobs_.size() < 2)
        return;
    space_ = std::make_unique<MemberWorkspace>();
    ring_ = std::make_unique<Block[]>(RingBlocks);
    worker_.emplace([this] { Work(); });
    if (!worker_->Started())
        worker_.reset();
    else
        archive_.Ahead = this;
}

// The stop flag is set under the lock and then announced, so a worker waiting in Put for a free
// slot wakes and can be joined.
ExtractAhead::~ExtractAhead() {
    if (archive_.Ahead == this)
        archive_.Ahead = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    emptied_.notify_all();
}

bool ExtractAhead::Serve(LhaArchive& archive, const ExtractWriter& writer, uint16_t& crc,
                         Outcome& decoded) {
    const MemberData current = archive.CurrentData();
    // The search only goes forward: once job 2 is served, served_ is 3 and a request for job 0
    // finds nothing.
    size_t job = served_;
    while (job < jobs_.size() && jobs_[job].Offset != current.Offset)
        ++job;
    if (job == jobs_.size())
        return false;
    PassOver(job);
    // Advanced before any block is written, so a member broken off by an exception is not resumed;
    // the next PassOver drops its leftover blocks.
    served_ = job + 1;
    dos::ProgressMeter progress(current.OriginalSize);
    const ExtractDelivery deliver{archive, writer, crc, progress};
    decoded = Outcome::Success;
    for (int32_t left = BlocksOf(current.OriginalSize); left > 0; --left) {
        dos::CheckBreak();
        const Block& block = Next();
        // The slot is given back on every way out of the loop body, including the break and an
        // exception from the writer.
        struct Releaser {
            ExtractAhead& Ahead;
            ~Releaser() { Ahead.Release(); }
        } releaser{*this};
        ReplayReads(block);
        if (block.Damaged) {
            decoded = Outcome::Failure;
            break;
        }
        deliver(block.Bytes, block.Count);
    }
    return true;
}

// The reads that a decoding in place would have made for this block, each put to the fault
// seam in turn, and a read that failed on the worker: each fails here as it would in place.
void ExtractAhead::ReplayReads(const Block& block) {
    dos::CountReadsMadeAhead(block.Loads);
    if (block.ReadFailed)
        dos::RunError(dos::ErrDiskRead);
}

// The blocks of the jobs before this one go unused, and the worker leaves them.
void ExtractAhead::PassOver(size_t job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        skipTo_ = job;
        // Blocks lie in the ring in job order, so dropping stops at the first one that is still
        // wanted.
        while (tail_ > head_ && ring_[head_ % RingBlocks].Job < job)
            ++head_;
    }
    emptied_.notify_all();
}

const ExtractAhead::Block& ExtractAhead::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [this] { return tail_ > head_; });
    // The reference stays good without the lock, because Put cannot reuse this slot until Release
    // advances head_.
    return ring_[head_ % RingBlocks];
}

void ExtractAhead::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++head_;
    }
    emptied_.notify_all();
}

void ExtractAhead::Work() {
    for (size_t job = 0; job < jobs_.size(); ++job) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                return;
            job = std::max(job, skipTo_);
        }
        if (job >= jobs_.size())
            return;
        auto proceed = [&] { return !Abandoned(job); };
        auto take = [&](const uint8_t* bytes, size_t n, uint32_t loads, bool readFailed) {
            Put(job, bytes, n, loads, readFailed, false);
        };
        ProducedAt result;
        // A failure after abandonment is no damage, so only a job still wanted gets the closing
        // block without bytes.
        if (ProduceAt(archive_.ArchiveFile, jobs_[job], *space_, proceed, take, result) ==
                Outcome::Failure &&
            !Abandoned(job))
            Put(job, nullptr, 0, result.LoadsAfter, result.ReadFailed, true);
    }
}

bool ExtractAhead::Abandoned(size_t job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stop_ || job < skipTo_;
}

// Waits for room in the ring; nothing is put for a job abandoned meanwhile.
void ExtractAhead::Put(size_t job, const uint8_t* bytes, size_t count, uint32_t loads,
                       bool readFailed, bool damaged) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With head_ 5 and tail_ 9 the ring is full; one Release makes head_ 6, and the new block goes
    // into slot 9 % 4 = 1.
    emptied_.wait(lock, [&] { return stop_ || job < skipTo_ || tail_ - head_ < RingBlocks; });
    if (stop_ || job < skipTo_)
        return;
    Block& block = ring_[tail_ % RingBlocks];
    block.Job = job;
    block.Count = static_cast<uint32_t>(count);
    block.Loads = loads;
    block.ReadFailed = readFailed;
    block.Damaged = damaged;
    // The closing block of a damaged member passes a null pointer, which memcpy must not be given
    // even for zero bytes.
    if (count > 0)
        std::memcpy(block.Bytes, bytes, count);
    ++tail_;
    lock.unlock();
    filled_.notify_one();
}
