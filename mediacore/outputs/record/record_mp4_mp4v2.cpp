/*
 * Writes H.264 access units and raw AAC frames into one MP4 through mp4v2. The open creates the
 * file and its audio track at once, while the video track waits for a sequence parameter set,
 * because its profile and level bytes come from there. Each video call splits its unit into NAL
 * units, feeds ps_state from 0 through 1 to 2 as the parameter sets arrive, and from then on
 * stores the slices as length-prefixed samples. Sample durations are the gaps between push times,
 * so both kinds of write keep the time of their last sample in the writer. The close stops new
 * writes first, then finishes the file and frees the writer.
 */
#include "mediacore/outputs/record/record_mp4_mp4v2.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <vector>

#include "mediacore/outputs/h264/h264_units.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"

namespace {
// 3.8 * 1024^3 is 4080218931.2, cut to 4080218931 bytes by the conversion to an integer.
constexpr uint64_t kSizeLimit = 3.8 * 1024 * 1024 * 1024;  // what "du -sh" shows as 3.8G

// The type is the low five bits of the NAL header byte: 0x65 gives 5 (key slice), 0x67 gives 7
// (SPS) and 0x68 gives 8 (PPS).
int nal_type(const uint8_t* d, const NalSpan& nal) {
    return d[nal.header] & 0x1F;
}

bool starts_with_start_code(const uint8_t* d, int size) {
    return size > 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1;
}

// The NAL units from `first` on, each behind its 4-byte length.
std::vector<uint8_t> length_prefixed(const uint8_t* d, const std::vector<NalSpan>& nals,
                                     size_t first) {
    // MP4 samples carry no start codes. Each NAL unit gets a big-endian length that counts its
    // header byte but not the four length bytes, so a unit of 300 bytes starts with 00 00 01 2C.
    std::vector<uint8_t> out;
    for (size_t i = first; i < nals.size(); ++i) {
        const size_t len = nals[i].end - nals[i].header;
        if (!len) continue;
        out.push_back(static_cast<uint8_t>(len >> 24));
        out.push_back(static_cast<uint8_t>(len >> 16));
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.push_back(static_cast<uint8_t>(len));
        out.insert(out.end(), d + nals[i].header, d + nals[i].end);
    }
    return out;
}

void sync_disks() {
    host::shell_run("sync");
}

// Does nothing when the track exists already, when the writer was opened without video, or when
// the SPS is too short for the three bytes read behind its header. Callers find out by looking at
// video_track afterwards.
void create_track(record_mp4_mp4v2* w, const uint8_t* sps, size_t len) {
    if (w->video_track != MP4_INVALID_TRACK_ID || w->no_video_track || len < 4) return;
    // The default sample duration is the time scale over the frame rate: 90000 / 30 = 3000 ticks,
    // and a rate of 0 counts as 30. The final 3 is the length field's size minus one, and must
    // match the 4-byte lengths that length_prefixed writes.
    w->video_track = MP4AddH264VideoTrack(
        w->file, w->time_scale, w->time_scale / static_cast<uint32_t>(w->fps ? w->fps : 30),
        static_cast<uint16_t>(w->width), static_cast<uint16_t>(w->height), sps[1], sps[2], sps[3],
        3);
    if (w->video_track == MP4_INVALID_TRACK_ID) return;
    MP4SetVideoProfileLevel(w->file, 127);
}

// The duration is the time since the last sample written, at 90 ticks per millisecond: 33 ms make
// 2970 ticks. It is unsigned, so time_ms must not lie before last_video_time. A failed write
// leaves last_video_time alone, and the next sample then covers the gap as well.
int write_sample(record_mp4_mp4v2* w, const std::vector<uint8_t>& sample, int64_t time_ms,
                 bool sync) {
    if (sample.empty()) return 1;
    const MP4Duration duration = static_cast<MP4Duration>((time_ms - w->last_video_time) * 90);
    if (!MP4WriteSample(w->file, w->video_track, sample.data(),
                        static_cast<uint32_t>(sample.size()), duration, 0, sync))
        return -1;
    w->byte_count += sample.size();
    w->last_video_time = time_ms;
    return 1;
}
}  // namespace

int64_t record_mp4_mp4v2_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t record_mp4_mp4v2_now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* record_mp4_mp4v2_path(const record_mp4_mp4v2* w) {
    return w ? w->path : "";
}
int record_mp4_mp4v2_fps(const record_mp4_mp4v2* w) {
    return w ? w->fps : 0;
}
int record_mp4_mp4v2_width(const record_mp4_mp4v2* w) {
    return w ? w->width : 0;
}
int record_mp4_mp4v2_height(const record_mp4_mp4v2* w) {
    return w ? w->height : 0;
}
int record_mp4_mp4v2_sample_rate(const record_mp4_mp4v2* w) {
    return w ? w->sample_rate : 0;
}
int record_mp4_mp4v2_channels(const record_mp4_mp4v2* w) {
    return w ? w->channels : 0;
}
uint64_t record_mp4_mp4v2_byte_count(const record_mp4_mp4v2* w) {
    return w ? w->byte_count : 0;
}
bool record_mp4_mp4v2_is_open(const record_mp4_mp4v2* w) {
    return w && w->open;
}

void record_mp4_mp4v2_set_section(record_stream_section* section, uint32_t offset, uint32_t length,
                                  uint32_t flags) {
    if (!section) return;
    section->offset = offset;
    section->length = length;
    section->flags = flags;
}

record_mp4_mp4v2* record_mp4_mp4v2_init(const char* path, int fps, int width, int height,
                                        int sample_rate, int channels, int no_video_track,
                                        int fixed_audio_duration) {
    std::printf("==dbg %s,%d,will record-->%s ------\n", "record_mp4_mp4v2_init", 116,
                path ? path : "");
    if (!path) return nullptr;
    auto* w = new (std::nothrow) record_mp4_mp4v2;
    if (!w) return nullptr;
    // record_mp4_mp4v2_size_test looks the file up by this copy, so the path has to fit into 2047
    // bytes.
    std::snprintf(w->path, sizeof w->path, "%s", path);
    w->fps = fps;
    w->width = width;
    w->height = height;
    w->sample_rate = sample_rate;
    w->channels = channels;
    w->no_video_track = no_video_track ? 1 : 0;
    w->fixed_audio_duration = fixed_audio_duration ? 1 : 0;
    w->file = MP4Create(path, 1, w->time_scale);
    if (w->file == MP4_INVALID_FILE_HANDLE) {
        std::printf("error : MP4Creae:%s \n", path);
        delete w;
        return nullptr;
    }
    MP4SetTimeScale(w->file, w->time_scale);
    w->audio_track =
        MP4AddAudioTrack(w->file, static_cast<uint32_t>(sample_rate), 1024, MP4_MPEG4_AUDIO_TYPE);
    if (w->audio_track == MP4_INVALID_TRACK_ID) {
        std::printf("error : MP4AddAudioTrack  ");
        MP4Close(w->file);
        delete w;
        return nullptr;
    }
    MP4SetAudioProfileLevel(w->file, 2);
    // The decoder configuration is one of these two, and the channel property below is fixed at 2,
    // so the file describes its audio correctly for stereo at 48000 or 44100 Hz. The channels
    // argument is only kept for the getter.
    const uint8_t config_48k[2] = {0x11, 0x90}, config_44k[2] = {0x12, 0x10};
    MP4SetTrackESConfiguration(w->file, w->audio_track,
                               sample_rate == 44100 ? config_44k : config_48k, 2);
    MP4SetTrackIntegerProperty(w->file, w->audio_track, "mdia.minf.stbl.stsd.*[0].channels", 2);
    MP4SetTrackIntegerProperty(w->file, w->audio_track,
                               "mdia.minf.stbl.stsd.*.esds.decConfigDescr.avgBitrate", 150000);
    // One tick of the audio track is then one sample, which is what the constant duration of 1024
    // in the audio write counts in.
    if (w->fixed_audio_duration) {
        std::printf("MP4SetTrackTimeScale audio %d\n", sample_rate);
        MP4SetTrackTimeScale(w->file, w->audio_track, static_cast<uint32_t>(sample_rate));
    }
    std::printf("ok  : initMp4Encoder file=%s  \n", path);
    // The first durations are measured from here, so push times must come from the same monotonic
    // clock unless the first write of each kind passes reset.
    w->last_video_time = w->last_audio_time = record_mp4_mp4v2_now_ms();
    w->open = 1;
    return w;
}

int record_mp4_mp4v2_write_video(record_mp4_mp4v2* w, const uint8_t* data, int size,
                                 int64_t time_ms, int reset) {
    if (!w || !data || size < 0) return 0;
    std::lock_guard<std::mutex> lock(w->lock);
    // Measures from this unit on: its own duration becomes 0 and the next one counts from time_ms.
    // This takes effect even when the unit is then not written.
    if (reset) w->last_video_time = time_ms;
    if (!w->open || size <= 5) return 1;
    // Opens the way for audio, even if this unit turns out to be unwritable because the parameter
    // sets are still missing.
    w->video_seen = 1;
    // Data without the 4-byte start code is not stored. The answer only tells whether the track
    // and its SPS exist yet.
    if (!starts_with_start_code(data, size))
        return w->ps_state < 1 || w->video_track == MP4_INVALID_TRACK_ID ? -1 : 1;
    const std::vector<NalSpan> nals = h264_split_nal_units(data, static_cast<size_t>(size));
    if (nals.empty()) return -1;
    const int first = nal_type(data, nals[0]);

    if (first == 7) {
        const uint8_t* sps = data + nals[0].header;
        const size_t sps_len = nals[0].end - nals[0].header;
        size_t slice = nals.size();
        bool have_pps = false;
        // Looks for the first PPS and the first slice behind the SPS. The track and its SPS must
        // be in place before the PPS is added, and ps_state keeps repeated sets of later key units
        // from being added again.
        for (size_t i = 1; i < nals.size(); ++i) {
            const int type = nal_type(data, nals[i]);
            if (type == 8 && !have_pps) {
                have_pps = true;
                if (w->video_track == MP4_INVALID_TRACK_ID) {
                    create_track(w, sps, sps_len);
                    if (w->video_track != MP4_INVALID_TRACK_ID) {
                        MP4AddH264SequenceParameterSet(w->file, w->video_track, sps,
                                                       static_cast<uint16_t>(sps_len));
                        w->ps_state = 1;
                    }
                }
                // Also reached when an earlier unit brought the SPS alone and left the state at 1.
                if (w->ps_state == 1) {
                    MP4AddH264PictureParameterSet(
                        w->file, w->video_track, data + nals[i].header,
                        static_cast<uint16_t>(nals[i].end - nals[i].header));
                    w->ps_state = 2;
                }
            }
            if ((type == 5 || type == 1) && slice == nals.size()) slice = i;
        }
        // An SPS without a PPS still creates the track. The PPS may follow in a unit of its own,
        // and until then slices are not written.
        if (!have_pps && w->video_track == MP4_INVALID_TRACK_ID) {
            create_track(w, sps, sps_len);
            if (w->video_track != MP4_INVALID_TRACK_ID) {
                MP4AddH264SequenceParameterSet(w->file, w->video_track, sps,
                                               static_cast<uint16_t>(sps_len));
                w->ps_state = 1;
            }
        }
        if (w->video_track == MP4_INVALID_TRACK_ID || w->ps_state < 1) return -1;
        // A unit with parameter sets but no slice has done its work and counts as success.
        if (w->ps_state < 2 || slice == nals.size()) return 1;
        // Every NAL unit of the sample behind its length, not only the first.
        return write_sample(w, length_prefixed(data, nals, slice), time_ms, true);
    }
    if (first == 8) {
        if (w->ps_state == 1) {
            MP4AddH264PictureParameterSet(w->file, w->video_track, data + nals[0].header,
                                          static_cast<uint16_t>(nals[0].end - nals[0].header));
            w->ps_state = 2;
        }
        return w->ps_state < 1 || w->video_track == MP4_INVALID_TRACK_ID ? -1 : 1;
    }
    // Slices cannot be decoded without both parameter sets, so they are refused until ps_state
    // reaches 2.
    if (w->ps_state < 2 || w->video_track == MP4_INVALID_TRACK_ID) return -1;
    // A unit led by SEI or a delimiter is judged by its first slice.
    for (size_t i = 0; i < nals.size(); ++i) {
        // With SEI (6) followed by a key slice (5), the sample starts at the slice and is marked
        // as a sync point; what stands before the slice is left out.
        const int type = nal_type(data, nals[i]);
        if (type == 5 || type == 1)
            return write_sample(w, length_prefixed(data, nals, i), time_ms, type == 5);
    }
    return 1;
}

int record_mp4_mp4v2_write_audio(record_mp4_mp4v2* w, const uint8_t* data, int size,
                                 int64_t time_ms, int reset) {
    if (!w || !data || size <= 0) return 0;
    std::lock_guard<std::mutex> lock(w->lock);
    if (reset) w->last_audio_time = time_ms;
    if (!w->open || !w->video_seen) return 1;
    if (w->audio_track == MP4_INVALID_TRACK_ID) return -1;
    // Durations count audio samples: at 48000 Hz a gap of 21 ms gives 48000 * 21 / 1000 = 1008.
    // The fixed mode gives each frame 1024 whatever its push time, so jitter between pushes does
    // not reach the file.
    const MP4Duration duration =
        w->fixed_audio_duration
            ? 1024
            : static_cast<MP4Duration>(w->sample_rate * (time_ms - w->last_audio_time) / 1000);
    if (!MP4WriteSample(w->file, w->audio_track, data, static_cast<uint32_t>(size), duration, 0,
                        true)) {
        std::printf("-----audio MP4WriteSample failed----");
        return -1;
    }
    // Audio adds to the same total as video. The container's own structures are not in it.
    w->byte_count += static_cast<uint64_t>(size);
    w->last_audio_time = time_ms;
    return 1;
}

void record_mp4_mp4v2_close(record_mp4_mp4v2* w) {
    if (!w) return;
    // Writes that begin after this return 1 without touching the file. One already under way holds
    // the lock, and the close below waits for it.
    w->open = 0;
    sync_disks();
    usleep(50000);
    {
        // The inner scope releases the lock before the writer is deleted, since the mutex is a
        // member of it.
        std::lock_guard<std::mutex> lock(w->lock);
        MP4Close(w->file);
        w->file = MP4_INVALID_FILE_HANDLE;
    }
    sync_disks();
    delete w;
}

// Asks the file system for the size instead of using byte_count. A failed lookup counts as 0 bytes
// and so answers false.
bool record_mp4_mp4v2_size_test(record_mp4_mp4v2* w) {
    return w && record_mp4_mp4v2_file_size(w->path) > kSizeLimit;
}

uint64_t record_mp4_mp4v2_file_size(const char* path) {
    struct stat st {};
    if (!path || host::device_stat(path, &st) != 0) {
        std::printf("get %s file size error\n", path ? path : "");
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}
