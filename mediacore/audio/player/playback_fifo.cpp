/*
 * Packs PCM bytes into 64-bit words and writes them in bursts sized by the FIFO's reported fill
 * level.
 */
#include "mediacore/audio/player/playback_fifo.h"

#include <chrono>
#include <thread>

uint64_t playback_fifo_word(const uint8_t* b) {
    // Bytes 01 to 08 give high 0x04030201 and low 0x08070605. The cast keeps a top byte of 0x80 or
    // more from shifting into an int's sign bit.
    const uint32_t high = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    const uint32_t low = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    return uint64_t(high) << 32 | low;
}

int playback_fifo_write_block(const PlaybackFifoPort& port, const uint8_t* data, size_t length,
                              const std::atomic<bool>& keep_going,
                              const PlaybackBurstHook& before_burst) {
    const size_t words = length / 8;
    size_t written = 0;
    int bursts = 0;
    bool first = true;
    while (written < words && keep_going) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        first = false;
        const unsigned level = port.level ? port.level() : 0;
        if (level >= kPlaybackFifoWords) continue;
        // At level 100 a 627-word block gets 250 words now and the rest in later bursts. Without a
        // level function each burst may take 350.
        size_t room = kPlaybackFifoWords - level;
        if (room > words - written) room = words - written;
        if (before_burst) before_burst(bursts, playback_fifo_word(data + 8 * written), room);
        for (size_t i = 0; i < room; ++i)
            port.write(playback_fifo_word(data + 8 * (written + i)));
        written += room;
        ++bursts;
    }
    return bursts;
}
