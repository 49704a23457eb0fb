/*
 * Sizes and fills the buffer pools of a channel, chains its sinks and drives its feed loop. `cfg`
 * is the state shared by all steps: `EncodeLayer` reads sizes and formats from it, and a change of
 * input writes new sizes back. Source pictures go from `srcPool` into the head of the sink chain,
 * while stream buffers are given to the encoders before the first picture. The encoder must exist
 * before `PushStreamBuffers`, and `Init` must have built the pools by then. The sink's done
 * callback sets the event on which the run waits before it tears anything down.
 */
#include "mediacore/encoder/channel_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/encoder_command_line.h"
#include "mediacore/encoder/encoder_errors.h"
#include "mediacore/encoder/encoder_sink.h"
#include "mediacore/encoder/output_sinks.h"
#include "mediacore/encoder/picture_handover.h"
#include "mediacore/encoder/source_buffers.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

void (*g_before_encode_enable)(int chID) = nullptr;
int32_t g_RepeatCount = 0;

namespace {

constexpr int kRcContextWords = 36;
constexpr size_t kRcContextSize = kRcContextWords * 4;  // 144 bytes
constexpr int kStreamSections = 404;
constexpr int64_t kMaxStreamSize = 2147483647;

// B pictures, doubled in GOP control modes 1 and 2.
uint32_t b_pictures(const ConfigFile& cfg) {
    const AL_TGopParam& gop = cfg.settings.chan.gop;
    const uint32_t b = gop.num_b;
    return gop.mode == 1 || gop.mode == 2 ? 2 * b : b;
}

bool hevc(const ConfigFile& cfg) {
    return AL_IsHevc(cfg.settings.chan.profile);
}

// Smallest multiple of m that is not below v, for v >= 0 and m > 0: 1080 stays 1080 with m = 8 and
// becomes 1088 with m = 32.
int round_up(int v, int m) {
    return (v + m - 1) / m * m;
}

}  // namespace

// Two B pictures in GOP control mode 0 with HEVC look-ahead give 2 + 4 + 1 = 7. The extra 1 or 2
// match the buffers that `PushStreamBuffers` gives to the first-pass encoder, so change both
// places together.
uint32_t StreamBufferCount(const ConfigFile& cfg) {
    uint32_t count = b_pictures(cfg) + 4;
    if (cfg.look_ahead > 0) count += hevc(cfg) ? 1 : 2;
    return count;
}

// Two B pictures in GOP control mode 0 and a look-ahead of 10 give 4 + 10 + 4 = 18 for HEVC, and
// 19 otherwise.
uint32_t SourceBufferCount(const ConfigFile& cfg) {
    uint32_t count = b_pictures(cfg) + 2;
    if (cfg.look_ahead > 0)
        count += static_cast<uint32_t>(cfg.look_ahead) + 2 * b_pictures(cfg) + (hevc(cfg) ? 0 : 1);
    return count;
}

void EncodeLayer::Init(ConfigFile& cfg, int index, CIpDevice& device) {
    layer_index = index;
    inputs.clear();
    // The main input gets index 0 and the dynamic inputs follow from 1 in their configured order;
    // `SelectInput` takes its index in this numbering.
    inputs.push_back({cfg.yuv_file, cfg.input_width, cfg.input_height, cfg.input_fourcc,
                      cfg.qp_tables_folder, cfg.roi_file});
    for (const DynamicInput& d : cfg.dynamic_inputs)
        inputs.push_back(
            {d.file_name, d.width, d.height, d.fourcc, cfg.qp_tables_folder, cfg.roi_file});

    AL_TEncChanParam& chan = cfg.settings.chan;
    const AL_TDimension encode{chan.width, chan.height};
    const AL_EChromaMode chroma = static_cast<AL_EChromaMode>(AL_GetChromaMode(chan.pic_format));
    const int depth = static_cast<int>(
        std::max(AL_GetLumaBitDepth(chan.pic_format), AL_GetChromaBitDepth(chan.pic_format)));
    // A forced size replaces only the computed one; the slice scaling further down applies to it
    // as well.
    int64_t size = cfg.force_stream_buf_size;
    if (size == 0) {
        size = AL_GetMaxNalSize(encode, chroma, depth);
        const uint32_t p = chan.profile;
        const uint32_t id = p & 0xFF;
        if ((p & (1u << 20)) && !(p & (1u << 21)) && (p >> 24) == 0 &&
            ((id > 99 && (p & (1u << 11))) || id == 44))
            size = AL_GetMitigatedMaxNalSize(encode, chroma, depth);
    }
    stream_count = StreamBufferCount(cfg);
    if (chan.subframe_latency && chan.num_slices > 0) {
        // An unset (0) log2 size falls back to 5 for HEVC and 4 otherwise, that is blocks of 32 or
        // 16 rows. The rate control metadata and the QP table size use the same fallback and must
        // agree with it.
        const int l2 = chan.log2_max_cu_size ? chan.log2_max_cu_size : (hevc(cfg) ? 5 : 4);
        const int64_t cu = int64_t{1} << l2;
        const int64_t rows = round_up(chan.height, static_cast<int>(cu));
        // Each slice gets a buffer of its own, so the size shrinks and the count grows. With 1080
        // lines, 32-row blocks and 8 slices, rows is 1088 and a slice is taken as 1088 / 256 + 1 =
        // 5 block rows; a size of 1088000 becomes 160000 + 12288 = 172288, already a multiple of
        // 32. Multiplying before dividing keeps the precision, and needs the 64-bit type.
        size = (size * cu * (rows / (chan.num_slices * cu) + 1) / rows + 12288 + 31) / 32 * 32;
        stream_count *= chan.num_slices;
    }
    if (size > kMaxStreamSize)
        throw std::runtime_error("streamSize(" + std::to_string(size) +
                                 ") must be lower or equal than INT32_MAX(" +
                                 std::to_string(kMaxStreamSize) + ")");
    stream_size = static_cast<size_t>(size);
    AL_TStreamMetaData* meta = AL_StreamMetaData_Create(kStreamSections);
    const int failed =
        streamPool.Init(device.GetAllocator(), {stream_count, stream_size, "stream", &meta->tMeta});
    // Destroyed before the result is looked at, so the throw below does not leak it. The two
    // `AddMetaData` steps keep the same order.
    AL_MetaData_Destroy(&meta->tMeta);
    if (failed) throw std::runtime_error("Error creating stream buffer pool");
    if (index == 0 && (cfg.printPictureType || cfg.look_ahead > 0)) {
        AL_TPictureMetaData* pic = AL_PictureMetaData_Create();
        if (!pic) throw std::runtime_error("Meta must be created");
        const bool added = streamPool.AddMetaData(&pic->tMeta);
        AL_MetaData_Destroy(&pic->tMeta);
        if (!added) throw std::runtime_error("Meta must be added in stream pool");
    }
    if (cfg.rate_ctrl_stats != AL_RATECTRL_STAT_MODE_NONE) {
        const int l2 = chan.log2_max_cu_size ? chan.log2_max_cu_size : (hevc(cfg) ? 5 : 4);
        AL_TRateCtrlMetaData* rc = AL_RateCtrlMetaData_Create(encode, l2, hevc(cfg));
        if (!rc) throw std::runtime_error("Meta must be created");
        const bool added = streamPool.AddMetaData(&rc->tMeta);
        AL_MetaData_Destroy(&rc->tMeta);
        if (!added) throw std::runtime_error("Meta must be added in stream pool");
    }
    source_count = SourceBufferCount(cfg);
    // Just the two low bits decide, and of their values 1 and 2 need tables: a mode of 5 gets the
    // pool, a mode of 3 does not. There is one table per source buffer.
    if ((cfg.qp_ctrl_mode & 3) == 1 || (cfg.qp_ctrl_mode & 3) == 2) {
        const int l2 = chan.log2_max_cu_size ? chan.log2_max_cu_size : (hevc(cfg) ? 5 : 4);
        const size_t table = static_cast<size_t>(AL_GetAllocSizeEP2(encode, hevc(cfg), l2));
        if (qpPool.Init(device.GetAllocator(), {source_count, table, "qp-ext", nullptr}))
            throw std::runtime_error("Error creating QP buffer pool");
    }

    const int src_width = chan.src_width ? chan.src_width : chan.width;
    const int src_height = chan.src_height ? chan.src_height : chan.height;
    // Source format: the encoder's own, or the input's when the kit takes the two as the same
    // bytes; an input in another format gets a converter and a buffer of its own format.
    const LayerInput& input = inputs.at(static_cast<size_t>(current_input));
    AL_TPicFormat format = SourcePicFormat(chroma, cfg.src_bit_depth,
                                           static_cast<AL_EFbStorageMode>(cfg.source_storage_mode));
    // Dropped first, so that an input that needs no conversion is not left with the converter of
    // an earlier `Init`.
    converter.reset();
    conversion.reset();
    if (NeedsSourceConversion(format, input.fourcc)) {
        const SourceDescription source{input.width ? input.width : src_width,
                                       input.height ? input.height : src_height, input.fourcc,
                                       format, cfg.source_format};
        converter = CreateSourceConversion(source, conversion);
    }
    const TFourCC fourcc = AL_GetFourCC(format);
    source_fourcc = fourcc;
    const int min_pitch = AL_EncGetMinPitch(src_width, fourcc);
    source_pitch = min_pitch;
    // -1 means no stride was set and the minimum pitch stands. A smaller stride is refused, since
    // a row of pixels would not fit in it.
    if (sourceStride != -1) {
        if (sourceStride < min_pitch)
            throw std::runtime_error("g_Stride(" + std::to_string(sourceStride) +
                                     ") must be higher or equal than iPitch(" +
                                     std::to_string(min_pitch) + ")");
        source_pitch = sourceStride;
    }
    // Without a set height the luma rows are rounded up to 8, so 1084 becomes 1088. Both plane
    // sizes are computed from this number, not from the picture height.
    chroma_rows = sourceStrideHeight != -1 ? sourceStrideHeight : round_up(src_height, 8);
    srcPool.SetFormat({src_width, src_height}, fourcc);
    const int luma_size = AL_GetPlaneSize(fourcc, AL_PLANE_Y, chroma_rows, source_pitch);
    const int uv_pitch = AL_GetChromaPitch(fourcc, source_pitch);
    const int uv_size = AL_GetPlaneSize(fourcc, AL_PLANE_UV, chroma_rows, uv_pitch);
    // With separate chunks each plane starts at offset 0 of its own memory; in a single chunk the
    // chroma starts at `luma_size`, behind any padding rows of the luma.
    if (multiChunk) {
        srcPool.AddChunk(static_cast<size_t>(luma_size), {{AL_PLANE_Y, 0, source_pitch}});
        srcPool.AddChunk(static_cast<size_t>(uv_size), {{AL_PLANE_UV, 0, uv_pitch}});
    } else {
        srcPool.AddChunk(static_cast<size_t>(luma_size + uv_size),
                         {{AL_PLANE_Y, 0, source_pitch}, {AL_PLANE_UV, luma_size, uv_pitch}});
    }
    // A negative repeat count is raised to 0 before the cast; as unsigned, -1 would ask for
    // 4294967295 pictures.
    const uint32_t pictures =
        std::max(source_count, static_cast<uint32_t>(std::max(g_RepeatCount, 0)));
    if (srcPool.Init(device.GetAllocator(), pictures, "input"))
        throw std::runtime_error("src buf pool must succeed init");
}

void EncodeLayer::PushStreamBuffers(ConfigFile& cfg, EncoderSink& sink,
                                    EncoderLookAheadSink* look_ahead) {
    const LayerInput& input = inputs.at(static_cast<size_t>(current_input));
    const AL_TEncChanParam& chan = cfg.settings.chan;
    // Null tells the sinks that `Init` made no QP table pool for these settings.
    BufPool* tables = qpPool.IsInit() ? &qpPool : nullptr;
    sink.qp.SetLayer(tables, input.qp_tables_folder, input.roi_file, chan.width, chan.height);
    if (look_ahead)
        look_ahead->qp->SetLayer(tables, input.qp_tables_folder, input.roi_file, chan.width,
                                 chan.height);
    // With look-ahead the first-pass encoder gets the first buffers.
    const uint32_t first_pass = look_ahead ? (hevc(cfg) ? 1 : 2) : 0;
    const uint32_t n = streamPool.GetNumBuf();
    for (uint32_t i = 0; i < n; ++i) {
        // Non-blocking, so an empty pool ends in the throw instead of a wait.
        AL_TBuffer* stream = streamPool.GetBuffer(AL_BUF_MODE_NONBLOCK);
        if (!stream) throw std::runtime_error("pStream must exist");
        // With 7 buffers and HEVC look-ahead, buffer 0 goes to the first pass and 1 to 6 go to the
        // main encoder.
        const AL_HEncoder encoder = i < first_pass ? look_ahead->encoder() : sink.encoder();
        const bool ok = layer_index != 0 || AL_Encoder_PutStreamBuffer(encoder, stream);
        // The loop's own reference is given up before the result is checked, so a refused buffer
        // is not leaked.
        AL_Buffer_Unref(stream);
        if (!ok) throw std::runtime_error("bRet must be true");
    }
}

void EncodeLayer::ApplyInput(ConfigFile& cfg) {
    if (current_input < 0 || current_input >= static_cast<int>(inputs.size()))
        throw std::runtime_error("Invalid source input index!");
    const LayerInput& in = inputs[static_cast<size_t>(current_input)];
    AL_TEncChanParam& chan = cfg.settings.chan;
    const int src_w = chan.src_width ? chan.src_width : chan.width;
    const int src_h = chan.src_height ? chan.src_height : chan.height;
    if (in.width == 0 || in.height == 0) return;  // no size of its own: the layer's
    // The source size, or the encode size where none is set, is what the input is compared with.
    // On a difference both sizes become the input's, so encode and source sizes are equal
    // afterwards. Only `cfg` changes here; the pools stay as `Init` built them.
    if (in.width != src_w || in.height != src_h) {
        chan.width = static_cast<uint16_t>(in.width);
        chan.height = static_cast<uint16_t>(in.height);
        chan.src_width = static_cast<uint16_t>(in.width);
        chan.src_height = static_cast<uint16_t>(in.height);
    }
}

void EncodeLayer::SelectInput(ConfigFile& cfg, int input) {
    current_input = input;
    ApplyInput(cfg);
}

namespace {

// Everything a run owns, released in reverse order however it ends.
struct ChannelRun {
    CIpDevice& device;
    std::vector<std::unique_ptr<EncodeLayer>> layers;
    AL_EVENT finished = nullptr;
    AL_HANDLE rc_context = nullptr;
    std::unique_ptr<EncoderSink> sink;
    std::unique_ptr<EncoderLookAheadSink> look_ahead;
    std::unique_ptr<RepeaterSink> repeater;

    explicit ChannelRun(CIpDevice& d) : device(d) {}
    // The repeater and the look-ahead sink point to the sink behind them, so they go first. The
    // sink goes before the event, which its done callback sets, and before the rate control
    // context, whose handle is in its settings. The layers come last, because their pools own the
    // buffers the encoders work with.
    ~ChannelRun() {
        repeater.reset();
        look_ahead.reset();
        sink.reset();
        if (finished) Rtos_DeleteEvent(finished);
        if (rc_context) AL_Allocator_Free(device.GetAllocator(), rc_context);
        layers.clear();
    }
};

}  // namespace

// The caller's `cfg` is modified by a run: the plugin context fields, the picture sizes on a
// change of input, and `max_picture` when repeating.
void SafeChannelMain(ConfigFile& cfg, CIpDevice& device, const CIpDeviceParam&, int) {
    std::printf("SafeChannelMain run chid:%d, videoid:%d\n", cfg.chID, cfg.videoID);
    std::fflush(stdout);
    ChannelRun run(device);
    run.layers.push_back(std::make_unique<EncodeLayer>());  // the kit has exactly one layer
    run.finished = Rtos_CreateEvent(false);

    // Cleared in every mode, because a `cfg` used before may still name the context that the
    // earlier run freed.
    cfg.settings.rc_plugin_dma_size = 0;
    cfg.settings.rc_plugin_dma_context = nullptr;
    if (cfg.settings.chan.rc.mode == AL_RC_PLUGIN) {
        run.rc_context = AL_Allocator_Alloc(device.GetAllocator(), kRcContextSize);
        if (!run.rc_context) throw std::runtime_error("Couldn't allocate RC Plugin Context");
        auto* words = reinterpret_cast<uint32_t*>(
            AL_Allocator_GetVirtualAddr(device.GetAllocator(), run.rc_context));
        // The context is filled before the `EncoderSink` is constructed, since that constructor
        // receives the settings carrying its handle.
        std::fill(words, words + kRcContextWords, 0u);
        words[0] = 32;
        words[35] = 30;
        cfg.settings.rc_plugin_dma_size = kRcContextSize;
        cfg.settings.rc_plugin_dma_context = run.rc_context;
    }

    run.sink = std::make_unique<EncoderSink>(cfg, device.GetScheduler(), device.GetAllocator());
    EncoderSink& sink = *run.sink;
    // `first` is the head of the chain that receives the pictures. Look-ahead is put in front of
    // the sink and the repeater in front of either, so each step must take the current `first`
    // before replacing it.
    IEncoderSink* first = &sink;
    if (IsLookAheadEnabled(cfg)) {
        run.look_ahead = std::make_unique<EncoderLookAheadSink>(&sink, cfg, device.GetScheduler(),
                                                                device.GetAllocator());
        first = run.look_ahead.get();
    }
    AL_TEncoderInfo info{};
    AL_Encoder_GetInfo(sink.encoder(), &info);

    for (auto& layer : run.layers) {
        layer->Init(cfg, 0, device);
        layer->PushStreamBuffers(cfg, sink, run.look_ahead.get());
        auto rec = std::make_unique<MultiSink>();
        if (!cfg.rec_file.empty()) rec->sinks.emplace_back(new RecFileWriter(cfg.rec_file));
        sink.RecOutput = std::move(rec);
    }
    auto bitstream = std::make_unique<MultiSink>();
    // The switch leaves out the stream file alone; the MD5, bitrate and statistics sinks are still
    // attached when their paths are set.
    if (!cfg.disable_bitstream_output) {
        const std::string path = cfg.bitstream_file.empty() ? "Stream.bin" : cfg.bitstream_file;
        bitstream->sinks.emplace_back(CreateBitstreamWriter(path, cfg));
    }
    if (!cfg.md5StreamFile.empty())
        bitstream->sinks.emplace_back(new StreamMd5Sink(cfg.md5StreamFile));
    if (!cfg.bitrate_file.empty())
        bitstream->sinks.emplace_back(new BitrateWriter(cfg.bitrate_file, cfg));
    if (cfg.rate_ctrl_stats != AL_RATECTRL_STAT_MODE_NONE && !cfg.rate_ctrl_stats_path.empty())
        bitstream->sinks.emplace_back(new SinkRateCtrlMeta(cfg.rate_ctrl_stats_path));
    sink.BitstreamOutput = std::move(bitstream);
    AL_EVENT finished = run.finished;
    // The event handle is captured by value. Setting it ends the wait at the bottom of this
    // function.
    sink.m_done = [finished] { Rtos_SetEvent(finished); };
    if (!cfg.md5RecFile.empty()) {
        auto wrapped = std::make_unique<MultiSink>();
        // The existing output becomes a member of the new one, so the recording file, if there is
        // one, is kept beside the MD5.
        wrapped->sinks.push_back(std::move(sink.RecOutput));
        wrapped->sinks.emplace_back(new YuvMd5Calculator(cfg.md5RecFile, cfg));
        sink.RecOutput = std::move(wrapped);
    }
    // The repeater must be given `max_picture` before it is overwritten: with a repeat count of
    // 300 and a limit of 1000 it receives both, and `cfg` then says 300.
    if (g_RepeatCount > 0) {
        run.repeater = std::make_unique<RepeaterSink>(first, g_RepeatCount, cfg.max_picture);
        cfg.max_picture = g_RepeatCount;
        first = run.repeater.get();
    }
    auto& layers = run.layers;
    // Captures by reference, which holds because `layers` and `cfg` outlive the sinks. With a
    // single layer, any layer index but 0 throws from `at`.
    first->SetChangeSourceCallback([&layers, &cfg](int input, int layer) {
        layers.at(static_cast<size_t>(layer))->SelectInput(cfg, input);
    });

    // The enable byte goes up only while the controller still wants this channel, so a stop
    // issued during the set-up is never lost.
    if (g_before_encode_enable) g_before_encode_enable(cfg.chID);
    RaiseEncodeEnable(cfg.chID);
    for (auto& layer : run.layers)
        layer->ApplyInput(cfg);

    for (;;) {
        const uint64_t start = Rtos_GetTime();
        bool going = true;
        // The feed call stands before `&& going`, so a layer is still fed in this round when an
        // earlier one has ended.
        for (auto& layer : run.layers)
            going = FeedNextPicture(layer->srcPool, layer->picture_counter, *first, cfg) && going;
        // `input_sleep` is in milliseconds and the clock is used as microseconds: with 40 set and
        // 15000 spent, the thread sleeps 25000. A round that took longer does not sleep, and the
        // test keeps the unsigned difference from wrapping.
        const uint64_t took = Rtos_GetTime() - start;
        if (took < cfg.input_sleep * 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(cfg.input_sleep * 1000 - took));
        if (!going) break;
    }
    // Leaving earlier would destroy the sinks and pools while the encoder still works on pictures
    // already fed.
    Rtos_WaitEvent(run.finished, AL_WAIT_FOREVER);
    // Read after the wait, so that an error in the last pictures is reported too.
    const AL_ERR error = sink.GetLastError();
    if (error != AL_SUCCESS)
        throw codec_error(AL_Codec_ErrorToString(error), static_cast<int32_t>(error));
}
