// One encode channel from start to end: its buffer pools and sinks, the stream buffers handed to
// the encoder, the encode-enable byte raised, pictures fed until the hand-over says stop, then the
// wait for the encoder's last access unit. A codec failure leaves as `codec_error`, a set-up
// failure as std::runtime_error; everything built here is released on the way out.
//
// Runs on the channel's encode thread; the encoder's results arrive on the kit's status thread.
// The finished event is the one hand-off back. The drain wait has no time limit: the encoder
// always ends its stream with (null, null), also after an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mediacore/encoder/codec_device.h"
#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_pool.h"

class EncoderSink;
class EncoderLookAheadSink;

// One input of a layer: the main input or one of the dynamic ones.
struct LayerInput {
    std::string file_name;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fourcc = 0;
    std::string qp_tables_folder;
    std::string roi_file;
};

struct EncodeLayer {
    BufPool streamPool;
    BufPool qpPool;
    PixMapBufPool srcPool;
    int picture_counter = 0;
    int layer_index = 0;
    int current_input = 0;
    std::vector<LayerInput> inputs;
    // What `Init` decided (kept for the messages and tests).
    uint32_t stream_count = 0;
    uint32_t source_count = 0;
    size_t stream_size = 0;
    int source_pitch = 0;
    int chroma_rows = 0;  // luma rows before the chroma plane
    // The FourCC the encoder reads its source pictures in and, when the input's pictures come in a
    // format it does not read, the converter and the buffer of the input's format it reads from
    // (none in the appliance, whose settings name NV12, the encoder's own).
    uint32_t source_fourcc = 0;
    std::shared_ptr<AL_TBuffer> conversion;
    std::unique_ptr<CYuvSrcConv> converter;

    // Builds the input list and the pools; std::runtime_error on failure.
    void Init(ConfigFile& cfg, int index, CIpDevice& device);
    // Registers the layer's QP tables with the sinks and gives every stream buffer to the
    // encoder(s).
    void PushStreamBuffers(ConfigFile& cfg, EncoderSink& sink, EncoderLookAheadSink* look_ahead);
    // Makes the current input effective: the layer's sizes follow it.
    void ApplyInput(ConfigFile& cfg);
    // Chooses the layer's input by index and applies it (the change-source callback that a
    // dynamic command's change of source calls); an index outside the list throws "Invalid
    // source input index!".
    void SelectInput(ConfigFile& cfg, int input);
};

// Buffer counts of a layer for the settings (the GOP's B pictures and the look-ahead).
uint32_t StreamBufferCount(const ConfigFile& cfg);
uint32_t SourceBufferCount(const ConfigFile& cfg);

// Pictures a channel repeats (0: none); nothing in the engine sets it.
extern int32_t g_RepeatCount;

// Test seam: called on the encode thread right before the encode-enable byte is raised.
extern void (*g_before_encode_enable)(int chID);

void SafeChannelMain(ConfigFile& cfg, CIpDevice& device, const CIpDeviceParam& param, int channel);
