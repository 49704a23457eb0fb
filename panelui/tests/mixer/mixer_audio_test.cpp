// The audio mix setters: the fields they store, the frames the mixer gets and their range checks.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/mixer_link_fixture.h"

using namespace mixer_testing;

// Each row pairs one call with three results: the frames on the link, the stored settings and the
// board's gains. An empty mixer_frames list is a check too, as the call must then send nothing to
// the mixer.
struct AudioCase {
    const char* name;
    std::function<void()> run;
    // Entries are sub, d1, d2, d3. Order counts, since whole vectors are compared.
    std::vector<Data4> mixer_frames;  // all cmd 129
    std::function<bool()> stored;
    // The audio-effect board's microphone gains afterwards (MIC 1, MIC 2).
    std::pair<int, int> board_gains;
};

// Position 0 maps to channel 2, hence the volume frame {16, 2, 50, 0}. A 16-bit value goes out low
// byte first: 0x0190 becomes 0x90, 0x01, while the one-byte field keeps 0x90. Microphone gains go
// to the board instead of the link, input 4 to MIC 1 and input 5 to MIC 2; a gain of 40 is stored
// as given but reaches the board as 31.
TEST_F(MixerLinkTest, AudioSettersStoreAndSend) {
    // The lambdas capture this pointer and read the live record. The loop does not reset the
    // record between rows, so what one row stores is still there for the later ones.
    UserSetting* s = settings_get();
    const AudioCase cases[] = {
        {"volume of position 0",
         [] { audio_volume_set(0, 50); },
         {{16, 2, 50, 0}},
         [s] { return s->audio_volume[2] == 50 && audio_volume_get(0) == 50; },
         {0, 0}},
        {"volume of position 13",
         [] { audio_volume_set(13, 50); },
         {},
         [] { return audio_volume_get(13) == 0; },
         {0, 0}},
        {"mute keeps bit 0",
         [] { audio_mute_set(11, 3); },
         {{18, 0, 1, 0}},
         [s] { return s->audio_mute[0] == 1 && audio_mute_get(11) == 1; },
         {0, 0}},
        {"mute of position 20",
         [] { audio_mute_set(20, 1); },
         {},
         [] { return audio_mute_get(20) == 0; },
         {0, 0}},
        {"follow video",
         [] { audio_afv_set(6, 5); },
         {{22, 6, 1, 0}},
         [s] { return s->audio_inputs[6].follow_video == 1 && audio_afv_get(6) == 1; },
         {0, 0}},
        {"follow video of input 7",
         [] { audio_afv_set(7, 1); },
         {},
         [s] { return s->audio_inputs[7].follow_video == 0 && audio_afv_get(7) == 0; },
         {0, 0}},
        {"mix mask",
         [] { audio_mix_mask_set(1, 0x1234); },
         {{20, 1, 0x34, 0x12}},
         [] { return audio_mix_mask_get() == 0x1234; },
         {0, 0}},
        {"input type out of range",
         [] { audio_input_type_set(4, 7); },
         {},
         [s] { return s->audio_inputs[4].input_type == 0; },
         {7, 0}},
        {"input type of a line input",
         [] { audio_input_type_set(2, 3); },
         {},
         [] { return audio_input_type_get(2) == 3; },
         {0, 0}},
        {"input type of input 7",
         [] { audio_input_type_set(7, 1); },
         {},
         [] { return audio_input_type_get(7) == 0; },
         {0, 0}},
        {"mic gain above the board's range",
         [] { audio_mic_gain_set(5, 40); },
         {},
         [s] { return s->audio_inputs[5].gains[1] == 40 && audio_mic_gain_get(5) == 40; },
         {0, 31}},
        {"mic gain of input 6",
         [] { audio_mic_gain_set(6, 9); },
         {},
         [] { return audio_mic_gain_get(6) == 9; },
         {0, 0}},
        {"mic gain of a line input",
         [] { audio_mic_gain_set(3, 10); },
         {},
         [] { return audio_mic_gain_get(3) == 0; },
         {0, 0}},
        {"16-bit volume by channel",
         [] { audio_channel_volume_set16(12, 0x0190); },
         {{16, 12, 0x90, 0x01}},
         [s] { return s->audio_volume[12] == 0x90; },
         {0, 0}},
        {"16-bit volume of channel 13",
         [] { audio_channel_volume_set16(13, 50); },
         {},
         [] { return true; },
         {0, 0}},
        {"mic gain sent again, not stored",
         [s] {
             // The type picks the gain entry: with type 2 the send must take gains[2], so 12 ends
             // up at MIC 1.
             s->audio_inputs[4].input_type = 2;
             s->audio_inputs[4].gains[2] = 12;
             audio_mic_gain_send(4);
         },
         {},
         [s] { return s->audio_inputs[4].gains[2] == 12; },
         {12, 0}},
        {"mic gain send of a line input",
         [] { audio_mic_gain_send(3); },
         {},
         [] { return true; },
         {0, 0}},
        {"source selectors",
         [] {
             // Selector 0 accepts 6. Selector 1 refuses 7 and still reads 5, the value it had
             // before.
             audio_source_select_set(0, 6);
             audio_source_select_set(1, 7);  // out of range: kept
             audio_source_select_set(2, 1);  // no such selector
         },
         {},
         [s] {
             return s->audio_source_select[0] == 6 && audio_source_select_get(0) == 6 &&
                    audio_source_select_get(1) == 5 && audio_source_select_get(2) == 0;
         },
         {0, 0}},
        {"level word of inputs 0 and 1",
         [s] {
             // The getter returns the field for input 1 but 0 for input 2, although 9 has just
             // been written there.
             s->audio_inputs[1].level = 0x12345678;
             s->audio_inputs[2].level = 9;
         },
         {},
         [] { return audio_input_level_get(1) == 0x12345678u && audio_input_level_get(2) == 0; },
         {0, 0}},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the gains of one row would still stand in the next and break its
        // expected {0, 0}.
        audio_board_test_reset();
        c.run();
        peer.pump();
        std::vector<Data4> frames;
        for (const PeerFrame& f : peer.received()) {
            EXPECT_EQ(f.frame.cmd, 129);
            frames.push_back(data_of(f));
        }
        // Frames pile up in the peer until they are cleared; the next row must see its own alone.
        peer.clear_received();
        EXPECT_EQ(frames, c.mixer_frames);
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(std::make_pair(audio_board_mic_gain_get(0), audio_board_mic_gain_get(1)),
                  c.board_gains);
    }
    audio_board_test_reset();
    audio_board_dirty_set(0);
}

TEST(AudioMix, MapsOfPositionsAndInputs) {
    // Indexed by position: position 0 is channel 2, position 11 is channel 0. Callers of the
    // position setters and of the channel setters therefore use different numbers for the same
    // channel.
    const int channels[] = {2, 3, 10, 11, 5, 6, 9, 4, 12, 7, 8, 0, 1};
    for (int p = 0; p < 13; ++p)
        EXPECT_EQ(audio_channel_of_position(p), channels[p]);
    struct Case {
        int input, bit;
    };
    // Inputs 12 and -1 have no bit of their own and fall back to bit 11, the same bit that input 9
    // gets.
    for (const Case c :
         {Case{0, 0}, Case{2, 8}, Case{6, 7}, Case{8, 10}, Case{9, 11}, Case{12, 11}, Case{-1, 11}})
        EXPECT_EQ(audio_mix_bit_of_input(c.input), c.bit) << c.input;
}
