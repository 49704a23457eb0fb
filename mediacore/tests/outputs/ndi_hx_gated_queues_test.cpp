// The gated hand-over to the NDI device harness: the gate, the bounds and the items it queues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/outputs/ndi/ndi_key_unit.h"

namespace {

// Raised by counting_drop. It is shared by the whole file, so SetUp and each full-queue case set
// it back to 0.
int g_dropped = 0;

NdiHxQueues& queues() {
    return ndi_hx_queues();
}

// The queue hands a refused or discarded item over here, so this function must free it as well as
// count it.
void counting_drop(NdiHxQueueItem** item) {
    ++g_dropped;
    ndi_hx_queue_item_free(item);
}

// Builds a start code 00 00 00 01, the NAL byte at index 4 and 0x33 as filler. The size must be at
// least 5, or the writes run past the vector.
std::vector<uint8_t> unit_with_nal(uint8_t nal, size_t size = 16) {
    std::vector<uint8_t> unit(size, 0x33);
    unit[0] = unit[1] = unit[2] = 0;
    unit[3] = 1;
    unit[4] = nal;
    return unit;
}

// The queues and the gate outlive a single test, so the fixture puts them in a known state before
// each test and closes and empties them afterwards.
class GatedQueues : public ::testing::Test {
  protected:
    void SetUp() override {
        g_dropped = 0;
        for (auto* q : {&queues().ndi_send_vedio_safequeue, &queues().ndi_send_audio_safequeue,
                        &queues().ndi_send_proxy_safequeue}) {
            q->set_drop(counting_drop);
            q->set_enabled(true);
            q->clear();
        }
        // The gate opens last, once all three queues are enabled, empty and counting their drops.
        ndi_tx_set_enabled(1);
    }
    void TearDown() override {
        // The gate closes first, so no hand-over adds an item while the queues are being emptied.
        ndi_tx_set_enabled(0);
        for (auto* q : {&queues().ndi_send_vedio_safequeue, &queues().ndi_send_audio_safequeue,
                        &queues().ndi_send_proxy_safequeue}) {
            q->set_enabled(false);
            q->clear();
        }
    }
};

TEST_F(GatedQueues, ClosedGateQueuesNothing) {
    ndi_tx_set_enabled(0);
    const auto unit = unit_with_nal(0x67);
    vaskolt_sdk_ndi_HX_Encode_vedio(unit.data(), static_cast<int>(unit.size()), 1920, 1080);
    vaskolt_sdk_ndi_HX_Encode_audio(unit.data(), 8);
    vaskolt_sdk_ndi_HX_Encode_vedio_proxy(unit.data(), static_cast<int>(unit.size()), 640, 360);
    EXPECT_EQ(queues().ndi_send_vedio_safequeue.size(), 0);
    EXPECT_EQ(queues().ndi_send_audio_safequeue.size(), 0);
    EXPECT_EQ(queues().ndi_send_proxy_safequeue.size(), 0);
    // Zero drops shows that the closed gate turns a unit away before it reaches a queue; a
    // disabled queue would have counted it.
    EXPECT_EQ(g_dropped, 0);
    EXPECT_EQ(ndi_tx_enabled_test_and_clear(), 0);
}

TEST_F(GatedQueues, ItemsCarryKeyFlagSizeRateAndCopies) {
    // The low five bits of 0x67 give 7 and those of 0x65 and 0x45 give 5, all key; 0x41 gives 1
    // and 0x68 gives 8, not key. 0x40 gives 0 there and is still key, so those bits alone do not
    // decide it.
    const struct {
        uint8_t nal;
        uint8_t key;
    } cases[] = {{0x67, 1}, {0x65, 1}, {0x40, 1}, {0x41, 0}, {0x68, 0}, {0x45, 1}};
    for (const auto& c : cases) {
        auto unit = unit_with_nal(c.nal);
        vaskolt_sdk_ndi_HX_Encode_vedio(unit.data(), static_cast<int>(unit.size()), 1920, 1080);
        unit[10] = 0;  // the queue holds its own copy
        // The popped item belongs to the test, which frees it at the end of the pass.
        NdiHxQueueItem* item = queues().ndi_send_vedio_safequeue.pop_wait();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->key, c.key) << std::hex << int(c.nal);
        EXPECT_EQ(item->kind, 0u);
        EXPECT_EQ(item->size, 16);
        EXPECT_EQ(item->data[10], 0x33);
        EXPECT_EQ(item->width, 1920);
        EXPECT_EQ(item->height, 1080);
        EXPECT_EQ(item->frame_rate, 60);
        ndi_hx_queue_item_free(&item);
    }
    // Four bytes hold the start code but no NAL byte, so the key test must answer false without
    // reading index 4.
    const std::vector<uint8_t> short_unit = {0, 0, 0, 1};
    EXPECT_FALSE(ndi_hx_is_key_unit(short_unit.data(), short_unit.size()));

    vaskolt_sdk_ndi_HX_Encode_audio(short_unit.data(), 4);
    NdiHxQueueItem* audio = queues().ndi_send_audio_safequeue.pop_wait();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->kind, 1u);
    // The caller passes no sample rate; the hand-over fills in 48000 itself.
    EXPECT_EQ(audio->sample_rate, 48000u);
    ndi_hx_queue_item_free(&audio);

    const auto unit = unit_with_nal(0x67);
    vaskolt_sdk_ndi_HX_Encode_vedio_proxy(unit.data(), static_cast<int>(unit.size()), 640, 360);
    NdiHxQueueItem* proxy = queues().ndi_send_proxy_safequeue.pop_wait();
    ASSERT_NE(proxy, nullptr);
    // Proxy items carry rate 0 where main video items carry 60. Neither number comes from the
    // caller.
    EXPECT_EQ(proxy->frame_rate, 0);
    EXPECT_EQ(proxy->width, 640);
    ndi_hx_queue_item_free(&proxy);
}

TEST_F(GatedQueues, FullQueueIsEmptiedAndTheNewFrameLost) {
    const auto unit = unit_with_nal(0x41);
    // The lambdas capture nothing, so they convert to plain function pointers and hide the
    // different argument lists of the three hand-overs.
    const struct {
        const char* name;
        SafeQueue<NdiHxQueueItem>* queue;
        int bound;
        void (*push)(const std::vector<uint8_t>&);
        const char* message;
    } cases[] = {
        {"video", &queues().ndi_send_vedio_safequeue, 250,
         [](const std::vector<uint8_t>& u) {
             vaskolt_sdk_ndi_HX_Encode_vedio(u.data(), static_cast<int>(u.size()), 1, 1);
         },
         "vaskolt_sdk_ndi_HX_Encode_vedio ndi_send_vedio_safequeue.size()>=250\n"},
        {"audio", &queues().ndi_send_audio_safequeue, 47,
         [](const std::vector<uint8_t>& u) {
             vaskolt_sdk_ndi_HX_Encode_audio(u.data(), static_cast<int>(u.size()));
         },
         "vaskolt_sdk_ndi_HX_Encode_audio ndi_send_audio_safequeue.size()>=47\n"},
        {"proxy", &queues().ndi_send_proxy_safequeue, 250,
         [](const std::vector<uint8_t>& u) {
             vaskolt_sdk_ndi_HX_Encode_vedio_proxy(u.data(), static_cast<int>(u.size()), 1, 1);
         },
         "vaskolt_sdk_ndi_HX_Encode_vedio_proxy ndi_send_proxy_safequeue.size()>=250\n"},
    };
    for (const auto& c : cases) {
        g_dropped = 0;
        // The bound itself still fits: 250 video units are queued, and only the next push finds
        // size() >= 250.
        for (int i = 0; i < c.bound; ++i)
            c.push(unit);
        EXPECT_EQ(c.queue->size(), c.bound) << c.name;
        ::testing::internal::CaptureStdout();
        // Push 251 (48 for audio) prints the message, empties the queue and is lost itself. The
        // drop count is 250, not 251, because the new frame never reached the drop function.
        c.push(unit);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(c.queue->size(), 0) << c.name;
        EXPECT_EQ(g_dropped, c.bound) << c.name;
    }
}

TEST_F(GatedQueues, DisabledQueueHandsTheItemToItsDropFunction) {
    // The gate stays open here, so the item is built and only then refused by the queue, which
    // gives one drop.
    queues().ndi_send_vedio_safequeue.set_enabled(false);
    const auto unit = unit_with_nal(0x67);
    vaskolt_sdk_ndi_HX_Encode_vedio(unit.data(), static_cast<int>(unit.size()), 1, 1);
    EXPECT_EQ(g_dropped, 1);
    EXPECT_EQ(queues().ndi_send_vedio_safequeue.size(), 0);
    // The first call returns the open state and closes the gate, so the plain read after it must
    // give 0. Swapping the two lines would fail the test.
    EXPECT_EQ(ndi_tx_enabled_test_and_clear(), 1);
    EXPECT_EQ(ndi_tx_enabled(), 0);
}

}  // namespace
