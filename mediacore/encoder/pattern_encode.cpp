/*
 * Encodes a given number of caller-filled pictures and reports counts, bytes and times. The
 * calling thread checks the settings, builds the buffer pools and the encoder, and feeds the
 * pictures, while the encoder's callback collects the finished stream in a shared Sink and gives
 * each stream buffer back. A null picture ends the input; the callback answers with an event, and
 * only then are the totals read and the encoder destroyed.
 */
#include "mediacore/encoder/pattern_encode.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "mediacore/encoder/codec_device.h"
#include "mediacore/encoder/frame_sink.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/kit_settings.h"

namespace {

// User plus system time of the whole process, so the encoder's threads count too and the figure
// can exceed the elapsed time.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

AL_TEncSettings settings_for(const PatternEncodeOptions& o) {
    AL_TEncSettings s;
    AL_Settings_SetDefaults(&s);
    AL_TEncChanParam& c = s.chan;
    // The casts to 16 bits lose nothing within the command line's ranges, whose largest values are
    // 8192 for the size, 240 for the rate and 1000 for the group length.
    c.width = static_cast<uint16_t>(o.width);
    c.height = static_cast<uint16_t>(o.height);
    c.profile = o.hevc ? AL_PROFILE_HEVC_MAIN : AL_PROFILE_AVC_HIGH;
    c.level = 10;  // the coherency pass raises it to what the size and rate need
    c.num_slices = 4;
    c.rc.mode = AL_RC_CBR;
    c.rc.frame_rate = static_cast<uint16_t>(o.fps);
    c.rc.clock_ratio = 1000;
    // Kilobits become bits: 4000 turns into 4000000. The maximum equals the target, in keeping
    // with the constant-rate mode.
    c.rc.target_bit_rate = o.bit_rate_kbps * 1000;
    c.rc.max_bit_rate = c.rc.target_bit_rate;
    c.rc.cpb_size = 90000;
    c.rc.initial_removal_delay = 90000;
    c.gop.length = static_cast<uint16_t>(o.gop);
    // The IDR period equals the group length, so both intervals coincide.
    c.gop.freq_idr = static_cast<uint32_t>(o.gop);
    c.gop.num_b = 0;
    AL_Settings_SetDefaultParam(&s);
    return s;
}

// What the status thread collects.
struct Sink {
    AL_HEncoder encoder = nullptr;
    std::ofstream* file = nullptr;
    IFrameSink* stream_sink = nullptr;
    AL_EVENT done = nullptr;
    // Guards the file and the totals while the callback runs. RunPatternEncode reads the totals
    // without it, which is sound only after `done` was set and the encoder destroyed.
    std::mutex m;
    int pictures = 0;
    int keys = 0;
    uint64_t bytes = 0;
};

void on_end_encoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int) {
    auto* sink = static_cast<Sink*>(user);
    // Both buffers null is the end-of-stream call, which releases the wait in RunPatternEncode.
    if (!stream && !source) {
        Rtos_SetEvent(sink->done);
        return;
    }
    if (!stream || !source) return;
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    const uint8_t* data = AL_Buffer_GetData(stream);
    const size_t size = AL_Buffer_GetSize(stream);
    {
        std::lock_guard<std::mutex> lock(sink->m);
        for (int i = 0; meta && i < meta->uNumSection; ++i) {
            const AL_TStreamSection& s = meta->pSections[i];
            // A section may run past the end of the circular buffer: two runs.
            const size_t first = std::min<size_t>(s.uLength, size - s.uOffset);
            if (sink->file) {
                sink->file->write(reinterpret_cast<const char*>(data + s.uOffset),
                                  static_cast<std::streamsize>(first));
                // In a buffer of 1000 bytes, a section at offset 900 with length 250 is written as
                // 100 bytes from 900 and 150 from the start. Without a wrap this second write has
                // length 0.
                sink->file->write(reinterpret_cast<const char*>(data),
                                  static_cast<std::streamsize>(s.uLength - first));
            }
            sink->bytes += s.uLength;
        }
        if (meta && meta->uNumSection > 0) ++sink->pictures;
        auto* pic = reinterpret_cast<AL_TPictureMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_PICTURE));
        if (pic && pic->eType == AL_SLICE_TYPE_I) ++sink->keys;
    }
    // Runs outside the lock, so a slow sink does not hold it.
    if (sink->stream_sink) sink->stream_sink->ProcessFrame(stream);
    // Has to come last: once the encoder has the buffer back it may overwrite the bytes that the
    // file and the sink read above.
    AL_Encoder_PutStreamBuffer(sink->encoder, stream);
}

}  // namespace

PatternEncodeResult RunPatternEncode(const PatternEncodeOptions& o, const PictureFiller& fill,
                                     std::ostream& notes) {
    PatternEncodeResult r;
    // Settings given by the caller replace the derived ones entirely. They are copied, so the
    // coherency pass changes only this run's values; the pools below still take their size from
    // the options.
    AL_TEncSettings settings = o.settings ? *o.settings : settings_for(o);
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    char warnings[2048] = {};
    // One byte less than the array is offered, so the final zero stays and the text is always
    // terminated.
    FILE* out = fmemopen(warnings, sizeof warnings - 1, "w");
    const int coherency = AL_Settings_CheckCoherency(&settings, &settings.chan, nv12, out);
    // Closing flushes the text into the array, so it must come before the array is read.
    std::fclose(out);
    notes << warnings;
    // Only a negative result is fatal; with any other the run goes on with the settings as the
    // check left them.
    if (coherency < 0) {
        r.error = "Fatal coherency error in settings";
        return r;
    }
    std::ofstream file;
    try {
        if (!o.output.empty()) open_output_file(file, o.output);
        CIpDevice device;
        device.Configure(CIpDeviceParam{});

        const AL_TDimension dim{o.width, o.height};
        BufPool streams;
        AL_TStreamMetaData* meta = AL_StreamMetaData_Create(404);
        const int stream_size = AL_GetMaxNalSize(dim, AL_CHROMA_4_2_0, 8);
        const int failed = streams.Init(
            device.GetAllocator(), {4, static_cast<size_t>(stream_size), "stream", &meta->tMeta});
        // Destroyed before the result is tested, so the throw below does not leave it behind.
        AL_MetaData_Destroy(&meta->tMeta);
        if (failed) throw std::runtime_error("Error creating stream buffer pool");
        AL_TPictureMetaData* pic_meta = AL_PictureMetaData_Create();
        streams.AddMetaData(&pic_meta->tMeta);
        AL_MetaData_Destroy(&pic_meta->tMeta);

        PixMapBufPool sources;
        const int pitch = AL_EncGetMinPitch(o.width, nv12);
        // A height of 1082 becomes 1088, while 1080 stays.
        const int chroma_rows = (o.height + 7) / 8 * 8;  // chroma starts on a multiple of 8 rows
        sources.SetFormat(dim, nv12);
        // The chunk holds the luma rows and half as many rows of interleaved chroma: for 1088 luma
        // rows that is 1632 rows of one pitch, with chroma at pitch * 1088.
        sources.AddChunk(static_cast<size_t>(pitch) * chroma_rows * 3 / 2,
                         {{AL_PLANE_Y, 0, pitch}, {AL_PLANE_UV, pitch * chroma_rows, pitch}});
        if (sources.Init(device.GetAllocator(), 2, "input"))
            throw std::runtime_error("src buf pool must succeed init");

        Sink sink;
        sink.file = o.output.empty() ? nullptr : &file;
        sink.stream_sink = o.stream_sink;
        // The callback uses the event, so it must exist before the encoder does.
        sink.done = Rtos_CreateEvent(false);
        const AL_ERR created =
            AL_Encoder_Create(&sink.encoder, device.GetScheduler(), device.GetAllocator(),
                              &settings, {on_end_encoding, &sink});
        if (AL_IS_ERROR_CODE(created)) {
            Rtos_DeleteEvent(sink.done);
            throw std::runtime_error(AL_Codec_ErrorToString(created));
        }
        for (uint32_t i = 0; i < streams.GetNumBuf(); ++i) {
            AL_TBuffer* b = streams.GetBuffer(AL_BUF_MODE_NONBLOCK);
            AL_Encoder_PutStreamBuffer(sink.encoder, b);
            // Drops the reference that GetBuffer gave this loop; kept, it would stop the buffer
            // from ever returning to its pool.
            AL_Buffer_Unref(b);
        }
        // The clocks start after the setup, so creating the device, pools and encoder is not
        // measured.
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        bool fed = true;
        for (int i = 0; i < o.frames && fed; ++i) {
            // With two source buffers this call blocks until one is free, which holds the feeding
            // to the encoder's pace.
            AL_TBuffer* src = sources.GetBuffer(AL_BUF_MODE_BLOCK);
            if (!src) break;
            // Filled after the hand-over, as the logic fills a posted buffer: the encoder reads a
            // picture only when the next one comes, so filling overlaps the previous encode.
            fed = AL_Encoder_Process(sink.encoder, src, nullptr);
            fill(src, i);
            // Released only after `fill`, which still writes into the picture.
            AL_Buffer_Unref(src);
            if (AL_IS_ERROR_CODE(AL_Encoder_GetLastError(sink.encoder))) break;
        }
        AL_Encoder_Process(sink.encoder, nullptr, nullptr);
        // The encoder works with `sink` and `file`, both local here, so the function must not go
        // on before the last callback. The times taken next therefore include draining the
        // encoder.
        Rtos_WaitEvent(sink.done, AL_WAIT_FOREVER);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.cpu_seconds = cpu_seconds() - cpu_start;
        // Read before the encoder is destroyed, since the call needs its handle.
        const AL_ERR last = AL_Encoder_GetLastError(sink.encoder);
        AL_Encoder_Destroy(sink.encoder);
        Rtos_DeleteEvent(sink.done);
        r.pictures = sink.pictures;
        r.key_pictures = sink.keys;
        r.bytes = sink.bytes;
        // The totals above are already set, so a failed run still reports what it encoded. A
        // refused picture gives "Failed", any other failure the encoder's own text.
        if (!fed || AL_IS_ERROR_CODE(last)) {
            r.error = fed ? AL_Codec_ErrorToString(last) : "Failed";
            return r;
        }
        r.ok = true;
    } catch (const std::runtime_error& e) {
        r.error = e.what();
    }
    return r;
}
