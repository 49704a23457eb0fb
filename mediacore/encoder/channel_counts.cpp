/*
 * Keeps one block of atomic counters per channel, so the encode thread and the readers need no
 * lock. The numbers in one snapshot are loaded one after another and may stem from slightly
 * different moments.
 */
#include "mediacore/encoder/channel_counts.h"

#include <atomic>

namespace {

constexpr int kChannels = 4;

struct Counts {
    std::atomic<uint64_t> offered{0};
    std::atomic<uint64_t> encoded{0};
    std::atomic<uint64_t> dropped{0};
};
Counts g_counts[kChannels];

bool known(int channel) {
    return channel >= 0 && channel < kChannels;
}

}  // namespace

ChannelPictureCounts channel_picture_counts(int channel) {
    ChannelPictureCounts out;
    if (!known(channel)) return out;
    const Counts& c = g_counts[channel];
    out.offered = c.offered.load();
    out.encoded = c.encoded.load();
    // With 5 offered and 3 encoded this gives 2. A picture counted or a restart between the two
    // loads can leave encoded above offered; the unsigned difference would then wrap, hence 0.
    out.skipped = out.offered >= out.encoded ? out.offered - out.encoded : 0;
    out.dropped = c.dropped.load();
    return out;
}

void channel_picture_counts_restart(int channel) {
    if (!known(channel)) return;
    Counts& c = g_counts[channel];
    c.offered = 0;
    c.encoded = 0;
    c.dropped = 0;
}

void channel_picture_counted(int channel, bool encoded) {
    if (!known(channel)) return;
    Counts& c = g_counts[channel];
    // Encoded first: a reader never sees more encoded than offered the other way round.
    if (encoded) ++c.encoded;
    ++c.offered;
}

void channel_pictures_dropped(int channel, uint64_t periods) {
    if (known(channel)) g_counts[channel].dropped += periods;
}
