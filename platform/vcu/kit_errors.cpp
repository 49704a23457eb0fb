/*
 * Turns a codec result code into readable text by scanning a constant table, and falls back on the
 * code's range when the table has no entry for it.
 */
#include "platform/vcu/kit_errors.h"

namespace {

// Both members are plain constants, so the table needs no construction at run time and its texts
// live as long as the program.
struct ErrorText {
    uint32_t code;
    const char* text;
};

// The order of entries does not affect the result, since no code appears twice. A code added to
// AL_ERR without an entry here still gets a text, but only the generic one.
constexpr ErrorText kErrorTexts[] = {
    {AL_SUCCESS, "Success"},
    {AL_WARN_CONCEAL_DETECT, "Concealment was applied to the picture"},
    {AL_WARN_LCU_OVERFLOW, "Warning some LCU exceed the maximum allowed bits"},
    {AL_WARN_NUM_SLICES_ADJUSTED, "Warning num slices have been adjusted"},
    {AL_WARN_SPS_NOT_COMPATIBLE_WITH_CHANNEL_SETTINGS,
     "Warning the stream parameters do not match the channel settings"},
    {AL_WARN_SEI_OVERFLOW, "Warning the SEI messages did not fit the stream buffer"},
    {AL_WARN_RES_FOR_FIX, "Warning the resolution was adjusted"},
    {AL_ERROR, "Failure"},
    {AL_ERR_NO_MEMORY, "Memory shortage detected (DMA, embedded memory or virtual memory)"},
    {AL_ERR_STREAM_OVERFLOW, "Stream Error: Stream overflow"},
    {AL_ERR_TOO_MANY_SLICES, "Stream Error: Too many slices"},
    {AL_ERR_CHAN_CREATION_NO_CHANNEL_AVAILABLE, "Channel creation failed, no channel available"},
    {AL_ERR_CHAN_CREATION_RESOURCE_UNAVAILABLE,
     "Channel creation failed, processing power of the available cores insufficient"},
    {AL_ERR_CHAN_CREATION_LOAD_DISTRIBUTION,
     "Channel creation failed, couldn't spread the load on enough cores"},
    {AL_ERR_REQUEST_MALFORMED, "Channel creation failed, request was malformed"},
    {AL_ERR_CMD_NOT_ALLOWED, "Dynamic command not allowed"},
    {AL_ERR_INVALID_CMD_VALUE, "Invalid dynamic command value"},
    {AL_ERR_INCOMPATIBLE_RES, "Input resolution not compatible with the channel"},
    {AL_ERR_CODEC_UNAVAILABLE, "The software codec is not available"},
    {AL_ERR_CHAN_CREATION_FORMAT_UNSUPPORTED,
     "Channel creation failed, the software codec encodes 8-bit 4:2:0 pictures only"},
    {AL_ERR_CANNOT_OPEN_FILE, "Cannot Open file"},
    {AL_ERR_ROI_DISABLE, "Regions Of Interest (ROI) are disabled"},
    {AL_ERR_QPLOAD_DATA, "Error in QP file data."},
    {AL_ERR_QPLOAD_NOT_ENOUGH_DATA, "Not enough data in the provided QP table."},
};

}  // namespace

// The returned text is a string literal, so the caller must not free it and may keep the pointer.
const char* AL_Codec_ErrorToString(uint32_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    // For example, 132 has no entry and gives "Unknown error", while 7 gives "Unknown warning".
    // Success is found in the table and does not get this far.
    return AL_IS_ERROR_CODE(code) ? "Unknown error" : "Unknown warning";
}
