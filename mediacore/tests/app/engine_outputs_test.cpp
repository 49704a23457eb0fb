// The engine's list of outputs: their order and the streams each takes, installed as the output
// registry at start-up.
#include "mediacore/app/engine_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediacore/app/engine_startup.h"
#include "mediacore/outputs/h264/output_registry.h"
#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"

namespace {

TEST(EngineOutputs, TheOutputsInTheirHandOutOrder) {
    struct Expect {
        const char* name;
        OutputTakes takes;
        bool gated;
    };
    const Expect expected[] = {
        {"record", OutputTakes::Every, false},    {"rtmp", OutputTakes::Programme, false},
        {"ndi_hx", OutputTakes::Programme, true}, {"ndi_tx", OutputTakes::Programme, true},
        {"rtsp", OutputTakes::Programme, false},
    };
    const std::vector<const OutputDescriptor*>& list = engine_outputs();
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(list[i]->name, expected[i].name);
        EXPECT_EQ(list[i]->takes, expected[i].takes);
        EXPECT_EQ(list[i]->gate != nullptr, expected[i].gated);
        EXPECT_NE(list[i]->write_video, nullptr);
        EXPECT_NE(list[i]->write_audio, nullptr);
        EXPECT_NE(list[i]->status, nullptr);
    }
}

// The start-up's step installs them; nothing runs yet, so none reports itself running.
TEST(EngineOutputs, StartUpInstallsThemIdle) {
    engine_startup_default().outputs_install();
    const std::vector<OutputReport> reports = output_registry_status();
    output_registry_clear();
    std::vector<std::string> names;
    for (const OutputReport& r : reports) {
        names.push_back(r.name);
        EXPECT_FALSE(r.status.running) << r.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"record", "rtmp", "ndi_hx", "ndi_tx", "rtsp"}));
}

// The NDI|HX output writes into its own queues, the ones the harness drains: the programme's unit
// and frame land there while the gate is up, an input's never.
TEST(EngineOutputs, TheNdiHxOutputFillsTheHarnessQueues) {
    NdiHxQueues& queues = ndi_hx_queues();
    for (auto* q : {&queues.ndi_send_vedio_safequeue, &queues.ndi_send_audio_safequeue}) {
        q->set_drop(ndi_hx_queue_item_free);
        q->set_enabled(true);
        q->clear();
    }
    output_registry_install(engine_outputs());
    ndi_tx_set_enabled(1);
    const uint8_t unit[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    const uint8_t frame[] = {0x21, 0x10, 0x04, 0x60};
    output_registry_write_video(OutputUnit{0, unit, sizeof unit, 1280, 720, nullptr});
    output_registry_write_video(OutputUnit{2, unit, sizeof unit, 1280, 720, nullptr});
    output_registry_write_audio(OutputAudio{0, frame, sizeof frame});
    output_registry_write_audio(OutputAudio{3, frame, sizeof frame});
    ndi_tx_set_enabled(0);
    output_registry_write_video(OutputUnit{0, unit, sizeof unit, 1280, 720, nullptr});
    output_registry_clear();
    EXPECT_EQ(queues.ndi_send_vedio_safequeue.size(), 1);
    EXPECT_EQ(queues.ndi_send_audio_safequeue.size(), 1);
    for (auto* q : {&queues.ndi_send_vedio_safequeue, &queues.ndi_send_audio_safequeue}) {
        q->set_enabled(false);
        q->clear();
    }
}

}  // namespace
