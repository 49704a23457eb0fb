/*
 * Records an MP4 by copying the encoded video of an input file, without decoding it, next to raw
 * AAC frames handed in by the caller. The open probes the input, describes both output streams and
 * writes the header, so a returned recorder is ready for packets. Each video call pulls the next
 * picture from the input and stamps it with the time since the open, while audio is timed by
 * counting frames. Both go through one muxer without a lock, so the caller must keep the writes
 * and the close from overlapping. The test routine at the end drives the separate record_writer
 * instead.
 */
#include "mediacore/outputs/record/record_mp4_remux.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/time_util.h"
#include "mediacore/outputs/record/record_writer.h"
#include "platform/host_paths.h"
#include "platform/mp4v2/device_file_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace {

// Only the nominal length stored with each picture; the timestamps come from the clock.
constexpr double kPictureSeconds = 0.033;
constexpr int kAacFrameSamples = 1024;

// Serves the close as well as an open that failed halfway, so the output, input and packet may
// still be null. The output file is closed before the context that holds its handle is freed.
void free_remux(record_mp4_remux* r) {
    if (r->output) {
        if (!(r->output->oformat->flags & AVFMT_NOFILE)) record_file_output_close(&r->output->pb);
        avformat_free_context(r->output);
    }
    avformat_close_input(&r->input);
    av_packet_free(&r->packet);
    delete r;
}

// Returns null so that each failing step of the open can clean up and leave in one statement. The
// recorder is gone afterwards.
record_mp4_remux* fail(record_mp4_remux* r, const char* path) {
    printf("%s recordmp4_init faild\n", path);
    free_remux(r);
    return nullptr;
}

// AudioSpecificConfig of AAC-LC at `rate` and `channels` (the MPEG-4 sampling-frequency index).
bool aac_config(int rate, int channels, uint8_t out[2]) {
    // The position in the table is the index stored in the configuration. For 48000 Hz stereo the
    // index is 3, giving 0x11 and 0x90; for 44100 Hz it is 4, giving 0x12 and 0x10. A rate outside
    // the table fails.
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    for (int index = 0; index < 13; ++index)
        if (kRates[index] == rate) {
            out[0] = static_cast<uint8_t>((2 << 3) | (index >> 1));
            out[1] = static_cast<uint8_t>(((index & 1) << 7) | ((channels & 0xF) << 3));
            return true;
        }
    return false;
}

int write(record_mp4_remux* r, AVPacket* p) {
    // The muxer takes over the packet's data and may hold it back to order audio and video by
    // time. The packet comes back blank, ready for reuse or freeing.
    const int ret = av_interleaved_write_frame(r->output, p);
    avio_flush(r->output->pb);
    return ret < 0 ? -1 : 1;
}

}  // namespace

record_mp4_remux* recordmp4_init(const char* path, int sample_rate, int channels,
                                 const char* input) {
    if (!path || !path[0]) {
        printf("%s recordmp4_init faild\n", "");
        return nullptr;
    }
    auto* r = new (std::nothrow) record_mp4_remux;
    if (!r) return nullptr;
    r->path = path;
    r->sample_rate = sample_rate;
    const char* name = input ? input : kRecordRemuxInput;
    const std::string in_path = host::output_path(name);
    int ret = avformat_open_input(&r->input, in_path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        printf("Could not open input file '%s' %d\n", name, ret);
        return fail(r, path);
    }
    if (avformat_find_stream_info(r->input, nullptr) < 0) {
        printf("Failed to retrieve input stream information\n");
        return fail(r, path);
    }
    r->input_video = av_find_best_stream(r->input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    uint8_t config[2];
    // The audio settings are checked before the output is opened, so an unsupported rate creates
    // no file.
    if (r->input_video < 0 || !aac_config(sample_rate, channels, config)) {
        printf("Failed to retrieve input stream information\n");
        return fail(r, path);
    }
    if (avformat_alloc_output_context2(&r->output, nullptr, "mp4", path) < 0 || !r->output)
        return fail(r, path);
    AVStream* video = avformat_new_stream(r->output, nullptr);
    AVStream* audio = video ? avformat_new_stream(r->output, nullptr) : nullptr;
    if (!audio) return fail(r, path);
    if (avcodec_parameters_copy(video->codecpar, r->input->streams[r->input_video]->codecpar) < 0) {
        printf("Fail to copy context from out stream to input stream!\n");
        return fail(r, path);
    }
    // The tag belongs to the input's container; 0 lets the MP4 muxer choose a fitting one.
    video->codecpar->codec_tag = 0;
    // This is only a request: avformat_write_header may change a stream's time base, which is why
    // the write functions read it back from the stream.
    video->time_base = AVRational{1, 90000};
    r->video = video->index;
    AVCodecParameters* ap = audio->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = AV_CODEC_ID_AAC;
    ap->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ap->ch_layout, channels);
    ap->sample_rate = sample_rate;
    ap->frame_size = kAacFrameSamples;
    // The configuration must come from av_malloc's family, because the stream's parameters own it
    // and free it with the context. The zeroed padding is for readers that look past the end.
    ap->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ap->extradata) return fail(r, path);
    ap->extradata[0] = config[0];
    ap->extradata[1] = config[1];
    ap->extradata_size = 2;
    audio->time_base = AVRational{1, sample_rate};
    r->audio = audio->index;
    av_dump_format(r->output, 0, path, 1);
    if (!(r->output->oformat->flags & AVFMT_NOFILE)) {
        std::string why;
        r->output->pb = record_file_output_open(path, &why);
        if (!r->output->pb) {
            printf("Could not open output URL '%s': %s\n", path, why.c_str());
            return fail(r, path);
        }
    }
    if (avformat_write_header(r->output, nullptr) < 0) {
        printf("write_header failed--> URL '%s'\n", path);
        return fail(r, path);
    }
    r->packet = av_packet_alloc();
    if (!r->packet) return fail(r, path);
    // Zero point of the video timestamps, taken once the header is out.
    r->opened_ms = now_ms();
    return r;
}

// Answers 0 when the input has no more packets or cannot be read, 1 for a written picture and -1
// when the muxer fails. The input's own timestamps are dropped, so the rhythm of the calls sets
// the playback speed.
int recordmp4_write_video(record_mp4_remux* r) {
    if (!r) return 0;
    for (;;) {
        // Releases what the previous round read, including packets of other streams that were
        // skipped.
        av_packet_unref(r->packet);
        if (av_read_frame(r->input, r->packet) < 0) return 0;
        if (r->packet->stream_index == r->input_video) break;
    }
    AVStream* stream = r->output->streams[r->video];
    const AVRational tb = stream->time_base;
    // The wall clock since the open, in the stream's time base; a picture taken within the same
    // tick as the one before still comes after it.
    int64_t pts =
        av_rescale_q(static_cast<int64_t>(now_ms() - r->opened_ms), AVRational{1, 1000}, tb);
    // In a 90 kHz time base 40 ms become 3600; a second picture in the same millisecond gets 3601,
    // as the muxer needs rising times.
    if (pts <= r->last_video_pts) pts = r->last_video_pts + 1;
    r->last_video_pts = pts;
    AVPacket* p = r->packet;
    p->stream_index = r->video;
    // Equal decode and display times suit only streams whose pictures are stored in display order.
    p->pts = p->dts = pts;
    p->duration = static_cast<int64_t>(kPictureSeconds * tb.den / tb.num);
    // The old byte position refers to the input file, so it is marked unknown.
    p->pos = -1;
    return write(r, p);
}

// Each call must bring exactly one AAC frame of 1024 samples, because the frame count is the
// clock: at 48000 Hz the third frame starts at sample 2048, about 42.7 ms.
int recordmp4_write_audio(record_mp4_remux* r, const uint8_t* data, int size) {
    if (!r || !data || size <= 0) return 0;
    AVPacket* p = av_packet_alloc();
    if (!p || av_new_packet(p, size) < 0) {
        av_packet_free(&p);
        return -1;
    }
    std::copy(data, data + size, p->data);
    const AVRational tb = r->output->streams[r->audio]->time_base;
    p->stream_index = r->audio;
    p->pts = p->dts =
        av_rescale_q(r->audio_frames * kAacFrameSamples, AVRational{1, r->sample_rate}, tb);
    p->duration = av_rescale_q(kAacFrameSamples, AVRational{1, r->sample_rate}, tb);
    p->flags = AV_PKT_FLAG_KEY;
    // Counted before the write, so a frame that fails leaves a gap and later ones keep their
    // place.
    ++r->audio_frames;
    const int result = write(r, p);
    av_packet_free(&p);
    return result;
}

void recordmp4_close(record_mp4_remux* r) {
    if (!r) return;
    // Also flushes packets the muxer still holds, so it has to run while the output file is open.
    av_write_trailer(r->output);
    free_remux(r);
}

// Blocks its thread for about 35 s: a wait of 15 s, then a recording of 20 s.
void record_test_thread() {
    delay_ms(15000);
    const std::string path = host::device_path("/tmp/record.mp4");
    record_writer* ctrl = record_writer_start(path.c_str(), 1920, 1080, 60, 2, 48000);
    delay_ms(20000);
    record_writer_stop_record(ctrl);
}
