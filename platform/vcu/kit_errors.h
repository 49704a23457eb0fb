// Result codes of the codec kit stand-in and their texts.
//
// 0 is success, 1 to 127 are warnings (the operation went on), 128 and above are errors. Every code
// has a text; codes without a name of their own get a generic one.
#pragma once

#include <cstdint>

enum AL_ERR : uint32_t {
    AL_SUCCESS = 0,
    AL_WARN_CONCEAL_DETECT = 1,
    AL_WARN_LCU_OVERFLOW = 2,
    AL_WARN_NUM_SLICES_ADJUSTED = 3,
    AL_WARN_SPS_NOT_COMPATIBLE_WITH_CHANNEL_SETTINGS = 4,
    AL_WARN_SEI_OVERFLOW = 5,
    AL_WARN_RES_FOR_FIX = 6,

    AL_ERROR = 128,
    AL_ERR_NO_MEMORY = 129,
    AL_ERR_STREAM_OVERFLOW = 130,
    AL_ERR_TOO_MANY_SLICES = 131,
    AL_ERR_CHAN_CREATION_NO_CHANNEL_AVAILABLE = 133,
    AL_ERR_CHAN_CREATION_RESOURCE_UNAVAILABLE = 134,
    AL_ERR_CHAN_CREATION_LOAD_DISTRIBUTION = 135,
    AL_ERR_REQUEST_MALFORMED = 136,
    AL_ERR_CMD_NOT_ALLOWED = 137,
    AL_ERR_INVALID_CMD_VALUE = 138,
    AL_ERR_INCOMPATIBLE_RES = 139,
    AL_ERR_CODEC_UNAVAILABLE = 140,
    AL_ERR_CHAN_CREATION_FORMAT_UNSUPPORTED = 141,
    AL_ERR_CANNOT_OPEN_FILE = 149,
    AL_ERR_ROI_DISABLE = 150,
    AL_ERR_QPLOAD_DATA = 151,
    AL_ERR_QPLOAD_NOT_ENOUGH_DATA = 152,
};

inline bool AL_IS_ERROR_CODE(uint32_t e) {
    return e >= 128;
}
inline bool AL_IS_WARNING_CODE(uint32_t e) {
    return e > 0 && e < 128;
}

// The text of a code; never null.
const char* AL_Codec_ErrorToString(uint32_t code);
