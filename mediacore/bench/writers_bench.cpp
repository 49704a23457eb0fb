// Feeds N seconds (60 by default) of 1080p60 H.264 access units and 48 kHz AAC frames, as fast
// as the writers take them, through the MPEG-TS muxer (with its builder thread, output popped),
// the MPEG-TS file writer, the FLV file writer and the RTP packetizer, one after the other, and
// prints each one's CPU time (whole process) per second of media.
//
// Usage: writers_bench [seconds]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/flv/flv_file_writer.h"
#include "mediacore/outputs/rtp/rtp_packetizer.h"
#include "mediacore/outputs/ts/ts_file_writer.h"
#include "mediacore/outputs/ts/ts_mux.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/sandbox.h"

namespace {
using testing_support::Unit;

// Sums user and system time over all threads of the process, so work done on a muxer's own thread
// is counted too. Only the difference between two readings means anything here.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Filled once in main and then only read, so each output gets the same input. `aac` and `adts` run
// in parallel: one index names the same frame in both.
struct Media {
    std::vector<Unit> units;  // 2 s, looped
    std::vector<Unit> aac;    // raw frames
    std::vector<Unit> adts;   // the same behind ADTS headers
    int fps = 60;
    int seconds = 60;
};

// Calls video/audio in time order for the whole run; returns the CPU seconds it took.
double run(const Media& m, const std::function<void(const Unit&, int64_t ms)>& video,
           const std::function<void(size_t index, int64_t ms)>& audio,
           const std::function<void()>& finish) {
    // Widened to 64 bits before multiplying, since seconds * 48000 would overflow an int beyond
    // 44739 s. For 60 s this gives 3600 pictures and 2812 audio frames, the half frame being
    // dropped.
    const int64_t frames = static_cast<int64_t>(m.seconds) * m.fps;
    const int64_t audio_frames = static_cast<int64_t>(m.seconds) * 48000 / 1024;
    const double before = cpu_seconds();
    int64_t v = 0, a = 0;
    while (v < frames || a < audio_frames) {
        // Times are worked out from the running counts rather than added up, so the rounding to
        // whole milliseconds never accumulates.
        const int64_t vms = v * 1000 / m.fps, ams = a * 1024 * 1000 / 48000;
        // Merges the two streams by time, with audio first on a tie; once one stream has ended the
        // other runs on alone. At 60 fps the order starts audio 0, video 0, video 16, audio 21,
        // video 33 ms.
        if (a < audio_frames && (v >= frames || ams <= vms)) {
            // Audio is passed as an index, not as a unit, so that each callback can choose between
            // the raw and the ADTS form.
            audio(static_cast<size_t>(a % static_cast<int64_t>(m.aac.size())), ams);
            ++a;
        } else {
            video(m.units[static_cast<size_t>(v % static_cast<int64_t>(m.units.size()))], vms);
            ++v;
        }
    }
    // Runs before the second reading, so that flushing and closing count towards the output's
    // cost.
    finish();
    return cpu_seconds() - before;
}

void report(const char* name, double cpu, const Media& m, const std::string& extra) {
    std::printf("%-10s %7.2f ms CPU per second of media%s\n", name, 1000.0 * cpu / m.seconds,
                extra.c_str());
}
}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: writers_bench [seconds]";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    Media m;
    m.seconds = 60;
    if (argc > 2 || (argc > 1 && !testing_support::bench_number(argv[1], 1, m.seconds, kUsage)))
        return 2;
    std::fprintf(stderr, "making 2 s of 1080p60 test units...\n");
    // 120 pictures with a key unit every 60.
    m.units =
        testing_support::make_h264_units(1920, 1080, m.fps, 2 * m.fps, m.fps, "high", 8000000);
    // 94 frames of 1024 samples last about 2.005 s, close to the video loop; the two loops wrap
    // independently.
    m.aac = testing_support::make_aac_frames(1000, 94);
    if (m.units.empty() || m.aac.empty()) {
        std::fprintf(stderr, "no test media (libx264 missing?)\n");
        return 1;
    }
    for (const Unit& f : m.aac)
        m.adts.push_back(testing_support::adts_wrap(f));
    testing_support::TempDir dir;
    size_t loop_bytes = 0;
    for (const Unit& u : m.units)
        loop_bytes += u.size();
    // The loop lasts 2 s, hence the division by 2: 2,000,000 bytes print as 8.0 Mbit/s.
    std::printf("media: %d s of 1080p60 (%.1f Mbit/s) and AAC 48 kHz stereo\n", m.seconds,
                loop_bytes * 8.0 / 2 / 1e6);

    {  // MPEG-TS muxer: producers, builder thread and consumer in one process.
        if (!TsMuxStart()) return 1;
        std::vector<uint8_t> out(4u << 20);
        uint64_t bytes = 0;
        // Pops until the muxer has nothing ready and tells whether anything came, which the final
        // wait below relies on.
        auto drain = [&] {
            uint32_t len = 0;
            bool any = false;
            while (PopTsData(out.data(), static_cast<uint32_t>(out.size()), &len)) {
                bytes += len;
                any = true;
            }
            return any;
        };
        // Offers the unit again until the muxer takes it. This thread is also the one that pops
        // the output, so it has to drain between attempts: merely waiting could leave a full muxer
        // full.
        auto push = [&](int (*fn)(const uint8_t*, uint32_t, int64_t), const Unit& u, int64_t ts) {
            while (!fn(u.data(), static_cast<uint32_t>(u.size()), ts)) {
                drain();
                usleep(500);
            }
        };
        const double cpu = run(
            m,
            [&](const Unit& u, int64_t ms) {
                // Milliseconds to 90 kHz ticks: 16 ms becomes 1440.
                push(PushVideoEs, u, ms * 90);
                drain();
            },
            [&](size_t i, int64_t ms) { push(PushAudioEs, m.adts[i], ms * 90); },
            [&] {
                // The builder thread may still hold input after the last push, so output is popped
                // until none has come for 200 ms, and only then is the muxer stopped. The sleeps
                // add wall time but hardly any CPU time.
                auto idle = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - idle < std::chrono::milliseconds(200)) {
                    if (drain()) idle = std::chrono::steady_clock::now();
                    usleep(2000);
                }
                TsMuxStop();
            });
        report("ts mux", cpu, m, ", " + std::to_string(bytes / 1000000) + " MB of packets");
    }
    {
        TsFileWriter* w = TsFileOpen((dir.path() + "/bench.ts").c_str());
        if (!w || TsFileSetStreams(w, 1, kTsFileH264) < 0) return 1;
        const double cpu = run(
            m,
            [&](const Unit& u, int64_t ms) {
                TsFileWriteFrame(w, u.data(), static_cast<uint32_t>(u.size()), ms * 90, 0,
                                 kTsFileH264);
            },
            [&](size_t i, int64_t ms) {
                TsFileWriteFrame(w, m.adts[i].data(), static_cast<uint32_t>(m.adts[i].size()),
                                 ms * 90, 1, kTsFileAudio);
            },
            [&] { TsFileClose(w); });
        report("ts file", cpu, m, "");
    }
    {
        // Unlike the TS outputs, this writer is fed the raw AAC frames, and its times stay in
        // milliseconds.
        FlvWriter* w = flv_writer_open((dir.path() + "/bench.flv").c_str(), m.fps, 1920, 1080, 1,
                                       48000, 2, 16);
        if (!w) return 1;
        const double cpu = run(
            m,
            [&](const Unit& u, int64_t ms) {
                flv_writer_write_video(w, u.data(), static_cast<int>(u.size()),
                                       static_cast<int32_t>(ms));
            },
            [&](size_t i, int64_t ms) {
                flv_writer_write_audio(w, m.aac[i].data(), static_cast<int>(m.aac[i].size()),
                                       static_cast<int32_t>(ms));
            },
            [&] { flv_writer_close(w); });
        report("flv file", cpu, m, "");
    }
    {
        RtpPacketizer video, audio;
        video.SetPayloadType(96);
        // 1500 ticks per picture is 90000 / 60, so it has to change together with the frame rate.
        video.SetTimestampIncrement(1500);
        audio.SetPayloadType(103);  // one packet per frame
        uint64_t packets = 0;
        // Packets are counted and dropped, which leaves socket cost out of the figure.
        auto count = [&](int, const uint8_t*, int) { ++packets; };
        video.SetSendCallback(count);
        audio.SetSendCallback(count);
        const double cpu = run(
            m,
            [&](const Unit& u, int64_t) { video.SendFrame(u.data(), static_cast<int>(u.size())); },
            [&](size_t i, int64_t) {
                audio.SendFrame(m.aac[i].data(), static_cast<int>(m.aac[i].size()));
            },
            [] {});
        report("rtp", cpu, m, ", " + std::to_string(packets) + " packets (not sent)");
    }
    return 0;
}
