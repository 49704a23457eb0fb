// HDR metadata files: the encoder reads one record at a time (by index) to send in SEI messages;
// the decoder writes one record per decoded picture that carries HDR metadata.
//
// JSON form: a root array of frame objects (element N is record N), or one frame object (record 0).
// A frame object holds up to five block objects, "MasteringDisplayColorVolume",
// "ContentLightLevel", "AlternativeTransferCharacteristics", "DynamicMeta_ST2094_10" and
// "DynamicMeta_ST2094_40"; the writer adds "colour_primaries", "transfer_characteristics" and
// "matrix_coefficients", which the reader ignores. A block that does not read is dropped (its flag
// false); the others stand. Text form (record 0 only): "MasteringDisplayColorVolume:" and ten
// numbers, "ContentLightLevelInfo:" and two, separated by white space.
//
// Threads: the reader runs on the encode thread, each writer on the one decoder thread that owns
// it; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

#include "mediacore/encoder/app_json.h"
#include "mediacore/encoder/hdr_seis.h"

// The JSON form, and the text form when that fails and `index` is 0.
bool ReadHDR(const std::string& fileName, HDRSEIs& record, int index);
bool ReadHDRFromJson(const std::string& fileName, HDRSEIs& record, int index);
bool ReadHDRFromText(const std::string& fileName, HDRSEIs& record);
// The same from a parsed JSON root (for tools and tests).
bool ReadHDRFromJsonValue(const JsonValue& root, HDRSEIs& record, int index);

// The frame object the writer writes for a record.
JsonValue HDRFrameToJson(int32_t colourPrimaries, int32_t transferCharacteristics,
                         int32_t matrixCoefficients, const HDRSEIs& record);

class HDRWriter {
  public:
    // Writes nothing until the first record; the list is closed when the writer goes.
    explicit HDRWriter(const std::string& fileName) : writer_(fileName) {}

    // Appends one frame; false when the file cannot be opened.
    bool Write(int32_t colourPrimaries, int32_t transferCharacteristics, int32_t matrixCoefficients,
               const HDRSEIs& record);

  private:
    JsonFileWriter writer_;
};
