// Work beside the main thread, for computations that touch nothing but their own data: the
// layer's state, the screen and the fault seam belong to the main thread alone. A worker
// runs on a small stack of its own with every signal blocked, so that breaks, stops and
// resizes still reach the main thread as before.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace dos {

// The processors this process may run on; at least 1.
unsigned ProcessorCount();
// Tests: the count that ProcessorCount gives; 0 gives the host's again.
void SetProcessorCountForTesting(unsigned count);

class WorkerThread {
  public:
    // Reserved, not resident: only the pages a worker touches count.
    static constexpr size_t StackSize = 128 * 1024;

    // Starts the work at once; when the host starts no thread, Started() is false and the
    // work does not run.
    explicit WorkerThread(std::function<void()> work);
    ~WorkerThread(); // waits for the work to end
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool Started() const { return started_; }

  private:
    static void* Run(void* self);

    std::function<void()> work_;
    pthread_t thread_{};
    bool started_ = false;
};

} // namespace dos
