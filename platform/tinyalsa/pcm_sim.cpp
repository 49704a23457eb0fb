// The PCM calls on WAV files below the device root (see asoundlib.h).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/tinyalsa/asoundlib.h"
#include "platform/tinyalsa/wav_file.h"

// State of one stream. pcm_open hands one back even when it fails, with ready false and the reason
// in error, so the caller still has to release it with pcm_close. Capture works with wav, read_at
// and delivered; playback works with written.
struct pcm {
    bool ready = false;
    bool capture = false;
    std::string error;
    std::string path;
    std::string fail_path;  // the capture's fault control
    pcm_config config{};
    FILE* file = nullptr;
    WavInfo wav;
    uint64_t read_at = 0;    // byte position within the data
    uint64_t delivered = 0;  // frames handed out since the open
    uint32_t written = 0;    // playback data bytes
    std::chrono::steady_clock::time_point started;
};

namespace {

constexpr unsigned kBytesPerSample = 2;

std::string card_file(unsigned card, unsigned device, const char* suffix) {
    return host::device_path("/dev/snd/pcmC" + std::to_string(card) + "D" + std::to_string(device) +
                             suffix);
}

// Closes whatever was opened so far but keeps the object alive, so that pcm_open can return it
// with its reason.
pcm* failed(pcm* p, const std::string& why) {
    p->error = why;
    p->ready = false;
    if (p->file) fclose(p->file);
    p->file = nullptr;
    return p;
}

// Takes one count from the fault control; true when this read is to fail.
bool take_injected_fault(const std::string& path) {
    FILE* f = host::device_fopen(path, "r");
    if (!f) return false;
    long left = 0;
    const bool parsed = fscanf(f, "%ld", &left) == 1;
    fclose(f);
    // Text that is no number, or a count of zero or less, injects nothing and is removed.
    if (!parsed || left <= 0) {
        host::device_remove(path);
        return false;
    }
    // The last count removes the file instead of writing 0: a control of 2 becomes 1 on the first
    // read and is gone after the second, and both reads fail.
    if (left == 1) {
        host::device_remove(path);
    } else if (FILE* w = host::device_fopen(path, "w")) {
        fprintf(w, "%ld\n", left - 1);
        fclose(w);
    }
    return true;
}

// An open FILE stays readable after its path is removed, so an unplugged card shows only by
// looking up the path again.
bool still_there(const std::string& path) {
    struct stat st {};
    return host::device_stat(path, &st) == 0;
}

}  // namespace

pcm* pcm_open(unsigned card, unsigned device, unsigned flags, const pcm_config* config) {
    pcm* p = new pcm();
    if (!config) return failed(p, "no configuration");
    p->config = *config;
    p->capture = (flags & PCM_IN) != 0;
    if (config->format != PCM_FORMAT_S16_LE) return failed(p, "only S16_LE is supported");
    if (config->channels == 0 || config->rate == 0) return failed(p, "no channels or rate");
    p->path = card_file(card, device, p->capture ? "c.wav" : "p.wav");
    if (p->capture) {
        p->fail_path = card_file(card, device, "c.fail");
        if (!wav_read_info(p->path, &p->wav)) return failed(p, "cannot read " + p->path);
        if (p->wav.format != 1 || p->wav.bits != 16) return failed(p, "not 16-bit PCM");
        // Nothing is resampled or remixed, so the file has to match the request exactly.
        if (p->wav.channels != config->channels || p->wav.rate != config->rate)
            return failed(p, "the card runs " + std::to_string(p->wav.channels) + " channels at " +
                                 std::to_string(p->wav.rate) + " Hz");
        // Without this check the loop in pcm_readi would never end: with no data each pass takes 0
        // bytes and leaves the wanted count as it was.
        if (p->wav.data_bytes == 0) return failed(p, "no samples");
        p->file = host::device_fopen(p->path, "rb");
        if (!p->file) return failed(p, "cannot open " + p->path);
    } else {
        p->file = host::device_fopen(p->path, "wb");
        if (!p->file) return failed(p, "cannot create " + p->path);
        // A header announcing 0 data bytes goes out at once, so the file already parses as WAV
        // before the first write.
        uint8_t header[44];
        wav_make_header(header, config->channels, config->rate, 0);
        fwrite(header, 1, sizeof header, p->file);
        fflush(p->file);
    }
    // The clock starts after the file work, so the time spent opening does not count towards the
    // first read.
    p->started = std::chrono::steady_clock::now();
    p->ready = true;
    return p;
}

int pcm_close(pcm* p) {
    if (!p) return 0;
    if (p->file) fclose(p->file);
    delete p;
    return 0;
}

int pcm_is_ready(const pcm* p) {
    return p && p->ready ? 1 : 0;
}
const char* pcm_get_error(const pcm* p) {
    return p ? p->error.c_str() : "no pcm";
}

unsigned pcm_get_buffer_size(const pcm* p) {
    return p ? p->config.period_size * p->config.period_count : 0;
}

unsigned pcm_frames_to_bytes(const pcm* p, unsigned frames) {
    return p ? frames * p->config.channels * kBytesPerSample : 0;
}

unsigned pcm_bytes_to_frames(const pcm* p, unsigned bytes) {
    // A pcm whose open was refused may hold 0 channels; the check keeps that from dividing by
    // zero.
    return p && p->config.channels ? bytes / (p->config.channels * kBytesPerSample) : 0;
}

int pcm_readi(pcm* p, void* data, unsigned frames) {
    if (!p || !p->ready || !p->capture || !data) return -1;
    // Faults and removal are checked before any state moves, so a read failing here uses up
    // neither time nor samples.
    if (take_injected_fault(p->fail_path)) return -5;
    if (!still_there(p->path)) return -19;  // unplugged
    // Real-time pace: the frames are due once their time since the open has passed.
    p->delivered += frames;
    // Counted from the open over all frames asked for, not from the previous read, so late
    // wake-ups do not add up. At 8000 Hz two reads of 800 frames are due 100 ms and 200 ms after
    // the open.
    const auto due =
        p->started + std::chrono::microseconds(p->delivered * 1000000 / p->config.rate);
    std::this_thread::sleep_until(due);
    const unsigned frame_bytes = p->config.channels * kBytesPerSample;
    uint8_t* out = static_cast<uint8_t*>(data);
    uint64_t want = uint64_t(frames) * frame_bytes;
    while (want > 0) {
        // A read may cross the end of the data, even several times. With 1600 data bytes, read_at
        // 1200 and 800 wanted, the first pass takes 400, then the position wraps and the second
        // takes 400 from the start.
        if (p->read_at >= p->wav.data_bytes) p->read_at = 0;  // looped
        const uint64_t take = std::min(want, p->wav.data_bytes - p->read_at);
        if (fseek(p->file, long(p->wav.data_offset + p->read_at), SEEK_SET) != 0 ||
            fread(out, 1, take, p->file) != take)
            return -5;
        out += take;
        want -= take;
        p->read_at += take;
    }
    return int(frames);
}

int pcm_writei(pcm* p, const void* data, unsigned frames) {
    if (!p || !p->ready || p->capture || !data) return -1;
    const uint32_t bytes = pcm_frames_to_bytes(p, frames);
    // The previous call left the position just behind the header, so samples must be appended from
    // the end explicitly.
    if (fseek(p->file, 0, SEEK_END) != 0 || fwrite(data, 1, bytes, p->file) != bytes) return -5;
    p->written += bytes;
    uint8_t header[44];
    // Rewriting the header with the new total after each block keeps the file readable even if the
    // pcm is never closed.
    wav_make_header(header, p->config.channels, p->config.rate, p->written);
    fseek(p->file, 0, SEEK_SET);
    fwrite(header, 1, sizeof header, p->file);
    fflush(p->file);
    return int(frames);
}

// Bytes are rounded down to whole frames, and less than one frame is a failure. A null pcm also
// gives 0 frames and ends here.
int pcm_read(pcm* p, void* data, unsigned count) {
    const unsigned frames = pcm_bytes_to_frames(p, count);
    if (frames == 0) return -1;
    const int got = pcm_readi(p, data, frames);
    return got == int(frames) ? 0 : -1;
}

int pcm_write(pcm* p, const void* data, unsigned count) {
    const unsigned frames = pcm_bytes_to_frames(p, count);
    if (frames == 0) return -1;
    return pcm_writei(p, data, frames) == int(frames) ? 0 : -1;
}
