#include "mediacore/outputs/ndi/ndi_dev.h"

#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "mediacore/outputs/ndi/ndi_dev_formats.h"
#include "mediacore/outputs/ndi/ndi_dev_profile.h"
#include "platform/host_paths.h"

namespace {

constexpr int kVideoData = 10485760;
constexpr int kVideoExtra = 10240;
constexpr int kAudioData = 51200;
constexpr int kAudioExtra = 36;
constexpr const char* kVersion = "V-1.00 2024.05.128";
// Where the capabilities metadata points a receiver's web control.
constexpr const char* kWebControlUrl = "http://www.vaskolt.com/";

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

std::string host_profile_path(const std::string& path) {
    return !path.empty() && path[0] == '/' ? host::device_path(path) : path;
}

void sleep_us(long us) {
    timespec wait{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&wait, nullptr);
}

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct SendRecord {
    NDIlib_compressed_packet_t header{};
    NDIlib_video_frame_v2_t video{};
    NDIlib_audio_frame_v3_t audio{};
    NDIlib_audio_frame_v2_t audio_plain{};
    uint8_t* data = nullptr;
    uint8_t* extra = nullptr;
    const uint8_t* blocks[4] = {};
    int sizes[4] = {};
};

}  // namespace

struct NDI_Dev {
    // state
    int mode = kNdiDevModeNone;
    uint8_t ready = 0;
    std::atomic<uint8_t> running{0};
    // profile
    char profile_path[128] = {};
    char* profile_text = nullptr;
    // source
    char source_name[128] = {};
    char connected_name[128] = {};
    // video (encode)
    int format = 0;
    uint8_t high_bandwidth = 0;
    uint8_t compressed_video = 0;
    int width = 0, height = 0;
    int rate_n = 0, rate_d = 1;
    int aspect_n = 0, aspect_d = 1;
    NdiDevFrameCallback video_callback = nullptr;
    // audio (encode)
    uint8_t compressed_audio = 0;
    int sample_rate = 0, channels = 0, samples = 0;
    NdiDevFrameCallback audio_callback = nullptr;
    // send options
    uint8_t flags = 0;  // bit 0 video, bit 1 audio
    uint8_t send_metadata = 0;
    uint8_t clock_video = 0, clock_audio = 0;
    int frame_limit = 0;
    // handles
    NDIlib_send_instance_t sender = nullptr;
    NDIlib_recv_instance_t receiver = nullptr;
    NDIlib_framesync_instance_t framesync = nullptr;
    NDIlib_find_instance_t finder = nullptr;
    uint32_t source_count = 0;
    const NDIlib_source_t* sources = nullptr;
    // decode rings
    int color_index = 0;
    uint8_t bandwidth = 0;
    NDIlib_video_frame_v2_t* video_frames = nullptr;
    NdiDevVideoSlot* video_slots = nullptr;
    NDIlib_audio_frame_v2_t* audio_frames = nullptr;
    NdiDevAudioSlot* audio_slots = nullptr;
    int video_write = 0, video_read = 0, audio_write = 0, audio_read = 0;
    std::mutex video_lock, audio_lock;
    // threads
    pthread_t video_thread{}, audio_thread{};
    bool video_started = false, audio_started = false;
};

namespace {

// Step 13 on a frames-per-second value into the device's N/D.
void set_rate(NDI_Dev* dev, double fps) {
    const NdiFrameRate rate = ndi_dev_frame_rate(fps);
    dev->rate_n = rate.n;
    dev->rate_d = rate.d;
}

bool init_device(NDI_Dev* dev, const std::string& path, int mode, const NdiDevEncodeParams* encode,
                 const NdiDevDecodeParams* decode) {
    say("Creat NDI Dev\n");
    if (path.empty() || path.size() >= sizeof dev->profile_path) return false;
    std::strcpy(dev->profile_path, path.c_str());
    FILE* f = std::fopen(host_profile_path(path).c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(dev->profile_text, 1, kNdiProfileBytes, f);
    std::fclose(f);
    if (n >= kNdiProfileBytes) {
        // Refused rather than cut: the text must keep its NUL in the buffer.
        say("[Error] The profile is longer than %zu bytes\n", kNdiProfileBytes - 1);
        std::memset(dev->profile_text, 0, kNdiProfileBytes);
        return false;
    }
    dev->mode = mode;
    if (mode == kNdiDevModeDecode) {
        dev->bandwidth = decode ? decode->bandwidth : 0;
        dev->color_index = decode ? decode->color_format : mode;
        dev->video_frames = new NDIlib_video_frame_v2_t[kNdiDevVideoSlots]();
        dev->video_slots = new NdiDevVideoSlot[kNdiDevVideoSlots]();
        dev->audio_frames = new NDIlib_audio_frame_v2_t[kNdiDevAudioSlots]();
        dev->audio_slots = new NdiDevAudioSlot[kNdiDevAudioSlots]();
        dev->ready = 1;
        say("NDI-Dev decode init done\n");
        return true;
    }
    if (mode != kNdiDevModeEncode || !encode) {
        dev->ready = 0;
        return false;
    }
    const char* name = encode->source_name[0] ? encode->source_name : "NDI Default";
    std::snprintf(dev->source_name, sizeof dev->source_name, "%.127s", name);
    dev->format = encode->format;
    dev->send_metadata = encode->send_metadata;
    dev->clock_video = encode->clock_video;
    dev->clock_audio = encode->clock_audio;
    if (dev->format > 10) {
        dev->high_bandwidth = encode->high_bandwidth;
        dev->compressed_video = ndi_dev_format_compressed(dev->format) ? 1 : 0;
    }
    if (encode->video_callback) {
        dev->video_callback = encode->video_callback;
        dev->width = encode->width;
        dev->height = encode->height;
        set_rate(dev, encode->fps);
        const int g = std::gcd(encode->width, encode->height);
        dev->aspect_n = g ? encode->width / g : 0;
        dev->aspect_d = g ? encode->height / g : 1;
        dev->flags |= 1;
    }
    if (encode->audio_callback) {
        dev->audio_callback = encode->audio_callback;
        dev->compressed_audio = dev->format > 11 ? 1 : 0;
        dev->sample_rate = encode->sample_rate;
        dev->channels = encode->channels;
        dev->samples = encode->samples;
        dev->flags |= 2;
    }
    dev->ready = 1;
    say("NDI-Dev encode init done\n");
    return true;
}

// ---- Encode: the send threads ----

NDIlib_scatter_list_t scatter_of(SendRecord& r, uint32_t data_size, uint32_t extra_size) {
    int n = 0;
    r.blocks[n] = reinterpret_cast<const uint8_t*>(&r.header);
    r.sizes[n++] = static_cast<int>(sizeof r.header);
    r.blocks[n] = r.data;
    r.sizes[n++] = static_cast<int>(data_size);
    if (extra_size > 0) {
        r.blocks[n] = r.extra;
        r.sizes[n++] = static_cast<int>(extra_size);
    }
    r.blocks[n] = nullptr;
    r.sizes[n] = 0;
    return NDIlib_scatter_list_t{r.blocks, r.sizes};
}

void* video_send_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    const uint32_t packet_fourcc =
        dev->format == 15 || dev->format == 17 ? kNdiFourccHevc : kNdiFourccH264;
    SendRecord rec[2];
    const bool compressed = dev->compressed_video != 0;
    for (int i = 0; i < 2; ++i) {
        NDIlib_video_frame_v2_t& v = rec[i].video;
        v.FourCC = ndi_dev_format_fourcc(dev->format, dev->high_bandwidth != 0);
        v.frame_rate_N = dev->rate_n;
        v.frame_rate_D = dev->rate_d;
        v.xres = dev->width;
        v.yres = dev->height;
        v.picture_aspect_ratio =
            dev->aspect_d ? static_cast<float>(dev->aspect_n) / static_cast<float>(dev->aspect_d)
                          : 0.0f;
        v.frame_format_type = kNdiFrameFormatProgressive;
        say("Vedio FrameData[%d] = video_xres=%d video_yres=%d NDI_BandWidth_High=%d "
            "frame_rate_N=%d frame_rate_D=%d\n",
            i, v.xres, v.yres, dev->high_bandwidth, v.frame_rate_N, v.frame_rate_D);
        rec[i].data = static_cast<uint8_t*>(std::calloc(1, kVideoData));
        if (compressed) rec[i].extra = static_cast<uint8_t*>(std::calloc(1, kVideoExtra));
        if (!compressed) v.line_stride_in_bytes = ndi_dev_format_stride(dev->format, v.xres);
    }
    const bool buffers =
        rec[0].data && rec[1].data && (!compressed || (rec[0].extra && rec[1].extra));
    say("[Video] -- Working  --\n");
    int r = 0, sent = 0;
    while (buffers && dev->running.load()) {
        NdiDevFrameRequest request{};
        std::memset(rec[r].data, 0, kVideoData);
        if (rec[r].extra) std::memset(rec[r].extra, 0, kVideoExtra);
        request.data = rec[r].data;
        request.data_capacity = kVideoData;
        request.extra = rec[r].extra;
        request.extra_capacity = compressed ? kVideoExtra : 0;
        if (dev->video_callback(&request) <= 0) {
            sleep_us(2000);
            continue;
        }
        if (request.data_size < 0 || request.data_size > kVideoData || request.extra_size < 0 ||
            request.extra_size > (compressed ? kVideoExtra : 0)) {
            say("[Error] The datalen of video than buffer(data:%d, extra:%d)\n", kVideoData,
                kVideoExtra);
            break;
        }
        NDIlib_video_frame_v2_t& v = rec[r].video;
        v.xres = request.width;
        v.yres = request.height;
        if (request.fps != 0) {
            const NdiFrameRate rate = ndi_dev_frame_rate(request.fps);
            dev->rate_n = rate.n;
            dev->rate_d = rate.d;
        }
        v.frame_rate_N = dev->rate_n;
        v.frame_rate_D = dev->rate_d;
        NDIlib_send_is_keyframe_required(dev->sender);
        if (compressed) {
            NDIlib_compressed_packet_t& h = rec[r].header;
            h.version = kNdiCompressedPacketVersion;
            h.fourCC = packet_fourcc;
            h.pts = request.pts;
            h.dts = request.dts;
            h.reserved = 0;
            h.flags = request.key ? kNdiCompressedFlagKey : 0;
            h.data_size = static_cast<uint32_t>(request.data_size);
            const uint32_t extra = request.key ? static_cast<uint32_t>(request.extra_size) : 0;
            h.extra_data_size = extra;
            v.timecode = request.dts;
            const NDIlib_scatter_list_t scatter =
                scatter_of(rec[r], static_cast<uint32_t>(request.data_size), extra);
            NDIlib_send_send_video_scatter(dev->sender, &v, &scatter);
        } else {
            v.line_stride_in_bytes = ndi_dev_format_stride(dev->format, v.xres);
            v.p_data = rec[r].data;
            NDIlib_send_send_video_v2(dev->sender, &v);
        }
        ++sent;
        if (dev->frame_limit > 0 && sent >= dev->frame_limit) break;
        r ^= 1;
    }
    for (int i = 0; i < 2; ++i) {
        if (rec[i].data)
            say(compressed ? "[Video] FrameData[%d].data\n"
                           : "[Video] FrameData[%d].frame.p_data\n",
                i);
        std::free(rec[i].data);
        if (rec[i].extra) say("[Video] FrameData[%d].extra\n", i);
        std::free(rec[i].extra);
    }
    say("[Video] -- END --\n");
    return nullptr;
}

void* audio_send_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    const bool compressed = dev->compressed_audio != 0;
    SendRecord rec[2];
    const long plain_bytes = static_cast<long>(dev->samples) * dev->channels * 4;
    const int data_bytes = compressed ? kAudioData
                                      : (plain_bytes > 0 && plain_bytes <= kAudioData * 64
                                             ? static_cast<int>(plain_bytes)
                                             : 0);
    for (SendRecord& r : rec) {
        if (data_bytes > 0) r.data = static_cast<uint8_t*>(std::calloc(1, data_bytes));
        if (compressed) {
            r.extra = static_cast<uint8_t*>(std::calloc(1, kAudioExtra));
            r.audio.sample_rate = dev->sample_rate;
            r.audio.no_channels = dev->channels;
            r.audio.no_samples = dev->samples;
            r.audio.FourCC = kNdiFourccAac;
        } else {
            r.audio_plain.sample_rate = dev->sample_rate;
            r.audio_plain.no_channels = dev->channels;
            r.audio_plain.no_samples = dev->samples;
            r.audio_plain.channel_stride_in_bytes = dev->samples * 4;
            r.audio_plain.p_data = reinterpret_cast<float*>(r.data);
        }
    }
    const bool buffers =
        rec[0].data && rec[1].data && (!compressed || (rec[0].extra && rec[1].extra));
    say("[Audio] -- working --\n");
    int r = 0;
    while (buffers && dev->running.load()) {
        NdiDevFrameRequest request{};
        std::memset(rec[r].data, 0, static_cast<size_t>(data_bytes));
        if (rec[r].extra) std::memset(rec[r].extra, 0, kAudioExtra);
        request.data = rec[r].data;
        request.data_capacity = data_bytes;
        request.extra = rec[r].extra;
        request.extra_capacity = compressed ? kAudioExtra : 0;
        if (dev->audio_callback(&request) <= 0) {
            sleep_us(2000);
            continue;
        }
        if (request.data_size < 0 || request.data_size > data_bytes || request.extra_size < 0 ||
            request.extra_size > (compressed ? kAudioExtra : 0)) {
            say("[Error] The datalen of audio than buffer(data:%d, extra:%d)\n", kAudioData,
                kAudioExtra);
            break;
        }
        if (compressed) {
            if (request.sample_rate != rec[r].audio.sample_rate) {
                say("[Audio] sample_rate:%d -> %d\n", rec[r].audio.sample_rate,
                    request.sample_rate);
                rec[r].audio.sample_rate = request.sample_rate;
            }
            NDIlib_compressed_packet_t& h = rec[r].header;
            h.version = kNdiCompressedPacketVersion;
            h.fourCC = kNdiFourccAac;
            h.pts = request.pts;
            h.dts = request.dts;
            h.reserved = 0;
            h.flags = 1;
            h.data_size = static_cast<uint32_t>(request.data_size);
            h.extra_data_size = static_cast<uint32_t>(request.extra_size);
            rec[r].audio.timecode = request.dts;
            const NDIlib_scatter_list_t scatter =
                scatter_of(rec[r], h.data_size, h.extra_data_size);
            NDIlib_send_send_audio_scatter(dev->sender, &rec[r].audio, &scatter);
        } else {
            rec[r].audio_plain.sample_rate = request.sample_rate;
            NDIlib_send_send_audio_v2(dev->sender, &rec[r].audio_plain);
        }
        r ^= 1;
    }
    for (int i = 0; i < 2; ++i) {
        if (rec[i].data)
            say(compressed ? "[Audio] FrameData[%d].data\n"
                           : "[Audio] FrameData[%d].frame_v2.p_data\n",
                i);
        std::free(rec[i].data);
        if (rec[i].extra) say("[Audio] FrameData[%d].extra\n", i);
        std::free(rec[i].extra);
    }
    say("[Audio] -- END --\n");
    return nullptr;
}

int start_encode(NDI_Dev* dev) {
    if (dev->finder) {
        NDIlib_find_destroy(dev->finder);
        dev->finder = nullptr;
        dev->sources = nullptr;
        dev->source_count = 0;
    }
    if ((dev->flags & 3) == 0) {
        NDIlib_destroy();
        return 0;
    }
    say("[%s] clock:%d, %d, NDI_Send_Metadata:%d\r\n", dev->source_name, dev->clock_video,
        dev->clock_audio, dev->send_metadata);
    NDIlib_send_create_t create;
    create.p_ndi_name = dev->source_name;
    create.p_groups = nullptr;
    create.clock_video = dev->clock_video != 0;
    create.clock_audio = dev->clock_audio != 0;
    dev->sender = NDIlib_send_create_v2(&create, dev->profile_text);
    if (!dev->sender) {
        NDIlib_destroy();
        say("[Error] The NDI send create is fault.\n");
        return 0;
    }
    if (dev->send_metadata) {
        char xml[256];
        std::snprintf(xml, sizeof xml,
                      "<ndi_capabilities web_control=\"%s\" ntk_exposure_v2=\"true\"/>",
                      kWebControlUrl);
        NDIlib_metadata_frame_t meta;
        meta.p_data = xml;
        meta.length = static_cast<int>(std::strlen(xml));
        meta.timecode = monotonic_ms() * 10000;
        NDIlib_send_add_connection_metadata(dev->sender, &meta);
        say("NDI-Dev init metadata\n");
    }
    if (dev->flags & 2) {
        say("[Audio] %d HZ, Channel:%d, Samples:%d\n", dev->sample_rate, dev->channels,
            dev->samples);
        dev->running = 1;
        dev->audio_started =
            pthread_create(&dev->audio_thread, nullptr, audio_send_thread, dev) == 0;
    }
    if (dev->flags & 1) {
        say("[Video] %s %dx%d @ %.2lf fps\n",
            ndi_dev_format_text(dev->format, dev->high_bandwidth != 0), dev->width, dev->height,
            ndi_dev_fps(dev->rate_n, dev->rate_d));
        dev->running = 1;
        dev->video_started =
            pthread_create(&dev->video_thread, nullptr, video_send_thread, dev) == 0;
    }
    say("NDI-Dev <%s> Working... \n", dev->source_name);
    return 1;
}

// ---- Decode: the receive threads ----

void store_video(NDI_Dev* dev, NDIlib_video_frame_v2_t& frame) {
    dev->video_frames[dev->video_write] = frame;
    ndi_dev_fill_video_slot(dev->video_slots[dev->video_write], frame, dev->color_index);
    dev->video_slots[dev->video_write].full = 1;
    dev->video_write = (dev->video_write + 1) % kNdiDevVideoSlots;
}

void* video_receive_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    say("Start recv video\r\n");
    double period_ms = 33;
    int64_t last_capture = 0, last_timestamp = -1;
    uint32_t last_fourcc = 0;
    int count = 0;
    while (dev->running.load()) {
        if (!dev->video_slots || !dev->video_frames) {
            say("Block:%s, Frame:%s\r\n", dev->video_slots ? "Exits" : "nullptr",
                dev->video_frames ? "Exits" : "nullptr");
            dev->running = 0;
            break;
        }
        if (dev->video_slots[dev->video_write].full.load()) {
            sleep_us(1000);
            continue;
        }
        if (monotonic_ms() - last_capture < 0.7 * period_ms) {
            sleep_us(3000);
            continue;
        }
        last_capture = monotonic_ms();
        NDIlib_video_frame_v2_t frame;
        {
            std::lock_guard<std::mutex> lock(dev->video_lock);
            NDIlib_framesync_capture_video(dev->framesync, &frame, kNdiFrameFormatProgressive);
        }
        if (frame.FourCC != last_fourcc && frame.p_data) {
            last_fourcc = frame.FourCC;
            say("Video Decode | %s, %dx%d, %.2lf fps\r\n",
                ndi_dev_format_text(ndi_dev_format_index(frame.FourCC), true), frame.xres,
                frame.yres, ndi_dev_fps(frame.frame_rate_N, frame.frame_rate_D));
        }
        if (!frame.p_data || frame.timestamp == last_timestamp || frame.line_stride_in_bytes <= 0 ||
            frame.data_size_in_bytes <= 0) {
            std::lock_guard<std::mutex> lock(dev->video_lock);
            NDIlib_framesync_free_video(dev->framesync, &frame);
            continue;
        }
        last_timestamp = frame.timestamp;
        store_video(dev, frame);
        const double fps = ndi_dev_fps(frame.frame_rate_N, frame.frame_rate_D);
        if (fps > 0) period_ms = static_cast<uint8_t>(1000.0 / fps);
        ++count;
    }
    say("Decode video stop, %d frame\r\n", count);
    return nullptr;
}

void* audio_receive_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    say("Start recv audio\r\n");
    int64_t last_capture = 0;
    int count = 0;
    while (dev->running.load()) {
        if (dev->audio_slots[dev->audio_write].full.load()) {
            sleep_us(1000);
            continue;
        }
        if (monotonic_ms() - last_capture < 16) {
            sleep_us(2000);
            continue;
        }
        last_capture = monotonic_ms();
        NDIlib_audio_frame_v2_t frame;
        {
            std::lock_guard<std::mutex> lock(dev->audio_lock);
            NDIlib_framesync_capture_audio_v2(dev->framesync, &frame, 44100, 2, 1024);
        }
        bool sound = false;
        if (frame.p_data && frame.channel_stride_in_bytes > 0) {
            // Only the first channel's first 1024 samples, and never past the frame.
            const int n = std::min({frame.no_samples, 1024, frame.channel_stride_in_bytes / 4});
            for (int i = 0; i < n && !sound; ++i)
                sound = frame.p_data[i] != 0.0f;
        }
        if (!sound) {
            std::lock_guard<std::mutex> lock(dev->audio_lock);
            NDIlib_framesync_free_audio_v2(dev->framesync, &frame);
            continue;
        }
        NdiDevAudioSlot& slot = dev->audio_slots[dev->audio_write];
        dev->audio_frames[dev->audio_write] = frame;
        slot.fourcc = kNdiFourccFltp;
        slot.sample_rate = frame.sample_rate;
        slot.channels = frame.no_channels;
        slot.samples = frame.no_samples;
        slot.data = reinterpret_cast<uint8_t*>(frame.p_data);
        slot.size = frame.channel_stride_in_bytes * frame.no_channels;
        slot.timecode = frame.timecode;
        slot.timestamp = frame.timestamp;
        slot.full = 1;
        dev->audio_write = (dev->audio_write + 1) % kNdiDevAudioSlots;
        ++count;
    }
    say("Decode audio stop, %d frame\r\n", count);
    return nullptr;
}

int start_decode(NDI_Dev* dev, const char* source_name) {
    if (!source_name || !source_name[0]) {
        NDIlib_destroy();
        say("[Error] Please check the parameters!\n");
        return -1;
    }
    if (!dev->finder || dev->source_count == 0 || !dev->sources) {
        NDIlib_destroy();
        say("[Error] Please re-search source of video\n");
        return -1;
    }
    say("source_name:%s, NDI_Source_Num:%u\n", source_name, dev->source_count);
    // The exact name wins over a source that merely contains the text.
    int found = -1;
    for (uint32_t i = 0; i < dev->source_count; ++i) {
        const char* name = dev->sources[i].p_ndi_name;
        if (!name || !name[0]) break;
        say("NDI_Source[%u]:%s\n", i, name);
        if (std::strcmp(name, source_name) == 0) {
            found = static_cast<int>(i);
            break;
        }
        if (found < 0 && std::strstr(name, source_name)) found = static_cast<int>(i);
    }
    if (found < 0) {
        say("[Error] The specified video source was not found!\n");
        return -1;
    }
    NDIlib_recv_create_v3_t create;
    create.color_format = ndi_dev_receive_color_format(dev->color_index);
    create.bandwidth = dev->bandwidth == 0 ? 100 : 0;
    create.allow_video_fields = true;
    create.p_ndi_recv_name = nullptr;
    dev->receiver = NDIlib_recv_create_v4(&create, dev->profile_text);
    if (!dev->receiver) {
        say("[Error] The NDI recv create is fault.\n");
        return -1;
    }
    NDIlib_recv_connect(dev->receiver, &dev->sources[found]);
    say("NDI connecting to %s\n", dev->sources[found].p_ndi_name);
    dev->framesync = NDIlib_framesync_create(dev->receiver);
    if (!dev->framesync) {
        say("[Error] The NDI recv create is fault.\r\n");
        NDIlib_recv_destroy(dev->receiver);
        dev->receiver = nullptr;
        return -1;
    }
    say("Creat thread of decode\r\n");
    dev->running = 1;
    dev->audio_started =
        pthread_create(&dev->audio_thread, nullptr, audio_receive_thread, dev) == 0;
    dev->video_started =
        pthread_create(&dev->video_thread, nullptr, video_receive_thread, dev) == 0;
    if (source_name != dev->connected_name)
        std::snprintf(dev->connected_name, sizeof dev->connected_name, "%s", source_name);
    return 1;
}

void stop_device(NDI_Dev* dev) {
    dev->running = 0;
    dev->frame_limit = 0;
    if (dev->audio_started) pthread_join(dev->audio_thread, nullptr);
    if (dev->video_started) pthread_join(dev->video_thread, nullptr);
    dev->audio_started = dev->video_started = false;
    say("NDI_Mode:%d\r\n", dev->mode);
    if (dev->mode == kNdiDevModeEncode && dev->sender) {
        sleep_us(500000);
        NDIlib_send_destroy(dev->sender);
        dev->sender = nullptr;
        NDIlib_destroy();
    } else if (dev->mode == kNdiDevModeDecode && dev->receiver) {
        {
            std::lock_guard<std::mutex> lock(dev->video_lock);
            for (int i = 0; i < kNdiDevVideoSlots; ++i)
                if (dev->video_slots[i].full.exchange(0))
                    NDIlib_framesync_free_video(dev->framesync, &dev->video_frames[i]);
        }
        {
            std::lock_guard<std::mutex> lock(dev->audio_lock);
            for (int i = 0; i < kNdiDevAudioSlots; ++i)
                if (dev->audio_slots[i].full.exchange(0))
                    NDIlib_framesync_free_audio_v2(dev->framesync, &dev->audio_frames[i]);
        }
        dev->video_write = dev->video_read = dev->audio_write = dev->audio_read = 0;
        NDIlib_framesync_destroy(dev->framesync);
        dev->framesync = nullptr;
        NDIlib_recv_destroy(dev->receiver);
        dev->receiver = nullptr;
        NDIlib_destroy();
    }
    say("[NDI-Dev] Exit\n");
}

void destroy_device(NDI_Dev* dev) {
    if (dev->running.load() || dev->video_started || dev->audio_started) stop_device(dev);
    std::free(dev->profile_text);
    delete[] dev->video_frames;
    delete[] dev->video_slots;
    delete[] dev->audio_frames;
    delete[] dev->audio_slots;
    if (dev->finder) NDIlib_find_destroy(dev->finder);
    say("~NDI_Dev done\n");
    delete dev;
}

bool decoding(NDI_Dev_Ctrl* ctrl) {
    return ctrl && ctrl->device && ctrl->device->mode == kNdiDevModeDecode && ctrl->device->ready &&
           ctrl->device->running.load();
}

NdiProfileRef profile_of(NDI_Dev_Ctrl* ctrl) {
    NdiProfileRef ref;
    ref.path = ctrl && !ctrl->profile_path.empty() ? ctrl->profile_path : kNdiProfilePath;
    ref.device_text = ctrl && ctrl->device ? ctrl->device->profile_text : nullptr;
    return ref;
}

}  // namespace

int ndi_dev_h264_start(const uint8_t* data, int size) {
    static constexpr uint8_t kHeads[] = {0x67, 0x68, 0x65, 0x61, 0x47, 0x48,
                                         0x45, 0x41, 0x27, 0x28, 0x25, 0x21};
    if (!data) return -1;
    int zeros = 0;
    for (int i = 0; i + 1 < size; ++i) {
        if (data[i] == 0) {
            ++zeros;
            continue;
        }
        if (data[i] == 0x01 && zeros >= 3 &&
            std::memchr(kHeads, data[i + 1], sizeof kHeads) != nullptr)
            return i - 3;
        zeros = 0;
    }
    return -1;
}

void ndi_dev_fill_video_slot(NdiDevVideoSlot& slot, const NDIlib_video_frame_v2_t& frame,
                             int color_index) {
    slot.format = ndi_dev_format_index(frame.FourCC);
    slot.width = frame.xres;
    slot.height = frame.yres;
    slot.fps = ndi_dev_fps(frame.frame_rate_N, frame.frame_rate_D);
    // Compressed frames are as long as their data; plain ones are lines of the stride.
    const bool by_size = color_index == 5 || slot.format >= 11;
    const long long size =
        by_size ? frame.data_size_in_bytes
                : static_cast<long long>(frame.yres) * frame.line_stride_in_bytes;
    slot.data = frame.p_data;
    slot.size = size > 0 && size <= 0x7FFFFFFF ? static_cast<int32_t>(size) : 0;
    slot.timecode = frame.timecode;
    slot.timestamp = frame.timestamp;
    if (slot.format == 14) {
        const int at = ndi_dev_h264_start(slot.data, slot.size);
        if (at > 0) {
            slot.data += at;
            slot.size -= at;
        }
    }
}

int NDI_Dev_Create(NDI_Dev_Ctrl* ctrl, int mode, const NdiDevEncodeParams* encode,
                   const NdiDevDecodeParams* decode) {
    say("Vesion:%s\n", kVersion);
    if (!ctrl || mode < 0 || mode > 1) {
        say("Error: The operate of NDI-Dev is fault!\n");
        return -1;
    }
    if (mode == kNdiDevModeEncode) {
        if (!encode) {
            say("Error: The info of NDI-Dev is fault!\n");
            return -1;
        }
        if (encode->format < 0 || encode->format > 17) {
            say("Error: Please confirm the video format!\n");
            return -1;
        }
        if (!encode->video_callback || !encode->audio_callback) {
            say("Error: Unable to get data of video and audio!\n");
            return -1;
        }
    }
    const std::string path = ctrl->profile_path.empty() ? kNdiProfilePath : ctrl->profile_path;
    if (!ndi_profile_make_default(path)) return -1;
    if (ctrl->device) {
        destroy_device(ctrl->device);
        ctrl->device = nullptr;
    }
    auto* dev = new NDI_Dev();
    dev->profile_text = static_cast<char*>(std::calloc(1, kNdiProfileBytes));
    say("NDI_Dev done\n");
    ctrl->device = dev;
    init_device(dev, path, mode, encode, decode);
    return 1;
}

int NDI_Dev_Start(NDI_Dev_Ctrl* ctrl, int frame_limit, const char* source_name) {
    if (!ctrl || !ctrl->device) return 0;
    NDI_Dev* dev = ctrl->device;
    if (dev->running.load()) return 0;
    ndi_profile_check(dev->profile_text);
    dev->frame_limit = frame_limit;
    if (!dev->ready || !NDIlib_initialize()) {
        say("Error: The NDI-Dev not ready.\n");
        return -1;
    }
    if (dev->mode == kNdiDevModeEncode) return start_encode(dev);
    if (dev->mode == kNdiDevModeDecode) return start_decode(dev, source_name);
    return 0;
}

int NDI_Dev_Restart(NDI_Dev_Ctrl* ctrl) {
    if (!ctrl || !ctrl->device) return 0;
    NDI_Dev* dev = ctrl->device;
    ndi_profile_check(dev->profile_text);
    const int limit = dev->frame_limit;
    if (dev->running.load()) {
        stop_device(dev);
        sleep_us(100000);
    }
    return NDI_Dev_Start(ctrl, limit, dev->connected_name);
}

int NDI_Dev_Stop(NDI_Dev_Ctrl* ctrl) {
    if (!ctrl || !ctrl->device) return 0;
    if (!ctrl->device->running.load() && !ctrl->device->video_started &&
        !ctrl->device->audio_started)
        return 0;
    stop_device(ctrl->device);
    return 1;
}

int NDI_Dev_Destroy(NDI_Dev_Ctrl* ctrl) {
    if (!ctrl || !ctrl->device) return 0;
    destroy_device(ctrl->device);
    ctrl->device = nullptr;
    return 1;
}

int NDI_Dev_Find_Sources(NDI_Dev_Ctrl* ctrl, int timeout_ms, NdiDevSourceEntry* entries,
                         int length) {
    if (!ctrl || !ctrl->device) return -1;
    NDI_Dev* dev = ctrl->device;
    if (dev->mode != kNdiDevModeDecode) {
        say("[Error] The current mode(%d) is not decoding mode. Please switch to decoding mode "
            "before operation!\n",
            dev->mode);
        return -1;
    }
    if (!dev->ready) {
        say("[Error] Decoding is not ready, please init!\n");
        return -1;
    }
    if (!entries || length < 1 || length > 255) {
        say("[Error] Please check the parameters!\n");
        return -1;
    }
    if (!dev->finder) {
        NDIlib_find_create_t create;
        dev->finder = NDIlib_find_create_v3(&create);
        if (!dev->finder) return -1;
    }
    const uint32_t wait = timeout_ms > 0 ? static_cast<uint32_t>(timeout_ms) : 1000;
    if (NDIlib_find_wait_for_sources(dev->finder, wait) || !dev->sources) {
        dev->sources = NDIlib_find_get_current_sources(dev->finder, &dev->source_count);
        say("Update  video source\r\n");
    }
    say("NDI_Source_Num:%u\r\n", dev->source_count);
    int filled = 0;
    for (uint32_t i = 0; i < dev->source_count && filled < length; ++i) {
        NdiDevSourceEntry& e = entries[filled];
        std::snprintf(e.name, sizeof e.name, "%s",
                      dev->sources[i].p_ndi_name ? dev->sources[i].p_ndi_name : "");
        std::snprintf(e.address, sizeof e.address, "%s",
                      dev->sources[i].p_url_address ? dev->sources[i].p_url_address : "");
        say("NDI_Source[%u]name:%s, addr:%s\r\n", i, e.name, e.address);
        ++filled;
    }
    return filled;
}

NdiDevVideoSlot* NDI_Dev_Get_Video(NDI_Dev_Ctrl* ctrl, int wait_factor) {
    if (!decoding(ctrl)) return nullptr;
    NDI_Dev* dev = ctrl->device;
    const int polls = 10 * (wait_factor > 0 ? wait_factor : 0) + 1;
    for (int i = 0; i < polls; ++i) {
        NdiDevVideoSlot& slot = dev->video_slots[dev->video_read];
        if (slot.full.load()) return &slot;
        sleep_us(100);
    }
    return nullptr;
}

NdiDevAudioSlot* NDI_Dev_Get_Audio(NDI_Dev_Ctrl* ctrl, int wait_factor) {
    if (!decoding(ctrl)) return nullptr;
    NDI_Dev* dev = ctrl->device;
    const int polls = 10 * (wait_factor > 0 ? wait_factor : 0) + 1;
    for (int i = 0; i < polls; ++i) {
        NdiDevAudioSlot& slot = dev->audio_slots[dev->audio_read];
        if (slot.full.load()) return &slot;
        sleep_us(100);
    }
    return nullptr;
}

int NDI_Dev_Release_Video(NDI_Dev_Ctrl* ctrl) {
    if (!decoding(ctrl)) return 0;
    NDI_Dev* dev = ctrl->device;
    NdiDevVideoSlot& slot = dev->video_slots[dev->video_read];
    if (!slot.full.load()) return 0;
    {
        std::lock_guard<std::mutex> lock(dev->video_lock);
        NDIlib_framesync_free_video(dev->framesync, &dev->video_frames[dev->video_read]);
    }
    slot.data = nullptr;
    slot.full = 0;
    dev->video_read = (dev->video_read + 1) % kNdiDevVideoSlots;
    return 1;
}

int NDI_Dev_Release_Audio(NDI_Dev_Ctrl* ctrl) {
    if (!decoding(ctrl)) return 0;
    NDI_Dev* dev = ctrl->device;
    NdiDevAudioSlot& slot = dev->audio_slots[dev->audio_read];
    if (!slot.full.load()) return 0;
    {
        std::lock_guard<std::mutex> lock(dev->audio_lock);
        NDIlib_framesync_free_audio_v2(dev->framesync, &dev->audio_frames[dev->audio_read]);
    }
    slot.data = nullptr;
    slot.full = 0;
    dev->audio_read = (dev->audio_read + 1) % kNdiDevAudioSlots;
    return 1;
}

int NDI_Dev_Set_Name(NDI_Dev_Ctrl* ctrl, const char* name) {
    if (!ctrl || !ctrl->device || !name) return 0;
    const size_t n = strnlen(name, 129);
    if (n == 0 || n > 128) return 0;
    // 128 characters fill the field; the sender reads at most 127 of them with the NUL.
    std::snprintf(ctrl->device->source_name, sizeof ctrl->device->source_name, "%s", name);
    return 1;
}

int NDI_Dev_Get_Name(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    if (!ctrl || !ctrl->device || !buffer || length <= 0) return 0;
    const size_t n = std::strlen(ctrl->device->source_name);
    if (n >= static_cast<size_t>(length)) return 0;
    std::memcpy(buffer, ctrl->device->source_name, n + 1);
    return 1;
}

int NDI_Dev_Set_Machine_Name(NDI_Dev_Ctrl* ctrl, const char* text) {
    if (!text || !text[0]) return 0;
    return ndi_profile_set(profile_of(ctrl), kNdiMachineName, text, 0, false);
}

int NDI_Dev_Set_Metadata(NDI_Dev_Ctrl* ctrl, const char* text) {
    if (!text || !text[0]) return 0;
    return ndi_profile_set(profile_of(ctrl), kNdiSendMetadata, text, 0, false);
}

int NDI_Dev_Set_Groups(NDI_Dev_Ctrl* ctrl, int which, const char* text) {
    if (!text || !text[0] || which < 0 || which > 2) return 0;
    if (which != 2) ndi_profile_set(profile_of(ctrl), kNdiGroupsSend, text, 0, false);
    if (which != 1) ndi_profile_set(profile_of(ctrl), kNdiGroupsRecv, text, 0, false);
    return 1;
}

int NDI_Dev_Set_Discovery(NDI_Dev_Ctrl* ctrl, uint8_t on, const char* server) {
    if (!on) return ndi_profile_set(profile_of(ctrl), kNdiNetworksDiscovery, nullptr, 0, true);
    if (!server || !server[0]) return 0;
    return ndi_profile_set(profile_of(ctrl), kNdiNetworksDiscovery, server, 0, false);
}

int NDI_Dev_Set_Multicast(NDI_Dev_Ctrl* ctrl, uint8_t on, int ttl, const char* prefix,
                          const char* mask) {
    NdiMulticastSend send{};
    const uint8_t member_on = 1, member_off = 0;
    const NdiProfileRef ref = profile_of(ctrl);
    if (on) {
        if (!prefix || !mask || strnlen(prefix, 16) > 15 || strnlen(mask, 16) > 15) return 0;
        send.ttl = ttl;
        send.enable = 1;
        std::snprintf(send.netmask, sizeof send.netmask, "%s", mask);
        std::snprintf(send.netprefix, sizeof send.netprefix, "%s", prefix);
    }
    ndi_profile_set(ref, kNdiUnicastSendEnable, on ? &member_off : &member_on, 1, false);
    ndi_profile_set(ref, kNdiUnicastRecvEnable, on ? &member_off : &member_on, 1, false);
    ndi_profile_set(ref, kNdiMulticastSend, &send, sizeof send, false);
    ndi_profile_set(ref, kNdiMulticastRecvEnable, on ? &member_on : &member_off, 1, false);
    return 1;
}

int NDI_Dev_Get_Machine_Name(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    return ndi_profile_get(profile_of(ctrl), kNdiMachineName, buffer, length);
}

int NDI_Dev_Get_Metadata(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    return ndi_profile_get(profile_of(ctrl), kNdiSendMetadata, buffer, length);
}

int NDI_Dev_Get_Discovery(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    return ndi_profile_get(profile_of(ctrl), kNdiNetworksDiscovery, buffer, length);
}

int NDI_Dev_Get_Groups(NDI_Dev_Ctrl* ctrl, char* send, int send_length, char* recv,
                       int recv_length) {
    const NdiProfileRef ref = profile_of(ctrl);
    int copied = 0;
    const struct {
        int code;
        char* buffer;
        int length;
    } groups[] = {{kNdiGroupsSend, send, send_length}, {kNdiGroupsRecv, recv, recv_length}};
    for (const auto& g : groups) {
        if (!g.buffer || g.length <= 0) continue;
        if (ndi_profile_get(ref, g.code, g.buffer, g.length)) {
            ++copied;
        } else if (g.length > 6) {
            std::memcpy(g.buffer, "Public", 7);
            ++copied;
        }
    }
    return copied > 0 ? 1 : 0;
}

int NDI_Dev_Get_Multicast(NDI_Dev_Ctrl* ctrl, uint8_t* enable, int* ttl, char* prefix,
                          int prefix_length, char* mask, int mask_length) {
    NdiMulticastSend send{};
    if (!ndi_profile_get(profile_of(ctrl), kNdiMulticastSend, &send, sizeof send)) return 0;
    if (enable) *enable = send.enable;
    if (ttl) *ttl = send.ttl;
    if (prefix && std::strlen(send.netprefix) < static_cast<size_t>(prefix_length))
        std::memcpy(prefix, send.netprefix, std::strlen(send.netprefix) + 1);
    if (mask && std::strlen(send.netmask) < static_cast<size_t>(mask_length))
        std::memcpy(mask, send.netmask, std::strlen(send.netmask) + 1);
    return 1;
}
