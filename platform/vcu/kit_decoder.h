// The decoder of the codec kit stand-in: a decode engine over libavcodec (H.264, HEVC) behind the
// kit's decoder calls.
//
// Threads: every call may come from any thread. The engine's own thread ("dec-engine") decodes the
// pushed units in order and runs every callback, so callbacks of one decoder never overlap. Before
// the first picture it reports the stream's resolution; the resolution callback must hand over
// display buffers (`AL_Decoder_PutDisplayPicture`), into which the engine writes each picture in
// output order as NV12 at the buffer's pixel-map layout. A picture is written only into a buffer
// given back; the engine waits for one (a flush or destroy ends that wait).
//
// For each picture, before the decoded and display callbacks, the end-of-parsing callback gets the
// picture's buffer carrying a handle record (dec_meta.h, section 0: the stream buffer of the unit
// it came from, with that unit's SEI messages in an SEI record the callback may take off). A
// display buffer that carries an HDR record gets it filled from the picture's HDR messages.
//
// Ownership: pushed bytes are copied, the stream buffer is the caller's again when the push
// returns. A display buffer is referenced by the engine from `AL_Decoder_PutDisplayPicture` until
// it is displayed (the display callback gets it referenced; the engine drops its reference when the
// callback returns) or the decoder is destroyed.
#pragma once

#include <cstdint>

#include "platform/vcu/dec_settings.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_errors.h"

// Decoder result codes beyond the shared ones.
enum AL_DEC_ERR : uint32_t {
    AL_WARN_CONCEAL_DETECT_SLICE = 15,
    AL_WARN_CONCEAL_DETECT_HEADER = 16,
    AL_WARN_SPS_INTRA_ONLY_SKIPPED = 17,
    AL_ERR_DEC_NO_MEMORY = 135,
};
// The decoder's text of a code ("Unknown error" for codes it does not know).
const char* AL_Decoder_ErrorToString(uint32_t code);

// The picture a display callback describes.
struct AL_TInfoDecode {
    AL_TDimension tDim;  // coded size
    AL_TCropInfo tCrop;
    AL_EChromaMode eChromaMode;
    uint8_t uBitDepthY;
    uint8_t uBitDepthC;
    AL_EFbStorageMode eFbStorageMode;
    int32_t eOutputID;  // 1: main output
    AL_ESliceType ePicStruct;
};

using AL_HDecoder = struct AL_TDecoderEngine*;

struct AL_TDecCallBacks {
    struct {
        void (*func)(AL_TBuffer* parsed, void* user, int parsing_id);
        void* userParam;
    } endParsingCB;
    struct {
        void (*func)(AL_TBuffer* decoded, void* user);
        void* userParam;
    } endDecodingCB;
    // `display` and `info` null once after a flush, when every picture has been displayed.
    struct {
        void (*func)(AL_TBuffer* display, AL_TInfoDecode* info, void* user);
        void* userParam;
    } displayCB;
    // Returns 0, or an error code that stops decoding.
    struct {
        uint32_t (*func)(int buffers_needed, const AL_TStreamSettings* settings,
                         const AL_TCropInfo* crop, void* user);
        void* userParam;
    } resolutionFoundCB;
    struct {
        void (*func)(bool prefix, int payload_type, uint8_t* payload, int payload_size, void* user);
        void* userParam;
    } parsedSeiCB;
    struct {
        void (*func)(uint32_t error, void* user);
        void* userParam;
    } errorCB;
};

// The decode library, set up once before the first decoder is made. As the real library it answers
// 0 when it can decode on this machine, else an error code (above 127): here when the software
// H.264 or H.265 decoder is missing or `arch` is not the host.
enum AL_ELibDecoderArch { AL_LIB_DECODER_ARCH_HOST = 0 };
uint32_t AL_Lib_Decoder_Init(AL_ELibDecoderArch arch);
void AL_Lib_Decoder_DeInit();
// Test hook: while set, AL_Lib_Decoder_Init answers an error.
void AL_Lib_Decoder_SetTestFailure(bool fail);

// The scheduler of the decode device: a handle on a device file below the device root.
struct AL_TIDecScheduler;
// Null when the device file does not exist.
AL_TIDecScheduler* AL_SchedulerMcu_Create(AL_TAllocator* allocator, const char* device_file);
void AL_IDecScheduler_Destroy(AL_TIDecScheduler* scheduler);
// The device's free resource figures (decoding power and memory units).
void AL_IDecScheduler_GetResources(AL_TIDecScheduler* scheduler, int* power, int* memory);

// 0 and a handle, or an error code (above 127).
uint32_t AL_Decoder_Create(AL_HDecoder* decoder, AL_TIDecScheduler* scheduler,
                           AL_TAllocator* allocator, const AL_TDecSettings* settings,
                           const AL_TDecCallBacks* callbacks);
void AL_Decoder_Destroy(AL_HDecoder decoder);
void AL_Decoder_SetParam(AL_HDecoder decoder, const char* prefix, int first_frame, int frame_count,
                         bool force_cleanup);
// Reports the preallocated stream's resolution at once (from the settings' stream settings).
bool AL_Decoder_PreallocateBuffers(AL_HDecoder decoder);
bool AL_Decoder_ConfigureOutputSettings(AL_HDecoder decoder, const AL_TDecOutputSettings* out);
// Copies `size` bytes of the buffer; waits while 4 pushed units are not yet decoded. False when
// the decoder is flushing or destroyed.
bool AL_Decoder_PushStreamBuffer(AL_HDecoder decoder, AL_TBuffer* buffer, size_t size,
                                 uint8_t flags);
void AL_Decoder_Flush(AL_HDecoder decoder);
bool AL_Decoder_PutDisplayPicture(AL_HDecoder decoder, AL_TBuffer* buffer);
uint32_t AL_Decoder_GetLastError(AL_HDecoder decoder);
uint32_t AL_Decoder_GetFrameError(AL_HDecoder decoder, AL_TBuffer* buffer);
int AL_Decoder_GetMaxBD(AL_HDecoder decoder);

// Test hooks: the code every following picture reports (0: the real one) and the code the error
// callback gets once, with the next picture.
void AL_Decoder_ForceFrameError(AL_HDecoder decoder, uint32_t code);
void AL_Decoder_ForceError(AL_HDecoder decoder, uint32_t code);
// The same two codes for every decoder created from now on (0, 0: none), for tests of
// applications that create their decoders themselves.
void AL_Decoder_SetTestCodes(uint32_t frame_error, uint32_t error);
