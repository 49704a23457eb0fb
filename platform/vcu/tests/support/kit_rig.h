// Test rig for the codec kit stand-in: a sandbox with the codec device, an encoder with its pools,
// a callback that gathers the delivered stream in order, and readers of the result (ffprobe and a
// decoder that reads the pattern's sequence numbers back).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_encoder.h"
#include "platform/vcu/kit_pool.h"

namespace kit_testing {

// A device root holding dev/hwcodecIP.
class KitSandbox : public testing_support::SandboxRoot {
  public:
    KitSandbox();
};

struct RigOptions {
    bool hevc = false;
    int width = 320;
    int height = 240;
    int fps = 30;
    int clock_ratio = 1000;  // pictures per second: fps * 1000 / clock_ratio
    int gop = 30;
    int num_b = 0;
    int num_stream_buffers = 4;
    int num_source_buffers = 2;
    size_t stream_buffer_size = 0;  // 0: the kit's largest access unit
    AL_ERateCtrlMode rc_mode = AL_RC_CBR;
    uint32_t bit_rate = 1000000;
    bool picture_meta = true;
    bool reconstructed = false;  // ask for reconstructed pictures (encoding option 0x40)
    AL_EQpTableMode qp_table_mode = AL_QP_TABLE_NONE;
};

// Everything the callback saw.
struct Delivered {
    std::mutex m;
    std::vector<uint8_t> bytes;                  // sections in stream order
    std::vector<std::vector<uint32_t>> lengths;  // section lengths per stream buffer
    std::vector<int> slice_types;
    std::vector<size_t> unit_sizes;
    std::vector<std::string> thread_names;
    int end_count = 0;                   // (null, null)
    int one_null = 0;                    // exactly one of the two null
    std::vector<uint32_t> errors;        // last error at each callback
    int wrapped = 0;                     // sections that ran past the buffer end
    std::vector<int64_t> reconstructed;  // numbers read from reconstructed pictures
    std::vector<uint32_t> reconstructed_fourcc;
};

class EncoderRig {
  public:
    explicit EncoderRig(const RigOptions& options);
    ~EncoderRig();

    AL_HEncoder encoder() const { return encoder_; }
    AL_ERR create_result() const { return create_result_; }
    BufPool& stream_pool() { return *stream_pool_; }
    PixMapBufPool& source_pool() { return *source_pool_; }
    Delivered& delivered() { return delivered_; }

    // Takes a source buffer, draws picture `sequence` and hands it to the encoder with `qp_table`.
    bool feed(uint32_t sequence, AL_TBuffer* qp_table = nullptr);
    bool flush();
    bool wait_end(int seconds = 60);
    // When set, the callback keeps stream buffers instead of putting them back.
    void hold_streams(bool hold) { hold_streams_ = hold; }
    std::vector<AL_TBuffer*> take_held();
    void put_back(AL_TBuffer* stream);
    int held_count();

    const AL_TEncSettings& settings() const { return settings_; }

  private:
    static void on_end(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int layer);

    AL_TEncSettings settings_{};
    AL_TAllocator* allocator_ = nullptr;
    AL_TIEncScheduler* scheduler_ = nullptr;
    AL_HEncoder encoder_ = nullptr;
    AL_ERR create_result_ = AL_SUCCESS;
    std::unique_ptr<BufPool> stream_pool_ = std::make_unique<BufPool>();
    std::unique_ptr<PixMapBufPool> source_pool_ = std::make_unique<PixMapBufPool>();
    Delivered delivered_;
    std::atomic<bool> hold_streams_{false};
    std::mutex held_m_;
    std::vector<AL_TBuffer*> held_;
};

// Kit settings for a plain low-delay channel.
AL_TEncSettings rig_settings(const RigOptions& options);

// Writes bytes to a file; the path.
std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes);

struct ProbeResult {
    std::string codec;
    int width = 0;
    int height = 0;
    int frames = 0;
    std::vector<int> key_frames;  // indices
};
// ffprobe of a raw elementary stream ("h264" or "hevc").
ProbeResult probe(const std::string& path, const std::string& format);

// Decodes an elementary stream and reads the pattern's number from each picture, in output order.
std::vector<int64_t> decode_sequence_numbers(const std::vector<uint8_t>& stream, bool hevc);

// Decodes an elementary stream and hands each picture's luma plane over, in output order.
using LumaFn = std::function<void(const uint8_t* y, int pitch, int width, int height)>;
void decode_pictures(const std::vector<uint8_t>& stream, bool hevc, const LumaFn& on_picture);

}  // namespace kit_testing
