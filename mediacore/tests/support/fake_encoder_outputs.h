// Records what the encoder output hook hands to the outputs instead of reaching the real ones:
// fake outputs in the engine's order (record, rtmp, ndi_hx, ndi_tx, rtsp) are installed in the
// output registry with `FakeEncoderOutputs outputs;` and removed at the end of the scope. The
// gates `ndi_enabled` (ndi_hx) and `ndi_status` (ndi_tx) are read for each unit.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/encoder/encoder_output_hook.h"
#include "mediacore/encoder/stream_hook.h"
#include "mediacore/outputs/h264/output_registry.h"

namespace testing_support {

struct OutputCall {
    std::string callee;
    int videoID;  // the recorder's channel; -1 for the programme-only outputs
    std::vector<uint8_t> bytes;
    int width, height;
    bool clocked = false;  // the unit came with its picture clock
    UnitClock clock{};
};

class FakeEncoderOutputs {
  public:
    FakeEncoderOutputs() {
        calls().clear();
        ndi_enabled() = 0;
        ndi_status() = 0;
        static const OutputDescriptor record = {
            "record",
            OutputTakes::Every,
            nullptr,
            nullptr,
            [](void*, const OutputUnit& u) { note("record", u.video_id, u); },
            nullptr,
            nullptr,
            nullptr,
        };
        static const OutputDescriptor rtmp = {
            "rtmp",
            OutputTakes::Programme,
            nullptr,
            nullptr,
            [](void*, const OutputUnit& u) { note("rtmp", -1, u); },
            nullptr,
            nullptr,
            nullptr,
        };
        static const OutputDescriptor ndi_hx = {
            "ndi_hx",
            OutputTakes::Programme,
            nullptr,
            [](void*) { return ndi_enabled() != 0; },
            [](void*, const OutputUnit& u) { note("ndi_hx", -1, u); },
            nullptr,
            nullptr,
            nullptr,
        };
        static const OutputDescriptor ndi_tx = {
            "ndi_tx",
            OutputTakes::Programme,
            nullptr,
            [](void*) { return ndi_status() != 0; },
            [](void*, const OutputUnit& u) { note("ndi_tx", -1, u); },
            nullptr,
            nullptr,
            nullptr,
        };
        static const OutputDescriptor rtsp = {
            "rtsp",
            OutputTakes::Programme,
            nullptr,
            nullptr,
            [](void*, const OutputUnit& u) { note("rtsp", -1, u); },
            nullptr,
            nullptr,
            nullptr,
        };
        output_registry_install({&record, &rtmp, &ndi_hx, &ndi_tx, &rtsp});
        // Units left by an earlier test reach the fakes, which then forget them.
        stream_hook_reset_for_tests();
        encoder_output_reset_counters();
        calls().clear();
    }
    ~FakeEncoderOutputs() {
        stream_hook_reset_for_tests();
        output_registry_clear();
    }

    static std::vector<OutputCall>& calls() {
        static std::vector<OutputCall> list;
        return list;
    }
    static uint8_t& ndi_enabled() {
        static uint8_t gate = 0;
        return gate;
    }
    static uint8_t& ndi_status() {
        static uint8_t status = 0;
        return status;
    }
    std::vector<OutputCall> taken() {
        std::lock_guard<std::mutex> lock(mutex());
        return calls();
    }
    std::vector<std::string> callees() {
        std::vector<std::string> names;
        for (const OutputCall& c : taken())
            names.push_back(c.callee + (c.videoID >= 0 ? ":" + std::to_string(c.videoID) : ""));
        return names;
    }

  private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static void note(const char* callee, int id, const OutputUnit& u) {
        std::lock_guard<std::mutex> lock(mutex());
        calls().push_back(OutputCall{callee, id, std::vector<uint8_t>(u.data, u.data + u.size),
                                     u.width, u.height, u.clock != nullptr,
                                     u.clock ? *u.clock : UnitClock{}});
    }
};

}  // namespace testing_support
