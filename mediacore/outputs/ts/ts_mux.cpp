/*
 * Interleaves H.264 and AAC frames from two input rings into one transport stream. PushVideoEs and
 * PushAudioEs queue frames; builder_thread peeks at the ring heads, picks the next one by
 * timestamp and runs VidEsToTs or AudEsToTs, which check the frame start and pass it on to be
 * packed as PES, cut into packets and queued in the output ring. PopTsData takes it out there.
 * They share the one state from mux(); TsMuxStart has to come before the first push, and TsMuxStop
 * after the last one.
 */
#include "mediacore/outputs/ts/ts_mux.h"

#include <unistd.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "mediacore/outputs/ts/ts_messages.h"
#include "mediacore/outputs/ts/ts_ring.h"
#include "platform/thread_start.h"

namespace {
// Has to hold the largest video entry after packing: 1,048,576 bytes plus 25 of PES header and
// delimiter plus 8 for the PCR make 5699 packets, or 1,071,412 bytes, which fits in 2 MB.
constexpr uint32_t kWorkBufferSize = 2u << 20;
constexpr uint32_t kAudioReadSize = 64u << 10;
constexpr uint32_t kVideoReadSize = 1u << 20;

struct TsMuxParams {
    uint32_t frame_rate = 60;
    uint32_t sample_rate = 48000;
    uint32_t samples_per_frame = 1024;
};

struct TsMuxState {
    RingBuffer audio_ring;
    RingBuffer video_ring;
    RingBuffer output_ring;
    std::mutex output_mutex;
    std::atomic<bool> running{false};
    std::thread builder;
    TsMuxParams params;
    // Continuity counters are kept per PID, since a receiver checks them for each PID on its own;
    // reset in a frame sets them back to 0.
    uint8_t pat_counter = 0, pmt_counter = 0, video_counter = 0, audio_counter = 0;
};

TsMuxState& mux() {
    static TsMuxState state;
    return state;
}

int push_output(const uint8_t* data, uint32_t length) {
    TsMuxState& m = mux();
    // The builder and callers of PushTsData both write this ring, so writers need the lock as well
    // as the reader. One call makes one entry.
    std::lock_guard<std::mutex> lock(m.output_mutex);
    TsRingEntryHeader header;
    header.length = length;
    header.timestamp = 0;
    return WriteRingBuffer(&m.output_ring, header, data, length);
}

// The converters' work buffers live as long as the thread and are reused frame after frame.
struct WorkBuffers {
    std::vector<uint8_t> pes = std::vector<uint8_t>(kWorkBufferSize);
    std::vector<uint8_t> ts = std::vector<uint8_t>(kWorkBufferSize);
};
// The ts buffer is used for PAT, PMT and frame in turn, so each must be pushed before the next is
// built.
WorkBuffers& work() {
    thread_local WorkBuffers buffers;
    return buffers;
}

void sleep_5ms() {
    usleep(5000);
}

enum class EntryState { Empty, Ready, Dropped };

// Reads the head of a ring into `buf`; an entry that does not fit is consumed and reported.
EntryState read_head(RingBuffer* ring, std::vector<uint8_t>& buf, TsRingEntryHeader* header) {
    switch (ts_ring_read(ring, header, buf.data(), static_cast<uint32_t>(buf.size()))) {
        case RingRead::Empty:
            return EntryState::Empty;
        case RingRead::Read:
            return EntryState::Ready;
        case RingRead::TooLarge:
            ts_report(kTsEntryDropped, static_cast<int>(header->length));
            // Without consuming it, the oversized entry would stay at the head and block the ring.
            CommitRingBuffer(ring);
            return EntryState::Dropped;
    }
    return EntryState::Empty;
}

void builder_thread() {
    TsMuxState& m = mux();
    std::vector<uint8_t> audio(kAudioReadSize), video(kVideoReadSize);
    TsRingEntryHeader ah, vh;
    // Wait for both streams; video that comes before the first audio is thrown away.
    while (m.running) {
        const EntryState a = read_head(&m.audio_ring, audio, &ah);
        const EntryState v = read_head(&m.video_ring, video, &vh);
        // Both heads were only read, not committed, so the main loop below reads the same entries
        // again.
        if (a == EntryState::Ready && v == EntryState::Ready) break;
        if (a != EntryState::Ready) DiscardRingBuffer(&m.video_ring);
        sleep_5ms();
    }
    // -1 means nothing to compare with: no frame written yet, or the last one had no timestamp.
    // The gap checks are then skipped.
    int64_t last_video = -1, last_audio = -1;
    while (m.running) {
        const EntryState v = read_head(&m.video_ring, video, &vh);
        // Audio is looked at only after a video entry was read, so it stays queued while video is
        // missing.
        if (v != EntryState::Ready) {
            if (v == EntryState::Empty) sleep_5ms();
            continue;
        }
        if (last_audio == -1 || vh.timestamp == -1 ||
            TsTimestampDistance(vh.timestamp, last_audio) < kTsAvSyncWindow) {
            VidEsToTs(video.data(), vh.length, vh.timestamp);
            // Consumed whatever VidEsToTs returns, so a refused frame is not tried again.
            CommitRingBuffer(&m.video_ring);
            last_video = vh.timestamp;
        } else {
            ts_report(kTsVideoWaitsAudio, static_cast<unsigned long long>(vh.timestamp),
                      static_cast<unsigned long long>(last_audio));
        }
        while (m.running) {
            const EntryState a = read_head(&m.audio_ring, audio, &ah);
            if (a == EntryState::Dropped) continue;
            if (a == EntryState::Empty) {
                sleep_5ms();
                break;
            }
            // Audio after the video written last waits for the next video frame, so the output
            // keeps timestamp order instead of drifting up to the sync window ahead.
            const bool ahead = last_video != -1 && ah.timestamp != -1 && ah.timestamp > last_video;
            // With last_video 6000, audio at 1920, 3840 and 5760 is written in one pass, while
            // 7680 is 1680 ahead and stays queued.
            if (ahead && ah.timestamp - last_video < kTsAvSyncWindow) break;
            if (last_video == -1 || ah.timestamp == -1 ||
                TsTimestampDistance(ah.timestamp, last_video) < kTsAvSyncWindow) {
                AudEsToTs(audio.data(), ah.length, ah.timestamp);
                CommitRingBuffer(&m.audio_ring);
                last_audio = ah.timestamp;
            } else if (ah.timestamp < last_video) {
                // Too far behind the video to be placed: waiting would repeat this for ever.
                ts_report(kTsAudioTooLate, static_cast<unsigned long long>(last_video),
                          static_cast<unsigned long long>(ah.timestamp));
                CommitRingBuffer(&m.audio_ring);
                continue;
            } else {
                ts_report(kTsAudioWaitsVideo, static_cast<unsigned long long>(last_video),
                          static_cast<unsigned long long>(ah.timestamp));
                break;
            }
            // Audio still behind the video lets the loop take the next entry; otherwise control
            // returns to video.
            if (!(ah.timestamp < last_video)) break;
        }
    }
}

int push_es(RingBuffer* ring, const uint8_t* data, uint32_t length, int64_t timestamp) {
    if (!data || length == 0) return 0;
    TsRingEntryHeader header;
    header.length = length;
    header.timestamp = timestamp;
    return WriteRingBuffer(ring, header, data, length);
}

int pop_es(RingBuffer* ring, uint8_t* buffer, uint32_t capacity, int64_t* timestamp,
           uint32_t* length) {
    TsRingEntryHeader header;
    // Only reads the head and leaves it queued; on failure timestamp and length are not written.
    if (!ReadRingBuffer(ring, &header, buffer, capacity)) return 0;
    if (timestamp) *timestamp = header.timestamp;
    if (length) *length = header.length;
    return 1;
}
}  // namespace

int TsMuxStart() {
    TsMuxState& m = mux();
    if (m.running) return 1;
    // The rings exist before the builder can look at them.
    if (!AllocRingBuffer(&m.audio_ring, kTsAudioRingSize) ||
        !AllocRingBuffer(&m.video_ring, kTsVideoRingSize) ||
        !AllocRingBuffer(&m.output_ring, kTsOutputRingSize)) {
        TsMuxFreeBuffers();
        return 0;
    }
    // Set before the thread starts: both loops of builder_thread test it and would end at once if
    // it were still false.
    m.running = true;
    m.builder = host::thread_start(builder_thread);
    if (!m.builder.joinable()) {
        m.running = false;
        TsMuxFreeBuffers();
        return 0;
    }
    return 1;
}

int TsMuxStop() {
    TsMuxState& m = mux();
    m.running = false;
    // The builder sees the flag at its next loop test, so this waits for the frame or sleep in
    // progress.
    if (m.builder.joinable()) m.builder.join();
    TsMuxFreeBuffers();
    return 0;
}

void TsMuxFreeBuffers() {
    TsMuxState& m = mux();
    // Freed without a lock, so the builder must be joined or never started; the output ring takes
    // the mutex because PopTsData may be running on another thread.
    FreeRingBuffer(&m.audio_ring);
    FreeRingBuffer(&m.video_ring);
    std::lock_guard<std::mutex> lock(m.output_mutex);
    FreeRingBuffer(&m.output_ring);
}

int PushVideoEs(const uint8_t* data, uint32_t length, int64_t timestamp) {
    return push_es(&mux().video_ring, data, length, timestamp);
}

int PushAudioEs(const uint8_t* data, uint32_t length, int64_t timestamp) {
    return push_es(&mux().audio_ring, data, length, timestamp);
}

int PushTsData(const uint8_t* data, uint32_t length) {
    if (!data || length == 0) return 0;
    return push_output(data, length);
}

int PopTsData(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    TsMuxState& m = mux();
    std::lock_guard<std::mutex> lock(m.output_mutex);
    TsRingEntryHeader header;
    if (!ReadRingBuffer(&m.output_ring, &header, buffer, capacity)) return 0;
    CommitRingBuffer(&m.output_ring);
    if (length) *length = header.length;
    return 1;
}

int PopVideoEs(uint8_t* buffer, uint32_t capacity, int64_t* timestamp, uint32_t* length) {
    return pop_es(&mux().video_ring, buffer, capacity, timestamp, length);
}

int PopAudioEs(uint8_t* buffer, uint32_t capacity, int64_t* timestamp, uint32_t* length) {
    return pop_es(&mux().audio_ring, buffer, capacity, timestamp, length);
}

void SetTsMuxParams(uint32_t frame_rate, uint32_t sample_rate, uint32_t samples_per_frame) {
    TsMuxParams& p = mux().params;
    p.frame_rate = frame_rate;
    p.sample_rate = sample_rate;
    p.samples_per_frame = samples_per_frame;
}

uint32_t h264_frame_to_ts(const TsEsFrame& in) {
    TsMuxState& m = mux();
    if (!in.data || in.length == 0) {
        ts_report(kTsFrameParamsErr);
        return 0;
    }
    TsEsFrame frame = in;
    // The rate divides below, so 0 is replaced by 1. Frame 30 at 60 frames per second gets 30 *
    // 90000 / 60 = 45000, half a second.
    const uint32_t rate = frame.rate ? frame.rate : 1;
    if (frame.timestamp == -1) frame.timestamp = static_cast<int64_t>(frame.index * 90000.0 / rate);
    if (frame.reset) m.video_counter = m.pat_counter = m.pmt_counter = 0;
    WorkBuffers& w = work();
    const uint32_t ts_size = static_cast<uint32_t>(w.ts.size());
    // True three times a second for a counting index: at rate 60, for indexes 0, 20, 40. VidEsToTs
    // leaves the index at 0, so there the tables go before each frame. The 64-bit product cannot
    // overflow.
    if ((static_cast<uint64_t>(frame.index) * 3) % rate == 0) {
        static const TsPatProgram kPrograms[] = {{1, kTsMuxPmtPid}};
        static const TsPmtStream kStreams[] = {{0x1B, kTsMuxVideoPid}, {0x0F, kTsMuxAudioPid}};
        uint8_t section[64];
        int n = make_pat_table(kPrograms, 1, section, sizeof section);
        uint32_t bytes = make_section_to_ts(0, section, n, &m.pat_counter, w.ts.data(), ts_size);
        // A failed table is reported but the frame still goes out; a section length of 0 from
        // make_pat_table also ends here, since make_section_to_ts refuses it.
        if (!bytes || !push_output(w.ts.data(), bytes)) ts_report(kTsNoBufferPat);
        n = make_pmt_table(1, kTsMuxVideoPid, kStreams, 2, section, sizeof section);
        bytes = make_section_to_ts(kTsMuxPmtPid, section, n, &m.pmt_counter, w.ts.data(), ts_size);
        if (!bytes || !push_output(w.ts.data(), bytes)) ts_report(kTsNoBufferPmt);
    }
    int kind = kTsFrameKindNone;
    const int pes = make_es_to_pes(frame, kTsPesH264WithAud, w.pes.data(), kWorkBufferSize, &kind);
    if (!pes) return 0;
    const uint32_t bytes = make_pes_to_ts(kTsMuxVideoPid, w.pes.data(), pes, kind, frame.timestamp,
                                          &m.video_counter, w.ts.data(), ts_size);
    if (!bytes) return 0;
    if (!push_output(w.ts.data(), bytes)) {
        ts_report(kTsNoBufferVideo);
        return 0;
    }
    return bytes;
}

uint32_t aac_frame_to_ts(const TsEsFrame& in) {
    TsMuxState& m = mux();
    if (!in.data || in.length == 0) return 0;
    TsEsFrame frame = in;
    if (frame.timestamp == -1) {
        // 1024 samples at 48000 Hz give 1024 * 90000 / 48000 = 1920 ticks a frame; a rate of 0
        // gives step 0 instead of a division by zero.
        const uint64_t step =
            frame.rate ? static_cast<uint64_t>(frame.samples) * 90000 / frame.rate : 0;
        frame.timestamp = static_cast<int64_t>(frame.index * step);
    }
    if (frame.reset) m.audio_counter = 0;
    WorkBuffers& w = work();
    int kind = kTsFrameKindNone;
    const int pes = make_es_to_pes(frame, kTsPesAudio, w.pes.data(), kWorkBufferSize, &kind);
    if (!pes) return 0;
    // Audio carries no PCR, so the base of 0 is not used; the PMT names the video PID as the PCR
    // source.
    const uint32_t bytes =
        make_pes_to_ts(kTsMuxAudioPid, w.pes.data(), pes, kTsFrameKindNone, 0, &m.audio_counter,
                       w.ts.data(), static_cast<uint32_t>(w.ts.size()));
    if (!bytes) return 0;
    if (!push_output(w.ts.data(), bytes)) {
        ts_report(kTsNoBufferAudio);
        return 0;
    }
    return bytes;
}

int VidEsToTs(const uint8_t* data, uint32_t length, int64_t timestamp) {
    // The four-byte start code is required because frame_kind_of takes the unit type from byte 4;
    // a three-byte one is refused.
    if (!data || length < 4 || data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 1) {
        const uint8_t b[4] = {
            length > 0 && data ? data[0] : uint8_t{0}, length > 1 && data ? data[1] : uint8_t{0},
            length > 2 && data ? data[2] : uint8_t{0}, length > 3 && data ? data[3] : uint8_t{0}};
        ts_report(kTsVideoNotAligned, b[0], b[1], b[2], b[3]);
        return 0;
    }
    TsEsFrame frame;
    frame.data = data;
    frame.length = length;
    frame.rate = mux().params.frame_rate;
    frame.timestamp = timestamp;
    return h264_frame_to_ts(frame) ? 1 : 0;
}

int AudEsToTs(const uint8_t* data, uint32_t length, int64_t timestamp) {
    // 0xFFF1 is the ADTS sync word with MPEG-4, layer 0 and no CRC; other headers, such as 0xFFF9,
    // are refused.
    if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xF1) {
        ts_report(kTsAudioNotAligned, length > 0 && data ? data[0] : 0,
                  length > 1 && data ? data[1] : 0);
        return 0;
    }
    TsEsFrame frame;
    frame.data = data;
    frame.length = length;
    frame.rate = mux().params.sample_rate;
    frame.samples = mux().params.samples_per_frame;
    frame.timestamp = timestamp;
    return aac_frame_to_ts(frame) ? 1 : 0;
}

int TsMuxPlaceholderOpen() {
    return -1;
}

int TsMuxPlaceholderClose() {
    return 0;
}
