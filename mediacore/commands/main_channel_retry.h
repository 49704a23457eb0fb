// Encode channel 0 without its thread (the system could not start one, at start-up or at a format
// change) is started again by the command thread every 3 s, as the RTMP destinations are, until
// it has one: the programme never stays "not encoding" for good. Said in the log and the story
// when it starts lacking one (then at most once a period with the count of tries) and when it
// has one again. Command thread.
#pragma once

#include <cstdint>

void main_channel_retry_step(uint64_t now);
// Milliseconds until the next try is due, at most `cap` (`cap` while none is needed).
uint32_t main_channel_retry_wait_ms(uint64_t now, uint32_t cap);
// Back to the start-up state (tests).
void main_channel_retry_reset();
