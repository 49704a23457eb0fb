// The send threads of an encode device: frames pulled through the callbacks, sent compressed
// (packet header and scatter list, synchronously) or as plain frames; two records used in turn.
#include "mediacore/outputs/ndi/ndi_dev_state.h"

#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mediacore/outputs/ndi/ndi_dev_formats.h"
#include "platform/thread_start.h"

namespace {

// Where the capabilities metadata points a receiver's web control.
constexpr const char* kWebControlUrl = "http://www.vaskolt.com/";

// All that one outgoing frame needs. The thread allocates data and extra and frees them itself at
// its end; the struct has no destructor that does so.
struct SendRecord {
    NDIlib_compressed_packet_t header{};
    NDIlib_video_frame_v2_t video{};
    NDIlib_audio_frame_v3_t audio{};
    NDIlib_audio_frame_v2_t audio_plain{};
    uint8_t* data = nullptr;
    uint8_t* extra = nullptr;
    // Room for header, data and extra plus the closing null. Kept in the record because the
    // scatter list only points to these arrays.
    const uint8_t* blocks[4] = {};
    int sizes[4] = {};
};

// Lists the parts in the order they go out: header, data, then extra. The result points into the
// record, so it is good until the next call for the same record. With 5000 bytes of data and 30 of
// extra, the sizes after the header are 5000, 30 and 0.
NDIlib_scatter_list_t scatter_of(SendRecord& r, uint32_t data_size, uint32_t extra_size) {
    int n = 0;
    r.blocks[n] = reinterpret_cast<const uint8_t*>(&r.header);
    r.sizes[n++] = static_cast<int>(sizeof r.header);
    r.blocks[n] = r.data;
    r.sizes[n++] = static_cast<int>(data_size);
    // Without extra data the closing entry moves up to index 2, so no empty block is listed.
    if (extra_size > 0) {
        r.blocks[n] = r.extra;
        r.sizes[n++] = static_cast<int>(extra_size);
    }
    // The null block marks the end, because the list carries no count.
    r.blocks[n] = nullptr;
    r.sizes[n] = 0;
    return NDIlib_scatter_list_t{r.blocks, r.sizes};
}

// Pulls frames from video_callback and sends them, switching between two records. It ends when
// running is cleared, the frame limit is reached, a reported size is out of range or a buffer
// could not be allocated; each of these ways leads through the release code at the bottom.
void* video_send_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    // Codec code for the packet header, used for compressed video only. The frame's own FourCC is
    // a different value that also depends on the bandwidth setting.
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
        // A ratio of 16 to 9 gives about 1.778. With a divisor of 0 the value stays 0, which NDI
        // takes as square pixels.
        v.picture_aspect_ratio =
            dev->aspect_d ? static_cast<float>(dev->aspect_n) / static_cast<float>(dev->aspect_d)
                          : 0.0f;
        v.frame_format_type = kNdiFrameFormatProgressive;
        ndi_dev_say(
            "Vedio FrameData[%d] = video_xres=%d video_yres=%d NDI_BandWidth_High=%d "
            "frame_rate_N=%d frame_rate_D=%d\n",
            i, v.xres, v.yres, dev->high_bandwidth, v.frame_rate_N, v.frame_rate_D);
        rec[i].data = static_cast<uint8_t*>(std::calloc(1, kNdiDevVideoData));
        if (compressed) rec[i].extra = static_cast<uint8_t*>(std::calloc(1, kNdiDevVideoExtra));
        if (!compressed) v.line_stride_in_bytes = ndi_dev_format_stride(dev->format, v.xres);
    }
    // If one allocation failed the loop is skipped, and the code after it frees whatever was
    // obtained.
    const bool buffers =
        rec[0].data && rec[1].data && (!compressed || (rec[0].extra && rec[1].extra));
    ndi_dev_say("[Video] -- Working  --\n");
    int r = 0, sent = 0;
    while (buffers && dev->running.load()) {
        NdiDevFrameRequest request{};
        // The record still holds an earlier frame; clearing it keeps old bytes out when the
        // callback fills less than the whole buffer.
        std::memset(rec[r].data, 0, kNdiDevVideoData);
        if (rec[r].extra) std::memset(rec[r].extra, 0, kNdiDevVideoExtra);
        request.data = rec[r].data;
        request.data_capacity = kNdiDevVideoData;
        request.extra = rec[r].extra;
        // Plain video has no extra buffer, so the callback is told a capacity of 0 along with the
        // null pointer.
        request.extra_capacity = compressed ? kNdiDevVideoExtra : 0;
        // No frame is ready. The record index does not move, so the same record is offered again
        // after the pause.
        if (dev->video_callback(&request) <= 0) {
            ndi_dev_sleep_us(2000);
            continue;
        }
        // The sizes come from the callback and are tested before NDI reads by them. A value out of
        // range ends the thread for good, rather than dropping one frame.
        if (request.data_size < 0 || request.data_size > kNdiDevVideoData ||
            request.extra_size < 0 || request.extra_size > (compressed ? kNdiDevVideoExtra : 0)) {
            ndi_dev_say("[Error] The datalen of video than buffer(data:%d, extra:%d)\n",
                        kNdiDevVideoData, kNdiDevVideoExtra);
            break;
        }
        NDIlib_video_frame_v2_t& v = rec[r].video;
        v.xres = request.width;
        v.yres = request.height;
        // An fps of 0 keeps the current rate. A new rate is stored in the device and not just in
        // this record, so the other record takes it over on its turn.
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
            // Extra data goes out with key frames only; what the callback supplies with another
            // frame is left unsent.
            const uint32_t extra = request.key ? static_cast<uint32_t>(request.extra_size) : 0;
            h.extra_data_size = extra;
            // The decoding time serves as timecode, while the presentation time travels in the
            // packet header.
            v.timecode = request.dts;
            const NDIlib_scatter_list_t scatter =
                scatter_of(rec[r], static_cast<uint32_t>(request.data_size), extra);
            NDIlib_send_send_video_scatter(dev->sender, &v, &scatter);
        } else {
            // Worked out again for each frame, because the callback may have changed the width.
            v.line_stride_in_bytes = ndi_dev_format_stride(dev->format, v.xres);
            v.p_data = rec[r].data;
            NDIlib_send_send_video_v2(dev->sender, &v);
        }
        ++sent;
        // A limit of 0 or less means no limit. Rounds without a frame are not counted.
        if (dev->frame_limit > 0 && sent >= dev->frame_limit) break;
        r ^= 1;
    }
    // The sends above are synchronous, so NDI no longer reads these buffers when they are
    // released.
    for (int i = 0; i < 2; ++i) {
        if (rec[i].data)
            ndi_dev_say(compressed ? "[Video] FrameData[%d].data\n"
                                   : "[Video] FrameData[%d].frame.p_data\n",
                        i);
        std::free(rec[i].data);
        if (rec[i].extra) ndi_dev_say("[Video] FrameData[%d].extra\n", i);
        std::free(rec[i].extra);
    }
    ndi_dev_say("[Video] -- END --\n");
    return nullptr;
}

// The audio counterpart of video_send_thread, without a frame limit. Compressed audio goes out as
// a scatter list, plain audio as float samples from a buffer sized once before the loop.
void* audio_send_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    const bool compressed = dev->compressed_audio != 0;
    SendRecord rec[2];
    // One float per sample and channel: 1024 samples in 2 channels make 8192 bytes.
    const long plain_bytes = static_cast<long>(dev->samples) * dev->channels * 4;
    // A plain size that is not positive or is above 64 times kNdiDevAudioData becomes 0; then no
    // data buffer is allocated and the send loop does not run.
    const int data_bytes = compressed ? kNdiDevAudioData
                                      : (plain_bytes > 0 && plain_bytes <= kNdiDevAudioData * 64
                                             ? static_cast<int>(plain_bytes)
                                             : 0);
    for (SendRecord& r : rec) {
        if (data_bytes > 0) r.data = static_cast<uint8_t*>(std::calloc(1, data_bytes));
        if (compressed) {
            r.extra = static_cast<uint8_t*>(std::calloc(1, kNdiDevAudioExtra));
            r.audio.sample_rate = dev->sample_rate;
            r.audio.no_channels = dev->channels;
            r.audio.no_samples = dev->samples;
            r.audio.FourCC = kNdiFourccAac;
        } else {
            r.audio_plain.sample_rate = dev->sample_rate;
            r.audio_plain.no_channels = dev->channels;
            r.audio_plain.no_samples = dev->samples;
            // The samples are planar, one channel after the other. With 1024 samples the second
            // channel starts at byte 4096, and the callback has to write them in that layout.
            r.audio_plain.channel_stride_in_bytes = dev->samples * 4;
            r.audio_plain.p_data = reinterpret_cast<float*>(r.data);
        }
    }
    const bool buffers =
        rec[0].data && rec[1].data && (!compressed || (rec[0].extra && rec[1].extra));
    ndi_dev_say("[Audio] -- working --\n");
    int r = 0;
    while (buffers && dev->running.load()) {
        NdiDevFrameRequest request{};
        // Also supplies the silence for plain audio when the callback delivers less than a full
        // buffer.
        std::memset(rec[r].data, 0, static_cast<size_t>(data_bytes));
        if (rec[r].extra) std::memset(rec[r].extra, 0, kNdiDevAudioExtra);
        request.data = rec[r].data;
        request.data_capacity = data_bytes;
        request.extra = rec[r].extra;
        request.extra_capacity = compressed ? kNdiDevAudioExtra : 0;
        if (dev->audio_callback(&request) <= 0) {
            ndi_dev_sleep_us(2000);
            continue;
        }
        // Tested before the sizes are cast to unsigned, where a negative one would turn into a
        // huge length.
        if (request.data_size < 0 || request.data_size > data_bytes || request.extra_size < 0 ||
            request.extra_size > (compressed ? kNdiDevAudioExtra : 0)) {
            ndi_dev_say("[Error] The datalen of audio than buffer(data:%d, extra:%d)\n",
                        kNdiDevAudioData, kNdiDevAudioExtra);
            break;
        }
        if (compressed) {
            // Each record remembers its own rate, so one change is logged twice, once for each
            // record.
            if (request.sample_rate != rec[r].audio.sample_rate) {
                ndi_dev_say("[Audio] sample_rate:%d -> %d\n", rec[r].audio.sample_rate,
                            request.sample_rate);
                rec[r].audio.sample_rate = request.sample_rate;
            }
            NDIlib_compressed_packet_t& h = rec[r].header;
            h.version = kNdiCompressedPacketVersion;
            h.fourCC = kNdiFourccAac;
            h.pts = request.pts;
            h.dts = request.dts;
            h.reserved = 0;
            // Audio makes no difference between key and other packets: the flag is the same for
            // each packet, and extra data goes out whenever the callback gives some.
            h.flags = 1;
            h.data_size = static_cast<uint32_t>(request.data_size);
            h.extra_data_size = static_cast<uint32_t>(request.extra_size);
            rec[r].audio.timecode = request.dts;
            const NDIlib_scatter_list_t scatter =
                scatter_of(rec[r], h.data_size, h.extra_data_size);
            NDIlib_send_send_audio_scatter(dev->sender, &rec[r].audio, &scatter);
        } else {
            // Only the rate follows the callback. Channels and sample count stay as set before the
            // loop, so the full buffer is sent whatever data_size says.
            rec[r].audio_plain.sample_rate = request.sample_rate;
            NDIlib_send_send_audio_v2(dev->sender, &rec[r].audio_plain);
        }
        r ^= 1;
    }
    for (int i = 0; i < 2; ++i) {
        if (rec[i].data)
            ndi_dev_say(compressed ? "[Audio] FrameData[%d].data\n"
                                   : "[Audio] FrameData[%d].frame_v2.p_data\n",
                        i);
        std::free(rec[i].data);
        if (rec[i].extra) ndi_dev_say("[Audio] FrameData[%d].extra\n", i);
        std::free(rec[i].extra);
    }
    ndi_dev_say("[Audio] -- END --\n");
    return nullptr;
}

}  // namespace

// Bit 1 of flags asks for video and bit 2 for audio, so 3 starts both threads. Returns 0 when
// neither is set or the sender cannot be created; a thread that fails to start is seen just in its
// started flag.
int ndi_dev_start_encode(NDI_Dev* dev) {
    // The source list belongs to the finder, so its pointer and count are reset together with it.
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
    ndi_dev_say("[%s] clock:%d, %d, NDI_Send_Metadata:%d\r\n", dev->source_name, dev->clock_video,
                dev->clock_audio, dev->send_metadata);
    NDIlib_send_create_t create;
    create.p_ndi_name = dev->source_name;
    create.p_groups = nullptr;
    // With clocking on, NDI's send calls wait so that frames leave at their stated rate; with it
    // off the callback alone sets the pace.
    create.clock_video = dev->clock_video != 0;
    create.clock_audio = dev->clock_audio != 0;
    // The sender gets its settings from the device's profile text here, so profile changes meant
    // for it have to come earlier.
    dev->sender = NDIlib_send_create_v2(&create, dev->profile_text);
    if (!dev->sender) {
        NDIlib_destroy();
        ndi_dev_say("[Error] The NDI send create is fault.\n");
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
        // NDI timecodes count in units of 100 ns, so 5 ms become 50000.
        meta.timecode = ndi_dev_monotonic_ms() * 10000;
        // Registered before the send threads start. NDI delivers connection metadata to a receiver
        // when it connects, so one call is enough.
        NDIlib_send_add_connection_metadata(dev->sender, &meta);
        ndi_dev_say("NDI-Dev init metadata\n");
    }
    if (dev->flags & 2) {
        ndi_dev_say("[Audio] %d HZ, Channel:%d, Samples:%d\n", dev->sample_rate, dev->channels,
                    dev->samples);
        // Set before the thread is created, since its loop ends at once on 0. Both branches set it
        // because either may be the only one taken.
        dev->running = 1;
        dev->audio_started =
            host::thread_create(&dev->audio_thread, nullptr, audio_send_thread, dev) == 0;
    }
    if (dev->flags & 1) {
        ndi_dev_say("[Video] %s %dx%d @ %.2lf fps\n",
                    ndi_dev_format_text(dev->format, dev->high_bandwidth != 0), dev->width,
                    dev->height, ndi_dev_fps(dev->rate_n, dev->rate_d));
        dev->running = 1;
        dev->video_started =
            host::thread_create(&dev->video_thread, nullptr, video_send_thread, dev) == 0;
    }
    ndi_dev_say("NDI-Dev <%s> Working... \n", dev->source_name);
    return 1;
}
