// Takes, the T-bar, transitions, fade to black and the safe signal, with the fake peer and a
// virtual clock driving the soft timers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/mixer_link_fixture.h"
#include "panelui/video/video_format.h"

using namespace mixer_testing;

namespace {

// Drives the take, T-bar, fade and safe-signal functions and compares the frames the fake peer
// receives, in order, with lists written out by hand. A test calls a function, moves the virtual
// clock with run_timers_at, and collects what was sent through sent_by. Because sent_by also
// empties the peer, each expectation covers just the frames since the last collection, and an
// unchecked call drops set-up frames. Times are milliseconds after the fixture's start. Peer,
// timers and mixer state are shared inside a test, so tables that loop over cases reset them
// first.
struct Sent {
    int cmd, d0, d1, d2, d3;
    bool operator==(const Sent& o) const {
        return cmd == o.cmd && d0 == o.d0 && d1 == o.d1 && d2 == o.d2 && d3 == o.d3;
    }
};
// gtest finds this by argument lookup, so a failed comparison prints a frame as 120/8 (127, 0, 0)
// instead of raw bytes.
void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.cmd << "/" << s.d0 << " (" << s.d1 << ", " << s.d2 << ", " << s.d3 << ")";
}

// Pumps before reading, so that frames still on their way are counted. Payloads are not copied:
// two frames that differ just in payload compare equal here.
std::vector<Sent> sent_by(FakeMixerPeer& peer) {
    peer.pump();
    std::vector<Sent> out;
    for (const PeerFrame& f : peer.received())
        out.push_back({f.frame.cmd, f.frame.d0, f.frame.d1, f.frame.d2, f.frame.d3});
    peer.clear_received();
    return out;
}

// The four frames of one layer re-read: d0 is 0 or 6 for the view and d1 is the layer, both views
// of layer 0 before those of layer 1.
const std::vector<Sent> kLayerQueries = {
    {241, 0, 0, 0, 0}, {241, 6, 0, 0, 0}, {241, 0, 1, 0, 0}, {241, 6, 1, 0, 0}};

}  // namespace

// The steps build on one another: the bar must have been seen at 0 before 512 can start a take,
// and the take to 1024 must have ended before the way back starts a new one.
TEST_F(MixerLinkTest, TbarThereAndBack) {
    struct Step {
        uint64_t at;
        int position;  // -1: only run the timers
        std::vector<Sent> frames;
    };
    // The end-of-take frame (d2 4) and the layer re-read are expected in the same timer run, in
    // this order.
    std::vector<Sent> exit_frames = {{120, 0, 0, 4, 0}};
    exit_frames.insert(exit_frames.end(), kLayerQueries.begin(), kLayerQueries.end());
    // The alpha is position * 255 / 1024 cut to a whole number, so 512 gives 127 and 1024 gives
    // 255. The bar reaches 1024 at 20, T-bar mode is left 50 ms later at 70, and the end follows
    // 500 ms after that, at 570.
    const Step steps[] = {
        {0, 0, {}},  // the first position never starts a take: nothing moves
        {10, 512, {{120, 0, 0, 2, 0}, {120, 8, 127, 0, 0}}},
        {20, 1024, {{120, 8, 255, 0, 0}}},
        {70, -1, {}},  // the panel leaves T-bar mode and arms the end of the take
        {570, -1, exit_frames},
        {600, 512, {{120, 0, 0, 2, 0}, {120, 8, 127, 0, 0}}},  // back from 1024: direction 1
    };
    for (const Step& s : steps) {
        // Timers run before the bar moves, so that work already due at this time is sent ahead of
        // the frames of the new position.
        run_timers_at(s.at);
        if (s.position >= 0) tbar_position_set(s.position);
        EXPECT_EQ(sent_by(peer), s.frames) << "at " << s.at;
    }
    EXPECT_TRUE(manual_take_running());
    // At 512 the alpha is 127 in both directions, so the frames alone cannot show which way the
    // bar travels.
    EXPECT_EQ(tbar_direction_get(), 1);
    EXPECT_EQ(tbar_state_get(), 1);
    EXPECT_EQ(manual_alpha_get(), 127);
    EXPECT_EQ(tbar_position_get(), 512);
}

// A take comes only when the bar leaves the end at which it rests and reaches the other, as the
// remote and the cloud move it (each position given some time, the panel's T-bar-mode exit and
// the take's end running on the soft timers): a position at the resting end again, a bar brought
// back to the end it left, and a travel from where no end is known take nothing.
TEST_F(MixerLinkTest, TbarTakesOnlyAtTheOtherEnd) {
    struct Move {
        int position;
        uint64_t then_ms;  // the time that passes after it
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        int takes;
    };
    // The end is armed by the exit, so the two delays add up: 50 + 500 = 550 ms, which 700 covers.
    constexpr uint64_t kLong = 700;  // past the exit (50 ms) and the take's end (500 ms)
    // In the last case 100 ms is past the exit but short of the end at 550, so the bar turns back
    // while the first take is still open; the whole sequence must still give a single end frame.
    const Case cases[] = {
        {"resting at 0", {{0, kLong}, {0, kLong}, {0, kLong}}, 0},
        {"resting at 1024", {{1024, kLong}, {1024, kLong}}, 0},
        {"0 to 1024", {{0, kLong}, {1024, kLong}}, 1},
        {"0 to 1024, then 1024 again", {{0, kLong}, {1024, kLong}, {1024, kLong}}, 1},
        {"0 to 512 and back", {{0, kLong}, {512, kLong}, {0, kLong}, {0, kLong}}, 0},
        {"back and then across", {{0, kLong}, {512, kLong}, {0, kLong}, {1024, kLong}}, 1},
        {"1024 to 0", {{1024, kLong}, {0, kLong}, {0, kLong}}, 1},
        {"across and back", {{0, kLong}, {1024, kLong}, {0, kLong}}, 2},
        {"from no known end", {{512, kLong}, {1024, kLong}, {1024, kLong}}, 0},
        {"across, then back past half before the take's end",
         {{0, kLong}, {1024, 100}, {300, kLong}, {1024, kLong}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the end at which the last case left the bar; otherwise "from no known end" would
        // start with a known one.
        takes_state_reset();
        // The time starts again at 0 for each case, so an end of take still armed by the last case
        // must go, or its frame would be counted here.
        soft_timer_table().clear();
        sent_by(peer);
        uint64_t at = 0;
        int takes = 0;
        for (const Move& m : c.moves) {
            tbar_position_set(m.position);
            // Steps of 10 ms let a timer armed by another timer's callback run near its own time.
            // One jump of 700 ms could run the exit late and leave the end still waiting.
            for (uint64_t step = 0; step < m.then_ms; step += 10)
                run_timers_at(at += 10);
            // Counts end frames alone; the start frames (d2 2) and the alpha frames of a move are
            // passed over.
            for (const Sent& s : sent_by(peer))
                if (s == Sent{120, 0, 0, kTakeManualEnd, 0}) ++takes;
        }
        EXPECT_EQ(takes, c.takes);
    }
}

// Each call sends a frame even if the alpha is the same as before: 1024 and 1025 both give 255,
// and each is expected to send it.
TEST_F(MixerLinkTest, ManualAlphaIsClampedToTheTbarRange) {
    struct Case {
        int level;
        int alpha;
    };
    for (const Case c : {Case{0, 0}, Case{512, 127}, Case{1024, 255}, Case{1025, 255},
                         Case{65535, 255}, Case{-5, 0}}) {
        SetManualAlpha(c.level);
        EXPECT_EQ(manual_alpha_get(), c.alpha) << c.level;
        EXPECT_EQ(sent_by(peer), (std::vector<Sent>{{120, 8, c.alpha, 0, 0}})) << c.level;
    }
}

// The re-read waits for the transition to finish, here 1000 ms, and the layer check follows 50 ms
// after the re-read.
TEST_F(MixerLinkTest, AutoTakeRereadsAfterTheTransitionTime) {
    transition_time_set(1000);
    // Setting the time sends a frame of its own, which is dropped here so that the next list holds
    // just the take.
    sent_by(peer);
    program_take(kTakeAuto);
    EXPECT_EQ(sent_by(peer), (std::vector<Sent>{{120, 0, 0, 0, 0}}));
    run_timers_at(999);
    EXPECT_TRUE(sent_by(peer).empty());
    run_timers_at(1000);
    EXPECT_EQ(sent_by(peer), kLayerQueries);
    run_timers_at(1049);
    EXPECT_TRUE(soft_timer_armed(CheckLayerSettingChange));
    run_timers_at(1050);
    EXPECT_FALSE(soft_timer_armed(CheckLayerSettingChange));
}

// A cut has no transition to wait for. Unlike the auto take, its re-read leaves no layer check
// armed.
TEST_F(MixerLinkTest, CutRereadsAfter100ms) {
    take_cut();
    EXPECT_EQ(sent_by(peer), (std::vector<Sent>{{120, 0, 0, 1, 0}}));
    run_timers_at(99);
    EXPECT_TRUE(sent_by(peer).empty());
    run_timers_at(100);
    EXPECT_EQ(sent_by(peer), kLayerQueries);
    EXPECT_FALSE(soft_timer_armed(CheckLayerSettingChange));
    program_take(3);  // not a take type
    EXPECT_TRUE(sent_by(peer).empty());
}

TEST_F(MixerLinkTest, TransitionTimeSurvivesAnOutputFormatChange) {
    transition_time_set(2500);
    // The time goes out low byte first: 2500 is 0x09C4, so d1 is 0xC4 and d2 is 0x09.
    EXPECT_EQ(sent_by(peer), (std::vector<Sent>{{120, 10, 0xC4, 0x09, 0}}));
    // Filling the output's timing slot must leave the time alone; the take below then proves that
    // its timer uses 2500 too, not just the getter.
    output_timing_slot_fill(0, 12);
    EXPECT_EQ(transition_time_get(), 2500u);
    program_take(kTakeAuto);
    sent_by(peer);
    run_timers_at(2499);
    EXPECT_TRUE(sent_by(peer).empty());
    run_timers_at(2500);
    EXPECT_EQ(sent_by(peer), kLayerQueries);
}

// The delays count from the time the request was answered: the re-read at +50 ms arms the check,
// which runs at +100 ms.
TEST_F(MixerLinkTest, ApplySendsTheRequestAndRechecks) {
    layer_apply_change();
    // The timers are armed once the mixer has answered the request.
    const uint64_t armed = VirtualPeerClock::now() - start_ms;
    EXPECT_EQ(sent_by(peer), (std::vector<Sent>{{120, 0, 1, 0, 0}}));
    run_timers_at(armed + 49);
    EXPECT_TRUE(sent_by(peer).empty());
    run_timers_at(armed + 50);
    EXPECT_EQ(sent_by(peer), kLayerQueries);
    EXPECT_TRUE(soft_timer_armed(CheckLayerSettingChange));
    run_timers_at(armed + 100);
    EXPECT_FALSE(soft_timer_armed(CheckLayerSettingChange));
}

TEST_F(MixerLinkTest, EffectAndFadeToBlack) {
    transition_effect_set(7);
    transition_effect_query();
    setFtbOnOff(1, 1);
    EXPECT_EQ(sent_by(peer),
              (std::vector<Sent>{{120, 6, 7, 0, 0}, {120, 7, 0, 0, 0}, {120, 14, 0, 1, 0}}));
    EXPECT_EQ(transition_effect_get(), 7);
    // The fade state is kept per index: setting index 1 leaves index 0 at 0.
    EXPECT_EQ(ftb_state_get(1), 1);
    EXPECT_EQ(ftb_state_get(0), 0);
    // The mixer's answer to the query sets the effect.
    peer.inject_frame(120, 7, 4, 0, 0);
    // The injected answer takes effect when it is polled; its d1, 4, replaces the 7 set above.
    poll();
    EXPECT_EQ(transition_effect_get(), 4);
}

// One sequence and what must hold once the whole of it has run. A type and port of -1 mean that no
// safe signal is remembered.
struct SafeCase {
    const char* name;
    std::function<void()> run;
    std::vector<Sent> frames;
    bool on;
    int type, port;
    int test_pattern;
    uint32_t recheck_ms;  // 0: no layer re-check armed
};

TEST_F(MixerLinkTest, SafeSignalSequences) {
    const SafeCase cases[] = {
        {"test pattern on and off",
         [] {
             // The same choice twice is a toggle. Switching off this way keeps the last type, 3,
             // whereas a take clears type and port to -1.
             switchPgmSafeSignal(3, 0);
             switchPgmSafeSignal(3, 0);
         },
         {{125, 0, 0, 1, 1}, {125, 0, 0, 0, 1}},
         false,
         3,
         0,
         0,
         0},
        {"test pattern replaced by an input",
         [] {
             // The pattern's off frame must come before the input's frame, so that the two are not
             // asked for together.
             switchPgmSafeSignal(3, 0);
             switchPgmSafeSignal(2, 1);
         },
         {{125, 0, 0, 1, 1}, {125, 0, 0, 0, 1}, {120, 36, 1, 2, 1}},
         true,
         2,
         1,
         0,
         100},
        {"take while an input is the safe signal",
         [] {
             // The take itself ends the safe signal: no 120/36 off frame is expected, just the
             // cut.
             switchPgmSafeSignal(2, 4);
             take_cut();
         },
         {{120, 36, 1, 2, 4}, {120, 0, 0, 1, 0}},
         false,
         -1,
         -1,
         0,
         100},
        {"fallback picture on and off",
         [] {
             switchPgmSafeSignal(0, 0);
             switchPgmSafeSignal(0, 0);
         },
         {{120, 36, 1, 0, 0}, {120, 36, 0, 0, 0}},
         false,
         0,
         0,
         0,
         50},
        {"safe input",
         [] {
             // The stored index travels as the port, so d2 is the type 1 and d3 is 5.
             pgm_safe_index_set(5);
             switchPgmSafeSignal(1, pgm_safe_index_get());
         },
         {{120, 36, 1, 1, 5}},
         true,
         1,
         5,
         0,
         0},
        {"take ends a test pattern",
         [] {
             // The end-of-take frame goes out before the pattern is switched off, the reverse of
             // the replacement case above.
             switchPgmSafeSignal(3, 0);
             manual_take_end();
         },
         {{125, 0, 0, 1, 1}, {120, 0, 0, 4, 0}, {125, 0, 0, 0, 1}},
         false,
         -1,
         -1,
         0,
         0},
    };
    for (const SafeCase& c : cases) {
        SCOPED_TRACE(c.name);
        safe_signal_state_reset();
        soft_timer_table().clear();
        keypad_state_reset();
        // A pattern left on by one case would turn the next case's first call into an off.
        settings_get()->test_pattern = 0;
        key_led_set(kLedModeBusy, 11, kLedRed);  // a custom key lit by its use
        c.run();
        EXPECT_EQ(sent_by(peer), c.frames);
        EXPECT_EQ(pgm_safe_signal_on(), c.on);
        EXPECT_EQ(pgm_safe_signal_type(), c.type);
        EXPECT_EQ(pgm_safe_signal_port(), c.port);
        EXPECT_EQ(settings_get()->test_pattern, c.test_pattern);
        if (c.recheck_ms) {
            EXPECT_TRUE(soft_timer_armed(layer_states_query));
        }
        if (!c.on) {
            // The custom key LEDs go off: mode 1, colour 10.
            EXPECT_EQ(key_led_mode_get(11), kLedModeNormal);
            EXPECT_EQ(key_led_colour_get(11), kLedOff);
        }
    }
}

// Values out of range are dropped, not clamped: after 10, setting -1 leaves 10, where clamping
// would give 0.
TEST(SafeIndex, OnlyZeroToTen) {
    settings_records_clear();
    pgm_safe_index_set(10);
    EXPECT_EQ(pgm_safe_index_get(), 10);
    pgm_safe_index_set(11);
    EXPECT_EQ(pgm_safe_index_get(), 10);
    pgm_safe_index_set(-1);
    EXPECT_EQ(pgm_safe_index_get(), 10);
}
