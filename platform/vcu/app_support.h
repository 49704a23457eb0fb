// Sample-application support of the codec kit stand-in: file openers, raw picture files (reader
// and writer), picture buffers for file I/O, and the source converter.
//
// Everything throws std::runtime_error with the kit's texts on failure; nothing here keeps state
// between calls except the objects the caller owns.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_picformat.h"

// "Can't open file for reading: '<path>'" when the file cannot be opened.
void open_input_file(std::ifstream& stream, const std::string& path, bool binary = true);
// "Can't open file for writing: '<path>'".
void open_output_file(std::ofstream& stream, const std::string& path, bool binary = true);

// What a raw picture file holds.
struct TYuvFileInfo {
    int PictWidth = 0;
    int PictHeight = 0;
    TFourCC FourCC = 0;
    int FrameRate = 0;
};

// Bytes of one picture of a raw file (planes packed, no padding).
size_t GetRawPictureSize(const TYuvFileInfo& info);

// Reads raw pictures of one size and FourCC from a file into picture buffers.
class FrameReader {
  public:
    virtual ~FrameReader() = default;
    virtual void GoToFrame(int index) = 0;
    // False at the end of the file (unless looping) or when the buffer cannot hold the picture.
    virtual bool ReadFrame(AL_TBuffer* buffer) = 0;
};

// The reader of uncompressed raster pictures; with `loop` it starts again at the end.
std::unique_ptr<FrameReader> CreateUncompressedFrameReader(std::ifstream& file,
                                                           const TYuvFileInfo& info, bool loop);

// The bytes of a raster picture as a raw file holds them: each plane's visible rows, packed
// without pitch padding, in file order. False for a tiled picture or a missing plane.
bool ForEachRawPicturePiece(const AL_TBuffer* picture,
                            const std::function<void(const uint8_t*, size_t)>& emit);
// Writes one picture, planes packed without pitch padding.
bool WriteOneFrame(std::ofstream& file, const AL_TBuffer* picture);

// The bytes of every section of a stream buffer, in section order, as one or two pieces each (a
// section may wrap round the end of the circular buffer): the elementary stream a file holds.
void ForEachStreamPiece(const AL_TBuffer* stream,
                        const std::function<void(const uint8_t*, size_t)>& emit);

// A picture buffer in process memory for file I/O (planes at their smallest pitch).
AL_TBuffer* AllocateDefaultYuvIOBuffer(AL_TDimension dim, TFourCC fourcc);

// Converts pictures from the input's format into the encoder's source format.
class IConvSrc {
  public:
    virtual ~IConvSrc() = default;
    virtual void ConvertSrcBuf(uint8_t bit_depth, const AL_TBuffer* input, AL_TBuffer* output) = 0;
};

struct TFrameInfo {
    AL_TDimension tDimension;
    uint8_t iBitDepth;
    AL_EChromaMode eCMode;
};

// The raster converter: 8-bit 4:2:0 inputs (I420, IYUV, YV12, NV12) to NV12 or I420, and 8-bit
// monochrome to NV12 with neutral chroma. Other pairs throw
// "Can't find a conversion function suitable for format".
class CYuvSrcConv : public IConvSrc {
  public:
    explicit CYuvSrcConv(const TFrameInfo& info) : info_(info) {}
    void ConvertSrcBuf(uint8_t bit_depth, const AL_TBuffer* input, AL_TBuffer* output) override;

  private:
    TFrameInfo info_;
};

// True when the kit can convert pictures of `from` into `to`.
bool AL_CanConvert(TFourCC from, TFourCC to);
