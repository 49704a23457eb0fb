// The audio-file player: decodes a file (MP3, WAV or anything FFmpeg opens), converts it to
// 48 kHz stereo 16-bit PCM and plays it in a loop into the logic's playback FIFO 0.
//
// Nothing in the engine starts it. vaskolt_mp3_play_init plays the file once on the caller's
// thread, paced by the packets' presentation times, into PCM queue 1; at the end of the file a
// detached replay thread plays it again, until the working flag is cleared. The PCM threads
// (task_mThread_pcm_run for queue 1 into FIFO 0, task_mThread_pcm_run_2 for queue 2 into FIFO 1)
// write the queued blocks into the FIFOs through their ports (playback_fifo.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mediacore/audio/player/playback_fifo.h"

// How one play of the file ended.
enum Mp3PlayResult {
    kMp3PlayEnded = 0,      // the end of the file: a replay follows
    kMp3PlayStopped = 1,    // the working flag was cleared
    kMp3PlayNoFile = -1,    // "open audio file"
    kMp3PlayNoStream = -2,  // no stream information or no audio stream
    kMp3PlayNoCodec = -3,   // no decoder, or it cannot be opened
    kMp3PlayNoConverter = -4,
};

// Plays the file once (the caller's thread) and, at its end, starts the replay.
int vaskolt_mp3_play_init(const char* path);
// Plays the file once without the replay (the body of vaskolt_mp3_play_init).
int mp3_play_once(const char* path);
void task_run_mp3_replay();
void task_run_mp3_reopen();

// The FIFO ports of the two PCM threads (index 0: FIFO 0 for queue 1; 1: FIFO 1 for queue 2).
// Without a port a thread drops what it takes.
void mp3_player_set_fifo(int index, const PlaybackFifoPort& port);

// Starts both PCM queues (dropping what they hold) and the queue-1 thread.
void mp3_pcm_play_start();
// Starts the queue-2 thread (nothing in the engine calls it).
void mp3_pcm_play_start_2();
// Stops the queues and joins the PCM threads (for an orderly end; tests).
void mp3_pcm_play_stop();

// Copy a block into queue 1 or 2; false when more than 2 blocks wait or the queue is stopped.
bool pcm_play_queue_push(const uint8_t* data, size_t length);
bool pcm_play_queue2_push(const uint8_t* data, size_t length);
size_t pcm_play_queue_count();

int get_vaskolt_mp3_play_working();
void set_vaskolt_mp3_play_working(int working);
// Clears the working flag: the play in progress ends and no replay follows.
void clear_vaskolt_mp3_play_working();
int get_vaskolt_mp3_play_file_open();
// Replay threads still alive; after the working flag is cleared it falls to 0 and stays there.
int mp3_replay_threads();
