// The encoder of the codec kit stand-in: the kit's encoder calls over a software H.264/H.265
// encoder (FFmpeg's libx264 and libx265).
//
// Threads and timing, as with the hardware:
//  - The caller's thread (the encode thread) calls `AL_Encoder_Process` once per source picture.
//    The encoder keeps a one-picture input pipeline: a source is read when the next one is
//    submitted, or at the flush (null picture), so whoever fills the buffer after handing it over
//    (the logic) has done so; a source in the DMA arena is read once the logic has counted a
//    picture written into it (`AL_PictureFillCount`), so encoding overlaps the wait for the next
//    posting. The logic gives no event: the worker looks at the count when the fill is due
//    (fill_pace.h). The encoder holds a reference on each source until its access unit has been
//    delivered.
//  - Each encoder encodes on a worker thread of its own, "kit-encode"; the codec's own threads
//    are named "x264" or "x265".
//  - The scheduler's status thread "enc-status-it" (started by `AL_SchedulerEnc_Create`) calls the
//    end-of-encoding callback with (stream, source) in picture order, and with (null, null) once
//    after a flush, also when an error came first. Exceptions from the callback are not caught.
//  - Stream buffers reach the encoder only through `AL_Encoder_PutStreamBuffer`; the encoder gives
//    each back in one callback and drops its own reference after it. With none left, encoding
//    waits until one is put back.
// Errors: `AL_Encoder_GetLastError` holds the newest error (128+) or warning; a stream buffer that
// comes with an error has no sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_errors.h"
#include "platform/vcu/kit_types.h"

// ---- library, driver and scheduler ----

enum AL_ELibEncoderArch { AL_LIB_ENCODER_ARCH_HOST = 0 };
AL_ERR AL_Lib_Encoder_Init(AL_ELibEncoderArch arch);
void AL_Lib_Encoder_DeInit();

struct AL_TDriver;
AL_TDriver* AL_GetHardwareDriver();

struct AL_TIEncScheduler;
// Null when the device file is absent (resolved below the device root) or the root is "/".
AL_TIEncScheduler* AL_SchedulerEnc_Create(AL_TDriver* driver, AL_TAllocator* allocator,
                                          const char* device_file);
// Stops the status thread; every encoder on it must be destroyed first.
void AL_IEncScheduler_Destroy(AL_TIEncScheduler* scheduler);

// ---- encoder ----

using AL_CB_EndEncoding_Fn = void (*)(void* user, AL_TBuffer* stream, const AL_TBuffer* source,
                                      int layer);
struct AL_CB_EndEncoding {
    AL_CB_EndEncoding_Fn func;
    void* userParam;
};

struct AL_TEncoder;
using AL_HEncoder = AL_TEncoder*;

struct AL_TEncoderInfo {
    uint8_t uNumLayers;
    AL_TDimension tInputResolution;
};

struct AL_TRecPic {
    AL_TBuffer* pBuf;
    AL_TDimension tDim;
};

struct AL_TMasteringDisplayColourVolume {
    uint16_t display_primaries_x[3];
    uint16_t display_primaries_y[3];
    uint16_t white_point_x;
    uint16_t white_point_y;
    uint32_t max_display_mastering_luminance;
    uint32_t min_display_mastering_luminance;
};

struct AL_TContentLightLevel {
    uint16_t max_content_light_level;
    uint16_t max_pic_average_light_level;
};

struct AL_THDRSEIs {
    bool bHasMDCV;
    AL_TMasteringDisplayColourVolume tMDCV;
    bool bHasCLL;
    AL_TContentLightLevel tCLL;
};

// 0, a warning 1-127 (the encoder works) or an error 128+ (no encoder).
AL_ERR AL_Encoder_Create(AL_HEncoder* encoder, AL_TIEncScheduler* scheduler,
                         AL_TAllocator* allocator, const AL_TEncSettings* settings,
                         AL_CB_EndEncoding callback);
// Ends the worker; sources and stream buffers still held are released.
void AL_Encoder_Destroy(AL_HEncoder encoder);

// Hands over one source picture (null: flush). False when the encoder cannot take it.
// A QP table (channels with a QP-table mode) holds a byte per largest coding unit from byte 64 of
// its first chunk; its QP deltas reach the codec as regions of interest (see qp_regions.h). A
// constant-QP channel with a QP-table mode is refused at creation: the codecs would ignore them.
bool AL_Encoder_Process(AL_HEncoder encoder, AL_TBuffer* frame, AL_TBuffer* qp_table);
bool AL_Encoder_PutStreamBuffer(AL_HEncoder encoder, AL_TBuffer* stream);
AL_ERR AL_Encoder_GetLastError(AL_HEncoder encoder);
void AL_Encoder_GetInfo(AL_HEncoder encoder, AL_TEncoderInfo* info);
bool AL_Encoder_SetInputResolution(AL_HEncoder encoder, AL_TDimension dim);

// Reconstructed pictures exist when bit 0x40 of the encoding options is set.
bool AL_Encoder_GetRecPicture(AL_HEncoder encoder, AL_TRecPic* rec);
void AL_Encoder_ReleaseRecPicture(AL_HEncoder encoder, AL_TRecPic* rec);

// Adds one SEI message to a delivered stream buffer (prefix: before the first slice, else at the
// end); the new section's index, or a negative value when it does not fit.
int AL_Encoder_AddSei(AL_HEncoder encoder, AL_TBuffer* stream, bool prefix, int payload_type,
                      const uint8_t* payload, int size, int temporal_id);
bool AL_Encoder_SetHDRSEIs(AL_HEncoder encoder, const AL_THDRSEIs* seis);

// Dynamic commands. Each call is recorded (see `AL_Encoder_GetCommandLog`) and takes effect at the
// next picture handed over:
//  - RestartGop, RestartGopRecoveryPoint (an IDR picture), SetGopLength, SetFreqIDR and
//    NotifySceneChange place the IDR pictures (the encoder forces every one of them);
//  - SetBitRate and SetMaxBitRate reconfigure libx264 (libx265 is opened again);
//  - SetFrameRate, SetQPBounds and SetQP (constant-QP mode only) open the codec again with the new
//    settings: the next picture starts a new stream with an IDR picture;
//  - SetGopNumB to the channel's own number is accepted.
// The others, and values out of range, are refused: false, and `AL_Encoder_GetLastError` answers
// AL_ERR_CMD_NOT_ALLOWED or AL_ERR_INVALID_CMD_VALUE to the calling thread until its next call
// (the encoding goes on unchanged).
bool AL_Encoder_RestartGop(AL_HEncoder encoder);
bool AL_Encoder_RestartGopRecoveryPoint(AL_HEncoder encoder);
bool AL_Encoder_SetGopLength(AL_HEncoder encoder, int length);
bool AL_Encoder_SetGopNumB(AL_HEncoder encoder, int num_b);
bool AL_Encoder_SetFreqIDR(AL_HEncoder encoder, int freq_idr);
bool AL_Encoder_SetFrameRate(AL_HEncoder encoder, uint16_t frame_rate, uint16_t clock_ratio);
bool AL_Encoder_SetBitRate(AL_HEncoder encoder, int bit_rate);
bool AL_Encoder_SetMaxBitRate(AL_HEncoder encoder, int target, int max);
bool AL_Encoder_SetQP(AL_HEncoder encoder, int16_t qp);
bool AL_Encoder_SetQPOffset(AL_HEncoder encoder, int16_t offset);
bool AL_Encoder_SetQPBounds(AL_HEncoder encoder, int16_t min_qp, int16_t max_qp);
bool AL_Encoder_SetQPBoundsPerFrameType(AL_HEncoder encoder, int16_t min_qp, int16_t max_qp,
                                        int slice_type);
bool AL_Encoder_SetQPIPDelta(AL_HEncoder encoder, int16_t delta);
bool AL_Encoder_SetQPPBDelta(AL_HEncoder encoder, int16_t delta);
bool AL_Encoder_SetQPChromaOffsets(AL_HEncoder encoder, int8_t offset1, int8_t offset2);
bool AL_Encoder_SetLoopFilterMode(AL_HEncoder encoder, int mode);
bool AL_Encoder_SetLoopFilterBetaOffset(AL_HEncoder encoder, int8_t offset);
bool AL_Encoder_SetLoopFilterTcOffset(AL_HEncoder encoder, int8_t offset);
bool AL_Encoder_SetCostMode(AL_HEncoder encoder, bool cost_mode);
bool AL_Encoder_SetMaxPictureSize(AL_HEncoder encoder, uint32_t size);
bool AL_Encoder_SetMaxPictureSizePerFrameType(AL_HEncoder encoder, uint32_t size, int slice_type);
bool AL_Encoder_SetAutoQP(AL_HEncoder encoder, bool use_auto_qp);
bool AL_Encoder_NotifySceneChange(AL_HEncoder encoder, int ahead);
bool AL_Encoder_NotifyIsLongTerm(AL_HEncoder encoder);
bool AL_Encoder_NotifyUseLongTerm(AL_HEncoder encoder);

// ---- for tests and tools ----

// Every dynamic command and notice the encoder got, as "Name(arg, ...)".
std::vector<std::string> AL_Encoder_GetCommandLog(AL_HEncoder encoder);

// Faults to force (process-wide; reset them after use).
struct AL_TEncoderTestHooks {
    uint32_t force_create_code = 0;  // AL_Encoder_Create answers this code (no encoder when 128+)
    bool fail_process = false;       // AL_Encoder_Process answers false
    bool fail_lib_init = false;      // AL_Lib_Encoder_Init answers an error
    uint32_t drain_error = 0;        // error raised while flushing, before (null, null)
    bool drain_rec_picture = false;  // a reconstructed picture left waiting at (null, null)
};
AL_TEncoderTestHooks& AL_Encoder_TestHooks();

// Encoder speed setting of the software codec: the x264/x265 preset (PEMO_VCU_PRESET, default
// "superfast") and its configured thread count (PEMO_VCU_THREADS, default 4).
std::string AL_SoftCodec_Preset();
int AL_SoftCodec_Threads();

// The slice threads the software codec runs for a channel of `width` x `height` at `fps`
// pictures per second (codec_threads.h): PEMO_VCU_THREADS when set, else four up to 1080p60 and
// more for larger or faster pictures, up to the machine's cores less two. One slice per thread,
// no picture of delay.
int AL_SoftCodec_ThreadsFor(int width, int height, double fps);
