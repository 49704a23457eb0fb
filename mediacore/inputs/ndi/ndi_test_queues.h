// Test paths of NDI reception that nothing in the engine starts: two queues of copied frames (one
// of compressed video, one of audio) that a receive object's callbacks could fill, and the threads
// that drain them: two video threads that hand each frame to the NDI|HX gated hand-over as a
// 1920x1080 picture while that hand-over is on, and two audio threads that free the frames.
//
// The queues are process-wide, fed from any thread. The threads run from `ndi_test_threads_start`
// until the run flag is cleared; `ndi_test_threads_stop` clears it and joins them.
#pragma once

#include <cstdint>

constexpr uint32_t kNdiTestQueueLimit = 99;  // more waiting frames than this: refused

struct NdiTestFrame {
    uint8_t* data;
    int size;
    uint32_t format;
};

// Copies a frame into the video queue: only "H264" and "HEVC" are taken, and nothing while more
// than 99 frames wait. Prints "33333 g_callback_video_handle_onrecv src_size=%d format=%d\n".
// True when queued.
bool ndi_test_video_push(const uint8_t* data, int size, uint32_t format);
// The same for the audio queue (any format), "33333 g_callback_audio_handle_onrecv ...".
bool ndi_test_audio_push(const uint8_t* data, int size, uint32_t format);
// Frees every waiting frame of both queues (through the queues' drop function).
void ndi_test_queues_flush();
int ndi_test_video_waiting();
int ndi_test_audio_waiting();

// The run flag of the test threads.
bool ndi_test_run_flag();
void ndi_test_set_run_flag(bool run);
// Raises the run flag and starts the four threads ("task_mThread_ndi_video_0 start" and so on);
// false when they run already.
bool ndi_test_threads_start();
// Clears the run flag and joins the four threads (each prints its exit line).
void ndi_test_threads_stop();

// 1024 interleaved stereo frames from 1024 16-bit samples of a left plane followed, 2048 bytes
// later, by a right plane.
void ndi_planar_to_interleaved(const uint8_t* planes, int16_t* interleaved);
