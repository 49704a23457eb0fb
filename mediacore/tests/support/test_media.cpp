/*
 * Makes small H.264, PCM and AAC inputs for tests and examines the files and messages that come
 * out. Pictures are drawn and encoded through libavcodec, and the AAC frames come from the
 * generated sine passed through the project's own encoder. The inspection side runs ffprobe and
 * ffmpeg through the shell and parses their text, or reads bytes directly. Trouble is reported by
 * return value, such as an empty list, a default field or false, so callers must check before
 * using a result.
 */
#include "mediacore/tests/support/test_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "mediacore/audio/aac_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace testing_support {

namespace {
// Encodes `count` drawn pictures and returns one entry for each packet, in coding order. The list
// is empty when libx264 is not available or the encoder refuses the settings, for example an
// unknown profile. `gop` must be at least 1, as it is used as a divisor below.
std::vector<Unit> encode_h264(int width, int height, int fps, int count, int gop,
                              const std::string& profile, int bit_rate, bool sei_first) {
    std::vector<Unit> units;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return units;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->keyint_min = gop;
    ctx->max_b_frames = 0;
    ctx->bit_rate = bit_rate;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "profile", profile.c_str(), 0);
    // The high profile needs a tool of its own in the stream (8x8 transform).
    av_opt_set(ctx->priv_data, "x264-params",
               profile == "high" ? "scenecut=0:sliced-threads=0:8x8dct=1:cabac=1"
                                 : "scenecut=0:sliced-threads=0",
               0);
    if (sei_first) {
        // With global headers libavcodec puts libx264's own SEI in front of the first unit;
        // repeated headers keep SPS and PPS inside the key units.
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // This replaces the parameter string set above instead of adding to it, so the earlier
        // settings are repeated here.
        av_opt_set(ctx->priv_data, "x264-params",
                   "scenecut=0:sliced-threads=0:8x8dct=1:cabac=1:repeat-headers=1", 0);
    }
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return units;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Takes packets until the encoder wants more input or has ended. The bytes are copied before
    // the unref, which releases the packet's data.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            units.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is drawn over.
        av_frame_make_writable(frame);
        // A diagonal ramp that moves by 3 levels each picture, so that successive pictures differ.
        // Values wrap at 256: x 200, y 100 in picture 0 gives 300, stored as 44.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y + i * 3);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + i);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + x);
            }
        frame->pts = i;
        if (i % gop == 0)
            frame->pict_type = AV_PICTURE_TYPE_I;
        else
            frame->pict_type = AV_PICTURE_TYPE_NONE;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame tells the encoder that the input is over; the drain after it fetches what was
    // held back.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return units;
}

// The first NAL unit of an Annex B unit with its start code.
Unit first_nal(const Unit& unit) {
    // The search starts behind the unit's own start code. Accepting 00 00 00 as well as 00 00 01
    // makes it stop at the first zero of a 4-byte start code: 00 00 00 01 06 05 00 00 00 01 67 is
    // cut after 6 bytes. Inside a NAL unit neither pattern occurs, because emulation prevention
    // breaks it up.
    for (size_t i = 4; i + 3 <= unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && (unit[i + 2] == 1 || unit[i + 2] == 0))
            return Unit(unit.begin(), unit.begin() + static_cast<long>(i));
    return unit;
}
}  // namespace

// The low five bits of the byte behind a 3- or 4-byte start code: 0x65 gives 5. Returns -1 when
// there is no start code or nothing follows it.
int first_nal_type(const Unit& u) {
    if (u.size() > 4 && u[0] == 0 && u[1] == 0 && u[2] == 0 && u[3] == 1) return u[4] & 0x1F;
    if (u.size() > 3 && u[0] == 0 && u[1] == 0 && u[2] == 1) return u[3] & 0x1F;
    return -1;
}

std::vector<Unit> make_h264_units(int width, int height, int fps, int count, int gop,
                                  const std::string& profile, int bit_rate) {
    return encode_h264(width, height, fps, count, gop, profile, bit_rate, false);
}

// The encoder puts its SEI (type 6) only before the first unit, so that SEI is copied in front of
// each later key unit: with 90 pictures and a `gop` of 30, units 30 and 60. The result is empty if
// the first unit does not begin with an SEI, so a test never runs on units of another shape.
std::vector<Unit> make_h264_units_sei_first(int width, int height, int fps, int count, int gop) {
    std::vector<Unit> units = encode_h264(width, height, fps, count, gop, "high", 2000000, true);
    if (units.empty() || first_nal_type(units[0]) != 6) return {};
    const Unit sei = first_nal(units[0]);
    for (size_t i = static_cast<size_t>(gop); i < units.size(); i += static_cast<size_t>(gop))
        units[i].insert(units[i].begin(), sei.begin(), sei.end());
    return units;
}

// Interleaved 16-bit little-endian stereo at 48 kHz, the same value in both channels, 4 bytes a
// frame. At 1000 Hz a period is 48 frames, so frame 12 is the peak: amplitude 1 gives 32767,
// stored as FF 7F. An amplitude above 1 would not fit 16 bits.
std::vector<uint8_t> make_sine_pcm(double hz, int frames, double amplitude) {
    std::vector<uint8_t> pcm(static_cast<size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / 48000.0)));
        for (int c = 0; c < 2; ++c) {
            pcm[static_cast<size_t>(i) * 4 + c * 2] = static_cast<uint8_t>(v & 0xFF);
            pcm[static_cast<size_t>(i) * 4 + c * 2 + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
    }
    return pcm;
}

std::vector<Unit> make_aac_frames(double hz, int count) {
    std::vector<Unit> frames;
    aacenc_handle* enc = aacenc_init(48000, 2, 1);
    if (!enc) return frames;
    std::vector<uint8_t> out(enc->max_out);
    int block = 0;
    // One continuous tone, cut into blocks of 1024 frames (4096 bytes), so its phase does not jump
    // between blocks. The 16 spare blocks make up for calls that return no frame yet; if they do
    // not suffice, fewer than `count` frames are returned.
    const std::vector<uint8_t> all = make_sine_pcm(hz, (count + 16) * 1024);
    while (static_cast<int>(frames.size()) < count && block < count + 16) {
        const int n =
            aacenc_encode(enc, all.data() + static_cast<size_t>(block) * 4096, 4096, out.data());
        if (n > 0) frames.emplace_back(out.begin(), out.begin() + n);
        ++block;
    }
    aacenc_close(enc);
    return frames;
}

// Puts a 7-byte ADTS header (AAC LC, 48 kHz, two channels, no checksum) before the frame. The
// 13-bit length includes the header and is spread over three bytes: 200 raw bytes give 207, stored
// as 80 19 FF. The raw frame may therefore have at most 8184 bytes.
Unit adts_wrap(const Unit& raw) {
    const unsigned len = static_cast<unsigned>(raw.size()) + 7;
    Unit out = {0xFF,
                0xF1,
                static_cast<uint8_t>((1 << 6) | (3 << 2) | 0),
                static_cast<uint8_t>((2 << 6) | ((len >> 11) & 3)),
                static_cast<uint8_t>((len >> 3) & 0xFF),
                static_cast<uint8_t>(((len & 7) << 5) | 0x1F),
                0xFC};
    out.resize(len);
    if (!raw.empty()) std::memcpy(out.data() + 7, raw.data(), raw.size());
    return out;
}

bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads to the end before pclose, so a command with much output cannot block on a full pipe.
// `status` receives the wait status and not the exit code: on Linux an exit with 1 shows as 256.
// It is -1 when the pipe could not be opened.
std::string run_capture(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

ProbeResult ffprobe(const std::string& path) {
    ProbeResult r;
    const std::string out = run_capture(
        "ffprobe -v error -show_entries "
        "stream=codec_type,codec_name,width,height,sample_rate,channels:format=duration "
        "-of default=noprint_wrappers=1 '" +
        path + "' 2>/dev/null");
    std::istringstream lines(out);
    std::string line, type;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // ffprobe prints a stream's codec_name before its codec_type, so the name is kept until
        // the type tells which field it belongs to.
        if (key == "codec_name") {
            type = value;
        } else if (key == "codec_type") {
            if (value == "video") r.video_codec = type;
            if (value == "audio") r.audio_codec = type;
        } else if (key == "width" && value != "N/A") {
            r.width = std::atoi(value.c_str());
        } else if (key == "height" && value != "N/A") {
            r.height = std::atoi(value.c_str());
        } else if (key == "sample_rate" && value != "N/A") {
            r.sample_rate = std::atoi(value.c_str());
        } else if (key == "channels" && value != "N/A") {
            r.channels = std::atoi(value.c_str());
        } else if (key == "duration" && value != "N/A") {
            r.duration = std::atof(value.c_str());
        }
    }
    return r;
}

bool ffmpeg_decodes_cleanly(const std::string& path, std::string* errors) {
    int status = 0;
    const std::string out =
        run_capture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &status);
    // Only the decoders' complaints count; the null muxer's remarks on time stamps that its
    // own frame-rate grid merges are not about the file.
    std::istringstream lines(out);
    std::string line, decoder_errors;
    while (std::getline(lines, line))
        if (line.rfind("[null @", 0) != 0 &&
            line.find("Last message repeated") == std::string::npos)
            decoder_errors += line + "\n";
    if (errors) *errors = decoder_errors;
    // Both are needed, since ffmpeg can report damaged data and still end with 0.
    return status == 0 && decoder_errors.empty();
}

// Finds the first occurrence of the key, skips one type marker byte and reads 8 bytes as a
// big-endian double. For "width" at offset 20 the number starts at 26 and the body needs 34 bytes;
// 40 9E and six zero bytes give 1920. The marker itself is not checked, so the key must be one
// whose value is a number.
std::optional<double> amf_number_after(const std::vector<uint8_t>& body, const std::string& key) {
    const auto it = std::search(body.begin(), body.end(), key.begin(), key.end());
    const size_t at = static_cast<size_t>(it - body.begin()) + key.size() + 1;
    if (it == body.end() || at + 8 > body.size()) return std::nullopt;
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits = (bits << 8) | body[at + i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::vector<uint8_t> read_file(const std::string& path) {
    // The size is taken once and read in one go: a file that a program is still writing is read
    // as it stood at that moment, however slowly this build reads.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the file became shorter after its size was taken, only the bytes really read are kept.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Expects the plain 44-byte WAV header with 16-bit little-endian samples behind it: 34 12 becomes
// 0x1234. Channels stay interleaved, an odd last byte is dropped, and a missing or shorter file
// gives an empty list.
std::vector<int16_t> wav_samples(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

}  // namespace testing_support
