// Records what the encoder output hook hands to its callees instead of reaching the real outputs.
// Install with `FakeEncoderOutputs outputs;` (restored at the end of the scope). The gates
// `ndi_enabled` and `ndi_status` are read by the hook.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/encoder/encoder_output_hook.h"
#include "mediacore/encoder/stream_hook.h"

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
        static const EncoderOutputCalls table = {
            [](int id, const uint8_t* d, int n, const UnitClock* clock) {
                note("record", id, d, n, 0, 0, clock);
                return 0;
            },
            [](const uint8_t* d, int n, const UnitClock* clock) {
                note("rtmp", -1, d, n, 0, 0, clock);
            },
            [] { return ndi_enabled(); },
            [](const uint8_t* d, int n, int w, int h) { note("ndi_hx", -1, d, n, w, h); },
            [] { return ndi_status(); },
            [](const uint8_t* d, uint32_t n, int32_t w, int32_t h, const UnitClock* clock) {
                note("ndi", -1, d, static_cast<int>(n), w, h, clock);
            },
            [](const uint8_t* d, int n, int w, int h) { note("rtsp", -1, d, n, w, h); },
        };
        encoder_output_set_calls(&table);
        // Units left by an earlier test reach the fakes, which then forget them.
        stream_hook_reset_for_tests();
        encoder_output_reset_counters();
        calls().clear();
    }
    ~FakeEncoderOutputs() {
        stream_hook_reset_for_tests();
        encoder_output_set_calls(nullptr);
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
    static void note(const char* callee, int id, const uint8_t* d, int n, int w, int h,
                     const UnitClock* clock = nullptr) {
        std::lock_guard<std::mutex> lock(mutex());
        calls().push_back(OutputCall{callee, id, std::vector<uint8_t>(d, d + n), w, h,
                                     clock != nullptr, clock ? *clock : UnitClock{}});
    }
};

}  // namespace testing_support
