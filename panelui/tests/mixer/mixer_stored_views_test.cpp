// Stored views: recall, save, clear and restore with the frames the mixer gets, the empty flags
// and the camera presets that follow the views.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "panelui/mixer/stored_views.h"
#include "panelui/network/camera_jobs.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"
#include "panelui/tests/support/camera_fixture.h"
#include "panelui/tests/support/mixer_link_fixture.h"
#include "platform/testing/sandbox.h"

using namespace mixer_testing;

namespace {

using camera_testing::packets_hex;
using testing_support::FakeViscaCamera;

// The VISCA preset packets a camera gets: store (01) or recall (02) of preset pp.
std::string preset_packet(bool save, int preset) {
    // The preset goes out as two upper-case hex digits, so saving preset 3 gives "81 01 04 3F 01
    // 03 FF", while a preset 10 would appear as 0A.
    char text[32];
    std::snprintf(text, sizeof text, "81 01 04 3F %s %02X FF", save ? "01" : "02", preset);
    return text;
}

// Empties the peer's record after copying it, so each call returns only the frames since the last
// one. Command numbers are appended to `cmds` without clearing it; a test that reuses the vector
// would see the older ones too.
std::vector<Data4> frames_of(FakeMixerPeer& peer, std::vector<int>* cmds = nullptr) {
    peer.pump();
    std::vector<Data4> out;
    for (const PeerFrame& f : peer.received()) {
        out.push_back(data_of(f));
        if (cmds) cmds->push_back(f.frame.cmd);
    }
    peer.clear_received();
    return out;
}

}  // namespace

// Puts a fake camera behind each of the two layers, so that a view operation can be checked on
// both sides: the frames the mixer gets and the preset packets the cameras get.
class StoredViews : public MixerLinkTest {
  protected:
    void SetUp() override {
        MixerLinkTest::SetUp();
        camera_testing::visca_socket_once();
        camera_control_test_reset();
        camera_testing::camera_attach(1, cam1);
        camera_testing::camera_attach(2, cam2);
        view_working_copy_get()->layers[0].source = 5;  // camera channel 1
        view_working_copy_get()->layers[1].source = 2;  // camera channel 2
    }
    void TearDown() override {
        // Camera control is reset while the cameras still exist: they are members, destroyed only
        // after TearDown has returned.
        camera_control_test_reset();
        MixerLinkTest::TearDown();
    }

    // The preset packets cameras 1 and 2 got since the last look.
    std::vector<std::string> presets_of(FakeViscaCamera& cam) {
        std::vector<std::string> out = packets_hex(cam);
        cam.clear_received();
        return out;
    }

    FakeViscaCamera cam1, cam2;
};

TEST_F(StoredViews, RecallTakesTheSlotModulo16) {
    std::vector<int> cmds;
    // 17 modulo 16 is 1, and that slot number shows up in the current view, in the 104 frame and
    // in both camera presets.
    view_recall(17);
    EXPECT_EQ(current_view_get(), 1);
    EXPECT_EQ(frames_of(peer, &cmds), (std::vector<Data4>{{24, 1, 0, 0}, {0, 1, 0, 0}}));
    EXPECT_EQ(cmds, (std::vector<int>{104, 120}));
    ASSERT_TRUE(camera_jobs_wait_idle(30000));  // presets go out on the camera thread
    EXPECT_EQ(presets_of(cam1), std::vector<std::string>{preset_packet(false, 1)});
    EXPECT_EQ(presets_of(cam2), std::vector<std::string>{preset_packet(false, 1)});
}

TEST_F(StoredViews, SaveMarksTheSlotUsed) {
    // The slot is marked empty first, so the 0 read afterwards can only come from the save.
    view_empty_flag_set(3, 1);
    pst_view_save(3);
    EXPECT_EQ(view_is_empty(3), 0);
    EXPECT_EQ(current_view_get(), 3);
    EXPECT_EQ(frames_of(peer), (std::vector<Data4>{{26, 1, 3, 0}}));
    ASSERT_TRUE(camera_jobs_wait_idle(30000));
    EXPECT_EQ(presets_of(cam1), std::vector<std::string>{preset_packet(true, 3)});
    EXPECT_EQ(presets_of(cam2), std::vector<std::string>{preset_packet(true, 3)});

    // A slot that does not exist: nothing sent, nothing changed.
    pst_view_save(16);
    // Saving does not wrap as recalling does: 16 is refused and does not become slot 0.
    EXPECT_TRUE(frames_of(peer).empty());
    EXPECT_EQ(current_view_get(), 3);
    EXPECT_TRUE(cam1.received().empty());
    EXPECT_TRUE(cam2.received().empty());
}

TEST_F(StoredViews, RecallAndTakeEndsOnTheView) {
    std::vector<int> cmds;
    view_recall_take(3);
    EXPECT_EQ(current_view_get(), 3);
    // The first two frames are those of a plain recall. The take adds a second 120 frame with 0 in
    // place of 1, and it has to come last, once the view has been recalled.
    EXPECT_EQ(frames_of(peer, &cmds),
              (std::vector<Data4>{{24, 3, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(cmds, (std::vector<int>{104, 120, 120}));
}

TEST_F(StoredViews, ClearAndRestoreToggle) {
    // A silent mixer: whatever its answers would report, the toggle itself keeps the view number.
    peer.set_silent(true);
    // A number other than 14 and 15, the slots that clear and restore use themselves, so a change
    // of the current view would be noticed.
    settings_get()->current_view = 6;
    pst_view_restore();  // nothing parked yet
    EXPECT_TRUE(frames_of(peer).empty());

    pst_view_clear();
    EXPECT_TRUE(pst_view_is_cleared());
    // Clearing first parks the preset in slot 14 with a save frame, then recalls slot 15. The
    // other order would park the view just recalled and lose the one to be restored.
    EXPECT_EQ(frames_of(peer), (std::vector<Data4>{{26, 1, 14, 0}, {24, 15, 0, 0}, {0, 1, 0, 0}}));
    EXPECT_EQ(current_view_get(), 6);

    pst_view_restore();
    EXPECT_EQ(frames_of(peer), (std::vector<Data4>{{24, 14, 0, 0}, {0, 1, 0, 0}}));
    EXPECT_EQ(current_view_get(), 6);
    // A restore uses up the parked view, so a second one in a row sends nothing.
    pst_view_restore();
    EXPECT_TRUE(frames_of(peer).empty());
}

TEST_F(StoredViews, ClearedMeansNothingOn) {
    ViewSave* v = view_working_copy_get();
    v->layer_alpha[0] = v->layer_alpha[1] = 0;
    v->background_on = v->still_on = v->logo_on = 0;
    EXPECT_TRUE(pst_view_is_cleared());
    // One item is enough to make the view count as not cleared; the logo and the second layer are
    // each tried alone.
    v->logo_on = 1;
    EXPECT_FALSE(pst_view_is_cleared());
    v->logo_on = 0;
    v->layer_alpha[1] = 255;
    EXPECT_FALSE(pst_view_is_cleared());
}

TEST_F(StoredViews, EmptyFlagsFromTheMixer) {
    // The answer repeats the request's slot in d2 and carries the flag in d3. Only slots 2 and 7
    // are reported empty.
    peer.respond(104, 27, [](const PeerFrame& request) {
        PeerAnswer a;
        a.d0 = 27;
        a.d1 = request.frame.d1;
        a.d2 = request.frame.d2;
        a.d3 = request.frame.d2 == 2 || request.frame.d2 == 7 ? 1 : 0;
        return a;
    });
    view_empty_flags_read_all();
    for (int v = 0; v < kStoredViews; ++v)
        EXPECT_EQ(view_is_empty(v), v == 2 || v == 7 ? 1 : 0) << v;
    const auto asked = peer.received(104, 27);
    ASSERT_EQ(asked.size(), 16u);
    EXPECT_EQ(data_of(asked[15]), (Data4{27, 1, 15, 0}));

    peer.clear_received();
    // A slot out of range counts as empty and is not asked for. It is not wrapped either: 20
    // modulo 16 is 4, whose flag was just read as 0.
    EXPECT_EQ(view_is_empty(20), 1);
    EXPECT_EQ(view_empty_query(20), 1);
    EXPECT_TRUE(frames_of(peer).empty());
}

TEST(StoredViewFiles, ClearRemovesEveryViewFile) {
    testing_support::SandboxRoot root;
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    for (int v : {0, 9, 15}) {
        char name[16];
        std::snprintf(name, sizeof name, "view%d.sav", v);
        ASSERT_EQ(write_file_whole(name, "x", 1), 1);
    }
    // A file that is not a view, to show that the clearing goes by name and leaves other saved
    // files in place.
    ASSERT_EQ(write_file_whole("save0.sav", "x", 1), 1);
    view_files_clear();
    for (int v : {0, 9, 15}) {
        char name[16];
        std::snprintf(name, sizeof name, "view%d.sav", v);
        char byte;
        EXPECT_EQ(read_file_whole(name, &byte, 1), 0u) << name;
    }
    char byte;
    EXPECT_EQ(read_file_whole("save0.sav", &byte, 1), 1u);
}

TEST_F(StoredViews, SaveRequestAndCameraPresetsAlone) {
    // Unlike pst_view_save, the bare request sends the same kind of save frame but leaves the
    // current view and the cameras alone.
    view_save_request(5);
    EXPECT_EQ(frames_of(peer), (std::vector<Data4>{{26, 1, 5, 0}}));
    EXPECT_EQ(current_view_get(), 0);
    EXPECT_TRUE(cam1.received().empty());
    EXPECT_TRUE(cam2.received().empty());

    pst_camera_presets_save(4);
    pst_camera_presets_recall(6);
    // Queued on the camera thread, in order.
    ASSERT_TRUE(camera_jobs_wait_idle(30000));
    EXPECT_EQ(presets_of(cam1),
              (std::vector<std::string>{preset_packet(true, 4), preset_packet(false, 6)}));
    EXPECT_EQ(presets_of(cam2),
              (std::vector<std::string>{preset_packet(true, 4), preset_packet(false, 6)}));
    EXPECT_TRUE(frames_of(peer).empty());
}

// The file functions share one view buffer that outlives each test, so it is blanked before every
// test.
class StoredViewFileOps : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        *view_file_buffer() = ViewSave{};
    }
    testing_support::SandboxRoot root_;
};

TEST_F(StoredViewFileOps, WriteSetsTheMarkerAndReadsBackWhole) {
    view_file_buffer()->logo_on = 1;
    ASSERT_EQ(view_file_write(4), 1);
    std::string file = root_.read(
        "run/media/udisk-mmcblk0p1/sddata/variva"
        "view4.sav");
    // The file is the plain memory image of ViewSave, so a change to the struct's layout also
    // changes the file format; the marker must stay at byte 236.
    ASSERT_EQ(file.size(), sizeof(ViewSave));
    uint32_t marker;
    std::memcpy(&marker, file.data() + 236, 4);
    EXPECT_EQ(marker, kViewFileMarker);

    *view_file_buffer() = ViewSave{};
    // The buffer was blanked after the write, so the logo flag can only have come from the file.
    EXPECT_EQ(view_file_read(4), 1);
    EXPECT_EQ(view_file_buffer()->logo_on, 1);

    EXPECT_EQ(view_file_write(16), 0);  // no such slot
    EXPECT_EQ(view_file_read(16), 0);
    EXPECT_EQ(view_file_read(7), 0);  // no file
}

TEST_F(StoredViewFileOps, ShortFileDoesNotCountAndLeavesTheBuffer) {
    // 100 bytes cannot hold a view, as the marker alone ends at byte 240. The length has to be
    // checked before the buffer is touched, or the 0x7f bytes would replace what it holds.
    ASSERT_EQ(write_file_whole("view2.sav", std::string(100, '\x7f').data(), 100), 1);
    view_file_buffer()->still_on = 3;
    EXPECT_EQ(view_file_read(2), 0);
    EXPECT_EQ(view_file_buffer()->still_on, 3);
    EXPECT_EQ(view_file_buffer()->header[0], 0);
}

TEST_F(StoredViewFileOps, LoadFallsBackToTheWorkingCopy) {
    view_working_copy_get()->background_on = 1;
    // The buffer starts blank and slot 9 has no file, so the 1 found in it must come from the
    // working copy.
    view_file_load(9);  // no file
    EXPECT_EQ(view_file_buffer()->background_on, 1);
    // The working copy is shared with other tests, so the flag is put back.
    view_working_copy_get()->background_on = 0;
}

TEST_F(StoredViewFileOps, DefaultViewFromTheProgramView) {
    settings_pgm_view_get()->layers[1].source = 4;
    // Leftovers in the buffer: the build has to overwrite the header and the layer alpha, not just
    // fill in the layers from the program view.
    view_file_buffer()->header[0] = 9;
    view_file_buffer()->layer_alpha[0] = 255;
    view_default_build();
    const ViewSave* b = view_file_buffer();
    EXPECT_EQ(b->layers[1].source, 4);
    EXPECT_EQ((std::vector<int>{b->layer_alpha_pos[0], b->layer_alpha_pos[1], b->layer_alpha_pos[2],
                                b->layer_alpha_pos[3]}),
              (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(b->layer_alpha[0], 0);
    EXPECT_EQ(b->header[0], 0);
    EXPECT_EQ(b->marker, kViewFileMarker);
}

TEST_F(StoredViewFileOps, LayersOffOnlyForAWholeFileWithBothOff) {
    view_default_build();
    ASSERT_EQ(view_file_write(1), 1);
    EXPECT_TRUE(view_file_layers_off(1));
    // One layer on is enough for a false result. A missing file gives false as well, so false does
    // not prove that a layer is on.
    view_file_buffer()->layer_alpha[1] = 255;
    ASSERT_EQ(view_file_write(1), 1);
    EXPECT_FALSE(view_file_layers_off(1));
    EXPECT_FALSE(view_file_layers_off(12));  // no file
}
