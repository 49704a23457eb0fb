// The receiving side of the in-process NDI network: finders, receivers and frame synchronisers
// that hand out a source's last video frame as it was sent, and its sound as PCM (compressed
// audio decoded, see ndi_sim_aac.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ndi/ndi_sim_network.h"
#include "platform/ndi/ndi_sim_sources.h"

using namespace ndi_sim::detail;

namespace {

// Plays the receiving half of NDI inside the process. A finder lists the sources, a receiver
// remembers which source and colour format were asked for, and a frame synchroniser pulls pictures
// and sound through the receiver it borrows, so that receiver must outlive it. The synchroniser's
// captures look for a live sender of the name first and fall back to a folder source, copying what
// they find into a fresh buffer that the matching free call releases. Sender data is read under
// the network lock, while folder rescans run without it.
constexpr int kColorFormatUyvy = 100;
constexpr uint32_t kFourccUyvy = ndi_fourcc('U', 'Y', 'V', 'Y');

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The folder source's frame of this moment: compressed as sent, or (colour format 100) a grey
// picture, as the stand-in decodes nothing.
void capture_folder_video(const FolderSource& s, int color_format, NDIlib_video_frame_v2_t* frame) {
    const int64_t elapsed = std::max<int64_t>(0, steady_ns() - s.epoch_ns);
    // The index is the number of whole frame periods since the source's epoch. At 30000/1001 and
    // one second elapsed it is 29.97 cut to 29. The picture depends on the clock alone, so two
    // captures within one period return the same index.
    const int64_t index =
        static_cast<int64_t>(static_cast<double>(elapsed) * s.rate_n / s.rate_d / 1e9);
    frame->xres = s.width;
    frame->yres = s.height;
    frame->frame_rate_N = s.rate_n;
    frame->frame_rate_D = s.rate_d;
    // The frame index serves as the timestamp, which lets a reader tell a repeated frame from a
    // new one.
    frame->timestamp = index;
    if (color_format == kColorFormatUyvy) {
        // UYVY takes two bytes per pixel, so 1920x1080 needs 4147200 bytes with a stride of 3840.
        const size_t size = static_cast<size_t>(s.width) * s.height * 2;
        auto* data = static_cast<uint8_t*>(std::malloc(size));
        // Without memory the frame keeps its size and rate but has a null p_data, which readers
        // must take as no picture.
        if (!data) return;
        // Even bytes are chroma and odd bytes luma. Chroma of 0x80 is neutral, so the picture has
        // no colour.
        for (size_t i = 0; i < size; i += 2) {
            data[i] = 0x80;
            data[i + 1] = 0x10;
        }
        frame->FourCC = kFourccUyvy;
        frame->p_data = data;
        frame->line_stride_in_bytes = s.width * 2;
        return;
    }
    if (s.units.empty()) return;
    // The units repeat in a loop: with 10 units, index 29 gives unit 9. The empty check above also
    // keeps this from dividing by zero.
    const std::vector<uint8_t>& unit = s.units[static_cast<size_t>(index) % s.units.size()];
    auto* data = static_cast<uint8_t*>(std::malloc(unit.size()));
    if (!data) return;
    std::memcpy(data, unit.data(), unit.size());
    frame->FourCC = s.fourcc;
    frame->p_data = data;
    frame->data_size_in_bytes = static_cast<int>(unit.size());
}

// The next samples of the folder source's audio from this synchroniser's position, looped.
// A folder source's audio.wav is 48 kHz.
constexpr uint64_t kFolderAudioRate = 48000;

// Fills the frame with planar floats from the source's interleaved samples. The caller has already
// cleared p_data and set the rate and sample count, so this sets the buffer, its channel count and
// its stride. The position lives in the synchroniser, so two synchronisers on one source advance
// separately.
void capture_folder_audio(const FolderSource& s, FrameSync& fs, NDIlib_audio_frame_v2_t* frame,
                          int no_channels, int no_samples) {
    if (s.audio.empty() || s.audio_channels <= 0) {
        frame->channel_stride_in_bytes = 0;
        return;
    }
    // The frame may carry fewer channels than asked for: a stereo source answers a request for 8
    // with 2.
    const int channels = std::min(no_channels, s.audio_channels);
    frame->no_channels = channels;
    // Zeroed memory is what makes the early return below, and a muted source, come out as silence.
    auto* data =
        static_cast<float*>(std::calloc(static_cast<size_t>(channels) * no_samples, sizeof(float)));
    if (!data) return;
    frame->p_data = data;
    frame->channel_stride_in_bytes = no_samples * 4;
    const size_t frames = s.audio.size() / s.audio_channels;
    // Sound comes at the source's pace: a reader that asks before a whole block is due gets
    // silence, as the SDK's synchroniser answers when it has no audio to hand out.
    const auto now = std::chrono::steady_clock::now();
    // The clock starts at the first audio capture, not when the synchroniser is created, so time
    // spent before it does not count as sound already due.
    if (fs.audio_cursor == 0 && fs.audio_started == std::chrono::steady_clock::time_point{})
        fs.audio_started = now;
    // One block is granted ahead of the clock so that the first request succeeds at once. With
    // blocks of 480, a second request after 5 ms finds 240 + 480 = 720 due but needs 960 and gets
    // silence; after 10 ms 960 are due and it is served.
    const uint64_t due =
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - fs.audio_started).count()) *
            kFolderAudioRate / 1000000 +
        static_cast<uint64_t>(no_samples);
    if (fs.audio_cursor + static_cast<uint64_t>(no_samples) > due) return;
    // Muting replaces the samples by silence but still moves the cursor, so the sound resumes
    // where it would have been, not where it stopped.
    const bool muted = folder_source_muted(s.name);
    for (int i = 0; i < no_samples; ++i) {
        // The cursor only grows and wraps here, which loops the audio without a jump in the pacing
        // sum above.
        const size_t at = (fs.audio_cursor + i) % frames;
        for (int c = 0; c < channels && !muted; ++c)
            data[static_cast<size_t>(c) * no_samples + i] =
                s.audio[at * s.audio_channels + c] / 32768.0f;
    }
    fs.audio_cursor += static_cast<uint64_t>(no_samples);
}

}  // namespace

NDIlib_find_instance_t NDIlib_find_create_v3(const NDIlib_find_create_t*) {
    count_call("NDIlib_find_create_v3");
    {
        Network& n = net();
        std::lock_guard<std::mutex> lock(n.lock);
        // Each unit of force_null_finder makes one create call fail. The count drops under the
        // lock, so threads creating finders together use up one each.
        if (n.force_null_finder > 0) {
            --n.force_null_finder;
            return nullptr;
        }
    }
    rescan_folder_sources();
    return reinterpret_cast<NDIlib_find_instance_t>(new Finder());
}

// Returns true as soon as the source list differs from the one this finder last handed out.
// Waiting does not update that list, so until the caller fetches the sources another wait returns
// true at once. A new finder has seen nothing, so any existing source ends its first wait.
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t finder, uint32_t timeout_ms) {
    count_call("NDIlib_find_wait_for_sources");
    auto* f = reinterpret_cast<Finder*>(finder);
    if (!f) return false;
    Network& n = net();
    // Folders are looked at again every 100 ms; senders wake the wait at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        rescan_folder_sources();
        std::unique_lock<std::mutex> lock(n.lock);
        const auto now = std::chrono::steady_clock::now();
        // The wait is cut into slices so that the loop gets back to the rescan: 250 ms runs as
        // about 100, 100 and 50. With a timeout of 0 the predicate is still tested once.
        const auto until = std::min(deadline, now + std::chrono::milliseconds(100));
        if (n.changed.wait_until(lock, until, [&] { return source_entries_locked() != f->seen; }))
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

// The returned array and the strings it points to belong to the finder. They hold until the next
// call of this function on it or until it is destroyed.
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t finder,
                                                       uint32_t* count) {
    count_call("NDIlib_find_get_current_sources");
    auto* f = reinterpret_cast<Finder*>(finder);
    if (count) *count = 0;
    if (!f) return nullptr;
    Network& n = net();
    {
        std::lock_guard<std::mutex> lock(n.lock);
        // Storing the list here is what makes the next wait look for changes from this point on.
        f->seen = source_entries_locked();
    }
    f->list.clear();
    // The pointers refer to the strings inside seen, so seen must not change after this loop
    // without list being rebuilt.
    for (const SourceEntry& e : f->seen)
        f->list.push_back(NDIlib_source_t{e.name.c_str(), e.address.c_str()});
    if (count) *count = static_cast<uint32_t>(f->list.size());
    return f->list.empty() ? nullptr : f->list.data();
}

void NDIlib_find_destroy(NDIlib_find_instance_t finder) {
    count_call("NDIlib_find_destroy");
    delete reinterpret_cast<Finder*>(finder);
}

NDIlib_recv_instance_t NDIlib_recv_create_v4(const NDIlib_recv_create_v3_t* create, const char*) {
    count_call("NDIlib_recv_create_v4");
    {
        Network& n = net();
        std::lock_guard<std::mutex> lock(n.lock);
        if (n.force_null_receiver > 0) {
            --n.force_null_receiver;
            return nullptr;
        }
    }
    auto* r = new Receiver();
    // The format matters for folder sources only; a live sender's frame is handed out in the form
    // it was sent.
    if (create) r->color_format = create->color_format;
    if (create && create->source_to_connect_to.p_ndi_name) {
        r->source = create->source_to_connect_to.p_ndi_name;
        const char* address = create->source_to_connect_to.p_url_address;
        r->address = address ? address : "";
    }
    return reinterpret_cast<NDIlib_recv_instance_t>(r);
}

void NDIlib_recv_connect(NDIlib_recv_instance_t receiver, const NDIlib_source_t* source) {
    count_call("NDIlib_recv_connect");
    auto* r = reinterpret_cast<Receiver*>(receiver);
    if (!r) return;
    // A null source, or one without a name, leaves an empty name and so disconnects the receiver.
    r->source = source && source->p_ndi_name ? source->p_ndi_name : "";
    r->address = source && source->p_url_address ? source->p_url_address : "";
}

void NDIlib_recv_destroy(NDIlib_recv_instance_t receiver) {
    count_call("NDIlib_recv_destroy");
    delete reinterpret_cast<Receiver*>(receiver);
}

namespace {

// Only folder sources can have PTZ. A receiver without a source, or one naming a live sender that
// has no folder, answers false.
bool receiver_source_has_ptz(const Receiver* r) {
    if (!r || r->source.empty()) return false;
    rescan_folder_sources();
    const auto folder = folder_source(r->source, r->address);
    return folder && folder->ptz;
}

// The control values travel in the record's config field, as text such as "zoom=0.5".
void keep_ptz_record(const char* function, const Receiver* r, const std::string& values) {
    ndi_sim::CallRecord record;
    record.function = function;
    record.source = r ? r->source : "";
    record.config = values;
    keep_record(std::move(record));
}

}  // namespace

NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t receiver,
                                           NDIlib_video_frame_v2_t*, NDIlib_audio_frame_v2_t*,
                                           NDIlib_metadata_frame_t*, uint32_t timeout_ms) {
    count_call("NDIlib_recv_capture_v2");
    auto* r = reinterpret_cast<Receiver*>(receiver);
    // The flag is set only once the folder is found, so a receiver connected before its folder
    // appears still gets its status change later. After that, calls carry nothing.
    if (r && !r->source.empty() && !r->status_told) {
        rescan_folder_sources();
        if (folder_source(r->source, r->address)) {
            r->status_told = true;
            return NDIlib_frame_type_status_change;
        }
    }
    // Sleeps the whole timeout, so a caller polling in a loop does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return NDIlib_frame_type_none;
}

bool NDIlib_recv_ptz_is_supported(NDIlib_recv_instance_t receiver) {
    count_call("NDIlib_recv_ptz_is_supported");
    return receiver_source_has_ptz(reinterpret_cast<Receiver*>(receiver));
}

bool NDIlib_recv_ptz_pan_tilt(NDIlib_recv_instance_t receiver, float pan, float tilt) {
    count_call("NDIlib_recv_ptz_pan_tilt");
    auto* r = reinterpret_cast<Receiver*>(receiver);
    if (!receiver_source_has_ptz(r)) return false;
    // %g prints a finite float in at most 12 characters, so the longest text is 34 and fits with
    // its terminator.
    char values[64];
    std::snprintf(values, sizeof values, "pan=%g tilt=%g", pan, tilt);
    keep_ptz_record("NDIlib_recv_ptz_pan_tilt", r, values);
    return true;
}

bool NDIlib_recv_ptz_zoom(NDIlib_recv_instance_t receiver, float zoom) {
    count_call("NDIlib_recv_ptz_zoom");
    auto* r = reinterpret_cast<Receiver*>(receiver);
    if (!receiver_source_has_ptz(r)) return false;
    char values[32];
    std::snprintf(values, sizeof values, "zoom=%g", zoom);
    keep_ptz_record("NDIlib_recv_ptz_zoom", r, values);
    return true;
}

NDIlib_framesync_instance_t NDIlib_framesync_create(NDIlib_recv_instance_t receiver) {
    count_call("NDIlib_framesync_create");
    // The receiver is stored as a pointer and read at each capture, hence no synchroniser without
    // one.
    if (!receiver) return nullptr;
    auto* fs = new FrameSync{reinterpret_cast<Receiver*>(receiver)};
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    // Being in this list is what lets a sender see that somebody listens and start decoding its
    // compressed audio.
    n.framesyncs.push_back(fs);
    return reinterpret_cast<NDIlib_framesync_instance_t>(fs);
}

void NDIlib_framesync_destroy(NDIlib_framesync_instance_t framesync) {
    count_call("NDIlib_framesync_destroy");
    auto* fs = reinterpret_cast<FrameSync*>(framesync);
    {
        Network& n = net();
        std::lock_guard<std::mutex> lock(n.lock);
        // Taken off the list before the delete, as senders walk it under this lock and would
        // otherwise meet a freed entry.
        n.framesyncs.erase(std::remove(n.framesyncs.begin(), n.framesyncs.end(), fs),
                           n.framesyncs.end());
    }
    delete fs;
}

void NDIlib_framesync_capture_video(NDIlib_framesync_instance_t framesync,
                                    NDIlib_video_frame_v2_t* frame, int) {
    count_call("NDIlib_framesync_capture_video");
    if (!frame) return;
    *frame = NDIlib_video_frame_v2_t{};
    frame->FourCC = 0;
    auto* fs = reinterpret_cast<FrameSync*>(framesync);
    if (!fs) return;
    // A source whose folder went away stops sending (looked at every 100 ms at most).
    rescan_folder_sources();
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    // The sender pointer is good only while the lock is held, since a destroy takes the sender off
    // the list under the same lock before freeing it. The copy below is therefore made inside it.
    Sender* s = find_sender_locked(fs->receiver->source);
    if (!s) {
        if (auto folder = folder_source(fs->receiver->source, fs->receiver->address))
            capture_folder_video(*folder, fs->receiver->color_format, frame);
        return;
    }
    if (s->last_video.empty()) return;
    auto* copy = static_cast<uint8_t*>(std::malloc(s->last_video.size()));
    if (!copy) return;
    std::memcpy(copy, s->last_video.data(), s->last_video.size());
    *frame = s->last_video_frame;
    // The stored frame's p_data is still the pointer the sender's caller passed, so it must be
    // replaced by the copy before the frame leaves here.
    frame->p_data = copy;
    frame->timestamp = s->video_serial;
}

void NDIlib_framesync_free_video(NDIlib_framesync_instance_t, NDIlib_video_frame_v2_t* frame) {
    count_call("NDIlib_framesync_free_video");
    if (!frame) return;
    // Matches the malloc of the captures. Clearing the pointer afterwards makes a second free of
    // the same frame do nothing.
    std::free(frame->p_data);
    frame->p_data = nullptr;
}

void NDIlib_framesync_capture_audio_v2(NDIlib_framesync_instance_t framesync,
                                       NDIlib_audio_frame_v2_t* frame, int sample_rate,
                                       int no_channels, int no_samples) {
    count_call("NDIlib_framesync_capture_audio_v2");
    if (!frame) return;
    *frame = NDIlib_audio_frame_v2_t{};
    // The limits keep the sizes in range: 64 channels of 1048576 samples come to 256 MiB, and the
    // stride of 4194304 bytes still fits an int.
    if (no_channels <= 0 || no_samples <= 0 || no_channels > 64 || no_samples > 1 << 20) return;
    // Silence when the source sent no plain audio: the synchroniser always answers a frame.
    auto* data = static_cast<float*>(
        std::calloc(static_cast<size_t>(no_channels) * no_samples, sizeof(float)));
    if (!data) return;
    frame->sample_rate = sample_rate;
    frame->no_channels = no_channels;
    frame->no_samples = no_samples;
    frame->p_data = data;
    frame->channel_stride_in_bytes = no_samples * 4;
    frame->FourCC = kNdiFourccFltp;
    auto* fs = reinterpret_cast<FrameSync*>(framesync);
    if (!fs) return;
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    Sender* s = find_sender_locked(fs->receiver->source);
    if (!s) {
        if (auto folder = folder_source(fs->receiver->source, fs->receiver->address)) {
            // The silent buffer is given up first, because the folder capture allocates its own
            // with the channel count it really has.
            std::free(frame->p_data);
            frame->p_data = nullptr;
            capture_folder_audio(*folder, *fs, frame, no_channels, no_samples);
        }
        return;
    }
    if (s->aac_pcm.channels() > 0) {
        // A compressed (NDI|HX) source: its decoded sound at the source's own rate.
        frame->sample_rate = s->aac_pcm.rate();
        // A block is handed out whole or not at all (silence): a reader ahead of the sender waits
        // at its position.
        const uint64_t cursor = fs->aac_cursor;
        // A short read may have moved the cursor and filled part of the buffer. Both are undone,
        // so the same samples are offered again when enough have arrived.
        if (s->aac_pcm.read(&fs->aac_cursor, data, no_channels, no_samples) < no_samples) {
            fs->aac_cursor = cursor;
            std::fill(data, data + static_cast<size_t>(no_channels) * no_samples, 0.0f);
        }
        return;
    }
    if (s->last_audio.empty()) return;
    const int channels = std::min(no_channels, s->last_audio_channels);
    const int samples = std::min(no_samples, s->last_audio_samples);
    // The planes lie at different distances on each side. With 1024 samples stored and 480 asked
    // for, channel 1 is read from float 1024 and written at float 480. Channels or samples the
    // source lacks stay silent.
    for (int c = 0; c < channels; ++c)
        std::memcpy(data + static_cast<size_t>(c) * no_samples,
                    s->last_audio.data() + static_cast<size_t>(c) * s->last_audio_samples,
                    static_cast<size_t>(samples) * 4);
}

void NDIlib_framesync_free_audio_v2(NDIlib_framesync_instance_t, NDIlib_audio_frame_v2_t* frame) {
    count_call("NDIlib_framesync_free_audio_v2");
    if (!frame) return;
    std::free(frame->p_data);
    frame->p_data = nullptr;
}
