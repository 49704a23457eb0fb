// Codec-dependent completion and the coherency pass of the encoder settings record.
#pragma once

#include <cstdio>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_types.h"

// Fills what the defaults leave to the codec: per-picture-type QP limits still at -1, the
// initial QP of constant-QP mode, the maximum bit rate of CBR, the source size and the largest
// coding-unit size.
void AL_Settings_SetDefaultParam(AL_TEncSettings* settings);

// Corrects what can be corrected (each correction is one warning line on `out`, which may be
// null) and answers the number of corrections, or -1 when the settings cannot be encoded (the
// reason is written as an error line). `fourcc` is the input's format.
int AL_Settings_CheckCoherency(AL_TEncSettings* settings, AL_TEncChanParam* chan, TFourCC fourcc,
                               FILE* out);

// The smallest level (x10) that holds the picture size, rate and bit rate; 0 when none does.
int AL_Settings_MinimumLevel(const AL_TEncChanParam* chan);
