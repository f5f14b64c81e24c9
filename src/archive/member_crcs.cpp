#include "archive/member_crcs.h"

#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"
#include "archive/located_ahead.h"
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
    MemberData Data;
    // Written by the decoder that took the job, read once every decoder has ended.
    bool Computed = false;
    uint16_t Crc16 = 0;
    uint32_t Crc32 = 0;
    uint32_t Reads = 0; // blocks of the archive read for it
};

// The decoders at work: each takes the next job until none is left or the work stops.
class CrcBatch {
  public:
    CrcBatch(std::vector<CrcJob>& jobs, dos::ProgressMeter& progress)
        : jobs_(jobs), progress_(progress) {}

    // This thread is one of the decoders; returns when all of them have ended.
    void Run(unsigned decoders);

  private:
    void Work(MemberWorkspace& space, bool onMain);
    bool Compute(CrcJob& job, MemberWorkspace& space, bool onMain);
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
    std::vector<std::unique_ptr<MemberWorkspace>> spaces;
    for (unsigned i = 0; i < decoders; ++i)
        spaces.push_back(std::make_unique<MemberWorkspace>());
    std::vector<std::unique_ptr<dos::WorkerThread>> workers; // joined when they go
    const StopOnLeaving stopOnLeaving{stop_};                // before that
    for (unsigned i = 1; i < decoders; ++i) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++running_;
        }
        MemberWorkspace* space = spaces[i].get();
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

void CrcBatch::Work(MemberWorkspace& space, bool onMain) {
    while (!stop_) {
        const size_t i = next_.fetch_add(1);
        if (i >= jobs_.size())
            return;
        jobs_[i].Computed = Compute(jobs_[i], space, onMain);
    }
}

bool CrcBatch::Compute(CrcJob& job, MemberWorkspace& space, bool onMain) {
    uint16_t check;
    LhaCrc16Init(check);
    Crc16Init(job.Crc16);
    Crc32Init(job.Crc32);
    auto proceed = [&] { return Proceed(onMain); };
    auto take = [&](const uint8_t* block, size_t n, uint32_t loads, bool) {
        job.Reads += loads;
        const auto count = static_cast<ptrdiff_t>(n);
        LhaCrc16Update(block, count, check);
        Crc16Update(block, count, job.Crc16);
        Crc32Update(block, count, job.Crc32);
        bytesDone_.fetch_add(count, std::memory_order_relaxed);
    };
    ProducedAt result;
    const Outcome produced = ProduceAt(*job.File, job.Data, space, proceed, take, result);
    job.Reads += result.LoadsAfter;
    // The calls in turn meet the read error where they always did: nothing more to do here.
    if (result.ReadFailed)
        stop_ = true;
    return produced == Outcome::Success && !result.ReadFailed &&
           LhaCrc16Value(check) == job.Data.Crc;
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

std::vector<CrcJob> Jobs(std::span<MemberSource* const> sources, int64_t& bytes) {
    std::vector<CrcJob> jobs;
    bytes = 0;
    for (MemberSource* source : sources) {
        const auto same = [source](const CrcJob& job) { return job.Source == source; };
        if (source->CrcKnown || std::any_of(jobs.begin(), jobs.end(), same))
            continue;
        MemberData data;
        if (source->Locate(data) == Outcome::Failure)
            continue;
        CrcJob job{source, &source->OwnerArchive->ArchiveFile, data};
        bytes += job.Data.OriginalSize;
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
    std::vector<CrcJob> jobs;
    {
        const LocatedAhead located(sources);
        jobs = Jobs(sources, bytes);
    }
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
            job.Source->KeepCrcsReadAhead(job.Crc16, job.Crc32, job.Reads);
    }
    dos::CheckBreak();
}
