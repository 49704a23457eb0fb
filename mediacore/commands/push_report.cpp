/*
 * Decides whether a push that was asked for is live or held, and closes or restores its
 * destinations to match. Both steps share one hold record: push_report turns the channel's state
 * into a reading and remembers a hold, and push_hold_step acts when that reading changes. The
 * command handler state supplies the switch, the destinations and the start time. Nothing here
 * takes a lock, so the calls belong on the command thread.
 */
#include "mediacore/commands/push_report.h"

#include "common/time_util.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/no_thread_reasons.h"
#include "mediacore/outputs/record/record_start.h"
#include "mediacore/runtime/logger.h"

namespace {

struct Hold {
    bool held = false;    // the last reading found the push held
    bool closed = false;  // its destinations were taken from the push module
};
Hold hold;  // command thread

// Why encode channel 0 carries no pictures; "" while it runs or is starting.
std::string channel_down_reason() {
    // Running and starting are asked first, so either one outweighs a missing thread. A callback
    // that is not installed counts as no.
    CommandControllers& ctl = command_controllers();
    if (ctl.main_channel_running && ctl.main_channel_running()) return "";
    if (ctl.main_channel_starting && ctl.main_channel_starting()) return "";
    if (ctl.main_channel_without_thread && ctl.main_channel_without_thread())
        return record_start_reason(RecordStart::MainChannelNoThread);
    return record_start_reason(RecordStart::NoPictures);
}

void hand_over(bool on) {
    CommandControllers& ctl = command_controllers();
    if (!ctl.push_urls_change) return;
    const CommandHandlerState& state = command_handler_state();
    if (on)
        ctl.push_urls_change(state.push_urls[0], state.push_urls[1], state.push_urls[2],
                             state.push_urls[3]);
    else
        ctl.push_urls_change("", "", "", "");
}

}  // namespace

PushReport push_report() {
    CommandHandlerState& state = command_handler_state();
    PushReport r;
    r.switched = state.pushing;
    if (!r.switched) {
        // Switching off drops the hold, so a later switch-on is not taken for the end of an old
        // one.
        hold = Hold{};
        return r;
    }
    r.held = channel_down_reason();
    r.live = r.held.empty();
    if (!r.live) {
        hold.held = true;
        return r;
    }
    if (hold.held) {
        // The stream the destinations get from now on is a new one.
        state.push_start = static_cast<uint32_t>(now_ms());
        hold.held = false;
    }
    const uint32_t now = static_cast<uint32_t>(now_ms());
    // Unsigned subtraction survives the 32-bit wrap: a start of 4294967000 and a now of 1704 give
    // 2000 ms, so 2 s. The signed test leaves 0 when the start lies ahead of now.
    if (static_cast<int32_t>(now - state.push_start) > 0)
        r.seconds = (now - state.push_start) / 1000;
    return r;
}

void push_hold_step() {
    const bool closed_before = hold.closed;
    const PushReport r = push_report();
    if (!r.switched) {
        hold.closed = false;
        return;
    }
    // The closed flag makes this a step per change: a hold lasting many passes closes the
    // destinations and logs once.
    if (!r.live && !closed_before) {
        hand_over(false);
        hold.closed = true;
        LOG_I("push off: %s; it goes on once the channel runs again", r.held.c_str());
    } else if (r.live && closed_before) {
        hand_over(true);
        hold.closed = false;
        LOG_I("push on again: encode channel 0 runs");
    } else {
        hold.closed = closed_before;
    }
}

void push_report_reset() {
    hold = Hold{};
}
