// Logo, background and still pictures, the chroma key block, and the factory reset, with the
// mixer played by the fake peer and picture files in the sandbox.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/audio_board_setting.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/mixer/overlay.h"
#include "panelui/mixer/overlay_requests.h"
#include "panelui/network/camera_channels.h"
#include "panelui/remote/factory_reset.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/tests/support/stand_ins.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/lvgl/testkit/png_io.h"

using namespace remote_testing;
using mixer_testing::Data4;
using mixer_testing::data_of;

namespace {

// Checks the picture overlays, the chroma key block and the factory reset against a fake mixer and
// a sandbox file tree. A test puts picture files at the paths the overlay code itself names, calls
// a setter or request, then compares the working copy, the getters and the frames the peer
// received. The base set-up runs first, and the output is then set to 1920 x 1080, the limit for
// picture sizes and positions. Frames gather until cleared, so loops clear them before each case
// to count just their own. The working copy is often written directly to set up a state that the
// setters would clamp or refuse.
class Overlay : public RemoteCmdTest {
  protected:
    void SetUp() override {
        RemoteCmdTest::SetUp();
        settings_get()->outputs[0].width = 1920;
        settings_get()->outputs[0].height = 1080;
    }
    // A PNG picture of width x height at a path below the sandbox root.
    void picture(const std::string& path, int width = 64, int height = 32) {
        // The path must lie below the sandbox root, because the next line cuts off that many
        // characters plus the slash. A failed assertion leaves this helper alone; the calling test
        // goes on.
        ASSERT_EQ(path.compare(0, root.path().size() + 1, root.path() + "/"), 0) << path;
        root.write(path.substr(root.path().size() + 1), "");
        const std::vector<uint32_t> argb(static_cast<size_t>(width) * height, 0xFF2060A0);
        ASSERT_TRUE(lvgl_testkit::write_png(path, argb.data(), width, height, width));
    }
};

// The width is set before the position because the position is clamped against it: 1920 - 200 =
// 1720 is the furthest right a logo 200 wide may stand, and one as wide as the output can stand
// just at 0.
TEST_F(Overlay, LogoSizeAndPositionStayInsideTheOutput) {
    struct Case {
        const char* name;
        int width;  // logo width asked for
        int x;      // position asked for
        int stored_width;
        int stored_x;
    };
    const Case cases[] = {
        {"wider than the output", 4000, 100, 1920, 0},
        {"left of the output", 200, -10, 200, 0},
        {"right edge clamped", 200, 1900, 200, 1720},
        {"inside", 200, 300, 200, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.clear_received();
        logo_width_set(c.width);
        EXPECT_EQ(logo_width_get(), c.stored_width);
        logo_pos_x_set(c.x);
        EXPECT_EQ(logo_pos_x_get(), c.stored_x);
        EXPECT_EQ(settings_pst_view_get()->logo_x, c.stored_x);
        // The position goes out low byte first: 1720 is 0x06B8, so d1 is 0xB8 and d2 is 6. The
        // clamped value is sent, not the one asked for.
        EXPECT_EQ(sent(146, 16), (std::vector<Data4>{{16, c.stored_x & 0xFF, c.stored_x >> 8, 0}}));
    }
    logo_height_set(100);
    logo_pos_y_set(2000);
    // 2000 is held at 1080 - 100 = 980, the height's counterpart of the clamp above.
    EXPECT_EQ(logo_pos_y_get(), 980);
    bg_width_set(1920);
    EXPECT_EQ(bg_width_get(), 1920);
}

TEST_F(Overlay, SelectingALogoThatWouldLeaveTheOutputMovesItToZero) {
    picture(logo_file_path(3), 300, 100);
    // 1700 + 300 = 2000 passes the right edge, so x goes to 0, not to the nearest fit of 1620. 500
    // + 100 = 600 fits, so y stays and no 146/18 frame is sent.
    view_working_copy_get()->logo_x = 1700;
    view_working_copy_get()->logo_y = 500;
    EXPECT_EQ(logo_select(3), 1);
    EXPECT_EQ(logo_index_get(), 3);
    EXPECT_EQ(settings_pst_view_get()->logo_index, 3);
    EXPECT_EQ(logo_pos_x_get(), 0);
    EXPECT_EQ(logo_pos_y_get(), 500);
    EXPECT_EQ(sent(146, 0), (std::vector<Data4>{{0, 3, 0, 0}}));
    EXPECT_EQ(sent(146, 16), (std::vector<Data4>{{16, 0, 0, 0}}));
    EXPECT_TRUE(sent(146, 18).empty());
}

// A logo chosen ahead of its file shows nothing and takes no room: the position stays where it
// was, never placed against the size of the picture shown before.
TEST_F(Overlay, SelectingALogoWhoseFileIsMissingKeepsThePosition) {
    picture(logo_file_path(2), 300, 100);
    logo_select(2);
    // With logo 2's size of 300 x 100 both positions would leave the output, so a size wrongly
    // kept from it would move the logo.
    view_working_copy_get()->logo_x = 1700;
    view_working_copy_get()->logo_y = 1000;
    EXPECT_EQ(logo_select(7), 1);
    EXPECT_EQ(logo_pos_x_get(), 1700);
    EXPECT_EQ(logo_pos_y_get(), 1000);
    // With no picture there is no size to clamp against, so 1900 is stored as it is.
    logo_pos_x_set(1900);
    EXPECT_EQ(logo_pos_x_get(), 1900);
}

// What a user's card may hold in place of a picture. Switching a layer on with any of them is
// refused with the reason: nothing goes to the mixer and the layer stays as it was, on or off;
// switching it off always goes to the mixer.
struct BadPicture {
    const char* what;
    // Called once for each layer's path, which must be free at the time: symlink and mkfifo fail
    // on a name that exists.
    void (*plant)(const std::string& path);
    // The part of the printed reason that follows the layer's name and the picture number.
    const char* says;
};

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before anything reads it.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Binary mode keeps the bytes unchanged; a file that cannot be opened gives an empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const BadPicture kBadPictures[] = {
    {"missing", [](const std::string&) {}, "is missing"},
    {"a link to /etc/passwd",
     [](const std::string& p) { ASSERT_EQ(symlink("/etc/passwd", p.c_str()), 0); },
     "is a link, not a picture file"},
    {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     "is a FIFO, not a picture file"},
    {"text", [](const std::string& p) { write_bytes(p, "root:x:0:0\n"); }, "is not a PNG picture"},
    {"cut at 300 bytes",
     [](const std::string& p) {
         // Varied pixels compress badly, which keeps the file well above 300 bytes. A plain colour
         // could pack so small that the cut removed little or nothing.
         std::vector<uint32_t> argb(320 * 180);
         for (size_t i = 0; i < argb.size(); ++i)
             argb[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
         ASSERT_TRUE(lvgl_testkit::write_png(p, argb.data(), 320, 180, 320));
         // The file is read in full as the argument is built, before write_bytes opens the same
         // path and empties it.
         write_bytes(p, file_bytes(p).substr(0, 300));
     },
     "cannot be decoded (damaged or cut short"},
    {"8000 x 8000",
     [](const std::string& p) {
         // Written without a pixel buffer, since 8000 x 8000 pixels of four bytes would need 256
         // million bytes.
         ASSERT_TRUE(lvgl_testkit::write_png_layout(p, 8000, 8000, lvgl_testkit::PngLayout::Grey1));
     },
     "is 8000 x 8000, bigger than the output's 1920 x 1080"},
    {"8 x 8",
     [](const std::string& p) {
         const std::vector<uint32_t> argb(64, 0xFFFFFFFF);
         ASSERT_TRUE(lvgl_testkit::write_png(p, argb.data(), 8, 8, 8));
     },
     "is 8 x 8, smaller than 10 x 10"},
};

// Each bad file is tried with the layers off and on, because a refusal must not only fail to
// switch a layer on but also leave one that is on alone.
TEST_F(Overlay, PicturesTheMixerCannotShowAreRefusedAndChangeNothing) {
    for (const BadPicture& bad : kBadPictures) {
        for (const int was_on : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << bad.what << (was_on ? ", layers on" : ", layers off"));
            for (const std::string& path :
                 {logo_file_path(2), background_file_path(2), still_file_path(2)})
                std::remove(path.c_str());
            // Check results are remembered, so they are dropped before new files appear under the
            // same names.
            picture_checks_forget();
            for (const std::string& path :
                 {logo_file_path(2), background_file_path(2), still_file_path(2)})
                bad.plant(path);
            ViewWorkingCopy* wc = view_working_copy_get();
            wc->logo_index = wc->background_index = wc->still_index = 2;
            // Set in the working copy, not through the enable setters, which would refuse these
            // very files and could never give the "on" start.
            wc->logo_on = wc->background_on = wc->still_on = static_cast<uint8_t>(was_on);
            peer.clear_received();
            // The reasons are printed to standard output, so capturing must begin before the
            // enable calls and end before the expectations.
            testing::internal::CaptureStdout();
            logo_enable_set(1);
            bg_enable_set(1);
            still_enable_set(1);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(logo_enable_get(), was_on);
            EXPECT_EQ(bg_enable_get(), was_on);
            EXPECT_EQ(still_enable_get(), was_on);
            EXPECT_TRUE(sent(146, 6).empty());
            EXPECT_TRUE(sent(147, 6).empty());
            EXPECT_TRUE(sent(146, 38).empty());
            for (const char* layer : {"logo", "background", "still"})
                EXPECT_NE(out.find(std::string(layer) + " picture 2 " + bad.says),
                          std::string::npos)
                    << out;
            EXPECT_NE(out.find("(fore2.png): refused"), std::string::npos) << out;
            // The missing flag tells an absent file from a present one that cannot be used; both
            // are refused, but just the first sets it.
            EXPECT_EQ(logo_picture_check(2).missing, std::string(bad.what) == "missing");
        }
    }
    // Off always reaches the mixer.
    logo_enable_set(0);
    EXPECT_EQ(sent(146, 6), (std::vector<Data4>{{6, 0, 0, 0}}));
    EXPECT_EQ(logo_enable_get(), 0);
    // A good picture goes on, and the logo takes its size.
    std::remove(logo_file_path(2).c_str());
    // picture_checks_forget is not called here: the new file has to be noticed in place of the
    // refused 8 x 8 one by itself.
    picture(logo_file_path(2), 300, 100);
    peer.clear_received();
    logo_enable_set(1);
    EXPECT_EQ(logo_enable_get(), 1);
    EXPECT_EQ(sent(146, 6), (std::vector<Data4>{{6, 1, 0, 0}}));
    // Returns the check and, for a usable picture, stores its size as the logo's, here 300 x 100.
    const PictureCheck good = logo_size_from_picture(2);
    EXPECT_TRUE(good.usable()) << good.problem;
    EXPECT_EQ(logo_width_get(), 300);
    EXPECT_EQ(logo_height_get(), 100);
}

// The answer is kept per file: a file replaced by another is checked again.
TEST_F(Overlay, APictureReplacedIsCheckedAgain) {
    // Both files have the same name, so a result remembered by number alone would still call the
    // second one usable.
    picture(background_file_path(5), 640, 360);
    EXPECT_TRUE(bg_picture_check(5).usable());
    std::remove(background_file_path(5).c_str());
    picture(background_file_path(5), 3000, 100);
    const PictureCheck c = bg_picture_check(5);
    EXPECT_EQ(c.problem,
              "background picture 5 is 3000 x 100, bigger than the output's 1920 x 1080 "
              "(back5.png)");
    // The size is reported for a refused picture too.
    EXPECT_EQ(c.width, 3000);
    // The file stays the same and just the output grows, so a remembered answer must still be
    // compared with the current output: 3000 now fits in 3840.
    settings_get()->outputs[0].width = 3840;
    settings_get()->outputs[0].height = 2160;
    EXPECT_TRUE(bg_picture_check(5).usable()) << "a larger output takes it";
}

// The search goes up from the current index and wraps: with 3 and 7 present, 7 leads to 3. With 3
// alone it comes back to 3, which is still sent and switched on. Indexes such as 0 and 12 also
// lead to the first present picture.
TEST_F(Overlay, BackgroundLoopTakesTheNextPresentPicture) {
    struct Case {
        std::vector<int> present;
        int current;
        int expected;  // 0: no change
    };
    const Case cases[] = {
        {{3, 7}, 3, 7},  {{3, 7}, 7, 3},   {{3}, 3, 3}, {{3, 7}, 10, 3},
        {{3, 7}, 12, 3}, {{1, 10}, 5, 10}, {{}, 4, 0},  {{2}, 0, 2},
    };
    // Picture 5 is damaged: the loop passes over it.
    const std::string damaged = background_file_path(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current);
        // Clears all the numbers used by the table, so that no picture of an earlier case is
        // found.
        for (int i = 0; i <= 12; ++i)
            std::remove(background_file_path(i).c_str());
        for (int i : c.present)
            picture(background_file_path(i));
        // Begins with the PNG signature but holds no picture, so a test of presence or of the
        // first bytes would accept it. Going from 3 to 7, and from 4 with no good picture, the
        // loop meets it.
        write_bytes(damaged, "\x89PNG\r\n\x1a\n cut");
        view_working_copy_get()->background_index = static_cast<uint8_t>(c.current);
        // Starts with the layer off, so that finding it on shows that the loop did it.
        view_working_copy_get()->background_on = 0;
        peer.clear_received();
        bg_loop_next();
        // With nothing to show, the loop must keep the index and send no selection, rather than
        // choose a missing file.
        if (c.expected == 0) {
            EXPECT_EQ(bg_index_get(), c.current);
            EXPECT_TRUE(sent(147, 0).empty());
            continue;
        }
        EXPECT_EQ(bg_index_get(), c.expected);
        EXPECT_EQ(bg_enable_get(), 1);
        EXPECT_EQ(sent(147, 0), (std::vector<Data4>{{0, c.expected, 0, 0}}));
        EXPECT_EQ(sent(147, 6), (std::vector<Data4>{{6, 1, 0, 0}}));
    }
}

// Adds the low byte of the sum to the 17 bytes given, which makes the 18 that the frame announces
// in d2.
std::vector<uint8_t> chroma_payload(const std::vector<uint8_t>& first17) {
    std::vector<uint8_t> out = first17;
    unsigned sum = 0;
    for (uint8_t b : first17)
        sum += b;
    out.push_back(static_cast<uint8_t>(sum));
    return out;
}

TEST_F(Overlay, ChromaBlockCarriesEveryFieldAndTheFixedEdgeSmoothing) {
    // The fields are written straight into the settings record and send nothing by themselves.
    ChromaKeyBlock& c = settings_get()->chroma_key;
    c.on = 1;
    c.reference_rgb[0] = 10, c.reference_rgb[1] = 20, c.reference_rgb[2] = 30;
    c.picker_rgb[0] = 40, c.picker_rgb[1] = 50, c.picker_rgb[2] = 60;
    c.picker_x = 0x0102;
    c.picker_y = 0x0304;
    c.spill = 0x0506;
    // Set to 7 to show that it does not reach the mixer: the block carries 0x67, 0xA6, which is
    // 0xA667 or 42599.
    c.edge_smoothing = 7;
    // Changing one value sends the whole block, with the fields filled in above. 16-bit values go
    // low byte first, so picker_x 0x0102 appears as 02 01.
    chroma_range_set(100);
    peer.pump();
    const auto blocks = peer.received(240, 180);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(data_of(blocks[0]), (Data4{180, 0, 18, 0}));
    EXPECT_EQ(blocks[0].payload, chroma_payload({1, 10, 20, 30, 0x02, 0x01, 0x04, 0x03, 40, 50, 60,
                                                 0x67, 0xA6, 100, 0, 0x06, 0x05}));
    EXPECT_EQ(chroma_edge_smooth_get(), 42599);
    EXPECT_EQ(chroma_range_get(), 100);
}

// The centre is half the output: 1920 / 2 = 960 is 0x03C0 and 1080 / 2 = 540 is 0x021C, each sent
// low byte first. Both colours return to pure green and the key is off.
TEST_F(Overlay, ChromaResetCentresThePicker) {
    chroma_key_reset();
    peer.pump();
    const auto blocks = peer.received(240, 180);
    ASSERT_FALSE(blocks.empty());
    // The last block counts, since it is the one that leaves the mixer in its final state.
    EXPECT_EQ(blocks.back().payload, chroma_payload({0, 0, 255, 0, 0xC0, 0x03, 0x1C, 0x02, 0, 255,
                                                     0, 0x67, 0xA6, 0x64, 0x26, 0x64, 0x26}));
    EXPECT_EQ(chroma_refer_color_word(), 0x00FF00u);
}

TEST_F(Overlay, EdgeSmoothingAndReferenceColourSetters) {
    SetChromaKeyEdgeSmooth(5);
    chroma_refer_color_set(1, 2, 3);
    peer.pump();
    const auto blocks = peer.received(240, 180);
    // One block from each setter.
    ASSERT_EQ(blocks.size(), 2u);
    // The send stores 42599 over the value set, so the mixer always sees 42599.
    for (const auto& b : blocks) {
        // Bytes 11 and 12 follow the on flag, the reference colour, the picker's two positions and
        // its colour: 1 + 3 + 4 + 3 = 11.
        EXPECT_EQ(b.payload[11], 0x67);
        EXPECT_EQ(b.payload[12], 0xA6);
    }
    EXPECT_EQ(chroma_edge_smooth_get(), 42599);
    int r = 0, g = 0, b = 0;
    chroma_refer_color_get(&r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 2, 3}));
    // The word holds red in the high byte, then green, then blue.
    EXPECT_EQ(chroma_refer_color_word(), 0x010203u);
}

// The index setters store a choice without telling the mixer, unlike logo_select, which also sends
// 146/0.
TEST_F(Overlay, IndexSettersSendNothingAndFileTestsFollowTheIndex) {
    logo_index_set(3);
    bg_index_set(4);
    still_index_set(5);
    EXPECT_EQ(logo_index_get(), 3);
    EXPECT_EQ(bg_index_get(), 4);
    EXPECT_EQ(view_working_copy_get()->still_index, 5);
    peer.pump();
    EXPECT_TRUE(peer.received().empty());

    // The same file is asked for before and after it is made, so a "no" must not be remembered
    // once the file appears.
    EXPECT_FALSE(still_file_exists(5));
    picture(still_file_path(5));
    picture(background_file_path(4));
    EXPECT_TRUE(still_file_exists(5));
    EXPECT_TRUE(bg_file_exists(4));
    EXPECT_FALSE(logo_file_exists(3));
    // Uses the stored index, 5, set above.
    EXPECT_TRUE(still_current_file_exists());

    still_width_set(640);
    still_height_set(360);
    EXPECT_EQ(still_width_get(), 640);
    EXPECT_EQ(still_height_get(), 360);
}

// Queries must not change what they ask about, so the still's reset, 146/42, is a separate call
// and is checked apart.
TEST_F(Overlay, StateQueriesAskTheMixer) {
    still_state_query();
    peer.pump();
    EXPECT_EQ(sent(146, 39).size(), 1u);
    EXPECT_EQ(sent(146, 33).size(), 1u);
    EXPECT_TRUE(sent(146, 42).empty()) << "a query resets nothing";
    still_reset_send();
    peer.pump();
    EXPECT_EQ(sent(146, 42).size(), 1u);
    peer.clear_received();
    overlay_state_query();
    peer.pump();
    for (int sub : {7, 1, 17, 19})
        EXPECT_EQ(sent(146, sub).size(), 1u) << sub;
    EXPECT_EQ(sent(147, 7).size(), 1u);
    EXPECT_EQ(sent(147, 1).size(), 1u);
    // The chroma block is asked for with command 241 and the same sub, 180, with which command 240
    // sends it.
    EXPECT_EQ(peer.received(241, 180).size(), 1u);
}

// Every overlay request of the table goes out with its command, sub and argument byte, and the
// file tests read the mixer's flag from d2.
TEST_F(Overlay, OverlayRequestTableSendsItsFrames) {
    // The value's place depends on the request: selections and file tests carry it in d1, subs 48,
    // 50, 16 and 18 in d2, and the others send 0 whatever is passed.
    struct Case {
        OverlayRequest request;
        Data4 frame;  // d0-d3 for value 9
        uint8_t cmd;
    } const cases[] = {
        {OverlayRequest::LogoFileExists, {3, 9, 0, 0}, 146},
        {OverlayRequest::StillSelect, {32, 9, 0, 0}, 146},
        {OverlayRequest::StillFileExists, {35, 9, 0, 0}, 146},
        {OverlayRequest::Logo48, {48, 0, 9, 0}, 146},
        {OverlayRequest::Logo49, {49, 0, 0, 0}, 146},
        {OverlayRequest::Logo50, {50, 0, 9, 0}, 146},
        {OverlayRequest::Logo51, {51, 0, 0, 0}, 146},
        {OverlayRequest::BgFileExists, {3, 9, 0, 0}, 147},
        {OverlayRequest::Bg16, {16, 0, 9, 0}, 147},
        {OverlayRequest::Bg17, {17, 0, 0, 0}, 147},
        {OverlayRequest::Bg18, {18, 0, 9, 0}, 147},
        {OverlayRequest::Bg19, {19, 0, 0, 0}, 147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        peer.clear_received();
        // 9 differs from the zeros around it, so a value put in the wrong byte shows.
        overlay_request(c.request, 9);
        peer.pump();
        const auto frames = peer.received();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].frame.cmd, c.cmd);
        EXPECT_EQ(data_of(frames[0]), c.frame);
    }

    // Both answers repeat the number asked for in d1; d2 is 1 for the logo and 0 for the
    // background, so one exists and the other does not.
    peer.respond_with(146, 3, 2, 1, 0);
    peer.respond_with(147, 3, 4, 0, 0);
    EXPECT_TRUE(overlay_file_exists_request(OverlayRequest::LogoFileExists, 2));
    EXPECT_FALSE(overlay_file_exists_request(OverlayRequest::BgFileExists, 4));
    peer.clear_received();
    // A request that is no file test is turned down before anything is sent, so false here does
    // not come from an answer.
    EXPECT_FALSE(overlay_file_exists_request(OverlayRequest::Bg16, 4)) << "not a file test";
    peer.pump();
    EXPECT_TRUE(peer.received().empty());
}

// Runs the reset once, then checks the frames in order, the records, the commands and the file
// tree.
TEST_F(Overlay, FactoryResetRunsItsStepsInOrder) {
    // device_path maps the card's folder into the test's own tree, so the removal checked at the
    // end does not touch the real path.
    const std::string config = host::device_path("/run/media/udisk-mmcblk0p1/config");
    ASSERT_TRUE(std::filesystem::create_directories(config));
    std::ofstream(config + "/common.json") << R"({"wight":1280})";
    // Chosen before the reset and expected to be the same after it.
    user_pref_record()->language = 1;
    settings_get()->outputs[0].width = 1920;
    factory_reset();
    peer.pump();
    // Command and sub are enough to compare the order. The chroma block, 240/180, is expected
    // twice, before the mixer's own reset and again after it.
    std::vector<std::pair<int, int>> order;
    for (const auto& f : peer.received())
        order.emplace_back(f.frame.cmd, f.frame.d0);
    // After the mixer's own reset (104/6) it is told the held format (116/0), with the chroma
    // picker's centre and the record formats that follow it.
    const std::vector<std::pair<int, int>> expected = {{240, 180}, {146, 10},  {147, 10},
                                                       {146, 42},  {104, 52},  {104, 6},
                                                       {116, 0},   {240, 180}, {240, 179}};
    EXPECT_EQ(order, expected);
    ASSERT_EQ(peer.received(116).size(), 1u);
    // The format id is read after the reset, so the frame must match what the settings hold then.
    EXPECT_EQ(peer.received(116)[0].frame.d2, settings_get()->outputs[0].format_id);
    // Camera control and the audio-effect board are back to their defaults.
    EXPECT_EQ(camera_state_get()->id, kCameraControlId);
    EXPECT_EQ(camera_state_get()->ptz_speed, 13);
    EXPECT_EQ(audio_board_setting_get()->end_marker, kAudioBoardEndMarker);
    EXPECT_EQ(audio_board_setting_get()->mic_mode[0], 2);
    EXPECT_EQ(user_pref_record()->language, 1);
    // Both views are checked, since the program and preset records are reset separately from the
    // mixer.
    EXPECT_EQ(settings_pgm_view_get()->layer_alpha[0], 128);
    EXPECT_EQ(settings_pst_view_get()->layer_alpha[0], 128);
    EXPECT_EQ(settings_pgm_view_get()->layers[0].scale_width, settings_output_width());
    // The default preferences' static network set-up recorded; the engine's folder below the
    // device root removed, not recorded.
    EXPECT_EQ(host::recorded_commands(),
              (std::vector<std::string>{"pkill -f \"udhcpc -i eth0\"", "ifconfig eth0 down ",
                                        "ifconfig eth0 192.168.5.100 netmask 255.255.255.0 up",
                                        "ip route replace default via 192.168.5.254",
                                        "ifconfig eth0 up"}));
    EXPECT_FALSE(std::filesystem::exists(config));
}

TEST_F(Overlay, RemoteFactoryResetAnswersFirst) {
    // The remote command is 0x68, which is 104, with sub 6, the same pair that the reset sends on
    // to the mixer.
    const std::string request = frame_text_of('T', 0x68, 6, 0, 0, 0);
    // Exactly one answer, the plain acknowledgement, is expected for the request.
    EXPECT_EQ(exchange(request), std::vector<std::string>{ok_answer(request)});
    peer.pump();
    // A single frame shows that the remote request ran the reset, and ran it once.
    EXPECT_EQ(peer.received(104, 6).size(), 1u);
}

}  // namespace
