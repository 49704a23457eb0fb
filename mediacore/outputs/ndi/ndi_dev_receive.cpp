// The receive threads of a decode device: captures through the frame synchroniser into the slot
// rings, and the storing of a captured frame.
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

// Keeps the frame itself beside the slot, because the slot only points into the frame's memory and
// the frame is needed later to free it. The full mark comes last, so a reader that sees it finds
// the other fields filled.
void store_video(NDI_Dev* dev, NDIlib_video_frame_v2_t& frame) {
    dev->video_frames[dev->video_write] = frame;
    ndi_dev_fill_video_slot(dev->video_slots[dev->video_write], frame, dev->color_index);
    dev->video_slots[dev->video_write].full = 1;
    dev->video_write = (dev->video_write + 1) % kNdiDevVideoSlots;
}

// Sole writer of the video ring among the threads here: it waits for a free slot, paces itself,
// captures, and either frees the frame or leaves it in the ring. It runs until running is cleared
// or the ring is missing.
void* video_receive_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    ndi_dev_say("Start recv video\r\n");
    // Assumes about 30 frames per second until a stored frame brings its real rate.
    double period_ms = 33;
    int64_t last_capture = 0, last_timestamp = -1;
    uint32_t last_fourcc = 0;
    int count = 0;
    while (dev->running.load()) {
        if (!dev->video_slots || !dev->video_frames) {
            ndi_dev_say("Block:%s, Frame:%s\r\n", dev->video_slots ? "Exits" : "nullptr",
                        dev->video_frames ? "Exits" : "nullptr");
            dev->running = 0;
            break;
        }
        // A full slot still belongs to the reader, so the thread waits for it and does not
        // overwrite the oldest frame.
        if (dev->video_slots[dev->video_write].full.load()) {
            ndi_dev_sleep_us(1000);
            continue;
        }
        // The frame synchroniser answers at once and may repeat the last picture, so captures are
        // spaced out. At 25 frames per second the period is 40 ms and the next capture waits about
        // 28 ms, early enough not to miss a frame by a late wake-up.
        if (ndi_dev_monotonic_ms() - last_capture < 0.7 * period_ms) {
            ndi_dev_sleep_us(3000);
            continue;
        }
        last_capture = ndi_dev_monotonic_ms();
        NDIlib_video_frame_v2_t frame;
        {
            // The lock covers just the library call, here and when freeing, so it is not held
            // while sleeping or filling a slot.
            std::lock_guard<std::mutex> lock(dev->video_lock);
            NDIlib_framesync_capture_video(dev->framesync, &frame, kNdiFrameFormatProgressive);
        }
        // Logged when the format changes, not for each frame.
        if (frame.FourCC != last_fourcc && frame.p_data) {
            last_fourcc = frame.FourCC;
            ndi_dev_say("Video Decode | %s, %dx%d, %.2lf fps\r\n",
                        ndi_dev_format_text(ndi_dev_format_index(frame.FourCC), true), frame.xres,
                        frame.yres, ndi_dev_fps(frame.frame_rate_N, frame.frame_rate_D));
        }
        // A compressed frame is measured by its size, a plain one by its line stride.
        const int extent = ndi_dev_format_index(frame.FourCC) >= 11 ? frame.data_size_in_bytes
                                                                    : frame.line_stride_in_bytes;
        // An unchanged timestamp means the same picture again, and null data means none has
        // arrived yet. Such a frame does not enter the ring, so it has to be given back right
        // here.
        if (!frame.p_data || frame.timestamp == last_timestamp || extent <= 0) {
            std::lock_guard<std::mutex> lock(dev->video_lock);
            NDIlib_framesync_free_video(dev->framesync, &frame);
            continue;
        }
        last_timestamp = frame.timestamp;
        // From here on the ring holds the frame, so this loop must not free it.
        store_video(dev, frame);
        const double fps = ndi_dev_fps(frame.frame_rate_N, frame.frame_rate_D);
        // Cut to whole milliseconds: 60 frames per second give 16.67, stored as 16, and so a wait
        // of about 11 ms. A rate of 0 keeps the previous period.
        if (fps > 0) period_ms = static_cast<uint8_t>(1000.0 / fps);
        ++count;
    }
    ndi_dev_say("Decode video stop, %d frame\r\n", count);
    return nullptr;
}

// Built like the video thread, but with a fixed pause of 16 ms and a test for silence in place of
// the timestamp comparison.
void* audio_receive_thread(void* arg) {
    auto* dev = static_cast<NDI_Dev*>(arg);
    ndi_dev_say("Start recv audio\r\n");
    int64_t last_capture = 0;
    int count = 0;
    while (dev->running.load()) {
        if (dev->audio_slots[dev->audio_write].full.load()) {
            ndi_dev_sleep_us(1000);
            continue;
        }
        if (ndi_dev_monotonic_ms() - last_capture < 16) {
            ndi_dev_sleep_us(2000);
            continue;
        }
        last_capture = ndi_dev_monotonic_ms();
        NDIlib_audio_frame_v2_t frame;
        {
            std::lock_guard<std::mutex> lock(dev->audio_lock);
            // The synchroniser converts to the format asked for, here 1024 samples in 2 channels
            // at 44100 Hz, about 23.2 ms of sound, and supplies silence when the source has none.
            NDIlib_framesync_capture_audio_v2(dev->framesync, &frame, 44100, 2, 1024);
        }
        bool sound = false;
        if (frame.p_data && frame.channel_stride_in_bytes > 0) {
            // Only the first channel's first 1024 samples, and never past the frame.
            const int n = std::min({frame.no_samples, 1024, frame.channel_stride_in_bytes / 4});
            // Ends at the first non-zero sample. The stride counts bytes and a sample is a 4-byte
            // float, so a stride of 4096 allows 1024 samples.
            for (int i = 0; i < n && !sound; ++i)
                sound = frame.p_data[i] != 0.0f;
        }
        // Silence takes no slot; the frame is given back at once under the same lock as the
        // capture.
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
        // The channels lie one after another, so a stride of 4096 bytes and 2 channels make 8192
        // bytes.
        slot.size = frame.channel_stride_in_bytes * frame.no_channels;
        slot.timecode = frame.timecode;
        slot.timestamp = frame.timestamp;
        // Set after the other fields, because the reader takes this mark as leave to use them.
        slot.full = 1;
        dev->audio_write = (dev->audio_write + 1) % kNdiDevAudioSlots;
        ++count;
    }
    ndi_dev_say("Decode audio stop, %d frame\r\n", count);
    return nullptr;
}

}  // namespace

// Needs a source list from an earlier search with its finder still alive. Returns 1 once the
// receiver and synchroniser exist, or -1; a thread that could not be started shows just in its
// started flag.
int ndi_dev_start_decode(NDI_Dev* dev, const char* source_name) {
    if (!source_name || !source_name[0]) {
        NDIlib_destroy();
        ndi_dev_say("[Error] Please check the parameters!\n");
        return -1;
    }
    if (!dev->finder || dev->source_count == 0 || !dev->sources) {
        NDIlib_destroy();
        ndi_dev_say("[Error] Please re-search source of video\n");
        return -1;
    }
    ndi_dev_say("source_name:%s, NDI_Source_Num:%u\n", source_name, dev->source_count);
    // The exact name wins over a source that merely contains the text.
    int found = -1;
    // The first partial match is kept while the search goes on for an exact one. Asked for "CAM 1"
    // in a list of "CAM 10" and "CAM 1", it notes index 0 and then settles on 1. A nameless entry
    // ends the search.
    for (uint32_t i = 0; i < dev->source_count; ++i) {
        const char* name = dev->sources[i].p_ndi_name;
        if (!name || !name[0]) break;
        ndi_dev_say("NDI_Source[%u]:%s\n", i, name);
        if (std::strcmp(name, source_name) == 0) {
            found = static_cast<int>(i);
            break;
        }
        if (found < 0 && std::strstr(name, source_name)) found = static_cast<int>(i);
    }
    if (found < 0) {
        ndi_dev_say("[Error] The specified video source was not found!\n");
        return -1;
    }
    NDIlib_recv_create_v3_t create;
    create.color_format = ndi_dev_receive_color_format(dev->color_index);
    create.bandwidth = dev->bandwidth == 0 ? 100 : 0;
    create.allow_video_fields = true;
    create.p_ndi_recv_name = nullptr;
    // The profile text is handed over when the receiver is created, so settings meant for this
    // receiver have to be made before.
    dev->receiver = NDIlib_recv_create_v4(&create, dev->profile_text);
    if (!dev->receiver) {
        ndi_dev_say("[Error] The NDI recv create is fault.\n");
        return -1;
    }
    // The source entries belong to the finder, which therefore has to exist until this call is
    // done.
    NDIlib_recv_connect(dev->receiver, &dev->sources[found]);
    ndi_dev_say("NDI connecting to %s\n", dev->sources[found].p_ndi_name);
    dev->framesync = NDIlib_framesync_create(dev->receiver);
    if (!dev->framesync) {
        ndi_dev_say("[Error] The NDI recv create is fault.\r\n");
        // The synchroniser works on top of the receiver; without it the receiver has no use and is
        // released, and the pointer is cleared so that it is not destroyed twice.
        NDIlib_recv_destroy(dev->receiver);
        dev->receiver = nullptr;
        return -1;
    }
    ndi_dev_say("Creat thread of decode\r\n");
    // Must be set before the threads start, because their loops test it first and would otherwise
    // end at once.
    dev->running = 1;
    dev->audio_started =
        host::thread_create(&dev->audio_thread, nullptr, audio_receive_thread, dev) == 0;
    dev->video_started =
        host::thread_create(&dev->video_thread, nullptr, video_receive_thread, dev) == 0;
    // A caller may pass connected_name itself, for instance to connect again; snprintf must not
    // read from and write to the same array.
    if (source_name != dev->connected_name)
        std::snprintf(dev->connected_name, sizeof dev->connected_name, "%s", source_name);
    return 1;
}

// Returns the index of the first 00 00 00 01 that is followed by a byte from kHeads, or -1. For 09
// 00 00 00 01 67 the 01 is at index 4 after three zeros, so the result is 1. A shorter 00 00 01
// does not count.
int ndi_dev_h264_start(const uint8_t* data, int size) {
    static constexpr uint8_t kHeads[] = {0x67, 0x68, 0x65, 0x61, 0x47, 0x48,
                                         0x45, 0x41, 0x27, 0x28, 0x25, 0x21};
    if (!data) return -1;
    int zeros = 0;
    // Stops one byte early, so that the byte after the 01 can be read.
    for (int i = 0; i + 1 < size; ++i) {
        if (data[i] == 0) {
            ++zeros;
            continue;
        }
        if (data[i] == 0x01 && zeros >= 3 &&
            std::memchr(kHeads, data[i + 1], sizeof kHeads) != nullptr)
            return i - 3;
        // Any other byte breaks the run, since the zeros must directly precede the 01.
        zeros = 0;
    }
    return -1;
}

// Describes the frame without copying its data, so slot.data is valid just as long as the frame is
// not freed.
void ndi_dev_fill_video_slot(NdiDevVideoSlot& slot, const NDIlib_video_frame_v2_t& frame,
                             int color_index) {
    slot.format = ndi_dev_format_index(frame.FourCC);
    slot.width = frame.xres;
    slot.height = frame.yres;
    slot.fps = ndi_dev_fps(frame.frame_rate_N, frame.frame_rate_D);
    // Compressed frames are as long as their data; plain ones are lines of the stride.
    const bool by_size = color_index == 5 || slot.format >= 11;
    // Multiplied in 64 bits so that large dimensions cannot overflow; 1080 lines of 3840 bytes
    // give 4147200.
    const long long size = by_size
                               ? frame.data_size_in_bytes
                               : static_cast<long long>(frame.yres) * frame.line_stride_in_bytes;
    slot.data = frame.p_data;
    // A negative size or one beyond 32 bits becomes 0, so the slot never carries a negative
    // length.
    slot.size = size > 0 && size <= 0x7FFFFFFF ? static_cast<int32_t>(size) : 0;
    slot.timecode = frame.timecode;
    slot.timestamp = frame.timestamp;
    if (slot.format == 14) {
        const int at = ndi_dev_h264_start(slot.data, slot.size);
        // Skips bytes before the first start code: an offset of 6 in 1000 bytes leaves 994. At 0
        // or -1 the data stays as it is. Only the slot's pointer moves; the frame keeps the
        // original one, which is needed to free it.
        if (at > 0) {
            slot.data += at;
            slot.size -= at;
        }
    }
}
