// The key LEDs: frames byte for byte as the keypad board receives them, the updaters against the
// mixer state, the LED task's timing and the key-test cycle, and the tally fed by the input keys.
#include "panelui/panel/key_led_updaters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <vector>

#include "panelui/mixer/audio_mix.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/overlay.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/tally_state.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/panel_fixture.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

using namespace panel_testing;
using Bytes = std::vector<int>;

namespace {

// gtest prints uint8_t values as characters, so the bytes are widened to int: a failure then shows
// numbers, and the result compares directly with Bytes literals.
Bytes bytes_of(const std::vector<uint8_t>& v) {
    return Bytes(v.begin(), v.end());
}

// The checksum that ends an LED payload: the sum of the other bytes modulo 256. Adding starts from
// an unsigned 0u, so nothing is cut off before the final cast. The payload must not be empty,
// because end() - 1 would then be invalid; the callers assert its size first.
uint8_t sum_without_last(const std::vector<uint8_t>& p) {
    return static_cast<uint8_t>(std::accumulate(p.begin(), p.end() - 1, 0u));
}

// Both views with every input present; the preview and program layers as given.
void mixer_state(int pst0, int pst1, int pgm0, int pgm1) {
    // Format 10 is put back on every input, so a signal taken away by one case does not carry over
    // to the next. A case without signal therefore has to set 127 after this call.
    for (InputFormatSlot& in : settings_get()->inputs)
        in.format_id = 10;
    ViewSave* pst = view_working_copy_get();
    // A negative argument switches the layer off: mixer_state(2, -1, 0, -1) shows source 2 on the
    // first preview layer and source 0 on the first program layer, with both second layers off.
    pst->layer_alpha[0] = pst0 >= 0 ? kLayerOn : 0;
    pst->layer_alpha[1] = pst1 >= 0 ? kLayerOn : 0;
    // A layer that is off still gets a valid source, 0 for the first and 1 for the second. A key
    // must therefore not light up merely because a hidden layer names its input.
    pst->layers[0].source = static_cast<uint8_t>(pst0 >= 0 ? pst0 : 0);
    pst->layers[1].source = static_cast<uint8_t>(pst1 >= 0 ? pst1 : 1);
    ViewSave* pgm = settings_view_get();
    pgm->layer_alpha[0] = pgm0 >= 0 ? kLayerOn : 0;
    pgm->layer_alpha[1] = pgm1 >= 0 ? kLayerOn : 0;
    pgm->layers[0].source = static_cast<uint8_t>(pgm0 >= 0 ? pgm0 : 0);
    pgm->layers[1].source = static_cast<uint8_t>(pgm1 >= 0 ? pgm1 : 1);
}

using KeyLedTest = PanelTest;

TEST_F(KeyLedTest, BoardWideFrames) {
    struct Case {
        const char* what;
        void (*send)();
        Bytes frame;  // cmd, sub, data1-3
    } cases[] = {
        {"level", [] { key_led_level_set(40); }, {0x26, 1, 40, 0, 0}},
        {"option", [] { key_led_board_option_send(7); }, {0x26, 5, 7, 0, 0}},
        {"request 16", keypad_board_request_16_send, {0x68, 16, 1, 0, 0}},
        {"follow-up", key_led_follow_up_send, {0x22, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one covers only what this sender produced.
        keypad_frames_clear();
        c.send();
        const auto frames = keypad_frames();
        ASSERT_EQ(frames.size(), 1u) << c.what;
        const BoardFrame& f = frames[0];
        EXPECT_EQ(Bytes({f.cmd, f.d0, f.d1, f.d2, f.d3}), c.frame) << c.what;
        EXPECT_TRUE(f.payload.empty()) << c.what;
    }
    // The level set above goes with every later LED frame; a stored level sends nothing.
    keypad_frames_clear();
    key_led_set_send(1, 90, 4);
    // Byte 0 of an LED payload is the level, here the 40 left by the first table entry.
    EXPECT_EQ(keypad_frames().at(0).payload.at(0), 40);
    keypad_frames_clear();
    key_led_level_store(kKeyLedLevel);
    EXPECT_TRUE(keypad_frames().empty());
    EXPECT_EQ(key_led_level_get(), kKeyLedLevel);
}

TEST_F(KeyLedTest, StillKeysFollowTheLogoRule) {
    // No still picture and the still off: both keys dark, PST first, PGM on the next call.
    key_led_caches_reset();
    keypad_frames_clear();
    EXPECT_TRUE(key_led_still_update());
    EXPECT_EQ(key_led_colour_get(58), kLedOff);
    ASSERT_EQ(keypad_frames().size(), 1u);
    const BoardFrame f = keypad_frames()[0];
    EXPECT_EQ(Bytes({f.cmd, f.d0}), Bytes({0xF0, 0x25}));
    // Payload bytes 1 and 2 are the first and last slot. The range spans 48 to 58, so the PGM
    // still key travels in this frame too, although this call is the PST key's turn.
    EXPECT_EQ(Bytes({f.payload.at(1), f.payload.at(2)}), Bytes({48, 58}));
    // Key 48 is made white in the table only, without a frame. The second call then has a visible
    // change to make; had the key been dark already, the check after it would prove nothing.
    key_led_set(1, 48, kLedWhite);
    EXPECT_TRUE(key_led_still_update());
    EXPECT_EQ(key_led_colour_get(48), kLedOff);
    keypad_frames_clear();
    EXPECT_FALSE(key_led_still_update());
    EXPECT_TRUE(keypad_frames().empty()) << "nothing changed, nothing sent";
}

TEST_F(KeyLedTest, OneKeyFrameOfAFaderKey) {
    key_led_set_send(1, 90, 4);
    const auto frames = keypad_frames();
    ASSERT_EQ(frames.size(), 1u);
    const BoardFrame& f = frames[0];
    // Data1 is the slot, not the key code: the fader keys 89 to 98 sit in slots 73 to 82, so code
    // 90 becomes 74. Data2 and data3 hold the payload length, low byte first, here 6.
    EXPECT_EQ(Bytes({f.cmd, f.d0, f.d1, f.d2, f.d3}), Bytes({0xF0, 0x24, 74, 6, 0}));
    // Level, mode, red, green, blue and the sum. Colour 4 is pure green, and 100 + 1 + 255 = 356
    // leaves 100 in eight bits.
    EXPECT_EQ(bytes_of(f.payload), Bytes({100, 1, 0, 255, 0, (100 + 1 + 255) & 0xFF}));
    EXPECT_EQ(key_led_colour_get(90), 4);
    // Codes without an LED are only printed.
    keypad_frames_clear();
    for (int code : {83, 88, 99, 160, -1})
        key_led_set_send(1, code, 4);
    EXPECT_TRUE(keypad_frames().empty());
}

// A key set again as it is (the REC key every second) is sent again but printed only when its
// mode or colour changes.
TEST_F(KeyLedTest, AKeySetAgainAsItIsIsSentButNotPrinted) {
    struct Step {
        int mode, code, colour;
        bool printed;
    };
    // Each step is judged against the last setting of the same key. Key 69 going from mode 1 to
    // mode 2 is printed with its colour unchanged, and so is its return to mode 1 after key 71 was
    // set in between. Code 160 has no LED but still prints once and then stays quiet, while 83
    // prints because it is a different code with the same mode and colour.
    const Step steps[] = {
        {1, 69, 1, true},  {1, 69, 1, false},  {1, 69, 1, false}, {1, 69, 9, true},
        {1, 69, 9, false}, {2, 69, 9, true},   {1, 71, 9, true},  {1, 69, 9, true},
        {1, 160, 4, true}, {1, 160, 4, false}, {1, 83, 4, true},
    };
    // Colour 10 differs from the first colour each of these keys gets below, so their first step
    // counts as a change whatever ran before.
    key_led_set_send(1, 69, 10);  // a known start
    key_led_set_send(1, 71, 10);
    key_led_set_send(1, 99, 10);
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.code) + " " + std::to_string(s.colour));
        keypad_frames_clear();
        testing::internal::CaptureStdout();
        key_led_set_send(s.mode, s.code, s.colour);
        const std::string out = testing::internal::GetCapturedStdout();
        // The comma closes the number, so a search for one code cannot match the beginning of a
        // longer one.
        const std::string key = "key=" + std::to_string(s.code) + ",";
        EXPECT_EQ(out.find(key) != std::string::npos, s.printed) << out;
        // Printing and sending are independent: a repeated setting still produces its frame, and a
        // code whose slot is negative produces none even when it is printed.
        EXPECT_EQ(keypad_frames().size(), key_led_slot(s.code) >= 0 ? 1u : 0u);
    }
}

TEST_F(KeyLedTest, ColourTable) {
    struct Case {
        int colour;
        Bytes rgb;
    };
    // Numbers 0 to 11 are the table; 12 and -3 lie outside it and come out white, the same as 0
    // and 9.
    const Case cases[] = {
        {0, {255, 255, 255}},  {1, {255, 0, 0}},      {2, {255, 127, 0}}, {3, {255, 255, 0}},
        {4, {0, 255, 0}},      {5, {0, 255, 255}},    {6, {0, 0, 255}},   {7, {127, 0, 255}},
        {8, {255, 0, 255}},    {9, {255, 255, 255}},  {10, {0, 0, 0}},    {11, {127, 127, 127}},
        {12, {255, 255, 255}}, {-3, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        keypad_frames_clear();
        key_led_set_send(3, 60, c.colour);
        const auto frames = keypad_frames();
        ASSERT_EQ(frames.size(), 1u);
        const Bytes p = bytes_of(frames[0].payload);
        // Bytes 2 to 4 are the RGB value, after the level and the mode. Mode 3 is used so that the
        // check of byte 1 shows the mode passing through unchanged.
        EXPECT_EQ(Bytes(p.begin() + 2, p.begin() + 5), c.rgb) << c.colour;
        EXPECT_EQ(p[1], 3);
    }
}

TEST_F(KeyLedTest, RangeFrames) {
    // One blue key among dark ones shows that every key lands in its own slot: 52 must be blue
    // while its neighbour 51 stays dark.
    for (int code = 41; code <= 59; ++code)
        key_led_set(1, code, code == 52 ? 6 : 10);
    ASSERT_TRUE(key_led_send(41, 59));
    auto frames = keypad_frames();
    ASSERT_EQ(frames.size(), 1u);
    const BoardFrame& f = frames[0];
    // The payload length is 3 bytes of level, first and last slot, 19 keys of 4 bytes each, and
    // the sum: 3 + 76 + 1 = 80.
    EXPECT_EQ(Bytes({f.cmd, f.d0, f.d1, f.d2, f.d3}), Bytes({0xF0, 0x25, 0, 80, 0}));
    ASSERT_EQ(f.payload.size(), 80u);
    EXPECT_EQ(Bytes({f.payload[0], f.payload[1], f.payload[2]}), Bytes({100, 41, 59}));
    EXPECT_EQ(range_slot(f, 52), Bytes({1, 0, 0, 255}));
    EXPECT_EQ(range_slot(f, 51), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(f.payload.back(), sum_without_last(f.payload));

    struct Case {
        int first, last;
        bool sent;
        int first_slot, last_slot;
    };
    // The arguments are key codes, the expected bounds are slots. 89 to 98 becomes 73 to 82, and
    // 70 to 120 ends at slot 82, the last one. A reversed range such as 59 to 41 is refused, not
    // swapped.
    const Case cases[] = {
        {59, 41, false, 0, 0}, {89, 98, true, 73, 82}, {70, 120, true, 70, 82},
        {80, 95, false, 0, 0}, {11, 20, true, 11, 20}, {84, 86, false, 0, 0},
        {0, 82, false, 0, 0},  // more than a range frame can address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        keypad_frames_clear();
        EXPECT_EQ(key_led_send(c.first, c.last), c.sent);
        frames = keypad_frames();
        if (!c.sent) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        const int slots = c.last_slot - c.first_slot + 1;
        // Three leading bytes and the sum take as much room as one more key, hence slots + 1. For
        // codes 11 to 20 that is 10 slots and 44 bytes.
        EXPECT_EQ(frames[0].payload.size(), 4u * (slots + 1));
        EXPECT_EQ(frames[0].payload[1], c.first_slot);
        EXPECT_EQ(frames[0].payload[2], c.last_slot);
    }
}

TEST_F(KeyLedTest, DefaultsThenTheFollowUpFrame) {
    // Key 5 starts with a mode and colour unlike its default, so the checks below show that
    // sending the defaults also overwrites the stored table, not just the board.
    key_led_set(3, 5, 1);
    key_led_defaults_send();
    auto frames = keypad_frames();
    ASSERT_EQ(frames.size(), 1u);
    const BoardFrame& f = frames[0];
    // Data1 is 0xFF when the frame covers the whole board. The length 0x014E is 334: the level, 83
    // slots of 4 bytes, and the sum.
    EXPECT_EQ(Bytes({f.cmd, f.d0, f.d1, f.d2, f.d3}), Bytes({0xF0, 0x24, 0xFF, 0x4E, 0x01}));
    ASSERT_EQ(f.payload.size(), 334u);
    // Both this lambda and f refer into frames, which is assigned again further down. Neither may
    // be used after that assignment.
    auto slot = [&](int s) {
        const size_t at = 1 + 4u * s;
        return Bytes(f.payload.begin() + at, f.payload.begin() + at + 4);
    };
    EXPECT_EQ(f.payload[0], 100);
    EXPECT_EQ(slot(73), Bytes({1, 216, 104, 60}));  // AUDIO_1
    EXPECT_EQ(slot(82), Bytes({1, 2, 230, 255}));   // AUDIO_10
    EXPECT_EQ(slot(60), Bytes({0, 255, 0, 0}));     // TAKE
    EXPECT_EQ(slot(5), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(f.payload.back(), sum_without_last(f.payload));
    EXPECT_EQ(key_led_mode_get(5), 1);
    EXPECT_EQ(key_led_colour_get(5), 10);
    // 50 ms later the 0x22/0 frame.
    keypad_frames_clear();
    // One millisecond short of the delay nothing may be sent; the next millisecond makes the frame
    // due. Time moves only through advance(), and timers() has to run for a due timer to fire.
    advance(kLedDefaultsFollowUpMs - 1);
    timers();
    EXPECT_TRUE(keypad_frames().empty());
    advance(1);
    timers();
    frames = keypad_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes({frames[0].cmd, frames[0].d0, frames[0].d1, frames[0].d2, frames[0].d3}),
              Bytes({0x22, 0, 0, 0, 0}));
}

TEST_F(KeyLedTest, InputRowsFollowTheLayers) {
    struct Case {
        const char* name;
        int pst0, pst1, pgm0, pgm1, selected;
        int no_signal;  // input without signal, or -1
        Bytes pvw;      // PVW-1 ... PVW-5, PST-STILL
        Bytes pgm;      // PGM-1 ... PGM-5, PGM_STILL
        Bytes ab;       // A, B
    };
    // Colour 6 marks the source of the selected preview layer and 4 that of the other one; 1 marks
    // a source on program. An unused input is 9 when it has a signal and 10 when it has none. A
    // and B repeat the colours of layers 0 and 1: with sources 2 and 0 and layer 1 selected, input
    // 2 and A are 4, input 0 and B are 6.
    const Case cases[] = {
        {"one preview layer on input 2",
         2,
         -1,
         0,
         -1,
         0,
         4,
         {9, 9, 6, 9, 10, 9},
         {1, 9, 9, 9, 10, 9},
         {6, 10}},
        {"both, layer 0 selected",
         2,
         0,
         0,
         -1,
         0,
         -1,
         {4, 9, 6, 9, 9, 9},
         {1, 9, 9, 9, 9, 9},
         {6, 4}},
        {"both, layer 1 selected",
         2,
         0,
         3,
         5,
         1,
         -1,
         {6, 9, 4, 9, 9, 9},
         {9, 9, 9, 1, 9, 1},
         {4, 6}},
        {"nothing on", -1, -1, -1, -1, 0, 0, {10, 9, 9, 9, 9, 9}, {10, 9, 9, 9, 9, 9}, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mixer_state(c.pst0, c.pst1, c.pgm0, c.pgm1);
        selected_layer_set(c.selected);
        // This has to follow mixer_state, which gives every input its format back.
        if (c.no_signal >= 0) settings_get()->inputs[c.no_signal].format_id = 127;
        keypad_frames_clear();
        key_led_updaters_run();
        // The input keys are the first range of a pass, starting at 41, so element 0 is taken and
        // the frames of other groups are ignored.
        const auto ranges = keypad_led_frames(0x25);
        ASSERT_FALSE(ranges.empty());
        const BoardFrame& inputs = ranges[0];
        ASSERT_EQ(inputs.payload[1], 41);
        // The sixth entry is the still key, which does not follow the five inputs directly: 46,
        // 47, 56 and 57 are the background and logo keys in between.
        const int pvw_keys[] = {51, 52, 53, 54, 55, 58};
        const int pgm_keys[] = {41, 42, 43, 44, 45, 48};
        for (int i = 0; i < 6; ++i) {
            uint8_t rgb[3];
            key_led_rgb(c.pvw[i], rgb);
            EXPECT_EQ(range_slot(inputs, pvw_keys[i]), Bytes({1, rgb[0], rgb[1], rgb[2]})) << i;
            EXPECT_EQ(input_key_led_color_get(0, i), c.pvw[i]) << i;
            EXPECT_EQ(input_key_led_color_get(1, i), c.pgm[i]) << i;
            EXPECT_EQ(key_led_colour_get(pgm_keys[i]), c.pgm[i]) << i;
        }
        EXPECT_EQ(key_led_colour_get(29), c.ab[0]);
        EXPECT_EQ(key_led_colour_get(30), c.ab[1]);
        // The tally reads the same colours; the PTZ tally is asked to run.
        for (int i = 0; i < 6; ++i) {
            // Program wins over preview. In the second case input 0 is green on the PVW row and
            // red on the PGM row, so its tally is 1; input 2 is only on preview and gets 2.
            const int want = c.pgm[i] == 1 ? 1 : (c.pvw[i] == 4 || c.pvw[i] == 6) ? 2 : 0;
            EXPECT_EQ(tally_state_get(i), want) << i;
        }
        EXPECT_EQ(camera_tally_changed_get(), 2);
        // A pass without changes sends nothing (the one after this lets the PGM picture keys
        // follow their PST keys).
        key_led_updaters_run();
        // The flag is cleared only after the settling pass, which may still change keys. If the
        // next pass leaves it at 0, an unchanged state does not ask for the PTZ tally again.
        camera_tally_changed_set(0);
        keypad_frames_clear();
        key_led_updaters_run();
        EXPECT_TRUE(keypad_frames().empty());
        EXPECT_EQ(camera_tally_changed_get(), 0);
    }
}

TEST_F(KeyLedTest, LogoAndBackgroundKeys) {
    testing_support::SandboxRoot root;
    mixer_state(0, -1, 0, -1);
    ViewSave* v = view_working_copy_get();
    // The indexes choose the picture files the keys depend on: 3 goes with fore3.png and 4 with
    // back4.png, written below.
    v->logo_index = 3;
    v->background_index = 4;
    struct Case {
        const char* name;
        bool logo_on, logo_file, bg_on, bg_file;
        int pst_logo, pgm_logo, pst_bg, pgm_bg;
    };
    // The picture decides first: without the file a key is dark (10) even when its layer is
    // switched on. With the file it is white (9) when off, and when on it is green (4) on PST and
    // red (1) on PGM.
    const Case cases[] = {
        {"logo on, picture present", true, true, false, false, 4, 1, 10, 10},
        {"logo off, picture present", false, true, false, true, 9, 9, 9, 9},
        {"on without pictures", true, false, true, false, 10, 10, 10, 10},
        {"background on", false, false, true, true, 10, 10, 4, 1},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, otherwise a picture written by an earlier case
        // would still count as present.
        fs::remove_all(host::device_path(kPictureFolder));
        fs::create_directories(host::device_path(kPictureFolder));
        if (c.logo_file) root.write(std::string(kPictureFolder) + "fore3.png", "png");
        if (c.bg_file) root.write(std::string(kPictureFolder) + "back4.png", "png");
        v->logo_on = c.logo_on;
        v->background_on = c.bg_on;
        // The PGM key of a pair follows one pass after its PST key.
        key_led_updaters_run();
        key_led_updaters_run();
        EXPECT_EQ(key_led_colour_get(57), c.pst_logo);
        EXPECT_EQ(key_led_colour_get(47), c.pgm_logo);
        EXPECT_EQ(key_led_colour_get(56), c.pst_bg);
        EXPECT_EQ(key_led_colour_get(46), c.pgm_bg);
    }
}

TEST_F(KeyLedTest, DurationEffectAudioAndViewKeys) {
    mixer_state(0, -1, 0, -1);
    struct Case {
        uint32_t duration;
        Bytes keys;  // DURATION_1-4
    };
    // Only an exact match lights a key: 500, 1500 and 2000 ms light DURATION_1, DURATION_3 and
    // DURATION_4. 1200 lies between two steps and 2500 beyond the last, and both leave the whole
    // group dark.
    const Case durations[] = {
        {1500, {10, 10, 9, 10}}, {1200, {10, 10, 10, 10}}, {500, {9, 10, 10, 10}},
        {2000, {10, 10, 10, 9}}, {2500, {10, 10, 10, 10}},
    };
    for (const Case& c : durations) {
        settings_get()->outputs[0].transition_ms = c.duration;
        key_led_updaters_run();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(key_led_colour_get(61 + k), c.keys[k]) << c.duration << " key " << k;
    }
    // Effect 4 lights key 67, the third of the four effect keys 65 to 68.
    settings_get()->transition_effect = 4;
    // The mute takes an audio position while the LED is found by key: position 12 belongs to key
    // 9. The AFV call below takes index 1 for key 2.
    audio_mute_set(12, 1);  // MUTE_5
    audio_afv_set(1, 1);    // AFV_2
    keypad_frames_clear();
    key_led_updaters_run();
    EXPECT_EQ(Bytes({key_led_colour_get(65), key_led_colour_get(66), key_led_colour_get(67),
                     key_led_colour_get(68)}),
              Bytes({10, 10, 9, 10}));
    EXPECT_EQ(key_led_colour_get(9), 9);
    EXPECT_EQ(key_led_colour_get(8), 10);
    EXPECT_EQ(key_led_colour_get(2), 9);
    EXPECT_EQ(key_led_colour_get(1), 10);
    // One range per changed group: effect, mutes, AFVs.
    std::vector<std::pair<int, int>> ranges;
    for (const BoardFrame& f : keypad_led_frames(0x25))
        ranges.emplace_back(f.payload[1], f.payload[2]);
    // The frames arrive in the order the updaters run: mutes 5 to 10, AFVs 1 to 4, effects 65 to
    // 68. The duration keys are absent because the loop above already sent their last change, and
    // its five passes also let the PGM picture keys settle.
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{5, 10}, {1, 4}, {65, 68}}));
}

TEST_F(KeyLedTest, TaskStartsAfterThreeSecondsThenEveryThreeHundred) {
    mixer_state(1, -1, 0, -1);
    advance(kLedStartDelayMs - 1);
    panel_led_task();
    EXPECT_TRUE(keypad_frames().empty());
    advance(1);
    panel_led_task();  // defaults and the record key
    auto frames = keypad_led_frames(0x24);
    ASSERT_GE(frames.size(), 2u);
    // The defaults for the whole board must go first; sent after the record key, they would
    // overwrite it.
    EXPECT_EQ(frames[0].d1, 0xFF);
    EXPECT_EQ(frames[1].d1, 69);  // RECORD
    keypad_frames_clear();
    advance(kLedUpdateMs - 1);
    panel_led_task();
    EXPECT_TRUE(keypad_led_frames(0x25).empty());
    advance(1);
    panel_led_task();  // every group once after the defaults
    std::vector<int> firsts;
    for (const BoardFrame& f : keypad_led_frames(0x25))
        firsts.push_back(f.payload[1]);
    // The first key of each group in sending order: inputs, 21, mutes, AFVs, effects, durations
    // and views. The list has to change when a group is added or the updaters are reordered.
    EXPECT_EQ(firsts, (std::vector<int>{41, 21, 5, 1, 65, 61, 31}));
    // The PGM logo and background keys follow their PST keys one pass later.
    keypad_frames_clear();
    advance(kLedUpdateMs);
    panel_led_task();
    const auto next = keypad_led_frames();
    ASSERT_EQ(next.size(), 1u);
    // PGM keys 46 and 47 belong to the range that starts at 41, so their late change sends the
    // input range once more and no other group.
    EXPECT_EQ(next[0].payload[1], 41);
    keypad_frames_clear();
    advance(kLedUpdateMs);
    panel_led_task();
    EXPECT_TRUE(keypad_led_frames().empty());
}

TEST_F(KeyLedTest, KeyTestCycleAndItsRestore) {
    advance(kLedStartDelayMs);
    panel_led_task();
    key_test_mode_set(true);
    keypad_frames_clear();
    // Red, green, blue and white, then red again: the fifth step shows that the cycle wraps round.
    const int colours[] = {1, 4, 6, 9, 1};
    for (int colour : colours) {
        advance(kKeyTestCycleMs);
        panel_led_task();
        const auto compact = keypad_led_frames(0x23);
        ASSERT_EQ(compact.size(), 1u) << colour;
        const BoardFrame& f = compact[0];
        // The compact frame carries a mode and a colour number for each slot instead of RGB: 1 +
        // 83 * 2 + 1 = 168 bytes with the level and the sum.
        EXPECT_EQ(Bytes({f.d1, f.d2, f.d3}), Bytes({0xFF, 168, 0}));
        ASSERT_EQ(f.payload.size(), 168u);
        EXPECT_EQ(f.payload[1], 1);
        EXPECT_EQ(f.payload[2], colour);
        // Slot s has its mode at 1 + 2 * s and its colour right after it, so the last slot, 82,
        // has its colour at byte 166.
        EXPECT_EQ(f.payload[1 + 2 * 82 + 1], colour);
        EXPECT_EQ(f.payload.back(), sum_without_last(f.payload));
        // Without this the next step would count two compact frames.
        keypad_frames_clear();
    }
    // Key-test mode ends: a second later the defaults, and the updaters send every group again.
    key_test_mode_set(false);
    advance(kKeyTestLedRestoreMs);
    timers();
    ASSERT_EQ(keypad_led_frames(0x24).size(), 1u);
    advance(kLedUpdateMs);
    panel_led_task();
    // Seven is the number of groups a first pass after the defaults sends, as the task timing test
    // lists them.
    EXPECT_GE(keypad_led_frames(0x25).size(), 7u);
}

// The single-key updaters: each sends its key alone (one-key frame, slot in data1) when its state
// differs from what it last showed, and nothing when it does not.
TEST_F(KeyLedTest, SingleKeyUpdatersSendOneKeyFrames) {
    struct Case {
        const char* what;
        void (*change)();
        bool (*update)();
        Bytes frame;    // data1-3
        Bytes payload;  // level, mode, RGB, sum
    };
    // The functions take an index within their group, data1 is the slot: AFV index 2 is slot 3,
    // mute index 4 is slot 9 and mute index 0 is slot 5. A white key sums to 100 + 1 + 765 = 866,
    // which leaves 98; a dark one sums to 101.
    const Case cases[] = {
        {"AFV_3 on",
         [] { audio_afv_set(2, 1); },
         [] { return key_led_afv_single_update(2); },
         {3, 6, 0},
         {100, 1, 255, 255, 255, (100 + 1 + 3 * 255) & 0xFF}},
        {"AFV_3 off",
         [] { audio_afv_set(2, 0); },
         [] { return key_led_afv_single_update(2); },
         {3, 6, 0},
         {100, 1, 0, 0, 0, 101}},
        {"MUTE_5 (position 12) on",
         [] { audio_mute_set(12, 1); },
         [] { return key_led_mute_single_update(4); },
         {9, 6, 0},
         {100, 1, 255, 255, 255, (100 + 1 + 3 * 255) & 0xFF}},
        {"MUTE_1 (position 4) off",
         [] { audio_mute_set(4, 0); },
         [] { return key_led_mute_single_update(0); },
         {5, 6, 0},
         {100, 1, 0, 0, 0, 101}},
        {"CHORMA on",
         [] { chroma_key_enable_set(1); },
         key_led_chroma_update,
         {28, 6, 0},
         {100, 1, 0, 255, 0, (100 + 1 + 255) & 0xFF}},
        {"CHORMA off",
         [] { chroma_key_enable_set(0); },
         key_led_chroma_update,
         {28, 6, 0},
         {100, 1, 0, 0, 0, 101}},
    };
    // The reset makes the updaters forget what they last showed. That is why MUTE_1 sends a frame
    // for being off, although no case switched it on before.
    key_led_caches_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Cleared after the change, so only frames of the updater itself are counted.
        keypad_frames_clear();
        EXPECT_TRUE(c.update());
        const auto frames = keypad_led_frames();
        ASSERT_EQ(frames.size(), 1u);
        const BoardFrame& f = frames[0];
        EXPECT_EQ(Bytes({f.cmd, f.d0, f.d1, f.d2, f.d3}),
                  Bytes({0xF0, 0x24, c.frame[0], c.frame[1], c.frame[2]}));
        EXPECT_EQ(bytes_of(f.payload), c.payload);
        keypad_frames_clear();
        EXPECT_FALSE(c.update()) << "unchanged: nothing sent";
        EXPECT_TRUE(keypad_led_frames().empty());
    }
    // Indexes without a key send nothing.
    EXPECT_FALSE(key_led_afv_single_update(4));
    EXPECT_FALSE(key_led_afv_single_update(-1));
    EXPECT_FALSE(key_led_mute_single_update(6));
    EXPECT_TRUE(keypad_led_frames().empty());
}

// The effect and duration keys stored without a frame; the groups' updaters then have nothing
// left to send, and a range send carries what was stored.
TEST_F(KeyLedTest, EffectAndDurationStoredWithoutSending) {
    mixer_state(0, -1, 0, -1);
    key_led_caches_reset();
    // Effect 5 lights key 68 and 1000 ms lights key 62; the other six keys of both groups go dark.
    settings_get()->transition_effect = 5;
    settings_get()->outputs[0].transition_ms = 1000;
    keypad_frames_clear();
    EXPECT_TRUE(key_led_effect_store());
    EXPECT_TRUE(key_led_duration_store());
    EXPECT_TRUE(keypad_frames().empty());
    EXPECT_EQ(Bytes({key_led_colour_get(61), key_led_colour_get(62), key_led_colour_get(63),
                     key_led_colour_get(64), key_led_colour_get(65), key_led_colour_get(66),
                     key_led_colour_get(67), key_led_colour_get(68)}),
              Bytes({10, 9, 10, 10, 10, 10, 10, 9}));
    // The return value tells whether the stored colours changed, so a second call on the same
    // state yields false.
    EXPECT_FALSE(key_led_effect_store());
    EXPECT_FALSE(key_led_duration_store());
    key_led_effect_update(false);
    key_led_duration_update(false);
    EXPECT_TRUE(keypad_frames().empty()) << "the updaters take the stored keys as shown";
    // One range covers both groups, durations 61 to 64 and effects 65 to 68, and reads its colours
    // from the table that the store calls filled.
    ASSERT_TRUE(key_led_send(61, 68));
    const BoardFrame f = keypad_led_frames(0x25).at(0);
    EXPECT_EQ(range_slot(f, 62), Bytes({1, 255, 255, 255}));
    EXPECT_EQ(range_slot(f, 68), Bytes({1, 255, 255, 255}));
    EXPECT_EQ(range_slot(f, 65), Bytes({1, 0, 0, 0}));
}

TEST_F(KeyLedTest, ViewKeysFromAColourArray) {
    // Element 0 belongs to key 31 and element 9 to key 40. For example, element 5 is 6, so key 36
    // must be blue.
    const int colours[10] = {1, 4, 10, 10, 4, 6, 9, 10, 10, 2};
    key_led_views_show(colours);
    const auto frames = keypad_led_frames(0x25);
    ASSERT_EQ(frames.size(), 1u);
    const BoardFrame& f = frames[0];
    // The length is 3 + 10 * 4 + 1 = 44.
    EXPECT_EQ(Bytes({f.d1, f.d2, f.d3}), Bytes({0, 44, 0}));
    ASSERT_EQ(f.payload.size(), 44u);
    EXPECT_EQ(Bytes({f.payload[0], f.payload[1], f.payload[2]}), Bytes({100, 31, 40}));
    EXPECT_EQ(range_slot(f, 31), Bytes({1, 255, 0, 0}));
    EXPECT_EQ(range_slot(f, 32), Bytes({1, 0, 255, 0}));
    EXPECT_EQ(range_slot(f, 36), Bytes({1, 0, 0, 255}));
    EXPECT_EQ(range_slot(f, 40), Bytes({1, 255, 127, 0}));
    EXPECT_EQ(f.payload.back(), sum_without_last(f.payload));
    for (int v = 0; v < 10; ++v)
        EXPECT_EQ(key_led_colour_get(31 + v), colours[v]);
}

TEST_F(KeyLedTest, LampTestSendsTheCompactFrame) {
    struct Case {
        bool on;
        int colour;
    };
    // On shows white on the whole board, off makes it dark.
    for (const Case& c : {Case{true, 9}, Case{false, 10}}) {
        keypad_frames_clear();
        key_led_lamp_test(c.on);
        const auto frames = keypad_led_frames(0x23);
        ASSERT_EQ(frames.size(), 1u);
        const BoardFrame& f = frames[0];
        EXPECT_EQ(Bytes({f.cmd, f.d0, f.d1, f.d2, f.d3}), Bytes({0xF0, 0x23, 0xFF, 168, 0}));
        ASSERT_EQ(f.payload.size(), 168u);
        EXPECT_EQ(f.payload[0], 100);
        for (int s = 0; s < kKeyLedSlots; ++s)
            EXPECT_EQ(Bytes({f.payload[1 + 2 * s], f.payload[2 + 2 * s]}), Bytes({1, c.colour}))
                << s;
        EXPECT_EQ(f.payload.back(), sum_without_last(f.payload));
        // Code 98 is the last slot, 82. Its new colour shows that the lamp test also writes the
        // table, so what the keys showed before is no longer stored there.
        EXPECT_EQ(key_led_colour_get(98), c.colour);
    }
}

TEST_F(KeyLedTest, PayloadFrameFixedValueAndFlag) {
    // The caller's bytes already begin with the level; the function appends only the sum, 100 + 3
    // + 1 + 2 + 3 = 109, so 5 bytes become a length of 6. Its first argument goes into data1
    // unchanged.
    const uint8_t payload[] = {100, 3, 1, 2, 3};
    ASSERT_TRUE(key_led_payload_send(0x30, payload, sizeof payload));
    auto frames = keypad_led_frames(0x24);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes({frames[0].d1, frames[0].d2, frames[0].d3}), Bytes({0x30, 6, 0}));
    EXPECT_EQ(bytes_of(frames[0].payload), Bytes({100, 3, 1, 2, 3, 109}));
    // The largest payload fits the send buffer with its sum; one byte more is refused.
    keypad_frames_clear();
    // One byte of the buffer is reserved for the sum, so a payload may be kKeyLedFrameMax - 1
    // bytes long at most.
    const std::vector<uint8_t> largest(kKeyLedFrameMax - 1, 1);
    EXPECT_TRUE(key_led_payload_send(0xFF, largest.data(), largest.size()));
    EXPECT_EQ(keypad_led_frames(0x24).at(0).payload.size(), kKeyLedFrameMax);
    keypad_frames_clear();
    const std::vector<uint8_t> too_long(kKeyLedFrameMax, 1);
    EXPECT_FALSE(key_led_payload_send(0xFF, too_long.data(), too_long.size()));
    EXPECT_FALSE(key_led_payload_send(0xFF, nullptr, 0));
    EXPECT_TRUE(keypad_frames().empty());

    EXPECT_EQ(key_led_fixed_value_get(), 7);
    EXPECT_FALSE(key_led_flag_get());
    key_led_flag_set(true);
    EXPECT_TRUE(key_led_flag_get());
    // Resetting the table clears the flag as well.
    key_led_table_reset();
    EXPECT_FALSE(key_led_flag_get());
}

TEST(FaderValues, PercentAndAudioPosition) {
    struct Case {
        uint32_t value;
        int percent;
    };
    // The percentages agree with value * 100 / 1024 rounded down and capped at 100: 10 gives 0.98
    // and becomes 0, 11 gives 1.07 and becomes 1, and 1023 stays at 99.
    const Case cases[] = {{0, 0},     {10, 0},     {11, 1},     {512, 50},
                          {1023, 99}, {1024, 100}, {4000, 100}, {65535, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(fader_percent(c.value), c.percent) << c.value;
    // Indexed by fader number; 0 and 11 lie outside the faders and give -1. The last two are not
    // in sequence: fader 9 has position 12 and fader 10 has position 11.
    const int positions[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 12, 11, -1};
    for (int fader = 0; fader <= 11; ++fader)
        EXPECT_EQ(fader_audio_position(fader), positions[fader]) << fader;
}

}  // namespace
