/*
 * Controls the life of an NDI device: it validates parameters, loads the profile text, hands the
 * start to the encode or decode starter, and joins the workers before releasing the NDI handles. A
 * device is created first and then started; sources can be searched between the two, since that
 * needs a ready decoder but not a running one. While decoding runs, the application takes the slot
 * at the read index and must release it to reach the next. The running flag links the caller's
 * thread with the workers, and the full flag of a slot passes its ownership between them.
 */
#include "mediacore/outputs/ndi/ndi_dev.h"

#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "common/regular_file.h"
#include "mediacore/outputs/ndi/ndi_dev_formats.h"
#include "mediacore/outputs/ndi/ndi_dev_profile.h"
#include "mediacore/outputs/ndi/ndi_dev_state.h"
#include "platform/host_paths.h"

// Flushes after each message so that it appears at once even when stdout is a pipe or a file.
void ndi_dev_say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Splits the time for timespec: 1500000 us becomes 1 s and 500000000 ns. A signal can end the
// sleep early, as the remainder is not slept.
void ndi_dev_sleep_us(long us) {
    timespec wait{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&wait, nullptr);
}

// Suits intervals, not dates: setting the wall clock does not move it.
int64_t ndi_dev_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

constexpr const char* kVersion = "V-1.00 2024.05.128";

std::string host_profile_path(const std::string& path) {
    return !path.empty() && path[0] == '/' ? host::device_path(path) : path;
}

// Step 13 on a frames-per-second value into the device's N/D.
void set_rate(NDI_Dev* dev, double fps) {
    const NdiFrameRate rate = ndi_dev_frame_rate(fps);
    dev->rate_n = rate.n;
    dev->rate_d = rate.d;
}

// Fills a new device from the parameters. The ready flag becomes 1 at the end of the decode or
// encode branch, after everything that can fail, and NDI_Dev_Start refuses a device without it.
bool init_device(NDI_Dev* dev, const std::string& path, int mode, const NdiDevEncodeParams* encode,
                 const NdiDevDecodeParams* decode) {
    ndi_dev_say("Creat NDI Dev\n");
    // A path as long as the field is refused too, because strcpy also writes the NUL.
    if (path.empty() || path.size() >= sizeof dev->profile_path) return false;
    std::strcpy(dev->profile_path, path.c_str());
    // Only a regular file is read (never through a link, never waiting on a FIFO); a longer text
    // is refused rather than cut: it must keep its NUL in the buffer.
    std::string text;
    const RegularFileResult read =
        regular_file_read(host_profile_path(path), kNdiProfileBytes - 1, &text);
    if (read == RegularFileResult::TooLarge) {
        ndi_dev_say("[Error] The profile is longer than %zu bytes\n", kNdiProfileBytes - 1);
        std::memset(dev->profile_text, 0, kNdiProfileBytes);
        return false;
    }
    // A missing file fails without a message; other refusals are printed with their reason.
    if (read != RegularFileResult::Ok) {
        if (read != RegularFileResult::Missing)
            ndi_dev_say("[Error] The profile %s: %s\n", path.c_str(),
                        regular_file_refusal(host_profile_path(path), read).c_str());
        return false;
    }
    // The copy below brings no NUL, so the zeros written here end the text.
    std::memset(dev->profile_text, 0, kNdiProfileBytes);
    std::memcpy(dev->profile_text, text.data(), text.size());
    dev->mode = mode;
    if (mode == kNdiDevModeDecode) {
        // Decode parameters are optional. Without them the bandwidth is 0 (highest) and the colour
        // index takes the value of the mode, which is 1 here.
        dev->bandwidth = decode ? decode->bandwidth : 0;
        dev->color_index = decode ? decode->color_format : mode;
        // The empty parentheses value-initialise the arrays, so slots begin with full 0 and null
        // data.
        dev->video_frames = new NDIlib_video_frame_v2_t[kNdiDevVideoSlots]();
        dev->video_slots = new NdiDevVideoSlot[kNdiDevVideoSlots]();
        dev->audio_frames = new NDIlib_audio_frame_v2_t[kNdiDevAudioSlots]();
        dev->audio_slots = new NdiDevAudioSlot[kNdiDevAudioSlots]();
        dev->ready = 1;
        ndi_dev_say("NDI-Dev decode init done\n");
        return true;
    }
    if (mode != kNdiDevModeEncode || !encode) {
        dev->ready = 0;
        return false;
    }
    const char* name = encode->source_name[0] ? encode->source_name : "NDI Default";
    // The precision stops reading after 127 characters, so a parameter field filled without a NUL
    // is not overrun.
    std::snprintf(dev->source_name, sizeof dev->source_name, "%.127s", name);
    dev->format = encode->format;
    dev->send_metadata = encode->send_metadata;
    dev->clock_video = encode->clock_video;
    dev->clock_audio = encode->clock_audio;
    // Bandwidth variants begin at format 11, but compression begins at 12: format 11 keeps its
    // bandwidth choice and has compressed_video 0.
    if (dev->format > 10) {
        dev->high_bandwidth = encode->high_bandwidth;
        dev->compressed_video = ndi_dev_format_compressed(dev->format) ? 1 : 0;
    }
    if (encode->video_callback) {
        dev->video_callback = encode->video_callback;
        dev->width = encode->width;
        dev->height = encode->height;
        set_rate(dev, encode->fps);
        // Reduces the picture size to an aspect ratio: 1920x1080 has divisor 120 and gives 16:9.
        // Both sizes 0 give divisor 0, which must not be divided by, so the ratio becomes 0:1.
        const int g = std::gcd(encode->width, encode->height);
        dev->aspect_n = g ? encode->width / g : 0;
        dev->aspect_d = g ? encode->height / g : 1;
        // Bit 0 of the flags marks video as configured, bit 1 audio.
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
    ndi_dev_say("NDI-Dev encode init done\n");
    return true;
}

// Clears running first so that the workers can see it, then joins them before any NDI handle is
// destroyed; the other order would let a worker use a freed handle. Must not be called from a
// worker, which would then join itself.
void stop_device(NDI_Dev* dev) {
    dev->running = 0;
    dev->frame_limit = 0;
    // Joining a pthread_t that was never created is undefined, so the started flags decide, and
    // they are cleared to prevent a second join.
    if (dev->audio_started) pthread_join(dev->audio_thread, nullptr);
    if (dev->video_started) pthread_join(dev->video_thread, nullptr);
    dev->audio_started = dev->video_started = false;
    ndi_dev_say("NDI_Mode:%d\r\n", dev->mode);
    if (dev->mode == kNdiDevModeEncode && dev->sender) {
        // Stopping an encoder blocks the caller for about half a second beyond the joins.
        ndi_dev_sleep_us(500000);
        NDIlib_send_destroy(dev->sender);
        dev->sender = nullptr;
        NDIlib_destroy();
    } else if (dev->mode == kNdiDevModeDecode && dev->receiver) {
        {
            // Captured frames belong to the frame synchroniser and go back before it is destroyed.
            // The exchange tests and clears the flag in one step, so a frame is freed once. Slot
            // pointers the application still holds lose their data here.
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
        // Both ends of a ring return to slot 0 together; a reader left at slot 3 would wait there
        // while a restarted writer fills slot 0.
        dev->video_write = dev->video_read = dev->audio_write = dev->audio_read = 0;
        // The synchroniser draws on the receiver, so it is destroyed before it. The library itself
        // is shut down last.
        NDIlib_framesync_destroy(dev->framesync);
        dev->framesync = nullptr;
        NDIlib_recv_destroy(dev->receiver);
        dev->receiver = nullptr;
        NDIlib_destroy();
    }
    ndi_dev_say("[NDI-Dev] Exit\n");
}

// Joins the workers before freeing the arrays they use. The profile text came from calloc and goes
// to free; the arrays came from new[] and go to delete[]. The finder survives a stop and ends
// here.
void destroy_device(NDI_Dev* dev) {
    if (dev->running.load() || dev->video_started || dev->audio_started) stop_device(dev);
    std::free(dev->profile_text);
    delete[] dev->video_frames;
    delete[] dev->video_slots;
    delete[] dev->audio_frames;
    delete[] dev->audio_slots;
    if (dev->finder) NDIlib_find_destroy(dev->finder);
    ndi_dev_say("~NDI_Dev done\n");
    delete dev;
}

// Gate for the slot operations: the rings are allocated in decode mode, and a stopped device has
// given its frames back. Once running is 0, Get returns null and Release returns 0.
bool decoding(NDI_Dev_Ctrl* ctrl) {
    return ctrl && ctrl->device && ctrl->device->mode == kNdiDevModeDecode && ctrl->device->ready &&
           ctrl->device->running.load();
}
}  // namespace

// Checks its arguments before touching the device already held, so a refused call leaves that one
// as it was. A return of 1 means a device object exists, not that it is ready: the result of
// init_device is not passed on, and a device that is not ready shows up as -1 from NDI_Dev_Start.
int NDI_Dev_Create(NDI_Dev_Ctrl* ctrl, int mode, const NdiDevEncodeParams* encode,
                   const NdiDevDecodeParams* decode) {
    ndi_dev_say("Vesion:%s\n", kVersion);
    if (!ctrl || mode < 0 || mode > 1) {
        ndi_dev_say("Error: The operate of NDI-Dev is fault!\n");
        return -1;
    }
    if (mode == kNdiDevModeEncode) {
        if (!encode) {
            ndi_dev_say("Error: The info of NDI-Dev is fault!\n");
            return -1;
        }
        if (encode->format < 0 || encode->format > 17) {
            ndi_dev_say("Error: Please confirm the video format!\n");
            return -1;
        }
        // Encoding needs both callbacks, although init_device tests them one by one.
        if (!encode->video_callback || !encode->audio_callback) {
            ndi_dev_say("Error: Unable to get data of video and audio!\n");
            return -1;
        }
    }
    const std::string path = ctrl->profile_path.empty() ? kNdiProfilePath : ctrl->profile_path;
    // Runs before init_device, which reads the profile from this path.
    if (!ndi_profile_make_default(path)) return -1;
    if (ctrl->device) {
        destroy_device(ctrl->device);
        ctrl->device = nullptr;
    }
    auto* dev = new NDI_Dev();
    dev->profile_text = static_cast<char*>(std::calloc(1, kNdiProfileBytes));
    ndi_dev_say("NDI_Dev done\n");
    ctrl->device = dev;
    init_device(dev, path, mode, encode, decode);
    return 1;
}

// Returns 0 without a device or when it already runs, -1 when it is not ready or the library fails
// to initialise, and otherwise the result of the starter for its mode.
int NDI_Dev_Start(NDI_Dev_Ctrl* ctrl, int frame_limit, const char* source_name) {
    if (!ctrl || !ctrl->device) return 0;
    NDI_Dev* dev = ctrl->device;
    if (dev->running.load()) return 0;
    ndi_profile_check(dev->profile_text);
    dev->frame_limit = frame_limit;
    // Ready is tested first, so the library is not initialised for a device that cannot start.
    if (!dev->ready || !NDIlib_initialize()) {
        ndi_dev_say("Error: The NDI-Dev not ready.\n");
        return -1;
    }
    if (dev->mode == kNdiDevModeEncode) return ndi_dev_start_encode(dev);
    if (dev->mode == kNdiDevModeDecode) return ndi_dev_start_decode(dev, source_name);
    return 0;
}

// Stops a running device, waits 100 ms and starts it again with the source name stored in the
// device.
int NDI_Dev_Restart(NDI_Dev_Ctrl* ctrl) {
    if (!ctrl || !ctrl->device) return 0;
    NDI_Dev* dev = ctrl->device;
    ndi_profile_check(dev->profile_text);
    if (dev->running.load()) {
        stop_device(dev);
        ndi_dev_sleep_us(100000);
    }
    // The stored limit: a stop has cleared it, so a restarted device runs without one.
    return NDI_Dev_Start(ctrl, dev->frame_limit, dev->connected_name);
}

int NDI_Dev_Stop(NDI_Dev_Ctrl* ctrl) {
    if (!ctrl || !ctrl->device) return 0;
    // The started flags count as well: a worker whose loop has ended still has to be joined.
    if (!ctrl->device->running.load() && !ctrl->device->video_started &&
        !ctrl->device->audio_started)
        return 0;
    stop_device(ctrl->device);
    return 1;
}

int NDI_Dev_Destroy(NDI_Dev_Ctrl* ctrl) {
    if (!ctrl || !ctrl->device) return 0;
    destroy_device(ctrl->device);
    // Cleared so that later calls return early instead of using the freed device.
    ctrl->device = nullptr;
    return 1;
}

int NDI_Dev_Find_Sources(NDI_Dev_Ctrl* ctrl, int timeout_ms, NdiDevSourceEntry* entries,
                         int length) {
    if (!ctrl || !ctrl->device) return -1;
    NDI_Dev* dev = ctrl->device;
    if (dev->mode != kNdiDevModeDecode) {
        ndi_dev_say(
            "[Error] The current mode(%d) is not decoding mode. Please switch to decoding mode "
            "before operation!\n",
            dev->mode);
        return -1;
    }
    if (!dev->ready) {
        ndi_dev_say("[Error] Decoding is not ready, please init!\n");
        return -1;
    }
    if (!entries || length < 1 || length > 255) {
        ndi_dev_say("[Error] Please check the parameters!\n");
        return -1;
    }
    // The finder is created on the first search and kept, so later searches build on what it has
    // already discovered.
    if (!dev->finder) {
        NDIlib_find_create_t create;
        dev->finder = NDIlib_find_create_v3(&create);
        if (!dev->finder) return -1;
    }
    // Zero or a negative timeout means 1000 ms.
    const uint32_t wait = timeout_ms > 0 ? static_cast<uint32_t>(timeout_ms) : 1000;
    // The list is fetched when the finder reports a change or none has been fetched yet; otherwise
    // the previous one is used again. The finder owns its memory.
    if (NDIlib_find_wait_for_sources(dev->finder, wait) || !dev->sources) {
        dev->sources = NDIlib_find_get_current_sources(dev->finder, &dev->source_count);
        ndi_dev_say("Update  video source\r\n");
    }
    ndi_dev_say("NDI_Source_Num:%u\r\n", dev->source_count);
    int filled = 0;
    // Stops at the caller's capacity: 8 sources with length 5 fill and return 5.
    for (uint32_t i = 0; i < dev->source_count && filled < length; ++i) {
        NdiDevSourceEntry& e = entries[filled];
        // Longer names are cut to 127 characters and addresses to 63; a null pointer becomes an
        // empty string, as %s must not get null.
        std::snprintf(e.name, sizeof e.name, "%s",
                      dev->sources[i].p_ndi_name ? dev->sources[i].p_ndi_name : "");
        std::snprintf(e.address, sizeof e.address, "%s",
                      dev->sources[i].p_url_address ? dev->sources[i].p_url_address : "");
        ndi_dev_say("NDI_Source[%u]name:%s, addr:%s\r\n", i, e.name, e.address);
        ++filled;
    }
    return filled;
}

// Polls the slot at the read index every 100 us: factor 2 makes 21 tries, about 2.1 ms, and 0 or
// less makes one. The slot is not consumed, so repeated calls return the same frame until
// NDI_Dev_Release_Video.
NdiDevVideoSlot* NDI_Dev_Get_Video(NDI_Dev_Ctrl* ctrl, int wait_factor) {
    if (!decoding(ctrl)) return nullptr;
    NDI_Dev* dev = ctrl->device;
    const int polls = 10 * (wait_factor > 0 ? wait_factor : 0) + 1;
    for (int i = 0; i < polls; ++i) {
        NdiDevVideoSlot& slot = dev->video_slots[dev->video_read];
        if (slot.full.load()) return &slot;
        ndi_dev_sleep_us(100);
    }
    return nullptr;
}

// Works like NDI_Dev_Get_Video on the audio ring, with its own read index.
NdiDevAudioSlot* NDI_Dev_Get_Audio(NDI_Dev_Ctrl* ctrl, int wait_factor) {
    if (!decoding(ctrl)) return nullptr;
    NDI_Dev* dev = ctrl->device;
    const int polls = 10 * (wait_factor > 0 ? wait_factor : 0) + 1;
    for (int i = 0; i < polls; ++i) {
        NdiDevAudioSlot& slot = dev->audio_slots[dev->audio_read];
        if (slot.full.load()) return &slot;
        ndi_dev_sleep_us(100);
    }
    return nullptr;
}

int NDI_Dev_Release_Video(NDI_Dev_Ctrl* ctrl) {
    if (!decoding(ctrl)) return 0;
    NDI_Dev* dev = ctrl->device;
    NdiDevVideoSlot& slot = dev->video_slots[dev->video_read];
    // An empty slot holds no frame to free, so a release too many returns 0 and leaves the index
    // in place.
    if (!slot.full.load()) return 0;
    {
        std::lock_guard<std::mutex> lock(dev->video_lock);
        NDIlib_framesync_free_video(dev->framesync, &dev->video_frames[dev->video_read]);
    }
    slot.data = nullptr;
    // Cleared after the frame is freed and data is reset: from here the receive thread may fill
    // the slot again, and a later write would damage the new frame.
    slot.full = 0;
    // Wraps around the ring: after slot 4 comes slot 0.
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
    // As for video, the flag is cleared last because it hands the slot back to the receive thread.
    slot.full = 0;
    dev->audio_read = (dev->audio_read + 1) % kNdiDevAudioSlots;
    return 1;
}

int NDI_Dev_Set_Name(NDI_Dev_Ctrl* ctrl, const char* name) {
    if (!ctrl || !ctrl->device || !name) return 0;
    // Reading at most 129 characters is enough to tell a name that is too long from one of 128.
    const size_t n = strnlen(name, 129);
    if (n == 0 || n > 128) return 0;
    // 128 characters fill the field; the sender reads at most 127 of them with the NUL.
    std::snprintf(ctrl->device->source_name, sizeof ctrl->device->source_name, "%s", name);
    return 1;
}

int NDI_Dev_Get_Name(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    if (!ctrl || !ctrl->device || !buffer || length <= 0) return 0;
    const size_t n = std::strlen(ctrl->device->source_name);
    // A name that does not fit is refused, not cut: length 10 takes up to 9 characters and the
    // NUL.
    if (n >= static_cast<size_t>(length)) return 0;
    std::memcpy(buffer, ctrl->device->source_name, n + 1);
    return 1;
}
