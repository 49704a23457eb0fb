// The encoder application's output sinks: the channel's stream output (`BitstreamWriter`, which
// hands every stream buffer to the stream writer and so to the recorder, RTMP and NDI), the
// per-picture bit-rate JSON file, the rate-control statistics files and the MD5 digest of the
// reconstructed pictures.
//
// A sink lives as long as the channel run that made it: built and destroyed on the run's thread,
// fed on the kit's status thread, one thread at a time, no lock. Files are opened, and emptied,
// only where a regular file is or none ("Can't open file for writing: '<path>'", with ": not a
// regular file (a link)" for a link or FIFO at the name, whose target stays untouched), and throw
// on a failed write; destruction writes the closing text ("Achieved bitrate", "]", the digest).
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>

#include "mediacore/encoder/config/config_file.h"
#include "mediacore/encoder/frame_sink.h"
#include "mediacore/encoder/stream_hook.h"
#include "platform/vcu/md5.h"

// The channel's stream output: a NullFrameSink in the first pass of a two-pass encoding (nothing
// is opened), else a BitstreamWriter.
IFrameSink* CreateBitstreamWriter(std::string path, ConfigFile const& cfg);

class BitstreamWriter : public IFrameSink {
  public:
    // Creates (truncates) `path`. The engine's own runs leave it empty (they run for hours and
    // their units go to the outputs); a run that asks for a check of its results (the
    // reconstructed file or either MD5) gets the stream written into it as well, so that the
    // file can be decoded and compared with them.
    BitstreamWriter(std::string path, ConfigFile const& cfg);
    // Delivers the run's last unit, prints "Achieved bitrate = %.4f Kbps" (kbit/s from the bytes
    // handed on) and closes the file.
    ~BitstreamWriter() override;
    void ProcessFrame(AL_TBuffer* stream) override;

    int frames() const { return frame_count_; }
    uint64_t bytes() const { return bytes_; }

  private:
    int frame_count_ = 0;
    uint64_t bytes_ = 0;  // section bytes handed to the stream writer
    std::ofstream file_;
    bool write_file_ = false;
    ConfigFile cfg_;
};

// True when a run's stream file gets the stream (see BitstreamWriter).
bool BitstreamFileWanted(ConfigFile const& cfg);

// The MD5 of the stream ("--md5-stream"): every section of every stream buffer, in order, so the
// digest is that of the stream file; written at destruction as 32 lowercase hexadecimal digits
// and a line end.
class StreamMd5Sink : public IFrameSink {
  public:
    explicit StreamMd5Sink(const std::string& path);
    ~StreamMd5Sink() override;
    void ProcessFrame(AL_TBuffer* stream) override;

  private:
    std::ofstream file_;
    StreamMd5Calculator md5_;
};

// The reconstructed pictures of a layer ("--output-rec", `RecFile`): each picture appended to the
// file as a raw file holds it (planes packed, no pitch padding), in the format the encoder sink
// hands over (the configured reconstructed FourCC).
class RecFileWriter : public IFrameSink {
  public:
    explicit RecFileWriter(const std::string& path);
    void ProcessFrame(AL_TBuffer* picture) override;

  private:
    std::ofstream file_;
};

// One JSON object per picture: its size and the window (last 30), own and total bit rates.
class BitrateWriter : public IFrameSink {
  public:
    BitrateWriter(std::string path, ConfigFile const& cfg);
    ~BitrateWriter() override;
    void ProcessFrame(AL_TBuffer* stream) override;

    static constexpr uint64_t kWindowSize = 30;

  private:
    void report(int32_t size);

    std::deque<ImageSize> pending_{ImageSize{0, false}};
    std::deque<int64_t> window_;  // bits of the last pictures
    int64_t frame_counter_ = 0;
    int64_t total_ = 0;  // bits of every reported picture
    float frame_rate_ = 0;
    std::ofstream file_;
};

// The rate-control statistics and motion vectors the encoder attaches to stream buffers, written
// to "rate_ctrl_stats.txt" and "motion_vectors.bin" in `folder` (each opened when first needed).
class SinkRateCtrlMeta : public IFrameSink {
  public:
    // "Output directory for stat is not set" / "... does not exist".
    explicit SinkRateCtrlMeta(std::string folder);
    void ProcessFrame(AL_TBuffer* stream) override;

  private:
    std::string folder_;
    std::ofstream motion_vectors_;
    std::ofstream statistics_;
};

// The MD5 digest of every reconstructed picture of a layer, converted to the configured
// reconstructed format first; written at destruction to `path` ("stdout": standard output; empty:
// nowhere).
class YuvMd5Calculator : public IFrameSink {
  public:
    YuvMd5Calculator(std::string path, ConfigFile const& cfg);
    ~YuvMd5Calculator() override;
    void ProcessFrame(AL_TBuffer* picture) override;

  private:
    std::ofstream file_;
    std::ostream* out_ = nullptr;
    Md5Calculator md5_;
    uint32_t target_fourcc_;
    std::shared_ptr<AL_TBuffer> conversion_;
};
