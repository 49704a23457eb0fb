/*
 * Decodes an audio file with FFmpeg, resamples it and feeds it to a playback FIFO, with a second
 * queue and thread for blocks pushed from outside. play_pass reads packets at their presentation
 * times and queues converted blocks in g_queue[0]; pcm_thread pops them and writes them through
 * its port. mp3_pcm_play_start has to come first, as a stopped queue refuses blocks. After a pass
 * reaches the end of the file, task_run_mp3_replay and task_run_mp3_reopen hand over to each other
 * on detached threads until a pass fails or is stopped.
 */
#include "mediacore/audio/player/mp3_player.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/time_util.h"
#include "mediacore/audio/player/pcm_packet_queue.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kOutRate = 48000;
constexpr int kOutBytesPerFrame = 4;     // stereo, 16-bit
constexpr size_t kFileQueueLimit = 200;  // the file path queues while at most 199 wait
constexpr size_t kPushQueueLimit = 3;    // outside pushes are refused while more than 2 wait
constexpr uint64_t kPcmLinePeriodMs = 10000;

std::atomic<bool> g_working{false};
std::atomic<bool> g_file_open{false};
// Set by clear_vaskolt_mp3_play_working: no replay starts after it, even one already on its way.
std::atomic<bool> g_stop_requested{false};
// Replay and reopen threads alive (they are detached; an orderly end waits for none).
std::atomic<int> g_replay_threads{0};
std::mutex g_path_lock;
std::string g_path;

// Queue 0 takes both the file's blocks and those of pcm_play_queue_push, so outside pushes are
// refused while the file has 3 or more blocks waiting.
PcmPacketQueue g_queue[2];
std::mutex g_port_lock;
PlaybackFifoPort g_port[2];
// Separate from the queues' own running state: this flag also ends a block that is half written to
// its FIFO.
std::atomic<bool> g_pcm_running[2];
std::thread g_pcm_thread[2];

std::string kept_path() {
    std::lock_guard<std::mutex> hold(g_path_lock);
    return g_path;
}

// Everything one play of a file holds; released in one place whatever the way out.
struct PlayContext {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> out;
    // The FFmpeg free functions accept pointers that are still null, so a play that failed halfway
    // through opening is released the same way as a complete one.
    ~PlayContext() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Converts one decoded frame (or drains the converter with none) and queues the result.
void convert_and_queue(PlayContext& c, const AVFrame* frame) {
    const int in_samples = frame ? frame->nb_samples : 0;
    // The converter may still hold input samples from earlier frames, so they count towards the
    // output size. With no delay, 1152 samples at 44100 Hz need 1152 * 48000 / 44100 = 1253.9,
    // rounded up to 1254 frames or 5016 bytes.
    const int64_t delay = swr_get_delay(c.swr, c.codec->sample_rate);
    const int capacity =
        int(av_rescale_rnd(delay + in_samples, kOutRate, c.codec->sample_rate, AV_ROUND_UP));
    if (size_t(capacity) * kOutBytesPerFrame > c.out.size()) {
        printf("redefine malloc resample\r\n");
        c.out.resize(size_t(capacity) * kOutBytesPerFrame);
    }
    uint8_t* out = c.out.data();
    // Null input with 0 samples makes the converter give out what it still holds.
    const int made = swr_convert(
        c.swr, &out, capacity, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
        in_samples);
    if (made <= 0) return;
    const int bytes = made * kOutBytesPerFrame;
    printf("mp3 out_buffer_size=%d\r\n", bytes);
    // With 200 blocks waiting, or the queue stopped, the block is refused and decoding goes on
    // without it.
    g_queue[0].push(c.out.data(), size_t(bytes), kFileQueueLimit);
}

// A null packet switches the decoder to draining. One packet can yield no frame or several, so
// frames are taken until the decoder has none ready.
void decode_packet(PlayContext& c, const AVPacket* packet) {
    if (avcodec_send_packet(c.codec, packet) < 0) return;
    while (avcodec_receive_frame(c.codec, c.frame) == 0) {
        convert_and_queue(c, c.frame);
        av_frame_unref(c.frame);
    }
}

// Opens the container and the decoder into `c`, which keeps whatever was opened before a failure
// for its destructor. Success is kMp3PlayEnded (0), which play_pass tests before going on.
int open_file(PlayContext& c, const std::string& path, int* stream_index) {
    if (avformat_open_input(&c.format, path.c_str(), nullptr, nullptr) < 0) {
        printf("open audio file :%s failed\r\n", path.c_str());
        return kMp3PlayNoFile;
    }
    if (avformat_find_stream_info(c.format, nullptr) < 0) {
        printf("get audio message failed\r");
        return kMp3PlayNoStream;
    }
    *stream_index = -1;
    // The loop runs on after a match, so the last audio stream wins: with audio, picture, audio
    // the index is 2.
    for (unsigned i = 0; i < c.format->nb_streams; ++i)
        if (c.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            *stream_index = int(i);
    if (*stream_index < 0) {
        printf("get audio message failed\r");
        return kMp3PlayNoStream;
    }
    const AVCodecParameters* par = c.format->streams[*stream_index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        printf("open audio codec failed\r");
        return kMp3PlayNoCodec;
    }
    c.codec = avcodec_alloc_context3(decoder);
    if (!c.codec || avcodec_parameters_to_context(c.codec, par) < 0 ||
        avcodec_open2(c.codec, decoder, nullptr) < 0) {
        printf("create codec contex failed\r");
        return kMp3PlayNoCodec;
    }
    printf("decodec name: %s\r\n", decoder->name);
    return kMp3PlayEnded;
}

// Sets up the conversion from the decoder's format to 48 kHz stereo 16-bit. A layout the decoder
// knows is used as it is; otherwise the default for the channel count is taken, except in the
// stereo case below.
int open_converter(PlayContext& c, const std::string& path) {
    AVChannelLayout in_layout{};
    if (c.codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&in_layout, &c.codec->ch_layout);
    } else if (path.find(".wav") != std::string::npos || c.codec->ch_layout.nb_channels <= 0) {
        in_layout = AV_CHANNEL_LAYOUT_STEREO;  // a WAV file without a layout is taken as stereo
    } else {
        av_channel_layout_default(&in_layout, c.codec->ch_layout.nb_channels);
    }
    AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
    const int made =
        swr_alloc_set_opts2(&c.swr, &out_layout, AV_SAMPLE_FMT_S16, kOutRate, &in_layout,
                            c.codec->sample_fmt, c.codec->sample_rate, 0, nullptr);
    printf(
        "=@@@@@@=dbg %s,%d sample_rate:%d,sample_fmt:%d,channel_layout:%d,"
        "AV_CH_LAYOUT_STEREO-%d----------------\r\n",
        __func__, __LINE__, c.codec->sample_rate, int(c.codec->sample_fmt),
        int(in_layout.order == AV_CHANNEL_ORDER_NATIVE ? in_layout.u.mask : 0),
        int(AV_CH_LAYOUT_STEREO));
    // Read before the uninit, which resets the layout; the converter has its own copy by now.
    const int in_channels = in_layout.nb_channels;
    av_channel_layout_uninit(&in_layout);
    // The sample rate must be positive because it is the divisor in the rescaling below and in
    // convert_and_queue.
    if (made < 0 || !c.swr || swr_init(c.swr) < 0 || c.codec->sample_rate <= 0)
        return kMp3PlayNoConverter;
    // Starting size for a 1024-sample frame: at 44100 Hz that is 1115 output frames, 4460 bytes. A
    // 1152-sample frame needs 5016, so convert_and_queue enlarges the buffer.
    const int first = int(av_rescale_rnd(1024, kOutRate, c.codec->sample_rate, AV_ROUND_UP));
    c.out.resize(size_t(first) * kOutBytesPerFrame);
    printf("outBytesPerSample = %d dst_nb_channels=%d channels:%d dst_nb_samples=%d\r\n", 2, 2,
           in_channels, first);
    return kMp3PlayEnded;
}

// One play of the file; the replay is the caller's business.
int play_pass(const std::string& path) {
    g_working = true;
    g_file_open = true;
    {
        std::lock_guard<std::mutex> hold(g_path_lock);
        // Kept for task_run_mp3_reopen, whose thread function takes no argument.
        g_path = path;
    }
    int result;
    {
        PlayContext c;
        int stream = -1;
        result = open_file(c, path, &stream);
        if (result == kMp3PlayEnded) result = open_converter(c, path);
        if (result == kMp3PlayEnded) {
            c.packet = av_packet_alloc();
            c.frame = av_frame_alloc();
            const AVRational base = c.format->streams[stream]->time_base;
            const auto start = std::chrono::steady_clock::now();
            // Assumed until the end of the file is reached, so leaving the loop through its
            // condition reports a stop and no replay follows.
            result = kMp3PlayStopped;
            // Both flags are tested because this function sets g_working itself, while
            // g_stop_requested stays set across passes. A stop is noticed here, after any sleep
            // and decode in progress.
            while (g_working && !g_stop_requested && c.packet && c.frame) {
                // Any negative result counts as the end. The decoder is drained before the
                // converter, since its last frames still have to pass through it.
                if (av_read_frame(c.format, c.packet) < 0) {
                    decode_packet(c, nullptr);  // what the decoder and converter still hold
                    convert_and_queue(c, nullptr);
                    g_working = false;
                    result = kMp3PlayEnded;
                    break;
                }
                if (c.packet->stream_index == stream) {
                    if (c.packet->pts != AV_NOPTS_VALUE) {
                        // Times count from the start of the loop: pts 24000 in a 1/48000 time base
                        // is due at 500000 microseconds. A packet already late is decoded at once,
                        // as is one without a pts.
                        const int64_t due_us = av_rescale_q(c.packet->pts, base, {1, 1000000});
                        std::this_thread::sleep_until(start + std::chrono::microseconds(due_us));
                    }
                    decode_packet(c, c.packet);
                }
                // Packets of other streams need releasing too, as each read hands over a new
                // reference.
                av_packet_unref(c.packet);
            }
        }
    }
    if (result < 0) g_working = false;
    // Cleared after the scope above has closed the file, because task_run_mp3_replay waits for
    // this before a reopen can start.
    g_file_open = false;
    printf("vaskolt_mp3_play_init exit...\r");
    return result;
}

// Runs `task` on a detached thread counted in g_replay_threads.
void start_counted(void (*task)()) {
    // Counted before the thread exists, and taken back if it cannot start. A task starts its
    // successor before it returns, so the count goes 1, 2, 1 at a handover and does not touch 0
    // while the loop lives.
    ++g_replay_threads;
    if (!host::thread_start_detached([task] {
            task();
            --g_replay_threads;
        }))
        --g_replay_threads;
}

// Only a pass that reached the end of the file is replayed; failures and stops break the chain
// here.
void start_replay_unless_stopped(int result) {
    if (result != kMp3PlayEnded || g_stop_requested) return;
    start_counted(task_run_mp3_replay);
}

// The second thread's debug lines: the first burst's word, each further burst's (at most one line
// per period, they come every 2 ms) and a mark after every word (the same way bounded).
struct SecondFifoLines {
    bool first = true;
    RepeatLimit bursts{kPcmLinePeriodMs};
    RepeatLimit words{kPcmLinePeriodMs};

    void burst(uint64_t value, size_t temp) {
        // Both values come from bits 31-0, the second stereo frame of the word: 0x0403020108070605
        // gives low16 0x0605 and high16 0x0807.
        const int low16 = static_cast<int>(value & 0xFFFF);
        const int high16 = static_cast<int>((value >> 16) & 0xFFFF);
        if (first) {
            first = false;
            printf("task_mThread_pcm_run_2 value=%ld low16=%d high16=%d temp=%d \r\n",
                   static_cast<long>(value), low16, high16, static_cast<int>(temp));
            return;
        }
        uint64_t count = 0;
        if (bursts.note(now_ms(), &count))
            printf("task_mThread_pcm_run_2 11 value=%llu low16=%d high16=%d temp=%d%s\r\n",
                   static_cast<unsigned long long>(value), low16, high16, static_cast<int>(temp),
                   repeat_suffix(count, "bursts").c_str());
    }
    void word() {
        uint64_t count = 0;
        if (words.note(now_ms(), &count))
            printf("AudioWriteFIFO3%s\n", repeat_suffix(count, "words").c_str());
    }
};

// Body of both playback threads. The port is copied once at the start, so a later
// mp3_player_set_fifo does not reach a running thread.
void pcm_thread(int index) {
    printf(index == 0 ? "\r\ntask_mThread_pcm_run start\r" : "\r\ntask_mThread_pcm_run_2 start\r");
    PlaybackFifoPort port;
    {
        std::lock_guard<std::mutex> hold(g_port_lock);
        port = g_port[index];
    }
    if (index == 1 && port.start) port.start();
    SecondFifoLines lines;
    PlaybackBurstHook before_burst;
    if (index == 1 && port.write) {
        before_burst = [&lines](int, uint64_t value, size_t words) { lines.burst(value, words); };
        // The capture copies the original write function before the assignment replaces it;
        // calling port.write inside would recurse. `lines` is held by reference and outlives both
        // callbacks, which stay within this function.
        port.write = [&lines, write = port.write](uint64_t word) {
            write(word);
            lines.word();
        };
    }
    const char* name = index == 0 ? "task_mThread_pcm_run" : "task_mThread_pcm_run_2";
    auto second = std::chrono::steady_clock::now();
    int played = 0;
    PcmPacketQueue::Packet packet;
    // pop blocks while the queue is empty, so an idle thread leaves only when the queue is
    // stopped.
    while (g_pcm_running[index] && g_queue[index].pop(&packet)) {
        if (!port.write) continue;  // no FIFO: the packet is dropped
        const size_t chunks = packet.size() / 8;
        if (index == 0) printf("totalChunks:%d\n", int(chunks));
        playback_fifo_write_block(port, packet.data(), packet.size(), g_pcm_running[index],
                                  before_burst);
        ++played;
        // Looked at only after a packet is finished, so the count can cover more than one second
        // when packets are sparse.
        if (std::chrono::steady_clock::now() - second >= std::chrono::seconds(1)) {
            printf("%s fps:%d\n", name, played);
            played = 0;
            second = std::chrono::steady_clock::now();
        }
    }
}

void start_pcm_thread(int index) {
    // A thread that has returned stays joinable until mp3_pcm_play_stop joins it, so until then
    // another start does nothing.
    if (g_pcm_thread[index].joinable()) return;
    // Set before the thread starts, since its loop tests the flag first and would leave at once.
    g_pcm_running[index] = true;
    g_pcm_thread[index] = host::thread_start(pcm_thread, index);
    if (!g_pcm_thread[index].joinable()) g_pcm_running[index] = false;
}

}  // namespace

int mp3_play_once(const char* path) {
    // Only a new play from outside lifts an earlier stop; reopens call play_pass directly so that
    // a stop stays in force.
    g_stop_requested = false;
    return play_pass(path ? path : "");
}

// Blocks for the whole first pass; only the replays run on other threads.
int vaskolt_mp3_play_init(const char* path) {
    const int result = mp3_play_once(path);
    start_replay_unless_stopped(result);
    return result;
}

// Waits until the finished pass has closed its file, then passes on to a reopen thread.
void task_run_mp3_replay() {
    printf("task_run_mp3_replay start...\r");
    while (g_file_open)
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    if (!g_stop_requested) start_counted(task_run_mp3_reopen);
    printf("task_run_mp3_replay exit...\r");
}

void task_run_mp3_reopen() {
    printf("task_run_mp3_reopen start...\r");
    if (!g_stop_requested) start_replay_unless_stopped(play_pass(kept_path()));
    printf("task_run_mp3_reopen exit...\r");
}

void mp3_player_set_fifo(int index, const PlaybackFifoPort& port) {
    if (index < 0 || index > 1) return;
    std::lock_guard<std::mutex> hold(g_port_lock);
    g_port[index] = port;
}

void mp3_pcm_play_start() {
    for (PcmPacketQueue& queue : g_queue) {
        // Both queues are opened here, so queue 2 accepts blocks before its thread runs, and that
        // thread finds its queue running. Started alone on a stopped queue, it would return at its
        // first pop.
        queue.set_running(true);
        queue.clear();
    }
    start_pcm_thread(0);
}

void mp3_pcm_play_start_2() {
    start_pcm_thread(1);
}

void mp3_pcm_play_stop() {
    for (int i = 0; i < 2; ++i) {
        // The flag ends a block being written and set_running(false) wakes a waiting pop; both
        // must precede the join, which would otherwise wait on a thread that has no reason to
        // leave.
        g_pcm_running[i] = false;
        g_queue[i].set_running(false);
        if (g_pcm_thread[i].joinable()) g_pcm_thread[i].join();
    }
}

bool pcm_play_queue_push(const uint8_t* data, size_t length) {
    return g_queue[0].push(data, length, kPushQueueLimit);
}

bool pcm_play_queue2_push(const uint8_t* data, size_t length) {
    return g_queue[1].push(data, length, kPushQueueLimit);
}

size_t pcm_play_queue_count() {
    return g_queue[0].count();
}

int get_vaskolt_mp3_play_working() {
    const int working = g_working ? 1 : 0;
    printf("get_vaskolt_mp3_play_working=%d\r\n", working);
    return working;
}

// Leaves g_stop_requested alone, so 0 ends the current pass, but a reopen already on its way sets
// the flag again.
void set_vaskolt_mp3_play_working(int working) {
    printf("set_vaskolt_mp3_play_working = %d\r\n", working);
    g_working = working != 0;
}

void clear_vaskolt_mp3_play_working() {
    // This latch holds where g_working alone would not: a reopen past its own check sets g_working
    // to true again, yet its loop still stops on this.
    g_stop_requested = true;
    g_working = false;
}

int get_vaskolt_mp3_play_file_open() {
    return g_file_open ? 1 : 0;
}

int mp3_replay_threads() {
    return g_replay_threads.load();
}
