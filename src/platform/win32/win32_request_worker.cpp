// The kept worker thread of the HTTP layer (see win32_request_worker.h). Built from events and a critical
// section only, which Windows XP has.
#include "platform/win32/win32_request_worker.h"

namespace talvona::win32 {

// What the thread and its owner share; whichever lets go last frees it.
struct RequestWorker::Shared {
    Shared() { ::InitializeCriticalSection(&lock); }
    ~Shared() {
        if (wake != nullptr) ::CloseHandle(wake);
        if (idle != nullptr) ::CloseHandle(idle);
        ::DeleteCriticalSection(&lock);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // The job to run next; null when the thread is to end instead.
    std::shared_ptr<WorkerJob> TakeJob() {
        ::EnterCriticalSection(&lock);
        std::shared_ptr<WorkerJob> next = retired ? nullptr : std::move(job);
        ::LeaveCriticalSection(&lock);
        return next;
    }

    HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // a job or the end was asked for
    HANDLE idle = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);    // set while no job runs
    CRITICAL_SECTION lock;
    std::shared_ptr<WorkerJob> job;
    bool retired = false;
};

namespace {

using SharedState = std::shared_ptr<RequestWorker::Shared>;

DWORD WINAPI WorkerLoop(void* share) {
    // The thread's own share of the state, let go when it ends.
    std::unique_ptr<SharedState> shared(static_cast<SharedState*>(share));
    RequestWorker::Shared& state = **shared;
    for (;;) {
        ::WaitForSingleObject(state.wake, INFINITE);
        std::shared_ptr<WorkerJob> job = state.TakeJob();
        if (!job) return 0;
        job->Run();
        job.reset();
        ::SetEvent(state.idle);
    }
}

}  // namespace

std::unique_ptr<RequestWorker> RequestWorker::Start() {
    auto shared = std::make_shared<Shared>();
    if (shared->wake == nullptr || shared->idle == nullptr) return nullptr;
    auto* threadShare = new SharedState(shared);
    const HANDLE thread = ::CreateThread(nullptr, 0, WorkerLoop, threadShare, 0, nullptr);
    if (thread == nullptr) {
        delete threadShare;
        return nullptr;
    }
    // Never waited for: the idle event tells a job's end, and a retired thread ends alone.
    ::CloseHandle(thread);
    return std::unique_ptr<RequestWorker>(new RequestWorker(std::move(shared)));
}

RequestWorker::~RequestWorker() {
    ::EnterCriticalSection(&shared_->lock);
    shared_->retired = true;
    ::LeaveCriticalSection(&shared_->lock);
    ::SetEvent(shared_->wake);
}

void RequestWorker::Begin(std::shared_ptr<WorkerJob> job) {
    ::EnterCriticalSection(&shared_->lock);
    shared_->job = std::move(job);
    ::ResetEvent(shared_->idle);
    ::LeaveCriticalSection(&shared_->lock);
    ::SetEvent(shared_->wake);
}

HANDLE RequestWorker::Idle() const { return shared_->idle; }

}  // namespace talvona::win32
