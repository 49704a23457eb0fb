// The decoder's picture file sinks: the raw YUV file, the MD5 of that YUV data, the crop in front
// of a sink and the per-picture stream CRC.
//
// A picture is written as its visible area (the pixel map's size) at the output FourCC: NV12 as
// the luma rows then the interleaved chroma rows, I420 as luma, U and V planes. Sinks are called
// from one thread at a time (frame_sink.h); a null buffer (end of stream) writes nothing.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "mediacore/encoder/frame_sink.h"
#include "platform/vcu/kit_decoder.h"
#include "platform/vcu/md5.h"

// The bytes of `picture` as a YUV file holds them, in pieces, at `fourcc` (NV12 or I420; any
// other FourCC: the picture's own layout). A planar picture (chroma planes of their own) is
// written in its own plane order.
void ForEachYuvPiece(AL_TBuffer* picture, TFourCC fourcc,
                     const std::function<void(const uint8_t*, size_t)>& emit);

// Runs `use` while the picture's pixel map shows only the area inside `crop`.
void WithCroppedView(AL_TBuffer* picture, const AL_TCropInfo& crop,
                     const std::function<void()>& use);

class SinkUnCompFrame : public IFrameSink {
  public:
    SinkUnCompFrame(std::shared_ptr<std::ofstream> file, TFourCC fourcc)
        : file_(std::move(file)), fourcc_(fourcc) {}
    void ProcessFrame(AL_TBuffer* picture) override;

  private:
    std::shared_ptr<std::ofstream> file_;
    TFourCC fourcc_;
};

// Hands the wrapped sink the picture's area inside the crop (none: the whole picture).
class SinkCrop : public IFrameSink {
  public:
    explicit SinkCrop(std::unique_ptr<IFrameSink> sink, AL_TCropInfo crop = {})
        : sink_(std::move(sink)), crop_(crop) {}
    void ProcessFrame(AL_TBuffer* picture) override;

  private:
    std::unique_ptr<IFrameSink> sink_;
    AL_TCropInfo crop_;
};

// The MD5 of the YUV data of every picture, written as 32 hexadecimal digits and a line end into
// the file when the sink goes.
class YuvMd5Sink : public IFrameSink {
  public:
    YuvMd5Sink(const std::string& path, TFourCC fourcc);
    ~YuvMd5Sink() override;
    void ProcessFrame(AL_TBuffer* picture) override;

  private:
    std::ofstream file_;
    TFourCC fourcc_;
    Md5Calculator md5_;
};

// One line per picture: the CRC-32/MPEG-2 of its YUV data (NV12 layout) as 8 upper-case
// hexadecimal digits. The file is opened only for a non-empty name.
class StreamCrcSink : public IFrameSink {
  public:
    explicit StreamCrcSink(const std::string& path);
    void ProcessFrame(AL_TBuffer* picture) override;

  private:
    std::ofstream file_;
};
