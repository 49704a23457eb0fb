/*
 * Runs DecoderCtrl against a fake decoder application and a clock moved by hand, to check how a
 * channel is allocated, fed, stopped and used again. AllocDecodeChannel starts the application on
 * its own thread with an argument vector; the application raises consumer-ready, and from then on
 * pushed packets are queued. Packets leave through PopData or PopDataFor, and whoever pops one
 * gives it back with ReleasePacket. DecodeStop wakes blocked pops and returns after the run has
 * ended, so the tests can check the state straight after it.
 */
#include "mediacore/decoder/decoder_ctrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/runtime/logger.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

// Serves as an ordinary payload: the tests check its length, not its bytes.
const uint8_t kSps[] = {0, 0, 0, 1, 0x67, 0x64, 0, 31, 0xAC};

// A decoder application run by the controller: it records its argument vector, raises the
// consumer-ready flag when asked and either consumes packets or waits for the stop.
struct FakeDecoder {
    // Guards runs and consumed, which the decoder thread fills while the test thread looks on. The
    // switches below are atomics because tests flip them during a run.
    std::mutex lock;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<uint8_t>> consumed;
    // Runs now inside run(). Reading 0 straight after DecodeStop shows that the stop waited for
    // the thread.
    std::atomic<int> running{0};
    std::atomic<bool> set_ready{true};
    std::atomic<bool> consume{false};
    std::atomic<bool> return_now{false};
    // A value other than zero, so the test can recognise it in the controller's log line.
    int result = 7;

    // Stays in the loop until the channel is no longer allocated or return_now is set. The
    // arguments are recorded and running is raised before consumer-ready, so a test that has
    // waited for ready can count on both.
    int run(DecoderCtrl* ctrl, int argc, char** argv) {
        // Word 7 is the value after --chID in the vector that the controller builds.
        const int index = std::atoi(argv[7]);
        {
            std::lock_guard<std::mutex> guard(lock);
            runs.emplace_back(argv, argv + argc);
        }
        ++running;
        if (set_ready) ctrl->SetConsumerReady(index);
        while (!return_now && ctrl->Allocated(index)) {
            if (!consume) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            DecodePacket* packet = ctrl->PopData(index);
            // Null means the wait was ended, usually by a stop; going round again lets the loop
            // condition decide.
            if (!packet) continue;
            {
                std::lock_guard<std::mutex> guard(lock);
                // Copies the bytes while the packet is still owned here; the release below ends
                // their life.
                consumed.emplace_back(packet->data, packet->data + packet->size);
            }
            ReleasePacket(&packet);
        }
        --running;
        return result;
    }
    size_t run_count() {
        std::lock_guard<std::mutex> guard(lock);
        return runs.size();
    }
};

class DecoderCtrlTest : public ::testing::Test {
  protected:
    // Sends the log to a file in the test's own directory so its lines can be searched. The
    // callback reads ctrl_ when a run starts, not when it is built, so it is valid although ctrl_
    // is still being assigned here.
    void SetUp() override {
        logger_instance().set_path(root_.path() + "/vaskolt.log");
        ctrl_ = std::make_unique<DecoderCtrl>(
            [this](int argc, char** argv) { return app_.run(ctrl_.get(), argc, argv); },
            [this] { return clock_ms_.load(); });
        ctrl_->StartQueues();
    }
    // Both channels are stopped before the controller is destroyed, because a run uses the
    // controller until it returns. The log path is cleared before the directory goes away.
    void TearDown() override {
        ctrl_->DecodeStop(0);
        ctrl_->DecodeStop(1);
        ctrl_.reset();
        logger_instance().set_path("");
    }
    // Allocates and waits until the fake decoder raised consumer-ready.
    void start(int index, int fps = 30) {
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(ctrl_->AllocDecodeChannel(index, 1280, 720, fps, 31), 0);
        ASSERT_TRUE(wait_until([&] { return ctrl_->ConsumerReady(index); }));
    }
    std::string log() { return root_.read("vaskolt.log"); }

    testing_support::TempDir root_;
    FakeDecoder app_;
    // Milliseconds as the controller sees them. Tests advance it by hand, so waiting periods are
    // checked without sleeping.
    std::atomic<int64_t> clock_ms_{100000};
    // Declared last so that it is destroyed first, while the fake decoder and the clock its
    // callbacks use still exist.
    std::unique_ptr<DecoderCtrl> ctrl_;
};

// The controller adds 10 to the requested rate, and 0 is no exception: 25 gives 35, 0 gives 10, 59
// gives 69. The log line shows the raised rate too.
TEST_F(DecoderCtrlTest, ArgumentVectorAndLogCarryTheRatePlusTen) {
    struct Case {
        int fps;
        const char* text;
    };
    for (const Case& c : {Case{25, "35"}, Case{0, "10"}, Case{59, "69"}}) {
        SCOPED_TRACE(c.fps);
        app_.runs.clear();
        ASSERT_EQ(ctrl_->AllocDecodeChannel(1, 1920, 1080, c.fps, 42), 0);
        ASSERT_TRUE(wait_until([&] { return app_.run_count() == 1; }));
        const std::vector<std::string> expected = {"",
                                                   "-avc",
                                                   "-in",
                                                   "test.h264",
                                                   "--prealloc-args",
                                                   "1920x1080:progr:420:8:AVC_HIGH:42",
                                                   "--chID",
                                                   "1",
                                                   "--fps",
                                                   c.text};
        // Read without the lock: run_count has already seen this entry under it, and no second run
        // is active.
        EXPECT_EQ(app_.runs[0], expected);
        // After an explicit stop the channel can be allocated again at once; the clock does not
        // move between the rounds.
        ctrl_->DecodeStop(1);
    }
    EXPECT_NE(log().find("AllocDecodeChannel index:1, w:1920, h:1080, fps:35, level:42"),
              std::string::npos);
}

TEST_F(DecoderCtrlTest, SecondAllocationIsRefusedAndStartsNoThread) {
    start(0);
    EXPECT_EQ(ctrl_->AllocDecodeChannel(0, 640, 480, 25, 30), -1);
    // Channels are 0 and 1; indexes on either side are refused like a busy channel.
    EXPECT_EQ(ctrl_->AllocDecodeChannel(2, 640, 480, 25, 30), -1);
    EXPECT_EQ(ctrl_->AllocDecodeChannel(-1, 640, 480, 25, 30), -1);
    EXPECT_EQ(app_.run_count(), 1u);
    EXPECT_EQ(ctrl_->Params(0).width, 1280);  // the running decoder's stream is untouched
}

TEST_F(DecoderCtrlTest, PushesAreRefusedSilently) {
    // Not allocated, bad index.
    ctrl_->PushData(0, kSps, sizeof kSps);
    ctrl_->PushData(2, kSps, sizeof kSps);
    EXPECT_EQ(ctrl_->QueueSize(0), 0);
    EXPECT_EQ(ctrl_->QueueSize(2), 0);
    // Allocated, but the feeder has not started.
    app_.set_ready = false;
    ASSERT_EQ(ctrl_->AllocDecodeChannel(0, 1280, 720, 30, 31), 0);
    // Waits for running, since the ready flag that start() waits for is held back here.
    ASSERT_TRUE(wait_until([&] { return app_.running == 1; }));
    ctrl_->PushData(0, kSps, sizeof kSps);
    EXPECT_EQ(ctrl_->QueueSize(0), 0);
    ctrl_->SetConsumerReady(0);
    ctrl_->PushData(0, kSps, sizeof kSps);
    EXPECT_EQ(ctrl_->QueueSize(0), 1);
    EXPECT_EQ(log().find("refus"), std::string::npos);
}

// The fake decoder does not consume here, so the queue only fills. Of 205 pushes the first 200
// stay and the last five are refused; the head is still packet 0, so nothing old is pushed out.
TEST_F(DecoderCtrlTest, TwoHundredQueuedRefuseTheNextUntilOneIsPopped) {
    start(0);
    for (int i = 0; i < 205; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        ctrl_->PushData(0, &byte, 1);
    }
    EXPECT_EQ(ctrl_->QueueSize(0), 200);
    DecodePacket* head = ctrl_->PopData(0);
    ASSERT_NE(head, nullptr);
    // The pushed variable is long gone, so the packet must hold its own copy of the byte.
    EXPECT_EQ(head->data[0], 0);
    EXPECT_EQ(head->flag, 0);
    ReleasePacket(&head);
    EXPECT_EQ(head, nullptr);
    uint8_t last = 250;
    // The pop left 199 packets: the first push fills the queue to 200 and the second is refused.
    ctrl_->PushData(0, &last, 1);
    ctrl_->PushData(0, &last, 1);
    EXPECT_EQ(ctrl_->QueueSize(0), 200);
}

TEST_F(DecoderCtrlTest, PopBlocksUntilAPushAndDecodeStopWakesItWithNull) {
    start(1);
    std::atomic<int> state{0};  // 1 = got a packet, 2 = got null
    std::thread waiter([&] {
        DecodePacket* packet = ctrl_->PopData(1);
        state = packet ? 1 : 2;
        ReleasePacket(&packet);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state, 0);  // still blocked on the empty queue
    ctrl_->PushData(1, kSps, sizeof kSps);
    ASSERT_TRUE(wait_until([&] { return state == 1; }));
    waiter.join();

    state = 0;
    std::thread second([&] {
        DecodePacket* packet = ctrl_->PopData(1);
        state = packet ? 1 : 2;
        ReleasePacket(&packet);
    });
    ASSERT_TRUE(wait_until([&] { return app_.running == 1; }));
    // Gives the second waiter time to block. If it comes late it finds the channel idle and still
    // gets null, so the outcome does not depend on timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ctrl_->DecodeStop(1);
    second.join();
    EXPECT_NE(state, 1);
    // Idle channel: null at once.
    EXPECT_EQ(ctrl_->PopData(1), nullptr);
}

TEST_F(DecoderCtrlTest, BoundedPopGivesUpOnAnEmptyQueueAndTakesAPushedPacket) {
    start(1);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ctrl_->PopDataFor(1, std::chrono::milliseconds(30)), nullptr);
    // Only the lower bound is checked, since a loaded machine may wake the thread later.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
    ctrl_->PushData(1, kSps, sizeof kSps);
    // The packet is already queued, so the long limit is never waited out.
    DecodePacket* packet = ctrl_->PopDataFor(1, std::chrono::seconds(30));
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->size, static_cast<int32_t>(sizeof kSps));
    ReleasePacket(&packet);
    ctrl_->DecodeStop(1);
    EXPECT_EQ(ctrl_->PopDataFor(1, std::chrono::seconds(30)), nullptr);  // idle: at once
}

TEST_F(DecoderCtrlTest, StopReleasesQueuedPacketsSoTheNextRunStartsClean) {
    start(0);
    for (int i = 0; i < 3; ++i)
        ctrl_->PushData(0, kSps, sizeof kSps);
    ASSERT_EQ(ctrl_->QueueSize(0), 3);
    // The units the decoder took count for this run only (a stopped channel shows none).
    ctrl_->NoteUnitTaken(0);
    ctrl_->NoteUnitTaken(0);
    EXPECT_EQ(ctrl_->UnitsTaken(0), 2u);
    EXPECT_EQ(ctrl_->UnitsTaken(1), 0u);
    ctrl_->DecodeStop(0);
    EXPECT_FALSE(ctrl_->Allocated(0));
    EXPECT_FALSE(ctrl_->ConsumerReady(0));
    // No waiting is needed, because DecodeStop returns only after the run has ended.
    EXPECT_EQ(app_.running, 0);
    ctrl_->NoteUnitTaken(0);
    EXPECT_EQ(ctrl_->UnitsTaken(0), 0u);
    start(0);
    EXPECT_EQ(ctrl_->UnitsTaken(0), 0u);
    EXPECT_EQ(ctrl_->QueueSize(0), 0);
    const std::string text = log();
    EXPECT_NE(text.find("DecodeStop index:0 start"), std::string::npos);
    EXPECT_NE(text.find("DecodeStop index:0 end"), std::string::npos);
}

TEST_F(DecoderCtrlTest, StopOnAnIdleChannelLogsBothLinesAndJoinsNothing) {
    ctrl_->DecodeStop(1);
    ctrl_->DecodeStop(5);  // nothing at all
    const std::string text = log();
    EXPECT_NE(text.find("DecodeStop index:1 start"), std::string::npos);
    EXPECT_NE(text.find("DecodeStop index:1 end"), std::string::npos);
    // An index out of range leaves no trace in the log, unlike an idle channel, which logs both
    // lines.
    EXPECT_EQ(text.find("index:5"), std::string::npos);
    EXPECT_EQ(app_.run_count(), 0u);
}

TEST_F(DecoderCtrlTest, ARunEndingAloneFreesTheChannelForTheNextSpsAfterTwoSeconds) {
    start(0);
    ctrl_->PushData(0, kSps, sizeof kSps);
    app_.return_now = true;
    ASSERT_TRUE(wait_until([&] { return !ctrl_->Allocated(0); }));
    ASSERT_TRUE(wait_until(
        [&] { return log().find("decoder ended index:0, result:7") != std::string::npos; }));
    EXPECT_FALSE(ctrl_->ConsumerReady(0));
    // Must be cleared before the next allocation, or the new run would end at once.
    app_.return_now = false;
    EXPECT_EQ(ctrl_->AllocDecodeChannel(0, 1280, 720, 30, 31), -1);
    // The run ended with the clock at 100000. Allocation is refused then and at 101999, and
    // accepted at 102000, exactly two seconds later.
    clock_ms_ += 1999;
    EXPECT_EQ(ctrl_->AllocDecodeChannel(0, 1280, 720, 30, 31), -1);
    clock_ms_ += 1;
    ASSERT_EQ(ctrl_->AllocDecodeChannel(0, 1280, 720, 30, 31), 0);
    ASSERT_TRUE(wait_until([&] { return ctrl_->ConsumerReady(0); }));
    EXPECT_EQ(ctrl_->QueueSize(0), 0);  // the old stream's packet was released
    EXPECT_EQ(app_.run_count(), 2u);
}

// Two producers (an NDI input and a USB camera share channel 0) allocate and push while the
// command thread stops and the decoder consumes; every packet is freed once (ASan/TSan builds).
TEST_F(DecoderCtrlTest, StopAllocateCyclesWithTwoProducers) {
    app_.consume = true;
    std::atomic<bool> done{false};
    auto producer = [&](uint8_t tag) {
        std::vector<uint8_t> packet(kSps, kSps + sizeof kSps);
        packet.push_back(tag);
        while (!done) {
            // Both producers may find the channel free at the same moment; one allocation wins,
            // and the other's -1 is ignored on purpose.
            if (!ctrl_->Allocated(0)) ctrl_->AllocDecodeChannel(0, 1280, 720, 30, 31);
            ctrl_->PushData(0, packet.data(), static_cast<int>(packet.size()));
            ctrl_->QueueSize(0);
        }
    };
    std::thread ndi(producer, 1), camera(producer, 2);
    for (int cycle = 0; cycle < 50; ++cycle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ctrl_->DecodeStop(0);
    }
    // The producers must be finished before the last stop, or one of them could allocate the
    // channel again and break the checks below.
    done = true;
    ndi.join();
    camera.join();
    ctrl_->DecodeStop(0);
    EXPECT_EQ(app_.running, 0);
    EXPECT_FALSE(ctrl_->Allocated(0));
    // How many runs fit into the cycles depends on scheduling, so the test asks only that the
    // channel came back at least once.
    EXPECT_GE(app_.run_count(), 2u);
}

}  // namespace
