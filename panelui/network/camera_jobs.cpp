#include "panelui/network/camera_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "common/time_util.h"
#include "panelui/runtime/loop_wake.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

namespace {

constexpr uint32_t kRefusedLogPeriodMs = 5000;

struct Job {
    uint32_t ticket = 0;
    int channel = kCameraJobAnyChannel;
    bool routed = false;
    CameraChannelNet route{};
    CameraJobRun run;
};

// The queue outlives the program's static destructors: the camera thread waits on it until the
// process ends, and a condition variable destroyed under a waiter would hang the exit.
struct Queue {
    std::mutex lock;
    std::condition_variable queued;
    std::condition_variable finished;
    std::deque<Job> jobs;
    uint32_t issued = 0;              // the last ticket handed out
    uint32_t done = 0;                // the last ticket run (jobs run in ticket order)
    std::deque<uint32_t> unanswered;  // recent tickets a camera did not answer
    bool thread_tried = false;
    bool thread_runs = false;
    RepeatLimit refused_log{kRefusedLogPeriodMs};
};
Queue& q() {
    static Queue* queue = new Queue;
    return *queue;
}

thread_local CameraJobBatch* t_batch = nullptr;

uint8_t run_job(Job& job) {
    try {
        if (job.channel == kCameraJobAnyChannel) return job.run();
        CameraChannelScope scope(job.channel, job.routed ? &job.route : nullptr);
        return job.run();
    } catch (...) {
        // A job that could not run (out of memory) did nothing the camera answered.
        return 255;
    }
}

void camera_thread() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(q().lock);
            q().queued.wait(guard, [] { return !q().jobs.empty(); });
            job = std::move(q().jobs.front());
            q().jobs.pop_front();
        }
        const uint8_t result = run_job(job);
        {
            std::lock_guard<std::mutex> guard(q().lock);
            q().done = job.ticket;
            if (result != 0) {
                q().unanswered.push_back(job.ticket);
                if (q().unanswered.size() > kCameraJobsQueued) q().unanswered.pop_front();
            }
        }
        q().finished.notify_all();
        loop_wake_once();  // the main loop answers whoever waited for this job
    }
}

// Under the queue's lock.
bool thread_ready() {
    Queue& queue = q();
    if (!queue.thread_tried) {
        queue.thread_tried = true;
        queue.thread_runs = host::thread_start_detached(camera_thread);
        if (!queue.thread_runs)
            std::printf("camera thread not started: camera commands are refused\n");
    }
    return queue.thread_runs;
}

void refused_note(const char* why) {
    uint64_t count = 0;
    if (q().refused_log.note(now_ms(), &count))
        std::printf("camera command refused: %s%s\n", why,
                    repeat_suffix(count, "commands").c_str());
}

}  // namespace

uint32_t camera_job_post(int channel, CameraJobRun run, const CameraChannelNet* route) {
    uint32_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard(q().lock);
        if (!thread_ready()) {
            refused_note("no camera thread");
        } else if (q().jobs.size() >= kCameraJobsQueued) {
            refused_note("too many camera commands wait");
        } else {
            Job job;
            job.ticket = ticket = ++q().issued;
            job.channel = channel;
            // Where the camera is when the job is asked for: a change of its address queued
            // behind the job does not redirect it.
            job.routed = channel >= 0 && channel <= kCameraAllChannels;
            if (job.routed) job.route = route ? *route : camera_channel_net(channel);
            job.run = std::move(run);
            q().jobs.push_back(std::move(job));
        }
    }
    if (ticket) q().queued.notify_one();
    if (t_batch) t_batch->note(ticket);
    return ticket;
}

CameraJobState camera_jobs_state(uint32_t first, uint32_t last) {
    if (first == 0 || last < first) return CameraJobState::Refused;
    std::lock_guard<std::mutex> guard(q().lock);
    if (last > q().done) return CameraJobState::Pending;
    const bool unanswered = std::any_of(q().unanswered.begin(), q().unanswered.end(),
                                        [&](uint32_t t) { return t >= first && t <= last; });
    return unanswered ? CameraJobState::Unanswered : CameraJobState::Answered;
}

CameraJobState camera_job_state(uint32_t ticket) {
    return camera_jobs_state(ticket, ticket);
}

CameraJobBatch::CameraJobBatch() : outer_(t_batch) {
    t_batch = this;
}

CameraJobBatch::~CameraJobBatch() {
    t_batch = outer_;
    if (outer_) {
        // What this batch posted belongs to the one around it too.
        if (first_) outer_->note(first_);
        if (last_) outer_->note(last_);
        if (refused_) outer_->note(0);
    }
}

void CameraJobBatch::note(uint32_t ticket) {
    if (ticket == 0) {
        refused_ = true;
        return;
    }
    if (first_ == 0 || ticket < first_) first_ = ticket;
    last_ = std::max(last_, ticket);
}

bool camera_jobs_wait_idle(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> guard(q().lock);
    return q().finished.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                 [] { return q().done == q().issued; });
}

size_t camera_jobs_pending() {
    std::lock_guard<std::mutex> guard(q().lock);
    return q().issued - q().done;
}
