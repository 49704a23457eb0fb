/*
 * Fills decoder and output settings with defaults, checks decoder settings and sizes access units.
 * The validity check runs a table of predicates and leaves the record as it is; the coherency
 * check compares fields with each other and may correct one.
 */
#include "platform/vcu/dec_settings.h"

#include <cstring>

void AL_DecSettings_SetDefaults(AL_TDecSettings* s) {
    // Every field not assigned below stays 0 or false, which stands for automatic, default or
    // unknown.
    std::memset(s, 0, sizeof(*s));
    s->iStackSize = 2;
    s->uFrameRate = 60000;
    s->uClkRatio = 1000;
    s->eCodec = AL_CODEC_HEVC;
    s->uDDRWidth = 32;
    s->eDecUnit = AL_AU_UNIT;
    s->eDpbMode = AL_DPB_NORMAL;
    s->tStream.iLevel = -1;
    s->eInputMode = AL_DEC_UNSPLIT_INPUT;
}

namespace {

// `bad` returns true for a wrong setting. The entries use lambdas without captures, which convert
// to plain function pointers.
struct Check {
    bool (*bad)(const AL_TDecSettings&);
    const char* message;
};

const Check kValidity[] = {
    {[](const AL_TDecSettings& s) {
         return s.uDDRWidth != 16 && s.uDDRWidth != 32 && s.uDDRWidth != 64;
     },
     "Invalid DDR width (16, 32 or 64)"},
    {[](const AL_TDecSettings& s) { return s.uNumCore > 4; }, "Invalid number of cores (0 to 4)"},
    {[](const AL_TDecSettings& s) { return s.uClkRatio != 1000 && s.uClkRatio != 1001; },
     "Invalid clock ratio (1000 or 1001)"},
    {[](const AL_TDecSettings& s) { return s.uFrameRate == 0 && s.bForceFrameRate; },
     "Invalid frame rate"},
    {[](const AL_TDecSettings& s) { return s.eCodec != AL_CODEC_AVC && s.eCodec != AL_CODEC_HEVC; },
     "Invalid codec"},
    {[](const AL_TDecSettings& s) { return s.iStackSize < 1 || s.iStackSize > 64; },
     "Invalid stack size (1 to 64)"},
    {[](const AL_TDecSettings& s) { return s.tOutputPosition.iX < 0 || s.tOutputPosition.iY < 0; },
     "Invalid output position"},
};

}  // namespace

int AL_DecSettings_CheckValidity(const AL_TDecSettings* s, FILE* out) {
    int errors = 0;
    // Goes on after a failure, so one call reports all the invalid settings.
    for (const Check& check : kValidity) {
        if (!check.bad(*s)) continue;
        ++errors;
        if (out) std::fprintf(out, "%s\n", check.message);
    }
    return errors;
}

int AL_DecSettings_CheckCoherency(AL_TDecSettings* s, FILE* out) {
    int changed = 0;
    if (s->bUseEarlyCallback && !s->bLowLat) {
        if (out) std::fprintf(out, "Early callback needs low latency: disabled\n");
        s->bUseEarlyCallback = false;
        ++changed;
    }
    // A flag cleared above stays cleared even when this returns -1.
    if (s->eDecUnit == AL_VCL_NAL_UNIT && s->eInputMode != AL_DEC_SPLIT_INPUT) {
        if (out) std::fprintf(out, "Slice latency needs split input\n");
        return -1;
    }
    return changed;
}

void AL_DecOutputSettings_SetDefaults(AL_TDecOutputSettings* s) {
    std::memset(s, 0, sizeof(*s));
    s->bCustomFormat = false;
    AL_GetPicFormat(FOURCC('N', 'V', '1', '2'), &s->tPicFormat);
}

int AL_GetMaxAuSize(const AL_TStreamSettings& stream) {
    // One unknown dimension replaces both: 1920x0 is sized as 4096x2160, not as 1920x2160.
    const AL_TDimension dim =
        stream.tDim.iWidth > 0 && stream.tDim.iHeight > 0 ? stream.tDim : AL_TDimension{4096, 2160};
    const int depth = stream.iBitDepth > 0 ? stream.iBitDepth : 8;
    return AL_GetMaxNalSize(dim, stream.eChroma, depth);
}
