// AAC encoder with the FAAC calling interface (the subset the media engine uses), producing
// AAC-LC through FFmpeg's native encoder.
#pragma once

#include <cstdint>

#define FAAC_CFG_VERSION 105

#define MPEG4 0
#define MPEG2 1

#define MAIN 1
#define LOW 2
#define SSR 3
#define LTP 4

#define RAW_STREAM 0
#define ADTS_STREAM 1

#define FAAC_INPUT_NULL 0
#define FAAC_INPUT_16BIT 1
#define FAAC_INPUT_24BIT 2
#define FAAC_INPUT_32BIT 3
#define FAAC_INPUT_FLOAT 4

#define SHORTCTL_NORMAL 0
#define SHORTCTL_NOSHORT 1
#define SHORTCTL_NOLONG 2

typedef struct faacEncConfiguration {
    int version;
    const char* name;
    const char* copyright;
    unsigned int mpegVersion;
    unsigned int aacObjectType;
    unsigned int jointmode;  // mid/side coding
    unsigned int useLfe;
    unsigned int useTns;
    unsigned long bitRate;  // per channel, bits per second
    unsigned int bandWidth;
    unsigned long quantqual;
    unsigned int outputFormat;  // RAW_STREAM or ADTS_STREAM
    unsigned int inputFormat;   // FAAC_INPUT_*
    int shortctl;
} faacEncConfiguration, *faacEncConfigurationPtr;

typedef struct faacEncoder* faacEncHandle;

// Opens an encoder; reports the samples per call over all channels and the largest frame.
faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels,
                          unsigned long* inputSamples, unsigned long* maxOutputBytes);
faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle handle);
// 1 when the configuration was taken, 0 when it was refused.
int faacEncSetConfiguration(faacEncHandle handle, faacEncConfigurationPtr config);
// Encodes samplesInput interleaved samples (0 flushes); returns the bytes of the frame written,
// 0 while the encoder fills its look-ahead, negative on error.
int faacEncEncode(faacEncHandle handle, int32_t* inputBuffer, unsigned int samplesInput,
                  unsigned char* outputBuffer, unsigned int bufferSize);
int faacEncClose(faacEncHandle handle);
