/*
 * Settles how source pictures reach the encoder's format and reads raw pictures from a file into
 * pool buffers. `NeedsSourceConversion` makes the decision, and `CreateSourceConversion` supplies
 * the converter and the intermediate buffer it reads from. For each picture, `ReadSourcePicture`
 * takes a pool buffer and `ReadIntoBuffer` fills it, directly or through that intermediate buffer.
 * Nothing is stored here: the caller owns the stream, the reader, the converter and the buffers.
 */
#include "mediacore/encoder/source_buffers.h"

#include <stdexcept>

AL_TPicFormat SourcePicFormat(AL_EChromaMode chroma, uint8_t bit_depth, AL_EFbStorageMode storage) {
    return AL_EncGetSrcPicFormat(chroma, bit_depth, storage);
}

bool NeedsSourceConversion(AL_TPicFormat& format, TFourCC input) {
    const TFourCC encoder = AL_GetFourCC(format);
    if (encoder == input) return false;
    // This is the only path that writes `format`. With equal FourCCs, or when a conversion is
    // needed, the caller's format stays as it was.
    if (AL_AreCompatible(encoder, input)) {
        AL_GetPicFormat(input, &format);
        return false;
    }
    return true;
}

void CheckSourceFormat(int32_t source_format) {
    if (source_format != 0) throw std::runtime_error("Unsupported source format.");
}

std::unique_ptr<CYuvSrcConv> CreateSourceConversion(const SourceDescription& source,
                                                    std::shared_ptr<AL_TBuffer>& slot) {
    AL_TBuffer* buffer =
        AllocateDefaultYuvIOBuffer({source.width, source.height}, source.inputFourCC);
    // The slot owns the buffer from here on, so the throws further down do not leak it; it stays
    // there until the caller resets or drops the slot.
    slot.reset(buffer, [](AL_TBuffer* b) { AL_Buffer_Destroy(b); });
    if (!buffer) {
        slot.reset();
        throw std::runtime_error("Couldn't allocate source conversion buffer");
    }
    if (source.sourceFormat != 0) throw std::runtime_error("Unsupported source conversion.");
    // The kit converts 8-bit 4:2:0 and monochrome pictures only (there is no conversion between
    // 4:2:2 and 4:2:0): a source it cannot convert is refused at set-up, not at its first picture.
    if (!AL_CanConvert(source.inputFourCC, AL_GetFourCC(source.encoderFormat)))
        throw std::runtime_error("Can't find a conversion function suitable for format");
    // Source size, but the encoder's bit depth and chroma mode.
    const TFrameInfo info{{source.width, source.height},
                          source.encoderFormat.uBitDepth,
                          source.encoderFormat.eChromaMode};
    return std::make_unique<CYuvSrcConv>(info);
}

std::unique_ptr<FrameReader> OpenInputReader(std::ifstream& input, const std::string& file_name,
                                             const std::string& map_file, const TYuvFileInfo& info,
                                             bool loop, int first_picture) {
    const bool compressed = AL_IsCompressed(info.FourCC);
    // True in just the two refused cases: no map file with compressed input, or a map file with
    // uncompressed input.
    if (map_file.empty() == compressed)
        throw std::runtime_error(std::string("Providing a map file is ") +
                                 (compressed ? "mandatory" : "forbidden") + " when using " +
                                 (compressed ? "compressed" : "uncompressed") + " input.");
    // Compressed pictures would need a reader of their own, which the kit does not have: refuse
    // them here rather than read through a reader that was never made.
    if (compressed)
        throw std::runtime_error(
            "Compressed input is not supported: there is no frame reader "
            "for it");
    // Opened only after the checks, so a refused input leaves the caller's stream as it was.
    open_input_file(input, file_name);
    std::unique_ptr<FrameReader> reader = CreateUncompressedFrameReader(input, info, loop);
    reader->GoToFrame(first_picture);
    return reader;
}

bool ReadIntoBuffer(AL_TBuffer* buffer, AL_TBuffer* conversion, FrameReader& reader,
                    AL_TDimension size, IConvSrc* converter, uint8_t bit_depth) {
    AL_PixMapBuffer_SetDimension(buffer, size);
    // Without a converter the picture goes straight into `buffer`, and `conversion` is not
    // touched, so it may be null then.
    if (!converter) return reader.ReadFrame(buffer);
    AL_PixMapBuffer_SetDimension(conversion, size);
    const bool ok = reader.ReadFrame(conversion);
    // Converts only after a successful read; otherwise whatever the intermediate buffer held would
    // be passed on as a new picture.
    if (ok) converter->ConvertSrcBuf(bit_depth, conversion, buffer);
    return ok;
}

std::shared_ptr<AL_TBuffer> ReadSourcePicture(BufPool& pool, AL_TBuffer* conversion,
                                              FrameReader& reader, AL_TDimension size,
                                              IConvSrc* converter, uint8_t bit_depth) {
    AL_TBuffer* buffer = pool.GetBuffer(AL_BUF_MODE_BLOCK);
    if (!buffer) throw std::runtime_error("sourceBuffer must exist");
    // Wrapped before the read, so the pool buffer's reference is dropped on every way out: at the
    // end of the input, on an exception, or when the caller lets go of the picture.
    std::shared_ptr<AL_TBuffer> picture(buffer, [](AL_TBuffer* b) { AL_Buffer_Unref(b); });
    if (!ReadIntoBuffer(buffer, conversion, reader, size, converter, bit_depth)) return nullptr;
    return picture;
}
