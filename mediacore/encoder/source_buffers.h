// Source pictures of an encode layer: the source-format decision and the source conversion set-up
// (made by the layer set-up, `EncodeLayer::Init`), and the file-input path (raw picture files read
// into pool buffers, converted when needed).
//
// In the appliance the pictures come from the logic through the mailbox window, in the encoder's
// own format, and nothing opens an input file; the file-input helpers serve the tools and tests.
// Everything runs on the encode thread of its channel; failures throw std::runtime_error with the
// messages below.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_pool.h"

// What the conversion set-up needs to know of a layer's source.
struct SourceDescription {
    int32_t width;
    int32_t height;
    TFourCC inputFourCC;
    AL_TPicFormat encoderFormat;  // the encoder's source picture format
    int32_t sourceFormat;         // the configuration's selector; 0 in every accepted one
};

// The encoder's source picture format for a layer.
AL_TPicFormat SourcePicFormat(AL_EChromaMode chroma, uint8_t bit_depth, AL_EFbStorageMode storage);

// True when pictures of `input` must be converted for an encoder reading `format`. When the kit
// reports the two FourCCs interchangeable, `format` takes the input's format and no conversion is
// needed.
bool NeedsSourceConversion(AL_TPicFormat& format, TFourCC input);

// "Unsupported source format." for a non-zero selector.
void CheckSourceFormat(int32_t source_format);

// Allocates the conversion buffer (input FourCC, source size) into `slot` (released with
// AL_Buffer_Destroy) and returns the converter. Throws "Couldn't allocate source conversion
// buffer", "Unsupported source conversion." or, for a pair the kit cannot convert (a 4:2:2 source
// for a 4:2:0 encoder), "Can't find a conversion function suitable for format".
std::unique_ptr<CYuvSrcConv> CreateSourceConversion(const SourceDescription& source,
                                                    std::shared_ptr<AL_TBuffer>& slot);

// Opens `file_name` on `input` (closing what it held) and returns a reader placed at picture
// `first_picture`. A map file must be given exactly for compressed inputs ("Providing a map file
// is mandatory|forbidden when using compressed|uncompressed input."); compressed inputs have no
// frame reader and are refused ("Compressed input is not supported: there is no frame reader for
// it").
std::unique_ptr<FrameReader> OpenInputReader(std::ifstream& input, const std::string& file_name,
                                             const std::string& map_file, const TYuvFileInfo& info,
                                             bool loop, int first_picture);

// Reads one picture into `buffer`, through the converter and the conversion buffer when there is
// a converter; the reader's success.
bool ReadIntoBuffer(AL_TBuffer* buffer, AL_TBuffer* conversion, FrameReader& reader,
                    AL_TDimension size, IConvSrc* converter, uint8_t bit_depth);

// Takes a buffer from the source pool (waiting; "sourceBuffer must exist" when the pool is
// decommitted) and reads the next picture into it; empty at the end of the input.
std::shared_ptr<AL_TBuffer> ReadSourcePicture(BufPool& pool, AL_TBuffer* conversion,
                                              FrameReader& reader, AL_TDimension size,
                                              IConvSrc* converter, uint8_t bit_depth);
