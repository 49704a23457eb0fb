// The receive object of one NDI input: the connect thread and the video and audio threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/appliance_story.h"
#include "common/time_util.h"
#include "mediacore/audio/audio_resample.h"
#include "mediacore/inputs/ndi/ndi_receiver_config.h"
#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

// Used both as the longest single wait for the finder's list and as the pause before another round
// when a finder or receiver could not be made.
constexpr int kLookPeriodMs = 3000;
// Sets how late a loss or a return is noticed: up to about one second after the silence limit is
// reached or pictures resume.
constexpr int kWatchPeriodMs = 1000;
constexpr int kAudioFrames = 1024;
constexpr int kAudioRate = 48000;

// The resampler's format codes: 32-bit float and signed 16-bit, both interleaved.
constexpr int kResampleFloat = 8;
constexpr int kResampleS16 = 2;
// Room for a converted block: 1024 stereo 16-bit frames.
constexpr size_t kConvertedBytes = 4 * kAudioFrames;

}  // namespace

// Due once the gap has passed, or at once when the clock has gone back, as waiting for it to catch
// up could stall the audio. With a gap of 14 ms and a last capture at 1000, a time of 1013 is too
// early, 1014 is due, and so is 990.
bool ndi_audio_capture_due(uint64_t last_ms, uint64_t now_ms) {
    return now_ms < last_ms || now_ms - last_ms >= kNdiAudioCaptureGapMs;
}

namespace {

// True when the first channel's 1024 values are all exactly 0.0: a block of silence.
bool first_channel_silent(const float* first) {
    // Reads 1024 floats without checking, so the caller must have tested the sample count first. A
    // single non-zero value makes the block count as sound.
    return std::all_of(first, first + kAudioFrames, [](float v) { return v == 0.0f; });
}

bool is_compressed(uint32_t fourcc) {
    return fourcc == kNdiFourccH264 || fourcc == kNdiFourccHevc;
}

// From the first 00 00 00 01 followed by a non-zero byte; -1 when there is none.
int hevc_start(const uint8_t* data, int size) {
    // The bound keeps at least one byte after the header byte tested. In 00 00 00 00 01 40 01 the
    // match is at index 1; with five bytes or fewer the loop does not run and the result is -1.
    for (int i = 0; i < size - 5; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 &&
            data[i + 4] != 0)
            return i;
    return -1;
}

// Steady time, so that setting the system clock cannot make a source look silent or alive.
int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The control program's name of the input (IN 5, IN 6).
int panel_input(int input) {
    return input == 0 ? 5 : 6;
}

// Said once per change: in the log and in the appliance's story.
void say(const std::string& line) {
    // The line goes in as an argument, not as the format, because it contains a source name that
    // may hold a percent sign.
    LOG_I("%s", line.c_str());
    story_note(line);
}

}  // namespace

ndi_rx_ctrl::ndi_rx_ctrl(int input) : input_(input) {}

// running_ stays set even when the connect thread has ended by itself, so this still joins it.
// Destroying a joinable std::thread would end the program.
ndi_rx_ctrl::~ndi_rx_ctrl() {
    if (running_.load()) disconnect_source();
}

// Sleeps up to ms but returns early on a stop, and gives true while the object is still running.
// The predicate is tested before sleeping as well, so a stop that came first costs no wait, and a
// spurious wake-up does not shorten the pause.
bool ndi_rx_ctrl::pause_ms(int ms) {
    std::unique_lock<std::mutex> lock(wake_lock_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !running_.load(); });
    return running_.load();
}

uint8_t ndi_rx_ctrl::process_flag_print(const char* who) const {
    const uint8_t flag = running_.load();
    console_print("%s g_ndi_rx_ctrl_process_flag=%d\n", who ? who : "", flag);
    return flag;
}

void ndi_rx_ctrl::received_size(int* width, int* height) {
    std::lock_guard<std::mutex> lock(connected_lock_);
    if (width) *width = connected_.width;
    if (height) *height = connected_.height;
}

ndi_found_source ndi_rx_ctrl::connected() {
    std::lock_guard<std::mutex> lock(connected_lock_);
    return connected_;
}

// Once stopped, or when the start failed, only the requested name and the last reason are given.
// While running, the text follows reception_. The rate is rounded, so 29.97 reads as 30/s.
std::string ndi_rx_ctrl::status_text() {
    std::lock_guard<std::mutex> lock(connected_lock_);
    if (!running_.load()) return "\"" + requested_ + "\": " + lost_why_;
    const std::string source = "\"" + requested_ + "\" (" + connected_.address + ")";
    switch (reception_) {
        case Reception::kLooking:
            return "looking for \"" + requested_ + "\"";
        case Reception::kConnected:
            return source + ": connected, no pictures yet";
        case Reception::kReceiving:
            return source + ": receiving " + std::to_string(connected_.width) + "x" +
                   std::to_string(connected_.height) + " at " +
                   std::to_string(static_cast<int>(std::lround(connected_.fps))) + "/s";
        case Reception::kLost:
            return source + ": lost (" + lost_why_ + ")";
    }
    return "";
}

// Runs on the connect thread for as long as the input is started, and returns only when pause_ms
// reports a stop. Once a second it compares the time of the last picture with the silence limit,
// moves reception_ between receiving and lost, and reports each change once. It does not
// reconnect: the receiver stays in place, and pictures that come again through it count as the
// return.
void ndi_rx_ctrl::watch_source(void* finder_handle) {
    auto* finder = static_cast<NDIlib_find_instance_t>(finder_handle);
    while (pause_ms(kWatchPeriodMs)) {
        const int64_t last = last_picture_ms_.load();
        // Zero means no picture since connecting. Such a source stays "connected, no pictures yet"
        // and is neither reported lost nor back.
        const bool silent = last != 0 && steady_ms() - last >= kNdiSourceSilentMs;
        std::string source;
        Reception reception;
        {
            std::lock_guard<std::mutex> lock(connected_lock_);
            reception = reception_;
            source = "IN " + std::to_string(panel_input(input_)) + ": NDI source \"" + requested_ +
                     "\" (" + connected_.address + ")";
        }
        // The test of reception limits this to the first round of a silence; later rounds leave
        // the state and the reason as they are.
        if (silent && reception != Reception::kLost) {
            // Still listed with its address: the source is there but sends nothing.
            bool listed = false;
            // A zero timeout: the list is wanted as it stands now, without holding up the watch.
            NDIlib_find_wait_for_sources(finder, 0);
            uint32_t count = 0;
            const NDIlib_source_t* list = NDIlib_find_get_current_sources(finder, &count);
            std::lock_guard<std::mutex> lock(connected_lock_);
            for (uint32_t i = 0; i < count && list; ++i)
                listed = listed || (list[i].p_ndi_name && requested_ == list[i].p_ndi_name &&
                                    list[i].p_url_address &&
                                    std::strncmp(list[i].p_url_address, connected_.address,
                                                 sizeof connected_.address - 1) == 0);
            reception_ = Reception::kLost;
            lost_why_ = listed ? "still listed, but no pictures for " +
                                     std::to_string(kNdiSourceSilentMs / 1000) + " s"
                               : "gone from the network";
            say(source + " lost: " + lost_why_);
        } else if (last != 0 && !silent && reception == Reception::kLost) {
            {
                std::lock_guard<std::mutex> lock(connected_lock_);
                // recv_video does not leave the lost state by itself, which keeps the change here,
                // where it is also announced.
                reception_ = Reception::kReceiving;
            }
            say(source + " back: receiving again");
        }
    }
}

// Returns 1 when the connect thread has started, not when the source is connected; status_text
// tells how far it got. It returns 0, with the reason in lost_why_, when the name is not in the
// last search's list or the thread cannot be started. A running connection is ended first.
int ndi_rx_ctrl::connect_source(const char* name, const char* address) {
    console_print("ndi_rx_ctrl_connect_source name:%s\n", name ? name : "");
    if (running_.load()) disconnect_source();
    ndi_found_source record{};
    {
        std::lock_guard<std::mutex> lock(connected_lock_);
        requested_ = name ? name : "";
        requested_address_ = address ? address : "";
    }
    if (!ndi_source_lookup(name, &record, address)) {
        std::lock_guard<std::mutex> lock(connected_lock_);
        lost_why_ = "not among the sources last found";
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> lock(connected_lock_);
        // Clears the old size, rate and address, so they are not shown for the new source. The
        // codec code is kept because connect_process picks the receiver's colour format from it
        // before any frame has come. The zeroed text fields also matter for the copies made there.
        connected_ = ndi_found_source{};
        connected_.fourcc = record.fourcc;
    }
    // Set before the thread starts, since connect_process tests it first and would otherwise leave
    // at once.
    running_ = 1;
    connect_thread_ = host::thread_start(&ndi_rx_ctrl::connect_process, this);
    if (!connect_thread_.joinable()) {
        LOG_I("%s: no connect thread", name_.c_str());
        // Back to 0, so that status_text shows the reason below instead of a connection state.
        running_ = 0;
        std::lock_guard<std::mutex> lock(connected_lock_);
        lost_why_ = "no connect thread";
        return 0;
    }
    return 1;
}

// Stops and joins the connect thread, which joins the video and audio threads itself. It must not
// be called from any of the three, for example from a frame callback, as the join would then wait
// for its own caller. A finder wait is not interrupted by the wake-up, so the call can take up to
// about 3 s.
void ndi_rx_ctrl::disconnect_source() {
    console_print("%s ndi_rx_ctrl_disconnect_source start\n", name_.c_str());
    if (running_.load() || connect_thread_.joinable()) {
        {
            // The flag changes under the lock pause_ms waits with. Without it, the change and the
            // notify could fall between the test and the sleep, and the pause would run its full
            // length.
            std::lock_guard<std::mutex> lock(wake_lock_);
            running_ = 0;
        }
        wake_.notify_all();
        if (connect_thread_.joinable()) connect_thread_.join();
    }
    // After the join, so that no late video callback can push data or allocate the channel again
    // behind the stop. It is sent even when no thread was running.
    if (ndi_input_sinks().decode_stop) ndi_input_sinks().decode_stop(input_);
    console_print("%s ndi_rx_ctrl_disconnect_source end\n", name_.c_str());
}

// Body of the connect thread. Only a missing finder or receiver leads to another round; once a
// receiver exists, the round lasts until the stop and ends the loop. Whatever a round has created
// is destroyed on each way out of it.
void ndi_rx_ctrl::connect_process() {
    console_print("%s ndi_rx_ctrl_connect_process start...\n", name_.c_str());
    // The source is looked for every 3 s while the input is started: a source that appears late
    // (or a finder or receiver that could not be made) is taken up at a later round.
    while (running_.load()) {
        {
            std::lock_guard<std::mutex> lock(connected_lock_);
            reception_ = Reception::kLooking;
        }
        NDIlib_find_instance_t finder = NDIlib_find_create_v3(nullptr);
        if (!finder) {
            LOG_I("%s: no NDI finder", name_.c_str());
            pause_ms(kLookPeriodMs);
            continue;
        }
        if (!pause_ms(100)) {
            NDIlib_find_destroy(finder);
            break;
        }
        // The requested source: its name, and its address when one was asked for (the records
        // keep 31 characters of it).
        auto requested = [this](const NDIlib_source_t& s) {
            if (!s.p_ndi_name || requested_ != s.p_ndi_name) return false;
            return requested_address_.empty() ||
                   (s.p_url_address && std::strncmp(s.p_url_address, requested_address_.c_str(),
                                                    sizeof connected_.address - 1) == 0);
        };
        // Points into the finder's own list, which is valid until the list is fetched again or the
        // finder is destroyed. The search therefore stops at the first match, and the pointer is
        // not used after watch_source begins to refresh the list.
        const NDIlib_source_t* source = nullptr;
        while (running_.load() && !source) {
            NDIlib_find_wait_for_sources(finder, kLookPeriodMs);
            uint32_t count = 0;
            const NDIlib_source_t* list = NDIlib_find_get_current_sources(finder, &count);
            for (uint32_t i = 0; i < count && list && !source; ++i)
                if (requested(list[i])) source = &list[i];
            if (!source && running_.load()) LOG_I("ndi source not found: %s", requested_.c_str());
        }
        // Still null only when a stop ended the search.
        if (!source) {
            NDIlib_find_destroy(finder);
            break;
        }
        uint32_t fourcc;
        {
            std::lock_guard<std::mutex> lock(connected_lock_);
            // Copying one byte less than the field leaves its last byte at the zero set in
            // connect_source, so a longer address or name is cut but stays terminated.
            std::strncpy(connected_.address, source->p_url_address ? source->p_url_address : "",
                         sizeof connected_.address - 1);
            std::strncpy(connected_.name, source->p_ndi_name, sizeof connected_.name - 1);
            connected_.width = connected_.height = 0;
            connected_.fps = 0;
            // Taken out under the lock, because the choice of colour format below is made without
            // it.
            fourcc = connected_.fourcc;
            reception_ = Reception::kConnected;
        }
        // Reset before the threads start, so that the time of an earlier connection's picture
        // cannot make the new one look silent.
        last_picture_ms_ = 0;
        console_print("==dbg find nad will connect %s\n", requested_.c_str());
        const NDIlib_recv_create_v3_t settings = ndi_receiver_settings(
            is_compressed(fourcc) ? kNdiColorFormatCompressed : kNdiColorFormatPlain);
        NDIlib_recv_instance_t receiver = NDIlib_recv_create_v4(&settings, kNdiReceiverConfig);
        if (!receiver) {
            LOG_I("%s: no NDI receiver for %s", name_.c_str(), requested_.c_str());
            // The source pointer dies with the finder, so the next round has to search again with
            // a new one.
            NDIlib_find_destroy(finder);
            pause_ms(kLookPeriodMs);
            continue;
        }
        NDIlib_recv_connect(receiver, source);
        NDIlib_framesync_instance_t sync = NDIlib_framesync_create(receiver);
        // The finder stays: the watch looks at the network's list when the pictures stop.
        if (sync) {
            // A half that cannot be started is left out; the other runs on.
            std::thread video = host::thread_start(&ndi_rx_ctrl::recv_video, this, sync);
            std::thread audio = host::thread_start(&ndi_rx_ctrl::recv_audio, this, sync);
            if (!video.joinable()) {
                std::lock_guard<std::mutex> lock(connected_lock_);
                reception_ = Reception::kLost;
                lost_why_ = "no video thread";
            }
            // Blocks here until the stop, with the two threads working alongside.
            watch_source(finder);
            // Both threads use the synchroniser until they see the stop, so they are joined before
            // it is destroyed. The synchroniser in turn was made on the receiver and goes before
            // it.
            if (video.joinable()) video.join();
            if (audio.joinable()) audio.join();
            NDIlib_framesync_destroy(sync);
        } else {
            // The thread ends here but running_ stays set, so status_text reports this loss until
            // disconnect_source joins the thread.
            std::lock_guard<std::mutex> lock(connected_lock_);
            reception_ = Reception::kLost;
            lost_why_ = "no frame synchroniser";
            LOG_I("%s: no NDI frame synchroniser for %s", name_.c_str(), requested_.c_str());
        }
        NDIlib_find_destroy(finder);
        NDIlib_recv_destroy(receiver);
        break;
    }
    console_print("%s ndi_rx_ctrl_connect_process exit...\n", name_.c_str());
}

// Body of the video thread. It takes pictures from the synchroniser, notes their time, size and
// rate for watch_source and status_text, and hands the data to the video callback from its start
// code on. The callback runs on this thread while the frame is still held, so its pointer is good
// only for the length of the call.
void ndi_rx_ctrl::recv_video(void* framesync) {
    auto* sync = static_cast<NDIlib_framesync_instance_t>(framesync);
    LOG_I("ndi_rx_ctrl_process_recv_video start name:%s", name_.c_str());
    auto noted = std::chrono::steady_clock::now();
    int frames = 0;
    // Differs from 0, so a first answer with timestamp 0 is still looked at once; repeats of it
    // are then skipped.
    int64_t last_timestamp = -1;
    bool hevc_noted = false;
    while (running_.load()) {
        NDIlib_video_frame_v2_t frame;
        NDIlib_framesync_capture_video(sync, &frame, kNdiFrameFormatProgressive);
        // The synchroniser answers at once and repeats its last picture when there is no new one.
        // Without this test the same picture would be decoded over and over, and last_picture_ms_
        // would keep moving, so a silent source would never be noticed.
        if (frame.timestamp == last_timestamp) {
            NDIlib_framesync_free_video(sync, &frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        float rate = 0;
        if (frame.p_data) {
            // The rate comes as a fraction: 30000 over 1001 gives 29.97. A zero denominator gives
            // 0 instead of a division by zero.
            rate = frame.frame_rate_D != 0
                       ? static_cast<float>(frame.frame_rate_N) / frame.frame_rate_D
                       : 0.0f;
            last_picture_ms_ = steady_ms();
            std::lock_guard<std::mutex> lock(connected_lock_);
            connected_.fourcc = frame.FourCC;
            connected_.width = frame.xres;
            connected_.height = frame.yres;
            connected_.fps = rate;
            // Only the first picture after connecting does this; the way back from lost belongs to
            // watch_source.
            if (reception_ == Reception::kConnected) reception_ = Reception::kReceiving;
        }
        int size = frame.data_size_in_bytes;
        if (!is_compressed(frame.FourCC) && size <= 0 && frame.p_data)
            size = frame.line_stride_in_bytes * frame.yres;
        if (frame.p_data && frame.FourCC == kNdiFourccHevc && !hevc_noted) {
            // Only H.264 gets a decode channel: say so once instead of staying black silently.
            LOG_I("%s: %s: HEVC video is not decoded, the input stays black", name_.c_str(),
                  requested_.c_str());
            hevc_noted = true;
        }
        if (size > 0 && frame.p_data && video_cb_) {
            int offset = 0;
            // The two searches differ when no start code is found: H.264 gives 0 and the whole
            // frame is passed on, HEVC gives -1 and the test below drops the frame.
            if (frame.FourCC == kNdiFourccH264) offset = ndi_h264_start_offset(frame.p_data, size);
            if (frame.FourCC == kNdiFourccHevc)
                offset = size > 5 ? hevc_start(frame.p_data, size) : -1;
            if (offset >= 0 && offset < size)
                video_cb_(input_, frame.p_data + offset, size - offset, frame.xres, frame.yres,
                          frame.FourCC, rate);
            ++frames;
            const auto now = std::chrono::steady_clock::now();
            // Checked only when a frame arrives, so after a gap the count covers more than one
            // second.
            if (now - noted > std::chrono::microseconds(999999)) {
                // The code holds its first letter in the lowest byte: 0x34363248 comes out as H,
                // 2, 6, 4. The closing zero makes it a string.
                const char codec[5] = {char(frame.FourCC), char(frame.FourCC >> 8),
                                       char(frame.FourCC >> 16), char(frame.FourCC >> 24), 0};
                LOG_I("ndi recv name=%s NDI %s %s fps:%d", "ndi_rx_ctrl_process_recv_video",
                      name_.c_str(), codec, frames);
                noted = now;
                frames = 0;
            }
        }
        last_timestamp = frame.timestamp;
        NDIlib_framesync_free_video(sync, &frame);
    }
    LOG_I("ndi_rx_ctrl_process_recv_video exit name:%s", name_.c_str());
}

// Body of the audio thread. It asks for blocks of 1024 samples at 48 kHz, drops silent or unfit
// ones, turns the first channel into 16-bit stereo and passes 4096 bytes per block to the audio
// callback. The pcm buffer is reused for the next block, so the callback must not keep the
// pointer.
void ndi_rx_ctrl::recv_audio(void* framesync) {
    auto* sync = static_cast<NDIlib_framesync_instance_t>(framesync);
    LOG_I("ndi_rx_ctrl_process_recv_audio start name:%s", name_.c_str());
    // Like the logic's capture threads, this one keeps its pace whatever else the machine does
    // (best effort when real time is refused).
    host::realtime_priority_request();
    AudioResampleHandle* resampler = nullptr;
    // Rate and channel count are the same on both sides; only the sample format changes.
    AudioResample_Init(&resampler, 2, kAudioRate, kResampleFloat, 2, kAudioRate, kResampleS16);
    std::vector<uint8_t> converted(kConvertedBytes);
    std::vector<int16_t> pcm(2 * kAudioFrames);
    uint64_t captured_ms = 0;
    bool first = true;
    while (running_.load()) {
        // The synchroniser is asked at least 14 ms apart, faster than its blocks of 21.3 ms come:
        // what it has not got yet it answers with silence, which is dropped below.
        if (!first && !ndi_audio_capture_due(captured_ms, now_ms())) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        first = false;
        NDIlib_audio_frame_v2_t frame;
        frame.timecode = INT64_MAX;
        // Held for the capture and again for the release of the frame, but not during conversion
        // and callback, so a slow callback does not block others that want the lock.
        std::unique_lock<std::mutex> lock(audio_lock_);
        NDIlib_framesync_capture_audio_v2(sync, &frame, kAudioRate, 2, kAudioFrames);
        lock.unlock();
        captured_ms = now_ms();
        int out_len = 0;
        // The order matters: the pointer and the sample count are tested before
        // first_channel_silent reads 1024 floats.
        const bool take = frame.channel_stride_in_bytes > 0 && frame.p_data &&
                          frame.no_samples >= kAudioFrames && frame.FourCC == kNdiFourccFltp &&
                          resampler && !first_channel_silent(frame.p_data);
        // The first channel's 1024 floats, read as if interleaved: their 16-bit values come out
        // in order, and each goes to both sides.
        if (take &&
            AudioResample_Convert(resampler, reinterpret_cast<const uint8_t*>(frame.p_data),
                                  kAudioFrames * 4, converted.data(), &out_len,
                                  static_cast<int>(converted.size())) &&
            out_len >= 2 * kAudioFrames) {
            const auto* mono = reinterpret_cast<const int16_t*>(converted.data());
            // Values a, b become a, a, b, b.
            for (int i = 0; i < kAudioFrames; ++i)
                pcm[2 * i] = pcm[2 * i + 1] = mono[i];
            if (audio_cb_)
                audio_cb_(input_, reinterpret_cast<const uint8_t*>(pcm.data()), 4 * kAudioFrames);
        }
        // Reached for dropped blocks as well, since every captured frame has to be given back to
        // the synchroniser.
        lock.lock();
        NDIlib_framesync_free_audio_v2(sync, &frame);
    }
    LOG_I("ndi_rx_ctrl_process_recv_audio exit name:%s", name_.c_str());
    AudioResample_Uninit(&resampler);
}
