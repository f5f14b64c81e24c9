#include "archive/member_crcs.h"

#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"
#include "archive/member_blocks.h"

#include "platform/process.h"
#include "platform/progress_row.h"
#include "platform/run_error.h"
#include "platform/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace {

// One member to compute: where its data lies, then the result.
struct CrcJob {
    MemberSource* Source = nullptr;
    dos::DosFile* File = nullptr;
    int64_t DataOffset = 0;
    int32_t PackedSize = 0;
    int32_t OriginalSize = 0;
    PackMethod Method{};
    uint16_t MemberCrc = 0;
    // Written by the decoder that took the job, read once every decoder has ended.
    bool Computed = false;
    uint16_t Crc16 = 0;
    uint32_t Crc32 = 0;
};

// What one decoder works in, made afresh for each member.
using CrcWorkspace = std::variant<std::monostate, MemberInput, Lh5Decoder>;

// The decoders at work: each takes the next job until none is left or the work stops.
class CrcBatch {
  public:
    CrcBatch(std::vector<CrcJob>& jobs, dos::ProgressMeter& progress)
        : jobs_(jobs), progress_(progress) {}

    // This thread is one of the decoders; returns when all of them have ended.
    void Run(unsigned decoders);

  private:
    void Work(CrcWorkspace& space, bool onMain);
    bool Compute(CrcJob& job, CrcWorkspace& space, bool onMain);
    bool Proceed(bool onMain);
    void Ended();
    void WaitForOthers();
    void ShowProgress();

    std::vector<CrcJob>& jobs_;
    dos::ProgressMeter& progress_; // the calling thread's alone
    int64_t bytesShown_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> bytesDone_{0};
    std::mutex mutex_;
    std::condition_variable ended_;
    unsigned running_ = 0; // workers beside the calling thread, under mutex_
};

// Stops the others when the calling thread leaves early (a fatal error of its own), so
// that waiting for them is short.
struct StopOnLeaving {
    std::atomic<bool>& Stop;
    ~StopOnLeaving() { Stop = true; }
};

void CrcBatch::Run(unsigned decoders) {
    std::vector<std::unique_ptr<CrcWorkspace>> spaces;
    for (unsigned i = 0; i < decoders; ++i)
        spaces.push_back(std::make_unique<CrcWorkspace>());
    std::vector<std::unique_ptr<dos::WorkerThread>> workers; // joined when they go
    const StopOnLeaving stopOnLeaving{stop_};                // before that
    for (unsigned i = 1; i < decoders; ++i) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++running_;
        }
        CrcWorkspace* space = spaces[i].get();
        auto worker = std::make_unique<dos::WorkerThread>([this, space] {
            Work(*space, false);
            Ended();
        });
        if (!worker->Started()) {
            Ended();
            break;
        }
        workers.push_back(std::move(worker));
    }
    Work(*spaces[0], true);
    WaitForOthers();
}

void CrcBatch::Work(CrcWorkspace& space, bool onMain) {
    while (!stop_) {
        const size_t i = next_.fetch_add(1);
        if (i >= jobs_.size())
            return;
        jobs_[i].Computed = Compute(jobs_[i], space, onMain);
    }
}

bool CrcBatch::Compute(CrcJob& job, CrcWorkspace& space, bool onMain) {
    uint16_t check;
    LhaCrc16Init(check);
    Crc16Init(job.Crc16);
    Crc32Init(job.Crc32);
    auto proceed = [&] { return Proceed(onMain); };
    auto take = [&](const uint8_t* block, size_t n) {
        const auto count = static_cast<ptrdiff_t>(n);
        LhaCrc16Update(block, count, check);
        Crc16Update(block, count, job.Crc16);
        Crc32Update(block, count, job.Crc32);
        bytesDone_.fetch_add(count, std::memory_order_relaxed);
    };
    bool produced = false;
    bool readFailed = false;
    if (job.Method == PackMethod::Stored) {
        auto& input = space.emplace<MemberInput>(*job.File, job.OriginalSize, job.DataOffset);
        produced = ProduceStored(input, proceed, take);
        readFailed = input.ReadFailed;
    } else {
        auto& decoder = space.emplace<Lh5Decoder>(*job.File, job.PackedSize, job.DataOffset);
        produced = ProduceLh5(decoder, job.OriginalSize, proceed, take);
        readFailed = decoder.ReadFailed();
    }
    // The calls in turn meet the read error where they always did: nothing more to do here.
    if (readFailed)
        stop_ = true;
    return produced && !readFailed && LhaCrc16Value(check) == job.MemberCrc;
}

bool CrcBatch::Proceed(bool onMain) {
    if (dos::BreakPending())
        stop_ = true;
    if (stop_)
        return false;
    if (onMain)
        ShowProgress();
    return true;
}

void CrcBatch::Ended() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    ended_.notify_one();
}

// The row goes on showing, and a break is noticed, while the last members are decoded.
void CrcBatch::WaitForOthers() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_ > 0) {
        ended_.wait_for(lock, std::chrono::milliseconds(20));
        if (dos::BreakPending())
            stop_ = true;
        ShowProgress();
    }
}

void CrcBatch::ShowProgress() {
    const int64_t done = bytesDone_.load(std::memory_order_relaxed);
    progress_.Add(static_cast<size_t>(done - bytesShown_));
    bytesShown_ = done;
}

// Where the member's data lies, from its header (read by this thread, as every header is);
// false when it has none. A header that cannot be read is left to the member's own calls,
// which meet the error in turn.
bool Locate(MemberSource& source, CrcJob& job) {
    LhaArchive* archive = source.OwnerArchive;
    if (archive == nullptr || !archive->IsOpen())
        return false;
    try {
        archive->GoTo(source.MemberNumber);
    } catch (const dos::RunErrorException&) {
        return false;
    }
    if (archive->HeaderState != HeaderStatus::Valid)
        return false;
    job.Source = &source;
    job.File = &archive->ArchiveFile;
    job.DataOffset = int64_t{archive->HeaderOffset} + archive->HeaderLength;
    job.PackedSize = archive->PackedSize;
    job.OriginalSize = archive->OriginalSize;
    job.Method = archive->Method;
    job.MemberCrc = archive->MemberCrc;
    return true;
}

std::vector<CrcJob> Jobs(std::span<MemberSource* const> sources, int64_t& bytes) {
    std::vector<CrcJob> jobs;
    bytes = 0;
    for (MemberSource* source : sources) {
        const auto same = [source](const CrcJob& job) { return job.Source == source; };
        if (source->CrcKnown || std::any_of(jobs.begin(), jobs.end(), same))
            continue;
        CrcJob job;
        if (!Locate(*source, job))
            continue;
        bytes += job.OriginalSize;
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace

unsigned CrcWorkerCount(size_t members) {
    return static_cast<unsigned>(
        std::min<size_t>({MaxCrcWorkers, dos::ProcessorCount(), std::max<size_t>(members, 1)}));
}

void PrecomputeMemberCrcs(std::span<MemberSource* const> sources) {
    // Nothing to share out: not even the headers are read.
    if (CrcWorkerCount(sources.size()) <= 1)
        return;
    int64_t bytes = 0;
    std::vector<CrcJob> jobs = Jobs(sources, bytes);
    const unsigned decoders = CrcWorkerCount(jobs.size());
    if (decoders <= 1)
        return;
    {
        dos::ProgressMeter progress(bytes);
        CrcBatch batch(jobs, progress);
        batch.Run(decoders);
    }
    for (const CrcJob& job : jobs) {
        if (job.Computed)
            job.Source->KeepCrcs(job.Crc16, job.Crc32);
    }
    dos::CheckBreak();
}
