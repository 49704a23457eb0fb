// The NDI|HX output of the programme.
//
// One sender at a time, named "PEMO-DAX-<eth0 address>". `ndi_push_start`, `ndi_push_restart`,
// `ndi_push_stop`, `ndi_hx_tx_ctrl_init` and `ndi_hx_tx_ctrl_uninit` are serialised by one lock:
// the network-address watcher and the command thread may call them at once. A start always stops
// the running sender first and joins every thread it started, also one still starting up, so two
// senders never live at once.
//
// Threads: `NDI_HX_thread` creates the sender, then sends the queued access units (two send
// records in turn, because the asynchronous send keeps a frame's blocks until the next call) and
// runs `NDI_HX_audio_thread`, which sends the queued AAC frames. Both end at the next stop.
//
// Hand-overs (`ndi_tx_push_video` from the encoder output hook on the codec's status thread,
// `ndi_tx_push_audio` from the programme audio capture) copy the frame onto a list of depth 10
// (the oldest waiting frame is dropped) while the status is 1; otherwise they return at once and
// allocate nothing. A hand-over never lands on a list that a start or stop is resetting.
#pragma once

#include <cstdint>
#include <string>

#include "mediacore/outputs/h264/unit_clock.h"

// Stops a running sender, names the source after eth0's address ("PEMO-DAX" when it has none),
// stores the address (or "") in `address` and starts the sender with the common settings'
// picture; 0.
int ndi_push_start(std::string& address);
// `ndi_push_start` with a scratch string; 0.
int ndi_push_restart();
// Logs "ndi_push_stop" and stops the sender; 0.
int ndi_push_stop();

// Fills the state and starts `NDI_HX_thread`; the thread-creation result (0 = started).
int ndi_hx_tx_ctrl_init(const char* name, uint16_t width, uint16_t height, int32_t spare,
                        int32_t channels, int32_t sample_rate, int32_t samples, float fps);
// Ends the send threads (also while they start up) and empties the lists; 0.
int ndi_hx_tx_ctrl_uninit();

// 1 from the moment the send thread has its sender and buffers until the next stop, else 0.
uint8_t ndi_tx_status();
// The error number of the last start whose send thread could not be started; 0 once a start has
// its thread, and after a stop.
int ndi_hx_start_error();

void ndi_tx_push_video(const uint8_t* data, uint32_t size, int32_t width, int32_t height,
                       uint64_t time_stamp);
// The encoder's units: sent with times from their picture clock (null: stamped when sent).
void ndi_tx_push_video_clocked(const uint8_t* data, uint32_t size, int32_t width, int32_t height,
                               const UnitClock* clock);
void ndi_tx_push_audio(const uint8_t* data, int32_t size);

// The restart thread and the flag accessors that nothing in the engine uses.
void* INIT_ndi_restart_Thread(void* arg);
uint8_t ndi_restart_done();
void ndi_restart_done_clear();
uint8_t ndi_hx_thread_up();
void ndi_hx_thread_up_clear();
// The encoded stream's picture, noted by the encoder output hook; read by the restart thread.
void ndi_hx_note_stream_format(int width, int height, int fps);

// ---- Seams for tests, tools and benchmarks ----

// How the address of an interface is found (default: the engine's get_interface_ip). nullptr
// restores it.
using NdiAddressLookup = int (*)(const char* interface_name, std::string& address);
void ndi_hx_set_address_lookup(NdiAddressLookup lookup);
// Frames waiting on the two lists.
int ndi_hx_video_waiting();
int ndi_hx_audio_waiting();
// Packets the hand-overs have allocated since the process started.
uint64_t ndi_hx_handover_allocations();
// The source name of the running (or last) sender.
std::string ndi_hx_source_name();
