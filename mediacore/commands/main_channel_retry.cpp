/*
 * Watches encode channel 0 through the command controllers and, while it lacks its thread, asks
 * for a new one at a fixed pace. The step moves one shared record between idle and lacking; the
 * wait function reads that record to bound the loop's sleep. Both must be given times from the
 * same clock.
 */
#include "mediacore/commands/main_channel_retry.h"

#include "common/appliance_story.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/no_thread_reasons.h"
#include "mediacore/runtime/log_repeat.h"
#include "mediacore/runtime/logger.h"

namespace {

struct Retry {
    bool lacking = false;  // the last look found channel 0 without its thread
    uint64_t since = 0;    // when that look was, or the last try
    LogRepeat repeat{60000};
};
Retry retry;  // command thread

bool without_thread() {
    CommandControllers& ctl = command_controllers();
    return ctl.main_channel_without_thread && ctl.main_channel_without_thread();
}

}  // namespace

void main_channel_retry_step(uint64_t now) {
    if (!without_thread()) {
        if (retry.lacking) {
            LOG_I("encode channel 0: its thread runs again");
            story_note("encode channel 0: running again");
        }
        retry = Retry{};
        return;
    }
    if (!retry.lacking) {
        // Found now: said at once, tried at the next pass.
        retry.lacking = true;
        // The first try comes a full period after this look: found at 10000, tried from 13000.
        retry.since = now;
        LOG_I("%s", kMainChannelNoThread);
        story_note(kMainChannelNoThread);
        return;
    }
    if (now - retry.since < kMainChannelRetryMs) return;
    // Stamped before the try, so a failed one also waits a full period.
    retry.since = now;
    CommandControllers& ctl = command_controllers();
    if (ctl.main_channel_try_again && ctl.main_channel_try_again() == 0) {
        LOG_I("encode channel 0: its thread runs again");
        story_note("encode channel 0: running again");
        retry = Retry{};
        return;
    }
    uint64_t count = 0;
    if (retry.repeat.due(now, count))
        LOG_I("encode channel 0: still no thread (%llu tries since the last note)",
              static_cast<unsigned long long>(count));
}

uint32_t main_channel_retry_wait_ms(uint64_t now, uint32_t cap) {
    // A loss the step has not yet noted gives 0, so the step can run at once.
    if (!retry.lacking) return without_thread() ? 0 : cap;
    const uint64_t due = retry.since + kMainChannelRetryMs;
    if (now >= due) return 0;
    // With since 10000 and now 12500, 500 ms are left; a cap of 200 gives 200.
    return due - now < cap ? static_cast<uint32_t>(due - now) : cap;
}

void main_channel_retry_reset() {
    retry = Retry{};
}
