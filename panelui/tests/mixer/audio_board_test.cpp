// The audio-effect board module against a fake board on a pseudo-terminal: the frames of every
// setter, the input block, the echo re-send timer, the power modes, the version answer, read-back
// lengths, and the settings file with its reset image.
#include "panelui/mixer/audio_board.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/serial_port.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/fake_audio_board.h"
#include "platform/testing/sandbox.h"

using testing_support::BoardFrame;
using testing_support::FakeAudioBoard;

namespace {

// The two literals join into one file name. The path has no leading slash because it is taken
// relative to the sandbox root.
const std::string kFile =
    "run/media/udisk-mmcblk0p1/sddata/variva"
    "AudioBoardSetting.sav";

// The sandbox and the board are shared by all AudioBoard cases, so SetUp() has to bring them back
// to a known state.
std::unique_ptr<testing_support::SandboxRoot> g_root;
std::unique_ptr<FakeAudioBoard> g_board;

// Fake time in milliseconds. It is never set back between cases, only moved forward, and it counts
// only while a case has installed fake_clock().
std::atomic<uint64_t> g_now{1000000};
uint64_t fake_clock() {
    return g_now.load();
}

// The header of a frame without its payload, comparable and printable so that whole lists can go
// into one EXPECT_EQ.
struct Frame5 {
    int cmd, d0, d1, d2, d3;
    bool operator==(const Frame5& o) const {
        return cmd == o.cmd && d0 == o.d0 && d1 == o.d1 && d2 == o.d2 && d3 == o.d3;
    }
};
std::ostream& operator<<(std::ostream& out, const Frame5& f) {
    // Values are printed in hex, so an argument of 150 shows as 96 in a failure; the stream is put
    // back to decimal afterwards.
    return out << "{" << std::hex << f.cmd << " " << f.d0 << " " << f.d1 << " " << f.d2 << " "
               << f.d3 << std::dec << "}";
}

Frame5 frame5(const BoardFrame& f) {
    return {f.frame.cmd, f.frame.d0, f.frame.d1, f.frame.d2, f.frame.d3};
}

// Every frame the board got once `count` of them are there (or after the wait; a short one when
// none are expected).
std::vector<Frame5> board_frames(size_t count) {
    // With a count of 0 this still waits briefly for one frame, so that an unwanted one has time
    // to show up. The list is not cut to count: surplus frames are returned and make the caller's
    // comparison fail.
    g_board->wait_frames(count ? count : 1, count ? 3000 : 200);
    std::vector<Frame5> out;
    for (const BoardFrame& f : g_board->frames())
        out.push_back(frame5(f));
    return out;
}

class AudioBoard : public ::testing::Test {
  protected:
    // Order matters: the sandbox must exist before the board is created in it, and the board
    // before the ports are opened. The .keep file brings the settings directory into being.
    static void SetUpTestSuite() {
        g_root = std::make_unique<testing_support::SandboxRoot>();
        g_root->write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        g_board = std::make_unique<FakeAudioBoard>(g_root->path());
        ASSERT_TRUE(g_board->ok());
        UARTInit(1);
        uart_links_init();
    }
    // Undone in reverse order: the ports close while the board is still there, and the sandbox
    // goes last.
    static void TearDownTestSuite() {
        serial_ports_shutdown();
        g_board.reset();
        g_root.reset();
    }
    void SetUp() override {
        settings_records_clear();
        settings_defaults();
        audio_board_test_reset();
        soft_timer_table().clear();
        g_board->set_silent(false);
        g_board->set_version(1);
        g_board->set_readback_length_error(0);
        // Answers of earlier cases are parsed away before this one starts.
        while (link_parse(uart_link(1))) {
        }
        // Clearing comes last, so that frames recorded up to here do not count towards the case
        // about to run.
        g_board->clear();
    }
    // Done here rather than at the end of a case, because a failed ASSERT leaves the case early
    // and would otherwise pass the fake clock on to the next one.
    void TearDown() override { set_test_clock(nullptr); }
};

TEST_F(AudioBoard, EqualiserVariableFrame) {
    audio_eq_var_set(0, 7, 2, 512);
    ASSERT_TRUE(g_board->wait_frames(1));
    const BoardFrame f = g_board->frames().at(0);
    EXPECT_EQ(frame5(f), (Frame5{0xF0, 0x80, 0x10, 4, 0}));
    // The first byte is the variable's place in the block, 7 + 5 * 2 = 17 = 0x11. Then comes 512 =
    // 0x0200 with the low byte first, and last the sum of the three bytes before it, 0x13.
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{0x11, 0x00, 0x02, 0x13}));
    EXPECT_EQ(audio_eq_var_get(0, 7, 2), 512);
    EXPECT_EQ(audio_board_dirty_get(), 0);  // single variables leave the mark to the pages
}

TEST_F(AudioBoard, SettersStoreAndSendTheirFrames) {
    struct Case {
        const char* name;
        void (*run)();
        Frame5 frame;
        int (*stored)();
        int value;
    };
    // Lambdas without captures convert to the plain function pointers of Case. The odd inputs show
    // what setters do to values: enable 0x101 is cut to 1. Level 150 goes out unchanged yet reads
    // back as 49, while the combined setter both sends and stores 130 as 29; each stored level is
    // 101 less than the one given. The combined value holds the level in its upper 16 bits. The
    // register address 0x1234 travels as two bytes, high one first, and its getter is a dummy as
    // nothing is stored.
    const Case cases[] = {
        {"mic gain",
         [] { audio_board_mic_gain_set(1, 21); },
         {0x81, 6, 0, 21, 0},
         [] { return audio_board_mic_gain_get(1); },
         21},
        {"phantom",
         [] { audio_board_phantom_power_set(1, 1); },
         {0x81, 1, 1, 1, 0},
         [] { return audio_board_phantom_power_get(1); },
         1},
        {"mic mode",
         [] { audio_board_mic_mode_set(0, 2); },
         {0x81, 4, 0, 2, 0},
         [] { return audio_board_mic_mode_get(0); },
         2},
        {"denoise enable",
         [] { audio_board_denoise_enable_set(0, 0x101); },
         {0x81, 12, 0, 1, 0},
         [] { return audio_board_denoise_enable_get(0); },
         1},
        {"denoise level",
         [] { audio_board_denoise_level_set(1, 150); },
         {0x81, 14, 1, 150, 0},
         [] { return audio_board_denoise_level_get(1); },
         49},
        {"denoise both",
         [] { audio_board_denoise_set(1, (130u << 16) | 1); },
         {0x81, 10, 1, 1, 29},
         [] { return static_cast<int>(audio_board_denoise_get(1)); },
         (29 << 16) | 1},
        {"register write",
         [] { audio_fpga_reg_set(0x1234, 0x56); },
         {0x69, 3, 0x12, 0x34, 0x56},
         [] { return 0; },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_board->clear();
        // Reset for each case, or the mark left by the one before would satisfy the check below.
        audio_board_dirty_set(0);
        c.run();
        EXPECT_EQ(board_frames(1), std::vector<Frame5>{c.frame});
        EXPECT_EQ(c.stored(), c.value);
        // The mark is checked just for the 0x81 setters, which change the stored record; the
        // register write does not.
        if (c.frame.cmd == 0x81) {
            EXPECT_EQ(audio_board_dirty_get(), 1);
        }
    }
    // Out of range: nothing stored or sent.
    g_board->clear();
    // One step past the end each time: microphone 2 of 0 to 1, equaliser input 3 of 0 to 2, echo
    // variable 8 of 0 to 7. The getter answers 0 for such an index as well.
    audio_board_mic_gain_set(2, 5);
    audio_eq_var_set(3, 0, 0, 1);
    audio_echo_var_set(0, 8, 1);
    EXPECT_EQ(audio_board_mic_gain_get(2), 0);
    EXPECT_FALSE(g_board->wait_frames(1, 200));
}

TEST_F(AudioBoard, RegisterReadAnswersTheBoardsByte) {
    g_board->set_register_value(0x7B);
    // The call returns the byte the board answered, so the request frame is already recorded when
    // the next line looks for it.
    EXPECT_EQ(audio_fpga_reg_get(0x0102), 0x7B);
    EXPECT_EQ(board_frames(1), std::vector<Frame5>{(Frame5{0x69, 4, 0x01, 0x02, 0})});
}

TEST_F(AudioBoard, EchoMaxDelayResentOnceAfterTheLastChange) {
    set_test_clock(fake_clock);
    audio_echo_var_set(1, 0, 1);  // enable on
    // Each change restarts the 200 ms wait. The last one is followed by a single step of 50, so
    // the clock stands 50 ms past it after the loop; a wait counted from the first change would
    // run out during the next step.
    for (int i = 0; i < 3; ++i) {
        audio_echo_var_set(1, 4, 1500 + i);
        g_now += 50;
        soft_timer_run();
    }
    // One frame for the enable and three for the delays must be in before the list is cleared, or
    // a late one would pass for the re-send.
    ASSERT_TRUE(g_board->wait_frames(4));
    g_board->clear();
    g_now += 149;  // 199 ms after the last change
    soft_timer_run();
    EXPECT_FALSE(g_board->wait_frames(1, 100));
    g_now += 1;
    soft_timer_run();
    ASSERT_TRUE(g_board->wait_frames(1));
    // A second run at the same time must add nothing: the timer fires once per change.
    soft_timer_run();
    const auto frames = g_board->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frame5(frames[0]), (Frame5{0xF0, 0x80, 0x31, 4, 0}));
    // What goes out again is variable 0, the enable, with value 1: place 0, the value as 1 and 0,
    // then the sum 1. The delay itself is not repeated.
    EXPECT_EQ(frames[0].payload, (std::vector<uint8_t>{0, 1, 0, 1}));

    // Enable off: the timer runs but sends nothing.
    audio_echo_var_set(1, 0, 0);
    audio_echo_var_set(1, 4, 100);
    // Three frames, because the list still holds the re-send from above besides the two just
    // written.
    ASSERT_TRUE(g_board->wait_frames(3));
    g_board->clear();
    g_now += 200;
    soft_timer_run();
    EXPECT_FALSE(g_board->wait_frames(1, 200));
}

// mic1 and mic2 are the phantom flags stored before the call, and the frames repeat those flags,
// not the mode. Equal flags send nothing. Differing flags send one frame per microphone in modes 0
// and 2, but only the first microphone's in mode 1.
TEST_F(AudioBoard, PowerModeSendsPhantomFramesOnlyWhenTheyDiffer) {
    struct Case {
        int mode, mic1, mic2;
        std::vector<Frame5> frames;
    };
    const Case cases[] = {
        {1, 1, 0, {{0x81, 1, 0, 1, 0}}},
        {1, 1, 1, {}},
        {0, 0, 1, {{0x81, 1, 0, 0, 0}, {0x81, 1, 1, 1, 0}}},
        {2, 1, 0, {{0x81, 1, 0, 1, 0}, {0x81, 1, 1, 0, 0}}},
        {0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.mic1 << " " << c.mic2);
        // The flags are written straight into the record, since the setter would send a frame of
        // its own.
        audio_board_setting_get()->phantom[0] = static_cast<uint8_t>(c.mic1);
        audio_board_setting_get()->phantom[1] = static_cast<uint8_t>(c.mic2);
        g_board->clear();
        audio_board_dirty_set(0);
        audio_board_power_mode_set(c.mode);
        EXPECT_EQ(board_frames(c.frames.size()), c.frames);
        EXPECT_EQ(audio_board_power_mode_get(), c.mode);
        // The mark is set even where no frame was sent, as the mode itself has to be saved.
        EXPECT_EQ(audio_board_dirty_get(), 1);
    }
}

TEST_F(AudioBoard, VersionsUpToOneSignedAreKept) {
    // The answer is compared as a signed byte and kept if it is at most 1. 0xFF is -1 and is kept,
    // read back as 255; the 2 after it is refused and leaves 255; 0x81 is -127 and is kept as 129.
    struct Case {
        uint8_t answer;
        int stored;  // as audio_board_version_get answers it (the signed byte read unsigned)
    };
    // In order: each case starts from the version the one before left.
    for (const Case c :
         {Case{2, 0}, Case{0xFF, 255}, Case{2, 255}, Case{1, 1}, Case{0x81, 0x81}, Case{0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        g_board->set_version(c.answer);
        AudioEffect_CheckBoadVersion();
        EXPECT_EQ(audio_board_version_get(), c.stored);
    }
}

TEST_F(AudioBoard, EffectBlockWithoutABufferIsNotSent) {
    audio_board_dirty_set(0);
    // The allocator is replaced by one that always fails. It is put back before the checks, so the
    // second send below gets a real buffer.
    audio_effect_payload_alloc_set([](size_t) -> void* { return nullptr; });
    testing::internal::CaptureStdout();
    AudioEffect_SetSetting(kEffectEq, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    audio_effect_payload_alloc_set(nullptr);
    EXPECT_NE(out.find("--AudioEffect_SetSetting--malloc buffer null\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("] data"), std::string::npos) << "no block printed as sent: " << out;
    EXPECT_TRUE(board_frames(0).empty());
    // A block that was not sent must not be marked as changed either.
    EXPECT_EQ(audio_board_dirty_get(), 0);

    AudioEffect_SetSetting(kEffectEq, 0);  // with its buffer: written and marked
    EXPECT_EQ(board_frames(1).size(), 1u);
    EXPECT_EQ(audio_board_dirty_get(), 1);
    audio_board_dirty_set(0);
}

TEST_F(AudioBoard, ReadBackTakesOnlyTheRightLength) {
    // An equaliser block is 53 words of 16 bits, three leading ones and five for each of ten
    // bands, hence 106 bytes.
    uint8_t block[106] = {};
    EXPECT_EQ(AudioEffect_ReadSetting(kEffectEq, 0, block), 106);
    EXPECT_EQ(block[0], 1);
    // Checking the first and the last byte shows that the block was copied over its full length.
    EXPECT_EQ(block[105], 106);
    EXPECT_EQ(board_frames(1).at(0), (Frame5{0xF1, 0x80, 0x10, 0, 0}));

    struct Case {
        const char* name;
        int delta;
        bool silent;
    };
    for (const Case& c : {Case{"one byte long", 1, false}, Case{"one byte short", -1, false},
                          Case{"no answer", 0, true}}) {
        SCOPED_TRACE(c.name);
        g_board->set_readback_length_error(c.delta);
        g_board->set_silent(c.silent);
        uint8_t echo[16];
        // The fill value makes any write visible: on a wrong length or no answer the call returns
        // 0 and leaves the caller's first byte as it was.
        std::memset(echo, 0xEE, sizeof echo);
        EXPECT_EQ(AudioEffect_ReadSetting(kEffectEcho, 2, echo), 0);
        EXPECT_EQ(echo[0], 0xEE);
    }
    EXPECT_EQ(AudioEffect_ReadSetting(5, 0, block), 0);  // no such block
}

// The reset image, written out from the record table field by field.
std::vector<uint8_t> reset_image(int gain1, int gain2) {
    // Everything starts at zero, so a byte not written below is expected to be zero in the file,
    // padding included.
    std::vector<uint8_t> image(636, 0);
    // Low byte first: 0x20250382 is laid down as 82 03 25 20.
    auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Negative values go in as two's complement, low byte first: -200 is 0xFF38 and becomes 38 FF.
    auto i16 = [&](size_t at, int v) {
        image[at] = static_cast<uint8_t>(v & 0xFF);
        image[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    u32(0, 0x20250382);
    image[4] = 1;
    image[6] = 1;
    image[9] = 2;
    image[10] = 2;
    i16(12, gain1);
    i16(14, gain2);
    i16(52, 20);  // noise-reduction levels
    i16(56, 20);
    // The five words of each of the first three bands. The remaining seven bands are zero except
    // for the fourth word, which is 724 there too.
    const int band_defaults[3][5] = {
        {1, 0, 100, 724, 768}, {1, 0, 800, 724, 256}, {1, 0, 3000, 724, 512}};
    const int reverb[7] = {0, 50, 100, 100, 60, 50, 0};
    const int echo[8] = {0, 7500, -200, 400, 1000, 0, 0, 100};
    const int voice[3] = {0, 200, 130};
    // Three inputs are filled, but each table is spaced for four: the equaliser starts at 62 and
    // 62 + 4 * 106 = 486 is where reverb begins, then 486 + 4 * 14 = 542 for echo and 542 + 4 * 16
    // = 606 for voice. The fourth place stays zero.
    for (int c = 0; c < 3; ++c) {
        const size_t eq = 62 + 106 * c;
        i16(eq, 1);
        // Three words precede the bands, so band 2, word 4 is word 17 of the block, the same place
        // the single-variable frame names as 0x11.
        for (int b = 0; b < 10; ++b)
            for (int v = 0; v < 5; ++v)
                i16(eq + 2 * (5 * b + 3 + v), b < 3 ? band_defaults[b][v] : (v == 3 ? 724 : 0));
        for (int v = 0; v < 7; ++v)
            i16(486 + 14 * c + 2 * v, reverb[v]);
        for (int v = 0; v < 8; ++v)
            i16(542 + 16 * c + 2 * v, echo[v]);
        for (int v = 0; v < 3; ++v)
            i16(606 + 6 * c + 2 * v, voice[v]);
    }
    u32(632, 0x123456);
    return image;
}

TEST_F(AudioBoard, FactoryResetWritesTheResetImageAndTellsTheBoard) {
    for (int input : {4, 5})
        settings_get()->audio_inputs[input].input_type = 0;
    settings_get()->audio_inputs[4].gains[0] = 9;
    settings_get()->audio_inputs[5].gains[0] = 40;
    // Confirms that with input type 0 the first gain is the one in use; the image below relies on
    // it for 9 and 40.
    ASSERT_EQ(audio_mic_gain_get(4), 9);
    audio_board_setting_reset_save();
    const std::string file = g_root->read(kFile);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), reset_image(9, 40));

    // The input block, the power mode (phantom flags differ: both frames), then 0x68/6.
    const auto frames = board_frames(4);
    // Stops here if a frame is absent, since the lines below index the list directly.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], (Frame5{0xF0, 0x81, 0, 13, 0}));
    // Gains 9 and 40 and both noise-reduction levels of 20 are sent in the block; the last byte is
    // the sum of the twelve before it, 95.
    EXPECT_EQ(g_board->frames()[0].payload,
              (std::vector<uint8_t>{1, 1, 0, 2, 2, 9, 40, 0, 0, 20, 20, 0, 95}));
    EXPECT_EQ(frames[1], (Frame5{0x81, 1, 0, 1, 0}));
    EXPECT_EQ(frames[2], (Frame5{0x81, 1, 1, 0, 0}));
    EXPECT_EQ(frames[3], (Frame5{0x68, 6, 0, 0, 0}));
}

TEST_F(AudioBoard, DamagedFileIsReplacedOnceAndAGoodOneKept) {
    std::vector<uint8_t> image = reset_image(3, 4);
    // The low byte of the end marker 0x123456 is stored at 632, so 0x57 in place of 0x56 spoils
    // the marker and nothing else.
    image[632] = 0x57;  // wrong end marker
    g_root->write(kFile, std::string(image.begin(), image.end()));
    testing::internal::CaptureStdout();
    audio_board_setting_load();
    const std::string out = testing::internal::GetCapturedStdout();
    size_t resets = 0;
    // The search resumes one character after each hit, so every printed message is counted and a
    // second reset would show.
    for (size_t at = out.find("reset audio board setting save"); at != std::string::npos;
         at = out.find("reset audio board setting save", at + 1))
        ++resets;
    EXPECT_EQ(resets, 1u);
    EXPECT_EQ(audio_board_setting_get()->end_marker, kAudioBoardEndMarker);
    // The new file must carry the gains now in the settings, not the 3 and 4 of the damaged one.
    const std::string file = g_root->read(kFile);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()),
              reset_image(audio_mic_gain_get(4), audio_mic_gain_get(5)));

    // A good file is taken as it stands and nothing is sent. The reset's own frames reach the
    // board first (on a loaded machine they may come late): wait until they stop coming.
    ASSERT_TRUE(g_board->wait_frames(1));
    while (g_board->wait_frames(g_board->frames().size() + 1, 500)) {
    }
    g_board->clear();
    audio_board_test_reset();
    // The value in memory is made different from the file's, so the 77 read later can only have
    // come from loading.
    audio_board_setting_get()->reverb[1][1] = 0;
    image = reset_image(7, 8);
    // Reverb starts at 486 with 14 bytes per input, so this is the low byte of variable 1 of input
    // 1, by default 50.
    image[486 + 14 + 2] = 77;
    g_root->write(kFile, std::string(image.begin(), image.end()));
    audio_board_setting_load();
    EXPECT_EQ(audio_reverb_var_get(1, 1), 77);
    EXPECT_FALSE(g_board->wait_frames(1, 200));
}

TEST_F(AudioBoard, StartSendsTheInputBlockAfterTheVersion) {
    // Earlier cases may have left a settings file. The result is ignored because the file may just
    // as well not exist.
    unlink((g_root->path() + "/" + kFile).c_str());
    audio_board_start();  // no file: defaults written and the board told, then the start's own
    std::vector<Frame5> frames;
    // Polled until it holds. Each call fetches the whole list again, and the first version request
    // decides: the frame right after it must be the input block. If that request is still the last
    // frame, the loop does not reach it and the poll goes on.
    auto version_then_block = [&] {
        frames = board_frames(0);
        // Written as i + 1 < size so that an empty list does not wrap the unsigned size around.
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            if (frames[i] == Frame5{0x68, 1, 0, 0, 0})
                return frames[i + 1] == Frame5{0xF0, 0x81, 0, 13, 0};
        return false;
    };
    EXPECT_TRUE(testing_support::wait_until(version_then_block));
    // frames still holds the list of the last poll, so this looks at the very first frame sent.
    EXPECT_EQ(frames.at(0), (Frame5{0xF0, 0x81, 0, 13, 0}));  // the reset's input block
    EXPECT_EQ(g_root->read(kFile).size(), 636u);
}

// A plain test without the fixture: looking up ranges and locations needs neither board nor
// sandbox.
TEST(AudioBoardRanges, RowsOfTheRangeTable) {
    struct Case {
        int type, variable, band;
        AudioParamRange range;
    };
    // Where a scale is given, default_value is in stored units and the limits are not: 512 / 256 =
    // 2 lies within -12 to 12, and -200 / 10 = -20 within -90 to 0. Band 10 and type 6 are outside
    // the table and answer all zeros.
    const Case cases[] = {
        {0, 2, 0, {0, -60, 12, 100}},     {1, 0, 0, {1, 0, 1, 1}},
        {1, 5, 1, {800, 500, 2000, 1}},   {1, 7, 2, {512, -12, 12, 256}},
        {1, 6, 9, {724, 724, 724, 1024}}, {1, 7, 10, {0, 0, 0, 0}},
        {1, 9, 0, {1, 0, 1, 1}},          {2, 2, 0, {100, 0, 300, 1}},
        {3, 2, 0, {-200, -90, 0, 10}},    {3, 9, 0, {0, 0, 1, 1}},
        {4, 1, 0, {200, 55, 300, 1}},     {5, 1, 0, {20, 0, 100, 1}},
        {6, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.variable << "/" << c.band);
        const AudioParamRange r = audio_effect_param_range(c.type, c.variable, c.band);
        EXPECT_EQ(r.default_value, c.range.default_value);
        EXPECT_EQ(r.lower, c.range.lower);
        EXPECT_EQ(r.upper, c.range.upper);
        EXPECT_EQ(r.scale, c.range.scale);
    }
    AudioEffectParaMap map;
    EXPECT_TRUE(GetEffectParaMap(3, 2, &map));
    // The control byte joins effect 3 and input 2 as 0x32. The location points into the live
    // record, two echo blocks of 16 bytes past 542.
    EXPECT_EQ(map.control, 0x32);
    EXPECT_EQ(map.length, 16);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(map.location) -
                  reinterpret_cast<uint8_t*>(audio_board_setting_get()),
              542 + 32);
    EXPECT_FALSE(GetEffectParaMap(5, 0, &map));
    EXPECT_FALSE(GetEffectParaMap(0, 3, &map));
}

}  // namespace
