/*
 * Feeds queued PCM into the logic's FIFOs, with one thread per index. A producer's bytes are
 * copied into a heap packet that has one owner at a time: the queue after a push, the play thread
 * after the pop, which frees it once written. Each queue's lock guards its packet list and running
 * flag, while the FIFO writes happen outside it, so a full FIFO does not hold up a producer.
 * start() has to come before push_pcm, since a queue that is not running drops its data.
 */
#include "mediacore/audio/logic/audio_play_ctrl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/time_util.h"
#include "mediacore/audio/logic/fpga_audio_regs.h"
#include "mediacore/runtime/log_repeat.h"
#include "mediacore/runtime/logger.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

void drop_packet(PcmPacket* packet) {
    if (!packet) return;
    std::free(packet->data);
    delete packet;
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t le32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

// The earlier stereo frame goes into the high half: bytes 01 02 03 04 05 06 07 08 give
// 0x0403020108070605.
uint64_t playback_word(const uint8_t* bytes) {
    return static_cast<uint64_t>(le32(bytes)) << 32 | le32(bytes + 4);
}

audio_play_ctrl* audio_play_ctrl::instance() {
    static audio_play_ctrl* const object = new audio_play_ctrl();
    return object;
}

audio_play_ctrl::~audio_play_ctrl() {
    for (Queue& q : queues_) {
        {
            // Setting the flag under the lock keeps it from falling between the thread's test and
            // its wait, where the notify would be lost and the join would hang.
            std::lock_guard<std::mutex> lock(q.lock);
            q.quit = true;
            q.running = false;
        }
        q.changed.notify_all();
        // The join comes before the clean-up: the thread may still be writing a packet it has
        // popped, which it frees itself.
        if (q.thread.joinable()) q.thread.join();
        for (PcmPacket* packet : q.packets)
            drop_packet(packet);
        q.packets.clear();
    }
}

int audio_play_ctrl::start() {
    for (int i = 0; i < kPlaybackIndexes; ++i) {
        Queue& q = queues_[i];
        // A repeated call leaves started players alone and tries again those whose thread could
        // not be created.
        if (q.thread.joinable()) continue;  // started once
        {
            std::lock_guard<std::mutex> lock(q.lock);
            q.running = true;
            // Nothing queued before start-up is played.
            for (PcmPacket* packet : q.packets)
                drop_packet(packet);
            q.packets.clear();
        }
        q.changed.notify_all();
        q.thread = host::thread_start(&audio_play_ctrl::play_thread, this, i);
        if (!q.thread.joinable()) {
            std::lock_guard<std::mutex> lock(q.lock);
            q.running = false;  // nothing is queued for a player that does not run
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

int audio_play_ctrl::push_pcm(int index, const void* data, int length) {
    if (index < 0 || index >= kPlaybackIndexes || !data || length <= 0) return 0;
    Queue& q = queues_[index];
    {
        std::lock_guard<std::mutex> lock(q.lock);
        // This early test spares the copy when the packet would be dropped anyway. The answer is 0
        // either way, so a caller cannot tell a drop from a success.
        if (!q.running || static_cast<int>(q.packets.size()) >= kPlaybackQueueLimit) return 0;
    }
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (!copy) return 0;
    std::memcpy(copy, data, static_cast<size_t>(length));
    auto* packet = new PcmPacket{copy, length};
    {
        std::lock_guard<std::mutex> lock(q.lock);
        // Producers of one index are one thread in the engine; the bound is tested again so
        // that two never overfill the queue together.
        if (q.running && static_cast<int>(q.packets.size()) < kPlaybackQueueLimit) {
            q.packets.push_back(packet);
            // Null marks the packet as the queue's; one still held after the lock was refused and
            // is freed below.
            packet = nullptr;
        }
    }
    if (packet)
        drop_packet(packet);
    else
        q.changed.notify_one();
    return 0;
}

int audio_play_ctrl::queued(int index) {
    if (index < 0 || index >= kPlaybackIndexes) return 0;
    std::lock_guard<std::mutex> lock(queues_[index].lock);
    return static_cast<int>(queues_[index].packets.size());
}

void audio_play_ctrl::write_packet(int index, const PcmPacket& packet) {
    const int words = packet.length / 8;  // a tail of fewer than 8 bytes is not played
    uint32_t level = static_cast<uint32_t>(fpga_play_fifo_level(index) & 0xFFFF);
    int written = 0;
    while (true) {
        // Example: a 4096-byte packet is 512 words. At level 100 the first burst writes 250 and
        // leaves 262; at 24 words played per millisecond, each 2 ms sleep then makes room for
        // about 48 more. The test also keeps the unsigned subtraction from wrapping when the level
        // is above the ceiling.
        if (level < kPlaybackFifoCeiling) {
            const int room = static_cast<int>(kPlaybackFifoCeiling - level);
            const int burst = std::min(room, words - written);
            for (int i = 0; i < burst; ++i, ++written)
                fpga_play_fifo_write(index, playback_word(packet.data + 8 * written));
        }
        // Tested before the sleep, so the next packet can follow the last burst without a 2 ms
        // gap.
        if (written >= words) return;
        if (queues_[index].quit) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        level = static_cast<uint32_t>(fpga_play_fifo_level(index) & 0xFFFF);
    }
}

void audio_play_ctrl::play_thread(int index) {
    LOG_I("audio play start index:%d", index);
    // The logic's FIFO holds 350 words, some 15 ms: a thread that wakes late behind a busy
    // machine lets it run dry, and every dry spell stays in the queue as delay until the queue's
    // limit drops sound.
    if (!host::realtime_priority_request())
        LOG_I(
            "audio play index:%d: no real-time priority: the FIFO is fed every 2 ms, and sound "
            "may be dropped under load",
            index);
    Queue& q = queues_[index];
    LogRepeat sent;
    while (true) {
        PcmPacket* packet = nullptr;
        {
            std::unique_lock<std::mutex> lock(q.lock);
            q.changed.wait(lock, [&] { return q.quit || !q.packets.empty(); });
            // Quit goes before waiting packets; the destructor frees those after the join.
            if (q.quit) return;
            packet = q.packets.front();
            q.packets.pop_front();
        }
        ++q.played;
        uint64_t count = 0;
        if (sent.due(now_ms(), count))
            LOG_I("audio pcm send fpga index:%d (%llu packets since the last note)", index,
                  static_cast<unsigned long long>(count));
        // Returns only when the whole packet is in the FIFO or on quit, so the FIFO's drain sets
        // the pace. The packet has left the queue by now: up to 10 more can wait behind it.
        write_packet(index, *packet);
        drop_packet(packet);
    }
}
