// The two send threads of the NDI|HX output. Each allocates its two send records once and uses
// them in turn; nothing is allocated per frame.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mediacore/outputs/h264/unit_clock.h"
#include "mediacore/outputs/ndi/ndi_hx_config_text.h"
#include "mediacore/outputs/ndi/ndi_hx_state.h"
#include "mediacore/outputs/ndi/ndi_key_unit.h"
#include "mediacore/runtime/logger.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

// The running sender's time origin (monotonic ms), set by the video thread before it starts the
// audio thread.
std::atomic<int64_t> g_sender_origin_ms{0};

// The audio extra data: AudioSpecificConfig of AAC-LC, 48 kHz, two channels.
constexpr uint8_t kAacExtra[2] = {0x11, 0x90};
constexpr int kAacSampleRate = 48000;

// The send threads sleep on their lists until a unit comes or the stop wakes them; the bound
// only limits a wait should a wake-up ever go astray.
constexpr uint32_t kIdleWaitMs = 100;

// The lists hold 10 units, some 210 ms of sound: a send thread that a busy machine keeps waiting
// longer loses the oldest. Both ask for real-time priority and run on without it.
void ask_real_time(const char* thread) {
    if (!host::realtime_priority_request())
        LOG_I("%s: no real-time priority: units may be dropped under load", thread);
}

struct VideoSendRecord {
    NDIlib_compressed_packet_t header{};
    NDIlib_video_frame_v2_t frame{};
    uint8_t* data = nullptr;
    uint8_t* extra = nullptr;
    const uint8_t* blocks[4] = {};
    int sizes[4] = {};
};

struct AudioSendRecord {
    NDIlib_compressed_packet_t header{};
    NDIlib_audio_frame_v3_t frame{};
    uint8_t* data = nullptr;
    uint8_t* extra = nullptr;
    const uint8_t* blocks[4] = {};
    int sizes[4] = {};
};

// Header, data, the extra block when there is one, then the null block.
NDIlib_scatter_list_t fill_scatter(const uint8_t* (&blocks)[4], int (&sizes)[4],
                                   const NDIlib_compressed_packet_t* header, const uint8_t* data,
                                   uint32_t data_size, const uint8_t* extra, uint32_t extra_size) {
    int n = 0;
    blocks[n] = reinterpret_cast<const uint8_t*>(header);
    sizes[n++] = static_cast<int>(sizeof *header);
    blocks[n] = data;
    sizes[n++] = static_cast<int>(data_size);
    if (extra_size > 0) {
        blocks[n] = extra;
        sizes[n++] = static_cast<int>(extra_size);
    }
    blocks[n] = nullptr;
    sizes[n] = 0;
    return NDIlib_scatter_list_t{blocks, sizes};
}

void send_video_frame(NDIlib_send_instance_t sender, VideoSendRecord& r, uint32_t fourcc,
                      uint32_t data_size, uint32_t extra_size, bool key, int64_t pts, int64_t dts) {
    r.header.version = kNdiCompressedPacketVersion;
    r.header.fourCC = fourcc;
    r.header.pts = pts;
    r.header.dts = dts;
    r.header.reserved = 0;
    r.header.flags = key ? kNdiCompressedFlagKey : 0;
    r.header.data_size = data_size;
    r.header.extra_data_size = extra_size;
    r.frame.timecode = dts;
    // The extra block only goes with a key unit; the parameter sets travel inside the units.
    const uint32_t extra_sent = key ? extra_size : 0;
    const NDIlib_scatter_list_t scatter =
        fill_scatter(r.blocks, r.sizes, &r.header, r.data, data_size, r.extra, extra_sent);
    NDIlib_send_send_video_scatter_async(sender, &r.frame, &scatter);
}

void send_audio_frame(NDIlib_send_instance_t sender, AudioSendRecord& r, uint32_t data_size,
                      int64_t pts, int64_t dts) {
    r.header.version = kNdiCompressedPacketVersion;
    r.header.fourCC = kNdiFourccAac;
    r.header.pts = pts;
    r.header.dts = dts;
    r.header.reserved = 0;
    r.header.flags = 1;
    r.header.data_size = data_size;
    r.header.extra_data_size = sizeof kAacExtra;
    r.frame.timecode = dts;
    const NDIlib_scatter_list_t scatter =
        fill_scatter(r.blocks, r.sizes, &r.header, r.data, data_size, r.extra, sizeof kAacExtra);
    NDIlib_send_send_audio_scatter(sender, &r.frame, &scatter);
}

template <typename Record>
bool allocate_records(Record (&records)[2], size_t data_bytes, size_t extra_bytes) {
    for (Record& r : records) {
        r.data = static_cast<uint8_t*>(std::calloc(1, data_bytes));
        r.extra = static_cast<uint8_t*>(std::calloc(1, extra_bytes));
        if (!r.data || !r.extra) return false;
    }
    return true;
}

template <typename Record>
void free_records(Record (&records)[2], const char* tag) {
    for (int i = 0; i < 2; ++i) {
        if (records[i].data) std::printf("%s FrameData[%d].data\n", tag, i);
        std::free(records[i].data);
        records[i].data = nullptr;
        if (records[i].extra) std::printf("%s FrameData[%d].extra\n", tag, i);
        std::free(records[i].extra);
        records[i].extra = nullptr;
    }
    std::fflush(stdout);
}

void run_video_loop(NdiHxTxState& st, NDIlib_send_instance_t sender, VideoSendRecord (&rec)[2],
                    int64_t start_ms) {
    ask_real_time("NDI_HX_thread");
    int r = 0;
    UnitTimeline line(1000);  // the encoder's units onto the sender's milliseconds
    while (st.run.load()) {
        if (!safe_list_wait(&st.video_list, st.run, kIdleWaitMs)) continue;
        SafeListPacket* packet = nullptr;
        safe_list_pop(&st.video_list, &packet);
        if (!packet) continue;
        const auto size = static_cast<uint32_t>(packet->size);
        const bool key = ndi_hx_send_key_flag(packet->data, size);
        if (size > kNdiHxVideoBuffer) {
            std::printf("[Error] The datalen of video than buffer(data:%d, extra:%d)\n",
                        kNdiHxVideoBuffer, kNdiHxVideoExtra);
            std::fflush(stdout);
            // Video stalls until the next stop; audio goes on.
            safe_list_packet_free(packet);
            return;
        }
        std::memcpy(rec[r].data, packet->data, size);
        const int64_t now = ndi_hx_monotonic_ms() - start_ms;
        UnitClock clock;
        clock.time = packet->time;
        // No B pictures: a unit is shown in the order it is decoded.
        const int64_t dts =
            packet->flag ? line.stamp(clock, now, unit_age(clock) * 1000 / kUnitClockHz) : now;
        const int64_t pts = dts;
        if (sender) send_video_frame(sender, rec[r], kNdiFourccH264, size, 0, key, pts, dts);
        safe_list_packet_free(packet);
        r ^= 1;
    }
}

}  // namespace

void* NDI_HX_thread(void* arg) {
    if (!arg) return nullptr;
    auto& st = *static_cast<NdiHxTxState*>(arg);
    NDIlib_send_create_t create;
    create.p_ndi_name = st.source_name;
    create.p_groups = nullptr;
    create.clock_video = true;
    create.clock_audio = true;
    NDIlib_send_instance_t sender = NDIlib_send_create_v2(&create, kNdiHxConfigText);
    if (!sender) {
        // Without a sender the output is off: the status stays 0 and hand-overs are refused.
        LOG_I("NDI_HX_thread: NDIlib_send_create_v2 failed, source %s not on the network",
              st.source_name);
        return nullptr;
    }
    const int64_t start_ms = ndi_hx_monotonic_ms();
    g_sender_origin_ms = start_ms;  // read by the audio thread started below
    VideoSendRecord rec[2];
    for (VideoSendRecord& r : rec) {
        r.header.version = kNdiCompressedPacketVersion;
        r.header.fourCC = kNdiFourccH264;
        r.frame.xres = st.width;
        r.frame.yres = st.height;
        r.frame.FourCC = kNdiFourccH264;
        r.frame.frame_rate_N = static_cast<int>(st.fps);
        r.frame.frame_rate_D = 1;
        r.frame.picture_aspect_ratio = 0;
        r.frame.frame_format_type = kNdiFrameFormatProgressive;
    }
    if (!allocate_records(rec, kNdiHxVideoBuffer, kNdiHxVideoExtra)) {
        LOG_I("NDI_HX_thread: no memory for the send buffers, source %s not started",
              st.source_name);
        free_records(rec, "[Video]");
        NDIlib_send_destroy(sender);
        return nullptr;
    }
    {
        std::unique_lock<std::shared_mutex> exclusive(st.handover);
        if (st.run.load()) st.status = 1;
    }
    std::printf("[Video] -- Working  --\n");
    std::fflush(stdout);
    pthread_t audio_thread;
    const bool audio_started =
        host::thread_create(&audio_thread, nullptr, NDI_HX_audio_thread, sender) == 0;
    if (!audio_started) LOG_I("NDI_HX_thread: audio thread not started");
    st.thread_up = 1;

    run_video_loop(st, sender, rec, start_ms);

    // Waits until the last asynchronous frame is let go before its buffers are freed.
    NDIlib_send_send_video_scatter_async(sender, nullptr, nullptr);
    if (audio_started) pthread_join(audio_thread, nullptr);
    free_records(rec, "[Video]");
    NDIlib_send_destroy(sender);
    std::printf("[Video] -- END --\n");
    std::fflush(stdout);
    return nullptr;
}

void* NDI_HX_audio_thread(void* arg) {
    auto sender = static_cast<NDIlib_send_instance_t>(arg);
    NdiHxTxState& st = ndi_hx_state();
    // Sound and picture of one sender share one origin.
    const int64_t start_ms = g_sender_origin_ms.load();
    AudioSendRecord rec[2];
    for (AudioSendRecord& r : rec) {
        r.header.version = kNdiCompressedPacketVersion;
        r.header.fourCC = kNdiFourccAac;
        r.frame.sample_rate = st.sample_rate;
        r.frame.no_channels = st.channels;
        r.frame.no_samples = st.samples;
        r.frame.FourCC = kNdiFourccAac;
    }
    const bool ready = allocate_records(rec, kNdiHxAudioBuffer, kNdiHxAudioExtra);
    if (!ready) LOG_I("NDI_HX_audio_thread: no memory for the send buffers, audio not sent");
    ask_real_time("NDI_HX_audio_thread");
    int r = 0;
    while (st.run.load()) {
        if (!safe_list_wait(&st.audio_list, st.run, kIdleWaitMs)) continue;
        SafeListPacket* packet = nullptr;
        safe_list_pop(&st.audio_list, &packet);
        if (!packet) continue;
        const auto size = static_cast<uint32_t>(packet->size);
        if (!ready || size > kNdiHxAudioBuffer) {
            // Nothing is written past the buffer; AAC frames of 1024 samples are far shorter.
            if (ready)
                LOG_I("NDI_HX_audio_thread: audio frame of %u bytes dropped (buffer %u)", size,
                      kNdiHxAudioBuffer);
            safe_list_packet_free(packet);
            continue;
        }
        std::memcpy(rec[r].extra, kAacExtra, sizeof kAacExtra);
        std::memcpy(rec[r].data, packet->data, size);
        const int64_t pts = ndi_hx_monotonic_ms() - start_ms;
        const int64_t dts = ndi_hx_monotonic_ms() - start_ms;
        if (rec[r].frame.sample_rate != kAacSampleRate) {
            std::printf("[Audio] sample_rate:%d -> %d\n", rec[r].frame.sample_rate, kAacSampleRate);
            std::fflush(stdout);
        }
        rec[r].frame.sample_rate = kAacSampleRate;
        if (sender) send_audio_frame(sender, rec[r], size, pts, dts);
        safe_list_packet_free(packet);
        r ^= 1;
    }
    free_records(rec, "[Audio]");
    return nullptr;
}
