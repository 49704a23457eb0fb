// What each encode channel did with the logic's pictures in its current run, for the status view
// and its log lines. Counted by the channel's encode thread, read by any thread.
#pragma once

#include <cstdint>

struct ChannelPictureCounts {
    uint64_t offered = 0;  // pictures the logic handed over
    uint64_t encoded = 0;  // of those, given to the encoder
    uint64_t skipped = 0;  // above the channel's rate (the logic runs faster)
    uint64_t dropped = 0;  // periods without a picture: the encoder was behind
};

// Channels 0-3; zeros for any other.
ChannelPictureCounts channel_picture_counts(int channel);

// The encode thread's side: a new run, one picture handed over (encoded or skipped), and
// periods that got no picture.
void channel_picture_counts_restart(int channel);
void channel_picture_counted(int channel, bool encoded);
void channel_pictures_dropped(int channel, uint64_t periods);
