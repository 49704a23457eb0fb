// The mixer link against the fake peer on real shared memory: attach, requests and their
// time-outs, the status query, the board version and every answer the handler acts on.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/mixer_link_fixture.h"
#include "panelui/video/edid.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

using namespace mixer_testing;

namespace {

// Copies of the records that an answer can change, taken by value so that later writes do not
// reach them. A record missing here goes unwatched by the tests that expect nothing to change, so
// a new one has to be added to the struct, to snapshot() and to same() together.
struct Snapshot {
    UserSetting setting;
    ViewSave working;
    UserPref pref;
    devInfo info;
    uint8_t empty[kStoredViews];
};

Snapshot snapshot() {
    Snapshot s;
    s.setting = *settings_get();
    s.working = *view_working_copy_get();
    s.pref = *user_pref_record();
    s.info = *dev_info_get();
    // The flags are read through view_is_empty, one byte per stored view, so that they can be
    // compared like the records.
    for (int v = 0; v < kStoredViews; ++v)
        s.empty[v] = static_cast<uint8_t>(view_is_empty(v));
    return s;
}

// Compares byte for byte, so a stray write to a field that no test names still counts as a
// difference.
bool same(const Snapshot& a, const Snapshot& b) {
    return std::memcmp(&a.setting, &b.setting, sizeof a.setting) == 0 &&
           std::memcmp(&a.working, &b.working, sizeof a.working) == 0 &&
           std::memcmp(&a.pref, &b.pref, sizeof a.pref) == 0 &&
           std::memcmp(&a.info, &b.info, sizeof a.info) == 0 &&
           std::memcmp(a.empty, b.empty, sizeof a.empty) == 0;
}

uint8_t sum_of(const std::vector<uint8_t>& data) {
    // Adds up in a wider type and keeps the low byte, the sum that ends an EDID payload: 200 + 100
    // = 300 gives 44. An empty vector gives 0.
    unsigned sum = 0;
    for (uint8_t b : data)
        sum += b;
    return static_cast<uint8_t>(sum);
}

}  // namespace

TEST_F(MixerLinkTest, AttachEmptiesRingsThatAPeerLeftFull) {
    // The fixture has attached already. Detaching makes the attach below a fresh one that has to
    // cope with the noise.
    mixer_link_detach();
    peer.fill_rings_with_noise();
    // Guards the test itself: had the ring been empty already, the zero indices below would prove
    // nothing.
    ASSERT_NE(peer.to_panel().write, peer.to_panel().read);
    ASSERT_TRUE(mixer_link_attach());
    // Both directions must be emptied: old bytes towards the panel could pass for answers, and old
    // bytes towards the peer would run into the first frame.
    for (ByteRing* ring : {&peer.to_panel(), &peer.from_panel()}) {
        EXPECT_EQ(ring->write, 0u);
        EXPECT_EQ(ring->read, 0u);
        EXPECT_EQ(ring->end, 4095u);
    }
    // The first frame after the attach reaches the peer whole.
    EXPECT_TRUE(link_send_a53(120, 6, 3, 0, 0));
    peer.pump();
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.bad_frames(), 0);
    // Numbering starts at 1 after an attach.
    EXPECT_EQ(peer.received()[0].frame.serial, 1);
}

TEST(MixerLinkAttach, UnusableKeysAreReportedNotFatal) {
    // A key folder that cannot exist (below a file), and a segment of the wrong size under the
    // right key; the folders are named as the device sees them.
    testing_support::SandboxRoot root;
    root.write("tmp/a-file", "");
    mixer_link_key_path_set("/tmp/a-file/keys");
    EXPECT_FALSE(mixer_link_attach());

    root.write("tmp/keys/.keep", "");
    // ftok needs an existing path, which is why the folder is filled first. device_path turns the
    // device's name for it into the sandbox path, so that this key is the one the attach works
    // out.
    const key_t key = ftok(host::device_path("/tmp/keys").c_str(), kMixerKeyIdIncoming);
    ASSERT_NE(key, -1);
    // IPC_EXCL makes the call fail if the key is taken, and the test then skips instead of
    // touching a segment it does not own. shmget refuses a request for more bytes than an existing
    // segment holds, so 100 bytes are enough to make the attach fail.
    const int small = shmget(key, 100, IPC_CREAT | IPC_EXCL | 0666);
    if (small == -1) GTEST_SKIP() << "key already in use";
    mixer_link_key_path_set("/tmp/keys");
    EXPECT_FALSE(mixer_link_attach());
    EXPECT_FALSE(mixer_link_attached());
    // A System V segment outlives its process and has to be removed explicitly.
    shmctl(small, IPC_RMID, nullptr);
    mixer_link_key_path_set("");
}

// Segments a killed run or an ended control program left under a sandbox's keys are taken over
// by the fake peer; one still attached is not.
TEST(FakeMixerPeerSegments, LeftOverSegmentsAreTakenOverAndLiveOnesAreNot) {
    testing_support::TempDir dir;
    const key_t key = ftok(dir.path().c_str(), kMixerKeyIdIncoming);
    ASSERT_NE(key, -1);
    // A child makes the segment and ends, which leaves it without a living creator and without an
    // attachment, as after a killed run.
    const pid_t maker = fork();
    // _exit keeps the child from running the test program's exit handlers. Status 1 tells the
    // parent that the segment could not be made.
    if (maker == 0) _exit(shmget(key, 4112, IPC_CREAT | IPC_EXCL | 0666) == -1 ? 1 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    if (WEXITSTATUS(status) != 0) GTEST_SKIP() << "key already in use";
    {
        // The inner scope ends this peer before the second half, whose IPC_EXCL creation under the
        // same key works only once the segment is gone.
        FakeMixerPeer peer(dir.path());
        EXPECT_TRUE(peer.ok());
    }
    const int live = shmget(key, 4112, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_NE(live, -1);
    // Held by a running process, the segment is in use now, and a second peer has to report that
    // through ok() instead of taking it.
    void* attached = shmat(live, nullptr, 0);
    ASSERT_NE(attached, reinterpret_cast<void*>(-1));
    {
        FakeMixerPeer peer(dir.path());
        EXPECT_FALSE(peer.ok());
    }
    shmdt(attached);
    shmctl(live, IPC_RMID, nullptr);
}

TEST(MixerLinkAttach, RelativeKeyFolderIsMadeWhereItIsNamed) {
    // A relative device root (scripts' "--root sandbox") names the key folder relative to the
    // working directory: its folders are made there, no stray folder beside them.
    testing_support::TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mixer_link_key_path_set("sandbox/tmp");
    // The outcome is gathered into flags and checked after the clean-up, when the segments are
    // removed and the working directory is back.
    const bool attached = mixer_link_attach();
    struct stat st;
    const bool made = stat("sandbox/tmp", &st) == 0 && S_ISDIR(st.st_mode);
    // A folder named after the first letter of the path would show that the path was cut in the
    // wrong place while its folders were made.
    const bool stray = stat("s", &st) == 0;
    // The keys come from a relative path, so this has to run before the directory is changed back.
    // shmget with size 0 and no flags finds a segment without making one. Removing one that is
    // still attached takes effect at its last detach, which follows below.
    for (int id : {kMixerKeyIdIncoming, kMixerKeyIdOutgoing}) {
        const key_t key = ftok("sandbox/tmp", id);
        const int segment = key == -1 ? -1 : shmget(key, 0, 0);
        if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
    }
    mixer_link_detach();
    mixer_link_key_path_set("");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(attached);
    EXPECT_TRUE(made);
    EXPECT_FALSE(stray);
}

TEST_F(MixerLinkTest, RequestToASilentPeerTimesOutByLinkState) {
    struct Case {
        bool up;
        uint64_t wait_ms;
    };
    // The link-down row comes first because the fixture starts with the link down. The second row
    // needs an answering peer to bring it up, hence set_silent(false) at the top of the loop.
    for (const Case c : {Case{false, 200}, Case{true, 3000}}) {
        SCOPED_TRACE(c.up ? "link up" : "link down");
        peer.set_silent(false);
        if (c.up) bring_link_up();
        ASSERT_EQ(mixer_link_up(), c.up);
        peer.set_silent(true);
        const uint64_t t0 = VirtualPeerClock::now();
        EXPECT_EQ(link_request_a53(104, 33, 0, 0, 0), 0u);
        const uint64_t spent = VirtualPeerClock::now() - t0;
        EXPECT_GE(spent, c.wait_ms);
        // The 20 ms allow for the steps in which the virtual clock moves during a wait.
        EXPECT_LT(spent, c.wait_ms + 20);
        EXPECT_FALSE(mixer_link_up());
    }
}

TEST_F(MixerLinkTest, RequestAnswerCarriesTheSerialAndItsDataBytes) {
    peer.respond_with(104, 33, 7, 41, 9);
    const uint32_t answer = link_request_a53(104, 33, 0, 0, 0);
    // The answer is packed with the sub in the lowest byte and d1, d2, d3 above it, here
    // 0x09290721. A result of 0 means a time-out, as in the test above.
    EXPECT_EQ(answer, 33u | 7u << 8 | 41u << 16 | 9u << 24);
    const auto sent = peer.received(104, 33);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].frame.serial, mixer_link_port().tx_serial);
    EXPECT_TRUE(mixer_link_up());
}

TEST_F(MixerLinkTest, SendsWhileDownNeverWait) {
    peer.set_silent(true);
    const uint64_t t0 = VirtualPeerClock::now();
    // 60 is well beyond the 29 unanswered frames that an up link lets through before it waits, so
    // that limit must not apply while the link is down.
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(link_send_a53(120, 8, static_cast<uint8_t>(i), 0, 0));
    EXPECT_EQ(VirtualPeerClock::now(), t0);
}

TEST_F(MixerLinkTest, BoardVersionKeepsOnlyZeroOrOne) {
    struct Step {
        uint8_t answer_d1;
        uint8_t kept;
    };
    // The first answer is out of range: the start value 1 stays.
    const Step steps[] = {{3, 1}, {0, 0}, {200, 0}, {1, 1}};
    for (const Step& s : steps) {
        peer.respond_with(16, 137, s.answer_d1, 0, 0);
        EXPECT_EQ(main_board_version_get(), s.kept) << "answer " << int(s.answer_d1);
    }
}

// A time-out is no version: the known one stays, and the next look-up asks again.
TEST_F(MixerLinkTest, BoardVersionIsKeptWhenTheMixerIsSilent) {
    // Starts from 0 and not from the start value 1, so that a fall back to the start value on a
    // time-out would show.
    peer.respond_with(16, 137, 0, 0, 0);
    EXPECT_EQ(main_board_version_get(), 0);
    peer.set_silent(true);
    main_CheckBoadVersion();
    EXPECT_EQ(main_board_version_get(), 0);
    peer.set_silent(false);
    peer.respond_with(16, 137, 1, 0, 0);
    EXPECT_EQ(main_board_version_get(), 1);
}

TEST_F(MixerLinkTest, StatusQueryEveryThreeSeconds) {
    struct Step {
        uint64_t at;
        bool sends;
    };
    // The period runs from the last send: 4000 is refused because it is just 1000 ms after the
    // send at 3000.
    for (const Step s : {Step{0, true}, Step{2999, false}, Step{3000, true}, Step{4000, false}}) {
        VirtualClock::set(start_ms + s.at);
        peer.clear_received();
        mixer_status_query_due();
        peer.pump();
        const auto frames = peer.received(241, 10);
        if (!s.sends) {
            EXPECT_TRUE(frames.empty()) << "at " << s.at;
            continue;
        }
        // Two frames make one query, one for each group of inputs: d1 = 0 covers inputs 0 to 3, d1
        // = 1 inputs 4 and 5.
        ASSERT_EQ(frames.size(), 2u) << "at " << s.at;
        EXPECT_EQ(frames[0].frame.d1, 0);
        EXPECT_EQ(frames[1].frame.d1, 1);
    }
}

// One event or answer frame, the field it must set and nothing else.
struct FieldCase {
    const char* name;
    uint8_t cmd, sub, d1, d2, d3;
    char record;  // 'S' UserSetting, 'W' working copy, 'P' UserPref
    // A byte offset into the record, not a member name, so the test also pins the layout: moving a
    // field in one of the records breaks its rows. The volume of channel 3 is at 887 + 3, and the
    // follow-video byte of input 6 at 520 + 32 * 6, with 32 bytes per input.
    size_t offset;
    size_t width;
    uint32_t expected;
};

TEST_F(MixerLinkTest, AnswerHandlerSetsExactlyItsField) {
    const FieldCase cases[] = {
        {"view write", 104, 24, 5, 0, 0, 'S', 396, 1, 5},
        {"view read", 104, 25, 7, 0, 0, 'S', 396, 1, 7},
        {"fan", 104, 42, 0, 80, 0, 'P', 41, 2, 0 | 80 << 8},
        {"fan read", 104, 43, 1, 30, 0, 'P', 41, 2, 1 | 30 << 8},
        // The output format held stays (the mixer is told it again, below).
        {"output format", 116, 1, 0, 12, 0, 'S', 156, 1, 76},
        {"custom width", 116, 23, 0, 0x00, 0x0F, 'S', 908, 4, 3840},
        {"custom height", 116, 23, 1, 0x38, 0x04, 'S', 912, 4, 1080},
        {"custom rate", 116, 23, 2, 30, 0, 'S', 916, 4, 30},
        {"port type", 119, 74, 1, 1, 0, 'S', 1453, 1, 1},
        {"port type read", 119, 75, 4, 1, 0, 'S', 1456, 1, 1},
        {"effect", 120, 6, 9, 0, 0, 'S', 402, 1, 9},
        {"effect read", 120, 7, 3, 0, 0, 'S', 402, 1, 3},
        {"test pattern", 125, 1, 0, 1, 0, 'S', 1458, 1, 1},
        {"volume", 129, 16, 3, 40, 0, 'S', 887 + 3, 1, 40},
        {"volume read", 129, 17, 12, 5, 0, 'S', 887 + 12, 1, 5},
        {"mix mask", 129, 20, 1, 0x34, 0x12, 'S', 900, 2, 0x1234},
        {"mix mask read", 129, 21, 0, 0x01, 0x00, 'S', 900, 2, 1},
        {"follow video", 129, 22, 6, 1, 0, 'S', 520 + 32 * 6, 1, 1},
        {"follow video 2", 129, 23, 0, 1, 0, 'S', 584, 1, 1},
        {"logo index", 146, 0, 3, 0, 0, 'W', 215, 1, 3},
        {"logo on", 146, 7, 1, 0, 0, 'W', 214, 1, 1},
        {"logo x", 146, 16, 0x34, 0x02, 0, 'W', 216, 2, 0x234},
        {"logo y", 146, 19, 0x10, 0x01, 0, 'W', 218, 2, 0x110},
        {"still index", 146, 33, 4, 0, 0, 'W', 221, 1, 4},
        {"still on", 146, 38, 1, 0, 0, 'W', 220, 1, 1},
        {"background index", 147, 1, 2, 0, 0, 'W', 227, 1, 2},
        {"background off", 147, 6, 0, 0, 0, 'W', 226, 1, 0},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, because the fields set by earlier rows stay set.
        const Snapshot before = snapshot();
        peer.inject_frame(c.cmd, c.sub, c.d1, c.d2, c.d3);
        poll();
        Snapshot after = snapshot();
        uint8_t* field = c.record == 'S'   ? reinterpret_cast<uint8_t*>(&after.setting)
                         : c.record == 'W' ? reinterpret_cast<uint8_t*>(&after.working)
                                           : reinterpret_cast<uint8_t*>(&after.pref);
        // Zeroed first, as a field may be narrower than four bytes. The copy fills the low bytes,
        // which relies on a little-endian host: d1 = 0x34 and d2 = 0x02 read back as 0x234.
        uint32_t value = 0;
        std::memcpy(&value, field + c.offset, c.width);
        EXPECT_EQ(value, c.expected);
        // Put the old bytes back: then nothing else may differ.
        const uint8_t* old = c.record == 'S'   ? reinterpret_cast<const uint8_t*>(&before.setting)
                             : c.record == 'W' ? reinterpret_cast<const uint8_t*>(&before.working)
                                               : reinterpret_cast<const uint8_t*>(&before.pref);
        std::memcpy(field + c.offset, old + c.offset, c.width);
        EXPECT_TRUE(same(before, after));
    }
}

// A mixer that reports another output format than the one the control program holds (what the
// engine runs, what the pages and the remote show) is told the held one again from the main loop,
// the custom words first for the custom format; one that reports the held format is sent nothing.
TEST_F(MixerLinkTest, AMixerReportingAnotherOutputFormatIsToldTheHeldOne) {
    struct Case {
        const char* what;
        uint8_t held;
        uint8_t reported;
        std::vector<std::vector<int>> sent;  // cmd, sub, d1, d2, d3 of each frame
    };
    const Case cases[] = {
        {"the same", 76, 76, {}},
        {"another", 10, 0, {{116, 0, 0, 10, 0}}},
        {"the custom format",
         124,
         76,
         {{116, 22, 0, 0, 5},
          {116, 22, 1, 208, 2},
          {116, 22, 2, 30, 0},
          {116, 22, 3, 0, 0},
          {116, 0, 0, 124, 0}}},
    };
    *custom_format_get() = CustomFormatWords{1280, 720, 30, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_get()->outputs[0].format_id = c.held;
        const OutputTimingSlot slot = settings_get()->outputs[0];
        peer.inject_frame(116, 1, 0, c.reported, 0);
        poll();
        // Handling the answer is not enough to send the held format; the timers have to run before
        // the peer has anything to read.
        run_timers_at(0);
        peer.pump();
        std::vector<std::vector<int>> sent;
        for (const PeerFrame& f : peer.received(116))
            sent.push_back({f.frame.cmd, f.frame.d0, f.frame.d1, f.frame.d2, f.frame.d3});
        EXPECT_EQ(sent, c.sent);
        // The reported format must not replace the held one, whichever of the two is sent
        // afterwards.
        EXPECT_EQ(std::memcmp(&settings_get()->outputs[0], &slot, sizeof slot), 0);
        peer.clear_received();
    }
}

TEST_F(MixerLinkTest, EmptyViewAnswersByKind) {
    settings_get()->current_view = 4;
    struct Case {
        uint8_t d1, d2, d3;
        int view;  // the flag that must change, -1 none
    };
    // d1 chooses which view is meant: 0 the current one, 4 here, so that d2 = 9 is ignored; 1 the
    // view in d2. With d1 = 2 no flag changes, although d2 = 11 would be a valid view.
    for (const Case c : {Case{0, 9, 1, 4}, Case{1, 9, 1, 9}, Case{2, 11, 1, -1}}) {
        stored_views_state_reset();
        peer.inject_frame(104, 27, c.d1, c.d2, c.d3);
        poll();
        for (int v = 0; v < kStoredViews; ++v)
            EXPECT_EQ(view_is_empty(v), v == c.view ? 1 : 0) << "d1 " << int(c.d1) << " view " << v;
    }
}

TEST_F(MixerLinkTest, PeerIndicesOutOfRangeChangeNothing) {
    struct Case {
        const char* name;
        uint8_t cmd, sub, d1, d2, d3;
    };
    // Most indices lie just past the last valid one or at 255, where a missing range check would
    // write into a neighbouring field or far beyond the array.
    const Case frames[] = {
        {"port type of input 6", 119, 74, 6, 1, 0},
        {"port type of input 255", 119, 75, 255, 1, 0},
        {"volume of channel 13", 129, 16, 13, 9, 0},
        {"volume of channel 255", 129, 17, 255, 9, 0},
        {"follow video of input 7", 129, 22, 7, 1, 0},
        {"follow video of input 255", 129, 22, 255, 1, 0},
        {"mix mask selector 2", 129, 20, 2, 0x55, 0x55},
        {"view 16", 104, 24, 16, 0, 0},
        {"empty flag of view 200", 104, 27, 1, 200, 1},
        {"effect 15", 120, 6, 15, 0, 0},
        {"custom format field 3", 116, 23, 3, 1, 1},
    };
    for (const Case& c : frames) {
        SCOPED_TRACE(c.name);
        const Snapshot before = snapshot();
        peer.inject_frame(c.cmd, c.sub, c.d1, c.d2, c.d3);
        poll();
        EXPECT_TRUE(same(before, snapshot()));
    }
    // 40 bytes are enough for each of the four subs, so it is the index 2 that gets the block
    // refused and not its length.
    const std::vector<uint8_t> block(40, 7);
    for (uint8_t sub : {0, 6, 10, 180}) {
        SCOPED_TRACE("241/" + std::to_string(sub) + " of index 2");
        const Snapshot before = snapshot();
        peer.inject_payload(241, sub, 2, block);
        poll();
        EXPECT_TRUE(same(before, snapshot()));
    }
}

TEST_F(MixerLinkTest, InputFormatAnswerUpdatesItsGroupAndReportsRealChanges) {
    std::vector<uint8_t> d(32);
    // The answer is grouped by kind and not by input: four status A bytes, four format ids, four
    // widths and four heights of two bytes each, low byte first, four rates and four status B
    // bytes. That makes 4 + 4 + 8 + 8 + 4 + 4 = 32.
    for (int k = 0; k < 4; ++k) {
        d[k] = static_cast<uint8_t>(0xA0 + k);    // status A
        d[4 + k] = static_cast<uint8_t>(10 + k);  // format id
        d[8 + 2 * k] = 0x80;                      // width 1920
        d[9 + 2 * k] = 0x07;
        d[16 + 2 * k] = 0x38;  // height 1080
        d[17 + 2 * k] = 0x04;
        d[24 + k] = static_cast<uint8_t>(50 + k);    // rate
        d[28 + k] = static_cast<uint8_t>(0xB0 + k);  // status B
    }
    UserSetting* s = settings_get();
    // Status C and D are not part of a 32-byte answer. The marks 0x11 and 0x22 show whether the
    // handler leaves them as they were.
    for (int i = 0; i < kVideoInputs; ++i) {
        s->inputs[i].status_c = 0x11;
        s->inputs[i].status_d = 0x22;
    }
    const InputFormatSlot untouched4 = s->inputs[4];
    peer.inject_payload(241, 10, 0, d);
    poll();
    EXPECT_EQ(link_answer_length(), 32u);
    for (int k = 0; k < 4; ++k) {
        const InputFormatSlot& slot = s->inputs[k];
        EXPECT_EQ(slot.format_id, 10 + k);
        EXPECT_EQ(slot.status_a, 0xA0 + k);
        EXPECT_EQ(slot.width, 1920);
        EXPECT_EQ(slot.height, 1080);
        EXPECT_EQ(slot.rate, 50 + k);
        EXPECT_EQ(slot.status_b, 0xB0 + k);
        EXPECT_EQ(slot.status_c, 0x11);
        EXPECT_EQ(slot.status_d, 0x22);
        EXPECT_EQ(page_pvw_input_format_label(k), input_format_text(k)) << k;
    }
    EXPECT_EQ(std::memcmp(&s->inputs[4], &untouched4, sizeof untouched4), 0);
    EXPECT_EQ(page_pvw_input_format_label(4), "");

    // The same values again, and a change of status B alone: no input reports a change.
    page_pvw_input_format_labels_clear();
    peer.inject_payload(241, 10, 0, d);
    // Status B is stored but does not count as a format change, so the cleared label has to stay
    // empty.
    d[28] = 0x01;
    peer.inject_payload(241, 10, 0, d);
    poll();
    poll();
    EXPECT_EQ(s->inputs[0].status_b, 0x01);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(page_pvw_input_format_label(k), "") << k;

    // Group 1 with 40 bytes: only inputs 4 and 5, status C and D too.
    std::vector<uint8_t> g(40, 0);
    // In the longer form status C starts at byte 32 and status D at byte 36. The group has room
    // for four inputs, but only 4 and 5 exist; its last two entries must be dropped.
    g[4] = 127;
    g[5] = 127;
    g[32] = 0x33;
    g[36] = 0x44;
    const InputFormatSlot input3 = s->inputs[3];
    peer.inject_payload(241, 10, 1, g);
    poll();
    EXPECT_EQ(s->inputs[4].format_id, 127);
    EXPECT_EQ(s->inputs[5].format_id, 127);
    EXPECT_EQ(s->inputs[4].status_c, 0x33);
    EXPECT_EQ(s->inputs[4].status_d, 0x44);
    EXPECT_EQ(std::memcmp(&s->inputs[3], &input3, sizeof input3), 0);
    // Format id 127 is shown as no input, whatever the size fields hold.
    EXPECT_EQ(page_pvw_input_format_label(4), "NO INPUT");
}

TEST_F(MixerLinkTest, PayloadAnswerLengthRules) {
    // A valid EDID answer first, so that every rejected answer can be seen to keep it.
    const std::vector<uint8_t> edid(kEdidTemplate, kEdidTemplate + kEdidSize);
    peer.inject_payload(241, 12, 0, edid);
    poll();
    ASSERT_EQ(link_edid_length(), 256u);
    ASSERT_EQ(link_answer_length(), 256u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // frame text and what follows
        uint32_t answer_length;
        uint32_t edid_length;
    };
    // d2 and d3 carry the payload length, low byte first, and the length includes the closing sum:
    // 0x01, 0x01 is 257, an EDID of 256 bytes and its sum.
    auto frame = [](uint8_t d2, uint8_t d3) {
        return FakeMixerPeer::frame_bytes(LinkFrame{0, 0, 241, 12, 0, d2, d3, 0});
    };
    auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> bad_sum = edid;
    bad_sum.push_back(static_cast<uint8_t>(sum_of(edid) + 1));
    // A rejected answer gives length 0 and keeps the EDID length of 256. A single byte is a sum
    // with no data before it, so 5 is wrong and 0 is right: the last row is a valid empty answer,
    // and it clears the EDID length.
    const Case cases[] = {
        {"no payload marker", frame(0xFF, 0xFF), 0, 256},
        {"length 0", frame(0, 0), 0, 256},
        {"length 1024", with(frame(0x00, 0x04), std::vector<uint8_t>(1024, 0)), 0, 256},
        {"bad sum", with(frame(0x01, 0x01), bad_sum), 0, 256},
        {"one byte not 0", with(frame(1, 0), {5}), 0, 256},
        {"short payload", with(frame(40, 0), std::vector<uint8_t>(10, 0)), 0, 256},
        {"one byte 0", with(frame(1, 0), {0}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.inject_raw(c.bytes);
        poll();
        EXPECT_EQ(link_answer_length(), c.answer_length);
        EXPECT_EQ(link_edid_length(), c.edid_length);
        // The parser is in step again for the next frame.
        peer.inject_frame(129, 16, 0, 33, 0);
        poll();
        EXPECT_EQ(settings_get()->audio_volume[0], 33);
        // Put back so that the 33 expected in the next row has to come from its own frame.
        settings_get()->audio_volume[0] = 100;
    }
}

TEST_F(MixerLinkTest, EdidReadGivesLengthBySize) {
    struct Case {
        size_t data;
        uint32_t edid_length;
    };
    // The EDID length counts whole 128-byte blocks while the answer length keeps the bytes
    // received: 200 bytes hold one block, 100 bytes hold none.
    for (const Case c : {Case{256, 256}, Case{200, 128}, Case{100, 0}}) {
        std::vector<uint8_t> data(kEdidTemplate, kEdidTemplate + c.data);
        peer.respond_with_payload(241, 12, data);
        edid_sync_read(1);
        EXPECT_EQ(link_answer_length(), c.data);
        EXPECT_EQ(link_edid_length(), c.edid_length) << c.data << " bytes";
        const auto sent = peer.received(241, 12);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().frame.d1, 1);
    }
    int w = 0, h = 0, rate = 0;
    edid_get(0, &w, &h, &rate);
    EXPECT_EQ(w, 3840);
    EXPECT_EQ(h, 2160);
    EXPECT_EQ(rate, 60);
}

TEST_F(MixerLinkTest, LayerStateAnswersFillPstAndPgm) {
    // 21 bytes: eight 16-bit words, low byte first, then freeze, flip, source, alpha and alpha
    // position. The scale position is signed, so 0xF6, 0xFF is -10 and a layer may start left of
    // the picture.
    std::vector<uint8_t> d = {0x10, 0,    0x20, 0,    0x80, 0x07, 0x38, 0x04, 0xF6, 0xFF, 0x3C,
                              0,    0x80, 2,    0x68, 1,    1,    1,    3,    200,  2};
    // Sub 0 fills the working copy and sub 6 the view in the settings; d1 is the layer in both.
    peer.inject_payload(241, 0, 1, d);
    poll();
    const ViewSave* w = view_working_copy_get();
    const LayerState& l = w->layers[1];
    EXPECT_EQ(l.crop_x, 16);
    EXPECT_EQ(l.crop_y, 32);
    EXPECT_EQ(l.crop_width, 1920);
    EXPECT_EQ(l.crop_height, 1080);
    EXPECT_EQ(l.scale_x, -10);
    EXPECT_EQ(l.scale_y, 60);
    EXPECT_EQ(l.scale_width, 640);
    EXPECT_EQ(l.scale_height, 360);
    EXPECT_EQ(l.freeze, 1);
    EXPECT_EQ(l.hflip, 1);
    EXPECT_EQ(l.source, 3);
    EXPECT_EQ(w->layer_alpha[1], 200);
    EXPECT_EQ(w->layer_alpha_pos[1], 2);

    const ViewSave pgm_before = *settings_view_get();
    peer.inject_payload(241, 6, 0, d);
    poll();
    EXPECT_EQ(settings_view_get()->layers[0].source, 3);
    EXPECT_EQ(settings_view_get()->layer_alpha[0], 200);
    EXPECT_EQ(
        std::memcmp(&settings_view_get()->layers[1], &pgm_before.layers[1], sizeof(LayerState)), 0);

    // A block one byte short is ignored rather than half applied.
    const Snapshot before = snapshot();
    d.pop_back();
    // Changes the first byte as well, since a handler that applied the block up to its missing end
    // would otherwise write the old values and go unnoticed.
    d[0] = 0x55;
    peer.inject_payload(241, 0, 0, d);
    peer.inject_payload(241, 6, 1, d);
    poll();
    poll();
    EXPECT_TRUE(same(before, snapshot()));
}

TEST_F(MixerLinkTest, SerialAndChromaAnswers) {
    // The field is filled with X first, so that the bytes a short answer does not cover can be
    // seen to stay. It is read back with an explicit length because its 20 characters need no
    // terminator.
    std::memcpy(dev_info_get()->serial, "XXXXXXXXXXXXXXXXXXXX", kSerialLength);
    dev_info_get()->serial_end = 9;
    peer.inject_payload(241, 68, 0, {'A', 'B', 'C', 'D'});
    poll();
    EXPECT_EQ(std::string(dev_info_get()->serial, kSerialLength), "ABCDXXXXXXXXXXXXXXXX");
    EXPECT_EQ(dev_info_get()->serial_end, 0);
    // 25 characters for a field of 20: the last five must be dropped.
    const std::string long_serial = "0123456789abcdefghijKLMNO";
    peer.inject_payload(241, 68, 0, std::vector<uint8_t>(long_serial.begin(), long_serial.end()));
    poll();
    EXPECT_EQ(std::string(dev_info_get()->serial, kSerialLength), long_serial.substr(0, 20));

    // 17 bytes: the switch, three reference colour bytes, the picker's x and y as words, three
    // picker colour bytes and three more words, low byte first.
    std::vector<uint8_t> c = {1, 10, 20, 30, 0x80, 0x07, 0x38, 0x04, 40, 50, 60, 5, 0, 7, 0, 9, 0};
    peer.inject_payload(241, 180, 1, c);
    poll();
    const ChromaKeyBlock& k = settings_get()->chroma_key;
    EXPECT_EQ(k.on, 1);
    EXPECT_EQ(k.reference_rgb[2], 30);
    EXPECT_EQ(k.picker_x, 1920);
    EXPECT_EQ(k.picker_y, 1080);
    EXPECT_EQ(k.picker_rgb[0], 40);
    EXPECT_EQ(k.edge_smoothing, 5);
    EXPECT_EQ(k.range, 7);
    EXPECT_EQ(k.spill, 9);

    const Snapshot before = snapshot();
    c.pop_back();
    // With the switch set to 0, a 16-byte block that was applied in part would turn the key off
    // and show in the snapshot.
    c[0] = 0;
    peer.inject_payload(241, 180, 0, c);
    poll();
    EXPECT_TRUE(same(before, snapshot()));
}

namespace {
std::string g_reply;
void keep_reply(const char* text, size_t length) {
    // Copies the text with its given length, so the test can look at it after the handler has
    // moved on.
    g_reply.assign(text, length);
}
}  // namespace

TEST_F(MixerLinkTest, EngineRepliesGoToTheirParser) {
    EngineReplyParsers parsers;
    parsers.push_state = keep_reply;
    // One parser is set and the others are left at their defaults, which the second half of the
    // test relies on.
    a53_engine_reply_parsers_set(parsers);
    const std::string json = "{\"isPush\":\"1\"}";
    std::vector<uint8_t> payload(json.begin(), json.end());
    // Counts in the frame's length but not in the text: the frame announces 15 bytes and the
    // parser must get the first 14.
    payload.push_back(0x61);
    auto frame = FakeMixerPeer::frame_bytes(
        LinkFrame{0, 0, 225, 1, 1, static_cast<uint8_t>(payload.size()), 0, 0});
    frame.insert(frame.end(), payload.begin(), payload.end());
    peer.inject_raw(frame);
    poll();
    EXPECT_EQ(g_reply, json);

    // A reply no parser is installed for is read and dropped: the next frame still counts.
    g_reply.clear();
    peer.inject_payload(225, 8, 0, {'{', '}'});
    peer.inject_frame(129, 16, 1, 44, 0);
    poll();
    poll();
    EXPECT_EQ(g_reply, "");
    EXPECT_EQ(settings_get()->audio_volume[1], 44);
}

// The payload of every 224, 225 and 241 frame is read by the handler, whatever the sub: a payload
// that holds frame text never reaches the frame parser.
TEST_F(MixerLinkTest, PayloadsOfEverySubAreReadNotParsed) {
    // A payload that is the text of a 129/16 frame setting channel 2's volume to 77, and its sum.
    std::vector<uint8_t> payload =
        FakeMixerPeer::frame_bytes(LinkFrame{0, 0, 129, 16, 2, 77, 0, 0});
    // The sum makes the payload valid, so it is read as a whole whichever sub carries it.
    payload.push_back(sum_of(payload));
    struct Case {
        uint8_t cmd, sub, d1;
    };
    const Case cases[] = {
        {224, 0, 0}, {224, 7, 3}, {225, 1, 5},  {225, 2, 0},
        {225, 4, 1}, {225, 9, 0}, {225, 8, 84}, {241, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cmd) << "/" << int(c.sub) << " d1 " << int(c.d1));
        // If the payload were parsed as a frame, this 10 would turn into 77.
        settings_get()->audio_volume[2] = 10;
        auto bytes = FakeMixerPeer::frame_bytes(
            LinkFrame{0, 0, c.cmd, c.sub, c.d1, static_cast<uint8_t>(payload.size()), 0, 0});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        peer.inject_raw(bytes);
        peer.inject_frame(129, 16, 1, 44, 0);
        // One poll has to get through the payload and the plain frame behind it. The 44 on channel
        // 1 shows that the parser resumed at the right byte.
        poll();
        EXPECT_EQ(settings_get()->audio_volume[2], 10);
        EXPECT_EQ(settings_get()->audio_volume[1], 44);
        settings_get()->audio_volume[1] = 0;
    }
}

TEST_F(MixerLinkTest, EdidAndRecordFormatWrites) {
    bring_link_up();
    edid_custom_write(1, 1920, 1080, 60);
    ResetDefaultEDID(0);
    record_formats_send();
    peer.pump();
    const auto edids = peer.received(240, 12);
    ASSERT_EQ(edids.size(), 2u);
    uint8_t custom[kEdidSize];
    // The expected bytes come from the same builder the write is named after, so this checks what
    // is sent and not the EDID's own content.
    edid_custom_build(1920, 1080, 60, custom);
    for (size_t i = 0; i < 2; ++i) {
        const PeerFrame& f = edids[i];
        // 0x01, 0x01 is the length 257: 256 EDID bytes and their sum. The first frame is for d1 =
        // 1 with the custom EDID, the second for d1 = 0 with the template.
        EXPECT_EQ(data_of(f), (Data4{12, i == 0 ? 1 : 0, 0x01, 0x01}));
        ASSERT_EQ(f.payload.size(), 257u);
        const uint8_t* expected = i == 0 ? custom : kEdidTemplate;
        EXPECT_EQ(std::memcmp(f.payload.data(), expected, kEdidSize), 0);
        EXPECT_EQ(f.payload[256], sum_of(std::vector<uint8_t>(expected, expected + kEdidSize)));
    }
    const auto formats = peer.received(240, 179);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(data_of(formats[0]), (Data4{179, 0, 25, 0}));
    ASSERT_EQ(formats[0].payload.size(), 25u);
    // Programme entry from encode channel 0 of the defaults: 3840 x 2160 at 60 from source 15.
    EXPECT_EQ(std::vector<uint8_t>(formats[0].payload.begin(), formats[0].payload.begin() + 6),
              (std::vector<uint8_t>{0x00, 0x0F, 0x70, 0x08, 60, 15}));
}

TEST_F(MixerLinkTest, PeerThatStopsAnsweringCostsOneFlowWait) {
    bring_link_up();
    peer.set_silent(true);
    // 29 unanswered frames go out at once; the 30th waits for the peer, then gives up.
    const uint64_t t0 = VirtualPeerClock::now();
    for (int i = 0; i < 29; ++i)
        ASSERT_TRUE(link_send_a53(129, 16, 0, static_cast<uint8_t>(i), 0));
    EXPECT_EQ(VirtualPeerClock::now(), t0);
    // The wait is the same 3000 ms that a request takes on an up link. When it ends the send fails
    // and marks the link down, which is what spares later sends the wait.
    EXPECT_FALSE(link_send_a53(129, 16, 0, 29, 0));
    const uint64_t waited = VirtualPeerClock::now() - t0;
    EXPECT_GE(waited, 3000u);
    EXPECT_LT(waited, 3020u);
    EXPECT_FALSE(mixer_link_up());
    // Down: further sends go out without waiting, requests wait 200 ms.
    const uint64_t t1 = VirtualPeerClock::now();
    EXPECT_TRUE(link_send_a53(129, 16, 0, 30, 0));
    EXPECT_EQ(VirtualPeerClock::now(), t1);
    // The peer answers again: the link comes back with its next frame.
    peer.set_silent(false);
    // The shift binds tighter than the mask, so this takes d1 of the answer, the version byte.
    EXPECT_EQ(link_request_a53(16, 137, 0, 0, 0) >> 8 & 0xFF, 1u);
    EXPECT_TRUE(mixer_link_up());
}
