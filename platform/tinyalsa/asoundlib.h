// The PCM calls of the sound-card library, as a stand-in on WAV files.
//
// There is no sound card off the device, so card c device d is a pair of files below the device
// root:
//   capture   <root>/dev/snd/pcmC<c>D<d>c.wav  read at real-time pace (a read of n frames returns
//             when they are due), looped at the end of the data; a file with another channel count
//             or rate than asked, or another format than 16-bit PCM, fails to open; a removed file
//             fails every read from then on.
//   playback  <root>/dev/snd/pcmC<c>D<d>p.wav  written afresh at open (header with the open's
//             channels and rate), appended to by every write, its sizes kept right on each write.
//   control   <root>/dev/snd/pcmC<c>D<d>c.fail holding a number K: the next K reads fail (the file
//             counts down and goes).
// Only 16-bit little-endian samples are supported. A pcm is used by one thread at a time.
#pragma once

#include <cstddef>

#define PCM_OUT 0x00000000
#define PCM_IN 0x10000000

enum pcm_format {
    PCM_FORMAT_S16_LE = 0,
    PCM_FORMAT_S32_LE,
    PCM_FORMAT_S8,
    PCM_FORMAT_S24_LE,
};

struct pcm_config {
    unsigned int channels;
    unsigned int rate;
    unsigned int period_size;
    unsigned int period_count;
    enum pcm_format format;
    unsigned int start_threshold;
    unsigned int stop_threshold;
    unsigned int silence_threshold;
};

struct pcm;

// Never null: a pcm that could not be opened answers pcm_is_ready 0 and tells why in pcm_get_error.
struct pcm* pcm_open(unsigned int card, unsigned int device, unsigned int flags,
                     const struct pcm_config* config);
int pcm_close(struct pcm* pcm);
int pcm_is_ready(const struct pcm* pcm);
const char* pcm_get_error(const struct pcm* pcm);
// Frames of one period times the period count.
unsigned int pcm_get_buffer_size(const struct pcm* pcm);
unsigned int pcm_frames_to_bytes(const struct pcm* pcm, unsigned int frames);
unsigned int pcm_bytes_to_frames(const struct pcm* pcm, unsigned int bytes);
// Frames read (all asked for), or a negative number on a failure.
int pcm_readi(struct pcm* pcm, void* data, unsigned int frame_count);
int pcm_writei(struct pcm* pcm, const void* data, unsigned int frame_count);
// Whole buffers in bytes: 0 on success, negative on a failure.
int pcm_read(struct pcm* pcm, void* data, unsigned int count);
int pcm_write(struct pcm* pcm, const void* data, unsigned int count);
