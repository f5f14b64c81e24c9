#include "platform/worker_thread.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace dos {

namespace {
// The host's processors as tests give them.
struct ProcessorState {
    unsigned CountForTesting = 0; // 0: the host's own count
};

// Plain data: safe to destroy with the other file-scope objects.
ProcessorState processors;
} // namespace

unsigned ProcessorCount() {
    if (processors.CountForTesting != 0)
        return processors.CountForTesting;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

void SetProcessorCountForTesting(unsigned count) {
    processors.CountForTesting = count;
}

WorkerThread::WorkerThread(std::function<void()> work) : work_(std::move(work)) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    // A new thread takes the signal mask of the one that starts it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    started_ = pthread_attr_setstacksize(&attributes, StackSize) == 0 &&
               pthread_create(&thread_, &attributes, &WorkerThread::Run, this) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
}

WorkerThread::~WorkerThread() {
    if (started_)
        pthread_join(thread_, nullptr);
}

void* WorkerThread::Run(void* self) {
    static_cast<WorkerThread*>(self)->work_();
    return nullptr;
}

} // namespace dos
