/*
 * Moves sound between the rings of the audio window and WAV files at the pace of the steady clock.
 * A single thread wakes about every millisecond, works out how many words are due, drains up to
 * that many from each playback ring into its file and offers as many to each started capture ring
 * that has a source. Everything the thread uses is set up before it is started, and afterwards
 * callers share only atomics with it until stop has joined it.
 */
#include "platform/logic_peer/audio_peer.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/logic_audio_fifo.h"
#include "platform/phys_mem.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace logic_peer {
namespace {

// A 64-bit word carries two stereo frames, so 48 frames per millisecond make 24 words.
constexpr int kWordsPerMs = 24;

// Writes the low byte first, as WAV wants it, whatever the host's byte order: 48000 (0xBB80)
// becomes 80 BB 00 00.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 48 kHz 16-bit stereo WAV file whose sizes are rewritten on `update`.
class WavWriter {
  public:
    bool open(const std::string& path) {
        file_ = host::device_fopen(path, "wb");
        if (!file_) return false;
        // PCM, two channels, 4 bytes a frame, 16 bits a sample. Both size fields stay 0 until the
        // first update.
        uint8_t header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,   0, 'W', 'A', 'V',
                              'E', 'f', 'm', 't', ' ', 16,  0,   0, 0,   1,   0,
                              2,   0,   0,   0,   0,   0,   0,   0, 0,   0,   4,
                              0,   16,  0,   'd', 'a', 't', 'a', 0, 0,   0,   0};
        put32(header + 24, 48000);
        put32(header + 28, 48000 * 4);
        std::fwrite(header, 1, sizeof header, file_);
        return true;
    }
    void write(const uint8_t* data, size_t size) {
        if (!file_) return;
        // Counts what fwrite took rather than what was asked for, so the sizes in the header match
        // the data after a short write.
        bytes_ += std::fwrite(data, 1, size, file_);
    }
    void update() {
        if (!file_) return;
        uint8_t size[4];
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data. One word of
        // sound (8 bytes) gives 44 here and 8 in the data size at offset 40.
        put32(size, static_cast<uint32_t>(36 + bytes_));
        std::fseek(file_, 4, SEEK_SET);
        std::fwrite(size, 1, 4, file_);
        put32(size, static_cast<uint32_t>(bytes_));
        std::fseek(file_, 40, SEEK_SET);
        std::fwrite(size, 1, 4, file_);
        // Back to the end, or the next write would land on the samples right after the header.
        std::fseek(file_, 0, SEEK_END);
        std::fflush(file_);
    }
    ~WavWriter() {
        update();
        if (file_) std::fclose(file_);
    }

  private:
    FILE* file_ = nullptr;
    uint64_t bytes_ = 0;
};

// Stereo frames (left in the low half) of a capture source, looped.
struct CaptureSource {
    // Must not be empty when take is called, which reads frames[next] and divides by the size.
    // load_wav succeeds only with at least one frame, and the built-in tone has 48.
    std::vector<uint32_t> frames;
    size_t next = 0;
    uint32_t take() {
        const uint32_t f = frames[next];
        next = (next + 1) % frames.size();
        return f;
    }
};

// Walks the RIFF chunks until it meets the sound data. The format chunk has to come first, since
// without a channel count a data chunk is skipped like an unknown one. Frames are appended to
// `frames`.
bool load_wav(const std::string& path, std::vector<uint32_t>* frames) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
    int channels = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size =
            b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<uint32_t>(b[at + 7]) << 24;
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const size_t body = at + 8, available = b.size() - body;
        if (id == "fmt " && available >= 16) {
            channels = b[body + 2];
            const uint32_t rate = b[body + 4] | b[body + 5] << 8 | b[body + 6] << 16;
            if (rate != 48000 || b[body + 14] != 16 || (channels != 1 && channels != 2))
                return false;
        } else if (id == "data" && channels > 0) {
            // A data size larger than the rest of the file is cut to what is there. 1000 bytes
            // make 250 stereo or 500 mono frames.
            const size_t n = std::min<size_t>(size, available) / (2 * channels);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* s = &b[body + i * 2 * channels];
                const uint32_t left = s[0] | s[1] << 8;
                const uint32_t right = channels == 2 ? (s[2] | s[3] << 8) : left;
                // Left 0x1234 and right 0x5678 become 0x56781234; a mono sample goes to both
                // halves.
                frames->push_back(left | right << 16);
            }
            return !frames->empty();
        }
        if (size > available) break;
        // Chunks are padded to an even length: one of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace

// State shared by the peer and its thread. `rings` points into the memory of `window`, so the
// window is declared first and destroyed after it.
struct AudioPeer::Impl {
    host::PhysWindow window;
    std::unique_ptr<logic_audio::LogicAudioRings> rings;
    std::map<int, CaptureSource> sources;
    WavWriter playback[logic_audio::kPlaybackSets];
    std::atomic<uint64_t> played[logic_audio::kPlaybackSets] = {};
    std::atomic<uint32_t> late_passes{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void run() {
        // The rings hold some 37 ms of sound: like the logic, the peer keeps its
        // pace whatever else the machine does (best effort when real time is refused).
        host::realtime_priority_request();
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        auto last_update = start;
        auto last_pass = start;
        uint64_t words_done = 0;
        std::vector<uint8_t> bytes;
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = clock::now();
            if (now - last_pass > std::chrono::milliseconds(kLateFillMs)) ++late_passes;
            last_pass = now;
            // Counted from the start and not from the last pass, so rounding never adds up: at 1
            // ms 24 words are due in total, at 2.5 ms 60, and that second pass moves 36.
            const uint64_t due = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(now - start).count() *
                kWordsPerMs / 1000);
            const uint64_t words = due - words_done;
            // Advances even when a ring had fewer words to give: a playback gap is neither made up
            // later nor written to the file as silence.
            words_done = due;
            for (int i = 0; i < logic_audio::kPlaybackSets; ++i) {
                bytes.clear();
                uint64_t word;
                for (uint64_t n = 0; n < words && rings->pop(logic_audio::playback_ring(i), &word);
                     ++n) {
                    uint8_t out[8];
                    // The high half is the earlier frame. With left in the low half of a frame,
                    // the low byte first puts left before right, as WAV orders them.
                    put32(out, static_cast<uint32_t>(word >> 32));
                    put32(out + 4, static_cast<uint32_t>(word));
                    bytes.insert(bytes.end(), out, out + 8);
                }
                if (!bytes.empty()) {
                    playback[i].write(bytes.data(), bytes.size());
                    played[i] += bytes.size() / 8;
                }
            }
            for (auto& [channel, source] : sources) {
                const int ring = logic_audio::capture_ring(channel);
                // A channel that is not started does not advance its source either, so its file
                // begins at the first frame once the engine starts it.
                if (!rings->started(ring)) continue;
                for (uint64_t n = 0; n < words; ++n) {
                    // Taken in a statement of its own because the operands of | have no fixed
                    // order, and the two frames could change places. The source moves on even when
                    // push refuses the word, so a full ring loses sound instead of delaying it.
                    const uint32_t first = source.take();
                    rings->push(ring, static_cast<uint64_t>(first) << 32 | source.take());
                }
            }
            if (now - last_update >= std::chrono::seconds(1)) {
                for (WavWriter& w : playback)
                    w.update();
                last_update = now;
            }
        }
    }
};

AudioPeer::AudioPeer() : impl_(new Impl()) {}

AudioPeer::~AudioPeer() {
    stop();
}

bool AudioPeer::start(const std::map<int, std::string>& captures, std::string* reason) {
    // Below the root "/" the window would be mapped from the machine's own /dev/mem.
    if (host::device_root() == "/") {
        *reason = "refusing the device root /";
        return false;
    }
    if (!impl_->window.map(host::kAudioFifoPhys, host::kAudioFifoSize)) {
        *reason = "cannot map the audio window of " + host::device_path("/dev/mem");
        return false;
    }
    impl_->rings = std::make_unique<logic_audio::LogicAudioRings>(impl_->window.data());
    for (int r = 0; r < logic_audio::kRings; ++r) {
        // An engine that started before the peer may have started its capture already: that
        // start stays, or the channel would wait for sound forever.
        const bool started = impl_->rings->started(r);
        impl_->rings->reset(r);
        if (started) impl_->rings->set_started(r, true);
    }
    for (const auto& [channel, path] : captures) {
        if (channel < 0 || channel >= logic_audio::kCaptureChannels) {
            *reason = "no capture channel " + std::to_string(channel);
            return false;
        }
        CaptureSource source;
        if (!load_wav(path, &source.frames)) {
            *reason = path + " is not a 16-bit 48 kHz WAV file";
            return false;
        }
        impl_->sources[channel] = std::move(source);
    }
    // Only channel 0 falls back to a tone; another channel without a file has no source and its
    // ring stays empty.
    if (!impl_->sources.count(0)) {
        CaptureSource tone;  // 1 kHz: 48 frames a period
        for (int i = 0; i < 48; ++i) {
            // The cast to 16 unsigned bits keeps a negative sample out of the other channel's
            // half: -8000 becomes 0xE0C0, not 0xFFFFE0C0.
            const auto s =
                static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * i / 48.0)));
            tone.frames.push_back(s | static_cast<uint32_t>(s) << 16);
        }
        impl_->sources[0] = std::move(tone);
    }
    host::device_mkdir(host::device_path("/tmp"), 0755);  // a fresh sandbox may not have it yet
    for (int i = 0; i < logic_audio::kPlaybackSets; ++i) {
        const std::string path =
            host::device_path("/tmp/logic-playback-" + std::to_string(i) + ".wav");
        if (!impl_->playback[i].open(path)) {
            *reason = "cannot write " + path;
            return false;
        }
    }
    // Last step, because run uses the rings, sources and files without a lock.
    impl_->thread = host::thread_start(&Impl::run, impl_.get());
    if (!impl_->thread.joinable()) *reason = "no thread for the audio peer";
    return impl_->thread.joinable();
}

// The join comes before the final update, so the writers are never used by two threads at once. A
// second call, such as the destructor's, finds nothing to join. The flag is not cleared again.
void AudioPeer::stop() {
    impl_->stop = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    for (WavWriter& w : impl_->playback)
        w.update();
}

uint32_t AudioPeer::late_passes() const {
    return impl_->late_passes.load();
}

uint64_t AudioPeer::played_words(int index) const {
    if (index < 0 || index >= logic_audio::kPlaybackSets) return 0;
    return impl_->played[index].load();
}

}  // namespace logic_peer
