// A thread kept to run the blocking part of HTTP requests, one at a time, so that the requests of a run
// do not each start and end a thread (a wineserver round trip or more each under Wine). The window's
// thread hands it a job and, while serving the window, waits for the worker's idle event.
#pragma once

#include "platform/win32/win32_api.h"

#include <memory>

namespace talvona::win32 {

// The blocking part of one request, run on a worker; what it uses it owns or shares, so that a worker
// left behind by a cancel can finish it alone.
class WorkerJob {
public:
    virtual ~WorkerJob() = default;
    virtual void Run() = 0;
};

// One kept worker thread. Destroying it retires the thread: it ends once the job it runs (if any) has
// ended, without being waited for, and the job stays alive until then.
class RequestWorker {
public:
    // A new worker thread, idle; null when no thread (or event) can be had.
    static std::unique_ptr<RequestWorker> Start();
    ~RequestWorker();
    RequestWorker(const RequestWorker&) = delete;
    RequestWorker& operator=(const RequestWorker&) = delete;

    // Has the thread run job; the worker must be idle.
    void Begin(std::shared_ptr<WorkerJob> job);
    // An event that is set while no job runs, that is once the job begun last has ended.
    HANDLE Idle() const;
    bool IsIdle() const { return ::WaitForSingleObject(Idle(), 0) == WAIT_OBJECT_0; }

    struct Shared;

private:
    explicit RequestWorker(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace talvona::win32
