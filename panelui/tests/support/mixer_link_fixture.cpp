/*
 * Attaches the mixer link to a fake peer and drives both by hand under a virtual clock. SetUp puts
 * settings and module state at their start before it attaches, and TearDown undoes this in reverse
 * order. A test then moves frames with poll() and time with run_timers_at().
 */
#include "panelui/tests/support/mixer_link_fixture.h"

#include <ostream>

#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"

namespace mixer_testing {

namespace {
void reset_modules() {
    soft_timer_table().clear();
    a53_answer_state_reset();
    a53_engine_reply_parsers_set(EngineReplyParsers{});
    takes_state_reset();
    safe_signal_state_reset();
    stored_views_state_reset();
    keypad_state_reset();
    page_pvw_input_format_labels_clear();
}
}  // namespace

void MixerLinkTest::SetUp() {
    ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
    settings_records_clear();
    settings_defaults();
    user_pref_defaults();
    view_working_copy_reload();
    reset_modules();
    clock = std::make_unique<VirtualPeerClock>(peer);
    // Read once the virtual clock exists, since later times are set relative to it.
    start_ms = VirtualPeerClock::now();
    mixer_link_key_path_set(peer.key_path());
    ASSERT_TRUE(mixer_link_attach());
}

void MixerLinkTest::TearDown() {
    mixer_link_detach();
    mixer_link_key_path_set("");
    reset_modules();
    clock.reset();
}

void MixerLinkTest::bring_link_up() {
    peer.inject_frame(0, 0, 0, 0, 0, mixer_link_port().tx_serial);
    poll();
    // Drops what the peer got while the link came up, so a test counts only its own frames.
    peer.clear_received();
}

void MixerLinkTest::poll() {
    link_poll_a53();
}

// The time counts from start_ms, not from the last call: 100 and then 250 ends at start_ms + 250.
// Answers are parsed before the clock moves, so timers that fall due see them.
void MixerLinkTest::run_timers_at(uint64_t ms_after_start) {
    // As the main loop does before its timers: the peer's answers are taken off the ring.
    peer.pump();
    poll();
    VirtualClock::set(start_ms + ms_after_start);
    soft_timer_run();
}

Data4 data_of(const PeerFrame& f) {
    return Data4{f.frame.d0, f.frame.d1, f.frame.d2, f.frame.d3};
}

void PrintTo(const Data4& d, std::ostream* os) {
    *os << "{" << d.d0 << ", " << d.d1 << ", " << d.d2 << ", " << d.d3 << "}";
}

}  // namespace mixer_testing
