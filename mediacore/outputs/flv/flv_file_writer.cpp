/*
 * Writes H.264 video and AAC audio into an FLV file. Nothing is written until a video unit with an
 * SPS or PPS arrives; it yields the file header, the metadata and the codec headers, and whatever
 * came earlier is dropped. From then on each accepted call becomes one tag, gathered in the buffer
 * and written out at its end. Duration and file size start as zeros and are patched on closing, at
 * positions noted with the header. The writer's mutex orders the video, audio and close calls;
 * close frees the writer, so no other call may overlap or follow it.
 */
#include "mediacore/outputs/flv/flv_file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/time_util.h"
#include "mediacore/outputs/flv/flv_tag_cut.h"
#include "mediacore/outputs/h264/h264_units.h"
#include "mediacore/outputs/rtmp/rtmp_flv.h"
#include "platform/device_open.h"

namespace {
constexpr uint8_t kTagAudio = 8, kTagVideo = 9, kTagScript = 18;

struct RateIndex {
    int rate;
    int index;
};
// The indexes are the AAC standard's numbers for the sampling rates.
constexpr RateIndex kAacRates[] = {{96000, 0}, {88200, 1}, {64000, 2},  {48000, 3},
                                   {44100, 4}, {32000, 5}, {24000, 6},  {22050, 7},
                                   {16000, 8}, {12000, 9}, {11025, 10}, {8000, 11}};

// After a failed write the file takes nothing more: what came after a gap would not read, and
// the close cuts the file back to its last whole tag.
void write_bytes(FlvWriter* w, const uint8_t* data, size_t size) {
    if (!w->write_failed && std::fwrite(data, 1, size, w->file) != size) w->write_failed = true;
    // Counts bytes even when they were not taken, so after a failure position() is no longer the
    // file's length; the close then measures it.
    w->written += static_cast<long>(size);
}

void write_out(FlvWriter* w) {
    if (w->buffer_fill > 0) {
        write_bytes(w, w->buffer, static_cast<size_t>(w->buffer_fill));
        w->buffer_fill = 0;
    }
}

// Appends bytes to the buffer, writing it out first when they would overflow it.
void put(FlvWriter* w, const uint8_t* data, size_t size) {
    if (static_cast<size_t>(w->buffer_fill) + size > kFlvWriteBufferSize) write_out(w);
    // Larger than the whole buffer, so it goes straight to the file. The line above has just
    // emptied the buffer, which keeps the bytes in order.
    if (size > kFlvWriteBufferSize) {
        write_bytes(w, data, size);
        return;
    }
    std::memcpy(w->buffer + w->buffer_fill, data, size);
    w->buffer_fill += static_cast<int32_t>(size);
}

// The file offset of the next byte put, including what still waits in the buffer.
long position(const FlvWriter* w) {
    return w->written + w->buffer_fill;
}

// One tag: header, body parts, previous-tag size; then the buffer goes to the file.
void put_tag(FlvWriter* w, uint8_t type, uint32_t time, const std::vector<uint8_t>& body) {
    // Eleven bytes: type, 24-bit body size, the low 24 bits of the time, its upper byte, and a
    // 24-bit stream id of 0.
    uint8_t head[11];
    uint8_t* p = flv_put_byte(head, type);
    p = flv_put_be24(p, static_cast<uint32_t>(body.size()));
    // The time is split: 20000000 ms is 0x01312D00, stored as 31 2D 00 and then 01.
    p = flv_put_be24(p, time & 0xFFFFFF);
    p = flv_put_byte(p, static_cast<uint8_t>((time >> 24) & 0x7F));
    flv_put_be24(p, 0);
    put(w, head, sizeof head);
    put(w, body.data(), body.size());
    uint8_t tail[4];
    // The size covers the header as well: a body of 100 bytes is followed by 111.
    flv_put_be32(tail, static_cast<uint32_t>(body.size() + 11));
    put(w, tail, sizeof tail);
    write_out(w);
}

// AMF0 entry helpers writing into a growing body.
void amf_name(std::vector<uint8_t>& b, const char* name) {
    // A name and its length must fit here; the callers pass short literals.
    uint8_t tmp[128];
    uint8_t* end = flv_put_amf_string(tmp, name);
    b.insert(b.end(), tmp, end);
}
// Returns the offset of the double inside the body.
size_t amf_number(std::vector<uint8_t>& b, const char* name, double v) {
    amf_name(b, name);
    uint8_t tmp[9];
    flv_put_amf_double(tmp, v);
    b.insert(b.end(), tmp, tmp + 9);
    // The last eight of the nine bytes are the value; the first is its type marker.
    return b.size() - 8;
}

// Puts the file header, the metadata tag, the AVC header and, with audio, the AAC header, in that
// order: players need the codec headers before the first frame.
void write_header(FlvWriter* w) {
    const bool audio = w->audio_codec_id != 0;
    // Flag 5 announces audio and video, 1 video alone. The 9 is the header's length, and the last
    // four zeros are the size of the tag before the first one.
    const uint8_t file_header[13] = {
        'F', 'L', 'V', 1, static_cast<uint8_t>(audio ? 5 : 1), 0, 0, 0, 9, 0, 0, 0, 0};
    put(w, file_header, sizeof file_header);

    std::vector<uint8_t> script = {0x02};
    amf_name(script, "onMetaData");
    script.push_back(0x08);
    // The count field reads one more than the entries that follow; players read to the end
    // marker.
    uint8_t count[4];
    flv_put_be32(count, audio ? 11 : 7);
    script.insert(script.end(), count, count + 4);
    const size_t duration_at = amf_number(script, "duration", 0);
    amf_number(script, "width", w->width);
    amf_number(script, "height", w->height);
    amf_number(script, "framerate", w->frame_rate);
    amf_number(script, "videocodecid", w->video_codec_id);
    if (audio) {
        amf_number(script, "audiosamplerate", w->sample_rate);
        amf_number(script, "audiosamplesize", w->sample_size);
        amf_name(script, "stereo");
        script.push_back(0x01);
        script.push_back(0x01);
        amf_name(script, "audiocodecid");
        uint8_t tmp[16];
        tmp[0] = 0x02;
        uint8_t* end = flv_put_amf_string(tmp + 1, "mp4a");
        script.insert(script.end(), tmp, end);
    }
    const size_t filesize_at = amf_number(script, "filesize", 0);
    // An empty name and the marker 9 close the list of entries.
    script.insert(script.end(), {0x00, 0x00, 0x09});
    // The body begins after the 11-byte tag header. Behind the 13-byte file header that is offset
    // 24; the duration's value lies 29 bytes into the body, so it is patched at 53.
    const long body_start = position(w) + 11;
    w->duration_position = body_start + static_cast<long>(duration_at);
    w->filesize_position = body_start + static_cast<long>(filesize_at);
    put_tag(w, kTagScript, 0, script);

    // AVC sequence header from the last SPS and PPS of the saved unit.
    const uint8_t* d = w->header_data.data();
    const size_t n = w->header_data.size();
    const uint8_t *sps = nullptr, *pps = nullptr;
    size_t sps_len = 0, pps_len = 0;
    for (const NalSpan& nal : h264_split_nal_units(d, n)) {
        const size_t len = nal.end - nal.header;
        // Eight bytes are printed, so shorter units are left out of the dump.
        if (len >= 8) {
            const uint8_t* b = d + nal.header;
            std::printf("%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,,,,", b[0], b[1], b[2], b[3], b[4],
                        b[5], b[6], b[7]);
        }
        std::printf("nal_size=%d\r\n", static_cast<int>(len));
        // An empty unit has no header byte to take a type from.
        if (len == 0) continue;
        const int type = d[nal.header] & 0x1F;
        if (type == 7) sps = d + nal.header, sps_len = len;
        if (type == 8) pps = d + nal.header, pps_len = len;
    }
    put_tag(w, kTagVideo, 0, flv_avc_header_body(sps, sps_len, pps, pps_len));

    if (audio) {
        const uint16_t config = flv_aac_specific_config(w->sample_rate, w->channels);
        w->aac_config[0] = static_cast<uint8_t>(config >> 8);
        w->aac_config[1] = static_cast<uint8_t>(config);
        std::printf("pb->audio_extradata[0]=%d,pb->audio_extradata[1]=%d\r\n", w->aac_config[0],
                    w->aac_config[1] & 0xF8);
        // 0xAF marks AAC, and the 0x00 says that the decoder's configuration follows, not sound.
        put_tag(w, kTagAudio, 0, {0xAF, 0x00, w->aac_config[0], w->aac_config[1]});
    }
    w->header_written = 1;
}

// Offset of the first start code whose NAL unit is an SPS or PPS, or `size`.
size_t find_parameter_set(const uint8_t* d, size_t size) {
    // The start code is included, so that the saved bytes can be split into units again.
    for (const NalSpan& nal : h264_split_nal_units(d, size)) {
        const int type = d[nal.header] & 0x1F;
        if (type == 7 || type == 8) return nal.start_code;
    }
    return size;
}

// A unit that begins with an SPS counts as key at once; otherwise one IDR slice (type 5) anywhere
// in it decides.
bool is_key_unit(const uint8_t* d, size_t size) {
    const auto nals = h264_split_nal_units(d, size);
    if (nals.empty()) return false;
    if ((d[nals[0].header] & 0x1F) == 7) return true;
    for (const NalSpan& nal : nals)
        if ((d[nal.header] & 0x1F) == 5) return true;
    return false;
}

// Writes past the buffer straight into the file, so the buffer must be empty. The bits go out high
// byte first, as AMF wants them. The file position is left behind the value.
void patch_double(FlvWriter* w, long at, double value) {
    uint8_t bytes[8];
    flv_put_be64(bytes, [&] {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return bits;
    }());
    if (std::fseek(w->file, at, SEEK_SET) != 0 || std::fwrite(bytes, 1, 8, w->file) != 8)
        w->write_failed = true;
}
}  // namespace

// Five bits of object type (2, AAC LC), four of rate index, four of channels. 44100 Hz stereo is
// 0x1000 | 0x0200 | 0x0010 = 0x1210. A rate that is not in the table is written as 44100.
uint16_t flv_aac_specific_config(int sample_rate, int channels) {
    int index = 4;
    for (const RateIndex& r : kAacRates)
        if (r.rate == sample_rate) index = r.index;
    return static_cast<uint16_t>((2 << 11) | (index << 7) | ((channels & 0x0F) << 3));
}

// Null when the path is null or the file or memory cannot be had; whatever was obtained is
// released first.
FlvWriter* flv_writer_open(const char* path, int fps, int width, int height, int audio_on,
                           int sample_rate, int channels, int sample_size) {
    if (!path) return nullptr;
    auto* w = new (std::nothrow) FlvWriter;
    if (!w) return nullptr;
    w->file = host::device_fopen(path, "wb+");
    w->buffer = static_cast<uint8_t*>(std::malloc(kFlvWriteBufferSize));
    if (!w->file || !w->buffer) {
        if (w->file) std::fclose(w->file);
        std::free(w->buffer);
        delete w;
        return nullptr;
    }
    // The writer gathers each tag in its own buffer; the file's bytes are then exactly those the
    // writes reached the disk with, and nothing held back by the stream is written after a cut.
    std::setvbuf(w->file, nullptr, _IONBF, 0);
    std::snprintf(w->path, sizeof w->path, "%s", path);
    // 10 is FLV's number for AAC; 0 stands for no audio throughout the writer.
    w->audio_codec_id = audio_on ? 10 : 0;
    w->sample_rate = sample_rate;
    w->channels = channels;
    w->sample_size = sample_size;
    w->frame_rate = fps;
    w->width = width;
    w->height = height;
    w->opened_ms = monotonic_ms();
    return w;
}

// Returns 0 in every case; a failed write shows only in the result of flv_writer_close.
int flv_writer_write_video(FlvWriter* w, const uint8_t* data, int size, int32_t time_ms) {
    if (!w || !w->file || !data || size <= 0) return 0;
    std::lock_guard<std::mutex> lock(w->mutex);
    const size_t n = static_cast<size_t>(size);
    // Looked for only until the first parameter set is found; later ones do not change the header.
    // The unit that brought it is also written below as an ordinary frame.
    if (w->header_data.empty() && n > 5) {
        const size_t at = find_parameter_set(data, n);
        if (at < n) {
            w->header_data.assign(data + at, data + n);
            write_header(w);
        }
    }
    if (!w->header_written) return 0;
    if (!w->have_first_video) {
        w->have_first_video = true;
        w->first_video_time = time_ms;
    }
    // The first frame becomes time 0: frames at 5000 and 5040 are written as 0 and 40.
    const int32_t time = time_ms - w->first_video_time;
    // Players want each NAL unit behind its length, and key units marked as such.
    std::vector<uint8_t> avcc;
    avcc.reserve(n + 64);
    h264_append_avcc(data, n, avcc);
    put_tag(w, kTagVideo, static_cast<uint32_t>(time),
            flv_video_body(is_key_unit(data, n), avcc.data(), avcc.size()));
    // The largest time, not the latest, becomes the duration. Audio has no part in it.
    if (time > w->largest_video_time) w->largest_video_time = time;
    return 0;
}

// Returns the size when a tag was made, and 0 when the sound was dropped: before the video header,
// or in a file without audio.
int flv_writer_write_audio(FlvWriter* w, const uint8_t* data, int size, int32_t time_ms) {
    if (!w || !w->file || !data || size <= 0) return 0;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (!w->header_written || w->audio_codec_id == 0) return 0;
    // Audio counts from its own first packet, not from the first video frame.
    if (!w->have_first_audio) {
        w->have_first_audio = true;
        w->first_audio_time = time_ms;
    }
    put_tag(w, kTagAudio, static_cast<uint32_t>(time_ms - w->first_audio_time),
            flv_aac_body(data, static_cast<size_t>(size)));
    return size;
}

int flv_writer_close(FlvWriter* w) {
    if (!w) return 0;
    bool failed;
    {
        // The lock has a scope of its own, as it must be released before the delete below destroys
        // the mutex.
        std::lock_guard<std::mutex> lock(w->mutex);
        write_out(w);
        if (std::fflush(w->file) != 0) w->write_failed = true;
        long size = position(w);
        int32_t duration_ms = w->largest_video_time;
        bool header_kept = w->header_written;
        if (w->write_failed) {
            // A tag cut short at the end (a full disk) goes, and the patched values describe
            // what stays.
            uint32_t largest = 0;
            uint64_t kept = 0;
            const FileCutBack end = cut_back_to_whole_units(
                fileno(w->file), w->path, "tag",
                [&largest](uint64_t file_size, const FileReadAt& read_at) {
                    return flv_whole_tags_end(file_size, read_at, &largest);
                },
                &kept);
            // With any other result the length is not known, and the header keeps its zeros.
            const bool kept_some = end == FileCutBack::CutBack || end == FileCutBack::Whole;
            if (kept_some) {
                size = static_cast<long>(kept);
                duration_ms = static_cast<int32_t>(largest);
            }
            // The values are patched only where their tag stayed whole.
            header_kept = header_kept && kept_some && size >= w->filesize_position + 8 &&
                          size >= w->duration_position + 8;
        }
        if (header_kept) {
            // Overwrites within the header: they need no room on the disk.
            patch_double(w, w->duration_position, duration_ms / 1000.0);
            // The size goes in as a double, like the other numbers of the metadata.
            patch_double(w, w->filesize_position, static_cast<double>(size));
            std::fseek(w->file, 0, SEEK_END);
        }
        if (std::fflush(w->file) != 0) w->write_failed = true;
        // EINVAL means that the target cannot be synced at all, which is not counted as a lost
        // write.
        if (fdatasync(fileno(w->file)) != 0 && errno != EINVAL) w->write_failed = true;
        if (std::fclose(w->file) != 0) w->write_failed = true;
        w->file = nullptr;
        failed = w->write_failed;
    }
    std::free(w->buffer);
    delete w;
    // A file that was cut back still reports -1, even if what remains can be played.
    return failed ? -1 : 0;
}

// Counts from the opening of the file, not from the first frame. It takes no lock, as opened_ms is
// set once, before the writer is handed out.
int32_t flv_writer_time_ms(const FlvWriter* w) {
    if (!w) return 0;
    return static_cast<int32_t>(monotonic_ms() - w->opened_ms);
}
