// The NDI|HX output against the in-process NDI network: names, frame descriptions, headers, the
// lists, start/stop ordering and the asynchronous-send contract.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/logger.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

std::string g_address;  // "" makes the look-up fail

// On failure the caller's string is left as it was, so clearing an old address is up to the code
// that asked for it.
int fake_lookup(const char*, std::string& address) {
    if (g_address.empty()) return -1;
    address = g_address;
    return 0;
}

// The NAL byte sits at index 4 behind the start code 00 00 00 01, so the size must be at least 5.
// Tests vary the size to tell units apart.
std::vector<uint8_t> tx_unit_with_nal(uint8_t nal, size_t size = 64) {
    std::vector<uint8_t> unit(size, 0xAB);
    unit[0] = unit[1] = unit[2] = 0;
    unit[3] = 1;
    unit[4] = nal;
    return unit;
}

const char* kVideoSend = "NDIlib_send_send_video_scatter_async";
const char* kAudioSend = "NDIlib_send_send_audio_scatter";

class NdiHxTx : public ::testing::Test {
  protected:
    void SetUp() override {
        ndi_sim::reset();
        logger_instance().set_path(root_.path() + "/vaskolt.log");
        g_address = "192.0.2.20";
        ndi_hx_set_address_lookup(fake_lookup);
        // The configuration is one shared instance, so the picture is set again for every test;
        // some tests change fps or rely on 1280x720.
        cfg_common_t& common = config_ctrl::instance()->cfg_common;
        common.wight = 1280;
        common.height = 720;
        common.fps = 30;
    }
    void TearDown() override {
        // The hold must go before the stop. If a test ended early with a call still held in the
        // network, the stop would wait for a thread that cannot finish.
        ndi_sim::set_hold(false);
        ndi_push_stop();
        ndi_hx_set_address_lookup(nullptr);
        logger_instance().set_path("");
        // After a stop no sender may be left, whatever the test did before.
        EXPECT_EQ(ndi_sim::live_senders(), 0);
    }
    // ndi_push_start returns before the sender exists, because another thread creates it; units
    // pushed before the status turns 1 are discarded. A failed ASSERT in here leaves only this
    // helper, not the calling test.
    void start_running() {
        std::string address;
        ASSERT_EQ(ndi_push_start(address), 0);
        ASSERT_TRUE(wait_until([] { return ndi_tx_status() == 1; }));
    }
    static void push(const std::vector<uint8_t>& unit) {
        ndi_tx_push_video(unit.data(), static_cast<uint32_t>(unit.size()), 1280, 720, 0);
    }
    testing_support::SandboxRoot root_;
};

TEST_F(NdiHxTx, SourceIsNamedAfterTheAddressOrPlainWithoutOne) {
    struct Case {
        std::string address, name, printed;
    };
    const Case cases[] = {
        {"192.168.1.20", "PEMO-DAX-192.168.1.20", "NDI ip:192.168.1.20\n"},
        {"", "PEMO-DAX", ""},
    };
    for (const Case& c : cases) {
        ndi_sim::reset();
        g_address = c.address;
        // The old text shows that a start overwrites the caller's string even when the look-up
        // fails; the second case expects it back empty.
        std::string address = "stale";
        ::testing::internal::CaptureStdout();
        // A failed look-up is no failed start: the result is 0 either way, and only the source
        // name loses its address part.
        EXPECT_EQ(ndi_push_start(address), 0);
        ASSERT_TRUE(ndi_sim::wait_for_calls("NDIlib_send_create_v2", 1, 5000));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(address, c.address);
        const auto creates = ndi_sim::calls_of("NDIlib_send_create_v2");
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].source, c.name);
        EXPECT_TRUE(creates[0].groups_null);
        EXPECT_TRUE(creates[0].clock_video && creates[0].clock_audio);
        EXPECT_NE(creates[0].config.find("\n\t\t\"machinename\": \"VasKolt\""), std::string::npos);
        if (c.printed.empty())
            EXPECT_EQ(out.find("NDI ip:"), std::string::npos);
        else
            EXPECT_NE(out.find(c.printed), std::string::npos);
        // Stopped in each pass, so that the next one creates a new sender under its own name.
        ndi_push_stop();
    }
}

TEST_F(NdiHxTx, FrameRateIsTheWholeFpsOverOne) {
    for (int fps : {60, 25}) {
        ndi_sim::reset();
        // Changed while the output is stopped, so each start sees its own rate; 25 must arrive as
        // 25/1.
        config_ctrl::instance()->cfg_common.fps = fps;
        start_running();
        push(tx_unit_with_nal(0x67));
        ASSERT_TRUE(ndi_sim::wait_for_calls(kVideoSend, 1, 5000));
        const auto sends = ndi_sim::calls_of(kVideoSend);
        ASSERT_FALSE(sends.empty());
        EXPECT_EQ(sends[0].frame_rate_n, fps);
        EXPECT_EQ(sends[0].frame_rate_d, 1);
        EXPECT_EQ(sends[0].xres, 1280);
        EXPECT_EQ(sends[0].yres, 720);
        EXPECT_EQ(sends[0].frame_fourcc, kNdiFourccH264);
        ndi_push_stop();
    }
}

TEST_F(NdiHxTx, VideoHeadersFlagKeyUnitsAndRecordsAlternate) {
    start_running();
    // Only 0x67 and 0x40 set the flag here. 0x65 does not, although the gated queues' key test
    // accepts it, so the two rules must not be merged.
    const struct {
        uint8_t nal;
        uint32_t flags;
    } cases[] = {{0x67, 1}, {0x40, 1}, {0x41, 0}, {0x65, 0}};
    std::vector<std::vector<uint8_t>> units;
    for (const auto& c : cases) {
        // The sizes run 100, 101, 102, 103, so a swapped or cut unit shows up when the data is
        // compared.
        units.push_back(tx_unit_with_nal(c.nal, 100 + units.size()));
        push(units.back());
        ASSERT_TRUE(ndi_sim::wait_for_calls(kVideoSend, units.size(), 5000));
    }
    const auto sends = ndi_sim::calls_of(kVideoSend);
    ASSERT_EQ(sends.size(), 4u);
    for (size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i].flags, cases[i].flags);
        EXPECT_EQ(sends[i].fourcc, kNdiFourccH264);
        // Header and data only, as video carries no extra bytes; audio adds a third block for its
        // configuration.
        EXPECT_EQ(sends[i].block_count, 2);
        EXPECT_EQ(sends[i].extra_size, 0u);
        EXPECT_EQ(sends[i].data, units[i]);
        EXPECT_EQ(sends[i].timecode, sends[i].dts);
        EXPECT_LE(sends[i].dts, sends[i].pts);
        // Two records take turns: sends 0 and 2 share one, 1 and 3 the other, and the modulo wraps
        // the last index round to the first ones. An asynchronous send returns while the network
        // still reads the frame, so the next frame must go into the other record.
        EXPECT_NE(sends[i].data_block, sends[(i + 1) % 4].data_block);
        EXPECT_EQ(sends[i].data_block, sends[(i + 2) % 4].data_block);
        EXPECT_EQ(sends[i].header_block, sends[(i + 2) % 4].header_block);
    }
    EXPECT_TRUE(ndi_sim::violations().empty());
}

TEST_F(NdiHxTx, AudioFramesCarryTheAacConfigAt48kStereo) {
    start_running();
    const std::vector<uint8_t> silent = {0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C};
    // Frames of 300 and 6 bytes: the short one must go out with its own length and nothing left
    // over from the longer one.
    const std::vector<uint8_t> frame(300, 0x5A);
    ndi_tx_push_audio(frame.data(), static_cast<int32_t>(frame.size()));
    ASSERT_TRUE(ndi_sim::wait_for_calls(kAudioSend, 1, 5000));
    ndi_tx_push_audio(silent.data(), static_cast<int32_t>(silent.size()));
    ASSERT_TRUE(ndi_sim::wait_for_calls(kAudioSend, 2, 5000));
    const auto sends = ndi_sim::calls_of(kAudioSend);
    ASSERT_EQ(sends.size(), 2u);
    for (const auto& s : sends) {
        EXPECT_EQ(s.flags, 1u);
        EXPECT_EQ(s.fourcc, kNdiFourccAac);
        EXPECT_EQ(s.frame_fourcc, kNdiFourccAac);
        // In bits 00010 0011 0010 000: object type 2, rate index 3 for 48000 Hz, and 2 channels.
        // It has to agree with the sample rate and channel count checked below.
        EXPECT_EQ(s.extra, (std::vector<uint8_t>{0x11, 0x90}));
        EXPECT_EQ(s.block_count, 3);
        EXPECT_EQ(s.sample_rate, 48000);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.samples, 1024);
        EXPECT_EQ(s.timecode, s.dts);
    }
    EXPECT_EQ(sends[0].data, frame);
    EXPECT_EQ(sends[1].data, silent);
    EXPECT_NE(sends[0].data_block, sends[1].data_block);
}

TEST_F(NdiHxTx, EleventhWaitingFrameDropsTheOldest) {
    start_running();
    // With the network holding calls, both send threads get stuck in their first send and later
    // frames pile up in the lists.
    ndi_sim::set_hold(true);
    // The first unit and frame are taken by the send threads and held in the network.
    push(tx_unit_with_nal(0x41, 10));
    const std::vector<uint8_t> first_audio(10, 0);
    ndi_tx_push_audio(first_audio.data(), 10);
    // Two held calls mean one video and one audio frame have left the lists, so the counting below
    // starts from empty lists.
    ASSERT_TRUE(wait_until([] { return ndi_sim::held_calls() == 2; }));
    // Sizes 11 to 21 are pushed. The first ten fill a list, and the eleventh push, size 21, throws
    // out the oldest, size 11.
    for (int i = 1; i <= 11; ++i) {
        push(tx_unit_with_nal(0x41, 10 + i));
        const std::vector<uint8_t> audio(10 + i, 0);
        ndi_tx_push_audio(audio.data(), static_cast<int32_t>(audio.size()));
    }
    EXPECT_EQ(ndi_hx_video_waiting(), 10);
    EXPECT_EQ(ndi_hx_audio_waiting(), 10);
    ndi_sim::set_hold(false);
    // Eleven sends per kind: the one that was held and the ten that waited.
    ASSERT_TRUE(ndi_sim::wait_for_calls(kVideoSend, 11, 5000));
    ASSERT_TRUE(ndi_sim::wait_for_calls(kAudioSend, 11, 5000));
    // The size identifies the frame: index 0 is the held one of 10 bytes, index 1 has 11 + 1 = 12
    // and index 10 has 11 + 10 = 21, which also proves the order was kept.
    for (const char* function : {kVideoSend, kAudioSend}) {
        const auto sends = ndi_sim::calls_of(function);
        ASSERT_EQ(sends.size(), 11u) << function;
        EXPECT_EQ(sends[0].data_size, 10u);
        for (int i = 1; i < 11; ++i)  // the unit of size 11 was dropped
            EXPECT_EQ(sends[static_cast<size_t>(i)].data_size, static_cast<uint32_t>(11 + i));
    }
}

TEST_F(NdiHxTx, HandOversAllocateNothingWhileStoppedOrStarting) {
    const auto unit = tx_unit_with_nal(0x67);
    // Compared as a difference, since the counter may already have been raised by earlier tests.
    const uint64_t before = ndi_hx_handover_allocations();
    push(unit);
    ndi_tx_push_audio(unit.data(), 10);
    EXPECT_EQ(ndi_hx_handover_allocations(), before);

    ndi_sim::set_hold(true);  // the sender's creation waits: the output is starting
    std::string address;
    ndi_push_start(address);
    ASSERT_TRUE(wait_until([] { return ndi_sim::held_calls() == 1; }));
    // Status 0 covers starting as well as stopped, and a unit is refused without an allocation in
    // both states.
    EXPECT_EQ(ndi_tx_status(), 0);
    push(unit);
    ndi_tx_push_audio(unit.data(), 10);
    EXPECT_EQ(ndi_hx_handover_allocations(), before);
    ndi_sim::set_hold(false);
    ASSERT_TRUE(wait_until([] { return ndi_tx_status() == 1; }));
    push(unit);
    // One accepted unit costs exactly one allocation.
    EXPECT_EQ(ndi_hx_handover_allocations(), before + 1);
}

TEST_F(NdiHxTx, ShortUnitsAreNotKeyAndOversizedAudioIsDropped) {
    start_running();
    // There is no byte at index 4 to judge, so the unit goes out with flag 0 rather than being
    // discarded.
    const std::vector<uint8_t> short_unit = {0, 0, 0, 7};
    push(short_unit);
    ASSERT_TRUE(ndi_sim::wait_for_calls(kVideoSend, 1, 5000));
    EXPECT_EQ(ndi_sim::calls_of(kVideoSend)[0].flags, 0u);
    // 51200 bytes is the largest audio frame accepted. The longer one is pushed first, so if it
    // got through it would be recorded before the one that fits.
    const std::vector<uint8_t> too_long(51201, 1), fits(51200, 2);
    ndi_tx_push_audio(too_long.data(), static_cast<int32_t>(too_long.size()));
    ndi_tx_push_audio(fits.data(), static_cast<int32_t>(fits.size()));
    ASSERT_TRUE(ndi_sim::wait_for_calls(kAudioSend, 1, 5000));
    // An empty list alone does not prove that the last send is over. The stop that follows waits
    // for the threads, so the count of one is final.
    ASSERT_TRUE(wait_until([] { return ndi_hx_audio_waiting() == 0; }));
    ndi_push_stop();
    const auto sends = ndi_sim::calls_of(kAudioSend);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].data_size, 51200u);
}

TEST_F(NdiHxTx, StopDuringStartUpEndsTheStartingSender) {
    ndi_sim::set_hold(true);  // creation waits in the network
    std::string address;
    ndi_push_start(address);
    ASSERT_TRUE(wait_until([] { return ndi_sim::held_calls() == 1; }));
    // The stop may have to wait for the creation still held in the network, so it runs on its own
    // thread while this one lifts the hold. Called here with the hold still on, it could block for
    // good.
    std::thread stopper([] { ndi_push_stop(); });
    ndi_sim::set_hold(false);
    stopper.join();
    EXPECT_EQ(ndi_tx_status(), 0);
    EXPECT_EQ(ndi_sim::live_senders(), 0);
    // The sender whose creation was under way is destroyed once, neither leaked nor destroyed
    // twice.
    EXPECT_EQ(ndi_sim::call_count("NDIlib_send_destroy"), 1u);
    ndi_push_start(address);  // and a new start works
    ASSERT_TRUE(wait_until([] { return ndi_tx_status() == 1; }));
    EXPECT_EQ(ndi_sim::most_live_senders(), 1);
}

TEST_F(NdiHxTx, RestartThreadStartsTheSenderWithTheEncodedStreamPicture) {
    start_running();
    // Differs on purpose from the configured 1280x720 at 30, so the figures printed below can only
    // come from the noted stream format.
    ndi_hx_note_stream_format(1920, 1080, 50);
    // Cleared first, so the 1 read after the call is this restart's own mark.
    ndi_restart_done_clear();
    ::testing::internal::CaptureStdout();
    INIT_ndi_restart_Thread(nullptr);  // returns after about 3.1 s
    EXPECT_EQ(ndi_restart_done(), 1);
    ASSERT_TRUE(wait_until([] { return ndi_tx_status() == 1; }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("INIT_ndi_restart_Thread start\n"), std::string::npos);
    EXPECT_NE(out.find("task_mThread_ndi6 start W=1920 H=1080 fps=50\n"), std::string::npos);
    EXPECT_EQ(ndi_sim::most_live_senders(), 1);  // the old sender went first
    // Empties the call records but leaves the running sender alive, as the live count of 1 further
    // down shows. The wait below then counts only new sends.
    ndi_sim::reset();
    push(tx_unit_with_nal(0x67));
    ASSERT_TRUE(ndi_sim::wait_for_calls(kVideoSend, 1, 5000));
    const auto send = ndi_sim::calls_of(kVideoSend).back();
    // push() passes 1280x720, yet the frame says 1920: the description follows the format the
    // sender was started with, not the size given with each unit.
    EXPECT_EQ(send.xres, 1920);
    EXPECT_EQ(send.frame_rate_n, 50);
    EXPECT_EQ(ndi_sim::live_senders(), 1);
    // The mark stays at 1 until it is cleared explicitly; reading it does not reset it.
    EXPECT_EQ(ndi_hx_thread_up(), 1);
    ndi_hx_thread_up_clear();
    EXPECT_EQ(ndi_hx_thread_up(), 0);
}

TEST_F(NdiHxTx, StopWhileStoppedOnlyLogs) {
    ndi_push_stop();
    // Neither a flush nor a destroy may reach the network when there is no sender, though both log
    // lines are still written.
    EXPECT_EQ(ndi_sim::calls().size(), 0u);
    const std::string log = root_.read("vaskolt.log");
    EXPECT_NE(log.find("]ndi_push_stop\r\n"), std::string::npos);
    EXPECT_NE(log.find("]ndi_hx_tx_ctrl_uninit\r\n"), std::string::npos);
}

TEST_F(NdiHxTx, RestartFlushesAndDestroysTheOldSenderBeforeCreatingTheNew) {
    start_running();
    push(tx_unit_with_nal(0x67));
    ASSERT_TRUE(ndi_sim::wait_for_calls(kVideoSend, 1, 5000));
    EXPECT_EQ(ndi_push_restart(), 0);
    ASSERT_TRUE(wait_until([] { return ndi_tx_status() == 1; }));
    // Keeps only creations, destroys and calls with a null frame. The null frame is the flush that
    // makes the network let go of the last asynchronous buffer, so it must come before the
    // destroy.
    std::vector<std::string> order;
    for (const auto& c : ndi_sim::calls())
        if (c.function == "NDIlib_send_create_v2" || c.function == "NDIlib_send_destroy" ||
            c.null_frame)
            order.push_back(c.null_frame ? "flush" : c.function);
    EXPECT_EQ(order, (std::vector<std::string>{"NDIlib_send_create_v2", "flush",
                                               "NDIlib_send_destroy", "NDIlib_send_create_v2"}));
    EXPECT_EQ(ndi_sim::most_live_senders(), 1);
    const std::string calls_log =
        root_.read("tmp/ndi-send/PEMO-DAX-192.0.2.20/calls.log");  // fresh: the second sender's
    EXPECT_EQ(calls_log.rfind("NDIlib_send_create_v2", 0), 0u);
    EXPECT_EQ(calls_log.find("null"), std::string::npos);
    ndi_push_stop();
    // The two lines must follow each other directly, with no send in between: once flushed, the
    // sender gets no further frame before it is destroyed.
    EXPECT_NE(root_.read("tmp/ndi-send/PEMO-DAX-192.0.2.20/calls.log")
                  .find("NDIlib_send_send_video_scatter_async null\nNDIlib_send_destroy\n"),
              std::string::npos);
}

TEST_F(NdiHxTx, OversizedUnitStallsVideoWhileAudioGoesOn) {
    start_running();
    // One byte more than the 10485760 bytes (10 x 1024 x 1024) of the data buffer.
    std::vector<uint8_t> huge = tx_unit_with_nal(0x65, 10485761);
    ::testing::internal::CaptureStdout();
    push(huge);
    huge.clear();
    // clear() alone keeps the memory, so this really gives the block back. That is allowed right
    // after push() because the output works on its own copy.
    huge.shrink_to_fit();
    push(tx_unit_with_nal(0x67));
    const std::vector<uint8_t> audio(200, 1);
    ndi_tx_push_audio(audio.data(), 200);
    ASSERT_TRUE(ndi_sim::wait_for_calls(kAudioSend, 1, 5000));
    // The video loop has ended, so the second unit stays in the list and the count remains at 1.
    ASSERT_TRUE(wait_until([] { return ndi_hx_video_waiting() == 1; }));
    // Pushed after the stall was seen, to show that the audio thread is still sending.
    ndi_tx_push_audio(audio.data(), 200);
    ASSERT_TRUE(ndi_sim::wait_for_calls(kAudioSend, 2, 5000));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Error] The datalen of video than buffer(data:10485760, extra:10240)\n"),
              std::string::npos);
    for (const auto& c : ndi_sim::calls_of(kVideoSend))
        EXPECT_TRUE(c.null_frame);  // only the flush after the video loop ended
    // The status stays at 1 although no video goes out any more, so it does not tell whether both
    // loops are alive.
    EXPECT_EQ(ndi_tx_status(), 1);
}

TEST_F(NdiHxTx, NullSenderLeavesTheOutputOff) {
    ndi_sim::force_null_create(1);
    std::string address;
    // Still 0, because the creation fails later, on the output's own thread; callers learn of it
    // only from the status and the log.
    EXPECT_EQ(ndi_push_start(address), 0);
    ASSERT_TRUE(ndi_sim::wait_for_calls("NDIlib_send_create_v2", 1, 5000));
    // The failure is logged after the creation call returns, so waiting for the call alone could
    // read the log too early.
    ASSERT_TRUE(wait_until([&] {
        return root_.read("vaskolt.log").find("NDIlib_send_create_v2 failed") != std::string::npos;
    }));
    EXPECT_EQ(ndi_tx_status(), 0);
    const uint64_t before = ndi_hx_handover_allocations();
    push(tx_unit_with_nal(0x67));
    EXPECT_EQ(ndi_hx_handover_allocations(), before);
    ndi_push_stop();  // joins the ended thread
    // No sender was ever made, so the stop must not pass a null one to the destroy call.
    EXPECT_EQ(ndi_sim::call_count("NDIlib_send_destroy"), 0u);
}

// A sender that reuses one buffer for consecutive asynchronous frames breaks the contract.
TEST(NdiSendContract, OneBufferSenderTripsTheCheck) {
    testing_support::SandboxRoot root;
    ndi_sim::reset();
    NDIlib_send_create_t create;
    create.p_ndi_name = "one-buffer";
    NDIlib_send_instance_t sender = NDIlib_send_create_v2(&create, nullptr);
    ASSERT_NE(sender, nullptr);
    // 44 is the header's size and doubles as its version. The later values are flag 1, 64 data
    // bytes and no extra bytes, and they must match the block sizes listed below.
    NDIlib_compressed_packet_t header{44, kNdiFourccH264, 0, 0, 0, 1, 64, 0};
    std::vector<uint8_t> buffer = tx_unit_with_nal(0x67, 64);
    // A null pointer with size 0 ends the list.
    const uint8_t* blocks[] = {reinterpret_cast<const uint8_t*>(&header), buffer.data(), nullptr};
    const int sizes[] = {44, 64, 0};
    NDIlib_scatter_list_t scatter{blocks, sizes};
    NDIlib_video_frame_v2_t frame;
    NDIlib_send_send_video_scatter_async(sender, &frame, &scatter);
    EXPECT_TRUE(ndi_sim::violations().empty());
    buffer[10] ^= 0xFF;  // the next frame written over the one still in use
    // The change is noticed only here, because each asynchronous call checks the frame lent by the
    // call before it.
    NDIlib_send_send_video_scatter_async(sender, &frame, &scatter);
    const auto v = ndi_sim::violations();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NE(v[0].find("changed before the next call"), std::string::npos);
    // The null frame ends the loan of the second frame. The buffer was not touched since that
    // send, so no new violation is added.
    NDIlib_send_send_video_scatter_async(sender, nullptr, nullptr);
    EXPECT_EQ(ndi_sim::violations().size(), 1u);

    // A block freed while the network still holds it.
    auto* freed = static_cast<uint8_t*>(std::malloc(64));
    std::memcpy(freed, buffer.data(), 64);
    // The scatter list points at this array, so replacing the entry is enough for the next send to
    // use the new block.
    blocks[1] = freed;
    NDIlib_send_send_video_scatter_async(sender, &frame, &scatter);
    std::free(freed);
    // No flush stands between the send and the destroy, so the block still counts as lent; the
    // destroy makes the final check and the count goes from 1 to 2.
    NDIlib_send_destroy(sender);
    const auto after = ndi_sim::violations();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[1].find("before the destroy"), std::string::npos) << after[1];
}

TEST(NdiSendContract, MalformedScatterListsAreRecorded) {
    testing_support::SandboxRoot root;
    ndi_sim::reset();
    NDIlib_send_create_t create;
    create.p_ndi_name = "malformed";
    NDIlib_send_instance_t sender = NDIlib_send_create_v2(&create, nullptr);
    NDIlib_compressed_packet_t header{44, kNdiFourccH264, 0, 0, 0, 0, 8, 0};
    const uint8_t data[8] = {};
    // Each case breaks one rule: a version of 40 instead of 44, a header that announces 8 bytes
    // over a block of 7, and 4 extra bytes announced without a third block.
    struct Case {
        const char* name;
        NDIlib_compressed_packet_t header;
        int data_size;
        const char* expect;
    } cases[] = {
        {"version", {40, kNdiFourccH264, 0, 0, 0, 0, 8, 0}, 8, "version"},
        {"size", header, 7, "data block size"},
        {"extra", {44, kNdiFourccH264, 0, 0, 0, 1, 8, 4}, 8, "extra block"},
    };
    for (const Case& c : cases) {
        // Clears the violations so that v[0] belongs to this case; the sender made before the loop
        // stays usable.
        ndi_sim::reset();
        const uint8_t* blocks[] = {reinterpret_cast<const uint8_t*>(&c.header), data, nullptr};
        const int sizes[] = {44, c.data_size, 0};
        NDIlib_scatter_list_t scatter{blocks, sizes};
        NDIlib_video_frame_v2_t frame;
        // The synchronous call is used because the block arrays live only for this pass, and an
        // asynchronous send would still hold them after they are gone.
        NDIlib_send_send_video_scatter(sender, &frame, &scatter);
        const auto v = ndi_sim::violations();
        ASSERT_FALSE(v.empty()) << c.name;
        EXPECT_NE(v[0].find(c.expect), std::string::npos) << c.name << ": " << v[0];
    }
    NDIlib_send_destroy(sender);
}

TEST_F(NdiHxTx, StartRestartStopFromTwoThreadsNeverLeavesTwoSenders) {
    // Caps the stored call records, as the pusher sends without pause for the whole run.
    ndi_sim::set_kept_calls(64);
    std::atomic<bool> pushing{true};
    // Units keep arriving in every state, so the hand-over also races with sender creation and
    // destruction.
    std::thread pusher([&] {
        const auto unit = tx_unit_with_nal(0x67, 2000);
        while (pushing.load()) {
            push(unit);
            ndi_tx_push_audio(unit.data(), 300);
            std::this_thread::yield();
        }
    });
    auto cycles = [](int seed) {
        for (int i = 0; i < 500; ++i) {
            std::string address;
            // The seeds keep the threads one step apart in their sequence: for i = 0 one starts
            // while the other restarts, for i = 1 restart meets stop, for i = 2 stop meets start.
            switch ((i + seed) % 3) {
                case 0:
                    ndi_push_start(address);
                    break;
                case 1:
                    ndi_push_restart();
                    break;
                default:
                    ndi_push_stop();
                    break;
            }
        }
    };
    std::thread a(cycles, 0), b(cycles, 1);
    a.join();
    b.join();
    // The pusher ends only after both cycling threads, so it covers every state change they make.
    pushing = false;
    pusher.join();
    // Needed to settle the end state: the last step of a is a restart (499 % 3 = 1) and that of b
    // a stop (500 % 3 = 2), so which one finishes last decides whether a sender is still running.
    ndi_push_stop();
    EXPECT_EQ(ndi_sim::most_live_senders(), 1);
    EXPECT_EQ(ndi_sim::live_senders(), 0);
    EXPECT_EQ(ndi_tx_status(), 0);
    EXPECT_TRUE(ndi_sim::violations().empty());
    // Equal totals show that each sender created on the way was also destroyed, which the live
    // count at the end would not show for a double destroy.
    EXPECT_EQ(ndi_sim::call_count("NDIlib_send_create_v2"),
              ndi_sim::call_count("NDIlib_send_destroy"));
}

}  // namespace
