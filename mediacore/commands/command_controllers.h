// The controller operations that the command handlers call, gathered in one table so that the
// handlers can be tested against recording doubles. The default table calls the engine's
// controllers. Every operation that starts something tells whether it runs afterwards, so that
// a handler never acknowledges work that was not done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mediacore/outputs/record/record_start.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"

struct NdiFoundSource {
    std::string name;  // at most 1023 characters
    std::string url;   // at most 31 characters
};

// One recorder channel's settings, as record_update takes them.
struct RecordChannel {
    int enable = 0;
    int width = 0;
    int height = 0;
    int fps = 0;
    int bitrate = 0;  // kbit/s
};

struct CommandControllers {
    // Encode channels: restarts answer 0 when the channels run, -1 when they do not.
    std::function<int()> restart_main_channel;
    std::function<bool()> main_channel_running;
    // True while channel 0 is allocated and about to take pictures (absent: never).
    std::function<bool()> main_channel_starting;
    std::function<int()> restart_layers;
    std::function<void()> stop_encode;
    // True when the last start of an encode channel found no thread for it (absent: never).
    std::function<bool(int channel)> encode_no_thread;
    // True while channel 0 should run but has no thread, none could be started for it (absent:
    // never); the try starts it again without waiting for its set-up: 0 once it has its thread.
    std::function<bool()> main_channel_without_thread;
    std::function<int()> main_channel_try_again;

    // RTMP push: the four URLs (empty = slot unused), connected-URL bit mask.
    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::string&)>
        push_urls_change;
    std::function<uint32_t()> push_connected_mask;
    // Starts the push's own thread when it does not run (none could be started at start-up): 0
    // when it runs (absent: always runs).
    std::function<int()> push_thread_ready;

    // NDI|HX output; the status is 1 while the sender runs.
    std::function<void()> ndi_push_restart;
    std::function<void()> ndi_push_stop;
    std::function<int()> ndi_tx_status;
    // True when the last start of the NDI|HX output found no thread for its sender (absent:
    // never).
    std::function<bool()> ndi_no_thread;

    // Recording: channel settings, start, stop, state.
    std::function<void(int channel, int enable, int width, int height, int fps, int bitrate)>
        record_update;
    // A channel's settings as they are now, so that a refused request can put them back.
    std::function<RecordChannel(int channel)> record_channel;
    std::function<RecordStart()> start_record;
    // Which name on the way led out of the device root when the last start was refused for it
    // (empty otherwise; absent: never).
    std::function<std::string()> record_start_refusal;
    std::function<void()> stop_record;
    std::function<bool()> recording;
    std::function<int64_t()> record_time;
    // Why the last recording ended on its own (disk full, gone, write error); empty otherwise.
    std::function<std::string()> record_end_reason;
    // The programme's recording file being written ("" when none; absent: not known).
    std::function<std::string()> record_file;
    // The RTMP destinations as an operator sees them (absent: none known).
    std::function<std::vector<RtmpDestinationStatus>()> push_destinations;

    // Logic audio capture of the input channels.
    std::function<void()> audio_inputs_start;
    std::function<void()> audio_inputs_stop;

    // USB camera and USB audio requests, decode stop.
    std::function<void(uint8_t request, int32_t index)> uvc_request_set;
    std::function<uint8_t()> uvc_request;
    std::function<int32_t()> uvc_input;  // the input index the request names (0 IN 5, 1 IN 6)
    std::function<uint8_t()> uvc_running;
    std::function<void(uint8_t request, int32_t index)> uac_request_set;
    std::function<void(int index)> decode_stop;

    // NDI reception and source search.
    // The source's name, and its address when the request gave one.
    std::function<void(int index, const std::string& name, const std::string& address)> ndi_start;
    std::function<void(int index)> ndi_stop;
    std::function<std::vector<NdiFoundSource>(int seconds)> ndi_find_sources;
    // What NDI input 0 or 1 receives, as a person reads it (absent: not known).
    std::function<std::string(int index)> ndi_input_status;

    // The common settings file: 0, or -1 when it could not be written.
    std::function<int()> save_settings;
};

// The table the handlers use.
CommandControllers& command_controllers();
// A table wired to the engine's controllers.
CommandControllers command_controllers_default();
