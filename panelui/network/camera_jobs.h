// The camera thread: every camera operation that the main loop asks for (the PTZ page, the panel's
// keys, the remote's and the cloud's PTZ commands, the presets of a view) runs here, in the order
// asked, so that no wait for a camera's reply ever holds the main loop, the remote port or the
// screen. A silent camera costs this thread its reply time-outs and nothing else.
//
// Posting is main-thread work and never waits; the job runs under camera_lock() inside a
// CameraChannelScope of its camera. Its outcome is read back by ticket (record_answers.h answers
// a remote or cloud request from it once it is known).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "panelui/network/camera_channels.h"

// Jobs waiting beyond this are refused (said once a period with a count): a flood of requests to a
// silent camera cannot grow the queue without bound.
constexpr size_t kCameraJobsQueued = 256;
// The job names no single camera (a preset recall on every enabled camera).
constexpr int kCameraJobAnyChannel = -1;

// The job's camera operations, in order; 0 when each was sent and (where it waits) answered, 255
// when one was not answered in time.
using CameraJobRun = std::function<uint8_t()>;

// Queues `run` for camera `channel` (0-8, or kCameraJobAnyChannel). The job reaches the camera
// where it is now (`route`, when given, or its record entry): an address or port change asked
// after it does not redirect it, so a stop reaches the camera at the address it moved at. Answers
// the job's ticket, or 0 when the queue is full and nothing was queued. Starts the camera thread
// on first use; without one the job is refused too.
uint32_t camera_job_post(int channel, CameraJobRun run, const CameraChannelNet* route = nullptr);

enum class CameraJobState { Pending, Answered, Unanswered, Refused };
// The outcome of a job: Pending until the camera thread ran it. Ticket 0 is Refused. Outcomes of
// the last kCameraJobsQueued finished jobs are kept; an older failed one reads Unanswered only if
// it is still kept, otherwise Answered.
CameraJobState camera_job_state(uint32_t ticket);
// The outcome of every job posted from `first` to `last` (both included): Pending while one is,
// Refused when one was refused, Unanswered when a camera did not answer one, else Answered.
CameraJobState camera_jobs_state(uint32_t first, uint32_t last);

// The jobs one request queued for camera `channel`: tickets first to last (0 and 0 for none), and
// whether a post was refused.
struct CameraJobBatchTickets {
    uint32_t first = 0;
    uint32_t last = 0;
    bool refused = false;
    int channel = 0;
};

// The tickets posted on this thread while it lives (main thread: one request's jobs).
class CameraJobBatch {
  public:
    CameraJobBatch();
    ~CameraJobBatch();
    CameraJobBatch(const CameraJobBatch&) = delete;
    CameraJobBatch& operator=(const CameraJobBatch&) = delete;
    // 0 and 0 when nothing was posted; `refused` when a post was refused.
    uint32_t first() const { return first_; }
    uint32_t last() const { return last_; }
    bool refused() const { return refused_; }
    CameraJobBatchTickets tickets(int channel) const { return {first_, last_, refused_, channel}; }
    void note(uint32_t ticket);

  private:
    CameraJobBatch* outer_;
    uint32_t first_ = 0;
    uint32_t last_ = 0;
    bool refused_ = false;
};

// Waits until every job posted so far has run (tests, tools; never the main loop). False when
// `timeout_ms` passed first.
bool camera_jobs_wait_idle(uint32_t timeout_ms);
// Jobs queued and not yet finished.
size_t camera_jobs_pending();
