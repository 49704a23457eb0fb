// Every writer that ends a file on a disk that filled up leaves it whole: the MP4 writer (its
// units' writes, its trailer's and its header's), the record channels' writers stopped together,
// the FLV and the TS writers. The disk is a small tmpfs of the test's own, filled as `dd` would
// fill it; what is left is read back with ffprobe and ffmpeg.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mediacore/outputs/flv/flv_file_writer.h"
#include "mediacore/outputs/flv/flv_tag_cut.h"
#include "mediacore/outputs/record/mp4_fragment_cut.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/record/record_writer.h"
#include "mediacore/outputs/ts/ts_file_writer.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/own_tmpfs.h"
#include "platform/testing/sandbox.h"

// The file whose close fails: the C library's close and fclose stand behind these two, which
// close it and then answer EIO, as a disk that refuses the last bytes at the close would. Every
// other file closes as it always does.
namespace {
std::atomic<const char*> g_failing_close{nullptr};

bool fails_on_close(int fd) {
    const char* path = g_failing_close.load();
    if (!path || fd < 0) return false;
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return std::strcmp(target, path) == 0;
}
}  // namespace

extern "C" int close(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const bool fail = fails_on_close(fd);
    const int result = real(fd);
    if (!fail || result != 0) return result;
    errno = EIO;
    return -1;
}

extern "C" int fclose(FILE* file) {
    static const auto real = reinterpret_cast<int (*)(FILE*)>(dlsym(RTLD_NEXT, "fclose"));
    const bool fail = file && fails_on_close(fileno(file));
    const int result = real(file);
    if (!fail || result != 0) return result;
    errno = EIO;
    return EOF;
}

namespace {

using namespace testing_support;

constexpr int kFps = 25;
constexpr int kSeconds = 5;
// The disk: room for every case's few seconds of 2 Mbit/s, then filled.
constexpr uint64_t kDiskBytes = 8u << 20;

// Media of kSeconds: a key unit each second (an MP4 fragment each second) and its sound.
struct Media {
    std::vector<Unit> video = make_h264_units(320, 240, kFps, kFps* kSeconds, kFps);
    std::vector<Unit> audio = make_aac_frames(1000, kSeconds * 48000 / 1024);
};
const Media& media() {
    static const Media m;
    return m;
}

// One writer kind as the table drives it: units and frames in with their times, then the end.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void video(const Unit& unit, int64_t ms) = 0;
    virtual void audio(const Unit& frame, int64_t ms) = 0;
    // Everything handed over is written (the record writer writes on a thread of its own).
    virtual bool settled() { return true; }
    // The first write error the writer has noticed so far; 0 for none.
    virtual int error() { return 0; }
    // The writer's answer to the close where it gives one (0 where it gives none).
    virtual int close() = 0;
};

class Mp4Sink : public Sink {
  public:
    explicit Mp4Sink(const std::string& path)
        : w_(record_mp4_ffmpeg_init(path.c_str(), kFps, 320, 240, 48000, 2)) {}
    ~Mp4Sink() override { close(); }
    void video(const Unit& u, int64_t ms) override {
        record_mp4_ffmpeg_write_video(w_, u.data(), int(u.size()), ms);
    }
    void audio(const Unit& a, int64_t ms) override {
        record_mp4_ffmpeg_write_audio(w_, a.data(), int(a.size()), ms);
    }
    int error() override { return record_mp4_ffmpeg_io_error(w_); }
    int close() override {
        record_mp4_ffmpeg_wirte_trailer(w_);
        w_ = nullptr;
        return 0;
    }

  private:
    record_mp4_ffmpeg* w_;
};

// A record channel's writer: queues, its thread and the MP4 writer.
class ChannelSink : public Sink {
  public:
    explicit ChannelSink(const std::string& path)
        : c_(record_writer_start(path.c_str(), 320, 240, kFps, 2, 48000)) {}
    ~ChannelSink() override { close(); }
    void video(const Unit& u, int64_t ms) override {
        record_writer_push_video_at(c_, u.data(), int(u.size()), ms);
    }
    void audio(const Unit& a, int64_t ms) override {
        record_writer_push_audio_at(c_, a.data(), int(a.size()), ms);
    }
    bool settled() override {
        return record_writer_video_queued(c_) == 0 && record_writer_audio_queued(c_) == 0;
    }
    int error() override { return record_writer_io_error(c_); }
    int close() override {
        record_writer_stop_record(c_);
        c_ = nullptr;
        return 0;
    }

  private:
    record_writer* c_;
};

class FlvSink : public Sink {
  public:
    explicit FlvSink(const std::string& path)
        : w_(flv_writer_open(path.c_str(), kFps, 320, 240, 1, 48000, 2, 16)) {}
    ~FlvSink() override { close(); }
    void video(const Unit& u, int64_t ms) override {
        flv_writer_write_video(w_, u.data(), int(u.size()), int32_t(ms));
    }
    void audio(const Unit& a, int64_t ms) override {
        flv_writer_write_audio(w_, a.data(), int(a.size()), int32_t(ms));
    }
    int error() override { return w_ && w_->write_failed ? -1 : 0; }
    int close() override {
        const int closed = flv_writer_close(w_);
        w_ = nullptr;
        return closed;
    }

  private:
    FlvWriter* w_;
};

class TsSink : public Sink {
  public:
    explicit TsSink(const std::string& path) : w_(TsFileOpen(path.c_str())) {
        TsFileSetStreams(w_, 1, kTsFileH264);
    }
    ~TsSink() override { close(); }
    void video(const Unit& u, int64_t ms) override {
        TsFileWriteFrame(w_, u.data(), uint32_t(u.size()), ms * 90, first_nal_type(u) != 1,
                         kTsFileH264);
    }
    void audio(const Unit& a, int64_t ms) override {
        const Unit adts = adts_wrap(a);
        TsFileWriteFrame(w_, adts.data(), uint32_t(adts.size()), ms * 90, 1, kTsFileAudio);
    }
    int error() override { return w_ && w_->write_failed ? -1 : 0; }
    int close() override {
        const int closed = TsFileClose(w_);
        w_ = nullptr;
        return closed;
    }

  private:
    TsFileWriter* w_;
};

enum class Kind { Mp4, Channel, Flv, Ts };

std::unique_ptr<Sink> open_sink(Kind kind, const std::string& path) {
    switch (kind) {
        case Kind::Mp4:
            return std::make_unique<Mp4Sink>(path);
        case Kind::Channel:
            return std::make_unique<ChannelSink>(path);
        case Kind::Flv:
            return std::make_unique<FlvSink>(path);
        case Kind::Ts:
            return std::make_unique<TsSink>(path);
    }
    return nullptr;
}

// Units and frames of media time [from_ms, to_ms) in time order.
void feed(Sink& sink, int64_t from_ms, int64_t to_ms) {
    const Media& m = media();
    size_t v = 0, a = 0;
    while (v < m.video.size() || a < m.audio.size()) {
        const int64_t vt = v < m.video.size() ? int64_t(v) * 1000 / kFps : INT64_MAX;
        const int64_t at = a < m.audio.size() ? int64_t(a) * 1024 * 1000 / 48000 : INT64_MAX;
        const int64_t t = std::min(vt, at);
        if (t >= to_ms) break;
        if (t >= from_ms) {
            if (vt <= at)
                sink.video(m.video[v], vt);
            else
                sink.audio(m.audio[a], at);
        }
        if (vt <= at)
            ++v;
        else
            ++a;
    }
}

// The length at which the file ends whole, in its own format's units.
uint64_t whole_end(Kind kind, const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    const FileReadAt read_at = [&](uint64_t at, uint8_t* out, size_t n) {
        if (at > bytes.size() || n > bytes.size() - at) return false;
        std::copy(bytes.begin() + long(at), bytes.begin() + long(at + n), out);
        return true;
    };
    switch (kind) {
        case Kind::Mp4:
        case Kind::Channel:
            return mp4_whole_fragments_end(bytes.size(), read_at);
        case Kind::Flv:
            return flv_whole_tags_end(bytes.size(), read_at);
        case Kind::Ts:
            return bytes.size() - bytes.size() % 188;
    }
    return 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string ffmpeg_errors(const std::string& path) {
    return run_capture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

class FullDiskWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        record_mp4_set_close_wait_ms(10);
        media();  // made before the disk exists, so the encoder's time is not the disk's
    }
    TempDir dir;
};

// Each writer kind, the disk filling at a given media time: what stays reads to its end without
// a complaint, ends at a whole unit, and holds what reached the disk whole (the MP4 writer's last
// fragment, held back by the muxer, goes; FLV and TS write every tag or frame at once). A file
// whose header could not be written whole holds no picture and is not left behind.
TEST_F(FullDiskWriters, EveryWriterKindEndsItsFileWhole) {
    struct Case {
        const char* name;
        Kind kind;
        int64_t fill_ms;   // media written before the disk fills
        int64_t until_ms;  // media offered in all (the rest after the disk is full)
        bool kept;
        double least_seconds;  // of pictures kept
        bool fails_before_close;
    } cases[] = {
        {"MP4 writer, a unit's write fails", Kind::Mp4, 3000, 5000, true, 1.9, true},
        {"MP4 writer, the trailer's write fails", Kind::Mp4, 3000, 3000, true, 1.9, false},
        {"MP4 writer, the header's write fails", Kind::Mp4, 0, 2000, false, 0, true},
        {"record channel, a unit's write fails", Kind::Channel, 3000, 5000, true, 1.9, true},
        {"record channel stopped, its trailer's write fails", Kind::Channel, 3000, 3000, true, 1.9,
         false},
        {"FLV writer, a tag's write fails", Kind::Flv, 3000, 5000, true, 2.8, true},
        {"FLV writer, the header's write fails", Kind::Flv, 0, 2000, false, 0, true},
        {"TS writer, a frame's write fails", Kind::Ts, 3000, 5000, true, 2.8, true},
        {"TS writer, the tables' write fails", Kind::Ts, 0, 2000, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnTmpfs disk(dir.path() + "/disk", kDiskBytes);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.why();
        }
        const std::string path = dir.path() + "/disk/rec." +
                                 (c.kind == Kind::Flv  ? "flv"
                                  : c.kind == Kind::Ts ? "ts"
                                                       : "mp4");
        {
            // Full from the start: the file is made, its first bytes find no room.
            if (c.fill_ms == 0) {
                ASSERT_TRUE(disk.fill());
            }
            std::unique_ptr<Sink> sink = open_sink(c.kind, path);
            feed(*sink, 0, c.fill_ms);
            ASSERT_TRUE(wait_until([&] { return sink->settled(); }));
            if (c.fill_ms > 0) {
                ASSERT_EQ(sink->error(), 0);
                ASSERT_TRUE(disk.fill());
            }
            feed(*sink, c.fill_ms, c.until_ms);
            ASSERT_TRUE(wait_until([&] { return sink->settled(); }));
            // Whether the writer met the full disk before its end, or only at its close.
            EXPECT_EQ(sink->error() != 0, c.fails_before_close);
            sink->close();
        }
        if (!c.kept) {
            EXPECT_FALSE(exists(path)) << run_capture("ls -l '" + path + "' 2>&1");
            continue;
        }
        ASSERT_TRUE(exists(path));
        const std::vector<uint8_t> bytes = read_file(path);
        EXPECT_EQ(whole_end(c.kind, path), bytes.size()) << "the file ends inside a unit";
        EXPECT_EQ(ffmpeg_errors(path), "");
        const ProbeResult probe = ffprobe(path);
        EXPECT_EQ(probe.video_codec, "h264");
        EXPECT_GE(probe.duration, c.least_seconds);
        // No more than what was written before the disk filled (a page of room at most).
        EXPECT_LE(probe.duration, c.fill_ms / 1000.0 + 0.2);
    }
}

// A close that fails after every byte went out (the file's own close answers EIO): the writer
// says so where it answers the close, and the file stays as it is, whole and with all it holds.
TEST_F(FullDiskWriters, AFailedCloseLeavesAWholeFileWhole) {
    const struct {
        const char* name;
        Kind kind;
        int close_result;
    } cases[] = {
        {"MP4 writer", Kind::Mp4, 0},
        {"record channel", Kind::Channel, 0},
        {"FLV writer", Kind::Flv, -1},
        {"TS writer", Kind::Ts, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/close." +
                                 (c.kind == Kind::Flv  ? "flv"
                                  : c.kind == Kind::Ts ? "ts"
                                                       : "mp4");
        std::unique_ptr<Sink> sink = open_sink(c.kind, path);
        feed(*sink, 0, 3000);
        ASSERT_TRUE(wait_until([&] { return sink->settled(); }));
        g_failing_close = path.c_str();
        EXPECT_EQ(sink->close(), c.close_result);
        g_failing_close = nullptr;
        ASSERT_TRUE(exists(path));
        EXPECT_EQ(whole_end(c.kind, path), read_file(path).size());
        EXPECT_EQ(ffmpeg_errors(path), "");
        EXPECT_NEAR(ffprobe(path).duration, 3.0, 0.1);
    }
}

// The recording of the programme and three inputs on one disk that fills, stopped together when
// the first of them fails (as the disk monitor does): every file is whole, not only the first.
TEST_F(FullDiskWriters, ChannelsStoppedTogetherAreEachWhole) {
    OwnTmpfs disk(dir.path() + "/disk", kDiskBytes * 2);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    const std::vector<std::string> names = {"PGM", "IN2", "IN4", "IN5"};
    std::vector<std::unique_ptr<Sink>> channels;
    for (const std::string& name : names)
        channels.push_back(open_sink(Kind::Channel, dir.path() + "/disk/VID_" + name + ".mp4"));
    for (auto& channel : channels)
        feed(*channel, 0, 3000);
    for (auto& channel : channels)
        ASSERT_TRUE(wait_until([&] { return channel->settled(); }));
    ASSERT_TRUE(disk.fill());
    // The programme meets the full disk first; the inputs' last fragments are still held back.
    feed(*channels[0], 3000, 4000);
    ASSERT_TRUE(wait_until([&] { return channels[0]->error() != 0; }));
    for (size_t i = 1; i < channels.size(); ++i)
        EXPECT_EQ(channels[i]->error(), 0) << names[i];
    for (auto& channel : channels)
        channel->close();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.path() + "/disk/VID_" + name + ".mp4";
        EXPECT_EQ(whole_end(Kind::Channel, path), read_file(path).size());
        EXPECT_EQ(ffmpeg_errors(path), "");
        EXPECT_NEAR(ffprobe(path).duration, 2.0, 0.1);
    }
}

}  // namespace
