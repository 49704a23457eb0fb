#include "mediacore/outputs/record/record_writer.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/time_util.h"
#include "mediacore/outputs/flv/flv_file_writer.h"
#include "platform/device_open.h"
#include "platform/thread_start.h"

namespace {
std::atomic<uint8_t> flv_mode{0};

void signal_writer(record_writer* c, HandoffUnit unit) {
    c->gate.hand_over(c->gate_mutex, unit, [] { return true; });
}

bool has_work(record_writer* c) {
    return !c->running || safe_list_count(&c->video_list) > 0 ||
           safe_list_count(&c->audio_list) > 0;
}

void count(record_writer* c, int result) {
    if (result > 0)
        c->error_count = 0;
    else
        c->error_count += 1;
}

void write_video_packet(record_writer* c, SafeListPacket* p) {
    if (c->flv) {
        // FLV results are not counted; audio passes once the FLV header is out.
        flv_writer_write_video(c->flv, p->data, p->size, static_cast<int32_t>(p->time));
        if (c->flv->header_written) c->video_written = 1;
    } else if (c->writer) {
        // The muxer takes the packet and keeps its data by reference.
        const int r = record_mp4_ffmpeg_write_video_packet_ticks(c->writer, p, p->time);
        if (r > 0) c->video_written = 1;
        count(c, r);
        return;
    }
    safe_list_packet_free(p);
}

void write_audio_packet(record_writer* c, SafeListPacket* p) {
    if (c->flv && c->video_written)
        flv_writer_write_audio(c->flv, p->data, p->size, static_cast<int32_t>(p->time));
    else if (c->writer && c->video_written)
        count(c, record_mp4_ffmpeg_write_audio(c->writer, p->data, p->size, p->time));
    safe_list_packet_free(p);
}

// Each pass takes both lists whole and writes the pictures, then the sound. A stop ends the
// passes once everything pushed before it is written: a picture the channel took in before the
// stop is in its file (and a file that got its first key picture so is kept).
void writer_thread(record_writer* c) {
    // Started by a command: without a name of its own it would show the command thread's.
    pthread_setname_np(pthread_self(), "rec-writer");
    std::vector<SafeListPacket*> video, audio;
    for (bool last = false; !last;) {
        {
            std::unique_lock<std::mutex> lock(c->gate_mutex);
            c->gate.wait(lock, [c] { return has_work(c); });
            // Every push comes before the stop (the channel holds its lock across both): the pass
            // that finds the stop takes the rest.
            last = !c->running;
            safe_list_take_all(&c->video_list, &video);
            safe_list_take_all(&c->audio_list, &audio);
            c->gate.took(video.size() + audio.size());
            c->video_in_hand = static_cast<int>(video.size());
            c->audio_in_hand = static_cast<int>(audio.size());
        }
        for (SafeListPacket* p : video) {
            write_video_packet(c, p);
            c->video_in_hand -= 1;
        }
        for (SafeListPacket* p : audio) {
            write_audio_packet(c, p);
            c->audio_in_hand -= 1;
        }
        video.clear();
        audio.clear();
    }
}

// `at_ms`, when not negative, is the caller's time stamp in place of the arrival time.
int push(record_writer* c, SafeList* list, const uint8_t* data, int size, int kind,
         const UnitClock* clock, int64_t at_ms = -1) {
    if (!c) return 0;
    if (!c->running || !data || size <= 0) return 1;
    // Zeroed room behind the data, so the muxer can use the queued copy as it is.
    SafeListPacket* p = safe_list_packet_make(nullptr, size + kRecordPacketPadding, kind,
                                              kind == 0 ? "H264" : nullptr);
    if (!p) return 1;
    std::memcpy(p->data, data, static_cast<size_t>(size));
    std::memset(p->data + size, 0, kRecordPacketPadding);
    p->size = size;
    if (at_ms >= 0) {
        // Video goes to the MP4 writer in 90 kHz ticks, everything else in milliseconds.
        p->time = kind == 0 && !c->flv ? at_ms * (kUnitClockHz / 1000) : at_ms;
    } else if (kind == 0) {
        const int64_t now = c->flv ? flv_writer_time_ms(c->flv) : unit_clock_now();
        // The first picture lands at its arrival, not at the time it was taken: the sound before
        // the first key unit arrives is not kept, so a picture placed earlier would open the file
        // with a hole in its sound as long as the encoder's delay.
        p->time = clock ? c->video_line.stamp(*clock, now) : now;
    } else {
        p->time = c->flv ? flv_writer_time_ms(c->flv) : monotonic_ms();
    }
    safe_list_push(list, p);
    signal_writer(c, kind == 0 ? HandoffUnit::Picture : HandoffUnit::Sound);
    return 1;
}
}  // namespace

record_writer* record_writer_start(const char* path, int width, int height, int fps, int channels,
                                   int sample_rate, RecordStart* why) {
    RecordStart ignored = RecordStart::Started;
    RecordStart& result = why ? *why : ignored;
    result = RecordStart::WriterFailed;
    auto* c = new (std::nothrow) record_writer;
    if (!c) return nullptr;
    safe_list_init(&c->video_list, 360);
    safe_list_init(&c->audio_list, 336);
    std::snprintf(c->path, sizeof(c->path), "%s", path ? path : "");
    if (flv_mode)
        c->flv = flv_writer_open(path, fps, width, height, 1, sample_rate, channels, 16);
    else
        c->writer = record_mp4_ffmpeg_init(path, fps, width, height, sample_rate, channels);
    if (!c->writer && !c->flv) {
        safe_list_destroy(&c->video_list);
        safe_list_destroy(&c->audio_list);
        delete c;
        return nullptr;
    }
    if (c->flv) c->video_line = UnitTimeline(1000);
    c->running = 1;
    c->thread = host::thread_start(writer_thread, c);
    if (!c->thread.joinable()) {
        // No file is left behind by a recording that cannot run.
        const int error = errno;
        const std::string path = c->path;
        record_writer_stop_record(c);
        host::device_remove(path);
        errno = error;
        result = RecordStart::NoThread;
        return nullptr;
    }
    result = RecordStart::Started;
    return c;
}

int record_writer_push_video(record_writer* c, const uint8_t* data, int size,
                             const UnitClock* clock) {
    return push(c, c ? &c->video_list : nullptr, data, size, 0, clock);
}

int record_writer_push_audio(record_writer* c, const uint8_t* data, int size) {
    return push(c, c ? &c->audio_list : nullptr, data, size, 1, nullptr);
}

int record_writer_push_video_at(record_writer* c, const uint8_t* data, int size, int64_t time_ms) {
    return push(c, c ? &c->video_list : nullptr, data, size, 0, nullptr,
                std::max<int64_t>(0, time_ms));
}

int record_writer_push_audio_at(record_writer* c, const uint8_t* data, int size, int64_t time_ms) {
    return push(c, c ? &c->audio_list : nullptr, data, size, 1, nullptr,
                std::max<int64_t>(0, time_ms));
}

void record_writer_set_flv_mode(uint8_t flag) {
    flv_mode = flag ? 1 : 0;
}

uint8_t record_writer_flv_mode() {
    return flv_mode;
}

int record_writer_error_count(record_writer* c) {
    return c ? c->error_count.load() : 0;
}

int record_writer_io_error(record_writer* c) {
    return c ? record_mp4_ffmpeg_io_error(c->writer) : 0;
}
int record_writer_video_queued(record_writer* c) {
    if (!c) return 0;
    // Under the lock the writer takes the list and counts what it took, so a batch on its way
    // from the one to the other is never missed.
    std::lock_guard<std::mutex> lock(c->gate_mutex);
    return safe_list_count(&c->video_list) + c->video_in_hand;
}

int record_writer_audio_queued(record_writer* c) {
    if (!c) return 0;
    std::lock_guard<std::mutex> lock(c->gate_mutex);
    return safe_list_count(&c->audio_list) + c->audio_in_hand;
}

bool record_writer_stop_record(record_writer* c, int64_t* written_ms) {
    if (!c) return false;
    printf("record_ctrl_stop_record %d\n", 404);
    c->running = 0;
    signal_writer(c, HandoffUnit::Request);
    if (c->thread.joinable()) c->thread.join();
    if (c->flv) flv_writer_close(c->flv);
    c->flv = nullptr;
    // Everything queued is written now: the file's length is known before the writer goes.
    if (written_ms) *written_ms = record_mp4_ffmpeg_written_ms(c->writer);
    if (c->writer) record_mp4_ffmpeg_wirte_trailer(c->writer);
    c->writer = nullptr;
    printf("record_ctrl_stop_record %d\n", 420);
    safe_list_destroy(&c->video_list);
    safe_list_destroy(&c->audio_list);
    const bool kept = c->video_written != 0;
    delete c;
    return kept;
}
